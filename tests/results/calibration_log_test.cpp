/*
 * Tests how the calibration log is read, and how the current and latest calibrations are chosen
 * from it. The fixture writes a log file with WriteLog into the temporary drives set up by
 * TempDrivesTest, then calls ReadCalibrationLog, GetCurrentCalibration or GetLatestCalibration,
 * which read that file themselves. A settings guard member saves the four current-calibration
 * settings when each test starts and restores them when it ends, so a test may overwrite them
 * freely. Each log line holds five tab-separated fields: time, a record kind, test type, status,
 * and a text that holds either code|factor0|factor1 or a failure message.
 */
#include "results/CalibrationLog.h"

#include "foundation/SettingsCatalogue.h"

#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace
{
// The settings that name the current calibration; put back after each test.
class CalibrationSettingsGuard
{
public:
    // Snapshots batch code, date and both channel factors before any test body can change them.
    CalibrationSettingsGuard()
        : m_code(CalibMossetBatchSetting.Get()), m_date(CalibMossetDateSetting.Get()),
          m_ch0(CalibMossetCh0Setting.Get()), m_ch1(CalibMossetCh1Setting.Get())
    {
    }
    // Restores all four settings even when an assertion ended the test early, because the fixture
    // member is destroyed in every case.
    ~CalibrationSettingsGuard()
    {
        CalibMossetBatchSetting.Set(m_code);
        CalibMossetDateSetting.Set(m_date);
        CalibMossetCh0Setting.Set(m_ch0);
        CalibMossetCh1Setting.Set(m_ch1);
    }
    CalibrationSettingsGuard(const CalibrationSettingsGuard&) = delete;
    CalibrationSettingsGuard& operator=(const CalibrationSettingsGuard&) = delete;

    // Parses the time before touching any setting. If parsing fails, ASSERT_TRUE returns from this
    // void function and leaves the old settings in place, while the test itself goes on.
    void Set(const std::string& code, const std::string& storedTime, double ch0 = 1.0, double ch1 = 1.0)
    {
        CInstrumentTime time;
        ASSERT_TRUE(time.FromString(storedTime));
        CalibMossetBatchSetting.Set(code);
        // Stores the parsed time object, so GetCurrentCalibration can compare it with the time of
        // each log line.
        CalibMossetDateSetting.Set(time);
        CalibMossetCh0Setting.Set(ch0);
        CalibMossetCh1Setting.Set(ch1);
    }

private:
    std::string m_code;
    CInstrumentTime m_date;
    double m_ch0;
    double m_ch1;
};

// Decimal commas for every stream that takes the global locale.
struct CommaNumpunct : std::numpunct<char>
{
    // With this facet installed globally, a parser that uses the global locale would read "0.95"
    // only up to the dot; the first test shows that the factors are still read in full.
    char do_decimal_point() const override { return ','; }
};

// The settings guard is a member, so it is built after the TempDrivesTest base and destroyed
// before it.
class CalibrationLog : public TempDrivesTest
{
protected:
    // Ends every line with CR LF, including the last one. The whole file is replaced on each call,
    // so a test may call this again to start over with a new log.
    void WriteLog(const std::vector<std::string>& lines)
    {
        std::string bytes;
        for (const std::string& line : lines)
            bytes += line + "\r\n";
        WriteFile("CalibLog.zel", bytes);
    }

    // Returns only the entries from a fresh vector; currentIndex is overwritten by the reader.
    static std::vector<CCalibrationLogEntry> Read(int& currentIndex)
    {
        std::vector<CCalibrationLogEntry> entries;
        ReadCalibrationLog(entries, currentIndex);
        return entries;
    }

    CalibrationSettingsGuard settings;
};

// A successful record of test type 12 with factors 0.95 and 1.05, reused as ordinary filler in
// several tests.
const std::string Success = "05032019 1407\t0\t12\t0\t03200500004|0.95|1.05";
} // namespace

TEST_F(CalibrationLog, ReadsSuccessfulAndFailedCalibrationsAndSkipsMalformedLines)
{
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    // Only the successful first line, the failed third line and the last line are kept. The blank
    // line, a sixth field, a record kind other than 0, a code with two or four parts, and a time
    // that is short or not all digits each cause their line to be skipped.
    WriteLog({
        Success,
        "",
        "06032019 0930\t0\t11\t5\tCuvette error",
        "07032019 0930\t0\t11\t0\t1|2|3\textra",     // six fields
        "07032019 0930\t2\t11\t0\tcode|1.0|1.0",     // not a calibration record
        "07032019 0930\t0\t11\t0\tcode|1.0",         // two parts only
        "07032019 0930\t0\t11\t0\tcode|1.0|1.0|2.0", // four parts
        "7032019 0930\t0\t11\t0\tcode|1.0|1.0",      // time too short
        "3a032019 0930\t0\t11\t0\tcode|1.0|1.0",     // time not digits
        "08032019 1015\t0\t10\t0\t00000000000|1.2|abc",
    });
    // Starts at 7 to show that the reader overwrites it. It ends as -1 because no line matches the
    // code and date currently held in the settings.
    int currentIndex = 7;
    const std::vector<CCalibrationLogEntry> entries = Read(currentIndex);
    std::locale::global(saved);

    EXPECT_EQ(currentIndex, -1);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].time.ToString(), "05032019 1407");
    EXPECT_EQ(entries[0].testType, 12);
    EXPECT_EQ(entries[0].status, 0);
    EXPECT_EQ(entries[0].text, "03200500004");
    // The factors compare exactly against double literals, so they are parsed with a dot as the
    // decimal point despite the comma locale.
    EXPECT_EQ(entries[0].factor0, 0.95);
    EXPECT_EQ(entries[0].factor1, 1.05);

    EXPECT_EQ(entries[1].time.ToString(), "06032019 0930");
    EXPECT_EQ(entries[1].testType, 11);
    EXPECT_EQ(entries[1].status, 5);
    EXPECT_EQ(entries[1].text, "Cuvette error");
    // A failed record has status 5 and carries its whole text as the message, with both factors
    // left at 0.
    EXPECT_EQ(entries[1].factor0, 0.0);
    EXPECT_EQ(entries[1].factor1, 0.0);

    EXPECT_EQ(entries[2].text, "00000000000");
    EXPECT_EQ(entries[2].factor0, 1.2);
    EXPECT_EQ(entries[2].factor1, 0.0) << "no number reads as 0";
}

// The settings hold code 03200500004 at 05032019 1407. Of the four lines, the first two match both
// fields, the third differs in time and the fourth in code; the later of the two matches wins.
TEST_F(CalibrationLog, TheCurrentCalibrationIsTheLastLineOfTheSettingsCodeAndTime)
{
    settings.Set("03200500004", "05032019 1407");
    WriteLog({Success, "05032019 1407\t0\t12\t0\t03200500004|0.90|1.10",
              "05032019 1408\t0\t12\t0\t03200500004|0.8|0.8",
              "05032019 1407\t0\t12\t0\t13200500001|0.7|0.7"});
    // Two existing entries show that reading appends. The winning log line is the second one
    // (index 1), so the current index is 2 + 1 = 3.
    std::vector<CCalibrationLogEntry> entries(2);
    int currentIndex = -1;
    ReadCalibrationLog(entries, currentIndex);
    ASSERT_EQ(entries.size(), 6u) << "the entries are appended";
    EXPECT_EQ(currentIndex, 3);

    // GetCurrentCalibration reads the log on its own and returns the factors of the matching line,
    // 0.90 and 1.10, instead of the 1.0 defaults stored in the settings.
    const CCalibrationLogEntry current = GetCurrentCalibration();
    EXPECT_EQ(current.factor0, 0.90);
    EXPECT_EQ(current.factor1, 1.10);
    EXPECT_EQ(current.testType, 12);
}

TEST_F(CalibrationLog, WithoutAMatchingLineTheSettingsAreTheCurrentCalibration)
{
    struct Case
    {
        const char* code;
        int testType;
    };
    // The settings time matches no log line, so the entry comes from the settings. Its test type
    // is derived from the code: an empty code gives 24, the two calibrator codes give 10 and 16,
    // and a short code or one with a wrong check digit gives 12.
    const std::vector<Case> cases = {
        {"", 24},
        {"16100000000", 16},
        {"00000000000", 10},
        {"00499990004", 10}, // a calibrator of test type 10 by its code
        {"05300029003", 16}, // a calibrator of test type 16 by its code
        {"10300902349", 12}, // wrong check digit
        {"12345", 12},
    };
    WriteLog({Success});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // The same guard is reused for each case; the time and both factors stay the same, and
        // only the code changes.
        settings.Set(c.code, "01022020 0800", 0.9, 1.1);
        const CCalibrationLogEntry current = GetCurrentCalibration();
        EXPECT_EQ(current.testType, c.testType);
        EXPECT_EQ(current.text, c.code);
        EXPECT_EQ(current.time.ToString(), "01022020 0800");
        EXPECT_EQ(current.status, 0);
        EXPECT_EQ(current.factor0, 0.9);
        EXPECT_EQ(current.factor1, 1.1);
    }
}

TEST_F(CalibrationLog, TheLatestCalibrationIsTheNewestSuccessfulOneOfTypes10To12)
{
    // Starts from nonzero-looking defaults of 0 so the fallback values below are visibly written
    // by the call.
    int testType = 0;
    double factor0 = 0.0;
    double factor1 = 0.0;
    // With no log file, the call returns false and fills in test type 24 and factor 1.15 for both
    // channels.
    EXPECT_FALSE(GetLatestCalibration(testType, factor0, factor1)) << "no log";
    EXPECT_EQ(testType, 24);
    EXPECT_EQ(factor0, 1.15);
    EXPECT_EQ(factor1, 1.15);

    // Types 16 and 13 lie outside 10 to 12, and the type 12 line failed with status 3, so only the
    // type 10 and type 11 lines qualify. The type 11 line is both the later line and the newer
    // date.
    WriteLog({
        "01012020 0800\t0\t10\t0\tA|0.5|0.6",
        "02012020 0800\t0\t11\t0\tB|0.7|0.8",
        "03012020 0800\t0\t16\t0\tC|0.9|1.0",
        "04012020 0800\t0\t12\t3\tD failed",
        "05012020 0800\t0\t13\t0\tE|1.1|1.2",
    });
    EXPECT_TRUE(GetLatestCalibration(testType, factor0, factor1));
    EXPECT_EQ(testType, 11);
    EXPECT_EQ(factor0, 0.7);
    EXPECT_EQ(factor1, 0.8);

    // A log with nothing that qualifies also returns false and resets the test type to 24.
    WriteLog({"04012020 0800\t0\t12\t3\tD failed"});
    EXPECT_FALSE(GetLatestCalibration(testType, factor0, factor1));
    EXPECT_EQ(testType, 24);
}

// The head is 21 characters, so the cut line keeps 999 - 21 = 978 of its 1200 x's. The Success
// line after it is never read.
TEST_F(CalibrationLog, AnOverLongLineIsCutAndEndsTheReading)
{
    const std::string head = "06032019 0930\t0\t11\t5\t";
    WriteLog({Success, head + std::string(1200, 'x'), Success});
    int currentIndex = -1;
    const std::vector<CCalibrationLogEntry> entries = Read(currentIndex);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].text, std::string(999 - head.size(), 'x'));

    // 999 characters are read whole.
    WriteLog({head + std::string(999 - head.size(), 'y'), Success});
    EXPECT_EQ(Read(currentIndex).size(), 2u);
}
