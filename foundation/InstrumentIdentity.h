#pragma once
// Which instrument the shared code runs in: the edition (instrument type), the program's
// name, the analyzer variant from the edition file, the default colours of the user interface
// and a small store of common instrument data.
#include "foundation/EnumType.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <map>
#include <string>

enum eInstrumentType : int
{
    INSTRUMENT_TYPE_TOLVANE = 0,
    INSTRUMENT_TYPE_PELLUCOR = 1,
    INSTRUMENT_TYPE_OSTRANA = 2,
};

enum eTolvaneType : int
{
    TOLVANE_TYPE_STANDARD = 0,
    TOLVANE_TYPE_VELKO = 1,
};

// Indexed by eTolvaneType. Inline, so it is made before the static objects of any file that
// includes this header.
inline const std::string TolvaneTypeNames[2] = {"Standard", "Velko"};

// "Tolvane Analyzer", "Pellucor Dornik", "Ostrana Nimbra COAG"; "None" for any other value.
// Analyzers name their type with the same texts in their LIS header.
std::string GetInstrumentTypeName(int type);

// The variant whose name equals the text exactly; 0 ("Standard") when none does.
eTolvaneType TolvaneTypeFromName(const std::string& text);

// Read-only instrument values, each answering whether it equals a given value.
template <class T> class CInstrumentVariableUnchangableBase
{
public:
    virtual ~CInstrumentVariableUnchangableBase() = default;
    virtual bool Equals(const T& value) const = 0;
};

class CInstrumentVariableUnchangableString : public CInstrumentVariableUnchangableBase<std::string>
{
public:
    explicit CInstrumentVariableUnchangableString(const std::string& value) : m_value(value) {}

    // Same length and same bytes; case counts.
    bool Equals(const std::string& value) const override;
    std::string Get() const;

protected:
    void Set(const std::string& value);

private:
    mutable CMutex m_mutex;
    std::string m_value;
};

class CInstrumentVariableInstrumentName : public CInstrumentVariableUnchangableString
{
public:
    using CInstrumentVariableUnchangableString::CInstrumentVariableUnchangableString;

    // Only the main instrument window names the program, once, before other threads start.
    void SetName(const std::string& name) { Set(name); }
};

class CInstrumentVariableUnchangableDouble : public CInstrumentVariableUnchangableBase<double>
{
public:
    explicit CInstrumentVariableUnchangableDouble(double value) : m_value(value) {}

    // Equal within 2^-52, absolute.
    bool Equals(const double& value) const override;
    double Get() const { return m_value; }

private:
    const double m_value;
};

template <class E> class CInstrumentVariableUnchangableEnum : public CInstrumentVariableUnchangableBase<E>
{
public:
    constexpr explicit CInstrumentVariableUnchangableEnum(E value) : m_value(static_cast<int>(value)) {}

    bool Equals(const E& value) const override { return static_cast<int>(value) == Get(); }

    // Read from every thread as a plain integer to pick an edition's tables.
    int Get() const { return m_value.load(std::memory_order_relaxed); }
    void Set(E value) { m_value.store(static_cast<int>(value), std::memory_order_relaxed); }

private:
    std::atomic<int> m_value;
};

// 0 for the whole run; the main instrument window stores 0 again before threads start.
extern CInstrumentVariableUnchangableEnum<eInstrumentType> InstrumentTypeVariable;
// "None" until the main instrument window names the program "Scribent".
extern CInstrumentVariableInstrumentName InstrumentNameVariable;

// True once the instrument name is exactly "Scribent".
bool IsScribentInstrument();

// Red in the low byte, then green, then blue.
using COLORREF = DWORD;

extern COLORREF HeaderBackColour;
extern COLORREF HeaderTextColour;
extern COLORREF AlarmTextColour;
extern COLORREF OkTextColour;
extern COLORREF FieldBackColour;
extern COLORREF FieldGreyColour;
extern COLORREF FieldTextColour;
extern COLORREF EditTextColour;
// The user-button type whose inset flag the on-screen keyboard consults for its keys.
extern int KeyboardKeyButtonType;

// Set by the main instrument window before the first view is built.
void InitDefaultColours();

// "d:/xyz.zel".
std::string GetEditionFilePath();

// The analyzer variant, read from the edition file when first made; reached as
// CSingleton<CSafeTolvaneType>.
class CSafeTolvaneType : public CSafeEnumType<eTolvaneType, 2, 1>
{
public:
    CSafeTolvaneType();

    // A missing file keeps the value; otherwise the first line decides (only "Velko" gives 1).
    void LoadTolvaneType();
};

class CInstrumentCommonDataManager
{
public:
    class CInstrumentCommonData
    {
    public:
        virtual ~CInstrumentCommonData() = default;

        int m_data[6] = {0, 400, 400, 400, 0, 0};
        BYTE m_flag = 0;
    };

    CInstrumentCommonDataManager() = default;
    virtual ~CInstrumentCommonDataManager() = default;
    CInstrumentCommonDataManager(const CInstrumentCommonDataManager&) = delete;
    CInstrumentCommonDataManager& operator=(const CInstrumentCommonDataManager&) = delete;

    // Both work on the entry with key 0, made on first use; the id is not looked at.
    BYTE GetFlag(int id);
    void SetFlag(BYTE flag, int id);

private:
    CInstrumentCommonData& Entry();

    std::map<int, CInstrumentCommonData> m_entries;
    CMutex m_mutex;
};

extern CInstrumentCommonDataManager InstrumentCommonDataManager;
