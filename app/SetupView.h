#pragma once
// The Setup view: the program's own settings, each a button with its name beside its current value
// (the server's port, automatic printing, the printer, the printout layout), the software version
// below them and Done back to Home. Every press writes the profile at once and every showing reads
// it afresh: the view keeps no copy. A value the profile did not take is told in a box, captioned
// with the item's name, as Setup's other refusals are.
#include "app/FunctionColumns.h"
#include "app/ViewCommand.h"
#include "platform/Sync.h"
#include "texts/TextIds.h"
#include "ui/CommandThread.h"
#include "ui/ViewHeader.h"

#include <string>

enum eScribentSetupItems : int
{
    SETUP_ITEM_IP_PORT,
    SETUP_ITEM_PRINT_NEW_RESULTS,
    SETUP_ITEM_PRINTER,
    SETUP_ITEM_LAYOUT
};
inline constexpr int ScribentSetupItemCaptions[4] = {TextIpPort, TextPrintNewResults, TextPrinter,
                                                     TextLayout};

// The footer row: its button and its caption text id.
enum eScribentSetupFooterBtn : int
{
    SETUP_FOOTER_DONE
};
inline constexpr int ScribentSetupFooterCaptions[1] = {TextDone};

using CScribentSetupColumn =
    CUIFunctionColumnType1<eScribentSetupItems, 4, CFieldBtnBase<CTextField>, CFunctionBtn, 1>;

class CUIScribentSetup : public CUIBase,
                         public CInstrumentLanguage::CColonAdder,
                         public CScribentSetupColumn,
                         public CUIFooterBtn<eScribentSetupFooterBtn, 1>
{
public:
    void CreateUi(CInstrumentViewInterface* view);
    // The items in the upper seven eighths of the content, the version line in the row below.
    void LayoutUi(const RECT& content, int rowUnit, const RECT& footer);

    // "Software v." and the executable's time stamp.
    CFieldBtnBase<CTextField> versionLine;
};

class CInstrumentViewScribentSetup : public CInstrumentViewBase<CInstrumentViewScribentSetup>,
                                     public CUIHeader,
                                     public CUIScribentSetup,
                                     public CWinCmd2Thread
{
public:
    CInstrumentViewScribentSetup(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                                 CLogClient* logClient);
    ~CInstrumentViewScribentSetup() override;

    // Stores a port confirmed on the keyboard, reads the version, refreshes the values.
    void Show() override;
    void Layout(const RECT& rect) override;

    bool OnIpPort(WPARAM* wParam, LPARAM* lParam);
    bool OnPrintNewResults(WPARAM* wParam, LPARAM* lParam);
    // Asks the print system on the check thread and shows beside Printer that it asks; the window
    // goes on meanwhile.
    bool OnPrinter(WPARAM* wParam, LPARAM* lParam);
    // Posted by the check thread with the answer: the print dialog, or a box that says why not.
    bool OnPrinterChecked(WPARAM* wParam, LPARAM* lParam);
    bool OnLayout(WPARAM* wParam, LPARAM* lParam);
    bool OnDone(WPARAM* wParam, LPARAM* lParam);

    // Writes the four values as the profile holds them now; the printer's says that the print
    // system is asked while it is.
    void Refresh();
    // Writes the port the keyboard confirmed; an empty text (nothing confirmed) writes nothing. False
    // when the profile did not take it.
    bool StorePortEntry(const std::string& typed);
    // Sets the version line from the executable's last-write time; false, leaving the line as it
    // was, when the file cannot be read.
    bool ReadVersion(const std::string& executablePath);

    std::string GetValueText(eScribentSetupItems item) { return GetValueField(item).GetText(); }
    CFunctionBtn& GetSetupButton(eScribentSetupItems item) { return GetItemButton(item); }

    // The check thread: whether the print system answers within the bound.
    void Execute(int first, int second) override;

    // The notification code of the posted command that brings the print system's answer.
    static constexpr WORD PrinterCheckedCode = 0x7F02;

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    // Puts the stored port into the keyboard's port entry and opens the keyboard on it; the
    // keyboard returns here.
    void OpenPortKeyboard();
    // The port text the keyboard confirmed since OpenPortKeyboard, taken once; empty without one.
    std::string TakePortEntry();
    // A box that says why the item's value was not stored.
    void TellNotStored(eScribentSetupItems item);

    // A press on Printer while the print system is asked waits for the same answer.
    bool m_checkingPrinter = false;
    // Where the check thread posts its answer, and the answer; under checkMutex.
    struct CPrinterCheck
    {
        HWND view = nullptr;
        WPARAM answered = 0;
        bool answers = false;
        std::string reason;
    };
    CMutex checkMutex;
    CPrinterCheck printerCheck;
};
