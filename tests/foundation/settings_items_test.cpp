/*
 * Tests of the individual settings item types: string, boolean, unsigned short, double, time,
 * enumeration and date format. Each test drives an item through Set and Get, FromString and
 * ToString, and ResetToDefault, whose argument is an instrument type. Parsing cases start from a
 * value unlike the expected one, so an item that ignores its input, or merely keeps its current
 * value, fails the check. Further tests pin down the exact text forms, show that number text
 * ignores the global locale, and check that text conversions running on several threads only ever
 * see whole values.
 */
#include "foundation/SettingsItems.h"

#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <locale>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keys of their own, so nothing here is mistaken for an item of the program's catalogues.
const std::string TextKey = "ItemsTest.Text";
const std::string BoolKey = "ItemsTest.Bool";
const std::string NumberKey = "ItemsTest.Number";
const std::string ItemsTimeKey = "ItemsTest.Time";
const std::string EnumKey = "ItemsTest.Enum";

// Three values; StandardNames must list their names at the matching indices.
enum eTestStandard : int
{
    STANDARD_ISI = 0,
    STANDARD_NCCLS = 1,
    STANDARD_OTHER = 2,
};
const std::string StandardNames[3] = {"ISI", "NCCLS", "Other"};

const std::string ItemsDateFormatNames[2] = {"US", "EU"};

// A global locale that writes 2,5 for two and a half, as a German user's would.
struct DecimalComma : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class ScopedGlobalLocale
{
public:
    // std::locale::global returns the previous global locale; the destructor puts it back, so the
    // replacement lasts only as long as this object.
    explicit ScopedGlobalLocale(const std::locale& locale) : m_old(std::locale::global(locale)) {}
    ~ScopedGlobalLocale() { std::locale::global(m_old); }

private:
    std::locale m_old;
};

// Seconds are always zero. EXPECT is used because ASSERT needs a function returning void.
CInstrumentTime LocalTime(int year, int month, int day, int hour, int minute)
{
    CTime time;
    EXPECT_TRUE(CTime::FromLocal(year, month, day, hour, minute, 0, time));
    return CInstrumentTime(time);
}
} // namespace

TEST(SettingsItems, TextItemKeepsEveryByteAndResetsToItsDefault)
{
    CInstrumentSettingsItemString item(SETTINGS_ORIGIN_USER, &TextKey, "clinic");
    // The last string is built with an explicit length of 10, so its embedded NUL and the three
    // bytes after it must survive; a C-string path would cut it to 3 bytes.
    for (const std::string& text : {std::string(" two blanks "), std::string(), std::string("line\nbreak"),
                                    std::string("nul\0inside", 10)})
    {
        item.FromString(text);
        EXPECT_EQ(item.Get(), text);
        EXPECT_EQ(item.ToString(), text);
    }
    // The text item gets its construction default back, whatever the instrument type passed.
    item.ResetToDefault(1);
    EXPECT_EQ(item.Get(), "clinic");
}

TEST(SettingsItems, YesNoItemIsTrueOnlyForExactlyTRUE)
{
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {{"TRUE", true},  {"FALSE", false}, {"", false},      {"true", false},
                 {"True", false}, {" TRUE", false}, {"TRUE ", false}, {"1", false}};

    // Default true, so the reset at the end is seen to restore it.
    CInstrumentSettingsItemBool item(SETTINGS_ORIGIN_USER, &BoolKey, true);
    for (const auto& c : cases)
    {
        // Start from the opposite, so an item that ignores the text is caught too.
        item.Set(!c.expected);
        item.FromString(c.text);
        EXPECT_EQ(item.Get(), c.expected) << "'" << c.text << "'";
        // Whatever text was read, output is always one of the two canonical words.
        EXPECT_EQ(item.ToString(), c.expected ? "TRUE" : "FALSE");
    }
    item.ResetToDefault(0);
    EXPECT_TRUE(item.Get());
}

TEST(SettingsItems, BooleanNamesMatchOnlyExactly)
{
    const std::string* names = GetInstrumentBooleanNames();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names[0], "FALSE");
    EXPECT_EQ(names[1], "TRUE");
    // Each call must return the same table address, not a fresh copy.
    EXPECT_EQ(GetInstrumentBooleanNames(), names) << "one shared table";

    const struct
    {
        const char* text;
        int expected;
    } cases[] = {{"TRUE", 1}, {"FALSE", 0}, {"true", 2}, {"TRUE ", 2}, {"", 2}, {"2", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(InstrumentBooleanFromString(c.text, names, 2), c.expected) << "'" << c.text << "'";
}

TEST(SettingsItems, UnsignedShortReadsTheLeadingNumberOrKeepsTheDefault)
{
    // The default is neither 0 nor 65535: a stream stores those on a failed read.
    constexpr unsigned short Default = 1234;
    const struct
    {
        const char* text;
        unsigned short expected;
    } cases[] = {
        {"3842", 3842},   {"  3842", 3842}, {"3842x", 3842},    {"+7", 7},          {"0", 0},
        {"65535", 65535}, {"-1", 65535},    {"-65535", 1},      {"x3842", Default}, {"", Default},
        {"   ", Default}, {"-", Default},   {"70000", Default}, {"65536", Default}, {"-70000", Default},
        {"\t\n12", 12},   {"12 34", 12},    {"0x10", 0},
    };

    CInstrumentSettingsItemValue<unsigned short> item(SETTINGS_ORIGIN_USER, &NumberKey, Default);
    for (const auto& c : cases)
    {
        // Starting from 4321 means a Default result can only come from the item restoring it.
        item.Set(4321);
        item.FromString(c.text);
        EXPECT_EQ(item.Get(), c.expected) << "'" << c.text << "'";
    }

    item.Set(3842);
    EXPECT_EQ(item.ToString(), "3842");
    item.Set(0);
    EXPECT_EQ(item.ToString(), "0");
    item.ResetToDefault(1);
    EXPECT_EQ(item.Get(), Default);
}

TEST(SettingsItems, DoubleReadsTheLeadingNumberOrKeepsTheDefault)
{
    constexpr double Default = 7.5;
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        {"2.5e-3", 0.0025}, {"  1.5kg", 1.5}, {"-0.25", -0.25},   {"3", 3.0},
        {"abc", Default},   {"", Default},    {"1e999", Default}, {"-1e999", Default},
        {"nan", Default},   {"inf", Default}, {".", Default},
    };

    CInstrumentSettingsItemValue<double> item(SETTINGS_ORIGIN_FACTORY, &NumberKey, Default);
    for (const auto& c : cases)
    {
        item.Set(-99.0);
        item.FromString(c.text);
        EXPECT_DOUBLE_EQ(item.Get(), c.expected) << "'" << c.text << "'";
    }
    item.ResetToDefault(0);
    EXPECT_EQ(item.Get(), Default);
}

TEST(SettingsItems, DoubleTextHasSixSignificantDigits)
{
    const struct
    {
        double value;
        const char* expected;
    } cases[] = {{1.0, "1"},         {0.25, "0.25"},       {1e-5, "1e-05"},       {1e6, "1e+06"},
                 {0.0025, "0.0025"}, {123456.7, "123457"}, {-2.5e-7, "-2.5e-07"}, {0.0001, "0.0001"}};

    CInstrumentSettingsItemValue<double> item(SETTINGS_ORIGIN_FACTORY, &NumberKey, 0.0);
    for (const auto& c : cases)
    {
        item.Set(c.value);
        EXPECT_EQ(item.ToString(), c.expected);
    }
    // Reading "2.5e-3" and writing it back gives the shorter form "0.0025".
    item.FromString("2.5e-3");
    EXPECT_EQ(item.ToString(), "0.0025");
}

TEST(SettingsItems, NumbersIgnoreTheUsersLocale)
{
    // The locale takes ownership of the facet created with new and deletes it along with the
    // locale.
    const ScopedGlobalLocale german(std::locale(std::locale::classic(), new DecimalComma));

    CInstrumentSettingsItemValue<double> real(SETTINGS_ORIGIN_FACTORY, &NumberKey, 0.0);
    real.FromString("2.5");
    EXPECT_EQ(real.Get(), 2.5);
    real.Set(1234.5);
    EXPECT_EQ(real.ToString(), "1234.5");

    CInstrumentSettingsItemValue<unsigned short> whole(SETTINGS_ORIGIN_USER, &NumberKey, 1);
    // Under the comma locale "3.842" would read as 3842; the item reads 3, so its parsing stops at
    // the dot just as in the classic locale.
    whole.FromString("3.842");
    EXPECT_EQ(whole.Get(), 3);
    whole.Set(3842);
    EXPECT_EQ(whole.ToString(), "3842");
}

TEST(SettingsItems, TimeItemTakesTheStoredFormOrTheCurrentTime)
{
    const ScopedTimeZone zone("Europe/Copenhagen");
    const CInstrumentTime initial = LocalTime(2001, 2, 3, 4, 5);
    CInstrumentSettingsItemTime item(SETTINGS_ORIGIN_FACTORY, &ItemsTimeKey, initial);
    // The text form is DDMMYYYY HHMM: 3 February 2001 04:05 gives "03022001 0405".
    EXPECT_EQ(item.ToString(), "03022001 0405");

    item.FromString("05032019 1407");
    EXPECT_TRUE(item.Get() == LocalTime(2019, 3, 5, 14, 7)) << item.ToString();
    EXPECT_EQ(item.ToString(), "05032019 1407");

    // A time item has no default, so the reset keeps the time last read.
    item.ResetToDefault(0);
    EXPECT_EQ(item.ToString(), "05032019 1407");

    // A wrong length, or the right length with impossible fields, gives the time of the call.
    for (const std::string text : {"05032019 140", "", "32132019 2599", "abcdefghijklm"})
    {
        item.Set(initial);
        const CTime before = CTime::GetCurrentTime();
        item.FromString(text);
        const CTime after = CTime::GetCurrentTime();
        const CTime taken = item.Get().GetTime();
        // Both bounds are inclusive, since all three times may fall in the same second.
        EXPECT_GE(taken, before) << "'" << text << "'";
        EXPECT_LE(taken, after) << "'" << text << "'";
        EXPECT_EQ(item.ToString().size(), 13u);
    }
}

TEST(SettingsItems, EnumerationNamesItsValuesAndMatchesOnlyExactNames)
{
    // The default STANDARD_OTHER is also what any unmatched text gives.
    CInstrumentSettingsItemEnum<eTestStandard, 3, 0> item(SETTINGS_ORIGIN_USER, &EnumKey, STANDARD_OTHER,
                                                          StandardNames);
    EXPECT_EQ(item.Get(), STANDARD_OTHER);
    EXPECT_EQ(item.ToString(), "Other");

    const struct
    {
        const char* text;
        eTestStandard expected;
    } cases[] = {{"NCCLS", STANDARD_NCCLS},  {"ISI", STANDARD_ISI},      {"nccls", STANDARD_OTHER},
                 {"NCCLS ", STANDARD_OTHER}, {" NCCLS", STANDARD_OTHER}, {"", STANDARD_OTHER},
                 {"1", STANDARD_OTHER}};
    for (const auto& c : cases)
    {
        // Starts from ISI, or from NCCLS when ISI is expected, so no case begins at its expected
        // value.
        item.Set(STANDARD_ISI == c.expected ? STANDARD_NCCLS : STANDARD_ISI);
        item.FromString(c.text);
        EXPECT_EQ(item.Get(), c.expected) << "'" << c.text << "'";
        EXPECT_EQ(item.ToString(), StandardNames[c.expected]);
    }

    item.Set(STANDARD_ISI);
    item.ResetToDefault(1);
    EXPECT_EQ(item.Get(), STANDARD_OTHER);
}

TEST(SettingsItems, EnumerationValuePastTheEndIsNamedAsValueZero)
{
    // Stepping up without wrap-around leaves the value at N, outside the name table.
    CInstrumentSettingsItemEnum<eTestStandard, 3, 0> item(SETTINGS_ORIGIN_USER, &EnumKey, STANDARD_NCCLS,
                                                          StandardNames);
    item.Set(STANDARD_OTHER);
    // OTHER is 2, so the increment gives 3, one past the last name.
    item.Increment();
    ASSERT_FALSE(item.IsValid());
    EXPECT_EQ(item.ToString(), "ISI");

    // The enumeration's own text form stays the decimal number.
    const auto& asEnumeration = static_cast<const CSafeEnumType<eTestStandard, 3, 0>&>(item);
    // The same value seen through its base type prints as its number, while the item prints a
    // name.
    EXPECT_EQ(asEnumeration.ToString(), "3");
}

TEST(SettingsItems, DateFormatResetDependsOnTheInstrumentType)
{
    const struct
    {
        int instrumentType;
        eInstrumentDateFormat expected;
    } cases[] = {{0, DATE_FORMAT_EU}, {1, DATE_FORMAT_US}, {2, DATE_FORMAT_EU}, {-1, DATE_FORMAT_EU}};

    CInstrumentSettingsDateFormat item(SETTINGS_ORIGIN_USER, &EnumKey, DATE_FORMAT_US, ItemsDateFormatNames);
    EXPECT_EQ(item.Get(), DATE_FORMAT_US);
    for (const auto& c : cases)
    {
        item.Set(c.expected == DATE_FORMAT_US ? DATE_FORMAT_EU : DATE_FORMAT_US);
        item.ResetToDefault(c.instrumentType);
        EXPECT_EQ(item.Get(), c.expected) << "instrument type " << c.instrumentType;
        EXPECT_EQ(item.ToString(), ItemsDateFormatNames[c.expected]);
    }
    item.FromString("EU");
    EXPECT_EQ(item.Get(), DATE_FORMAT_EU);
    item.FromString("Europe");
    // The last reset, with type -1, gave EU, yet an unknown name yields US, the value given at
    // construction.
    EXPECT_EQ(item.Get(), DATE_FORMAT_US) << "the construction default, not the reset's value";
}

TEST(SettingsItems, ItemsKeepTheirKeyAndOriginWithoutCopying)
{
    CInstrumentSettingsItemBool item(SETTINGS_ORIGIN_INSTRUMENT, &BoolKey, false);
    // An item keeps the address of its key, so the key string must outlive every item built from
    // it; these keys are namespace-scope constants.
    EXPECT_EQ(item.GetKey(), &BoolKey);
    EXPECT_EQ(item.GetOrigin(), SETTINGS_ORIGIN_INSTRUMENT);
}

TEST(SettingsItems, TextConversionsRaceWithValueUsers)
{
    // The third value is long enough that storing it needs a bigger buffer while other threads are
    // reading.
    const std::vector<std::string> values = {"first value", "", "a much longer second value, to reallocate"};
    CInstrumentSettingsItemString item(SETTINGS_ORIGIN_USER, &TextKey, values[0]);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // Four threads, 500 rounds each: (i + t) % 3 chooses FromString, a reset, or neither, and
        // odd threads read through ToString while even ones use Get.
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    if ((i + t) % 3 == 0)
                        item.FromString(values[(i + t) % values.size()]);
                    else if ((i + t) % 3 == 1)
                        item.ResetToDefault(0);
                    const std::string seen = t % 2 ? item.ToString() : item.Get();
                    // Resetting gives values[0], the default, so every whole value is in the list
                    // and only a torn read can fail this check.
                    EXPECT_NE(std::find(values.begin(), values.end(), seen), values.end()) << seen;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
}
