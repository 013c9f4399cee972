#pragma once
// The fibrinogen calibration log d:/CalibLog.zel, one calibration a line in the order they were
// made: "time TAB kind TAB test type TAB status TAB text". The analyzers write it; this program
// only reads it.
#include "foundation/InstrumentTime.h"

#include <string>
#include <vector>

class CCalibrationLogEntry
{
public:
    CCalibrationLogEntry() = default;
    CCalibrationLogEntry(const CCalibrationLogEntry&) = default;
    CCalibrationLogEntry& operator=(const CCalibrationLogEntry&) = default;
    virtual ~CCalibrationLogEntry() = default;

    CInstrumentTime time;
    int testType = 24;
    // 0 for a successful calibration.
    int status = 0;
    // The calibrator code of a successful calibration, the message of a failed one.
    std::string text;
    double factor0 = 1.0;
    double factor1 = 1.0;
};

// Appends the calibrations of the log to entries and sets currentIndex to the one the settings
// name as current (code and time), or -1. A missing log leaves entries as they were.
void ReadCalibrationLog(std::vector<CCalibrationLogEntry>& entries, int& currentIndex);

// The current calibration from the log, else from the settings, with the test type of its code.
CCalibrationLogEntry GetCurrentCalibration();

// The newest successful calibration of test type 10, 11 or 12; without one, test type 24, both
// factors 1.15 and false.
bool GetLatestCalibration(int& testType, double& factor0, double& factor1);
