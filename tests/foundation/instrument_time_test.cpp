/*
 * Tests CInstrumentTime: the stored text (day, month, year, then 24-hour time), the US-style
 * display text, parsing of the stored form with its range checks, arithmetic with
 * CInstrumentTimeSpan, comparisons and the file time stamp. The texts are local time while the
 * value is seconds, so each test runs with the fixture's UTC zone unless it sets another one. At
 * builds a value from local fields through CTime::FromLocal. Untouched is a far-off value that
 * shows a failed parse leaves its target alone. One test changes the process LC_TIME locale to
 * show that none of the texts follow it.
 */
#include "foundation/InstrumentTime.h"

#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

// Readable failures: the seconds and the stored form.
static void PrintTo(const CInstrumentTime& time, std::ostream* out)
{
    *out << time.GetTime().GetTime() << " (" << time.ToString() << ")";
}

namespace
{
// The texts are local time: every test names its zone, UTC unless it says otherwise.
class InstrumentTime : public ::testing::Test
{
protected:
    // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion can only be used in a
    // function returning void. On failure the test goes on with whatever FromLocal left in time.
    static CInstrumentTime At(int year, int month, int day, int hour, int minute)
    {
        CTime time;
        EXPECT_TRUE(CTime::FromLocal(year, month, day, hour, minute, 0, time));
        return CInstrumentTime(time);
    }

    // Zones come from the tz database under /usr/share/zoneinfo. A test that needs a missing zone
    // skips instead of failing.
    static bool HasZone(const char* zone)
    {
        return std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone);
    }

    // Held for the whole test, so every body starts with the process zone set to UTC.
    ScopedTimeZone m_utc{"UTC"};
};

// A time far from anything a test parses, to see that a failed parse leaves it alone.
const CInstrumentTime Untouched{CTime(1234567890)};
} // namespace

// The stored form has no separators. The display form uses a 12-hour clock, so 00:05 shows as
// 12:05 AM and 13:30 as 01:30 PM. The year 3000 is also the last year FromString accepts.
TEST_F(InstrumentTime, StoredAndDisplayForms)
{
    const struct
    {
        int y, mo, d, h, mi;
        const char* stored;
        const char* display;
    } cases[] = {
        {2020, 1, 1, 0, 5, "01012020 0005", "01/01/2020 12:05 AM"},
        {2020, 1, 1, 13, 30, "01012020 1330", "01/01/2020 01:30 PM"},
        {2019, 3, 5, 14, 7, "05032019 1407", "03/05/2019 02:07 PM"},
        {2021, 12, 31, 12, 0, "31122021 1200", "12/31/2021 12:00 PM"},
        {3000, 12, 31, 23, 59, "31123000 2359", "12/31/3000 11:59 PM"},
    };
    for (const auto& c : cases)
    {
        const CInstrumentTime time = At(c.y, c.mo, c.d, c.h, c.mi);
        EXPECT_EQ(time.ToString(), c.stored);
        EXPECT_EQ(time.ToDisplayString(), c.display);
    }
}

// Format builds the text in a bounded buffer. A 123-dot prefix plus the four-digit year is 127
// characters and fits. One more dot makes 128, and the result is an empty string, not a cut one.
TEST_F(InstrumentTime, FormatGivesEmptyTextBeyond127CharactersOrWithoutALocalTime)
{
    const CInstrumentTime time = At(2020, 1, 1, 0, 5);
    EXPECT_EQ(time.Format("%Y-%m-%d %H:%M:%S"), "2020-01-01 00:05:00");
    EXPECT_EQ(time.Format(std::string(123, '.') + "%Y"), std::string(123, '.') + "2020");
    EXPECT_EQ(time.Format(std::string(124, '.') + "%Y"), "");
    // CTime(-1) lies before 1970 and the large value past the year 3000. Neither has a local form,
    // so both texts come back empty.
    EXPECT_EQ(CInstrumentTime(CTime(-1)).ToString(), "");
    EXPECT_EQ(CInstrumentTime(CTime(32535216000)).ToDisplayString(), "");
}

TEST_F(InstrumentTime, FromStringReadsTheStoredForm)
{
    const struct
    {
        const char* text;
        int y, mo, d, h, mi;
    } cases[] = {
        {"24122019 2359", 2019, 12, 24, 23, 59},
        {"24122019T2359", 2019, 12, 24, 23, 59}, // the separator is not looked at
        {"31022019 1200", 2019, 3, 3, 12, 0},    // a day past the month's end runs on
        {"01011970 0000", 1970, 1, 1, 0, 0},
        {"31123000 2359", 3000, 12, 31, 23, 59},
    };
    for (const auto& c : cases)
    {
        CInstrumentTime time = Untouched;
        ASSERT_TRUE(time.FromString(c.text)) << c.text;
        EXPECT_EQ(time, At(c.y, c.mo, c.d, c.h, c.mi)) << c.text;
    }
    // Parsing and printing the stored form gives back the same text.
    CInstrumentTime time = Untouched;
    ASSERT_TRUE(time.FromString("24122019 2359"));
    EXPECT_EQ(time.ToString(), "24122019 2359");
}

TEST_F(InstrumentTime, FromStringRejectsAnythingElseAndKeepsTheTime)
{
    // A text is accepted only if it has exactly 13 characters, digits everywhere but the ninth,
    // day 1 to 31, month 1 to 12, hour 0 to 23, minute 0 to 59 and year 1970 to 3000.
    const char* rejected[] = {
        "",
        "24122019 235",   // 12 characters
        "24122019 23590", // 14 characters
        "2412201a 2359",  // non-digits
        " 4122019 2359",
        "24122019 23:9",
        "0:122019 2359", // ':' would count as 10
        "24-22019 2359",
        "00122019 2359", // day 0
        "32122019 2359", // day 32
        "24002019 2359", // month 0
        "24132019 2359", // month 13
        "24122019 2400", // hour 24
        "24122019 2360", // minute 60
        "01011899 0000", // before 1900
        "31121969 2359", // before 1970
        "01013001 0000", // after 3000
    };
    for (const char* text : rejected)
    {
        CInstrumentTime time = Untouched;
        EXPECT_FALSE(time.FromString(text)) << '"' << text << '"';
        // A rejected text must leave the object equal to Untouched, so every check has to pass
        // before anything is assigned.
        EXPECT_EQ(time, Untouched) << '"' << text << '"';
    }
}

// At 12:00 in Copenhagen, 1 July is summer time (UTC+2) and 1 January winter time (UTC+1). Back in
// UTC, the same values print as 10:00 and 11:00. The span from 1 January to 1 July 2020 is
// 31+29+31+30+31+30 = 182 days, less the hour gained by the summer shift.
TEST_F(InstrumentTime, TextsFollowTheLocalZoneWhileTheValueDoesNot)
{
    if (!HasZone("Europe/Copenhagen"))
        GTEST_SKIP() << "time zone Europe/Copenhagen is not installed";
    CInstrumentTime summer = Untouched, winter = Untouched;
    {
        ScopedTimeZone copenhagen("Europe/Copenhagen");
        ASSERT_TRUE(summer.FromString("01072020 1200"));
        ASSERT_TRUE(winter.FromString("01012020 1200"));
        EXPECT_EQ(summer.ToString(), "01072020 1200");
        EXPECT_EQ(summer.ToDisplayString(), "07/01/2020 12:00 PM");
        // The file stamp uses the same local fields, with an underscore in place of the space.
        EXPECT_EQ(FormatFileTimeStamp(&summer.GetTime()), "01072020_1200");
    }
    EXPECT_EQ((summer - winter).GetSeconds(), 182 * 86400 - 3600);
    EXPECT_EQ(summer.ToString(), "01072020 1000");
    EXPECT_EQ(winter.ToString(), "01012020 1100");
}

namespace
{
// A fresh machine has no locale but C; build a German one privately when the
// locale sources are there, so the check below can run.
void ProvideGermanLocale(const std::string& folder)
{
    // localedef compiles de_DE into the private folder, and LOCPATH makes setlocale look there.
    // Output is discarded. If localedef fails, LOCPATH is left alone and the test may end up
    // skipping.
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        setenv("LOCPATH", folder.c_str(), 1);
}
} // namespace

TEST_F(InstrumentTime, FormsStayInTheCLocaleWhateverTheProcessLocale)
{
    // mkdtemp replaces the XXXXXX in place and creates the folder.
    char folder[] = "/tmp/scribent-locale-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ProvideGermanLocale(folder);
    // The name is copied at once, because the string setlocale returns may be overwritten by a
    // later call.
    const std::string before = std::setlocale(LC_TIME, nullptr);
    const char* candidates[] = {"",           "de_DE.UTF-8", "de_DE.utf8", "da_DK.UTF-8",
                                "da_DK.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "sv_SE.UTF-8",
                                "sv_SE.utf8"};
    // tm_year counts from 1900, so 120 is 2020. 13:00 on 1 January is an afternoon hour, so %p
    // prints the locale's afternoon mark.
    std::tm afternoon{};
    afternoon.tm_year = 120;
    afternoon.tm_mday = 1;
    afternoon.tm_hour = 13;
    std::string chosen;
    for (const char* name : candidates)
    {
        if (!std::setlocale(LC_TIME, name))
            continue;
        // Only a locale whose own afternoon mark is not "PM" shows anything.
        char mark[32] = {};
        std::strftime(mark, sizeof mark, "%p", &afternoon);
        if (std::string(mark) != "PM")
        {
            chosen = std::setlocale(LC_TIME, nullptr);
            break;
        }
    }
    // GTEST_SKIP leaves the test at once, so the locale, LOCPATH and the folder are restored
    // before it.
    if (chosen.empty())
    {
        std::setlocale(LC_TIME, before.c_str());
        unsetenv("LOCPATH");
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no installed locale names the afternoon other than PM (e.g. de_DE.UTF-8)";
    }
    // All three texts are taken while the foreign locale is active. The locale and folder are put
    // back before the checks run.
    const CInstrumentTime time = At(2019, 3, 5, 14, 7);
    const std::string display = time.ToDisplayString();
    const std::string stored = time.ToString();
    const std::string month = time.Format("%b %a");
    std::setlocale(LC_TIME, before.c_str());
    unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(display, "03/05/2019 02:07 PM") << "locale " << chosen;
    EXPECT_EQ(stored, "05032019 1407") << "locale " << chosen;
    // %b and %a still give English abbreviations; 5 March 2019 was a Tuesday.
    EXPECT_EQ(month, "Mar Tue") << "locale " << chosen;
}

// Spans hold signed seconds, so later minus earlier across the year end is 86400 and the reverse
// is -86400. Taking 90 seconds from 22:00 gives 21:58:30, which the minute-precision stored text
// shows as 2158.
TEST_F(InstrumentTime, SpansAddSubtractAndMeasure)
{
    const CInstrumentTime earlier = At(2019, 12, 31, 22, 0);
    const CInstrumentTime later = At(2020, 1, 1, 22, 0);
    const CInstrumentTimeSpan day(1 * 24 * 3600);

    EXPECT_EQ((later - earlier).GetSeconds(), 86400);
    EXPECT_EQ((earlier - later).GetSeconds(), -86400);
    EXPECT_EQ(earlier + day, later);
    EXPECT_EQ(later - day, earlier);
    EXPECT_EQ(earlier + (later - earlier), later);
    EXPECT_EQ(earlier.ToString(), "31122019 2200") << "operator+ and operator- leave the operand alone";

    CInstrumentTime moving = earlier;
    moving += day;
    EXPECT_EQ(moving, later);
    moving -= CInstrumentTimeSpan(90);
    EXPECT_EQ(moving.ToString(), "01012020 2158");
    moving = earlier;
    EXPECT_EQ(moving, earlier);
}

TEST_F(InstrumentTime, ComparesBySeconds)
{
    const CInstrumentTime a = At(2020, 1, 1, 0, 0);
    const CInstrumentTime b = a + CInstrumentTimeSpan(1);
    const CInstrumentTime same = a;
    const struct
    {
        const CInstrumentTime& left;
        const CInstrumentTime& right;
        bool less, greater, lessEqual, greaterEqual, equal;
    } cases[] = {
        {a, same, false, false, true, true, true},
        {a, b, true, false, true, false, false},
        {b, a, false, true, false, true, false},
    };
    // Each pair checks all five operators together, covering equal, smaller and larger operands
    // one second apart.
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.left < c.right, c.less);
        EXPECT_EQ(c.left > c.right, c.greater);
        EXPECT_EQ(c.left <= c.right, c.lessEqual);
        EXPECT_EQ(c.left >= c.right, c.greaterEqual);
        EXPECT_EQ(c.left == c.right, c.equal);
    }
}

// A default-built value holds the current time, so it must lie between two clock readings taken
// around its construction.
TEST_F(InstrumentTime, NewTimeIsNow)
{
    const std::int64_t before = CTime::GetCurrentTime().GetTime();
    const CInstrumentTime now;
    const std::int64_t after = CTime::GetCurrentTime().GetTime();
    EXPECT_GE(now.GetTime().GetTime(), before);
    EXPECT_LE(now.GetTime().GetTime(), after);
}

TEST_F(InstrumentTime, FileTimeStamp)
{
    const CTime july = At(2021, 7, 9, 8, 3).GetTime();
    EXPECT_EQ(FormatFileTimeStamp(&july), "09072021_0803");
    EXPECT_EQ(FormatFileTimeStamp(nullptr), "");
    // Without a local form the fields stay 0 and -1, as unsigned numbers.
    const CTime before1970(-1), after3000(32535216000);
    // The value 4294967295 is -1 read as a 32-bit unsigned number. The two-digit widths do not cut
    // it, so hour and minute run together after the underscore.
    EXPECT_EQ(FormatFileTimeStamp(&before1970), "00000000_42949672954294967295");
    EXPECT_EQ(FormatFileTimeStamp(&after3000), "00000000_42949672954294967295");
}
