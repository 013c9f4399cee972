#include "app/HomeView.h"

#include "app/HistoryView.h"
#include "app/LisLogView.h"
#include "app/ResultIntake.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/Log.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/StringHelpers.h"
#include "lis/IpHelper.h"
#include "lis/ResultServer.h"
#include "platform/Sockets.h"
#include "print/PrintQueue.h"
#include "texts/TextIds.h"
#include "ui/InstrumentFont.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>

namespace
{
// The tables have no text for a server that could not open its port.
const std::string ServerNotActiveOnText = "Server not active on";
const std::string UnknownAddress = "(unknown)";

// The port the stored text names exactly; none when it names no port.
std::optional<unsigned short> ServerPort()
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    return masterData ? masterData->GetServerPort() : std::optional<unsigned short>(DefaultLisPort);
}

bool IsListening(CScribentSystem* server)
{
    // The media has a listener exactly while it is open.
    return server != nullptr && server->GetListeningPort() != 0;
}

// Why the server does not listen on its port, as the user can act on it.
int NotListeningReason(CScribentSystem* server)
{
    const int error = server ? server->GetOpenError() : 0;
    if (IsSocketAddressInUse(error))
        return TextPortInUseTryingAgain;
    if (IsSocketAccessDenied(error))
        return TextPortNotAllowedTryingAgain;
    return TextPortNotOpenedTryingAgain;
}
} // namespace

CInstrumentViewScribentHome::CInstrumentViewScribentHome(CInstrumentBase* host,
                                                         CCartridgeMonitorInterface* opticsModule,
                                                         CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewScribentHome>(host, opticsModule, logClient, "ScribentHome"),
      m_listensCommandId(UINT(TakeNextControlId()))
{
}

void StopScribentSystem()
{
    CScribentSystem* server = CurrentScribentSystem.load();
    if (IsListening(server) || (server && server->IsRetrying()))
        server->Stop();
}

CInstrumentViewScribentHome::~CInstrumentViewScribentHome()
{
    DeleteScribentSystem();
}

void CUIScribentHome::CreateUi(CInstrumentViewInterface* view)
{
    serverText.Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                      CHeadingFont::Instance().GetFont(), FieldBackColour, FieldTextColour, 0,
                      GetViewBackGroundPainter(view));
    printWaitText.Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                         CTitleFont::Instance().GetFont(), FieldBackColour, FieldTextColour, 0,
                         GetViewBackGroundPainter(view));
    // A printer's name is one word, often wider than the line: it goes on over the next line rather
    // than lose its end, its quote and the colon after it.
    printWaitText.SetBreakWords(true);
    refusalText.Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                       CTitleFont::Instance().GetFont(), FieldBackColour, FieldTextColour, 0,
                       GetViewBackGroundPainter(view));
    putBackText.Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                       CTitleFont::Instance().GetFont(), FieldBackColour, FieldTextColour, 0,
                       GetViewBackGroundPainter(view));
    CUIFooterBtn::Create(view, nullptr, ScribentHomeFooterCaptions);
}

void CUIScribentHome::LayoutUi(const CViewGrid& grid)
{
    m_content = grid.ContentRect;
    m_serverArea = grid.ContentRect;
    m_serverArea.top += 3 * grid.RowUnit;
    m_serverArea.bottom -= 3 * grid.RowUnit;
    // The wait lines are one paragraph: a line of the font and a little leading apart, not a row of
    // the screen.
    m_waitPitch = std::min(grid.RowUnit, std::abs(InstrumentFontTypeHeight(1)) * 9 / 8);
    PlaceTexts();
    LayoutWide(grid.FooterRect);
}

void CUIScribentHome::PlaceTexts()
{
    // A field counts its text's lines at the width it had when the text was set. Home is shown,
    // and tells of the printouts that waited at the start, before the window has its real size,
    // so each field takes its width first and its lines are counted at it.
    for (CTextField* field : {&serverText, &printWaitText, &refusalText, &putBackText})
    {
        RECT wide = field->GetRect();
        if (wide.left == m_serverArea.left && wide.right == m_serverArea.right)
            continue;
        wide.left = m_serverArea.left;
        wide.right = m_serverArea.right;
        field->SetRect(wide);
    }
    // The server text's heading, address and port share its area; a line more goes on below them at
    // their pitch, and the wait lines move down with it.
    const int lines = serverText.GetWrappedLineCount();
    RECT server = m_serverArea;
    if (lines > ServerTextLines)
        server.bottom += (lines - ServerTextLines) * (RectHeight(m_serverArea) / ServerTextLines);
    // The wait, refusal and put-back texts follow each other, each in room for two lines at their
    // pitch, or for as many as it has; a text that says nothing takes no room, so that no gap opens
    // where it would stand.
    CTextField* const below[] = {&printWaitText, &refusalText, &putBackText};
    int bottom = server.bottom;
    for (CTextField* field : below)
        bottom += LinesHeight(*field);
    // Lines that would reach under the footer's buttons move the whole block up into the empty rows
    // above it; what still does not fit is cut at the content's bottom, marked by its field.
    const int up = std::clamp(int(bottom - m_content.bottom), 0, int(server.top - m_content.top));
    server.top -= up;
    server.bottom -= up;
    serverText.SetRect(server);
    RECT next = server;
    for (CTextField* field : below)
    {
        next.top = next.bottom;
        next.bottom = std::max(next.top, std::min(next.top + LinesHeight(*field), m_content.bottom));
        field->SetRect(next);
    }
}

LONG CUIScribentHome::LinesHeight(CTextField& field) const
{
    return field.GetText().empty() ? 0 : std::max(2, field.GetWrappedLineCount()) * m_waitPitch;
}

int CInstrumentViewScribentHome::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewScribentHome>::OnCreate(cs);
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextEmpty);
    CreateUi(this);
    RegisterCommand(GetButtonId(HOME_FOOTER_HISTORY), &CInstrumentViewScribentHome::OnHistory);
    RegisterCommand(GetButtonId(HOME_FOOTER_SETTINGS), &CInstrumentViewScribentHome::OnSettings);
    RegisterCommand(GetButtonId(HOME_FOOTER_LIS_LOG), &CInstrumentViewScribentHome::OnLisLog);
    RegisterCommand(m_listensCommandId, &CInstrumentViewScribentHome::OnServerListens);
    return result;
}

void CInstrumentViewScribentHome::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewScribentHome>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi(ViewGrid);
}

void CInstrumentViewScribentHome::Show()
{
    const std::optional<unsigned short> serverPort = ServerPort();
    // A text that names no port leaves no server at all: it would listen where the system chose.
    if (serverPort)
        RecreateScribentSystem(*serverPort);
    else
        DeleteScribentSystem();
    const unsigned short port = StoredPort();
    CScribentSystem* server = CurrentScribentSystem.load();
    const bool listening = IsListening(server);
    // The server's media logs the port that cannot be opened, once for the whole run of tries.

    const std::string address = FindAddress();
    const std::string heading = listening ? GetText(TextServerActiveOn) : ServerNotActiveOnText;
    std::string text = heading + ":\n" + GetText(TextIpAddress) + ": " + address + "\n" +
                       GetText(TextIpPort) + ": " + ToString(StoredPort());
    if (!listening && serverPort)
        text += "\n" + GetText(NotListeningReason(server));
    serverText.SetText(text);
    PlaceTexts();
    ShowPrintWait();
    Announce(listening, serverPort.has_value(), port, address);
    if (m_hWnd)
        ShowWindow(SW_SHOWNORMAL);
}

void CInstrumentViewScribentHome::SetPrintQueue(CPrintQueue* queue)
{
    m_printQueue = queue;
    // Home is shown before the shell hands it the queue: what waits shows now, not a second later.
    if (m_hWnd)
        ShowPrintWait();
}

void CInstrumentViewScribentHome::ShowPrintWait()
{
    const CPrintWaitLine line = PrintWaitText(m_printQueue ? m_printQueue->GetPrintWait() : CPrintWait{});
    // Analyzers are answered "not ready" meanwhile: the user learns why no result comes.
    CMessageIntake* intake = CurrentMessageIntake.load();
    auto* results = dynamic_cast<CResultIntake*>(intake);
    CResultIntake::eRefusal why = results ? results->Refusal() : CResultIntake::eRefusal::None;
    if (!results && intake && !intake->MayTakeMessage())
        why = CResultIntake::eRefusal::JournalCannotKeep;
    std::string refusal;
    if (why == CResultIntake::eRefusal::ProfileNotKnownToBeOurs)
        refusal = GetText(TextCannotTellWhetherItRuns);
    else if (why != CResultIntake::eRefusal::None)
        refusal =
            GetText(why == CResultIntake::eRefusal::PrintoutsFillMemory ? TextPrintoutsFillMemory
                                                                        : TextPrintJournalCannotKeepResults);
    // Once the state folder went, said from the moment the journal and the lock are back in their
    // place; until then the refusal above says that results wait for them.
    const std::string putBack =
        m_printQueue && m_printQueue->IsJournalPutBack() ? GetText(TextStateFolderPutBack) : std::string();
    if (line.text == printWaitText.GetText() && refusal == refusalText.GetText() &&
        putBack == putBackText.GetText())
        return;
    // The printer's name is the part cut, in its middle, where the line does not fit.
    printWaitText.SetText(line.text, line.nameStart, line.nameLength);
    refusalText.SetText(refusal);
    putBackText.SetText(putBack);
    PlaceTexts();
}

void CInstrumentViewScribentHome::Announce(bool listening, bool named, unsigned short port,
                                           const std::string& address)
{
    std::string line;
    if (listening)
        line = "analyzers connect to " + address + ", port " + ToString(port) + ".";
    else if (named)
    {
        // Where the system said the port is in use, the console says so as Home and the log do.
        CScribentSystem* server = CurrentScribentSystem.load();
        const bool inUse = server != nullptr && IsSocketAddressInUse(server->GetOpenError());
        line = "the server cannot listen on port " + ToString(port) +
               (inUse ? " (in use by another program)" : " (in use or not allowed)") +
               "; it tries again every few seconds.";
    }
    else
        line = "the stored port (\"PortNumberIP\" in the profile's section \"Scribent\") names no "
               "port from 1 to 65535, so the server does not listen; set the port on Setup.";
    if (line == m_announced)
        return;
    m_announced = line;
    // Kept in the log too: whoever reads it learns where analyzers connected.
    CLogClient("Scribent").Tell(listening ? eLogMessage : eLogWarning, line);
}

void CInstrumentViewScribentHome::OnTick1s()
{
    ShowPrintWait();
}

bool CInstrumentViewScribentHome::OnServerListens(WPARAM*, LPARAM*)
{
    // Hidden, Home's text follows at its next showing; the person at the console learns it now.
    if (IsWindowVisible())
        Show();
    else if (IsListening(CurrentScribentSystem.load()))
        Announce(true, true, StoredPort(), FindAddress());
    return true;
}

void CInstrumentViewScribentHome::DeleteScribentSystem()
{
    StopScribentSystem();
    delete CurrentScribentSystem.exchange(nullptr);
}

void CInstrumentViewScribentHome::RecreateScribentSystem(unsigned short port)
{
    CScribentSystem* current = CurrentScribentSystem.load();
    if (current && current->GetPort() == port)
    {
        // The port may have been freed since: the user comes back here to find the server listening.
        if (!IsListening(current))
            current->Start();
        return;
    }
    DeleteScribentSystem();
    CScribentSystem* server = new (std::nothrow) CScribentSystem(port);
    if (server)
    {
        // The program started beside another that held the port, or while it was busy, comes up
        // by itself, whatever it shows.
        server->SetListenNotice([window = m_hWnd, command = m_listensCommandId]
                                { ::PostMessage(window, WM_COMMAND, WPARAM(command), 0); });
        server->Start();
    }
    CurrentScribentSystem.store(server);
}

std::string CInstrumentViewScribentHome::FindAddress()
{
    if (ReadIpAddrTable())
    {
        const DWORD count = GetIpAddrTableEntryCount();
        for (DWORD i = 0; i < count; ++i)
        {
            if (m_logClient)
                m_logClient->Trace1("GetAdaptorIp " + ToString(i + 1) + "/" + ToString(count));
            std::string address;
            std::string mask;
            if (!GetAdaptorIp(address, mask, int(i)))
                continue;
            if (m_logClient)
                m_logClient->Trace1("GetAdaptorIp found " + address + ", " + mask);
            if (address != "0.0.0.0" && address != "127.0.0.1")
                return address;
        }
    }
    if (m_logClient)
        m_logClient->Error("GetAdaptorIp could not retrieve IP info");
    return UnknownAddress;
}

bool CInstrumentViewScribentHome::OnHistory(WPARAM*, LPARAM*)
{
    HistoryViewFunctor.Open();
    return true;
}

bool CInstrumentViewScribentHome::OnSettings(WPARAM*, LPARAM*)
{
    SetupViewFunctor.Open();
    return true;
}

bool CInstrumentViewScribentHome::OnLisLog(WPARAM*, LPARAM*)
{
    LisLogViewFunctor.OpenWithReturn(&HomeViewFunctor);
    return true;
}
