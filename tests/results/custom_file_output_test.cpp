#include "results/CustomFileOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PairsOf(const CCustomFileOutPutList& list)
{
    Pairs pairs;
    for (const CCustomFileOutPut& output : list)
        pairs.emplace_back(output.name, output.text);
    return pairs;
}
} // namespace

// Readers of the list rely on it as written: every pair, in order, repeats and empty texts kept.
TEST(CustomFileOutput, AddKeepsEveryPairInOrder)
{
    const Pairs added = {
        {"Calibration", ""}, {"PatientSpecies", "Dog"},        {"Calibration", "1.15;1.15"},
        {"", "no name"},     {"Unit", "\xB5g/L \xE6\xF8\xE5"},
    };
    CCustomFileOutPutList list;
    for (const auto& [name, text] : added)
        AddCustomFileOutput(list, name, text);

    EXPECT_EQ(PairsOf(list), added);
}

// The list keeps copies: the caller's texts and pairs may go away or change afterwards.
TEST(CustomFileOutput, ListHoldsItsOwnCopies)
{
    CCustomFileOutPutList list;
    {
        std::string name = "QcNoiseValueCh0";
        std::string text = "0.25";
        AddCustomFileOutput(list, name, text);
        name = "changed";
        text = "changed";
    }
    CCustomFileOutPut original("CalibNo", "12");
    const CCustomFileOutPut copy(original);
    original.name = "other";
    original.text = "other";
    list.push_back(copy);

    EXPECT_EQ(PairsOf(list), (Pairs{{"QcNoiseValueCh0", "0.25"}, {"CalibNo", "12"}}));
}
