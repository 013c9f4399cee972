#pragma once
// The 11-digit code printed on a calibration or cartridge kit: a check digit, the test type the
// kit is for and the kit's date as days since CalibratorCodeEpoch. The check validates a code,
// decodes its test type and tells whether the kit has expired.
#include "foundation/InstrumentTime.h"

#include <string>

// The calibrator codes built into the instrument.
enum eLbnCalibMossetCart : int
{
    LBN_CALIB_MOSSET_CART_V2 = 0, // "16100000000", test type 16
    LBN_CALIB_MOSSET_CART_V1 = 1, // "00000000000", test type 10
};

// Result codes of CheckCalibratorCode.
enum eCalibratorCodeResult : int
{
    CALIBRATOR_CODE_VALID = 0,
    CALIBRATOR_CODE_WRONG_LENGTH = 30,
    CALIBRATOR_CODE_WRONG_CHECK_DIGIT = 31,
    // A character that is not a digit, test type 22, or a date number past 9999.
    CALIBRATOR_CODE_INVALID = 32,
    CALIBRATOR_CODE_UNKNOWN_TEST_TYPE = 33,
    CALIBRATOR_CODE_DATE_NOT_PAST = 34,
    CALIBRATOR_CODE_EXPIRED = 35,
};

// Checks the code as of now. testType receives the decoded test type once the check digit is
// right (24 when the type number names none); codeDate receives the kit's date once it is decoded.
int CheckCalibratorCode(const std::string& code, int screenType, int& testType, CInstrumentTime& codeDate,
                        const CInstrumentTime& now = CInstrumentTime());

// The start plus the test type's shelf life: 730 days for the blood-typing kits, 365 for the rest.
CInstrumentTime GetShelfLifeEnd(int testType, const CInstrumentTime& start);

// An index outside the enumeration gives the first code.
std::string GetBuiltInCalibratorCode(int index);
