#include "app/SetupView.h"

#include "app/KeyboardView.h"
#include "app/ServerApp.h"
#include "foundation/FileInfo.h"
#include "foundation/InstrumentTime.h"
#include "foundation/OutsideText.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/StringHelpers.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "platform/Profile.h"
#include "print/PrivatePrint.h"
#include "texts/TextIds.h"
#include "ui/KeyboardItems.h"
#include "ui/ViewFunctor.h"

#include <cmath>
#include <cstdlib>

namespace
{
// The port being typed on the keyboard: empty except from IP Port until Setup shows again, so an
// opening from Home stores nothing.
CKeyboardItemPortIP PortEntryItem(TextIpPort, &SetupViewFunctor);

CScribentMasterData* MasterData()
{
    return CSingleton<CScribentMasterData>::Instance();
}

bool StoredAutoPrint()
{
    CScribentMasterData* settings = MasterData();
    return settings ? settings->GetAutoPrint() : true;
}

ePrinterLayoutDefs StoredLayout()
{
    CScribentMasterData* settings = MasterData();
    return settings ? settings->GetPrinterLayout() : LAYOUT_A4;
}
} // namespace

void CUIScribentSetup::CreateUi(CInstrumentViewInterface* view)
{
    CScribentSetupColumn::Create(view, nullptr, ScribentSetupItemCaptions);
    // Names of printers often differ only at their end ("...-Upstairs-West", "...-Upstairs-East"):
    // one too wide keeps both ends, and is cut in its middle.
    GetValueField(SETUP_ITEM_PRINTER).SetCutsInTheMiddle(true);
    versionLine.Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                       CValueFont::Instance().GetFont(), FunctionColumnBackColour, RGB(0, 0, 0), 0,
                       GetViewBackGroundPainter(view));
    CUIFooterBtn<eScribentSetupFooterBtn, 1>::Create(view, nullptr, ScribentSetupFooterCaptions);
}

void CUIScribentSetup::LayoutUi(const RECT& content, int rowUnit, const RECT& footer)
{
    const int height = RectHeight(content);
    const double share = height != 0 ? double(rowUnit) / height : 0.0;
    RECT items = content;
    items.bottom = items.top + int(std::trunc(height * 7 * share));
    RECT version = content;
    version.top = items.bottom;
    version.bottom = version.top + int(std::trunc(height * share));
    LayoutWithMargins(items, 50, 7, 3);
    versionLine.SetRect(version);
    CUIFooterBtn<eScribentSetupFooterBtn, 1>::LayoutWide(footer);
}

CInstrumentViewScribentSetup::CInstrumentViewScribentSetup(CInstrumentBase* host,
                                                           CCartridgeMonitorInterface* opticsModule,
                                                           CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewScribentSetup>(host, opticsModule, logClient, "ScribentSetup")
{
}

CInstrumentViewScribentSetup::~CInstrumentViewScribentSetup()
{
    // The check thread reaches this view's answer: it is waited for first.
    StopAndWait();
}

int CInstrumentViewScribentSetup::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewScribentSetup>::OnCreate(cs);
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextSettings);
    CreateUi(this);
    RegisterCommand(GetItemButton(SETUP_ITEM_IP_PORT).GetControlId(),
                    &CInstrumentViewScribentSetup::OnIpPort);
    RegisterCommand(GetItemButton(SETUP_ITEM_PRINT_NEW_RESULTS).GetControlId(),
                    &CInstrumentViewScribentSetup::OnPrintNewResults);
    RegisterCommand(GetItemButton(SETUP_ITEM_PRINTER).GetControlId(),
                    &CInstrumentViewScribentSetup::OnPrinter);
    RegisterCommand(UINT(MAKEWPARAM(GetItemButton(SETUP_ITEM_PRINTER).GetControlId(), PrinterCheckedCode)),
                    &CInstrumentViewScribentSetup::OnPrinterChecked);
    RegisterCommand(GetItemButton(SETUP_ITEM_LAYOUT).GetControlId(), &CInstrumentViewScribentSetup::OnLayout);
    RegisterCommand(GetButtonId(SETUP_FOOTER_DONE), &CInstrumentViewScribentSetup::OnDone);
    return result;
}

void CInstrumentViewScribentSetup::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewScribentSetup>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi(ViewGrid.ContentRect, ViewGrid.RowUnit, ViewGrid.FooterRect);
}

void CInstrumentViewScribentSetup::Show()
{
    if (m_logClient)
        m_logClient->Message(std::string("Date and time is ") + __DATE__ + ", " + __TIME__);
    ReadVersion(ExecutablePath);
    const bool portStored = StorePortEntry(TakePortEntry());
    Refresh();
    if (m_hWnd)
        ShowWindow(SW_SHOWNORMAL);
    // Over Setup, which shows the port that stayed.
    if (!portStored)
        TellNotStored(SETUP_ITEM_IP_PORT);
}

bool CInstrumentViewScribentSetup::ReadVersion(const std::string& executablePath)
{
    CFileInfoArray files;
    const int index = files.AddPath(executablePath);
    if (index < 0)
        return false;
    const CTime written = files.GetLastWriteTime(unsigned(index));
    const std::string stamp = FormatFileTimeStamp(&written);
    if (m_logClient)
        m_logClient->Message("BuildDateTime = " + executablePath + ", " + stamp);
    // The version reads alike in every language.
    versionLine.SetText(CInstrumentLanguageDefault().GetText(TextSoftwareVersion) + " " + stamp);
    return true;
}

bool CInstrumentViewScribentSetup::StorePortEntry(const std::string& typed)
{
    if (typed.empty())
        return true;
    // The keyboard let through only a valid port; its number as the keyboard read it.
    const unsigned short port = static_cast<unsigned short>(std::strtol(typed.c_str(), nullptr, 10));
    CScribentMasterData* settings = MasterData();
    return settings && settings->SetPortNumber(port);
}

void CInstrumentViewScribentSetup::TellNotStored(eScribentSetupItems item)
{
    // The store has logged it; the reason is the profile's, kept for this thread's last write. The
    // path stands in quotes, as the log line has it: a path may hold blanks and colons.
    MessageBox(this,
               "The value was not stored in the profile \"" + ScreenName(GetProfileFileName()) +
                   "\": " + ScreenName(GetProfileWriteFailure()) + ".",
               GetText(ScribentSetupItemCaptions[item]), MB_OK | MB_ICONERROR);
}

void CInstrumentViewScribentSetup::Refresh()
{
    GetValueField(SETUP_ITEM_IP_PORT).SetText(ToString(int(StoredPort())));
    GetValueField(SETUP_ITEM_PRINT_NEW_RESULTS).SetText(GetText(StoredAutoPrint() ? TextYes : TextNo));
    CScribentMasterData* settings = MasterData();
    // While the print system is asked, Printer shows that it is at work.
    GetValueField(SETUP_ITEM_PRINTER)
        .SetText(m_checkingPrinter ? GetText(TextAskingPrintSystem)
                                   : ScreenName(settings ? settings->GetSelectedPrinter() : std::string()));
    GetValueField(SETUP_ITEM_LAYOUT)
        .SetText(GetText(StoredLayout() == LAYOUT_RECEIPT ? TextReceipt : TextA4));
}

bool CInstrumentViewScribentSetup::OnIpPort(WPARAM*, LPARAM*)
{
    OpenPortKeyboard();
    return true;
}

bool CInstrumentViewScribentSetup::OnPrintNewResults(WPARAM*, LPARAM*)
{
    const bool current = StoredAutoPrint();
    CScribentMasterData* settings = MasterData();
    const bool stored = settings && settings->SetAutoPrint(!current);
    Refresh();
    if (!stored)
        TellNotStored(SETUP_ITEM_PRINT_NEW_RESULTS);
    return true;
}

bool CInstrumentViewScribentSetup::OnPrinter(WPARAM*, LPARAM*)
{
    if (m_checkingPrinter)
        return true;
    // The dialog asks the print system without a bound; one that hangs would freeze the window.
    // The bounded question goes first, on a thread of its own: the window answers clicks while a
    // hung print system keeps it waiting.
    // The last check's thread has posted its answer by now and only ends.
    StopAndWait();
    {
        Critical lock(&checkMutex);
        printerCheck = CPrinterCheck{
            m_hWnd, WPARAM(MAKEWPARAM(GetItemButton(SETUP_ITEM_PRINTER).GetControlId(), PrinterCheckedCode)),
            false, std::string()};
    }
    if (Start(0, 0) == nullptr)
    {
        if (m_logClient)
            m_logClient->Error("The print system cannot be asked: no thread for the question");
        MessageBox(this, GetText(TextWorkCannotStartTryAgain), GetText(TextPrinter), MB_OK | MB_ICONERROR);
        return true;
    }
    m_checkingPrinter = true;
    Refresh();
    return true;
}

void CInstrumentViewScribentSetup::Execute(int, int)
{
    HWND view = nullptr;
    WPARAM answered = 0;
    {
        Critical lock(&checkMutex);
        view = printerCheck.view;
        answered = printerCheck.answered;
    }
    const bool answers = PrintSystemAnswers(PrintSystemCheckTimeout);
    {
        Critical lock(&checkMutex);
        printerCheck.answers = answers;
        // The reason is kept per thread: it is taken here.
        printerCheck.reason = answers ? std::string() : GetLastPrintError();
    }
    ::PostMessage(view, WM_COMMAND, answered, 0);
}

bool CInstrumentViewScribentSetup::OnPrinterChecked(WPARAM*, LPARAM*)
{
    m_checkingPrinter = false;
    StopAndWait();
    Refresh();
    bool answers = false;
    std::string reason;
    {
        Critical lock(&checkMutex);
        answers = printerCheck.answers;
        reason = printerCheck.reason;
    }
    // Left meanwhile: neither the dialog nor a box opens over another view.
    if (!IsWindowVisible())
    {
        if (m_logClient)
            m_logClient->Message(
                "The print dialog was not opened: Setup was left before the print system answered");
        return true;
    }
    if (!answers)
    {
        if (m_logClient)
            m_logClient->Warning("The print dialog was not opened: " + reason);
        MessageBox(this, "The printer cannot be chosen now: " + ScreenName(reason) + ".",
                   GetText(TextPrinter), MB_OK | MB_ICONERROR);
        return true;
    }
    // The job only lends its dialog: nothing is printed, and its end lets go of the dialog's printer.
    CPrivatePrint job;
    bool stored = true;
    if (job.SelectPrinter(nullptr) == CPrivatePrint::PrintOk)
    {
        CScribentMasterData* settings = MasterData();
        stored = settings && settings->SetSelectedPrinter(job.GetPrinterName());
    }
    Refresh();
    if (!stored)
        TellNotStored(SETUP_ITEM_PRINTER);
    return true;
}

bool CInstrumentViewScribentSetup::OnLayout(WPARAM*, LPARAM*)
{
    CEnumType<ePrinterLayoutDefs, 2, 1> layout(StoredLayout());
    layout.Increment();
    CScribentMasterData* settings = MasterData();
    const bool stored = settings && settings->SetPrinterLayout(layout.Get());
    Refresh();
    if (!stored)
        TellNotStored(SETUP_ITEM_LAYOUT);
    return true;
}

bool CInstrumentViewScribentSetup::OnDone(WPARAM*, LPARAM*)
{
    HomeViewFunctor.Open();
    return true;
}

void CInstrumentViewScribentSetup::OpenPortKeyboard()
{
    PortEntryItem.SetValue(ToString(int(StoredPort())));
    KeyboardViewFunctor.OpenWith(PortEntryItem);
}

std::string CInstrumentViewScribentSetup::TakePortEntry()
{
    const std::string typed = PortEntryItem.GetValue();
    PortEntryItem.Clear();
    return typed;
}
