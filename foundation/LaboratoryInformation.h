#pragma once
// The clinic's identity: eleven guarded texts. A plain object travels with every instrument
// entry; the instrument's own one is made of settings items, one per field.
#include "foundation/SettingsItems.h"
#include "platform/Sync.h"

#include <array>
#include <memory>
#include <string>

enum eLabInfoFields : int
{
    LAB_INFO_DOC = 0,
    LAB_INFO_NAME = 1,
    LAB_INFO_ADDR1 = 2,
    LAB_INFO_ADDR2 = 3,
    LAB_INFO_CITY = 4,
    LAB_INFO_STATE = 5,
    LAB_INFO_ZIP = 6,
    LAB_INFO_TLF = 7,
    LAB_INFO_FAX = 8,
    LAB_INFO_EMAIL = 9,
    LAB_INFO_WEB = 10,
};

constexpr int LabInfoFieldCount = 11;

// The first of the eleven settings keys "LabInfoDoc" to "LabInfoWeb", in field order; made on
// the first call, so items of any file may take their addresses during static initialisation.
const std::string* GetLabInfoKeys();

class CLaboratoryInformation
{
public:
    CLaboratoryInformation() = default;
    virtual ~CLaboratoryInformation() = default;
    // Copies go through Copy, which takes both locks.
    CLaboratoryInformation(const CLaboratoryInformation&) = delete;
    CLaboratoryInformation& operator=(const CLaboratoryInformation&) = delete;

    // Takes this object's lock before the source's, so callers must never copy between the
    // same two objects in opposite directions on two threads at once.
    void Copy(const CLaboratoryInformation& source);
    void Clear();
    // A field number above 10 reads as the empty text and writes nothing.
    std::string GetField(unsigned int field) const;
    void SetField(unsigned int field, const std::string& text);

private:
    mutable CMutex m_mutex;
    std::array<std::string, LabInfoFieldCount> m_fields;
};

// A laboratory information that is copied as a value, such as the copy a printout takes along.
class CLaboratoryInformationValue : public CLaboratoryInformation
{
public:
    CLaboratoryInformationValue() = default;
    CLaboratoryInformationValue(const CLaboratoryInformationValue& other) : CLaboratoryInformation()
    {
        Copy(other);
    }
    CLaboratoryInformationValue& operator=(const CLaboratoryInformationValue& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }
};

// One field of a laboratory information as a settings item of origin 0.
class CInstrumentSettingsItemLabInfoItem : public CInstrumentSettingsItemBase
{
public:
    CInstrumentSettingsItemLabInfoItem(CLaboratoryInformation* owner, int field);

    void FromString(const std::string& text) override;
    // Only the first field's item clears, so a reset of the origin empties the owner once.
    void ResetToDefault(int instrumentType) override;
    std::string ToString() override;

private:
    CLaboratoryInformation* m_owner;
    int m_field;
};

// The instrument's own laboratory information; its fields are saved with the user settings.
class CInstrumentSettingsItemLaboratoryInformation : public CLaboratoryInformation
{
public:
    CInstrumentSettingsItemLaboratoryInformation();
    ~CInstrumentSettingsItemLaboratoryInformation() override;

private:
    std::array<std::unique_ptr<CInstrumentSettingsItemLabInfoItem>, LabInfoFieldCount> m_items;
};
