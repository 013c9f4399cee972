#pragma once
// Settings items: named, typed settings that register with the one settings collection and
// convert their values to and from the texts of the settings files.
#include "foundation/Collections.h"
#include "foundation/EnumType.h"
#include "foundation/InstrumentTime.h"
#include "foundation/SafeVar.h"

#include <string>

// Which settings file an item belongs to; a factory reset restores the first two only.
enum eSettingsOrigin : int
{
    SETTINGS_ORIGIN_USER = 0,
    SETTINGS_ORIGIN_INSTRUMENT = 1,
    SETTINGS_ORIGIN_FACTORY = 2,
};

// US: month first, 12-hour clock with AM/PM. EU: day first, 24-hour clock.
enum eInstrumentDateFormat : int
{
    DATE_FORMAT_US = 0,
    DATE_FORMAT_EU = 1,
};

enum eInstrumentBoolean : int
{
    INSTRUMENT_BOOLEAN_FALSE = 0,
    INSTRUMENT_BOOLEAN_TRUE = 1,
};

// The two names "FALSE" and "TRUE", indexed by eInstrumentBoolean.
const std::string* GetInstrumentBooleanNames();

// The value whose name equals the text exactly (case and blanks count), or the default.
int InstrumentBooleanFromString(const std::string& text, const std::string* names, int defaultValue);

// The text side of an item: only the settings files and the reset use it.
class CInstrumentSettingsInterface
{
public:
    virtual ~CInstrumentSettingsInterface() = default;
    virtual void FromString(const std::string& text) = 0;
    virtual void ResetToDefault(int instrumentType) = 0;
    virtual std::string ToString() = 0;
};

// Registers with CSingleton<CInstrumentSettingsCollection> before anything else of the item
// is built, so construction order is the collection's order. The collector part must stay
// the first base: the collection holds that part's address.
class CInstrumentSettingsItemBase : public CCollectorsItem<CInstrumentSettingsItemBase>,
                                    public CInstrumentSettingsInterface
{
public:
    // The key is not copied: it must outlive the item (a static text or a key table entry).
    CInstrumentSettingsItemBase(int origin, const std::string* key);
    ~CInstrumentSettingsItemBase() override = default;

    // Origin and key never change, so neither takes a lock.
    virtual const std::string* GetKey() const { return m_key; }
    int GetOrigin() const { return m_origin; }

private:
    const int m_origin;
    const std::string* const m_key;
};

class CInstrumentSettingsItemString : public CInstrumentSettingsItemBase, public CSafeVar<std::string>
{
public:
    CInstrumentSettingsItemString(int origin, const std::string* key, const std::string& defaultValue);

    // The whole text, blanks and all.
    void FromString(const std::string& text) override;
    void ResetToDefault(int instrumentType) override;
    std::string ToString() override;

private:
    const std::string m_default;
};

class CInstrumentSettingsItemBool : public CInstrumentSettingsItemBase, public CSafeVar<bool>
{
public:
    CInstrumentSettingsItemBool(int origin, const std::string* key, bool defaultValue);

    // True only for exactly "TRUE".
    void FromString(const std::string& text) override;
    void ResetToDefault(int instrumentType) override;
    // "TRUE" or "FALSE".
    std::string ToString() override;

private:
    const bool m_default;
};

// Made for unsigned short and double only.
template <class T> class CInstrumentSettingsItemValue : public CInstrumentSettingsItemBase, public CSafeVar<T>
{
public:
    CInstrumentSettingsItemValue(int origin, const std::string* key, T defaultValue);

    // The leading number of the text, as a classic-locale stream reads it; the default when
    // there is none or it does not fit. unsigned short takes "-1" as 65535.
    void FromString(const std::string& text) override;
    void ResetToDefault(int instrumentType) override;
    // Decimal digits; a double in %g form with six significant digits.
    std::string ToString() override;

private:
    const T m_default;
};

extern template class CInstrumentSettingsItemValue<unsigned short>;
extern template class CInstrumentSettingsItemValue<double>;

// Has no default: a reset keeps the time.
class CInstrumentSettingsItemTime : public CInstrumentSettingsItemBase, public CSafeVar<CInstrumentTime>
{
public:
    CInstrumentSettingsItemTime(int origin, const std::string* key, const CInstrumentTime& initial);

    // The stored form "%d%m%Y %H%M"; any text it does not parse gives the current time.
    void FromString(const std::string& text) override;
    void ResetToDefault(int instrumentType) override;
    std::string ToString() override;
};

// Values are named by a table of N texts owned elsewhere.
template <class E, int N, int W>
class CInstrumentSettingsItemEnum : public CInstrumentSettingsItemBase, public CSafeEnumType<E, N, W>
{
    using Enum = CSafeEnumType<E, N, W>;

public:
    CInstrumentSettingsItemEnum(int origin, const std::string* key, E defaultValue, const std::string* names)
        : CInstrumentSettingsItemBase(origin, key), Enum(defaultValue), m_names(names)
    {
    }

    // The first value whose name equals the text exactly; otherwise the default.
    void FromString(const std::string& text) override
    {
        const std::string copy = text;
        // The names and the default never change, so only the store needs the lock.
        E result = this->defaultValue;
        for (int i = 0; i < N; ++i)
        {
            if (m_names[i] == copy)
            {
                result = static_cast<E>(i);
                break;
            }
        }
        Enum::SetValue(result);
    }

    void ResetToDefault(int /*instrumentType*/) override { Enum::SetValue(this->defaultValue); }

    // The enumeration's own decimal form stays reachable on a const item.
    using Enum::ToString;

    // The value's name; a value outside the table gives the name of value 0.
    std::string ToString() override
    {
        const auto value = static_cast<unsigned int>(Enum::Get());
        return m_names[value < static_cast<unsigned int>(N) ? value : 0];
    }

    const std::string* GetNames() const { return m_names; }

protected:
    const std::string* const m_names;
};

class CInstrumentSettingsDateFormat : public CInstrumentSettingsItemEnum<eInstrumentDateFormat, 2, 0>
{
public:
    using CInstrumentSettingsItemEnum<eInstrumentDateFormat, 2, 0>::CInstrumentSettingsItemEnum;

    // Instrument type 1 is sold with the US format, every other edition with the European one.
    void ResetToDefault(int instrumentType) override;
};
