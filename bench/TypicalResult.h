#pragma once
// The fields of a result as a clinic's printout carries them, for the print benchmarks.
#include "print/ResultPrintout.h"

#include <string>

inline CResultPrintInputs TypicalResult(const std::string& patientId)
{
    CResultPrintInputs inputs;
    for (int field = 0; field < LabInfoFieldCount; ++field)
        inputs.laboratoryInformation.SetField(field, "Clinic field " + std::to_string(field));
    inputs.softwareVersion = "2.0";
    inputs.values = {"12.3", "80.1"};
    inputs.ranges = {"10.0-14.0", "72-102"};
    inputs.testNames = {"PT", "aPTT"};
    inputs.patientId = patientId;
    inputs.sampleId = "S1";
    inputs.testDate = "03/05/2024 07:08 AM";
    return inputs;
}
