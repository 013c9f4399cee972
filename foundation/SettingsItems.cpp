#include "foundation/SettingsItems.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCollection.h"
#include "foundation/StringHelpers.h"

#include <locale>
#include <sstream>

const std::string* GetInstrumentBooleanNames()
{
    static const std::string names[2] = {"FALSE", "TRUE"};
    return names;
}

int InstrumentBooleanFromString(const std::string& text, const std::string* names, int defaultValue)
{
    if (!names)
        return defaultValue;
    for (CEnumType<eInstrumentBoolean, 2, 0> value; value.IsValid(); value.Increment())
    {
        if (names[value.Get()] == text)
            return value.Get();
    }
    return defaultValue;
}

CInstrumentSettingsItemBase::CInstrumentSettingsItemBase(int origin, const std::string* key)
    : CCollectorsItem<CInstrumentSettingsItemBase>(this,
                                                   CSingleton<CInstrumentSettingsCollection>::Instance()),
      m_origin(origin), m_key(key)
{
}

CInstrumentSettingsItemString::CInstrumentSettingsItemString(int origin, const std::string* key,
                                                             const std::string& defaultValue)
    : CInstrumentSettingsItemBase(origin, key), CSafeVar<std::string>(defaultValue), m_default(defaultValue)
{
}

void CInstrumentSettingsItemString::FromString(const std::string& text)
{
    Set(text);
}

void CInstrumentSettingsItemString::ResetToDefault(int /*instrumentType*/)
{
    Set(m_default);
}

std::string CInstrumentSettingsItemString::ToString()
{
    return Get();
}

CInstrumentSettingsItemBool::CInstrumentSettingsItemBool(int origin, const std::string* key,
                                                         bool defaultValue)
    : CInstrumentSettingsItemBase(origin, key), CSafeVar<bool>(defaultValue), m_default(defaultValue)
{
}

void CInstrumentSettingsItemBool::FromString(const std::string& text)
{
    Set(text == GetInstrumentBooleanNames()[INSTRUMENT_BOOLEAN_TRUE]);
}

void CInstrumentSettingsItemBool::ResetToDefault(int /*instrumentType*/)
{
    Set(m_default);
}

std::string CInstrumentSettingsItemBool::ToString()
{
    const bool value = Get();
    return GetInstrumentBooleanNames()[value ? INSTRUMENT_BOOLEAN_TRUE : INSTRUMENT_BOOLEAN_FALSE];
}

template <class T>
CInstrumentSettingsItemValue<T>::CInstrumentSettingsItemValue(int origin, const std::string* key,
                                                              T defaultValue)
    : CInstrumentSettingsItemBase(origin, key), CSafeVar<T>(defaultValue), m_default(defaultValue)
{
}

template <class T> void CInstrumentSettingsItemValue<T>::FromString(const std::string& text)
{
    std::istringstream stream(text);
    // A user's locale with digit grouping or a decimal comma must not change what a file means.
    stream.imbue(std::locale::classic());
    T read = m_default;
    // A failed read stores 0 or the type's limit in the variable, so only a good read counts.
    // For unsigned short the stream takes a leading minus and negates modulo 65536.
    if (!(stream >> read))
        read = m_default;
    this->Set(read);
}

template <class T> void CInstrumentSettingsItemValue<T>::ResetToDefault(int /*instrumentType*/)
{
    this->Set(m_default);
}

template <class T> std::string CInstrumentSettingsItemValue<T>::ToString()
{
    return ::ToString(this->Get());
}

template class CInstrumentSettingsItemValue<unsigned short>;
template class CInstrumentSettingsItemValue<double>;

CInstrumentSettingsItemTime::CInstrumentSettingsItemTime(int origin, const std::string* key,
                                                         const CInstrumentTime& initial)
    : CInstrumentSettingsItemBase(origin, key), CSafeVar<CInstrumentTime>(initial)
{
}

void CInstrumentSettingsItemTime::FromString(const std::string& text)
{
    // The parse leaves the time alone when it refuses the text, so a text of the wrong length
    // or with impossible fields gives the current time, and the item stays usable.
    CInstrumentTime time;
    time.FromString(text);
    Set(time);
}

void CInstrumentSettingsItemTime::ResetToDefault(int /*instrumentType*/) {}

std::string CInstrumentSettingsItemTime::ToString()
{
    const CInstrumentTime time = Get();
    return time.ToString();
}

void CInstrumentSettingsDateFormat::ResetToDefault(int instrumentType)
{
    SetValue(instrumentType == INSTRUMENT_TYPE_PELLUCOR ? DATE_FORMAT_US : DATE_FORMAT_EU);
}
