// The blood-typing test types as the test-type information answers for them: the fixed answers,
// what the screen type changes, the custom outputs with and without a selected hematocrit, and
// demonstration results that read back as results of their own kind.
#include "results/BloodTypingItems.h"

#include "foundation/InstrumentIdentity.h"
#include "platform/System.h"
#include "results/CartridgeQcMasterData.h"
#include "results/CustomDataItems.h"
#include "results/ResultDataOutput.h"
#include "results/TestTypeInfo.h"

#include "tests/tools/CustomOutputText.h"
#include "tests/tools/RegisteredItems.h"
#include "tests/tools/ScreenTypeGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Test-type numbers of the blood-typing items; the second canine type is expected to give the same
// fixed answers as the first.
constexpr int Canine = 5;
constexpr int CanineSecond = 20;
constexpr int FelineA = 17;
constexpr int FelineB = 18;
constexpr int FelineAB = 21;

// Sets the global selected hematocrit for one scope and restores the saved value in the
// destructor. Copying is deleted, so the restore happens exactly once.
class SelectedHematocrit
{
public:
    explicit SelectedHematocrit(int value) : m_saved(BloodTypeSelectedHematocrit.Get())
    {
        BloodTypeSelectedHematocrit.Set(value);
    }
    ~SelectedHematocrit() { BloodTypeSelectedHematocrit.Set(m_saved); }
    SelectedHematocrit(const SelectedHematocrit&) = delete;
    SelectedHematocrit& operator=(const SelectedHematocrit&) = delete;

private:
    int m_saved;
};

// Does the same for the cartridge QC activation text held by the master-data singleton, saving it
// on entry and restoring it on exit.
class QcActivation
{
public:
    explicit QcActivation(const std::string& text) : m_saved(Qc().GetValue(CARTRIDGE_QC_ALL_ACTIVATION))
    {
        Qc().SetValue(CARTRIDGE_QC_ALL_ACTIVATION, text);
    }
    ~QcActivation() { Qc().SetValue(CARTRIDGE_QC_ALL_ACTIVATION, m_saved); }
    QcActivation(const QcActivation&) = delete;
    QcActivation& operator=(const QcActivation&) = delete;

private:
    static CCartridgeQcMasterData& Qc() { return *CSingleton<CCartridgeQcMasterData>::Instance(); }
    std::string m_saved;
};

// Outputs whose texts name their channel and index, so a wrong one shows.
CDataOutput ResultWithOutputs(size_t count)
{
    CDataOutput result;
    for (size_t n = 0; n < count; ++n)
    {
        // Channel 0 texts start with "a" and channel 1 texts with "b", followed by the index, so
        // for example index 22 on channel 1 reads "b22".
        result.channels[0].values.push_back("a" + std::to_string(n));
        result.channels[1].values.push_back("b" + std::to_string(n));
    }
    return result;
}

// The demonstration result and the numbers the item drew: it starts the random numbers from the
// tick count, so they are drawn again from the same tick, taken while the tick stayed the same.
std::pair<std::string, std::vector<int>> DemoResultAndNumbers(CCustomDataItemBase& item, int draws)
{
    // Retries until one call runs within a single tick, since only then is the seed that the item
    // used known.
    for (;;)
    {
        const DWORD before = GetTickCount();
        std::string text = item.GetDemoResult(0, 0);
        if (GetTickCount() != before)
            continue;
        // Reseeding with that tick makes rand repeat the item's draws, provided nothing else drew
        // in between.
        std::srand(static_cast<unsigned>(before));
        std::vector<int> numbers;
        for (int n = 0; n < draws; ++n)
            numbers.push_back(std::rand());
        return {std::move(text), numbers};
    }
}
} // namespace

TEST(BloodTypingItems, FixedAnswersPerTestType)
{
    struct Row
    {
        int testType;
        int nameTextId;
        int titleTextId;
        int groupNameTextId;
        int defaultSpecies;
        double timeValueD;
        bool channelFlag;
        bool certificate;
    };
    // The canine rows and the feline rows differ in text ids, default species and the D time
    // value. The feline A and B rows also lack the channel flag and the certificate.
    const std::vector<Row> rows = {
        {Canine, 252, 389, 518, 0, 360.0, true, true},    {CanineSecond, 252, 389, 518, 0, 360.0, true, true},
        {FelineA, 506, 506, 505, 1, 420.0, false, false}, {FelineB, 507, 507, 505, 1, 420.0, false, false},
        {FelineAB, 504, 504, 505, 1, 420.0, true, true},
    };
    CTestTypeInfoBase& info = GetTestTypeInfo();
    for (const Row& row : rows)
    {
        const int type = row.testType;
        SCOPED_TRACE(type);
        EXPECT_TRUE(info.IsEnabled(type));
        EXPECT_TRUE(info.IsRecognisedType(type));
        EXPECT_FALSE(info.IsCreatable(type));
        EXPECT_EQ(info.GetCartridgeFamily(type), 3);
        EXPECT_EQ(info.GetNameTextId(type), row.nameTextId);
        EXPECT_EQ(info.GetTitleTextId(type), row.titleTextId);
        EXPECT_EQ(info.GetGroupNameTextId(type), row.groupNameTextId);
        EXPECT_EQ(info.GetSampleInstructionTextId(type), 337);
        // One channel, named as the analyzer names its test.
        const int channelName = type == Canine || type == CanineSecond ? 349 : row.titleTextId;
        EXPECT_EQ(info.GetChannelNameTextId(type, 0), channelName);
        EXPECT_EQ(info.GetChannelTestNameTextId(type, 0), channelName);
        // Only channel 0 has names; channel 1, channel 2 and -1 all give text id 0.
        for (int channel : {1, 2, -1})
        {
            EXPECT_EQ(info.GetChannelNameTextId(type, channel), 0) << "channel " << channel;
            EXPECT_EQ(info.GetChannelTestNameTextId(type, channel), 0) << "channel " << channel;
        }
        EXPECT_EQ(info.GetUnitTextId(type, 0), 0);
        EXPECT_EQ(info.GetLowerLimit(type), 0.1);
        EXPECT_EQ(info.GetUpperLimit(type), 3.5);
        EXPECT_EQ(info.GetTimeValueA(type), 90.0);
        EXPECT_EQ(info.GetTimeValueC(type), 240.0);
        EXPECT_EQ(info.GetTimeValueD(type, true), row.timeValueD);
        EXPECT_EQ(info.GetTimeValueD(type, false), row.timeValueD);
        EXPECT_TRUE(info.HasHematocrit(type));
        EXPECT_FALSE(info.HasSpecies(type));
        EXPECT_FALSE(info.IsSpeciesValid(type, row.defaultSpecies));
        EXPECT_FALSE(info.IsCalibrationType(type));
        EXPECT_EQ(info.GetDefaultSpecies(type), row.defaultSpecies);
        // Both limits start at 1 so the call has something to leave or change; only its false
        // return is checked.
        double low = 1;
        double high = 1;
        EXPECT_FALSE(info.GetReferenceRange(type, 0, 0, low, high, false));
        EXPECT_EQ(KindsOf(info.GetResultRows(type, 0)), (std::vector<int>{0, 4, 6, 2, 3}));
        EXPECT_EQ(info.IsChannelFlagSet(type, 0), row.channelFlag);
        EXPECT_EQ(info.HasCertificate(type), row.certificate);
        // RegisteredItem looks the item up by type, so this checks the calibration state of the
        // item that is actually registered.
        EXPECT_EQ(RegisteredItem(type).GetCalibrationState(), 3);
    }
}

TEST(BloodTypingItems, TheOtherScreenTypeKeepsOnlyTheSecondCanineType)
{
    // Under the other screen type, the first canine type is disabled and takes group text 433,
    // while the second stays enabled. The feline types keep group text 505 but lose both enabling
    // and the channel flag.
    const ScreenTypeGuard screen(INSTRUMENT_TYPE_PELLUCOR);
    CTestTypeInfoBase& info = GetTestTypeInfo();
    EXPECT_FALSE(info.IsEnabled(Canine));
    EXPECT_TRUE(info.IsEnabled(CanineSecond));
    EXPECT_EQ(info.GetGroupNameTextId(Canine), 433);
    for (int type : {FelineA, FelineB, FelineAB})
    {
        EXPECT_FALSE(info.IsEnabled(type)) << type;
        EXPECT_FALSE(info.IsChannelFlagSet(type, 0)) << type;
        EXPECT_EQ(info.GetGroupNameTextId(type), 505) << type;
    }
    EXPECT_FALSE(info.IsChannelFlagSet(Canine, 0));
    // Unregistered items answer alike; the none type is never enabled.
    CCustomDataManagerItemPallix none(nullptr, TEST_TYPE_NONE, false, false, 0, 0, 0);
    EXPECT_FALSE(none.IsEnabled());
}

TEST(BloodTypingItems, CanineOutputsAddTheSelectedHematocritAndTheQcOutputs)
{
    struct Case
    {
        int hematocrit;
        const char* activation;
        Pairs expected;
    };
    // QC outputs read result indices 22 to 24 of each channel, all of channel 0 first, then
    // channel 1.
    const Pairs qcOutputs = {{"IMaxQCCh0", "a22"}, {"TFlowQCCh0", "a23"}, {"SubAreaCh0", "a24"},
                             {"IMaxQCCh1", "b22"}, {"TFlowQCCh1", "b23"}, {"SubAreaCh1", "b24"}};
    Pairs withHematocritAndQc = {{"SelectedHematocrit", "35 %"}};
    withHematocritAndQc.insert(withHematocritAndQc.end(), qcOutputs.begin(), qcOutputs.end());
    // A hematocrit of -1 adds no pair, and 101 adds the pair with an empty text. Only the exact
    // text "TRUE" turns on the QC outputs; "FALSE", the empty text and lowercase "true" do not.
    const std::vector<Case> cases = {
        {-1, "FALSE", {}},
        {35, "FALSE", {{"SelectedHematocrit", "35 %"}}},
        {0, "", {{"SelectedHematocrit", "0 %"}}},
        // Above 100 the pair is there with an empty text.
        {101, "true", {{"SelectedHematocrit", ""}}},
        {-1, "TRUE", qcOutputs},
        {35, "TRUE", withHematocritAndQc},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hematocrit << " " << c.activation);
        // Both guards live for one iteration and are destroyed in reverse order, so each case
        // starts from the saved globals.
        const SelectedHematocrit hematocrit(c.hematocrit);
        const QcActivation activation(c.activation);
        // Twenty-six outputs per channel cover every index the QC outputs read, up to 24.
        CDataOutput result = ResultWithOutputs(26);
        RegisteredItem(Canine).AddCustomOutput(result);
        EXPECT_EQ(PairsOf(result), c.expected);
    }

    // Outputs the algorithm did not give are left out.
    const QcActivation activation("TRUE");
    // With 24 outputs, index 24 is missing, so both SubArea pairs are dropped. Species 0 also adds
    // a patient-species pair ahead of the QC pairs.
    CDataOutput result = ResultWithOutputs(24);
    result.species = 0;
    RegisteredItem(CanineSecond).AddCustomOutput(result);
    EXPECT_EQ(PairsOf(result), (Pairs{{"PatientSpecies", "Dog"},
                                      {"IMaxQCCh0", "a22"},
                                      {"TFlowQCCh0", "a23"},
                                      {"IMaxQCCh1", "b22"},
                                      {"TFlowQCCh1", "b23"}}));
}

TEST(BloodTypingItems, FelineOutputsNeedNoQcAndNameTheCardsOutcomeWithoutChannel)
{
    const SelectedHematocrit hematocrit(40);
    // Cartridge QC plays no part for the feline types.
    const QcActivation activation("FALSE");
    // Twenty outputs cover indices 4 to 9 on both channels, with a channel suffix, plus 13, 14 and
    // 16 to 19, which are read from channel 0 only and have no suffix.
    CDataOutput result = ResultWithOutputs(20);
    RegisteredItem(FelineB).AddCustomOutput(result);
    EXPECT_EQ(PairsOf(result), (Pairs{{"SelectedHematocrit", "40 %"},
                                      {"Idrop2Ch0", "a4"},
                                      {"Tdrop2Ch0", "a5"},
                                      {"IminCh0", "a6"},
                                      {"TminCh0", "a7"},
                                      {"ImaxCh0", "a8"},
                                      {"TmaxCh0", "a9"},
                                      {"Idrop2Ch1", "b4"},
                                      {"Tdrop2Ch1", "b5"},
                                      {"IminCh1", "b6"},
                                      {"TminCh1", "b7"},
                                      {"ImaxCh1", "b8"},
                                      {"TmaxCh1", "b9"},
                                      {"DiffMin", "a13"},
                                      {"DiffMax", "a14"},
                                      {"DiffArea", "a16"},
                                      {"ResultAorB", "a17"},
                                      {"ResultBorAB", "a18"},
                                      {"Result", "a19"}}));

    // This guard is destroyed before the one above, so the hematocrit goes back to 40 and then to
    // its original value.
    const SelectedHematocrit none(-1);
    // With six outputs on channel 0 and none on channel 1, only indices 4 and 5 of channel 0
    // exist. With the hematocrit at -1, only two pairs remain.
    CDataOutput few = ResultWithOutputs(6);
    few.channels[1].values.clear();
    RegisteredItem(FelineAB).AddCustomOutput(few);
    EXPECT_EQ(PairsOf(few), (Pairs{{"Idrop2Ch0", "a4"}, {"Tdrop2Ch0", "a5"}}));
}

TEST(BloodTypingItems, DemoResultsReadBackAsTheirOwnKind)
{
    {
        SCOPED_TRACE("canine");
        // One draw decides the canine result: an odd number gives 0|0|100 (positive), an even one
        // 100|0|0 (negative).
        const auto [text, numbers] = DemoResultAndNumbers(RegisteredItem(Canine), 1);
        CResultTypeBloodType result;
        ASSERT_TRUE(result.ParseLisText(text)) << text;
        EXPECT_EQ(result.GetValue().Classify(), numbers[0] % 2 ? BLOOD_TYPE_PROB_POS : BLOOD_TYPE_PROB_NEG);
        EXPECT_EQ(text, numbers[0] % 2 ? "BLTY = 0|0|100" : "BLTY = 100|0|0");
    }
    for (const auto& [type, card] : {std::pair{FelineA, 0}, std::pair{FelineB, 1}, std::pair{FelineAB, 2}})
    {
        SCOPED_TRACE(type);
        // Two draws give the two flags, by parity, and the type's own card picks how
        // MapFelineCardResult combines them.
        const auto [text, numbers] = DemoResultAndNumbers(RegisteredItem(type), 2);
        CResultTypeFelineAB result;
        ASSERT_TRUE(result.ParseLisText(text)) << text;
        EXPECT_EQ(result.GetValue().value, MapFelineCardResult(numbers[0] % 2, numbers[1] % 2, card));
    }
    // A feline item of another type has no card: its result is none, and reads back as none.
    CCustomDataManagerItemPallixFeline other(nullptr, 23, true, false, 0, 6, 5, 0);
    EXPECT_EQ(other.GetDemoResult(0, 0), "F_AB = NOT");
}
