/*
 * Defines the process-wide instrument identity: type and name variables, interface colours, the
 * analyzer variant read from the edition file and a small common-data store. The string variable
 * locks a mutex on every access, the enum variable uses a relaxed atomic, and the common-data
 * store locks around its map. Every colour stays 0 until InitDefaultColours runs.
 */
#include "foundation/InstrumentIdentity.h"

#include "foundation/SafeVar.h"
#include "foundation/StoragePaths.h"
#include "foundation/TextFile.h"

#include <cmath>

namespace
{
constexpr COLORREF Colour(unsigned red, unsigned green, unsigned blue)
{
    // Red takes bits 0 to 7, green 8 to 15 and blue 16 to 23; Colour(255, 45, 0) gives 0x002DFF.
    return static_cast<COLORREF>(red | (green << 8) | (blue << 16));
}

// Two to the power -52: doubles that differ by no more than rounding noise are equal.
constexpr double DoubleTolerance = 2.220446049250313e-16;

const std::string ScribentName = "Scribent";
} // namespace

// Constant-initialised, so it reads 0 even to static objects made before this file's.
constinit CInstrumentVariableUnchangableEnum<eInstrumentType> InstrumentTypeVariable{INSTRUMENT_TYPE_TOLVANE};
CInstrumentVariableInstrumentName InstrumentNameVariable("None");

COLORREF HeaderBackColour = 0;
COLORREF HeaderTextColour = 0;
COLORREF AlarmTextColour = 0;
COLORREF OkTextColour = 0;
COLORREF FieldBackColour = 0;
COLORREF FieldGreyColour = 0;
COLORREF FieldTextColour = 0;
COLORREF EditTextColour = 0;
int KeyboardKeyButtonType = 0;

CInstrumentCommonDataManager InstrumentCommonDataManager;

std::string GetInstrumentTypeName(int type)
{
    static const std::string names[] = {"Tolvane Analyzer", "Pellucor Dornik", "Ostrana Nimbra COAG"};
    static const std::string none = "None";
    // Any value outside 0 to INSTRUMENT_TYPE_OSTRANA gives "None", so names is never indexed out
    // of range.
    if (type < 0 || type > INSTRUMENT_TYPE_OSTRANA)
        return none;
    return names[type];
}

eTolvaneType TolvaneTypeFromName(const std::string& text)
{
    for (CEnumType<eTolvaneType, 2, 0> value; value.IsValid(); value.Increment())
    {
        // The text is compared with each variant's name in turn, and the first exact match wins.
        if (TolvaneTypeNames[value.Get()] == text)
            return value.Get();
    }
    return TOLVANE_TYPE_STANDARD;
}

bool CInstrumentVariableUnchangableString::Equals(const std::string& value) const
{
    Critical lock(&m_mutex);
    return m_value == value;
}

std::string CInstrumentVariableUnchangableString::Get() const
{
    Critical lock(&m_mutex);
    return m_value;
}

void CInstrumentVariableUnchangableString::Set(const std::string& value)
{
    Critical lock(&m_mutex);
    m_value = value;
}

bool CInstrumentVariableUnchangableDouble::Equals(const double& value) const
{
    // The tolerance is absolute: 1.0 and 1.0 + 2^-52 count as equal, but from 2 upward
    // neighbouring doubles differ by more, so only exact equality passes.
    return std::fabs(m_value - value) <= DoubleTolerance;
}

bool IsScribentInstrument()
{
    return InstrumentNameVariable.Equals(ScribentName);
}

void InitDefaultColours()
{
    KeyboardKeyButtonType = 5;
    HeaderBackColour = Colour(247, 247, 247);
    HeaderTextColour = Colour(0, 0, 0);
    AlarmTextColour = Colour(255, 45, 0);
    OkTextColour = Colour(50, 127, 0);
    FieldBackColour = Colour(247, 247, 247);
    FieldGreyColour = Colour(192, 192, 192);
    FieldTextColour = Colour(0, 0, 0);
    EditTextColour = Colour(49, 106, 197);
}

std::string GetEditionFilePath()
{
    // Built once on first call; later calls return a copy.
    static const std::string path = GetStorageRoot() + PathSeparator + "xyz.zel";
    return path;
}

CSafeTolvaneType::CSafeTolvaneType() : CSafeEnumType<eTolvaneType, 2, 1>(TOLVANE_TYPE_STANDARD)
{
    LoadTolvaneType();
}

void CSafeTolvaneType::LoadTolvaneType()
{
    TTextFileReader reader(1000);
    if (!reader.Open(GetEditionFilePath()))
        return;
    // An empty file reads as an empty line, which names no variant.
    const std::string line = reader.ReadLine();
    // Any first line other than an exact variant name falls back to TOLVANE_TYPE_STANDARD.
    SetValue(TolvaneTypeFromName(line));
    reader.Close();
}

CInstrumentCommonDataManager::CInstrumentCommonData& CInstrumentCommonDataManager::Entry()
{
    // operator[] makes the key-0 entry with its default data on first use; it does no locking, so
    // callers must hold m_mutex.
    return m_entries[0];
}

BYTE CInstrumentCommonDataManager::GetFlag(int /*id*/)
{
    // Locked even for reading, because Entry may insert into the map.
    Critical lock(&m_mutex);
    return Entry().m_flag;
}

void CInstrumentCommonDataManager::SetFlag(BYTE flag, int /*id*/)
{
    Critical lock(&m_mutex);
    Entry().m_flag = flag;
}
