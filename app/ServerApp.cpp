#include "app/ServerApp.h"

#include "app/InstrumentPaneView.h"
#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/ScribentMasterData.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "print/PrintQueue.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>

std::string ExecutablePath;

namespace
{
CInstrumentPaneView* paneView = nullptr;
} // namespace

CInstrumentPaneView* GetPaneView()
{
    return paneView;
}

std::string FormExecutablePath(const std::string& helpFilePath, const std::string& exeName)
{
    if (exeName.empty())
        return {};
    const size_t at = helpFilePath.rfind(exeName);
    if (at == std::string::npos)
        return {};
    // The program runs under its own name: no extension is added.
    return helpFilePath.substr(0, at + exeName.size());
}

namespace
{
// `before`, the name in quotes and `after` as one line that keeps `after` whole: however long the
// name, it gets the room the rest leaves.
std::string LineNaming(const std::string& before, const std::string& name, const std::string& after)
{
    // The name's quotes, the mark of its cut and its length in characters.
    constexpr std::size_t CutMark = 40;
    const std::size_t rest = before.size() + after.size() + CutMark;
    const std::size_t room = rest < MaxLoggedLineLength ? MaxLoggedLineLength - rest : 0;
    return before + LoggedName(name, std::min(room, MaxLoggedTextLength)) + after;
}
} // namespace

std::vector<std::string> PrintingAtStartLines(const CPrintingAtStart& found)
{
    if (found.printer.empty())
        return {"Scribent: no printer is chosen, so results are listed but not printed: choose a printer in "
                "Settings > Printer."};
    // A print system's words are bounded as well: the advice after them is kept.
    const std::string printError = CutLoggedText(found.printError, 200);
    // What waits is told once: where the journal holds it back, on a line of its own.
    const bool journalHolds = !found.journalHolds.empty() && found.held.count > 0;
    const std::string held =
        found.held.count > 0 && !journalHolds ? WaitingPrintoutsText(found.held) + " for it" : "";
    const std::string choose = ". Choose a printer in Settings > Printer.";
    std::vector<std::string> lines;
    // What becomes of new results.
    if (!found.printsNewResults)
        lines.push_back("Scribent: new results are listed but not printed: \"Print new results\" is off in "
                        "Settings.");
    else if (!found.journalFailure.empty())
        lines.push_back("Scribent: new results are refused, and analyzers keep them, until the print journal "
                        "can be written: " +
                        CutLoggedText(found.journalFailure, 400) + ".");
    else if (found.takesJobs)
        lines.push_back(LineNaming("Scribent: new results are printed on ", found.printer, "."));
    else
        lines.push_back(LineNaming(
            "Scribent: new results cannot be printed on ", found.printer,
            ": " + printError + "; " +
                (held.empty() ? "they wait for it" : held + ", and new results wait with them") + choose));
    // And of what waits, when new results do not wait with it.
    if (!found.takesJobs && (!found.printsNewResults || !found.journalFailure.empty()))
        lines.push_back(
            LineNaming("Scribent: printer ", found.printer,
                       " does not take jobs: " + printError + (held.empty() ? "" : "; " + held) + choose));
    if (journalHolds)
        lines.push_back("Scribent: " + WaitingPrintoutsText(found.held) +
                        " until the print journal can be written (" + CutLoggedText(found.journalHolds, 400) +
                        "): printed now, they would print again at the next start.");
    return lines;
}

CPrintingAtStart FindPrintingAtStart(const CPrintQueue* queue)
{
    CScribentMasterData* settings = CSingleton<CScribentMasterData>::Instance();
    CPrintingAtStart found;
    found.printer = settings ? settings->GetSelectedPrinter() : std::string();
    found.printsNewResults = !settings || settings->GetAutoPrint();
    if (found.printer.empty())
        return found;
    found.takesJobs = IsPrinterTakingJobs(found.printer.c_str(), PrintSystemCheckTimeout);
    if (!found.takesJobs)
    {
        found.printError = GetLastPrintError();
        CLogClient("Printing")
            .Warning("The chosen printer " + LoggedName(found.printer) +
                     " cannot be used: " + found.printError);
    }
    if (queue)
    {
        found.journalFailure = queue->JournalFailure();
        found.journalHolds = queue->JournalHoldsPrintouts();
    }
    // What waits is told where the printer or the journal keeps it.
    if (!found.takesJobs || !found.journalHolds.empty())
        found.held = GetHeldPrintouts();
    return found;
}

void TellPrintingAtStart(const CPrintQueue* queue)
{
    CLogClient log("Scribent");
    for (const std::string& line : PrintingAtStartLines(FindPrintingAtStart(queue)))
    {
        TellOnStandardOutput(line);
        log.Message(line);
    }
}

namespace
{
std::filesystem::path ProfileLockFile()
{
    return ProgramLogFile().parent_path() / "scribent.lock";
}
} // namespace

bool HoldsItsProfile()
{
    auto* app = dynamic_cast<CServerApp*>(AfxGetApp());
    return app == nullptr || app->HoldsProfile();
}

void PrintJournalOpenedLate(const CPrintQueue* queue)
{
    if (auto* app = dynamic_cast<CServerApp*>(AfxGetApp()))
        app->TellPrinting(queue);
}

CServerApp::CServerApp()
    : m_profile(
          [this]
          {
              m_exitCode = 1;
              EndProgramFromAnyThread();
          })
{
}

bool CServerApp::HoldsProfile()
{
    return m_profile.Holds();
}

void CServerApp::TellPrinting(const CPrintQueue* queue)
{
    // The start and a late opening of the journal may both find it so.
    if (m_profile.State() != CProfileHold::eState::Held || (queue && queue->WaitsForItsJournal()))
        return;
    if (!m_toldPrinting.exchange(true))
        TellPrintingAtStart(queue);
}

BOOL CServerApp::InitInstance()
{
    if (m_profile.Take(ProfileLockFile()) == CProfileHold::eState::HeldElsewhere)
    {
        MessageBox(nullptr, m_profile.AlreadyRunsText(), "Scribent", MB_OK | MB_ICONERROR);
        m_exitCode = 1;
        return FALSE;
    }
    SetRegistryKey("Zel");
    AddDocTemplate(new CSingleDocTemplate(
        "Scribent", [] { return new CServerDoc; }, [] { return new CMainFrame; },
        [] { return new CServerView; }));
    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    if (!ProcessShellCommand(commandLine))
        return FALSE;
    ExecutablePath = FormExecutablePath(m_pszHelpFilePath, m_pszExeName);
    InstallMessageBoxes(m_pMainWnd);
    // A copy that cannot tell whether it runs alone said what it does meanwhile; its print queue
    // tells this once it can.
    CInstrumentPaneView* pane = GetPaneView();
    TellPrinting(pane ? pane->GetPrintQueue() : nullptr);
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

int CServerApp::ExitInstance()
{
    return m_exitCode;
}

CServerView::~CServerView()
{
    m_messageFont.DeleteObject();
}

BOOL CServerView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.style &= ~WS_BORDER;
    return CView::PreCreateWindow(cs);
}

void CServerView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (CDocument* document = GetDocument())
        document->SetTitle("Tolvane");
    NONCLIENTMETRICS metrics;
    if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        m_messageFont.CreateFontIndirect(&metrics.lfMessageFont);
    GetClientRect(&m_clientRect);
    paneView = new CInstrumentPaneView(this, &m_messageFont);
    ResizeInstrumentWindows(m_clientRect);
}

void CServerView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    GetClientRect(&m_clientRect);
    if (paneView)
        ResizeInstrumentWindows(m_clientRect);
}

void CServerView::PostNcDestroy()
{
    if (paneView)
    {
        delete paneView;
        paneView = nullptr;
    }
    CView::PostNcDestroy();
}

CMainFrame::~CMainFrame()
{
    InstallMessageBoxes(nullptr);
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The window can be moved and minimised, but neither maximised nor sized.
    ModifyStyle(WS_MAXIMIZEBOX, 0, SWP_FRAMECHANGED);
    ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    return 0;
}
