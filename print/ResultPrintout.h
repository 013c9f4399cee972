#pragma once
// The printed page of a received result: the analyzer's logo, the clinic as the analyzer sent it,
// the instrument, the test and each channel's value with its normal range. Labels are in the
// analyzer's language, numbers in its date format's decimal separator.
#include "foundation/InstrumentIdentity.h"
#include "foundation/LaboratoryInformation.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsItems.h"
#include "platform/Image.h"
#include "results/ExportEntries.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CPrinterScript;
class CInstrumentLanguageText;

// How a printout reaches the entries of the History lists, which implement it. The caller holds
// the result list's lock for the whole printout, which keeps the entries handed out alive.
class CResultPrintoutLookup
{
public:
    virtual ~CResultPrintoutLookup() = default;
    // Null for a row outside the list or a row without an entry.
    virtual const CZelLisExportDataEntry* GetResultEntry(int row) = 0;
    // The first listed instrument entry of the connection; null when none is listed.
    virtual const CZelLisExportInstrumentEntry* FindInstrumentEntry(std::uint32_t connectionId) = 0;
};

// Everything one printout needs, read from the result and its analyzer's instrument entry.
struct CResultPrintInputs
{
    CLaboratoryInformationValue laboratoryInformation;
    eInstrumentType instrumentType = INSTRUMENT_TYPE_TOLVANE;
    eInstrumentLanguage language = EN;
    eInstrumentDateFormat dateFormat = DATE_FORMAT_US;
    std::string softwareVersion;
    eTestType testType = TEST_TYPE_NONE;
    ePatientSpecies species = PATIENT_SPECIES_NONE;
    std::string advisory;
    // By channel, in the date format; ranges still carry any "Normal range" label.
    std::array<std::string, 2> values;
    std::array<std::string, 2> ranges;
    // The test names as the analyzer sent them: the labels of a test this program does not know.
    std::array<std::string, 2> testNames;
    std::string sampleId;
    std::string patientId;
    std::string testDate;
    std::string hematocrit;
};

// Reads the inputs in the order the locks are meant to be taken: instrument entry first.
void GatherResultPrintInputs(const CZelLisExportInstrumentEntry& instrument,
                             const CZelLisExportDataEntry& result, CResultPrintInputs& inputs);

// Copies of what the rows' printouts need, in the given order; rows without an entry or without a
// listed instrument are left out. The caller holds the result list's lock.
std::vector<CResultPrintInputs> GatherResultRows(CResultPrintoutLookup& lists, const std::vector<int>& rows);

// Prints on the given printer in the given layout; false when the print job failed (logged).
bool PrintResultOn(const CResultPrintInputs& inputs, const std::string& printerName, int layout,
                   const char* outputFile = nullptr);

// Builds the page and prints it; false when the print job failed (logged).
bool PrintResult(const CInstrumentLanguageText& textSource, eInstrumentType instrumentType,
                 const CResultPrintInputs& inputs, const std::array<std::string, 2>& ranges, int layout,
                 const std::string& printerName, const char* outputFile = nullptr);

// What follows the first "Normal range" label, blanks and colons after it skipped; the text
// unchanged when it holds no label.
std::string StripNormalRangeLabel(const std::string& range, const std::string& label);

// The logo of the instrument type, loaded once per bitmap and kept for the run. A bitmap that
// cannot be loaded is logged and stays a null image, which prints as no logo.
const CImage* LoadPrinterLogo(eInstrumentType instrumentType);

// The clinic's lines; true when at least one field was printed.
bool AddLabAddressLines(CPrinterScript& script, const CLaboratoryInformation& laboratoryInformation,
                        const CInstrumentLanguageText& textSource);
// The clinic, the instrument, and the test's heading, date and type: a test this program does not
// know is headed as any other, its type the test names the analyzer sent.
void AddResultHeader(CPrinterScript& script, const CInstrumentLanguageText& textSource,
                     const CResultPrintInputs& inputs);
// Everything below the logo; ranges as they are printed, without label.
void AddResultBody(CPrinterScript& script, const CInstrumentLanguageText& textSource,
                   const CResultPrintInputs& inputs, const std::array<std::string, 2>& ranges);
