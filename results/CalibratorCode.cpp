/*
 * Validates an 11-digit calibrator code in a fixed order: length, digits only, a 3-1 weighted
 * check sum, then the test type from the digits at positions 2 and 1 for the given screen type.
 * For dated kits it next reads a day count from positions 6 down to 3, turns it into the kit's
 * date and checks that date against now and the shelf life of its test type. Each failed step
 * returns its own result code at once.
 */
#include "results/CalibratorCode.h"

#include "foundation/SettingsCatalogue.h"

#include <cstdint>

namespace
{
constexpr size_t CodeLength = 11;
constexpr int NoTestType = 24;
constexpr std::int64_t SecondsPerDay = 24 * 3600;

const std::string BuiltInCodes[2] = {"16100000000", "00000000000"};

int Digit(const std::string& code, size_t position)
{
    return code[position] - '0';
}

// The type number of a code to its test type, by screen type.
int TestTypeOfNumber(int number, int screenType)
{
    if (screenType == 0)
    {
        static const int fromThirty[] = {3, 8, 12, 9, 5, 16, 17, 18, 14, 13, 10, 4, 15, 2, 21};
        if (number >= 30 && number <= 44)
            return fromThirty[number - 30];
        if ((number >= 51 && number <= 55) || (number >= 57 && number <= 68))
            return number - 50;
        if (number == 71)
            return 21;
        if (number == 72)
            return 22;
        return NoTestType;
    }
    if (screenType == 1)
    {
        if ((number >= 1 && number <= 5) || (number >= 7 && number <= 22))
            return number;
    }
    return NoTestType;
}

int ShelfLifeDays(int testType)
{
    switch (testType)
    {
    case 5:
    case 17:
    case 18:
    case 20:
    case 21:
        return 730;
    default:
        return 365;
    }
}
} // namespace

int CheckCalibratorCode(const std::string& code, int screenType, int& testType, CInstrumentTime& codeDate,
                        const CInstrumentTime& now)
{
    if (code.size() != CodeLength)
        return CALIBRATOR_CODE_WRONG_LENGTH;
    for (char c : code)
    {
        if (c < '0' || c > '9')
            return CALIBRATOR_CODE_INVALID;
    }

    // Weights 3 and 1 from the right, the check digit at position 10 weighted 1.
    int sum = 0;
    for (size_t position = 0; position < CodeLength; ++position)
        sum += (position % 2 == 1 ? 3 : 1) * Digit(code, position);
    if (sum % 10 != 0)
        return CALIBRATOR_CODE_WRONG_CHECK_DIGIT;

    // Tens come from position 2 and ones from position 1. "16100000000" gives 16, which screen
    // type 1 keeps as test type 16 and screen type 0 turns into 24. testType is written before the
    // unknown check, so the caller sees the 24.
    testType = TestTypeOfNumber(Digit(code, 2) * 10 + Digit(code, 1), screenType);
    if (testType >= NoTestType)
        return CALIBRATOR_CODE_UNKNOWN_TEST_TYPE;
    // The calibrator kits carry no date.
    if (testType == 10 || testType == 16)
        return CALIBRATOR_CODE_VALID;
    if (testType == 22)
        return CALIBRATOR_CODE_INVALID;

    // The digits are read in reverse: "1234" at positions 3 to 6 gives 4321 days.
    const int days = Digit(code, 6) * 1000 + Digit(code, 5) * 100 + Digit(code, 4) * 10 + Digit(code, 3);
    if (days > 9999)
        return CALIBRATOR_CODE_INVALID;
    codeDate = CalibratorCodeEpoch + CInstrumentTimeSpan(days * SecondsPerDay);

    if (codeDate >= now)
        return CALIBRATOR_CODE_DATE_NOT_PAST;
    // The kit stays usable through the last day of its shelf life.
    if (GetShelfLifeEnd(testType, codeDate) + CInstrumentTimeSpan(SecondsPerDay) < now)
        return CALIBRATOR_CODE_EXPIRED;
    return CALIBRATOR_CODE_VALID;
}

CInstrumentTime GetShelfLifeEnd(int testType, const CInstrumentTime& start)
{
    // Test type 5 gives 730 days, so a kit dated day D ends at D + 730 and CheckCalibratorCode
    // still accepts it until D + 731.
    return start + CInstrumentTimeSpan(ShelfLifeDays(testType) * SecondsPerDay);
}

std::string GetBuiltInCalibratorCode(int index)
{
    if (index < 0 || index > 1)
        index = 0;
    return BuiltInCodes[index];
}
