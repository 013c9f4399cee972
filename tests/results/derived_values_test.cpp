/*
 * Tests how export entries derive values. From the names an instrument entry holds, they give its
 * instrument type, language and date format. From a result entry's channel test names, they give
 * the test type, species and hematocrit. They also give result, normal-range and test-date texts
 * for a date format, and the certificate kind. The rule tests build a FakeTestTypeInfo whose
 * FakeItem objects answer from FakeType tables, and pass its Info() to the rules. The last two
 * tests call the same rules without that argument, so the program's own test types decide.
 * ResultWithTestNames and Instrument build the entries the cases vary.
 */
#include "results/DerivedValues.h"
#include "results/ExportEntries.h"
#include "results/TestTypeInfo.h"
#include "tests/tools/TestEnvironment.h"
#include "texts/TextIdLists.h"
#include "texts/TextIds.h"
#include "texts/TextTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int PtAptt = 1; // the test type of the example message
// Expected whenever no test type or no species is found; the tables below use them as the answer
// for none.
constexpr int NoTestType = TEST_TYPE_NONE;
constexpr int NoSpecies = PATIENT_SPECIES_NONE;

// What a fake test type answers.
struct FakeType
{
    // Handed to the item base as its test type number; the cases refer to types by these numbers.
    int testType;
    // False makes the rules pass over the type even when its test names match, as type 9 shows.
    bool recognised;
    // Text ids of the test names on channels 0 and 1; 0 stands for no name on that channel.
    int testNameTextIds[2];
    // Species numbers the type accepts; left empty, the type has no species at all.
    std::vector<int> validSpecies = {};
    bool hasHematocrit = false;
};

// Built on the manager that FakeTestTypeInfo::Info hands to the rules, so the rules see the
// answers of these overrides.
class FakeItem : public CCustomDataItemBase
{
public:
    FakeItem(CCustomDataManager& manager, const FakeType& type)
        : CCustomDataItemBase(&manager, type.testType, type.recognised, false, 0, 0, 0), m_type(type)
    {
    }

    int GetChannelTestNameTextId(int channel) override
    {
        // Only channels 0 and 1 index the two-element array; any other channel reads as 0, no test
        // name, instead of reading past its end.
        return channel == 0 || channel == 1 ? m_type.testNameTextIds[channel] : 0;
    }
    // A type has species exactly when its list is non-empty, so the FakeType default gives none.
    bool HasSpecies() override { return !m_type.validSpecies.empty(); }
    bool IsSpeciesValid(int species) override
    {
        // Plain membership: order and repeats in the list do not matter.
        return std::ranges::find(m_type.validSpecies, species) != m_type.validSpecies.end();
    }
    bool HasHematocrit() override { return m_type.hasHematocrit; }

private:
    // A copy, so the braced tables in the tests may go away after construction.
    FakeType m_type;
};

// A test-type information of its own, so that the rules show whatever the program's items answer.
class FakeTestTypeInfo
{
public:
    explicit FakeTestTypeInfo(const std::vector<FakeType>& types)
    {
        // One item per entry, in the order given, all sharing m_manager.
        for (const FakeType& type : types)
            m_items.push_back(std::make_unique<FakeItem>(m_manager, type));
    }

    // The manager is what the rules receive as test-type information.
    CTestTypeInfoBase& Info() { return m_manager; }

private:
    // The items leave the manager before it goes.
    CCustomDataManager m_manager;
    // Declared after m_manager: members are destroyed in reverse order of declaration, so these
    // items go while the manager still exists.
    std::vector<std::unique_ptr<FakeItem>> m_items;
};

CZelLisExportDataEntry ResultWithTestNames(const std::string& channel0, const std::string& channel1)
{
    // Connection id 1; only the two test names are set, and every other text stays empty.
    CZelLisExportDataEntry entry(1);
    entry.SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, channel0);
    entry.SetChannelText(1, ZEL_LIS_EXPORT_TEST_NAME, channel1);
    return entry;
}

CZelLisExportInstrumentEntry Instrument(const std::string& typeName, const std::string& dateFormatName,
                                        const std::string& languageName)
{
    CZelLisExportInstrumentEntry entry(1);
    // Serial number, software version and an empty laboratory information stay fixed; only the
    // three names vary in the cases.
    entry.Set(typeName, "SN 1", dateFormatName, languageName, "1.0", CLaboratoryInformation());
    return entry;
}
} // namespace

// Only a whole, case-sensitive match gives a type other than 0. A trailing blank, a prefix, other
// case, an unknown name and the empty name all give 0, the same as the first name.
TEST(DerivedValues, InstrumentTypeIsKnownByItsExactName)
{
    const struct
    {
        std::string name;
        int expected;
    } cases[] = {
        {"Tolvane Analyzer", 0},
        {"Pellucor Dornik", 1},
        {"Ostrana Nimbra COAG", 2},
        {"Pellucor Dornik ", 0},
        {"Pellucor", 0},
        {"pellucor dornik", 0},
        {"None", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Instrument(c.name, "USA", "English").GetInstrumentType(), c.expected)
            << '"' << c.name << '"';
}

// Each language is known only by its name in itself. Any other text falls back to EN, including a
// language's English name such as Danish and the near misses.
TEST(DerivedValues, LanguageIsKnownByItsOwnNameForItself)
{
    const struct
    {
        std::string name;
        eInstrumentLanguage expected;
    } cases[] = {
        {"English", EN},
        {"Dansk", DK},
        {"Svenska", SE},
        {"Italiano", IT},
        {"Nederlands", NL},
        {"Fran\xE7"
         "ais",
         FR},
        {"Espa\xF1"
         "ol",
         SP},
        {"Deutsch", DE},
        {"Japanese", JP},
        {"Chinese", CH},
        // A name in another language than its own, an unknown language, and near misses.
        {"Danish", EN},
        {"Korean", EN},
        {"Fran\xC3\xA7"
         "ais",
         EN}, // UTF-8 is not what the tables hold
        {"Dansk ", EN},
        {"Dan", EN},
        {"dansk", EN},
        {"", EN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Instrument("Tolvane Analyzer", "USA", c.name).GetLanguage(), c.expected)
            << '"' << c.name << '"';
}

// The name is compared with the date format names in the given language. With FR the table expects
// SI to give US and FR to give EU, so USA with FR finds no match and falls back.
TEST(DerivedValues, DateFormatIsKnownByItsNameInTheLanguageElseByInstrumentType)
{
    const struct
    {
        std::string name;
        eInstrumentType type;
        eInstrumentLanguage language;
        eInstrumentDateFormat expected;
    } cases[] = {
        {"USA", INSTRUMENT_TYPE_OSTRANA, EN, DATE_FORMAT_US},
        {"Europe", INSTRUMENT_TYPE_PELLUCOR, EN, DATE_FORMAT_EU},
        {"SI", INSTRUMENT_TYPE_TOLVANE, FR, DATE_FORMAT_US},
        {"FR", INSTRUMENT_TYPE_PELLUCOR, FR, DATE_FORMAT_EU},
        {"VS", INSTRUMENT_TYPE_TOLVANE, NL, DATE_FORMAT_US},
        {"EEUU", INSTRUMENT_TYPE_TOLVANE, SP, DATE_FORMAT_US},
        {"USA", INSTRUMENT_TYPE_TOLVANE, JP, DATE_FORMAT_US},
        // No match: USA for instrument type 1, Europe for the others.
        {"Europe", INSTRUMENT_TYPE_PELLUCOR, DK, DATE_FORMAT_US},
        {"USA", INSTRUMENT_TYPE_TOLVANE, FR, DATE_FORMAT_EU},
        {"USA ", INSTRUMENT_TYPE_OSTRANA, EN, DATE_FORMAT_EU},
        {"", INSTRUMENT_TYPE_PELLUCOR, EN, DATE_FORMAT_US},
        {"", INSTRUMENT_TYPE_TOLVANE, EN, DATE_FORMAT_EU},
    };
    // The entry's own type name is fixed; GetDateFormat takes the type and language as arguments,
    // so only those and the date format name decide.
    for (const auto& c : cases)
        EXPECT_EQ(Instrument("Tolvane Analyzer", c.name, "English").GetDateFormat(c.type, c.language),
                  c.expected)
            << '"' << c.name << "\" type " << c.type << " language " << c.language;
}

TEST(DerivedValues, TestTypeIsRecognisedFromTheChannelTestNames)
{
    // Type 0 has no test names; 1, 7 and 8 take only the bare name; 9 is not recognised.
    FakeTestTypeInfo fake({
        {0, true, {0, 0}},
        {1, true, {TextPt, TextAptt}},
        {3, true, {TextPt, TextAptt}},
        {5, true, {TextBloodType, 0}},
        {7, true, {TextFibrinogen, 0}},
        {8, true, {TextFibrinogen, 0}},
        {9, false, {TextNoise, TextNoise}},
        {14, true, {TextFibrinogen, 0}},
    });
    // The cases show the rules. A channel text matches a type when it begins, case-sensitively,
    // with that type's test name for the same channel in the analyzer's language. Channel 0 is
    // tried before channel 1, and among matching types the lowest listed number is expected.
    // Tracing "PT Dog": type 1 takes only the bare name, so 3, the next type with PT on channel 0,
    // is chosen.
    const struct
    {
        const char* what;
        eInstrumentLanguage language;
        std::string channel0;
        std::string channel1;
        int expected;
    } cases[] = {
        {"bare name", EN, "PT", "aPTT", 1},
        {"longer name passes over a bare-name type", EN, "PT Dog", "", 3},
        {"bare name of types 7 and 8", EN, "Fibrinogen", "", 7},
        {"longer name passes over types 7 and 8", EN, "Fibrinogen Horse", "", 14},
        {"channel 1 when channel 0 has none", EN, "", "aPTT Cat", 3},
        {"channel 0 before a lower type on channel 1", EN, "Blood type 35 %", "aPTT", 5},
        {"name in the analyzer's language", DE, "Blutgruppe", "", 5},
        {"English name from a German analyzer", DE, "Blood type", "", NoTestType},
        {"shorter than a test name", EN, "P", "Fibrin", NoTestType},
        {"case counts", EN, "pt", "APTT", NoTestType},
        {"test name of a type not recognised", EN, "Noise", "Noise", NoTestType},
        {"no test names", EN, "", "", NoTestType},
    };
    // fake.Info() limits the search to the fake types, so each case depends only on the table
    // above.
    for (const auto& c : cases)
        EXPECT_EQ(ResultWithTestNames(c.channel0, c.channel1).GetTestType(c.language, fake.Info()),
                  c.expected)
            << c.what;
}

TEST(DerivedValues, SpeciesEndsAChannelTestNameAfterABlank)
{
    FakeTestTypeInfo fake({
        {1, true, {TextPt, TextAptt}},
        {2, true, {TextFibrinogen, 0}, {0, 2}},
        {3, true, {TextPt, TextAptt}, {0, 1}},
    });
    // The cases show a species counts only when its name, in the analyzer's language, follows a
    // blank at the very end of a channel test name and is valid for the given type. In "PT Dog
    // Dog" the first " Dog" is followed by more text, so no species results although the text ends
    // in " Dog". Channel 0 is read before channel 1, even when channel 1 names a lower species.
    const struct
    {
        const char* what;
        eInstrumentLanguage language;
        std::string channel0;
        std::string channel1;
        int testType;
        int expected;
    } cases[] = {
        {"dog", EN, "PT Dog", "aPTT", 3, 0},
        {"cat", EN, "PT Cat", "aPTT", 3, 1},
        {"horse where it is valid", EN, "Fibrinogen Horse", "", 2, 2},
        {"horse where it is not valid", EN, "PT Horse", "", 3, NoSpecies},
        {"type without species", EN, "PT Dog", "", 1, NoSpecies},
        {"no test type", EN, "PT Dog", "", NoTestType, NoSpecies},
        {"joined without a blank", EN, "PTDog", "", 3, NoSpecies},
        {"name alone", EN, "Dog", "", 3, NoSpecies},
        {"not at the end", EN, "PT Dog 2", "", 3, NoSpecies},
        {"only the first occurrence counts", EN, "PT Dog Dog", "", 3, NoSpecies},
        {"channel 1", EN, "PT", "aPTT Cat", 3, 1},
        {"channel 0 before a lower species on channel 1", EN, "PT Cat", "aPTT Dog", 3, 1},
        {"name in the analyzer's language", DE, "PT Hund", "", 3, 0},
        {"English name from a German analyzer", DE, "PT Dog", "", 3, NoSpecies},
    };
    // The test type is passed in rather than derived, so species is tested apart from GetTestType;
    // NoTestType checks that no type gives no species.
    for (const auto& c : cases)
        EXPECT_EQ(ResultWithTestNames(c.channel0, c.channel1)
                      .GetSpecies(c.language, eTestType(c.testType), fake.Info()),
                  c.expected)
            << c.what;
}

TEST(DerivedValues, HematocritFollowsABlankBeforeThePercentSign)
{
    FakeTestTypeInfo fake({
        {2, true, {TextFibrinogen, 0}, {0, 2}},
        {5, true, {TextBloodType, 0}, {}, true},
    });
    // The cases show the text taken runs from just after a blank to the end of the first " %": in
    // "Blood type 35 % 40 %" the first " %" ends 35, giving "35 %". Only a type whose item answers
    // true to HasHematocrit gives text, and "42%" without a blank gives none. Channel 1 is read
    // only when channel 0 gives nothing, as "xx %" shows.
    const struct
    {
        std::string channel0;
        std::string channel1;
        int testType;
        std::string expected;
    } cases[] = {
        {"Blood type 42 %", "", 5, "42 %"},
        {"Blood type 42 % Dog", "", 5, "42 %"},
        {"Blood type 35 % 40 %", "", 5, "35 %"},
        {"Fibrinogen 42 %", "", 2, ""},
        {"Blood type 42%", "", 5, ""},
        {"42 %", "", 5, ""},
        // Position 0 is never taken for the blank; position 1 is.
        {" 42 %", "", 5, ""},
        {"A 42 %", "", 5, "42 %"},
        {"4 %", "", 5, ""},
        {" %", "", 5, ""},
        {"Blood type", "Card 35 %", 5, "35 %"},
        {"xx %", "Card 35 %", 5, "35 %"},
        {"Blood type 42 %", "Card 35 %", 5, "42 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ResultWithTestNames(c.channel0, c.channel1).GetHematocritText(eTestType(c.testType), fake.Info()),
            c.expected)
            << '"' << c.channel0 << "\" / \"" << c.channel1 << "\" type " << c.testType;
}

TEST(DerivedValues, SpeciesAndHematocritAreNotTakenFromTheIds)
{
    // Type 3 has species and hematocrit, yet IDs that would match are ignored: only the channel
    // test names PT and aPTT, which carry neither, are read.
    FakeTestTypeInfo fake({{3, true, {TextPt, TextAptt}, {0, 1}, true}});
    CZelLisExportDataEntry entry = ResultWithTestNames("PT", "aPTT");
    entry.SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, "Rex Dog");
    entry.SetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID, "S7 42 % Cat");
    EXPECT_EQ(entry.GetSpecies(EN, eTestType(3), fake.Info()), NoSpecies);
    EXPECT_EQ(entry.GetHematocritText(eTestType(3), fake.Info()), "");
}

TEST(DerivedValues, ResultTextHasTheDecimalSeparatorAndUnitOnlyWhenNumeric)
{
    // The cases show a value counts as numeric when it has only digits and dots after an optional
    // leading < or >. Then date format 1 turns dots into commas, and a blank and the unit follow,
    // even an empty unit, giving "12.5 ". Any other value, the empty one included, comes back
    // unchanged without the unit.
    const struct
    {
        std::string value;
        std::string unit;
        int dateFormat;
        std::string expected;
    } cases[] = {
        {"12.5", "s", 0, "12.5 s"},
        {"12.5", "s", 1, "12,5 s"},
        {"<0.5", "g/L", 1, "<0,5 g/L"},
        {">100", "s", 0, ">100 s"},
        {"12.5", "", 0, "12.5 "},
        {"12a", "s", 0, "12a"},
        {"DEA 1 positive", "", 1, "DEA 1 positive"},
        // A comma, a sign or a blank is not numeric: the value stays as sent.
        {"12,5", "s", 0, "12,5"},
        {"-1.5", "s", 1, "-1.5"},
        {"1 5", "s", 0, "1 5"},
        {"", "s", 0, ""},
    };
    for (const auto& c : cases)
    {
        CZelLisExportDataEntry entry(1);
        entry.SetChannelText(1, ZEL_LIS_EXPORT_VALUE, c.value);
        entry.SetChannelText(1, ZEL_LIS_EXPORT_UNIT, c.unit);
        // Channel 0 holds other texts, so reading the wrong channel would show.
        entry.SetChannelText(0, ZEL_LIS_EXPORT_VALUE, "9.9");
        entry.SetChannelText(0, ZEL_LIS_EXPORT_UNIT, "x");
        EXPECT_EQ(entry.GetResultText(c.dateFormat, 1), c.expected)
            << '"' << c.value << "\" \"" << c.unit << "\" format " << c.dateFormat;
    }
}

TEST(DerivedValues, NormalRangeTakesTheDecimalSeparatorExceptForTestType5)
{
    // For every test type but 5, separators are set to the date format both ways: format 0 turns
    // "1,5-3,0" into "1.5-3.0", and format 1 does the reverse. NoTestType is converted too, while
    // type 5 keeps the range as sent.
    const struct
    {
        std::string range;
        int dateFormat;
        int testType;
        std::string expected;
    } cases[] = {
        {"1.5-3.0", 1, 1, "1,5-3,0"}, {"1,5-3,0", 0, 2, "1.5-3.0"}, {"1.5-3.0", 1, NoTestType, "1,5-3,0"},
        {"1.5-3.0", 1, 5, "1.5-3.0"}, {"1,5-3,0", 0, 5, "1,5-3,0"}, {"", 1, 1, ""},
    };
    for (const auto& c : cases)
    {
        CZelLisExportDataEntry entry(1);
        entry.SetChannelText(0, ZEL_LIS_EXPORT_NORMAL_RANGE, c.range);
        // A different text on channel 1 catches a read of the wrong channel.
        entry.SetChannelText(1, ZEL_LIS_EXPORT_NORMAL_RANGE, "7.7");
        EXPECT_EQ(entry.GetNormalRangeText(c.dateFormat, 0, eTestType(c.testType)), c.expected)
            << '"' << c.range << "\" format " << c.dateFormat << " type " << c.testType;
    }
}

TEST(DerivedValues, ChannelsOutsideTheResultGiveEmptyTexts)
{
    CZelLisExportDataEntry entry(1);
    for (int channel = 0; channel < 2; ++channel)
    {
        entry.SetChannelText(channel, ZEL_LIS_EXPORT_VALUE, "1.5");
        entry.SetChannelText(channel, ZEL_LIS_EXPORT_UNIT, "s");
        entry.SetChannelText(channel, ZEL_LIS_EXPORT_NORMAL_RANGE, "1.0-2.0");
    }
    // Channels 0 and 1 hold texts, yet -1 and 2 give empty texts from both getters instead of
    // reading outside the result.
    for (int channel : {-1, 2})
    {
        EXPECT_EQ(entry.GetResultText(0, channel), "") << channel;
        EXPECT_EQ(entry.GetNormalRangeText(0, channel, eTestType(1)), "") << channel;
    }
}

TEST(DerivedValues, ApplyDecimalSeparatorChangesOnlyTheSeparators)
{
    const struct
    {
        std::string text;
        int dateFormat;
        std::string expected;
    } cases[] = {
        {"1.5,2.5", 0, "1.5.2.5"}, {"1.5,2.5", 1, "1,5,2,5"}, {"1.5", 2, "1,5"},
        {"1.5", -1, "1,5"},        {"a. b, c", 0, "a. b. c"}, {"", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyDecimalSeparator(c.text, c.dateFormat), c.expected)
            << '"' << c.text << "\" format " << c.dateFormat;
}

TEST(DerivedValues, CertificateKindIsTheFirstEqualTextInTheLanguage)
{
    const int canine[3] = {GetBloodTypeProbTextId(0), GetBloodTypeProbTextId(1), GetBloodTypeProbTextId(2)};
    const int feline[3] = {509, 510, 508}; // B, AB, A positive
    // The kind is the position, 0 to 2, of the first text id whose text in the language equals the
    // channel 0 value exactly, otherwise 3. It is the position in the argument list, not the id:
    // the feline ids come in the order 509, 510, 508, so AB positive gives 1. An English text on a
    // German analyzer, a trailing blank, a part or an empty value all give 3.
    const struct
    {
        eInstrumentLanguage language;
        const int* textIds;
        std::string value;
        int expected;
    } cases[] = {
        {EN, canine, "DEA 1 negative", 0}, {EN, canine, "Inconclusive", 1},
        {EN, canine, "DEA 1 positive", 2}, {DE, canine, "DEA 1 positiv", 2},
        {DK, canine, "Inconclusive", 1}, // the Danish table keeps the English text
        {SE, feline, "AB positive", 1},    {EN, feline, "A positive", 2},
        {DE, canine, "DEA 1 positive", 3}, {EN, canine, "DEA 1 positive ", 3},
        {EN, canine, "DEA 1 pos", 3},      {EN, canine, "", 3},
    };
    for (const auto& c : cases)
    {
        CZelLisExportDataEntry entry(1);
        entry.SetChannelText(0, ZEL_LIS_EXPORT_VALUE, c.value);
        // Channel 1 holds a text that would give 0, so only channel 0 is compared.
        entry.SetChannelText(1, ZEL_LIS_EXPORT_VALUE, "DEA 1 negative");
        EXPECT_EQ(entry.GetCertificateKind(c.language, c.textIds[0], c.textIds[1], c.textIds[2]), c.expected)
            << '"' << c.value << "\" language " << c.language;
    }
}

TEST(DerivedValues, TestDateIsLocalTimeInThePatternOfTheDateFormat)
{
    // Format 0 prints month/day/year with a 12-hour clock and AM or PM, and format 1 prints
    // day/month/year with a 24-hour clock. Any other value, 2 or -1, falls back to format 0, and
    // seconds are dropped. 1709662089 is 43200 seconds after 1709618889, so 07:08 AM becomes 07:08
    // PM. 1709593500 is 25389 seconds, 7 h 3 min 9 s, earlier, giving 00:05, which format 0 shows
    // as 12:05 AM. 1720156089 is 122 days less one hour later, and summer time adds that hour
    // back, so 07:08 stays.
    const struct
    {
        std::int64_t time;
        const char* zone;
        int dateFormat;
        std::string expected;
    } cases[] = {
        {1709618889, "Europe/Copenhagen", 0, "03/05/2024 07:08 AM"}, // 5 March 2024 07:08:09 CET
        {1709618889, "Europe/Copenhagen", 1, "05/03/2024 07:08"},
        {1709618889, "America/New_York", 0, "03/05/2024 01:08 AM"},
        {1709662089, "Europe/Copenhagen", 0, "03/05/2024 07:08 PM"},
        {1709662089, "Europe/Copenhagen", 1, "05/03/2024 19:08"},
        {1709593500, "Europe/Copenhagen", 0, "03/05/2024 12:05 AM"},
        {1709593500, "Europe/Copenhagen", 1, "05/03/2024 00:05"},
        {1720156089, "Europe/Copenhagen", 1, "05/07/2024 07:08"}, // summer time
        {1709618889, "Europe/Copenhagen", 2, "03/05/2024 07:08 AM"},
        {1709618889, "Europe/Copenhagen", -1, "03/05/2024 07:08 AM"},
        {3600, "Europe/Copenhagen", 0, "01/01/1970 02:00 AM"},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own ScopedTimeZone, so local time is computed in that case's zone:
        // New York shows 01:08 where Copenhagen shows 07:08.
        ScopedTimeZone zone(c.zone);
        CZelLisExportDataEntry entry(1);
        entry.SetTestTime(c.time);
        EXPECT_EQ(entry.GetTestDateText(c.dateFormat), c.expected)
            << c.time << " in " << c.zone << " format " << c.dateFormat;
    }
}

TEST(DerivedValues, TestDateIsEmptyWithoutATimeOnOrAfter1970)
{
    const struct
    {
        std::int64_t time;
        const char* zone;
    } cases[] = {
        // 0 stands for a missing time: no date in any zone, though east of UTC it is in 1970.
        {0, "UTC"},
        {0, "Europe/Copenhagen"},
        {0, "America/New_York"},
        {3600, "America/New_York"}, // 31 December 1969 in local time
        {-1, "UTC"},
        {32535216000, "UTC"}, // past the year 3000
    };
    for (const auto& c : cases)
    {
        ScopedTimeZone zone(c.zone);
        CZelLisExportDataEntry entry(1);
        entry.SetTestTime(c.time);
        // Both formats are checked, so the empty text does not come from one pattern only.
        for (int dateFormat : {0, 1})
            EXPECT_EQ(entry.GetTestDateText(dateFormat), "") << c.time << " in " << c.zone;
    }
}

// The program's own test-type information from here on.

TEST(DerivedValues, ExampleMessageGivesItsTextsForBothDateFormats)
{
    // The same message is run under both date format names. The result texts and the first range
    // get commas for Europe, while 72-102 has no separator and stays the same.
    const struct
    {
        std::string dateFormatName;
        eInstrumentDateFormat dateFormat;
        std::string result0;
        std::string range0;
        std::string result1;
        std::string range1;
        std::string testDate;
    } cases[] = {
        {"USA", DATE_FORMAT_US, "12.3 s", "10.0-14.0", "80.1 s", "72-102", "03/05/2024 07:08 AM"},
        {"Europe", DATE_FORMAT_EU, "12,3 s", "10,0-14,0", "80,1 s", "72-102", "05/03/2024 07:08"},
    };
    // One zone for both cases, so the test dates differ only by pattern.
    ScopedTimeZone zone("Europe/Copenhagen");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dateFormatName);
        const CZelLisExportInstrumentEntry instrument =
            Instrument("Tolvane Analyzer", c.dateFormatName, "English");
        CZelLisExportDataEntry result(1);
        result.SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, "Rex");
        result.SetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID, "S7");
        result.SetTestTime(1709618889); // 5 March 2024 07:08:09 CET
        result.SetStatus(1);
        // The inner order must follow the channel text enum, since the loop casts the index: test
        // name, value, unit, normal range.
        const char* channels[2][4] = {{"PT", "12.3", "s", "10.0-14.0"}, {"aPTT", "80.1", "s", "72-102"}};
        for (int channel = 0; channel < 2; ++channel)
            for (int text = 0; text < 4; ++text)
                result.SetChannelText(channel, eZelLisExportDataChannel(text), channels[channel][text]);

        // In the order of the callers: instrument values first, then the result's.
        const eInstrumentType type = instrument.GetInstrumentType();
        const eInstrumentLanguage language = instrument.GetLanguage();
        // Needs both values above, which is why the instrument values come first.
        const eInstrumentDateFormat dateFormat = instrument.GetDateFormat(type, language);
        EXPECT_EQ(type, INSTRUMENT_TYPE_TOLVANE);
        EXPECT_EQ(language, EN);
        EXPECT_EQ(dateFormat, c.dateFormat);

        // Without an information argument, unlike the rule tests, so the program's own test types
        // decide.
        const eTestType testType = result.GetTestType(language);
        EXPECT_EQ(testType, PtAptt);
        EXPECT_EQ(GetLanguageText(language, GetTestTypeInfo().GetNameTextId(testType)), "PT/aPTT Combo");
        // PT and aPTT carry no species suffix and no " %" value, so both come back empty.
        EXPECT_EQ(result.GetSpecies(language, testType), NoSpecies);
        EXPECT_EQ(result.GetHematocritText(testType), "");
        EXPECT_EQ(result.GetResultText(dateFormat, 0), c.result0);
        EXPECT_EQ(result.GetNormalRangeText(dateFormat, 0, testType), c.range0);
        EXPECT_EQ(result.GetResultText(dateFormat, 1), c.result1);
        EXPECT_EQ(result.GetNormalRangeText(dateFormat, 1, testType), c.range1);
        EXPECT_EQ(result.GetTestDateText(dateFormat), c.testDate);
    }
}

TEST(DerivedValues, PtApttTestTypesAreRecognisedByTheirTestNames)
{
    // Channel 0 sends the test name of `sentType` with `suffix` after it.
    const struct
    {
        // A German species name after a blank gives its species. Horse is refused by type 3, yet
        // the type is still found. A suffix without a blank keeps the type but loses the species.
        eInstrumentLanguage language;
        int sentType;
        std::string suffix;
        int testType;
        int species;
    } cases[] = {
        {EN, 1, "", 1, NoSpecies},       {EN, 3, " Dog", 3, 0},        {DE, 3, " Katze", 3, 1},
        {EN, 3, " Horse", 3, NoSpecies}, {EN, 3, "Dog", 3, NoSpecies},
    };
    CTestTypeInfoBase& info = GetTestTypeInfo();
    for (const auto& c : cases)
    {
        // Built from the program's own text tables, so the cases hold whatever the test name of
        // the sent type is in that language.
        const std::string testName =
            GetLanguageText(c.language, info.GetChannelTestNameTextId(c.sentType, 0)) + c.suffix;
        SCOPED_TRACE('"' + testName + '"');
        const CZelLisExportDataEntry result = ResultWithTestNames(testName, "");
        const eTestType testType = result.GetTestType(c.language);
        EXPECT_EQ(testType, c.testType);
        EXPECT_EQ(result.GetSpecies(c.language, testType), c.species);
    }
}
