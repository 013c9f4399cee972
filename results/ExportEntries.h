#pragma once
// The entries in which everything learnt from an analyzer connection reaches the rest of the
// program, and the one informer that publishes them. Instrument and result entries are filled on
// a connection thread while other threads copy them, so each has its own lock.
#include "foundation/Collections.h"
#include "foundation/EnumType.h"
#include "foundation/LaboratoryInformation.h"
#include "platform/Sync.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum eZelLisExportEntryType : int
{
    ZEL_LIS_EXPORT_CONNECTION_OPENED = 0,
    ZEL_LIS_EXPORT_RESULT = 1,
    ZEL_LIS_EXPORT_INSTRUMENT = 2,
    ZEL_LIS_EXPORT_END_OF_TRANSMISSION = 3,
    ZEL_LIS_EXPORT_CONNECTION_CLOSED = 4,
    ZEL_LIS_EXPORT_SPECIAL = 5,
};

// The header texts of a result.
enum eZelLisExportDataEntry : int
{
    ZEL_LIS_EXPORT_PATIENT_ID = 0,
    ZEL_LIS_EXPORT_SAMPLE_ID = 1,
    ZEL_LIS_EXPORT_ADVISORY = 2,
};

// The texts of one channel of a result.
enum eZelLisExportDataChannel : int
{
    ZEL_LIS_EXPORT_TEST_NAME = 0,
    ZEL_LIS_EXPORT_VALUE = 1,
    ZEL_LIS_EXPORT_UNIT = 2,
    ZEL_LIS_EXPORT_NORMAL_RANGE = 3,
};

// A cartridge measures on two channels; a result record's sequence number less one.
enum eCARTRIDGE_CHANNELS : int
{
    CARTRIDGE_CHANNEL_0 = 0,
    CARTRIDGE_CHANNEL_1 = 1,
};

using CZelLisExportDataEntryType = CEnumType<eZelLisExportDataEntry, 3, 0>;
using CZelLisExportDataChannelType = CEnumType<eZelLisExportDataChannel, 4, 0>;
using CCartridgeChannelsType = CEnumType<eCARTRIDGE_CHANNELS, 2, 0>;

class CZelLisExportEntryTypeBase
{
public:
    virtual ~CZelLisExportEntryTypeBase() = default;
    CZelLisExportEntryTypeBase& operator=(const CZelLisExportEntryTypeBase&) = delete;

    // An independent copy of the whole entry, of its own class.
    virtual std::unique_ptr<CZelLisExportEntryTypeBase> Clone() const = 0;

    // Both never change after construction, so they are read without a lock.
    int GetKind() const { return m_kind; }
    std::uint32_t GetConnectionId() const { return m_connectionId; }

protected:
    CZelLisExportEntryTypeBase(int kind, std::uint32_t connectionId)
        : m_kind(kind), m_connectionId(connectionId)
    {
    }
    CZelLisExportEntryTypeBase(const CZelLisExportEntryTypeBase&) = default;

private:
    const int m_kind;
    const std::uint32_t m_connectionId;
};

// Connection opened, end of transmission and connection closed: nothing but the kind.
class CZelLisExportEntry : public CZelLisExportEntryTypeBase
{
public:
    CZelLisExportEntry(int kind, std::uint32_t connectionId) : CZelLisExportEntryTypeBase(kind, connectionId)
    {
    }

    std::unique_ptr<CZelLisExportEntryTypeBase> Clone() const override;
};

// The maker's special-command record. Built once on the publisher's stack and never changed,
// so it needs no lock.
class CZelLisExportSpecialEntry : public CZelLisExportEntryTypeBase
{
public:
    CZelLisExportSpecialEntry(std::uint32_t connectionId, const std::string& text,
                              const std::vector<std::string>* fields = nullptr);

    std::unique_ptr<CZelLisExportEntryTypeBase> Clone() const override;

    const std::string& GetText() const { return m_text; }
    const std::vector<std::string>& GetFields() const { return m_fields; }

private:
    std::string m_text;
    std::vector<std::string> m_fields;
};

class CZelLisExportInstrumentEntry : public CZelLisExportEntryTypeBase
{
public:
    explicit CZelLisExportInstrumentEntry(std::uint32_t connectionId);
    CZelLisExportInstrumentEntry(const CZelLisExportInstrumentEntry& other);

    std::unique_ptr<CZelLisExportEntryTypeBase> Clone() const override;

    void Set(const std::string& instrumentTypeName, const std::string& serialNumber,
             const std::string& dateFormatName, const std::string& languageName,
             const std::string& softwareVersion, const CLaboratoryInformation& laboratoryInformation);

    // The texts exactly as the analyzer sent them.
    std::string GetInstrumentTypeName() const;
    std::string GetSerialNumber() const;
    std::string GetDateFormatName() const;
    std::string GetLanguageName() const;
    std::string GetSoftwareVersion() const;
    void GetLaboratoryInformation(CLaboratoryInformation& out) const;

protected:
    // Recursive: derived getters may call the others while holding it.
    mutable CMutex m_mutex;

private:
    std::string m_instrumentTypeName;
    std::string m_serialNumber;
    std::string m_dateFormatName;
    std::string m_languageName;
    std::string m_softwareVersion;
    CLaboratoryInformation m_laboratoryInformation;
};

class CZelLisExportDataEntry : public CZelLisExportEntryTypeBase
{
public:
    explicit CZelLisExportDataEntry(std::uint32_t connectionId);
    CZelLisExportDataEntry(const CZelLisExportDataEntry& other);

    std::unique_ptr<CZelLisExportEntryTypeBase> Clone() const override;

    void SetTestTime(std::int64_t testTime);
    void SetStatus(int status);
    // Indexes outside the arrays are ignored: they come from the network in the end.
    void SetHeaderText(eZelLisExportDataEntry which, const std::string& text);
    void SetChannelText(int channel, eZelLisExportDataChannel which, const std::string& text);

    std::int64_t GetTestTime() const;
    int GetStatus() const;
    std::string GetPatientId() const;
    std::string GetSampleId() const;
    std::string GetAdvisory() const;
    // The empty text outside the arrays.
    std::string GetHeaderText(eZelLisExportDataEntry which) const;
    std::string GetChannelText(int channel, eZelLisExportDataChannel which) const;

    // Ready for the next result of the connection; the test time stays.
    void Clear();

protected:
    mutable CMutex m_mutex;

private:
    std::int64_t m_testTime = 0;
    std::array<std::string, 3> m_headerTexts;
    std::array<std::array<std::string, 4>, 2> m_channelTexts;
    bool m_flag = false;
    int m_status = 0;
};

class CObserverZelHistoryFileEntry;

// Reached as CSingleton<CInformerZelLisExportDataEntry>::Instance(); observers run under its lock.
class CInformerZelLisExportDataEntry
    : public CInformer<CObserverZelHistoryFileEntry, const CZelLisExportEntryTypeBase>
{
};

class CObserverZelHistoryFileEntry
    : public CObserver<CObserverZelHistoryFileEntry, const CZelLisExportEntryTypeBase>
{
public:
    // Observes the process-wide informer (none once it is gone at exit). The base registers before
    // the derived parts exist, so observers are made before anything is published.
    CObserverZelHistoryFileEntry();
    explicit CObserverZelHistoryFileEntry(CInformerZelLisExportDataEntry* informer);

    // Called on the publishing thread under the informer's lock: clone and queue, never block or
    // publish. The entry lives only for the call.
    virtual void OnEntry(const CZelLisExportEntryTypeBase& entry) = 0;

    // Leaves the informer at once. The base leaves only after the derived parts are gone, so an
    // observer informed from other threads calls this first thing in its destructor.
    void Detach();

private:
    void Update(const CZelLisExportEntryTypeBase& entry) final { OnEntry(entry); }

    CInformerZelLisExportDataEntry* m_informer;
};
