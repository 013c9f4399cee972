#include "foundation/ScribentMasterData.h"

#include "foundation/EnumType.h"
#include "foundation/SettingsStore.h"

namespace
{
const std::string Section = "Scribent";
const std::string SelectedPrinterEntry = "SelectedPrinter";
const std::string PrinterLayoutEntry = "PrinterLayout";
const std::string AutoPrintEntry = "AutoPrint";
const std::string PortNumberEntry = "PortNumberIP";
const std::string NoPrinter;
constexpr int DefaultAutoPrint = 1;
constexpr int DefaultPortNumber = 3842;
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
    return store ? store->GetString(Section, SelectedPrinterEntry, NoPrinter) : NoPrinter;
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
        return DefaultPortNumber;
    return static_cast<unsigned short>(store->GetInt(Section, PortNumberEntry, DefaultPortNumber) & 0xFFFF);
}

void CScribentMasterData::SetPortNumber(unsigned short port)
{
    if (CSettingsInterface* store = CurrentSettingsInterface.load())
        store->WriteInt(Section, PortNumberEntry, port);
}
