/*
 * Pins the instrument settings catalogue: each item's key, origin and starting text, and the names
 * and stepping of enumeration items. It also checks the fallback each item takes for text it
 * cannot read, what a reset of the user and instrument origins changes, the order items register
 * in, and the exact lines each origin's file gets on save. Catalogue lists the items with their
 * expectations, while the laboratory fields are reached through their own key table. Items are
 * process-wide, so TearDown writes each starting text back and clears the laboratory information
 * after every test. Fibrinogen unit conversion and the process-wide instrument state values close
 * the file.
 */
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsCollection.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
namespace Names = InstrumentVariableNames;

// One item with what the tests expect of it. Origin 0 items land in the user file, 1 in the
// instrument file and 2 in the factory file, as the save test expects.
struct CatalogueEntry
{
    // Points at the process-wide item itself, so TearDown can write its starting text back.
    CInstrumentSettingsItemBase* item;
    const char* key;
    int origin;
    // The text at start; null where it depends on the start time.
    const char* initial;
    // The shared name constant the key must be, or null for a key of the catalogue's own.
    const std::string* sharedKey;
};

// Every catalogue item except the laboratory-information fields, in registration order.
const std::vector<CatalogueEntry>& Catalogue()
{
    // Built once on first call, in the same order as RegistrationOrder with the laboratory fields
    // left out.
    static const std::vector<CatalogueEntry> entries = {
        {&ChineseLiterationSetting, "ChineseLiteration", 0, "Hanzi", nullptr},
        {&DataExportSetting, "DataExport", 0, "OFF", &Names::DataExport},
        {&ServerIpAdrSetting, "ServerIpAdr", 0, "0.0.0.0", &Names::ServerIpAdr},
        {&ServerPortSetting, "ServerPort", 0, "0", &Names::ServerPort},
        {&InstrIpTypeSetting, "InstrIpType", 0, "OBTAIN", &Names::InstrIpType},
        {&InstrIpAddrSetting, "InstrIpAddr", 0, "0.0.0.0", &Names::InstrIpAddr},
        {&InstrIpMaskSetting, "InstrIpMask", 0, "255.255.255.0", &Names::InstrIpMask},
        {&InstrIpDefGateSetting, "InstrIpDefGate", 0, "0.0.0.0", &Names::InstrIpDefGate},
        {&JapaneseDataTagSetting, "JapaneseDataTag", 0, "SHIFT_JIS", nullptr},
        {&ChineseDataTagSetting, "ChineseDataTag", 0, "PINYIN", nullptr},
        {&CalibMossetCh0Setting, "CalibMossetCh0", 2, "1", &Names::CalibMossetCh0},
        {&CalibMossetCh1Setting, "CalibMossetCh1", 2, "1", &Names::CalibMossetCh1},
        {&CalibMossetDateSetting, "CalibMossetDate", 2, nullptr, &Names::CalibMossetDate},
        {&CalibMossetBatchSetting, "CalibMossetBatch", 2, "", &Names::CalibMossetBatch},
        {&CalibReminderSetting, "CalibReminder", 0, "TRUE", &Names::CalibReminder},
        {&FibrinogenShowUnitSetting, "FibrinogenShowUnit", 0, "UNIT_GRAMS_PER_LITER", nullptr},
        {&CalibPreReminderSetting, "CalibPreReminder", 0, "NO_PRE_REMINDER", nullptr},
        {&LanguageSetting, "Language", 0, "EN", &Names::Language},
        {&DateFormatSetting, "DateFormat", 0, "US", &Names::DateFormat},
        {&JapaneseLiterationSetting, "JapaneseLiteration", 0, "KATA", nullptr},
        {&KeyboardLayoutSetting, "KeyboardLayout", 0, "QWERTY", nullptr},
        {&PlasmaQcModeSetting, "PlasmaQcMode", 1, "FALSE", nullptr},
        {&LEDIntensityCH0Setting, "LEDIntensityCH0", 2, "1023", &Names::LEDIntensityCH0},
        {&LEDIntensityCH1Setting, "LEDIntensityCH1", 2, "1023", &Names::LEDIntensityCH1},
        {&ForcePatientIDSetting, "ForcePatientID", 0, "FALSE", &Names::ForcePatientID},
        {&ForceSamplerIDSetting, "ForceSamplerID", 0, "FALSE", &Names::ForceSamplerID},
        {&IdleAutoShutDownSetting, "IdleAutoShutDown", 0, "DO_NOT_SHUT_DOWN", nullptr},
        {&BeepFrequencySetting, "BeepFrequency", 2, "2700HZ", &Names::BeepFrequency},
        {&BeepAudioReminderSetting, "BeepAudioReminder", 0, "BEEP_ONCE", nullptr},
    };
    return entries;
}

const std::vector<std::string> LabInfoKeys = {"LabInfoDoc",  "LabInfoName",  "LabInfoAddr1", "LabInfoAddr2",
                                              "LabInfoCity", "LabInfoState", "LabInfoZip",   "LabInfoTlf",
                                              "LabInfoFax",  "LabInfoEmail", "LabInfoWeb"};

// The whole catalogue in registration order: the laboratory information sits between the
// first shutdown items and the beep items.
const std::vector<std::string> RegistrationOrder = {
    "ChineseLiteration",  "DataExport",       "ServerIpAdr",     "ServerPort",       "InstrIpType",
    "InstrIpAddr",        "InstrIpMask",      "InstrIpDefGate",  "JapaneseDataTag",  "ChineseDataTag",
    "CalibMossetCh0",     "CalibMossetCh1",   "CalibMossetDate", "CalibMossetBatch", "CalibReminder",
    "FibrinogenShowUnit", "CalibPreReminder", "Language",        "DateFormat",       "JapaneseLiteration",
    "KeyboardLayout",     "PlasmaQcMode",     "LEDIntensityCH0", "LEDIntensityCH1",  "ForcePatientID",
    "ForceSamplerID",     "IdleAutoShutDown", "LabInfoDoc",      "LabInfoName",      "LabInfoAddr1",
    "LabInfoAddr2",       "LabInfoCity",      "LabInfoState",    "LabInfoZip",       "LabInfoTlf",
    "LabInfoFax",         "LabInfoEmail",     "LabInfoWeb",      "BeepFrequency",    "BeepAudioReminder",
};

// The collection the catalogue registers with; Reset and Save in these tests go through it.
CInstrumentSettingsCollection* ProgramCollection()
{
    return CSingleton<CInstrumentSettingsCollection>::Instance();
}

// The catalogue's items as the collection lists them, leaving out items other code registered.
std::vector<std::string> RegisteredCatalogueKeys()
{
    // Keys are compared by address, not by text. GetKey hands out a pointer to the item's key, so
    // an item of other code whose key merely has the same text does not match.
    std::set<const std::string*> keys;
    for (const auto& entry : Catalogue())
        keys.insert(entry.item->GetKey());
    // The laboratory fields join by address too, one per field up to LabInfoFieldCount.
    for (int field = 0; field < LabInfoFieldCount; ++field)
        keys.insert(&GetLabInfoKeys()[field]);

    std::vector<std::string> order;
    // Walks the members in the order GetMembers gives and keeps that order, so the result can be
    // compared with RegistrationOrder as a whole.
    for (CInstrumentSettingsItemBase* item : ProgramCollection()->GetMembers())
    {
        if (keys.count(item->GetKey()))
            order.push_back(*item->GetKey());
    }
    return order;
}

// Puts every catalogue item back to its value at start, whatever a test did to it.
class SettingsCatalogue : public TempDrivesTest
{
protected:
    void TearDown() override
    {
        for (const auto& entry : Catalogue())
        {
            // CalibMossetDate has no fixed starting text and keeps whatever a test left in it.
            if (entry.initial)
                entry.item->FromString(entry.initial);
        }
        // The laboratory fields are not in Catalogue, so they are cleared on their own.
        InstrumentLaboratoryInformation.Clear();
        TempDrivesTest::TearDown();
    }

    // The catalogue's lines of the origin's file, in file order.
    std::vector<std::string> SavedCatalogueLines(int origin)
    {
        // Creates the temporary drive's folder before Save writes into it.
        std::filesystem::create_directories(OnDrive(""));
        EXPECT_TRUE(ProgramCollection()->Save(origin));
        std::set<std::string> keys(RegistrationOrder.begin(), RegistrationOrder.end());
        // Only the file name of GetSettingsFilePath is kept, and that name is opened on the
        // temporary drive.
        std::ifstream file(OnDrive(std::filesystem::path(GetSettingsFilePath(origin)).filename().string()),
                           std::ios::binary);
        // Read in binary so the CR LF endings reach the splitter unchanged.
        std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        size_t start = 0;
        // Splits at each CR LF; afterwards start points just past the last complete line.
        for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2)
        {
            const std::string line = content.substr(start, end - start);
            // A line is kept when its text before the first " = " is a catalogue key. A line
            // without " = " is kept only if the whole line is a key, and lines of other registered
            // items are dropped.
            if (keys.count(line.substr(0, line.find(" = "))))
                lines.push_back(line);
        }
        // start reaches the content's size only when the file ends in CR LF. Text after the last
        // CR LF, or a file with bare LF endings, leaves it short.
        EXPECT_EQ(start, content.size()) << "every line ends in CR LF";
        return lines;
    }
};

// N is the item's number of values and W its stepping: with W 0 stepping does not wrap, with any
// other W it wraps at both ends.
template <class E, int N, int W>
void ExpectNamesAndStepping(CInstrumentSettingsItemEnum<E, N, W>& item, const std::vector<std::string>& names)
{
    SCOPED_TRACE(*item.GetKey());
    ASSERT_EQ(names.size(), static_cast<size_t>(N));
    // The text the item held on entry, which an unknown name must bring back.
    const std::string initial = item.ToString();
    for (int value = 0; value < N; ++value)
    {
        item.FromString(names[value]);
        EXPECT_EQ(item.Get(), value);
        EXPECT_EQ(item.ToString(), names[value]);
    }
    item.FromString("no such name");
    EXPECT_EQ(item.ToString(), initial) << "a name that matches nothing gives the default";

    // From the last value with W 0, Increment gives N, which IsValid rejects and ToString names
    // with the first name. With wrapping it gives 0.
    item.Set(static_cast<E>(N - 1));
    item.Increment();
    if (W == 0)
    {
        EXPECT_EQ(item.Get(), N);
        EXPECT_FALSE(item.IsValid());
        EXPECT_EQ(item.ToString(), names[0]);
    }
    else
    {
        EXPECT_EQ(item.Get(), 0);
    }
    item.Set(static_cast<E>(0));
    // From 0, Decrement stays at 0 without wrapping and goes to N - 1 with it.
    item.Decrement();
    EXPECT_EQ(item.Get(), W == 0 ? 0 : N - 1);
    // Puts the item back to its default, so the stepping done here does not carry into the rest of
    // the test.
    item.ResetToDefault(0);
}
} // namespace

TEST_F(SettingsCatalogue, EveryItemHasItsKeyOriginAndStartingValue)
{
    for (const auto& entry : Catalogue())
    {
        SCOPED_TRACE(entry.key);
        // A null key ends the test, since the next line reads through it.
        ASSERT_NE(entry.item->GetKey(), nullptr);
        EXPECT_EQ(*entry.item->GetKey(), entry.key);
        EXPECT_EQ(entry.item->GetOrigin(), entry.origin);
        if (entry.initial)
        {
            EXPECT_EQ(entry.item->ToString(), entry.initial);
        }
        if (entry.sharedKey)
        {
            EXPECT_EQ(entry.item->GetKey(), entry.sharedKey)
                << "the key is the shared name itself, not a copy";
        }
    }

    // The calibration date starts at program start.
    const CInstrumentTime now;
    EXPECT_LE(CalibMossetDateSetting.Get(), now);
    EXPECT_GT(CalibMossetDateSetting.Get(), now - CInstrumentTimeSpan(3600));
}

TEST_F(SettingsCatalogue, EnumerationItemsNameEveryValueAndStepAsDeclared)
{
    // Each list gives the names in value order, and its length must equal the item's N:
    // ChineseDataTag has a single value.
    ExpectNamesAndStepping(LanguageSetting, {"EN", "DK", "SE", "IT", "NL", "FR", "SP", "DE", "JP", "CH"});
    ExpectNamesAndStepping(DateFormatSetting, {"US", "EU"});
    ExpectNamesAndStepping(KeyboardLayoutSetting, {"QWERTY", "AZERTY", "QWERTZ", "Dvorak", "Blickensderfer"});
    ExpectNamesAndStepping(ChineseLiterationSetting, {"Pinyin", "Zhuyin", "Hanzi"});
    ExpectNamesAndStepping(JapaneseLiterationSetting, {"ROMAJI", "HIRA", "KATA"});
    ExpectNamesAndStepping(JapaneseDataTagSetting, {"SHIFT_JIS", "ROMAJI"});
    ExpectNamesAndStepping(ChineseDataTagSetting, {"PINYIN"});
    ExpectNamesAndStepping(DataExportSetting, {"OFF", "NCCLS"});
    ExpectNamesAndStepping(InstrIpTypeSetting, {"OBTAIN", "FIXED"});
    ExpectNamesAndStepping(FibrinogenShowUnitSetting,
                           {"UNIT_GRAMS_PER_LITER", "MILLIGRAMS_PER_DECILITER", "GRAMS_PER_DECILITER"});
    ExpectNamesAndStepping(CalibPreReminderSetting,
                           {"NO_PRE_REMINDER", "ONE_WEEK_PRIOR", "TWO_WEEKS_PRIOR", "FOUR_WEEKS_PRIOR"});
    ExpectNamesAndStepping(IdleAutoShutDownSetting,
                           {"DO_NOT_SHUT_DOWN", "AFTER_HALF_HOUR", "AFTER_ONE_HOUR", "AFTER_TWO_HOURS"});
    ExpectNamesAndStepping(BeepFrequencySetting, {"2300HZ", "2500HZ", "2700HZ", "2900HZ"});
    ExpectNamesAndStepping(BeepAudioReminderSetting,
                           {"BEEP_ONCE", "BEEP_10_SEC", "BEEP_30_SEC", "BEEP_60_SEC"});
}

TEST_F(SettingsCatalogue, UnreadableTextsGiveEachItemItsOwnDefault)
{
    const struct
    {
        CInstrumentSettingsItemBase* item;
        const char* text;
        const char* expected;
    } cases[] = {
        {&ServerPortSetting, "3842", "3842"},
        {&ServerPortSetting, "70000", "0"},
        {&LEDIntensityCH0Setting, "12", "12"},
        {&LEDIntensityCH0Setting, "bright", "1023"},
        {&LEDIntensityCH1Setting, "", "1023"},
        {&CalibMossetCh1Setting, "2.5e-3", "0.0025"},
        {&CalibMossetCh1Setting, "one", "1"},
        {&LanguageSetting, "jp", "EN"},
        {&KeyboardLayoutSetting, "DVORAK", "QWERTY"},
        {&BeepFrequencySetting, " 2900HZ", "2700HZ"},
        {&ChineseLiterationSetting, "hanzi", "Hanzi"},
        {&JapaneseLiterationSetting, "", "KATA"},
        {&InstrIpAddrSetting, "not an address", "not an address"},
    };
    // Number items fall back to their own default on unreadable text: ServerPort to 0, also for
    // 70000, the LED items to 1023 and CalibMossetCh1 to 1. Text such as 2.5e-3 is read and
    // written back as 0.0025. Enumeration names match only exactly, so a case change or a leading
    // blank gives the default. InstrIpAddr keeps any text as given.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(*c.item->GetKey()) + " <- '" + c.text + "'");
        c.item->FromString(c.text);
        EXPECT_EQ(c.item->ToString(), c.expected);
    }
}

// A factory reset resets the user and instrument origins only: the factory values stay.
TEST_F(SettingsCatalogue, ResetOfTheUserAndInstrumentOriginsLeavesFactoryValues)
{
    const struct
    {
        CInstrumentSettingsItemBase* item;
        const char* changed;
        const char* afterReset;
    } cases[] = {
        {&ServerIpAdrSetting, "10.0.0.9", "0.0.0.0"},
        {&InstrIpMaskSetting, "255.0.0.0", "255.255.255.0"},
        {&ServerPortSetting, "3842", "0"},
        {&CalibReminderSetting, "FALSE", "TRUE"},
        {&PlasmaQcModeSetting, "TRUE", "FALSE"},
        {&ForceSamplerIDSetting, "TRUE", "FALSE"},
        {&KeyboardLayoutSetting, "AZERTY", "QWERTY"},
        // Instrument type 0 resets the date format to the European form.
        {&DateFormatSetting, "US", "EU"},
        {&LEDIntensityCH0Setting, "7", "7"},
        {&CalibMossetCh0Setting, "0.5", "0.5"},
        {&CalibMossetBatchSetting, "12345678901", "12345678901"},
        {&BeepFrequencySetting, "2300HZ", "2300HZ"},
    };
    // Every case is moved off its starting value first, so an unchanged value after the reset
    // shows the reset left that item alone.
    for (const auto& c : cases)
        c.item->FromString(c.changed);
    InstrumentLaboratoryInformation.SetField(LAB_INFO_CITY, "Town");

    // Instrument type 0 is passed to both resets. The reset value can differ from the starting
    // text: ServerPort goes to 0 after 3842, and DateFormat goes to EU though the catalogue starts
    // it as US.
    ProgramCollection()->Reset(SETTINGS_ORIGIN_USER, 0);
    ProgramCollection()->Reset(SETTINGS_ORIGIN_INSTRUMENT, 0);

    for (const auto& c : cases)
        EXPECT_EQ(c.item->ToString(), c.afterReset) << *c.item->GetKey();
    EXPECT_EQ(InstrumentLaboratoryInformation.GetField(LAB_INFO_CITY), "");
}

TEST_F(SettingsCatalogue, ItemsRegisterInOneFixedOrder)
{
    // One list covers every catalogue and laboratory item, so moving any one registration fails
    // the test.
    EXPECT_EQ(RegisteredCatalogueKeys(), RegistrationOrder);
}

TEST_F(SettingsCatalogue, SavesWriteTheItemsOfEachOriginInRegistrationOrder)
{
    // One filled laboratory field shows its value is saved; the empty fields still get a line with
    // nothing after " = ".
    InstrumentLaboratoryInformation.SetField(LAB_INFO_NAME, "Clinic");
    const std::vector<std::string> user = {
        "ChineseLiteration = Hanzi",
        "DataExport = OFF",
        "ServerIpAdr = 0.0.0.0",
        "ServerPort = 0",
        "InstrIpType = OBTAIN",
        "InstrIpAddr = 0.0.0.0",
        "InstrIpMask = 255.255.255.0",
        "InstrIpDefGate = 0.0.0.0",
        "JapaneseDataTag = SHIFT_JIS",
        "ChineseDataTag = PINYIN",
        "CalibReminder = TRUE",
        "FibrinogenShowUnit = UNIT_GRAMS_PER_LITER",
        "CalibPreReminder = NO_PRE_REMINDER",
        "Language = EN",
        "DateFormat = US",
        "JapaneseLiteration = KATA",
        "KeyboardLayout = QWERTY",
        "ForcePatientID = FALSE",
        "ForceSamplerID = FALSE",
        "IdleAutoShutDown = DO_NOT_SHUT_DOWN",
        "LabInfoDoc = ",
        "LabInfoName = Clinic",
        "LabInfoAddr1 = ",
        "LabInfoAddr2 = ",
        "LabInfoCity = ",
        "LabInfoState = ",
        "LabInfoZip = ",
        "LabInfoTlf = ",
        "LabInfoFax = ",
        "LabInfoEmail = ",
        "LabInfoWeb = ",
        "BeepAudioReminder = BEEP_ONCE",
    };
    EXPECT_EQ(SavedCatalogueLines(SETTINGS_ORIGIN_USER), user);
    // Among the catalogue items, the instrument file holds PlasmaQcMode alone.
    EXPECT_EQ(SavedCatalogueLines(SETTINGS_ORIGIN_INSTRUMENT),
              std::vector<std::string>{"PlasmaQcMode = FALSE"});

    // The date line uses the item's own text, so the expected line does not depend on when the
    // program started.
    const std::vector<std::string> factory = {
        "CalibMossetCh0 = 1",
        "CalibMossetCh1 = 1",
        "CalibMossetDate = " + CalibMossetDateSetting.ToString(),
        "CalibMossetBatch = ",
        "LEDIntensityCH0 = 1023",
        "LEDIntensityCH1 = 1023",
        "BeepFrequency = 2700HZ",
    };
    EXPECT_EQ(SavedCatalogueLines(SETTINGS_ORIGIN_FACTORY), factory);
}

TEST(FibrinogenConversion, RoundsToOneDecimalInGramsPerLitreThenConverts)
{
    // The value is rounded to one decimal in grams per litre, then converted. 1.25 becomes 1.3, so
    // 130 mg/dL and 0.13 g/dL; 2.24 becomes 2.2, so 220 and 0.22; 0.04 becomes 0.0, so 0 mg/dL
    // rather than 4.
    const struct
    {
        double value;
        int unit;
        double expected;
    } cases[] = {
        {1.25, UNIT_GRAMS_PER_LITER, 1.3},
        {1.25, MILLIGRAMS_PER_DECILITER, 130.0},
        {1.25, GRAMS_PER_DECILITER, 0.13},
        {2.24, UNIT_GRAMS_PER_LITER, 2.2},
        {2.24, MILLIGRAMS_PER_DECILITER, 220.0},
        {2.24, GRAMS_PER_DECILITER, 0.22},
        // Halves go towards plus infinity, not away from zero.
        {-2.25, UNIT_GRAMS_PER_LITER, -2.2},
        {-2.26, UNIT_GRAMS_PER_LITER, -2.3},
        {0.04, MILLIGRAMS_PER_DECILITER, 0.0},
        // Units the conversion does not know show grams per litre.
        {1.25, 3, 1.3},
        {1.25, -1, 1.3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.value << " in unit " << c.unit);
        // A tolerance of 1e-9 absorbs values such as 0.13 that a double cannot hold exactly.
        EXPECT_NEAR(ConvertFibrinogenValue(c.unit, c.value), c.expected, 1e-9);
    }
}

TEST(InstrumentStateValues, StartUnsetAndKeepTheirDeclaredBounds)
{
    EXPECT_FALSE(SuppressNoticesFlag.Get());
    // The two cartridge code parameters start at -1 while the other values start at zero or false.
    EXPECT_EQ(CartCodeParameter1.Get(), -1);
    EXPECT_EQ(CartCodeParameter2.Get(), -1);
    EXPECT_EQ(CartridgeCalibrationValue.Get(), 0.0);
    EXPECT_EQ(CartridgeCalibrationProcedure.Get(), 0);
    EXPECT_EQ(CurrentTestType.Get(), 0);
    EXPECT_EQ(CurrentPatientSpecies.Get(), 0);
    EXPECT_EQ(CurrentCartridgeBarCodeMode.Get(), 0);

    // Values of the declared types, so the process-wide ones stay untouched.
    std::remove_cvref_t<decltype(CurrentTestType)> testType(static_cast<eTestType>(0));
    // From 23, Increment gives 24 and does not wrap to 0.
    testType.Set(static_cast<eTestType>(23));
    testType.Increment();
    EXPECT_EQ(testType.Get(), 24) << "24 means no test type";
    EXPECT_FALSE(testType.IsValid());

    std::remove_cvref_t<decltype(CurrentPatientSpecies)> species(static_cast<ePatientSpecies>(0));
    species.Set(static_cast<ePatientSpecies>(5));
    EXPECT_EQ(species.Get(), 5) << "5 means no species and is a valid value";
    // Set with a value past 5 stores 0 instead.
    species.Set(static_cast<ePatientSpecies>(6));
    EXPECT_EQ(species.Get(), 0);

    std::remove_cvref_t<decltype(CurrentCartridgeBarCodeMode)> barCodeMode(
        static_cast<eCartridgeBarCodeMode>(0));
    // Decrement from 0 wraps to 2, the last of its three values.
    barCodeMode.Decrement();
    EXPECT_EQ(barCodeMode.Get(), 2);
}

TEST(InstrumentStateValues, CalibratorCodesCountDaysFromTheFirstOfOctober2008)
{
    EXPECT_EQ(CalibratorCodeEpoch.Format("%Y-%m-%d %H:%M:%S"), "2008-10-01 01:01:01");
}
