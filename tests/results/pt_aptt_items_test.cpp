/*
 * Checks the PT/aPTT test types 1, 3, 4 and 6 through the shared test-type table and their
 * registered items, and two items built by hand. QcActivationGuard saves the cartridge QC
 * activation text when built, lets a test change it through Set and writes the saved text back
 * when destroyed. ResultWithOutputs builds a result with species 1 whose texts name channel and
 * index, so a pair drawn from the wrong place shows. The tests cover fixed answers, reference and
 * measuring ranges by species and channel, species validity and the row list it selects, channel
 * flags per screen type, and which clot-result pairs AddCustomOutput writes when QC is activated.
 */
#include "results/PtApttItems.h"

#include "foundation/InstrumentIdentity.h"
#include "results/CartridgeQcMasterData.h"
#include "results/CustomDataItems.h"
#include "results/ResultDataOutput.h"
#include "results/TestTypeInfo.h"

#include "tests/tools/CustomOutputText.h"
#include "tests/tools/RegisteredItems.h"
#include "tests/tools/ScreenTypeGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// The saved text is read once at construction, so however often Set is called the value restored
// is the one from before the first call.
class QcActivationGuard
{
public:
    QcActivationGuard() : m_saved(Qc().GetValue(CARTRIDGE_QC_ALL_ACTIVATION)) {}
    ~QcActivationGuard() { Qc().SetValue(CARTRIDGE_QC_ALL_ACTIVATION, m_saved); }
    QcActivationGuard(const QcActivationGuard&) = delete;
    QcActivationGuard& operator=(const QcActivationGuard&) = delete;

    void Set(const std::string& text) { Qc().SetValue(CARTRIDGE_QC_ALL_ACTIVATION, text); }

private:
    static CCartridgeQcMasterData& Qc() { return *CSingleton<CCartridgeQcMasterData>::Instance(); }
    std::string m_saved;
};

// Channel outputs whose texts name their channel and index, so a wrong one shows.
CDataOutput ResultWithOutputs(size_t channel0Count, size_t channel1Count)
{
    CDataOutput result;
    // Species 1 makes the base part write PatientSpecies "Cat" ahead of any QC pairs.
    result.species = 1;
    for (size_t n = 0; n < channel0Count; ++n)
        result.channels[0].values.push_back("a" + std::to_string(n));
    for (size_t n = 0; n < channel1Count; ++n)
        result.channels[1].values.push_back("b" + std::to_string(n));
    return result;
}

constexpr int PtAptt4LM = 1;
constexpr int PtAptt10LM = 3;
constexpr int PtApttQa = 4;
constexpr int PlasmaQc = 6;
} // namespace

// The answers that do not depend on species, channel ranges or the screen type.
TEST(PtApttItems, FixedAnswersPerTestType)
{
    struct Row
    {
        int testType;
        int nameTextId;
        bool hasSpecies;
        int defaultSpecies;
        double timeValueC;
        double timeValueDTrue;
    };
    // Plasma QC differs in time C (480) and time D with true (10000); type 1 has no species yet
    // its default is 0, while the others default to PATIENT_SPECIES_NONE.
    const std::vector<Row> rows = {
        {PtAptt4LM, 261, false, 0, 240.0, 360.0},
        {PtAptt10LM, 261, true, PATIENT_SPECIES_NONE, 240.0, 360.0},
        {PtApttQa, 657, true, PATIENT_SPECIES_NONE, 240.0, 360.0},
        {PlasmaQc, 658, false, PATIENT_SPECIES_NONE, 480.0, 10000.0},
    };
    CTestTypeInfoBase& info = GetTestTypeInfo();
    for (const Row& row : rows)
    {
        const int type = row.testType;
        SCOPED_TRACE(type);
        EXPECT_TRUE(info.IsEnabled(type));
        EXPECT_FALSE(info.IsCreatable(type));
        EXPECT_EQ(info.GetCartridgeFamily(type), 1);
        EXPECT_EQ(info.GetNameTextId(type), row.nameTextId);
        EXPECT_EQ(info.GetTitleTextId(type), row.nameTextId);
        EXPECT_EQ(info.GetGroupNameTextId(type), 432);
        EXPECT_EQ(info.GetSampleInstructionTextId(type), 117);
        // The unit text id is 105 on every channel, 2 and -1 included, while the channel names
        // below tell channel 0 apart from all others.
        for (int channel : {0, 1, 2, -1})
            EXPECT_EQ(info.GetUnitTextId(type, channel), 105) << "channel " << channel;
        EXPECT_EQ(info.GetChannelNameTextId(type, 0), 266);
        EXPECT_EQ(info.GetChannelTestNameTextId(type, 0), 266);
        for (int channel : {1, 2, -1})
        {
            EXPECT_EQ(info.GetChannelNameTextId(type, channel), 267) << "channel " << channel;
            EXPECT_EQ(info.GetChannelTestNameTextId(type, channel), 267) << "channel " << channel;
        }
        EXPECT_EQ(info.GetLowerLimit(type), 0.4);
        EXPECT_EQ(info.GetUpperLimit(type), 3.5);
        EXPECT_EQ(info.GetTimeValueA(type), 90.0);
        EXPECT_EQ(info.GetTimeValueB(type), 30.0);
        EXPECT_EQ(info.GetTimeValueC(type), row.timeValueC);
        EXPECT_EQ(info.GetTimeValueD(type, true), row.timeValueDTrue);
        // Time D with false is 1.0 for every type, whatever the call with true gives.
        EXPECT_EQ(info.GetTimeValueD(type, false), 1.0);
        EXPECT_EQ(info.HasSpecies(type), row.hasSpecies);
        EXPECT_EQ(info.GetDefaultSpecies(type), row.defaultSpecies);
        EXPECT_FALSE(info.HasHematocrit(type));
        EXPECT_FALSE(info.IsCalibrationType(type));
        EXPECT_FALSE(info.HasCertificate(type));
        // Each type reports calibration state 3 through its registered item.
        EXPECT_EQ(RegisteredItem(type).GetCalibrationState(), 3);
    }
}

TEST(PtApttItems, ReferenceRangeBySpeciesAndChannel)
{
    struct Case
    {
        int species;
        int channel;
        bool found;
        double low;
        double high;
    };
    // Species 3, 4, 5 and -1 fall back to the species 0 ranges, species 1 has its own, and species
    // 2 finds no range; channels 2 and -1 find none either. A failed lookup returns false with
    // zeros, and the table holds for every type and both convert values.
    const std::vector<Case> cases = {
        {0, 0, true, 14.0, 19.0},  {0, 1, true, 75.0, 105.0},  {1, 0, true, 15.0, 21.0},
        {1, 1, true, 90.0, 130.0}, {2, 0, false, 0.0, 0.0},    {2, 1, false, 0.0, 0.0},
        {3, 0, true, 14.0, 19.0},  {4, 1, true, 75.0, 105.0},  {5, 0, true, 14.0, 19.0},
        {5, 1, true, 75.0, 105.0}, {-1, 1, true, 75.0, 105.0}, {0, 2, false, 0.0, 0.0},
        {1, -1, false, 0.0, 0.0},
    };
    CTestTypeInfoBase& info = GetTestTypeInfo();
    for (int type : {PtAptt4LM, PtAptt10LM, PtApttQa, PlasmaQc})
        for (const Case& c : cases)
            for (bool convert : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "test type " << type << " species " << c.species
                                                << " channel " << c.channel << " convert " << convert);
                // Starting from 9.0 shows that a failed lookup writes zeros rather than leaving
                // the outputs as they were.
                double low = 9.0;
                double high = 9.0;
                EXPECT_EQ(info.GetReferenceRange(type, c.species, c.channel, low, high, convert), c.found);
                EXPECT_EQ(low, c.low);
                EXPECT_EQ(high, c.high);
            }
}

// Only the cat's aPTT range changes with the screen type, and only for screen type 1.
TEST(PtApttItems, CatApttReferenceRangeFollowsTheScreenType)
{
    struct Case
    {
        eInstrumentType screenType;
        double low;
        double high;
    };
    for (const Case& c :
         {Case{INSTRUMENT_TYPE_PELLUCOR, 86.0, 137.0}, Case{INSTRUMENT_TYPE_OSTRANA, 90.0, 130.0}})
    {
        SCOPED_TRACE(static_cast<int>(c.screenType));
        ScreenTypeGuard screen(c.screenType);
        double low = 0.0;
        double high = 0.0;
        EXPECT_TRUE(GetTestTypeInfo().GetReferenceRange(PtAptt10LM, 1, 1, low, high, false));
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        // The cat PT range and the dog aPTT range are checked under both screen types to show they
        // stay the same.
        EXPECT_TRUE(GetTestTypeInfo().GetReferenceRange(PtAptt10LM, 1, 0, low, high, false));
        EXPECT_EQ(low, 15.0);
        EXPECT_EQ(high, 21.0);
        EXPECT_TRUE(GetTestTypeInfo().GetReferenceRange(PtAptt10LM, 0, 1, low, high, false));
        EXPECT_EQ(low, 75.0);
        EXPECT_EQ(high, 105.0);
    }
}

TEST(PtApttItems, MeasuringRangeByChannelOnly)
{
    CTestTypeInfoBase& info = GetTestTypeInfo();
    // Species is never consulted: channel 0 is 5 to 50 and channel 1 is 30 to 160 for every type
    // and species, and channels 2 and -1 return false with zeros.
    for (int type : {PtAptt4LM, PtAptt10LM, PtApttQa, PlasmaQc})
        for (int species : {0, 1, 2, 5})
        {
            SCOPED_TRACE(testing::Message() << "test type " << type << " species " << species);
            double low = 9.0;
            double high = 9.0;
            EXPECT_TRUE(info.GetMeasuringRange(type, species, 0, low, high, true));
            EXPECT_EQ(low, 5.0);
            EXPECT_EQ(high, 50.0);
            EXPECT_TRUE(info.GetMeasuringRange(type, species, 1, low, high, false));
            EXPECT_EQ(low, 30.0);
            EXPECT_EQ(high, 160.0);
            for (int channel : {2, -1})
            {
                low = high = 9.0;
                EXPECT_FALSE(info.GetMeasuringRange(type, species, channel, low, high, false));
                EXPECT_EQ(low, 0.0);
                EXPECT_EQ(high, 0.0);
            }
        }
}

// Dog and cat are valid only where the type has species, and only then is the species row shown.
TEST(PtApttItems, SpeciesValidityDecidesTheSpeciesRow)
{
    // With a valid species row kind 1 sits between 4 and 2; without one it is left out.
    const std::vector<int> withSpeciesRow = {0, 4, 1, 2, 3};
    const std::vector<int> withoutSpeciesRow = {0, 4, 2, 3};
    struct Case
    {
        int testType;
        int species;
        bool valid;
        const char* why;
    };
    // Types 3 and 4 accept only species 0 and 1; types 1 and 6 accept none, even type 1 whose
    // default species is 0.
    const Case cases[] = {
        {PtAptt10LM, 0, true, "the newer cartridge's results name dog"},
        {PtAptt10LM, 1, true, "the newer cartridge's results name cat"},
        {PtApttQa, 0, true, "the QA run names the species as the newer cartridge does"},
        {PtApttQa, 1, true, "the QA run names the species as the newer cartridge does"},
        {PtAptt10LM, 2, false, "only dog and cat are valid"},
        {PtAptt10LM, 3, false, "only dog and cat are valid"},
        {PtApttQa, 4, false, "only dog and cat are valid"},
        {PtAptt10LM, 5, false, "no species given"},
        {PtAptt10LM, -1, false, "below every species"},
        {PtApttQa, 6, false, "beyond every species"},
        {PtAptt4LM, 0, false, "the older cartridge carries no species, though dog is its default"},
        {PtAptt4LM, 1, false, "the older cartridge carries no species"},
        {PlasmaQc, 0, false, "plasma QC carries no species"},
        {PlasmaQc, 1, false, "plasma QC carries no species"},
    };
    CTestTypeInfoBase& info = GetTestTypeInfo();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.why << " (test type " << c.testType << ", species " << c.species << ")");
        EXPECT_EQ(info.IsSpeciesValid(c.testType, c.species), c.valid);
        EXPECT_EQ(KindsOf(info.GetResultRows(c.testType, c.species)),
                  c.valid ? withSpeciesRow : withoutSpeciesRow);
    }
}

TEST(PtApttItems, ChannelFlagsOfTheNewerCartridgeExceptOnScreenTypeOne)
{
    struct Case
    {
        eInstrumentType screenType;
        int testType;
        int channel;
        bool set;
        const char* why;
    };
    // Channels 0 and 1 are flagged for types 3, 4 and 6 except under INSTRUMENT_TYPE_PELLUCOR;
    // type 1 and channels 2 and -1 are never flagged.
    const Case cases[] = {
        {INSTRUMENT_TYPE_TOLVANE, PtAptt10LM, 0, true, "the newer cartridge flags its PT channel"},
        {INSTRUMENT_TYPE_TOLVANE, PtAptt10LM, 1, true, "the newer cartridge flags its aPTT channel"},
        {INSTRUMENT_TYPE_TOLVANE, PtApttQa, 0, true, "the QA run flags as the newer cartridge does"},
        {INSTRUMENT_TYPE_TOLVANE, PlasmaQc, 1, true, "plasma QC flags as the newer cartridge does"},
        {INSTRUMENT_TYPE_OSTRANA, PtAptt10LM, 1, true, "screen type 2 keeps the flags"},
        {INSTRUMENT_TYPE_OSTRANA, PlasmaQc, 0, true, "screen type 2 keeps the flags"},
        {INSTRUMENT_TYPE_TOLVANE, PtAptt10LM, 2, false, "there are only two channels"},
        {INSTRUMENT_TYPE_TOLVANE, PlasmaQc, -1, false, "no channel below the first"},
        {INSTRUMENT_TYPE_PELLUCOR, PtAptt10LM, 0, false, "screen type 1 sets no channel flag"},
        {INSTRUMENT_TYPE_PELLUCOR, PtApttQa, 1, false, "screen type 1 sets no channel flag"},
        {INSTRUMENT_TYPE_PELLUCOR, PlasmaQc, 1, false, "screen type 1 sets no channel flag"},
        {INSTRUMENT_TYPE_TOLVANE, PtAptt4LM, 0, false, "the older cartridge has no channel flags"},
        {INSTRUMENT_TYPE_OSTRANA, PtAptt4LM, 1, false, "the older cartridge has no channel flags"},
    };
    CTestTypeInfoBase& info = GetTestTypeInfo();
    for (const Case& c : cases)
    {
        ScreenTypeGuard screen(c.screenType);
        EXPECT_EQ(info.IsChannelFlagSet(c.testType, c.channel), c.set)
            << c.why << " (screen type " << c.screenType << ", test type " << c.testType << ", channel "
            << c.channel << ")";
    }
}

// Without activated cartridge QC only the base pairs are written, whatever the activation text.
TEST(PtApttItems, AddCustomOutputWritesQcResultsOnlyWhenActivated)
{
    QcActivationGuard qc;
    // None of these texts activates QC: lower case, spaces on either side, longer text and "1" all
    // count as off, while the exact "TRUE" used in the next tests turns it on.
    for (const std::string activation : {"", "FALSE", "true", "TRUE ", " TRUE", "TRUEX", "1"})
    {
        SCOPED_TRACE("activation \"" + activation + "\"");
        qc.Set(activation);
        for (int type : {PtAptt4LM, PtAptt10LM, PtApttQa, PlasmaQc})
        {
            CDataOutput result = ResultWithOutputs(20, 20);
            RegisteredItem(type).AddCustomOutput(result);
            EXPECT_EQ(PairsOf(result), (Pairs{{"PatientSpecies", "Cat"}})) << "test type " << type;
        }
    }
}

TEST(PtApttItems, AddCustomOutputNamesTheClotResultsOfBothChannels)
{
    QcActivationGuard qc;
    qc.Set("TRUE");
    struct Case
    {
        size_t channel0Count;
        size_t channel1Count;
        Pairs qcPairs;
    };
    // Res(MD) comes from index 13 of each channel and Clot Strength from index 15 on channel 0 but
    // index 17 on channel 1; each is written only when its channel reaches that index, so 16
    // outputs on channel 0 give both of its pairs while 17 on channel 1 give only Res(MD). Channel
    // 0's pairs precede channel 1's.
    const std::vector<Case> cases = {
        {18,
         18,
         {{"Res(MD)Ch0", "a13"},
          {"Clot StrengthCh0", "a15"},
          {"Res(MD)Ch1", "b13"},
          {"Clot StrengthCh1", "b17"}}},
        // An output the algorithm did not give is left out; the index itself must be in the list.
        {16, 17, {{"Res(MD)Ch0", "a13"}, {"Clot StrengthCh0", "a15"}, {"Res(MD)Ch1", "b13"}}},
        {15, 14, {{"Res(MD)Ch0", "a13"}, {"Res(MD)Ch1", "b13"}}},
        {13, 0, {}},
        {0, 18, {{"Res(MD)Ch1", "b13"}, {"Clot StrengthCh1", "b17"}}},
    };
    // Types 3, 4 and 6 write the QC pairs; type 1 is checked separately below.
    for (int type : {PtAptt10LM, PtApttQa, PlasmaQc})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "test type " << type << " outputs " << c.channel0Count
                                            << " and " << c.channel1Count);
            CDataOutput result = ResultWithOutputs(c.channel0Count, c.channel1Count);
            RegisteredItem(type).AddCustomOutput(result);
            // The base part comes first.
            Pairs expected = {{"PatientSpecies", "Cat"}};
            expected.insert(expected.end(), c.qcPairs.begin(), c.qcPairs.end());
            EXPECT_EQ(PairsOf(result), expected);
        }

    // The older cartridge writes no QC results.
    CDataOutput result = ResultWithOutputs(20, 20);
    RegisteredItem(PtAptt4LM).AddCustomOutput(result);
    EXPECT_EQ(PairsOf(result), (Pairs{{"PatientSpecies", "Cat"}}));
}

// A producer may hand over fewer channels than the two the model promises.
TEST(PtApttItems, AddCustomOutputWithMissingChannels)
{
    QcActivationGuard qc;
    qc.Set("TRUE");
    CDataOutput result = ResultWithOutputs(18, 0);
    // With only one channel left, the item writes channel 0's pairs and adds none for channel 1.
    result.channels.resize(1);
    RegisteredItem(PtAptt10LM).AddCustomOutput(result);
    EXPECT_EQ(PairsOf(result),
              (Pairs{{"PatientSpecies", "Cat"}, {"Res(MD)Ch0", "a13"}, {"Clot StrengthCh0", "a15"}}));

    result.channels.clear();
    // The pairs of the previous call are cleared so that only this call's output is compared; with
    // no channels at all only the species pair is written.
    result.customOutput.clear();
    RegisteredItem(PtAptt10LM).AddCustomOutput(result);
    EXPECT_EQ(PairsOf(result), (Pairs{{"PatientSpecies", "Cat"}}));
}

// The classes can also stand alone, registered nowhere, as a later owner may make them.
TEST(PtApttItems, UnregisteredItemsAnswerFromTheirOwnFields)
{
    CCustomDataManager manager;
    // Passing a manager registers the item with it, as GetMembers shows; passing nullptr leaves
    // the item registered nowhere.
    CCustomDataManagerItemPlasmaQC plasmaQc(&manager, 6, true, true, 658, 2, 3, true);
    CCustomDataManagerItemTovara4LM unregistered(nullptr, 1, false, false, 261, 1, 1, true);

    EXPECT_EQ(manager.GetMembers(), (std::vector<CCustomDataItemBase*>{&plasmaQc}));
    EXPECT_TRUE(manager.HasSpecies(6));
    EXPECT_TRUE(manager.IsRecognisedType(6));
    // The manager answers for type 6 from the item it holds, for example parameter B 3, the
    // seventh constructor argument above.
    EXPECT_EQ(manager.GetParameterB(6), 3);
    EXPECT_EQ(manager.GetTimeValueD(6, true), 10000.0);
    // This type-1 item accepts species 1 and defaults to 0, unlike the registered type 1, which
    // accepts no species, so the answers come from the item's own fields.
    EXPECT_TRUE(unregistered.IsSpeciesValid(1));
    EXPECT_EQ(unregistered.GetDefaultSpecies(), 0);
    // The program's own type 1 is untouched.
    EXPECT_FALSE(GetTestTypeInfo().HasSpecies(1));
}
