/*
 * Checks what the shared test-type table and the registered custom-data items answer for the
 * calibration test types 10, 11, 12, 13 and 16. CalibrationProcedureGuard saves the two global
 * cartridge calibration settings and restores them around the test that changes them.
 * CalibrationResult builds a result whose channel-0 texts name their index, so each expected pair
 * shows which index an item copied. Each test walks a case table: fixed table answers per type,
 * custom output pairs by value count and output flag, and the values stored for each calibration
 * procedure.
 */
#include "results/FibrinogenCalibrationItems.h"

#include "foundation/SettingsCatalogue.h"
#include "results/CustomDataItems.h"
#include "results/ResultDataOutput.h"
#include "results/TestTypeInfo.h"

#include "tests/tools/CustomOutputText.h"
#include "tests/tools/RegisteredItems.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Reads the calibration procedure and value when built and writes both back when destroyed, so the
// shared settings are restored even when a failed assertion ends the test early; copying is
// deleted so only one restore can happen.
class CalibrationProcedureGuard
{
public:
    CalibrationProcedureGuard()
        : m_procedure(CartridgeCalibrationProcedure.Get()), m_value(CartridgeCalibrationValue.Get())
    {
    }
    ~CalibrationProcedureGuard()
    {
        CartridgeCalibrationProcedure.Set(m_procedure);
        CartridgeCalibrationValue.Set(m_value);
    }
    CalibrationProcedureGuard(const CalibrationProcedureGuard&) = delete;
    CalibrationProcedureGuard& operator=(const CalibrationProcedureGuard&) = delete;

private:
    eCalibrationProcedure m_procedure;
    double m_value;
};

// Channel-0 outputs that name their index.
CDataOutput CalibrationResult(size_t count, int outputFlag)
{
    CDataOutput result;
    for (size_t n = 0; n < count; ++n)
        result.channels[0].values.push_back("v" + std::to_string(n));
    // Channel 1 is filled with 20 texts that no expected pair contains, so a pair taken from the
    // wrong channel makes the comparison fail.
    result.channels[1].values.assign(20, "other channel");
    result.outputFlag = outputFlag;
    return result;
}
} // namespace

TEST(FibrinogenCalibrationItems, OnlyTheCalibrationTypesAreCalibrationTypes)
{
    // The loop goes one step past each end, from -1 to 25, so every type outside the set,
    // negatives included, must answer false.
    const std::set<int> calibration = {10, 11, 12, 13, 16};
    for (int type = -1; type <= 25; ++type)
        EXPECT_EQ(GetTestTypeInfo().IsCalibrationType(type), calibration.count(type) == 1) << type;
}

TEST(FibrinogenCalibrationItems, AnswersOfTheKitsAndOfTheCartridgeCalibrations)
{
    struct Row
    {
        int testType;
        bool recognised;
        int sampleInstruction;
        double lower;
        double upper;
        double timeA;
        double timeB;
        double timeD;
        std::vector<int> rows;
    };
    // Types 10 and 16 share one set of answers and are not recognised, while 11, 12 and 13 share
    // another set and list result row kinds 0, 4 and 5.
    const std::vector<Row> rows = {
        {10, false, 117, 0.0, 5.0, 90.0, 30.0, 360.0, {}},
        {16, false, 117, 0.0, 5.0, 90.0, 30.0, 360.0, {}},
        {11, true, 337, 0.25, 4.0, 300.0, 60.0, 900.0, {0, 4, 5}},
        {12, true, 337, 0.25, 4.0, 300.0, 60.0, 900.0, {0, 4, 5}},
        {13, true, 337, 0.25, 4.0, 300.0, 60.0, 900.0, {0, 4, 5}},
    };
    CTestTypeInfoBase& info = GetTestTypeInfo();
    for (const Row& row : rows)
    {
        const int type = row.testType;
        SCOPED_TRACE(type);
        EXPECT_EQ(info.IsRecognisedType(type), row.recognised);
        EXPECT_EQ(info.GetNameTextId(type), 319);
        EXPECT_EQ(info.GetCartridgeFamily(type), 2);
        EXPECT_EQ(info.GetGroupNameTextId(type), 260);
        EXPECT_EQ(info.GetSampleInstructionTextId(type), row.sampleInstruction);
        EXPECT_EQ(info.GetLowerLimit(type), row.lower);
        EXPECT_EQ(info.GetUpperLimit(type), row.upper);
        EXPECT_EQ(info.GetTimeValueA(type), row.timeA);
        EXPECT_EQ(info.GetTimeValueB(type), row.timeB);
        EXPECT_EQ(info.GetTimeValueD(type, false), row.timeD);
        // Species 0 and 5 must give the same rows, so for these types the row list does not depend
        // on species.
        for (int species : {0, 5})
            EXPECT_EQ(KindsOf(info.GetResultRows(type, species)), row.rows);
        // No channel is named, so a printout lists none.
        EXPECT_EQ(info.GetChannelNameTextId(type, 0), 0);
        EXPECT_EQ(info.GetUnitTextId(type, 0), 0);
        EXPECT_FALSE(info.HasSpecies(type));
        EXPECT_EQ(info.GetDefaultSpecies(type), PATIENT_SPECIES_NONE);
        // Every calibration type reports calibration state 3 through its registered item, without
        // any calibration setting being changed.
        EXPECT_EQ(RegisteredItem(type).GetCalibrationState(), 3);
    }
}

TEST(FibrinogenCalibrationItems, CustomOutputsByOutputFlag)
{
    struct Case
    {
        size_t count;
        int outputFlag;
        Pairs expected;
    };
    // Reading the cases: with 20 values and flag 0 the four pairs come from indices 16 to 19;
    // flags 1 and -1 drop both channel result pairs; a shorter list drops each pair whose index
    // lies beyond its end, so 17 values keep only index 16 and 16 values give no pair at all.
    const std::vector<Case> cases = {
        {20,
         0,
         {{"CalibNo", "v16"},
          {"CalibBatchFib", "v17"},
          {"CalibResultCh0", "v18"},
          {"CalibResultCh1", "v19"}}},
        {20, 1, {{"CalibNo", "v16"}, {"CalibBatchFib", "v17"}}},
        {20, -1, {{"CalibNo", "v16"}, {"CalibBatchFib", "v17"}}},
        {19, 0, {{"CalibNo", "v16"}, {"CalibBatchFib", "v17"}, {"CalibResultCh0", "v18"}}},
        {17, 0, {{"CalibNo", "v16"}}},
        {16, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " values, flag " << c.outputFlag);
        for (int type : {12, 13})
        {
            // A fresh result for each type keeps pairs written by one item out of the next
            // comparison.
            CDataOutput result = CalibrationResult(c.count, c.outputFlag);
            RegisteredItem(type).AddCustomOutput(result);
            EXPECT_EQ(PairsOf(result), c.expected) << type;
        }
        // Types 10, 11 and 16 add no pair in any case, so only 12 and 13 write calibration
        // outputs.
        for (int type : {10, 11, 16})
        {
            CDataOutput result = CalibrationResult(c.count, c.outputFlag);
            RegisteredItem(type).AddCustomOutput(result);
            EXPECT_TRUE(PairsOf(result).empty()) << type;
        }
    }
}

TEST(FibrinogenCalibrationItems, StoredValuesOfProcedures2To4)
{
    // Declared before the first Set, so its destructor puts back the values read before this test
    // changed them.
    CalibrationProcedureGuard guard;
    CartridgeCalibrationValue.Set(2.5);
    struct Case
    {
        int procedure;
        const char* calibNo;
    };
    // Procedures 2, 3 and 4 store CalibNo as the procedure number minus 2, for example 4 gives
    // "2"; procedures 0, 1 and 5 store neither CalibNo nor CalibBatchFib.
    for (const Case& c :
         {Case{0, nullptr}, Case{1, nullptr}, Case{2, "0"}, Case{3, "1"}, Case{4, "2"}, Case{5, nullptr}})
    {
        SCOPED_TRACE(c.procedure);
        CartridgeCalibrationProcedure.Set(static_cast<eCalibrationProcedure>(c.procedure));
        for (int type : {12, 13})
        {
            std::map<std::string, std::string> values;
            RegisteredItem(type).StoreCustomValues(values);
            // ASSERT ends the test on a wrong count, before values["CalibNo"] below could insert
            // an empty entry and report a second, misleading failure.
            ASSERT_EQ(values.count("CalibNo"), c.calibNo ? 1u : 0u);
            EXPECT_EQ(values.count("CalibBatchFib"), c.calibNo ? 1u : 0u);
            if (c.calibNo)
            {
                EXPECT_EQ(values["CalibNo"], c.calibNo);
                // The batch value is the calibration value set above, 2.5, written as text.
                EXPECT_EQ(values["CalibBatchFib"], "2.5");
            }
        }
        std::map<std::string, std::string> values;
        // Type 11 stores no CalibNo under any procedure, including 2 to 4.
        RegisteredItem(11).StoreCustomValues(values);
        EXPECT_EQ(values.count("CalibNo"), 0u);
    }
}
