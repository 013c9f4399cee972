#include "foundation/ScribentMasterData.h"

#include "foundation/EnumType.h"
#include "foundation/SettingsStore.h"
#include "foundation/StringHelpers.h"

#include "platform/Profile.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <mutex>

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

namespace
{
// What the profile's file looked like: any write, by this program or by hand, changes it.
struct CFileLook
{
    std::string file;
    bool there = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const CFileLook&) const = default;
};

CFileLook LookAt(std::string file)
{
    CFileLook look;
    std::error_code error;
    look.modified = std::filesystem::last_write_time(file, error);
    look.there = !error;
    if (look.there)
        look.size = std::filesystem::file_size(file, error);
    look.file = std::move(file);
    return look;
}

// The chosen printer as last read, and the look of the file it was read from.
struct CPrinterRead
{
    std::mutex mutex;
    CSettingsInterface* store = nullptr;
    CFileLook look;
    std::chrono::steady_clock::time_point lookSince;
    bool settled = false;
    std::string printer;
};

CPrinterRead& PrinterRead()
{
    static CPrinterRead read;
    return read;
}
} // namespace

std::string CScribentMasterData::GetSelectedPrinter()
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    if (!store)
        return NoPrinter;
    // Another kind of store has no file to look at.
    if (!dynamic_cast<CSettingsRegistry*>(store))
        return store->GetString(Section, SelectedPrinterEntry, NoPrinter);
    const CFileLook look = LookAt(GetProfileFileName());
    CPrinterRead& read = PrinterRead();
    {
        std::lock_guard lock(read.mutex);
        if (read.settled && read.store == store && read.look == look)
            return read.printer;
    }
    std::string printer = store->GetString(Section, SelectedPrinterEntry, NoPrinter);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(read.mutex);
    if (read.store != store || !(read.look == look))
    {
        read.store = store;
        read.look = look;
        read.lookSince = now;
    }
    // The profile reads a file changed by hand within a check interval: until the look has stood
    // that long, what it gives may be from before the change.
    read.settled = now - read.lookSince >= ProfileCheckInterval;
    read.printer = printer;
    return printer;
}

void CScribentMasterData::SetSelectedPrinter(const std::string& printer)
{
    if (CSettingsInterface* store = CurrentSettingsInterface.load())
        store->WriteString(Section, SelectedPrinterEntry, printer);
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

void CScribentMasterData::SetPrinterLayout(ePrinterLayoutDefs layout)
{
    if (CSettingsInterface* store = CurrentSettingsInterface.load())
        store->WriteString(Section, PrinterLayoutEntry, PrinterLayoutName(layout));
}

bool CScribentMasterData::GetAutoPrint()
{
    CSettingsInterface* store = CurrentSettingsInterface.load();
    return store ? store->GetInt(Section, AutoPrintEntry, DefaultAutoPrint) != 0 : true;
}

void CScribentMasterData::SetAutoPrint(bool autoPrint)
{
    if (CSettingsInterface* store = CurrentSettingsInterface.load())
        store->WriteInt(Section, AutoPrintEntry, autoPrint ? 1 : 0);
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

void CScribentMasterData::SetPortNumber(unsigned short port)
{
    if (CSettingsInterface* store = CurrentSettingsInterface.load())
        store->WriteInt(Section, PortNumberEntry, port);
}

unsigned short StoredPort()
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    return masterData ? masterData->GetPortNumber() : DefaultLisPort;
}
