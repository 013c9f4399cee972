/*
 * Checks the fibrinogen test types 2, 14, 15, 19, 7 and 8 through the shared test-type table and
 * their registered custom-data items. Every test runs in the FibrinogenItems fixture, which builds
 * on TempDrivesTest and holds a FibrinogenStateGuard; the guard saves the calibration batch, date,
 * both channel factors, reminder, pre-reminder, unit setting, notice flag and cartridge QC
 * activation text, and puts them back when the test ends. Tests set those values case by case and
 * compare table answers, reference and measuring ranges, calibration state, the pairs added to a
 * result and the values stored, some of them read from a calibration log the test writes with
 * WriteFile.
 */
#include "results/FibrinogenItems.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "results/CartridgeQcMasterData.h"
#include "results/CustomDataItems.h"
#include "results/ResultDataOutput.h"
#include "results/TestTypeInfo.h"

#include "tests/tools/CustomOutputText.h"
#include "tests/tools/RegisteredItems.h"
#include "tests/tools/ScreenTypeGuard.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Seconds in one day, used to turn each calibration-state case's days-ago count into a time span.
constexpr std::int64_t SecondsPerDay = 24 * 3600;

// Every setting and instrument value the fibrinogen items read but the screen type (a test that
// changes it puts it back itself); put back after each test.
class FibrinogenStateGuard
{
public:
    // As a fixture member the guard is built before each test body and destroyed after it, so
    // every value read here is the one in force before the test changed anything.
    FibrinogenStateGuard()
        : m_code(CalibMossetBatchSetting.Get()), m_date(CalibMossetDateSetting.Get()),
          m_ch0(CalibMossetCh0Setting.Get()), m_ch1(CalibMossetCh1Setting.Get()),
          m_reminder(CalibReminderSetting.Get()), m_preReminder(CalibPreReminderSetting.Get()),
          m_unit(FibrinogenShowUnitSetting.Get()), m_suppress(SuppressNoticesFlag.Get()),
          m_qc(Qc().GetValue(CARTRIDGE_QC_ALL_ACTIVATION))
    {
    }
    ~FibrinogenStateGuard()
    {
        CalibMossetBatchSetting.Set(m_code);
        CalibMossetDateSetting.Set(m_date);
        CalibMossetCh0Setting.Set(m_ch0);
        CalibMossetCh1Setting.Set(m_ch1);
        CalibReminderSetting.Set(m_reminder);
        CalibPreReminderSetting.Set(m_preReminder);
        FibrinogenShowUnitSetting.Set(m_unit);
        SuppressNoticesFlag.Set(m_suppress);
        // The QC activation is text held by the cartridge QC master data, so the exact saved
        // string is written back.
        Qc().SetValue(CARTRIDGE_QC_ALL_ACTIVATION, m_qc);
    }
    FibrinogenStateGuard(const FibrinogenStateGuard&) = delete;
    FibrinogenStateGuard& operator=(const FibrinogenStateGuard&) = delete;

    // Static so tests can reach the same singleton whose activation value the guard saves and
    // restores.
    static CCartridgeQcMasterData& Qc() { return *CSingleton<CCartridgeQcMasterData>::Instance(); }

private:
    std::string m_code;
    CInstrumentTime m_date;
    double m_ch0;
    double m_ch1;
    bool m_reminder;
    eCalibrationPreReminder m_preReminder;
    eFibrinogenShowInUnit m_unit;
    bool m_suppress;
    std::string m_qc;
};

class FibrinogenItems : public TempDrivesTest
{
protected:
    FibrinogenStateGuard state;
    // Bound once when the fixture is built; tests query it after changing settings, so each answer
    // reflects the settings current at the call.
    CTestTypeInfoBase& info = GetTestTypeInfo();
};

// Test type numbers used by the case tables below.
constexpr int Fibrinogen = 2;
constexpr int CanineFibrinogen = 14;
constexpr int EquineFibrinogen = 15;
constexpr int CanineFibrinogen19 = 19;
constexpr int Equine = 7;
constexpr int EquineMK2 = 8;
} // namespace

TEST_F(FibrinogenItems, FixedAnswersPerTestType)
{
    struct Row
    {
        int testType;
        int nameTextId;
        int channelTestNameTextId;
        bool hasSpecies;
        int defaultSpecies;
    };
    // Only the name, the channel test name, the species flag and the default species differ per
    // row: types 7 and 8 share the name of 15 but keep the channel test name of type 2, and only
    // type 2 has species.
    const std::vector<Row> rows = {
        {Fibrinogen, 262, 262, true, PATIENT_SPECIES_NONE},
        {CanineFibrinogen, 264, 264, false, 0},
        {EquineFibrinogen, 263, 263, false, 2},
        {CanineFibrinogen19, 264, 264, false, 0},
        {Equine, 263, 262, false, 2},
        {EquineMK2, 263, 262, false, 2},
    };
    for (const Row& row : rows)
    {
        const int type = row.testType;
        SCOPED_TRACE(type);
        EXPECT_TRUE(info.IsEnabled(type));
        EXPECT_EQ(info.GetCartridgeFamily(type), 2);
        EXPECT_EQ(info.GetNameTextId(type), row.nameTextId);
        EXPECT_EQ(info.GetTitleTextId(type), row.nameTextId);
        EXPECT_EQ(info.GetGroupNameTextId(type), 262);
        EXPECT_EQ(info.GetSampleInstructionTextId(type), 337);
        EXPECT_EQ(info.GetChannelNameTextId(type, 0), 262);
        EXPECT_EQ(info.GetChannelTestNameTextId(type, 0), row.channelTestNameTextId);
        // Every channel other than 0, including -1 below the first, gives text id 0 for name, test
        // name and unit.
        for (int channel : {1, 2, -1})
        {
            EXPECT_EQ(info.GetChannelNameTextId(type, channel), 0);
            EXPECT_EQ(info.GetChannelTestNameTextId(type, channel), 0);
            EXPECT_EQ(info.GetUnitTextId(type, channel), 0);
        }
        EXPECT_EQ(info.GetLowerLimit(type), 0.25);
        EXPECT_EQ(info.GetUpperLimit(type), 4.0);
        EXPECT_EQ(info.GetTimeValueA(type), 300.0);
        EXPECT_EQ(info.GetTimeValueB(type), 60.0);
        EXPECT_EQ(info.GetTimeValueC(type), 240.0);
        EXPECT_EQ(info.GetTimeValueD(type, true), 900.0);
        // Time value D is 900 whichever flag is passed.
        EXPECT_EQ(info.GetTimeValueD(type, false), 900.0);
        EXPECT_EQ(info.HasSpecies(type), row.hasSpecies);
        EXPECT_EQ(info.GetDefaultSpecies(type), row.defaultSpecies);
        EXPECT_FALSE(info.HasHematocrit(type));
        EXPECT_FALSE(info.IsCalibrationType(type));
        EXPECT_FALSE(info.HasCertificate(type));
        EXPECT_FALSE(info.IsChannelFlagSet(type, 0));
    }
}

TEST_F(FibrinogenItems, SpeciesAndRows)
{
    // With a valid species row kind 1 sits between 4 and 2; without one that kind is left out and
    // the rest keep their order.
    const std::vector<int> withSpecies = {0, 4, 1, 2, 3};
    const std::vector<int> without = {0, 4, 2, 3};
    for (int species = -1; species <= 6; ++species)
    {
        SCOPED_TRACE(species);
        // Only species 0 and 2 are valid for type 2; the range from -1 to 6 tests values on both
        // sides of them.
        const bool valid = species == 0 || species == 2;
        EXPECT_EQ(info.IsSpeciesValid(Fibrinogen, species), valid);
        EXPECT_EQ(KindsOf(info.GetResultRows(Fibrinogen, species)), valid ? withSpecies : without);
        // The other fibrinogen types accept no species, so they always get the list without kind
        // 1.
        for (int type : {CanineFibrinogen, EquineFibrinogen, CanineFibrinogen19, Equine, EquineMK2})
        {
            EXPECT_FALSE(info.IsSpeciesValid(type, species)) << type;
            EXPECT_EQ(KindsOf(info.GetResultRows(type, species)), without) << type;
        }
    }
}

TEST_F(FibrinogenItems, OnScreenType1OnlyTypes15And19AreEnabled)
{
    // Under this screen type types 2 and 14 are disabled, while 15 and 19 and also 7 and 8 stay
    // enabled.
    const ScreenTypeGuard screen(INSTRUMENT_TYPE_PELLUCOR);
    for (int type : {Fibrinogen, CanineFibrinogen})
        EXPECT_FALSE(info.IsEnabled(type)) << type;
    for (int type : {EquineFibrinogen, CanineFibrinogen19, Equine, EquineMK2})
        EXPECT_TRUE(info.IsEnabled(type)) << type;
}

TEST_F(FibrinogenItems, UnitsAndRangesFollowTheUnitSetting)
{
    struct Case
    {
        eFibrinogenShowInUnit unit;
        int unitTextId;
        double factor;
    };
    // Each case pairs a unit setting with its unit text id and the factor from grams per litre to
    // the shown unit, so a 1.2 to 3.0 range becomes 120 to 300 in the second case and 0.12 to 0.3
    // in the third.
    for (const Case& c : {Case{UNIT_GRAMS_PER_LITER, 268, 1.0}, Case{MILLIGRAMS_PER_DECILITER, 358, 100.0},
                          Case{GRAMS_PER_DECILITER, 359, 0.1}})
    {
        SCOPED_TRACE(c.unit);
        FibrinogenShowUnitSetting.Set(c.unit);
        struct Range
        {
            int testType;
            int species;
            double low;
            double high;
        };
        // Type 2 with species 0 and types 14 and 19 with species 5 give 1.2 to 3.0; every other
        // row gives 1.5 to 4.0, including 14 with species 2 and 7 with species 0, so the range
        // depends on type and species together.
        const std::vector<Range> ranges = {
            {Fibrinogen, 0, 1.2, 3.0},       {Fibrinogen, 2, 1.5, 4.0},
            {Fibrinogen, 1, 1.5, 4.0},       {Fibrinogen, 5, 1.5, 4.0},
            {CanineFibrinogen, 5, 1.2, 3.0}, {CanineFibrinogen19, 5, 1.2, 3.0},
            {EquineFibrinogen, 5, 1.5, 4.0}, {CanineFibrinogen, 2, 1.5, 4.0},
            {Equine, 0, 1.5, 4.0},           {EquineMK2, 5, 1.5, 4.0},
        };
        for (const Range& r : ranges)
        {
            SCOPED_TRACE(testing::Message() << "type " << r.testType << " species " << r.species);
            EXPECT_EQ(info.GetUnitTextId(r.testType, 0), c.unitTextId);
            double low = -1.0;
            double high = -1.0;
            // The last argument chooses conversion: true scales by the unit factor, false returns
            // the grams-per-litre values unchanged.
            EXPECT_TRUE(info.GetReferenceRange(r.testType, r.species, 0, low, high, true));
            EXPECT_DOUBLE_EQ(low, r.low * c.factor);
            EXPECT_DOUBLE_EQ(high, r.high * c.factor);
            EXPECT_TRUE(info.GetReferenceRange(r.testType, r.species, 0, low, high, false));
            EXPECT_DOUBLE_EQ(low, r.low);
            EXPECT_DOUBLE_EQ(high, r.high);
            EXPECT_TRUE(info.GetMeasuringRange(r.testType, r.species, 0, low, high, true));
            EXPECT_DOUBLE_EQ(low, 0.0);
            // The channel 0 measuring range is 0 to 10 g/L scaled by the factor, for example 0 to
            // 1000 in the second case.
            EXPECT_DOUBLE_EQ(high, 10.0 * c.factor);
            // Channel 1 has no range: the call returns false and writes 0 to both outputs; low and
            // high are set back to -1 before the next call so the zeros checked there are its own.
            EXPECT_FALSE(info.GetReferenceRange(r.testType, r.species, 1, low, high, true));
            EXPECT_EQ(low, 0.0);
            EXPECT_EQ(high, 0.0);
            low = high = -1.0;
            EXPECT_FALSE(info.GetMeasuringRange(r.testType, r.species, 1, low, high, true));
            EXPECT_EQ(low, 0.0);
            EXPECT_EQ(high, 0.0);
        }
    }
}

// The calibration date is given as days before now; an 11-character code counts as calibrated.
TEST_F(FibrinogenItems, CalibrationState)
{
    struct Case
    {
        const char* what;
        std::string code;
        int daysAgo;
        bool reminder;
        eCalibrationPreReminder preReminder;
        bool suppressed;
        int state;
    };
    const std::string code = "03200500004";
    // Reading the cases: without a valid code the state is 0 unless notices are suppressed, which
    // gives 3; 366 days with the reminder on gives 1; expired with the reminder off gives 2 with a
    // pre-reminder and 3 without; inside the pre-reminder window (5 days before with one week, 13
    // with two, 25 with four) it is 2 and outside it 3. The case names place expiry at 365 days,
    // so 360 days ago is five days before it.
    const std::vector<Case> cases = {
        {"no code", "", 10, true, ONE_WEEK_PRIOR, false, 0},
        {"ten characters", "0320050000", 10, true, ONE_WEEK_PRIOR, false, 0},
        {"suppressed", "", 400, true, ONE_WEEK_PRIOR, true, 3},
        {"expired", code, 366, true, NO_PRE_REMINDER, false, 1},
        {"expired without the reminder", code, 400, false, ONE_WEEK_PRIOR, false, 2},
        {"expired, no reminder at all", code, 400, false, NO_PRE_REMINDER, false, 3},
        {"a day before expiry, no pre-reminder", code, 364, true, NO_PRE_REMINDER, false, 3},
        {"five days before expiry, one week", code, 360, true, ONE_WEEK_PRIOR, false, 2},
        {"fifteen days before expiry, one week", code, 350, true, ONE_WEEK_PRIOR, false, 3},
        {"thirteen days before expiry, two weeks", code, 352, true, TWO_WEEKS_PRIOR, false, 2},
        {"fifteen days before expiry, two weeks", code, 350, true, TWO_WEEKS_PRIOR, false, 3},
        {"25 days before expiry, four weeks", code, 340, true, FOUR_WEEKS_PRIOR, false, 2},
        {"fresh", code, 1, true, FOUR_WEEKS_PRIOR, false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CalibMossetBatchSetting.Set(c.code);
        // The date is moved back from the current time by whole days, for example 366 days is 366
        // * 86400 seconds.
        CalibMossetDateSetting.Set(CInstrumentTime() - CInstrumentTimeSpan(c.daysAgo * SecondsPerDay));
        CalibReminderSetting.Set(c.reminder);
        CalibPreReminderSetting.Set(c.preReminder);
        SuppressNoticesFlag.Set(c.suppressed);
        // Type 7 is left out of this loop and checked on its own below.
        for (int type : {Fibrinogen, CanineFibrinogen, EquineFibrinogen, CanineFibrinogen19, EquineMK2})
            EXPECT_EQ(RegisteredItem(type).GetCalibrationState(), c.state) << type;
        // Type 7 reports state 3 in every case, so the calibration settings do not affect it.
        EXPECT_EQ(RegisteredItem(Equine).GetCalibrationState(), 3);
    }
}

TEST_F(FibrinogenItems, CustomOutputsCarryTheCalibrationAndWithQcTheNoise)
{
    struct Case
    {
        const char* what;
        size_t channel0Count;
        size_t channel1Count;
        const char* qc;
        Pairs expected;
    };
    // The Calibration pair joins index 11 of channel 0 and of channel 1 with ';'; a missing
    // channel 1 value still leaves the ';' ("a11;"), a missing channel 0 value drops it ("b11"),
    // and with no outputs the pair is still written with an empty text. Noise pairs come from
    // index 12 and appear only for the exact text "TRUE", each only when its channel reaches index
    // 12.
    const std::vector<Case> cases = {
        {"both channels", 12, 12, "", {{"Calibration", "a11;b11"}}},
        {"channel 0 only", 12, 11, "", {{"Calibration", "a11;"}}},
        {"channel 1 only", 11, 12, "", {{"Calibration", "b11"}}},
        {"none", 0, 0, "", {{"Calibration", ""}}},
        {"noise without QC", 13, 13, "FALSE", {{"Calibration", "a11;b11"}}},
        {"noise, QC in lower case", 13, 13, "true", {{"Calibration", "a11;b11"}}},
        {"noise of both",
         13,
         13,
         "TRUE",
         {{"Calibration", "a11;b11"}, {"QcNoiseValueCh0", "a12"}, {"QcNoiseValueCh1", "b12"}}},
        {"noise of channel 1", 12, 13, "TRUE", {{"Calibration", "a11;b11"}, {"QcNoiseValueCh1", "b12"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FibrinogenStateGuard::Qc().SetValue(CARTRIDGE_QC_ALL_ACTIVATION, c.qc);
        for (int type : {Fibrinogen, CanineFibrinogen, EquineMK2})
        {
            CDataOutput result;
            for (size_t n = 0; n < c.channel0Count; ++n)
                result.channels[0].values.push_back("a" + std::to_string(n));
            for (size_t n = 0; n < c.channel1Count; ++n)
                result.channels[1].values.push_back("b" + std::to_string(n));
            // Species 2 makes the base part write PatientSpecies "Horse" first, ahead of the
            // fibrinogen pairs.
            result.species = 2;
            RegisteredItem(type).AddCustomOutput(result);
            Pairs expected = {{"PatientSpecies", "Horse"}};
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(PairsOf(result), expected) << type;
        }
        CDataOutput plain;
        // Type 7 writes no pair at all, not even the species, though channel 0 has 13 outputs.
        plain.channels[0].values.assign(13, "x");
        RegisteredItem(Equine).AddCustomOutput(plain);
        EXPECT_TRUE(PairsOf(plain).empty());
    }
}

TEST_F(FibrinogenItems, StoredFactorsOfTheCurrentCalibration)
{
    struct Case
    {
        const char* code;
        double ch0;
        double ch1;
        const char* stored;
    };
    // With the type 10 code each factor above 1.0 is stored as 1 and each at or below it as 0.83,
    // so 1.2 and 0.9 give "1;0.83" and 1.01 and 3.0 give "1;1"; an empty code stores the factors
    // as set.
    const std::vector<Case> cases = {
        {"", 1.2, 0.9, "1.2;0.9"},
        {"16100000000", 1.2, 0.9, "1.2;0.9"},   // test type 16 keeps its factors
        {"00000000000", 1.2, 0.9, "1;0.83"},    // test type 10
        {"00000000000", 1.0, 0.5, "0.83;0.83"}, // 1.0 is not above 1.0
        {"00000000000", 1.01, 3.0, "1;1"},
        {"10300902349", 1.2, 0.9, "1;0.83"}, // a code failing its check stands for 12
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        CalibMossetBatchSetting.Set(c.code);
        CalibMossetCh0Setting.Set(c.ch0);
        CalibMossetCh1Setting.Set(c.ch1);
        for (int type : {Fibrinogen, CanineFibrinogen, EquineFibrinogen, CanineFibrinogen19})
        {
            std::map<std::string, std::string> values;
            RegisteredItem(type).StoreCustomValues(values);
            EXPECT_EQ(values["Calibration"], c.stored) << type;
            // Every item also stores PatientSpecies, so each one runs the base part's storing as
            // well as its own.
            EXPECT_EQ(values.count("PatientSpecies"), 1u) << "the base part ran";
        }
    }

    // A calibration of the log that the settings name is current, with its own factors.
    CInstrumentTime time;
    // Parsed from the same text as the first field of the log line below, so the settings' date
    // matches that entry.
    ASSERT_TRUE(time.FromString("05032019 1407"));
    CalibMossetDateSetting.Set(time);
    CalibMossetBatchSetting.Set("16100000000");
    // The same code and factors gave "1.2;0.9" without this entry, so the log entry found for the
    // settings' date decides what is stored.
    WriteFile("CalibLog.zel", "05032019 1407\t0\t11\t0\t16100000000|1.4|0.7\r\n");
    std::map<std::string, std::string> values;
    RegisteredItem(Fibrinogen).StoreCustomValues(values);
    EXPECT_EQ(values["Calibration"], "1;0.83");
}

TEST_F(FibrinogenItems, TheSecondGenerationEquineItemStoresTheLatestCalibrationOfTheLog)
{
    std::map<std::string, std::string> values;
    RegisteredItem(EquineMK2).StoreCustomValues(values);
    // Without a log file type 8 stores "1.15;1.15".
    EXPECT_EQ(values["Calibration"], "1.15;1.15") << "no log";

    // The later line carries no factor fields after the code, and the factors of the earlier line,
    // 0.7 and 0.8, are the ones stored, so the later line does not replace them.
    WriteFile("CalibLog.zel", "01012020 0800\t0\t11\t0\tB|0.7|0.8\r\n"
                              "02012020 0800\t0\t12\t4\tfailed\r\n");
    values.clear();
    RegisteredItem(EquineMK2).StoreCustomValues(values);
    EXPECT_EQ(values["Calibration"], "0.7;0.8");

    values.clear();
    // Type 7 stores no Calibration key at all.
    RegisteredItem(Equine).StoreCustomValues(values);
    EXPECT_EQ(values.count("Calibration"), 0u);
}
