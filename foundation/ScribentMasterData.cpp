#include "foundation/ScribentMasterData.h"

#include "foundation/EnumType.h"
#include "foundation/SafeVar.h"
#include "foundation/SettingsStore.h"
#include "foundation/StringHelpers.h"
#include "platform/Profile.h"
#include "platform/Sync.h"

#include <charconv>
#include <cstdint>

namespace
{
const std::string Section = "Scribent";
const std::string SelectedPrinterEntry = "SelectedPrinter";
const std::string PrinterLayoutEntry = "PrinterLayout";
const std::string AutoPrintEntry = "AutoPrint";
const std::string PortNumberEntry = "PortNumberIP";
const std::string NoPrinter;
constexpr int DefaultAutoPrint = 1;

// The number a stored text names, with blanks around it; a sign only where one is taken.
std::optional<long long> StoredNumber(const std::string& stored, bool withSign)
{
    const std::size_t begin = stored.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    const char* first = stored.data() + begin;
    const char* last = stored.data() + stored.find_last_not_of(" \t") + 1;
    if (withSign && *first == '+')
        ++first;
    else if (!withSign && *first == '-')
        return std::nullopt;
    long long number = 0;
    const auto [at, error] = std::from_chars(first, last, number);
    // from_chars stops at anything that is not a digit.
    if (error != std::errc() || at != last)
        return std::nullopt;
    return number;
}
} // namespace

const std::string& PrinterLayoutName(ePrinterLayoutDefs layout)
{
    static const std::string names[] = {"A4", "RECIEPT"};
    CEnumType<ePrinterLayoutDefs, 2, 0> value;
    value.Set(layout);
    return names[value.Get()];
}

std::string CScribentMasterData::GetSelectedPrinter()
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    if (!store)
        return NoPrinter;
    // Another kind of store has no profile behind it.
    if (!dynamic_cast<CSettingsRegistry*>(store))
        return store->GetString(Section, SelectedPrinterEntry, NoPrinter);
    // The print thread asks at every try, and a profile may name a printer in megabytes: the name is
    // converted once per change of what the profile holds.
    struct CRead
    {
        CMutex mutex;
        CSettingsInterface* store = nullptr;
        std::uint64_t version = 0;
        std::string printer;
    };
    // Never destroyed: a thread may ask while the program ends.
    static auto* last = new CRead;
    // Taken before the reading: what that gives is at least as new.
    const std::uint64_t version = ProfileContentsVersion();
    {
        Critical lock(&last->mutex);
        if (version != 0 && last->version == version && last->store == store)
            return last->printer;
    }
    std::string printer = store->GetString(Section, SelectedPrinterEntry, NoPrinter);
    Critical lock(&last->mutex);
    last->store = store;
    last->version = version;
    last->printer = printer;
    return printer;
}

bool CScribentMasterData::SetSelectedPrinter(const std::string& printer)
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    return store && store->WriteString(Section, SelectedPrinterEntry, printer);
}

ePrinterLayoutDefs CScribentMasterData::GetPrinterLayout()
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    if (!store)
        return LAYOUT_A4;
    const std::string stored = store->GetString(Section, PrinterLayoutEntry, PrinterLayoutName(LAYOUT_A4));
    for (CEnumType<ePrinterLayoutDefs, 2, 0> layout; layout.IsValid(); layout.Increment())
    {
        if (stored == PrinterLayoutName(layout.Get()))
            return layout.Get();
    }
    WarnAboutStoredValue(Section, PrinterLayoutEntry, stored,
                         "no layout, " + PrinterLayoutName(LAYOUT_A4) + " used instead");
    return LAYOUT_A4;
}

bool CScribentMasterData::SetPrinterLayout(ePrinterLayoutDefs layout)
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    return store && store->WriteString(Section, PrinterLayoutEntry, PrinterLayoutName(layout));
}

bool CScribentMasterData::GetAutoPrint()
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    return store ? store->GetInt(Section, AutoPrintEntry, DefaultAutoPrint) != 0 : true;
}

bool CScribentMasterData::SetAutoPrint(bool autoPrint)
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    return store && store->WriteInt(Section, AutoPrintEntry, autoPrint ? 1 : 0);
}

unsigned short CScribentMasterData::GetPortNumber()
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    if (!store)
        return DefaultLisPort;
    // Read as text: the store would warn that the default port is used instead of a text that is no
    // number, while the server does not listen at all then, as GetServerPort tells.
    const std::optional<long long> number =
        StoredNumber(store->GetString(Section, PortNumberEntry, ToString(DefaultLisPort)), true);
    return number ? static_cast<unsigned short>(static_cast<unsigned long long>(*number) & 0xFFFF)
                  : DefaultLisPort;
}

std::optional<unsigned short> CScribentMasterData::GetServerPort()
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    if (!store)
        return DefaultLisPort;
    const std::string stored = store->GetString(Section, PortNumberEntry, ToString(DefaultLisPort));
    if (const std::optional<long long> port = StoredNumber(stored, false);
        port && *port >= 1 && *port <= 65535)
        return static_cast<unsigned short>(*port);
    WarnAboutStoredValue(Section, PortNumberEntry, stored,
                         "no port from 1 to 65535, the server does not listen");
    return std::nullopt;
}

bool CScribentMasterData::SetPortNumber(unsigned short port)
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    return store && store->WriteInt(Section, PortNumberEntry, port);
}

unsigned short StoredPort()
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    return masterData ? masterData->GetPortNumber() : DefaultLisPort;
}
