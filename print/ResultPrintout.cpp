/*
 * Builds and prints the page for one received analyzer result. GatherResultRows walks the History
 * rows while the caller holds the result list's lock, and copies each result and its instrument
 * entry into a CResultPrintInputs that carries everything the page needs. PrintResultOn strips the
 * language's "Normal range" label from both ranges and passes them to PrintResult. PrintResult
 * adds the brand logo, then AddResultBody, which opens with AddResultHeader and
 * AddLabAddressLines, and sends the script to the printer. Every printout shares one mutex-guarded
 * logo cache.
 */
#include "print/ResultPrintout.h"

#include "foundation/ImageCache.h"
#include "foundation/Log.h"
#include "print/PrinterScript.h"
#include "results/TestTypeInfo.h"
#include "texts/TextIdLists.h"
#include "texts/TextIds.h"
#include "texts/TextSources.h"
#include "texts/Transliteration.h"

#include <map>
#include <utility>
#include <vector>

namespace
{
// Test types below this value are named from the type table. From this value up, TestTypeName and
// AddResultBody both label the page with the test names the analyzer sent.
constexpr int LastRecognisedTestType = 24;

// The localised text with a colon appended, the form every row label takes.
std::string Label(const CInstrumentLanguageText& textSource, int textId)
{
    return textSource.GetText(textId) + ":";
}

// The item goes to the script as a raw pointer and is not freed here.
void AddRow(CPrinterScript& script, const std::string& label, const std::string& value)
{
    script.AddItem(new CPrinterOutPutColums2(label, value));
}

// A test this program does not know goes by the names the analyzer sent, as "PT/aPTT" names
// both channels of a known one.
std::string TestTypeName(const CInstrumentLanguageText& textSource, const CResultPrintInputs& inputs)
{
    if (inputs.testType < LastRecognisedTestType)
        return textSource.GetText(GetTestTypeInfo().GetNameTextId(inputs.testType));
    // Equal names print once. An empty first name leaves the second alone, with no slash, and an
    // empty second leaves the first.
    std::string name = inputs.testNames[CARTRIDGE_CHANNEL_0];
    const std::string& second = inputs.testNames[CARTRIDGE_CHANNEL_1];
    if (!second.empty() && second != name)
        name += (name.empty() ? "" : "/") + second;
    return name;
}

// Types without a case of their own share the default bitmap.
UINT LogoBitmapId(eInstrumentType instrumentType)
{
    switch (instrumentType)
    {
    case INSTRUMENT_TYPE_PELLUCOR:
        return 144;
    case INSTRUMENT_TYPE_OSTRANA:
        return 356;
    default:
        return 145;
    }
}
} // namespace

// The instrument part is read first because its language and date format feed the result getters.
// The test type needs the language, the species also needs the test type, and each channel's
// range, value and the test date are rendered in the date format.
void GatherResultPrintInputs(const CZelLisExportInstrumentEntry& instrument,
                             const CZelLisExportDataEntry& result, CResultPrintInputs& inputs)
{
    instrument.GetLaboratoryInformation(inputs.laboratoryInformation);
    inputs.instrumentType = instrument.GetInstrumentType();
    inputs.language = instrument.GetLanguage();
    inputs.dateFormat = instrument.GetDateFormat(inputs.instrumentType, inputs.language);
    inputs.softwareVersion = instrument.GetSoftwareVersion();

    inputs.testType = result.GetTestType(inputs.language);
    inputs.species = result.GetSpecies(inputs.language, inputs.testType);
    inputs.advisory = result.GetAdvisory();
    for (int channel = CARTRIDGE_CHANNEL_1; channel >= CARTRIDGE_CHANNEL_0; --channel)
    {
        inputs.ranges[channel] = result.GetNormalRangeText(inputs.dateFormat, channel, inputs.testType);
        inputs.values[channel] = result.GetResultText(inputs.dateFormat, channel);
        inputs.testNames[channel] = result.GetChannelText(channel, ZEL_LIS_EXPORT_TEST_NAME);
    }
    inputs.sampleId = result.GetSampleId();
    inputs.patientId = result.GetPatientId();
    inputs.testDate = result.GetTestDateText(inputs.dateFormat);
    inputs.hematocrit = result.GetHematocritText(inputs.testType);
}

// Rows are handled in order, and a row with no result entry or no listed instrument adds nothing,
// so the output can be shorter than rows. For example, rows {3, 7, 9} where 7 has no entry give
// two inputs, for 3 and 9.
std::vector<CResultPrintInputs> GatherResultRows(CResultPrintoutLookup& lists, const std::vector<int>& rows)
{
    std::vector<CResultPrintInputs> gathered;
    const CZelLisExportInstrumentEntry* instrument = nullptr;
    for (const int row : rows)
    {
        const CZelLisExportDataEntry* result = lists.GetResultEntry(row);
        if (result == nullptr)
            continue;
        // Consecutive results mostly come from one analyzer: spare the instrument list's lock.
        if (instrument == nullptr || instrument->GetConnectionId() != result->GetConnectionId())
            instrument = lists.FindInstrumentEntry(result->GetConnectionId());
        // Instrument stays null after a failed lookup, so the next result triggers a fresh lookup
        // instead of reusing a stale entry.
        if (instrument == nullptr)
            continue;
        // emplace_back returns a reference to the new default-constructed inputs, which are filled
        // in place.
        GatherResultPrintInputs(*instrument, *result, gathered.emplace_back());
    }
    return gathered;
}

// Example: for range "Normal range: 10-20 s" and label "Normal range", the label is found at 0.
// Start moves from 12 past ':' and ' ' to 14, giving "10-20 s". Any text before the label is
// dropped too.
std::string StripNormalRangeLabel(const std::string& range, const std::string& label)
{
    if (label.empty())
        return range;
    const std::size_t found = range.find(label);
    if (found == std::string::npos)
        return range;
    std::size_t start = found + label.size();
    while (start < range.size() && (range[start] == ' ' || range[start] == ':'))
        ++start;
    return range.substr(start);
}

bool PrintResultOn(const CResultPrintInputs& inputs, const std::string& printerName, int layout,
                   const char* outputFile)
{
    // The label is looked up in the result's own language, the same language its range text was
    // rendered in.
    const CInstrumentLanguageHandler textSource(inputs.language);
    const std::string& label = textSource.GetText(TextNormalRange);
    const std::array<std::string, 2> ranges = {StripNormalRangeLabel(inputs.ranges[0], label),
                                               StripNormalRangeLabel(inputs.ranges[1], label)};
    return PrintResult(textSource, inputs.instrumentType, inputs, ranges, layout, printerName, outputFile);
}

bool PrintResult(const CInstrumentLanguageText& textSource, eInstrumentType instrumentType,
                 const CResultPrintInputs& inputs, const std::array<std::string, 2>& ranges, int layout,
                 const std::string& printerName, const char* outputFile)
{
    CPrinterScript script;
    // Only this instrument type prints on letter paper; the flag is passed on to PrintScript.
    const bool letterPaper = instrumentType == INSTRUMENT_TYPE_PELLUCOR;
    script.AddItem(new CPrinterOutPutLogo(LoadPrinterLogo(instrumentType), CPrivatePrint::AlignCenter));
    AddResultBody(script, textSource, inputs, ranges);
    // A failure is told by the print queue, which knows whether the result waits.
    return PrintScript(script, letterPaper, printerName, layout, outputFile);
}

// Returned pointers stay valid for the run, because a std::map never moves its nodes when others
// are inserted and nothing is erased. The lock spans both find and emplace, so two printouts
// cannot load the same bitmap twice.
const CImage* LoadPrinterLogo(eInstrumentType instrumentType)
{
    // Each analyzer brand prints its own logo, so the bitmaps are kept per id. A failed load is
    // kept as a null image: it is logged once and never retried.
    static CMutex mutex;
    static std::map<UINT, CImage> logos;
    const UINT id = LogoBitmapId(instrumentType);
    Critical lock(&mutex);
    auto found = logos.find(id);
    if (found == logos.end())
        found = logos.emplace(id, LoadBitmapResource(id)).first;
    return &found->second;
}

// Fields are handled in field order and transliterated when needed. Fields up to ADDR2 print bare,
// and later ones print after their localised title. City, state and zip are joined on one line:
// "Springfield", "IL" and "62701" give "Springfield, IL 62701".
bool AddLabAddressLines(CPrinterScript& script, const CLaboratoryInformation& laboratoryInformation,
                        const CInstrumentLanguageText& textSource)
{
    bool printed = false;
    std::string combined;
    for (int field = LAB_INFO_DOC; field < LabInfoFieldCount; ++field)
    {
        std::string text = laboratoryInformation.GetField(field);
        if (!text.empty())
        {
            if (NeedsLiteration(text))
                DefaultLiteration.Literate(text);
            printed = true;
            switch (field)
            {
            case LAB_INFO_CITY:
                combined = text;
                break;
            case LAB_INFO_STATE:
                if (!combined.empty())
                    combined += ", ";
                combined += text;
                break;
            case LAB_INFO_ZIP:
                if (!combined.empty())
                    combined += " ";
                combined += text;
                break;
            default:
                if (field <= LAB_INFO_ADDR2)
                    script.AddAddr(text);
                else
                    script.AddAddr(textSource.GetText(LabInfoTitleTextIds[field]) + ": " + text);
                break;
            }
        }
        // The joined line is flushed once the loop reaches ZIP, even when ZIP itself is empty.
        // CITY and STATE must therefore come before ZIP in the field order.
        if (field == LAB_INFO_ZIP && !combined.empty())
            script.AddAddr(combined);
    }
    return printed;
}

void AddResultHeader(CPrinterScript& script, const CInstrumentLanguageText& textSource,
                     const CResultPrintInputs& inputs)
{
    // A blank line separates the clinic from the instrument only when some clinic line was
    // printed.
    if (AddLabAddressLines(script, inputs.laboratoryInformation, textSource))
        script.AddLine("");
    script.AddLine(GetInstrumentTypeName(inputs.instrumentType));
    script.AddLine(textSource.GetText(TextSoftwareVersion) + ": " + inputs.softwareVersion);
    script.AddLine("");

    CTestTypeInfoBase& info = GetTestTypeInfo();
    // That analyzer's own printouts carry no such header, so neither do ours.
    if (inputs.instrumentType != INSTRUMENT_TYPE_PELLUCOR)
    {
        const int header = info.IsCalibrationType(inputs.testType) ? TextCalibrationResults : TextTestResults;
        script.AddHeader(Label(textSource, header));
    }
    AddRow(script, Label(textSource, TextTestDate), inputs.testDate);
    AddRow(script, Label(textSource, TextTestType), TestTypeName(textSource, inputs));
}

// A calibration prints just the two channel values, unlabelled, under the header. Any other test
// adds species, hematocrit, patient and sample ids, then one block per channel ending in its range
// row, then any advisory.
void AddResultBody(CPrinterScript& script, const CInstrumentLanguageText& textSource,
                   const CResultPrintInputs& inputs, const std::array<std::string, 2>& ranges)
{
    AddResultHeader(script, textSource, inputs);

    CTestTypeInfoBase& info = GetTestTypeInfo();
    if (info.IsCalibrationType(inputs.testType))
    {
        AddRow(script, "", inputs.values[0]);
        AddRow(script, "", inputs.values[1]);
        return;
    }

    // The species' names follow Dog's in species order.
    if (inputs.species != PATIENT_SPECIES_NONE)
        AddRow(script, Label(textSource, TextSpecies),
               textSource.GetText(TextDog + static_cast<int>(inputs.species)));
    if (!inputs.hematocrit.empty())
        AddRow(script, Label(textSource, TextHematocrit), inputs.hematocrit);
    // Patient and sample id rows print even when they are empty.
    AddRow(script, Label(textSource, TextPatientId), inputs.patientId);
    AddRow(script, Label(textSource, TextSampleId), inputs.sampleId);
    script.AddLine("");

    // Each printed channel with its label: the channel names of a known test, the analyzer's own
    // test names of one this program does not know (whose values would go missing otherwise).
    std::vector<std::pair<int, std::string>> channels;
    if (inputs.testType < LastRecognisedTestType)
    {
        std::array<std::string, 2> names;
        // named counts the non-empty channel names, and channels 0 up to named-1 are printed. Two
        // names give two rows labelled "name:". One name gives an empty label, which the loop
        // below replaces with the results label on a row of its own.
        int named = 0;
        for (int channel = CARTRIDGE_CHANNEL_0; channel <= CARTRIDGE_CHANNEL_1; ++channel)
        {
            names[channel] = textSource.GetText(info.GetChannelNameTextId(inputs.testType, channel));
            if (!names[channel].empty())
                ++named;
        }
        for (int channel = 0; channel < named; ++channel)
            channels.emplace_back(channel, named == 1 ? std::string() : names[channel] + ":");
    }
    else
    {
        // A channel prints under its analyzer name, or under the results label when it has a value
        // but no name. A channel with neither is left out.
        for (int channel = CARTRIDGE_CHANNEL_0; channel <= CARTRIDGE_CHANNEL_1; ++channel)
        {
            const std::string& name = inputs.testNames[channel];
            if (!name.empty())
                channels.emplace_back(channel, name + ":");
            else if (!inputs.values[channel].empty())
                channels.emplace_back(channel, Label(textSource, TextTestResults));
        }
    }

    for (const auto& [channel, label] : channels)
    {
        const std::string& value = inputs.values[channel];
        // One named channel of a known test: the results label on a row of its own.
        if (label.empty())
        {
            AddRow(script, Label(textSource, TextTestResults), "");
            AddRow(script, "", value);
        }
        else
        {
            AddRow(script, label, value);
        }
        const std::string& range = ranges[channel];
        // Every listed channel ends with a range row, left blank when the range or the value is
        // empty; a range "10-20" prints as "(10-20)".
        AddRow(script, "", (range.empty() || value.empty()) ? std::string() : "(" + range + ")");
    }

    if (!inputs.advisory.empty())
        AddRow(script, Label(textSource, TextAdvisory), inputs.advisory);
}
