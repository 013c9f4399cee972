/*
 * Builds the cell and title texts of the two history tables of exported results and the
 * instruments that sent them, and keeps both lists under a shared byte bound. Titles are always
 * English; cells use the language of the result's instrument, found by connection id. An
 * instrument entry displaced from its row by another connection is kept aside with its byte count,
 * so its results still render. Locks are always taken results first, then instruments.
 */
#include "app/HistoryLists.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/LaboratoryInformation.h"
#include "results/TestTypeInfo.h"
#include "texts/TextIdLists.h"
#include "texts/TextIds.h"
#include "texts/TextSources.h"

namespace
{
// The two result and range pairs share text ids, so LisResultColumnTitle adds a channel suffix to
// tell them apart.
constexpr int ResultTitleIds[LisResultColumnCount] = {
    TextSerialNumber, TextTestDate,    TextPatientId,   TextSampleId,    TextTestType,    TextSpecies,
    TextHematocrit,   TextTestResults, TextNormalRange, TextTestResults, TextNormalRange, TextAdvisory};

// Indexed by column for the columns before the laboratory information ones, so its order must
// follow the instrument column enum.
constexpr int InstrumentTitleIds[LisInstrumentColumnCount - LabInfoFieldCount] = {
    TextInstrument, TextSerialNumber, TextDateFormat, TextLanguage, TextSoftwareVersion};

// Languages at or above this bound get an empty language cell.
constexpr int LanguageCount = 10;
// Species values at or above this get an empty species cell.
constexpr int SpeciesNone = 5;

// Titles come from the default language handler, built once on first use, whatever language the
// instruments report.
const std::string& English(int textId)
{
    static const CInstrumentLanguageDefault english;
    return english.GetText(textId);
}
} // namespace

std::string LisResultColumnTitle(int column, bool withChannel)
{
    if (column < 0 || column >= LisResultColumnCount)
        return std::string();
    std::string title = English(ResultTitleIds[column]);
    // Relies on each result column coming before its range column in the enum: with withChannel,
    // LIS_RESULT_RANGE_1 gives the range title plus " 1".
    if (withChannel && column >= LIS_RESULT_RESULT_1 && column <= LIS_RESULT_RANGE_1)
        title += " 1";
    else if (withChannel && column >= LIS_RESULT_RESULT_2 && column <= LIS_RESULT_RANGE_2)
        title += " 2";
    return title;
}

std::string LisInstrumentColumnTitle(int column)
{
    if (column < 0 || column >= LisInstrumentColumnCount)
        return std::string();
    if (column < LIS_INSTRUMENT_FIRST_LAB_INFO)
        return English(InstrumentTitleIds[column]);
    // Laboratory information titles start over at index 0 from the first laboratory column.
    return English(LabInfoTitleTextIds[column - LIS_INSTRUMENT_FIRST_LAB_INFO]);
}

std::string LisResultCellText(const CZelLisExportDataEntry& result,
                              const CZelLisExportInstrumentEntry& instrument, int column)
{
    const eInstrumentLanguage language = instrument.GetLanguage();
    // The date format depends on both the instrument type and its language, and is used by every
    // dated cell below.
    const eInstrumentDateFormat dateFormat =
        instrument.GetDateFormat(instrument.GetInstrumentType(), language);
    const eTestType testType = result.GetTestType(language);
    const CInstrumentLanguageHandler text(language);
    switch (column)
    {
    case LIS_RESULT_SERIAL_NUMBER:
        return instrument.GetSerialNumber();
    case LIS_RESULT_TEST_DATE:
        return result.GetTestDateText(dateFormat);
    case LIS_RESULT_PATIENT_ID:
        return result.GetPatientId();
    case LIS_RESULT_SAMPLE_ID:
        return result.GetSampleId();
    case LIS_RESULT_TEST_TYPE:
        return text.GetText(GetTestTypeInfo().GetNameTextId(testType));
    case LIS_RESULT_SPECIES:
    {
        const ePatientSpecies species = result.GetSpecies(language, testType);
        // A species at or above SpeciesNone gives an empty cell rather than a text lookup.
        return species < SpeciesNone ? text.GetText(GetSpeciesNameTextId(species)) : std::string();
    }
    case LIS_RESULT_HEMATOCRIT:
        return result.GetHematocritText(testType);
    case LIS_RESULT_RESULT_1:
        return result.GetResultText(dateFormat, CARTRIDGE_CHANNEL_0);
    case LIS_RESULT_RANGE_1:
        return result.GetNormalRangeText(dateFormat, CARTRIDGE_CHANNEL_0, testType);
    case LIS_RESULT_RESULT_2:
        return result.GetResultText(dateFormat, CARTRIDGE_CHANNEL_1);
    case LIS_RESULT_RANGE_2:
        return result.GetNormalRangeText(dateFormat, CARTRIDGE_CHANNEL_1, testType);
    case LIS_RESULT_ADVISORY:
        return result.GetAdvisory();
    default:
        return std::string();
    }
}

std::string LisInstrumentCellText(const CZelLisExportInstrumentEntry& instrument, int column)
{
    if (column >= LIS_INSTRUMENT_FIRST_LAB_INFO && column < LisInstrumentColumnCount)
    {
        // A fresh record is filled from the entry on every call, so each laboratory cell reads the
        // entry anew.
        CLaboratoryInformation laboratoryInformation;
        instrument.GetLaboratoryInformation(laboratoryInformation);
        return laboratoryInformation.GetField(unsigned(column - LIS_INSTRUMENT_FIRST_LAB_INFO));
    }
    const eInstrumentType instrumentType = instrument.GetInstrumentType();
    const eInstrumentLanguage language = instrument.GetLanguage();
    const int dateFormat = instrument.GetDateFormat(instrumentType, language);
    const CInstrumentLanguageHandler text(language);
    switch (column)
    {
    case LIS_INSTRUMENT_TYPE:
        return GetInstrumentTypeName(instrumentType);
    case LIS_INSTRUMENT_SERIAL_NUMBER:
        return instrument.GetSerialNumber();
    case LIS_INSTRUMENT_DATE_FORMAT:
        // Only formats 0 and 1 have a name text; any other value gives an empty cell.
        return dateFormat == 0 || dateFormat == 1 ? text.GetText(GetDateFormatNameTextId(dateFormat))
                                                  : std::string();
    case LIS_INSTRUMENT_LANGUAGE:
        return language >= 0 && language < LanguageCount ? text.GetText(GetLanguageNameTextId(language))
                                                         : std::string();
    case LIS_INSTRUMENT_SOFTWARE_VERSION:
        return instrument.GetSoftwareVersion();
    default:
        return std::string();
    }
}

void CHistoryListInfoInstruments::GetCellText(std::string& text, int column, int row)
{
    Critical lock(&mutex);
    const CZelLisExportInstrumentEntry* instrument = GetEntry(row);
    // A row with no entry gives empty text.
    text = instrument ? LisInstrumentCellText(*instrument, column) : std::string();
}

CHistoryListInfoInstruments::~CHistoryListInfoInstruments()
{
    // Deletes only the entries kept aside after replacement; the listed rows are left to the list
    // itself.
    for (const CReplaced& kept : replaced)
        delete kept.entry;
}

CZelLisExportInstrumentEntry* CHistoryListInfoInstruments::FindInstrumentEntry(std::uint32_t connectionId)
{
    Critical lock(&mutex);
    // Listed entries are searched first; a kept one is found only once its connection no longer
    // holds a row.
    for (CZelLisExportInstrumentEntry* instrument : entries)
        if (instrument && instrument->GetConnectionId() == connectionId)
            return instrument;
    for (const CReplaced& kept : replaced)
        if (kept.entry->GetConnectionId() == connectionId)
            return kept.entry;
    return nullptr;
}

void CHistoryListInfoInstruments::ReplaceInstrumentEntry(int row, CZelLisExportInstrumentEntry* entry)
{
    Critical lock(&mutex);
    CZelLisExportInstrumentEntry* listed = GetEntry(row);
    // With no listed entry, no incoming one, or the same connection, the row is simply replaced
    // and nothing is kept.
    if (listed == nullptr || entry == nullptr || listed->GetConnectionId() == entry->GetConnectionId())
    {
        ReplaceEntry(row, entry);
        return;
    }
    // The incoming connection is listed again: an entry kept for it before is no longer found.
    DeleteReplaced(entry->GetConnectionId());
    // Any older kept entry for the displaced connection is dropped, so a connection has at most
    // one kept entry.
    DeleteReplaced(listed->GetConnectionId());
    replaced.push_back({listed, rowBytes[std::size_t(row)]});
    // The displaced entry's bytes still count toward the bound through keptBytes.
    keptBytes += rowBytes[std::size_t(row)];
    SetRow(row, entry);
}

void CHistoryListInfoInstruments::RemoveInstrumentEntry(std::uint32_t connectionId)
{
    Critical lock(&mutex);
    // Removes the connection's listed rows and its kept entry alike.
    RemoveEntries(connectionId);
    DeleteReplaced(connectionId);
}

void CHistoryListInfoInstruments::ClearInstrumentEntries()
{
    Critical lock(&mutex);
    ClearEntries();
    for (const CReplaced& kept : replaced)
        delete kept.entry;
    replaced.clear();
    keptBytes = 0;
}

void CHistoryListInfoInstruments::DeleteReplaced(std::uint32_t connectionId)
{
    // Called with the mutex already held; it subtracts exactly the bytes recorded when the entry
    // was kept.
    std::erase_if(replaced,
                  [this, connectionId](const CReplaced& kept)
                  {
                      if (kept.entry->GetConnectionId() != connectionId)
                          return false;
                      keptBytes -= kept.bytes;
                      delete kept.entry;
                      return true;
                  });
}

int CHistoryListInfoInstruments::FindSerialNumber(const std::string& serialNumber)
{
    Critical lock(&mutex);
    // Returns the first row with this serial number, or -1 if none.
    for (int row = 0; row < int(entries.size()); ++row)
        if (entries[std::size_t(row)] && entries[std::size_t(row)]->GetSerialNumber() == serialNumber)
            return row;
    return -1;
}

void CHistoryListInfoResults::GetCellText(std::string& text, int column, int row)
{
    Critical lock(&mutex);
    const CZelLisExportDataEntry* result = GetEntry(row);
    const CZelLisExportInstrumentEntry* instrument =
        result ? instruments.FindInstrumentEntry(result->GetConnectionId()) : nullptr;
    text = instrument ? LisResultCellText(*result, *instrument, column) : std::string();
}

int CHistoryListInfoResults::FindResultEntry(std::uint32_t connectionId, std::int64_t testTime)
{
    Critical lock(&mutex);
    for (int row = 0; row < int(entries.size()); ++row)
    {
        const CZelLisExportDataEntry* listed = entries[std::size_t(row)];
        // A result is identified by both connection and test time; -1 if neither matches.
        if (listed && listed->GetConnectionId() == connectionId && listed->GetTestTime() == testTime)
            return row;
    }
    return -1;
}

void CHistoryListInfoResults::SetMaxBytes(std::size_t bytes)
{
    Critical lock(&mutex);
    maxBytes = bytes;
}

std::size_t CHistoryListInfoResults::GetMaxBytes()
{
    Critical lock(&mutex);
    return maxBytes;
}

CHistoryDroppedRows CHistoryListInfoResults::TakeRowsOverBound()
{
    Critical resultLock(&mutex);
    Critical instrumentLock(instruments.GetMutex());
    CHistoryDroppedRows dropped;
    // Drops results from the last row first, then instruments from the first row, until the total
    // is within maxBytes. Kept bytes can leave the total over the bound with both lists empty; the
    // loop then stops. For example, a maxBytes of 0 empties both lists and returns every row.
    while (GetHeldBytes() + instruments.GetHeldBytes() > maxBytes)
    {
        if (!entries.empty())
            dropped.results.push_back(TakeEntry(int(entries.size()) - 1));
        else if (instruments.GetCount() > 0)
            dropped.instruments.push_back(instruments.TakeEntry(0));
        else
            break;
    }
    return dropped;
}

CHistoryListInfoInstruments& GetHistoryListInfoInstruments()
{
    static CHistoryListInfoInstruments instruments;
    return instruments;
}

CHistoryListInfoResults& GetHistoryListInfoResults()
{
    // Made after the instrument list, so destroyed before it.
    static CHistoryListInfoResults results(GetHistoryListInfoInstruments());
    return results;
}
