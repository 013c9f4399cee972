#pragma once
// The Home view: where analyzers must connect (the PC's IPv4 address and the server's port), and
// the owner of the result server, which it brings in line with the stored port each time it is
// shown. Its footer opens History, Setup and the LIS log.
//
// How a screen is made, with Home as the example (docs/architecture.md, "Adding a screen", lists
// the files it touches):
// - app/<Name>View.h declares the footer row's enumeration with its caption text ids, the view's
//   functor (in ui/ViewFunctor.h instead when the main instrument window opens or binds it), the
//   user-interface half CUI<Name> (CUIBase, its fields, a CUIFooterBtn<footer, N> base for a row
//   of footer buttons, CreateUi and LayoutUi) and the view, derived from CInstrumentViewBase<view>,
//   the interfaces it implements, CUIHeader and CUI<Name>, in this order;
// - OnCreate calls the base OnCreate first, then creates the header with the title's text id and
//   the half, then binds each button to its command; Layout calls the base Layout, then lays out
//   the header and the half on the shared grid;
// - one line in app/Views.cpp registers it; that list's order is the order of building.
#include "app/ViewCommand.h"
#include "texts/TextIds.h"
#include "ui/Fields.h"
#include "ui/ViewHeader.h"

#include <string>

// The footer row: its buttons and their caption text ids.
enum eScribentHomeFooterBtn : int
{
    HOME_FOOTER_HISTORY,
    HOME_FOOTER_SETTINGS,
    HOME_FOOTER_LIS_LOG
};
inline constexpr int ScribentHomeFooterCaptions[3] = {TextHistory, TextSettings, TextLisLog};

class CPrintQueue;

// Ends every connection of the current server and stops its listening, so that nothing more is
// acknowledged; the server stays the Home view's to delete. Harmless without a server or when it
// has stopped already.
void StopScribentSystem();

class CUIScribentHome : public CUIBase, public CUIFooterBtn<eScribentHomeFooterBtn, 3>
{
public:
    // The lines, then the footer row.
    void CreateUi(CInstrumentViewInterface* view);
    // The server text in the content less three rows at its top and bottom, the wait lines below
    // it, the refusal lines below them and the put-back lines below those, each text that is shown
    // right below the last one shown; the footer row in the footer band.
    void LayoutUi(const CViewGrid& grid);
    // Gives each text the height its lines take at their pitch, counted at the width it gets, the
    // wait lines below the server text's last line; after a text changed and at every layout. The
    // lines stay inside the content: more than fit below the server text's usual place move the
    // whole block up.
    void PlaceTexts();

    // Where the server listens, or that it does not.
    CTextField serverText;
    // Under it: results that wait for the printer, and why; empty while none waits. The printer's
    // name shows whole, broken over lines where it is wider than one, and cut in its middle where
    // even so it would not fit.
    CTextField printWaitText;
    // Under that: why analyzers are answered "not ready"; empty while results are taken.
    CTextField refusalText;
    // Last: that the state folder went while the program ran and its journal and lock were put back;
    // from then until the program ends, so the user sees it when they come to the PC.
    CTextField putBackText;

private:
    // The room a text below the server's takes: two lines at their pitch, or as many as it has;
    // none while it is empty.
    LONG LinesHeight(CTextField& field) const;

    // The server text's heading, address and port.
    static constexpr int ServerTextLines = 3;
    // Where the server text's lines stand, as many as it has.
    RECT m_serverArea{};
    RECT m_content{};
    int m_waitPitch = 0;
};

class CInstrumentViewScribentHome : public CInstrumentViewBase<CInstrumentViewScribentHome>,
                                    public CUIHeader,
                                    public CUIScribentHome
{
public:
    CInstrumentViewScribentHome(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                                CLogClient* logClient);
    // Deletes the server, closing every connection.
    ~CInstrumentViewScribentHome() override;

    // Brings the server in line with the stored port, then tells where it listens; a stored text
    // that names no port (1 to 65535) leaves no server.
    void Show() override;
    // Keeps the lines about results that wait for the printer or are refused up to date.
    void OnTick1s() override;
    void Layout(const RECT& rect) override;

    // Keeps a server made for this port that listens, has one that could not open its port try
    // again at once (it tries by itself as well), and replaces a server made for another port.
    void RecreateScribentSystem(unsigned short port);
    // The shell's print queue, whose waiting printouts the wait line tells of; without one it tells
    // none. Set on the user-interface thread; the queue outlives the view.
    void SetPrintQueue(CPrintQueue* queue);

    bool OnHistory(WPARAM* wParam, LPARAM* lParam);
    bool OnSettings(WPARAM* wParam, LPARAM* lParam);
    bool OnLisLog(WPARAM* wParam, LPARAM* lParam);
    // Posted by the server once a try of its own listens: Home's text follows if it is shown, and
    // the standard output says it in any case.
    bool OnServerListens(WPARAM* wParam, LPARAM* lParam);

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    // The first usable IPv4 address of the machine's table, "(unknown)" without one.
    std::string FindAddress();
    // Tells the person who started the program, on its standard output, when the server starts
    // or stops listening, or that the stored port names none; once per change.
    void Announce(bool listening, bool named, unsigned short port, const std::string& address);
    // Stops and deletes the current server, if any.
    void DeleteScribentSystem();

    // The lines about results that wait for the printer or are refused, and about the state folder
    // put back, when they changed.
    void ShowPrintWait();

    std::string m_announced;
    const UINT m_listensCommandId;
    CPrintQueue* m_printQueue = nullptr;
};
