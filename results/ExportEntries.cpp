/*
 * Implements the export entries, each tagged with a kind and a connection id: a bare entry, a
 * special entry with a text and fields, the instrument entry and the result data entry. Every kind
 * can Clone itself and report GetHeldBytes, the memory it holds including heap text blocks. The
 * instrument and data entries keep their fields behind a mutex that every getter and setter takes,
 * and copies lock the new entry before the source. The second half derives typed values by
 * matching the sent texts against language texts. From the instrument entry it gets the instrument
 * type, language and date format; from a data entry it gets the test date, test type, species,
 * hematocrit, result and range texts.
 */
#include "results/ExportEntries.h"

#include "platform/Time.h"
#include "results/DerivedValues.h"
#include "results/TestTypeInfo.h"
#include "texts/TextIdLists.h"
#include "texts/TextTables.h"

#include <ctime>

namespace
{
// A text longer than the room inside a string has a block of its own.
std::size_t TextBytes(const std::string& text)
{
    // A text that fits the small-string buffer has no more capacity than an empty string and adds
    // no bytes. A longer text counts its capacity plus the terminator, so capacity 30 gives 31.
    return text.capacity() <= std::string().capacity() ? 0 : text.capacity() + 1;
}
} // namespace

std::unique_ptr<CZelLisExportEntryTypeBase> CZelLisExportEntry::Clone() const
{
    // The copy carries the same kind and connection id.
    return std::make_unique<CZelLisExportEntry>(GetKind(), GetConnectionId());
}

std::size_t CZelLisExportEntry::GetHeldBytes() const
{
    // Only the object's own size is counted, with no heap text.
    return sizeof *this;
}

CZelLisExportSpecialEntry::CZelLisExportSpecialEntry(std::uint32_t connectionId, const std::string& text,
                                                     const std::vector<std::string>* fields)
    : CZelLisExportEntryTypeBase(ZEL_LIS_EXPORT_SPECIAL, connectionId), m_text(text)
{
    // A null fields pointer leaves the entry with no fields.
    if (fields)
        m_fields = *fields;
}

std::unique_ptr<CZelLisExportEntryTypeBase> CZelLisExportSpecialEntry::Clone() const
{
    // Passing &m_fields makes the new entry copy this entry's fields through the constructor
    // above.
    return std::make_unique<CZelLisExportSpecialEntry>(GetConnectionId(), m_text, &m_fields);
}

std::size_t CZelLisExportSpecialEntry::GetHeldBytes() const
{
    // The vector's block is counted by capacity rather than size, since reserved slots occupy
    // memory too. Each field's own text block is added below.
    std::size_t bytes = sizeof *this + TextBytes(m_text) + m_fields.capacity() * sizeof(std::string);
    for (const std::string& field : m_fields)
        bytes += TextBytes(field);
    return bytes;
}

CZelLisExportInstrumentEntry::CZelLisExportInstrumentEntry(std::uint32_t connectionId)
    : CZelLisExportEntryTypeBase(ZEL_LIS_EXPORT_INSTRUMENT, connectionId)
{
}

// The new entry is not shared yet, so taking its lock before the source's cannot deadlock.
CZelLisExportInstrumentEntry::CZelLisExportInstrumentEntry(const CZelLisExportInstrumentEntry& other)
    : CZelLisExportEntryTypeBase(other)
{
    Critical own(&m_mutex);
    Critical source(&other.m_mutex);
    // Both locks stay held across all six assignments, so the copy never mixes values from before
    // and after a concurrent Set.
    m_instrumentTypeName = other.m_instrumentTypeName;
    m_serialNumber = other.m_serialNumber;
    m_dateFormatName = other.m_dateFormatName;
    m_languageName = other.m_languageName;
    m_softwareVersion = other.m_softwareVersion;
    m_laboratoryInformation.Copy(other.m_laboratoryInformation);
}

std::unique_ptr<CZelLisExportEntryTypeBase> CZelLisExportInstrumentEntry::Clone() const
{
    return std::make_unique<CZelLisExportInstrumentEntry>(*this);
}

std::size_t CZelLisExportInstrumentEntry::GetHeldBytes() const
{
    Critical lock(&m_mutex);
    std::size_t bytes = sizeof *this;
    for (const std::string* text :
         {&m_instrumentTypeName, &m_serialNumber, &m_dateFormatName, &m_languageName, &m_softwareVersion})
        bytes += TextBytes(*text);
    for (unsigned field = 0; field < LabInfoFieldCount; ++field)
        bytes += TextBytes(m_laboratoryInformation.GetField(field));
    return bytes;
}

void CZelLisExportInstrumentEntry::Set(const std::string& instrumentTypeName, const std::string& serialNumber,
                                       const std::string& dateFormatName, const std::string& languageName,
                                       const std::string& softwareVersion,
                                       const CLaboratoryInformation& laboratoryInformation)
{
    // One lock around all six assignments means a reader never sees a half-updated instrument
    // entry.
    Critical lock(&m_mutex);
    m_instrumentTypeName = instrumentTypeName;
    m_serialNumber = serialNumber;
    m_dateFormatName = dateFormatName;
    m_languageName = languageName;
    m_softwareVersion = softwareVersion;
    m_laboratoryInformation.Copy(laboratoryInformation);
}

std::string CZelLisExportInstrumentEntry::GetInstrumentTypeName() const
{
    Critical lock(&m_mutex);
    return m_instrumentTypeName;
}

std::string CZelLisExportInstrumentEntry::GetSerialNumber() const
{
    Critical lock(&m_mutex);
    return m_serialNumber;
}

std::string CZelLisExportInstrumentEntry::GetDateFormatName() const
{
    Critical lock(&m_mutex);
    return m_dateFormatName;
}

std::string CZelLisExportInstrumentEntry::GetLanguageName() const
{
    Critical lock(&m_mutex);
    return m_languageName;
}

std::string CZelLisExportInstrumentEntry::GetSoftwareVersion() const
{
    Critical lock(&m_mutex);
    return m_softwareVersion;
}

void CZelLisExportInstrumentEntry::GetLaboratoryInformation(CLaboratoryInformation& out) const
{
    Critical lock(&m_mutex);
    out.Copy(m_laboratoryInformation);
}

namespace
{
bool IsHeaderIndex(int which)
{
    // There are three header texts, at indices 0 to 2. An index outside that range is ignored by
    // setters and reads as empty.
    return which >= 0 && which < 3;
}

bool IsChannelIndex(int channel, int which)
{
    // There are two channels of four texts each. Setters ignore anything outside that range, and
    // getters return the empty text for it.
    return channel >= 0 && channel < 2 && which >= 0 && which < 4;
}
} // namespace

CZelLisExportDataEntry::CZelLisExportDataEntry(std::uint32_t connectionId)
    : CZelLisExportEntryTypeBase(ZEL_LIS_EXPORT_RESULT, connectionId)
{
}

CZelLisExportDataEntry::CZelLisExportDataEntry(const CZelLisExportDataEntry& other)
    : CZelLisExportEntryTypeBase(other)
{
    CopyResult(other);
}

void CZelLisExportDataEntry::CopyResult(const CZelLisExportDataEntry& other)
{
    // Copying into itself returns at once, so the entry never takes its own lock twice.
    if (&other == this)
        return;
    // Only the result fields are copied; the kind and connection id stay those of this entry.
    Critical own(&m_mutex);
    Critical source(&other.m_mutex);
    m_headerTexts = other.m_headerTexts;
    m_channelTexts = other.m_channelTexts;
    m_flag = other.m_flag;
    m_testTime = other.m_testTime;
    m_status = other.m_status;
}

std::unique_ptr<CZelLisExportEntryTypeBase> CZelLisExportDataEntry::Clone() const
{
    return std::make_unique<CZelLisExportDataEntry>(*this);
}

std::size_t CZelLisExportDataEntry::GetHeldBytes() const
{
    Critical lock(&m_mutex);
    std::size_t bytes = sizeof *this;
    for (const std::string& text : m_headerTexts)
        bytes += TextBytes(text);
    for (const auto& channel : m_channelTexts)
        for (const std::string& text : channel)
            bytes += TextBytes(text);
    return bytes;
}

void CZelLisExportDataEntry::SetTestTime(std::int64_t testTime)
{
    Critical lock(&m_mutex);
    m_testTime = testTime;
}

void CZelLisExportDataEntry::SetStatus(int status)
{
    Critical lock(&m_mutex);
    m_status = status;
}

void CZelLisExportDataEntry::SetHeaderText(eZelLisExportDataEntry which, const std::string& text)
{
    if (!IsHeaderIndex(which))
        return;
    Critical lock(&m_mutex);
    m_headerTexts[which] = text;
}

void CZelLisExportDataEntry::SetChannelText(int channel, eZelLisExportDataChannel which,
                                            const std::string& text)
{
    if (!IsChannelIndex(channel, which))
        return;
    Critical lock(&m_mutex);
    m_channelTexts[channel][which] = text;
}

std::int64_t CZelLisExportDataEntry::GetTestTime() const
{
    Critical lock(&m_mutex);
    return m_testTime;
}

int CZelLisExportDataEntry::GetStatus() const
{
    Critical lock(&m_mutex);
    return m_status;
}

std::string CZelLisExportDataEntry::GetPatientId() const
{
    return GetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID);
}

std::string CZelLisExportDataEntry::GetSampleId() const
{
    return GetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID);
}

std::string CZelLisExportDataEntry::GetAdvisory() const
{
    return GetHeaderText(ZEL_LIS_EXPORT_ADVISORY);
}

std::string CZelLisExportDataEntry::GetHeaderText(eZelLisExportDataEntry which) const
{
    if (!IsHeaderIndex(which))
        return std::string();
    Critical lock(&m_mutex);
    return m_headerTexts[which];
}

std::string CZelLisExportDataEntry::GetChannelText(int channel, eZelLisExportDataChannel which) const
{
    if (!IsChannelIndex(channel, which))
        return std::string();
    Critical lock(&m_mutex);
    return m_channelTexts[channel][which];
}

void CZelLisExportDataEntry::Clear()
{
    Critical lock(&m_mutex);
    for (CZelLisExportDataEntryType header; header.IsValid(); header.Increment())
        m_headerTexts[header.Get()].clear();
    for (CCartridgeChannelsType channel; channel.IsValid(); channel.Increment())
        for (CZelLisExportDataChannelType text; text.IsValid(); text.Increment())
            m_channelTexts[channel.Get()][text.Get()].clear();
    // The test time is left as it was; only the texts, the flag and the status are reset.
    m_flag = false;
    m_status = 0;
}

CObserverZelHistoryFileEntry::CObserverZelHistoryFileEntry()
    : CObserverZelHistoryFileEntry(CSingleton<CInformerZelLisExportDataEntry>::Instance())
{
}

CObserverZelHistoryFileEntry::CObserverZelHistoryFileEntry(CInformerZelLisExportDataEntry* informer)
    : CObserver(informer)
{
}

// Values derived from the sent texts.

namespace
{
constexpr int InstrumentTypeCount = 3;
constexpr int LanguageCount = 10;
constexpr int DateFormatCount = 2;
constexpr int SpeciesCount = 5;
// The test types that received names can select; 24 stays "none".
constexpr int RecognisableTestTypeCount = 24;
constexpr int ChannelCount = 2;

// strftime patterns by eInstrumentDateFormat.
constexpr const char* TestDatePatterns[DateFormatCount] = {"%m/%d/%Y %I:%M %p", "%d/%m/%Y %H:%M"};
constexpr size_t TestDateBufferSize = 128;

// A range of this test type (canine DEA 1 blood typing) is shown exactly as sent.
constexpr int RangeAsSentTestType = 5;

// These types share their test names with types whose results add a species after the name, so
// they take only the bare name.
bool NeedsEqualTestName(int testType)
{
    // With this check, a test name that only begins with their text falls through to later test
    // types or channels instead of matching these types.
    return testType == 1 || testType == 7 || testType == 8;
}

bool BeginsWith(const std::string& text, const std::string& start)
{
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

// A result value that is a number, perhaps below or above the measuring range ("<0.5", ">100").
bool IsNumericValue(const std::string& value)
{
    // The empty text also passes, which is why GetResultText tests for empty first. A value
    // containing ',' is not numeric, so it gets no unit.
    return value.find_first_not_of("0123456789.<>") == std::string::npos;
}

bool NamesSpecies(const std::string& testName, const std::string& speciesName)
{
    // The species must be the final word of the name. "Fibrinogen Dog" with "Dog" gives position
    // 11, a blank at 10, and 11 + 3 = 14, the full length. An empty species name is found at 0 and
    // so never matches.
    const size_t position = testName.find(speciesName);
    return position != std::string::npos && position > 0 && testName[position - 1] == ' ' &&
           position + speciesName.size() == testName.size();
}

// The number and " %" before the first " %", when a blank after position 0 stands before the
// number; the empty text otherwise.
std::string HematocritOf(const std::string& testName)
{
    const size_t percent = testName.find(" %");
    if (percent == std::string::npos || percent < 2)
        return std::string();
    // In "PT Hct 45 %", " %" is at 9; the scan goes back from 8 to the blank at 6 and returns "45
    // %". A number starting at position 0 is never taken, since the loop stops at 1.
    for (size_t i = percent - 1; i >= 1; --i)
        if (testName[i] == ' ')
            return testName.substr(i + 1, percent + 2 - (i + 1));
    return std::string();
}
} // namespace

eInstrumentType CZelLisExportInstrumentEntry::GetInstrumentType() const
{
    Critical lock(&m_mutex);
    // Each type's name comes from the global GetInstrumentTypeName. A name matching none gives
    // INSTRUMENT_TYPE_TOLVANE.
    for (int type = 0; type < InstrumentTypeCount; ++type)
        if (m_instrumentTypeName == ::GetInstrumentTypeName(type))
            return static_cast<eInstrumentType>(type);
    return INSTRUMENT_TYPE_TOLVANE;
}

eInstrumentLanguage CZelLisExportInstrumentEntry::GetLanguage() const
{
    Critical lock(&m_mutex);
    for (int value = 0; value < LanguageCount; ++value)
    {
        const auto language = static_cast<eInstrumentLanguage>(value);
        // Each language's name is looked up in that language itself; no match gives EN.
        if (m_languageName == GetLanguageText(language, GetLanguageNameTextId(value)))
            return language;
    }
    return EN;
}

eInstrumentDateFormat CZelLisExportInstrumentEntry::GetDateFormat(eInstrumentType instrumentType,
                                                                  eInstrumentLanguage language) const
{
    Critical lock(&m_mutex);
    // The names are compared in the language passed in, so callers resolve the language first with
    // GetLanguage. Without a match the instrument type decides: PELLUCOR defaults to US and every
    // other type to EU.
    for (int format = 0; format < DateFormatCount; ++format)
        if (m_dateFormatName == GetLanguageText(language, GetDateFormatNameTextId(format)))
            return static_cast<eInstrumentDateFormat>(format);
    return instrumentType == INSTRUMENT_TYPE_PELLUCOR ? DATE_FORMAT_US : DATE_FORMAT_EU;
}

std::string CZelLisExportDataEntry::GetTestDateText(int dateFormat) const
{
    // An out-of-range format falls back to format 0, the 12-hour pattern.
    if (dateFormat < 0 || dateFormat >= DateFormatCount)
        dateFormat = 0;
    Critical lock(&m_mutex);
    // 0 is what a result record without a readable time gives. It shows as no date rather than
    // as a 1970 date that would differ by time zone; so does any time before 1970 in local time.
    if (m_testTime <= 0)
        return std::string();
    std::tm local{};
    // A time that GetLocalTm cannot convert also gives the empty text. Format 0 writes the month
    // first with a 12-hour clock and AM/PM; format 1 writes the day first with a 24-hour clock.
    if (!CTime(m_testTime).GetLocalTm(local) || local.tm_year < 70)
        return std::string();
    return FormatTimeC(TestDatePatterns[dateFormat], local, TestDateBufferSize);
}

eTestType CZelLisExportDataEntry::GetTestType(eInstrumentLanguage language) const
{
    // This uses the program's GetTestTypeInfo(); the other overload takes any CTestTypeInfoBase.
    return GetTestType(language, GetTestTypeInfo());
}

eTestType CZelLisExportDataEntry::GetTestType(eInstrumentLanguage language,
                                              CTestTypeInfoBase& testTypeInfo) const
{
    Critical lock(&m_mutex);
    // Channel 0 is tried before channel 1, and lower test types before higher, so the first type
    // whose language text begins the name wins. An empty expected text is skipped, since it would
    // begin every name.
    for (int channel = 0; channel < ChannelCount; ++channel)
    {
        const std::string& testName = m_channelTexts[channel][ZEL_LIS_EXPORT_TEST_NAME];
        for (int testType = 0; testType < RecognisableTestTypeCount; ++testType)
        {
            const std::string& expected =
                GetLanguageText(language, testTypeInfo.GetChannelTestNameTextId(testType, channel));
            if (expected.empty() || !BeginsWith(testName, expected))
                continue;
            // Types the info does not recognise are skipped even when their text matches.
            if (!testTypeInfo.IsRecognisedType(testType))
                continue;
            if (NeedsEqualTestName(testType) && testName.size() != expected.size())
                continue;
            return static_cast<eTestType>(testType);
        }
    }
    return TEST_TYPE_NONE;
}

ePatientSpecies CZelLisExportDataEntry::GetSpecies(eInstrumentLanguage language, eTestType testType) const
{
    return GetSpecies(language, testType, GetTestTypeInfo());
}

ePatientSpecies CZelLisExportDataEntry::GetSpecies(eInstrumentLanguage language, eTestType testType,
                                                   CTestTypeInfoBase& testTypeInfo) const
{
    // A test type without species returns PATIENT_SPECIES_NONE before the lock is taken.
    if (!testTypeInfo.HasSpecies(testType))
        return PATIENT_SPECIES_NONE;
    Critical lock(&m_mutex);
    for (int channel = 0; channel < ChannelCount; ++channel)
    {
        const std::string& testName = m_channelTexts[channel][ZEL_LIS_EXPORT_TEST_NAME];
        for (int species = 0; species < SpeciesCount; ++species)
        {
            // Only the species from 0 to 4 that the test type allows are tried. The first channel
            // and species whose name ends the test name wins.
            if (!testTypeInfo.IsSpeciesValid(testType, species))
                continue;
            if (NamesSpecies(testName, GetLanguageText(language, GetSpeciesNameTextId(species))))
                return static_cast<ePatientSpecies>(species);
        }
    }
    return PATIENT_SPECIES_NONE;
}

std::string CZelLisExportDataEntry::GetHematocritText(eTestType testType) const
{
    return GetHematocritText(testType, GetTestTypeInfo());
}

std::string CZelLisExportDataEntry::GetHematocritText(eTestType testType,
                                                      CTestTypeInfoBase& testTypeInfo) const
{
    if (!testTypeInfo.HasHematocrit(testType))
        return std::string();
    Critical lock(&m_mutex);
    // Channel 0 is tried first, and the first channel whose name yields a hematocrit is used.
    for (int channel = 0; channel < ChannelCount; ++channel)
    {
        std::string hematocrit = HematocritOf(m_channelTexts[channel][ZEL_LIS_EXPORT_TEST_NAME]);
        if (!hematocrit.empty())
            return hematocrit;
    }
    return std::string();
}

std::string CZelLisExportDataEntry::GetResultText(int dateFormat, int channel) const
{
    if (!IsChannelIndex(channel, ZEL_LIS_EXPORT_VALUE))
        return std::string();
    Critical lock(&m_mutex);
    const std::string& value = m_channelTexts[channel][ZEL_LIS_EXPORT_VALUE];
    // Non-numeric values, such as a text result, are returned as sent and without a unit. A
    // numeric value gets the separator swap and the unit: "12.5" with unit "mg" under format 1
    // gives "12,5 mg".
    if (value.empty() || !IsNumericValue(value))
        return value;
    return ApplyDecimalSeparator(value, dateFormat) + ' ' + m_channelTexts[channel][ZEL_LIS_EXPORT_UNIT];
}

std::string CZelLisExportDataEntry::GetNormalRangeText(int dateFormat, int channel, eTestType testType) const
{
    // Only the channel is really checked here, since the text index is always valid.
    if (!IsChannelIndex(channel, ZEL_LIS_EXPORT_NORMAL_RANGE))
        return std::string();
    Critical lock(&m_mutex);
    const std::string& range = m_channelTexts[channel][ZEL_LIS_EXPORT_NORMAL_RANGE];
    // Test type 5's range is returned untouched; every other type's range goes through the
    // separator swap for the format.
    if (testType == RangeAsSentTestType)
        return range;
    return ApplyDecimalSeparator(range, dateFormat);
}

int CZelLisExportDataEntry::GetCertificateKind(eInstrumentLanguage language, int textId0, int textId1,
                                               int textId2) const
{
    const int textIds[3] = {textId0, textId1, textId2};
    Critical lock(&m_mutex);
    // Only channel 0's value is compared, against the three texts in the given language in order.
    // The result is the index of the first equal text, 0 to 2, or 3 when none is equal.
    const std::string& value = m_channelTexts[0][ZEL_LIS_EXPORT_VALUE];
    for (int kind = 0; kind < 3; ++kind)
        if (value == GetLanguageText(language, textIds[kind]))
            return kind;
    return 3;
}
