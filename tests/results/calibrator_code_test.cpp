/*
 * Tests CheckCalibratorCode, which checks an 11-digit calibrator code, sets the test type it
 * belongs to and the date it carries, and rates that date against a given current time. The
 * function returns 0 on success or a nonzero result, and it leaves the test type or date untouched
 * where it decodes none. Every time here is counted in days and seconds from CalibratorCodeEpoch.
 * The file also checks the shelf life per test type from GetShelfLifeEnd and the built-in code
 * returned for each screen type.
 */
#include "results/CalibratorCode.h"

#include "foundation/SettingsCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Seconds per day: 24 * 3600 = 86400.
constexpr std::int64_t Day = 24 * 3600;

// Negative days give times before the epoch; that is how the "untouched" sentinel below is made.
CInstrumentTime DaysAfterEpoch(std::int64_t days, std::int64_t seconds = 0)
{
    return CalibratorCodeEpoch + CInstrumentTimeSpan(days * Day + seconds);
}
} // namespace

// Every code carries a right check digit unless the case is about it; "now" is noon of day 1000.
TEST(CalibratorCode, CheckGivesTheResultTheTestTypeAndTheDate)
{
    struct Case
    {
        const char* what;
        std::string code;
        int screenType;
        int result;
        int testType; // -1: left as it was
        int codeDay;  // -1: no date decoded
    };
    // With "now" at noon of day 1000, a code dated day 635 is 365 days old and passes, while day
    // 634 is 366 days old and gets 35. Blood typing allows 730 days: day 270 passes and day 269
    // gets 35. A date in the future gets 34, a wrong length 30, a bad check digit 31, and a
    // non-digit 32. Result 33 sets the test type to 24. Only results 30 to 32 leave the test type
    // at -1.
    const std::vector<Case> cases = {
        {"PT/aPTT kit 100 days old", "10300902348", 0, 0, 3, 900},
        {"365 days old is the last day", "00353600001", 0, 0, 3, 635},
        {"366 days old has expired", "00343600004", 0, 35, 3, 634},
        {"blood typing 700 days old", "54300300001", 0, 0, 5, 300},
        {"blood typing 730 days old", "04307200002", 0, 0, 5, 270},
        {"blood typing 731 days old", "04396200006", 0, 35, 5, 269},
        {"dated tomorrow", "00310010003", 0, 34, 3, 1001},
        {"calibrator 10 is not dated", "00499990004", 0, 0, 10, -1},
        {"calibrator 16 is not dated", "05300029003", 0, 0, 16, -1},
        {"type number 43", "03400900000", 0, 0, 2, 900},
        {"type number 43, 990 days old", "03401000006", 0, 35, 2, 10},
        {"type number 71", "01799900007", 0, 0, 21, 999},
        {"test type 22", "02700100004", 0, 32, 22, -1},
        {"type number 44 on screen 0", "04400500009", 0, 0, 21, 500},
        {"type number 44 on screen 1", "04400500009", 1, 33, 24, -1},
        {"type number 44 on screen 2", "04400500009", 2, 33, 24, -1},
        {"type number 3 on screen 1", "03000900004", 1, 0, 3, 900},
        {"type number 3 on screen 0", "03000900004", 0, 33, 24, -1},
        {"type number 56 is a gap", "06500500002", 0, 33, 24, -1},
        {"all zeros", "00000000000", 0, 33, 24, -1},
        {"check digit one off", "10300902349", 0, 31, -1, -1},
        {"two digits swapped", "01300902348", 0, 31, -1, -1},
        {"ten digits", "1030090234", 0, 30, -1, -1},
        {"twelve digits", "103009023480", 0, 30, -1, -1},
        {"empty", "", 0, 30, -1, -1},
        {"a letter", "1030090234A", 0, 32, -1, -1},
        {"a blank", "10300 02348", 0, 32, -1, -1},
    };

    // Noon, not midnight, so that a kit dated today is already in the past, which the next test
    // shows to matter.
    const CInstrumentTime now = DaysAfterEpoch(1000, 12 * 3600);
    // Day -5 is a date that no case decodes, so an unchanged codeDate proves that the function did
    // not write it.
    const CInstrumentTime untouched = DaysAfterEpoch(-5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int testType = -1;
        CInstrumentTime codeDate = untouched;
        // The screen type changes the outcome: the type number 44 code passes on screen 0 but gets
        // 33 on screens 1 and 2, and the type number 3 code behaves the other way round.
        EXPECT_EQ(CheckCalibratorCode(c.code, c.screenType, testType, codeDate, now), c.result);
        EXPECT_EQ(testType, c.testType);
        if (c.codeDay < 0)
            EXPECT_TRUE(codeDate == untouched);
        else
            EXPECT_TRUE(codeDate == DaysAfterEpoch(c.codeDay)) << codeDate.ToString();
    }
}

// The date must lie strictly before "now". At exactly the start of day 900 the kit gets 34; one
// second later it passes.
TEST(CalibratorCode, AKitDatedThisVeryMomentIsNotYetValid)
{
    int testType = 0;
    CInstrumentTime codeDate;
    EXPECT_EQ(CheckCalibratorCode("10300902348", 0, testType, codeDate, DaysAfterEpoch(900)), 34);
    EXPECT_EQ(CheckCalibratorCode("10300902348", 0, testType, codeDate, DaysAfterEpoch(900, 1)), 0);
}

TEST(CalibratorCode, ShelfLifeAndBuiltInCodes)
{
    const CInstrumentTime start = DaysAfterEpoch(0);
    // Types 5, 17, 18, 20 and 21 last 730 days; the other types listed last 365.
    for (int testType : {5, 17, 18, 20, 21})
        EXPECT_EQ((GetShelfLifeEnd(testType, start) - start).GetSeconds(), 730 * Day) << testType;
    for (int testType : {2, 3, 10, 12, 16, 22, 24})
        EXPECT_EQ((GetShelfLifeEnd(testType, start) - start).GetSeconds(), 365 * Day) << testType;

    // Only screen type 1 gets the all-zero code. Screens 0 and 2 and the out-of-range -1 all get
    // the same other code.
    EXPECT_EQ(GetBuiltInCalibratorCode(0), "16100000000");
    EXPECT_EQ(GetBuiltInCalibratorCode(1), "00000000000");
    EXPECT_EQ(GetBuiltInCalibratorCode(2), "16100000000");
    EXPECT_EQ(GetBuiltInCalibratorCode(-1), "16100000000");
}
