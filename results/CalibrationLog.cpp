/*
 * Reads the calibration log, a tab-separated text file, under CalibrationLogLock into a list of
 * entries, and marks the successful entry whose time and code match the stored calibration
 * settings. GetCurrentCalibration returns that entry, or builds one from the settings and finds
 * the test type from the calibrator code. GetLatestCalibration takes the newest successful entry
 * of test types 10 to 12, or fixed defaults when there is none.
 */
#include "results/CalibrationLog.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/StoragePaths.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextFile.h"
#include "results/CalibratorCode.h"

#include <charconv>

namespace
{
constexpr unsigned int MaxLineLength = 1000;
constexpr int CalibrationRecordKind = 0;
// The test type a calibrator code that fails its check stands for.
constexpr int UncheckedCalibrationTestType = 12;

// The leading floating-point number in the classic form, whatever the user's locale; 0.0
// without one.
double LeadingDouble(const std::string& text)
{
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos)
        return 0.0;
    // std::from_chars accepts no leading '+', so it is skipped here: " +1.25" gives 1.25.
    if (text[at] == '+')
        ++at;
    double value = 0.0;
    // On failure from_chars leaves value untouched, so text without a number gives 0.0.
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}
} // namespace

void ReadCalibrationLog(std::vector<CCalibrationLogEntry>& entries, int& currentIndex)
{
    // Stays -1 when the file cannot be opened or no line matches the settings.
    currentIndex = -1;
    Critical lock(&CalibrationLogLock);

    TTextFileReader reader(MaxLineLength);
    if (!reader.Open(GetCalibLogFilePath()))
        return;

    // Read once, before the loop, so every line is compared against the same calibration.
    const std::string currentCode = CalibMossetBatchSetting.Get();
    const std::string currentTime = CalibMossetDateSetting.Get().ToString();

    while (!reader.IsEof())
    {
        const std::string line = reader.ReadLine();
        if (line.empty())
            continue;
        const std::vector<std::string> fields = Split(line, '\t');
        // Fields: time, record kind, test type, status and text; lines of any other shape or kind
        // are skipped.
        if (fields.size() != 5 || LeadingInt(fields[1]) != CalibrationRecordKind)
            continue;

        CCalibrationLogEntry entry;
        // A time that does not parse would leave the entry at "now" and make it look newest.
        if (!entry.time.FromString(fields[0]))
            continue;
        entry.testType = LeadingInt(fields[2]);
        entry.status = LeadingInt(fields[3]);
        entry.text = fields[4];
        if (entry.status == 0)
        {
            // A successful record holds "code|factor0|factor1" in its text field; with any other
            // part count the line is dropped.
            const std::vector<std::string> parts = Split(fields[4], '|');
            if (parts.size() != 3)
                continue;
            entry.text = parts[0];
            entry.factor0 = LeadingDouble(parts[1]);
            entry.factor1 = LeadingDouble(parts[2]);
            if (entry.time.ToString() == currentTime && entry.text == currentCode)
                currentIndex = static_cast<int>(entries.size());
        }
        else
        {
            // Failed records keep the whole text field and carry no factors.
            entry.factor0 = 0.0;
            entry.factor1 = 0.0;
        }
        entries.push_back(entry);
    }
    reader.Close();
}

CCalibrationLogEntry GetCurrentCalibration()
{
    std::vector<CCalibrationLogEntry> entries;
    int currentIndex = -1;
    ReadCalibrationLog(entries, currentIndex);
    if (currentIndex >= 0 && static_cast<size_t>(currentIndex) < entries.size())
        return entries[static_cast<size_t>(currentIndex)];

    CCalibrationLogEntry entry;
    entry.time = CalibMossetDateSetting.Get();
    entry.text = CalibMossetBatchSetting.Get();
    entry.factor0 = CalibMossetCh0Setting.Get();
    entry.factor1 = CalibMossetCh1Setting.Get();
    entry.status = 0;
    // 24 stays the test type when no code is stored.
    entry.testType = 24;
    if (entry.text.empty())
        return entry;

    if (entry.text == GetBuiltInCalibratorCode(LBN_CALIB_MOSSET_CART_V2))
        entry.testType = 16;
    else if (entry.text == GetBuiltInCalibratorCode(LBN_CALIB_MOSSET_CART_V1))
        entry.testType = 10;
    else
    {
        CInstrumentTime codeDate;
        // A valid code has its test type set by the check; any failing code gets
        // UncheckedCalibrationTestType instead.
        if (CheckCalibratorCode(entry.text, InstrumentTypeVariable.Get(), entry.testType, codeDate) !=
            CALIBRATOR_CODE_VALID)
            entry.testType = UncheckedCalibrationTestType;
    }
    return entry;
}

bool GetLatestCalibration(int& testType, double& factor0, double& factor1)
{
    std::vector<CCalibrationLogEntry> entries;
    int currentIndex = -1;
    ReadCalibrationLog(entries, currentIndex);
    // Walks from the last line of the log back, so the latest matching entry wins; failed entries
    // and other test types are skipped.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        if (entry->status == 0 && entry->testType >= 10 && entry->testType <= 12)
        {
            testType = entry->testType;
            factor0 = entry->factor0;
            factor1 = entry->factor1;
            return true;
        }
    }
    // Defaults when no such entry exists; the false return tells the caller they are not from the
    // log.
    testType = 24;
    factor0 = 1.15;
    factor1 = 1.15;
    return false;
}
