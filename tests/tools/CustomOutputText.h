#pragma once
// A result's custom outputs and result rows in forms that read well in test expectations.
#include "results/ResultDataOutput.h"
#include "results/TestTypeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline Pairs PairsOf(const CDataOutput& result)
{
    Pairs pairs;
    for (const CCustomFileOutPut& output : result.customOutput)
        pairs.emplace_back(output.name, output.text);
    return pairs;
}

// The kinds of the rows; every row of a test type has the value 1.
inline std::vector<int> KindsOf(const std::vector<CResultBaseItem>& rows)
{
    std::vector<int> kinds;
    for (const CResultBaseItem& row : rows)
    {
        EXPECT_EQ(row.GetValue(), 1);
        kinds.push_back(row.GetKind());
    }
    return kinds;
}
