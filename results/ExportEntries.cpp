#include "results/ExportEntries.h"

std::unique_ptr<CZelLisExportEntryTypeBase> CZelLisExportEntry::Clone() const
{
    return std::make_unique<CZelLisExportEntry>(GetKind(), GetConnectionId());
}

CZelLisExportSpecialEntry::CZelLisExportSpecialEntry(std::uint32_t connectionId, const std::string& text,
                                                     const std::vector<std::string>* fields)
    : CZelLisExportEntryTypeBase(ZEL_LIS_EXPORT_SPECIAL, connectionId), m_text(text)
{
    if (fields)
        m_fields = *fields;
}

std::unique_ptr<CZelLisExportEntryTypeBase> CZelLisExportSpecialEntry::Clone() const
{
    return std::make_unique<CZelLisExportSpecialEntry>(GetConnectionId(), m_text, &m_fields);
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

void CZelLisExportInstrumentEntry::Set(const std::string& instrumentTypeName, const std::string& serialNumber,
                                       const std::string& dateFormatName, const std::string& languageName,
                                       const std::string& softwareVersion,
                                       const CLaboratoryInformation& laboratoryInformation)
{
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
    return which >= 0 && which < 3;
}

bool IsChannelIndex(int channel, int which)
{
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
    Critical own(&m_mutex);
    Critical source(&other.m_mutex);
    for (CZelLisExportDataEntryType header; header.IsValid(); header.Increment())
        m_headerTexts[header.Get()] = other.m_headerTexts[header.Get()];
    for (CCartridgeChannelsType channel; channel.IsValid(); channel.Increment())
        for (CZelLisExportDataChannelType text; text.IsValid(); text.Increment())
            m_channelTexts[channel.Get()][text.Get()] = other.m_channelTexts[channel.Get()][text.Get()];
    m_flag = other.m_flag;
    m_testTime = other.m_testTime;
    m_status = other.m_status;
}

std::unique_ptr<CZelLisExportEntryTypeBase> CZelLisExportDataEntry::Clone() const
{
    return std::make_unique<CZelLisExportDataEntry>(*this);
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
    m_flag = false;
    m_status = 0;
}

CObserverZelHistoryFileEntry::CObserverZelHistoryFileEntry()
    : CObserverZelHistoryFileEntry(CSingleton<CInformerZelLisExportDataEntry>::Instance())
{
}

CObserverZelHistoryFileEntry::CObserverZelHistoryFileEntry(CInformerZelLisExportDataEntry* informer)
    : CObserver(informer), m_informer(informer)
{
}

void CObserverZelHistoryFileEntry::Detach()
{
    if (m_informer)
        m_informer->Remove(this);
    m_informer = nullptr;
}
