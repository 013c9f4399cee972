/*
 * Keeps a laboratory's eleven text fields in one array guarded by a mutex, and exposes each field
 * as a user settings item keyed "LabInfoDoc" to "LabInfoWeb". Items read and write through their
 * owner's GetField and SetField, so the settings store and direct callers share the same guarded
 * array. The settings-backed class builds one item per field in its constructor and destroys them
 * in its destructor.
 */
#include "foundation/LaboratoryInformation.h"

#include <utility>

#include "foundation/EnumType.h"
#include "foundation/SafeVar.h"

const std::string* GetLabInfoKeys()
{
    // A function-local static is built on the first call; each key's index equals its
    // eLabInfoFields value.
    static const std::string keys[LabInfoFieldCount] = {
        "LabInfoDoc", "LabInfoName", "LabInfoAddr1", "LabInfoAddr2", "LabInfoCity", "LabInfoState",
        "LabInfoZip", "LabInfoTlf",  "LabInfoFax",   "LabInfoEmail", "LabInfoWeb",
    };
    return keys;
}

void CLaboratoryInformation::Copy(const CLaboratoryInformation& source)
{
    if (&source == this)
        return;
    // Never both locks at once: copies in both directions on two threads must not deadlock.
    auto fields = [&]
    {
        Critical other(&source.m_mutex);
        return source.m_fields;
    }();
    // The fields are moved in under this object's lock only, so the strings are not copied while
    // it is held.
    Critical own(&m_mutex);
    m_fields = std::move(fields);
}

void CLaboratoryInformation::Clear()
{
    Critical lock(&m_mutex);
    for (std::string& field : m_fields)
        field.clear();
}

std::string CLaboratoryInformation::GetField(unsigned int field) const
{
    // The parameter is unsigned, so a negative field number converted to it becomes a huge value
    // and also lands here.
    if (field >= LabInfoFieldCount)
        return std::string();
    Critical lock(&m_mutex);
    return m_fields[field];
}

void CLaboratoryInformation::SetField(unsigned int field, const std::string& text)
{
    if (field >= LabInfoFieldCount)
        return;
    Critical lock(&m_mutex);
    if (&text != &m_fields[field])
        m_fields[field] = text;
}

CInstrumentSettingsItemLabInfoItem::CInstrumentSettingsItemLabInfoItem(CLaboratoryInformation* owner,
                                                                       int field)
    : CInstrumentSettingsItemBase(SETTINGS_ORIGIN_USER,
                                  &GetLabInfoKeys()[field >= 0 && field < LabInfoFieldCount ? field : 0]),
      m_owner(owner), m_field(field)
{
}

void CInstrumentSettingsItemLabInfoItem::FromString(const std::string& text)
{
    // A negative m_field becomes a huge unsigned value here, which SetField ignores.
    m_owner->SetField(static_cast<unsigned int>(m_field), text);
}

void CInstrumentSettingsItemLabInfoItem::ResetToDefault(int /*instrumentType*/)
{
    if (m_field == LAB_INFO_DOC)
        m_owner->Clear();
}

std::string CInstrumentSettingsItemLabInfoItem::ToString()
{
    return m_owner->GetField(static_cast<unsigned int>(m_field));
}

CInstrumentSettingsItemLaboratoryInformation::CInstrumentSettingsItemLaboratoryInformation()
{
    // The items register as they are made, so the fields are saved in field order.
    for (CEnumType<eLabInfoFields, LabInfoFieldCount, 0> field; field.IsValid(); field.Increment())
        m_items[field.Get()] = std::make_unique<CInstrumentSettingsItemLabInfoItem>(this, field.Get());
}

CInstrumentSettingsItemLaboratoryInformation::~CInstrumentSettingsItemLaboratoryInformation()
{
    // In field order, while the fields they stand for still exist.
    for (auto& item : m_items)
        item.reset();
}
