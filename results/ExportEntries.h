#pragma once
// The entries in which everything learnt from an analyzer connection reaches the rest of the
// program, and the one informer that publishes them. Instrument and result entries are filled on
// a connection thread while other threads copy them, so each has its own lock.
#include "foundation/Collections.h"
#include "foundation/EnumType.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/LaboratoryInformation.h"
#include "foundation/SettingsCatalogue.h"
#include "platform/Sync.h"

#include <array>
#include <cstddef>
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

class CTestTypeInfoBase;

class CZelLisExportEntryTypeBase
{
public:
    virtual ~CZelLisExportEntryTypeBase() = default;
    CZelLisExportEntryTypeBase& operator=(const CZelLisExportEntryTypeBase&) = delete;

    // An independent copy of the whole entry, of its own class.
    virtual std::unique_ptr<CZelLisExportEntryTypeBase> Clone() const = 0;
    // The memory the entry takes: itself and its texts. A peer decides how long they are, so
    // whoever keeps entries counts them.
    virtual std::size_t GetHeldBytes() const = 0;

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
    std::size_t GetHeldBytes() const override;
};

// The maker's special-command record. Built once on the publisher's stack and never changed,
// so it needs no lock.
class CZelLisExportSpecialEntry : public CZelLisExportEntryTypeBase
{
public:
    CZelLisExportSpecialEntry(std::uint32_t connectionId, const std::string& text,
                              const std::vector<std::string>* fields = nullptr);

    std::unique_ptr<CZelLisExportEntryTypeBase> Clone() const override;
    std::size_t GetHeldBytes() const override;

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
    std::size_t GetHeldBytes() const override;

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

    // The sent names turned back into the program's values, by exact comparison; a name that
    // matches none gives a fixed value.
    // The type whose display name the sent name is; 0 when none.
    eInstrumentType GetInstrumentType() const;
    // Each language is known by its own name for itself; EN when none matches.
    eInstrumentLanguage GetLanguage() const;
    // Compared with the date format names in the given language; without a match USA for
    // instrument type 1, Europe for the others.
    eInstrumentDateFormat GetDateFormat(eInstrumentType instrumentType, eInstrumentLanguage language) const;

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
    std::size_t GetHeldBytes() const override;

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
    // Takes the other's result texts, time and status; the connection stays.
    void CopyResult(const CZelLisExportDataEntry& other);

    // Values and texts derived from the sent texts, for printouts and list rows. A channel other
    // than 0 or 1 gives the empty text. The test-type information is asked while the entry's lock
    // is held (entry first, then the test-type manager); the forms that take it let a test put its
    // own in place of the program's.

    // The test time in local time in the pattern of the date format (other than 0 or 1 counts as
    // 0); the empty text when there is none (0) or it has no local form on or after 1 January 1970.
    std::string GetTestDateText(int dateFormat) const;
    // Recognised from the channel test names, channel 0 first; 24 when none matches.
    eTestType GetTestType(eInstrumentLanguage language) const;
    eTestType GetTestType(eInstrumentLanguage language, CTestTypeInfoBase& testTypeInfo) const;
    // A valid species name that ends a channel test name after a blank; 5 when none.
    ePatientSpecies GetSpecies(eInstrumentLanguage language, eTestType testType) const;
    ePatientSpecies GetSpecies(eInstrumentLanguage language, eTestType testType,
                               CTestTypeInfoBase& testTypeInfo) const;
    // The number and " %" that a channel test name carries, e.g. "42 %"; empty when none.
    std::string GetHematocritText(eTestType testType) const;
    std::string GetHematocritText(eTestType testType, CTestTypeInfoBase& testTypeInfo) const;
    // A numeric value with the date format's decimal separator (ApplyDecimalSeparator), a blank
    // and the unit; any other value as sent, without unit.
    std::string GetResultText(int dateFormat, int channel) const;
    // With the date format's decimal separator, except for test type 5: as sent.
    std::string GetNormalRangeText(int dateFormat, int channel, eTestType testType) const;
    // Which of the three texts, in the language, the value of channel 0 equals (0 to 2); 3 when none.
    int GetCertificateKind(eInstrumentLanguage language, int textId0, int textId1, int textId2) const;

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
    // Observes the process-wide informer (none once it is gone at exit). The concrete observer
    // joins it with Attach at the end of its own constructor.
    CObserverZelHistoryFileEntry();
    explicit CObserverZelHistoryFileEntry(CInformerZelLisExportDataEntry* informer);

    // Called on the publishing thread under the informer's lock: clone and queue, never block or
    // publish. The entry lives only for the call.
    virtual void OnEntry(const CZelLisExportEntryTypeBase& entry) = 0;

private:
    void Update(const CZelLisExportEntryTypeBase& entry) final { OnEntry(entry); }
};
