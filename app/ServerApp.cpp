/*
 * Starts the application and its shell windows. InitInstance takes the profile lock first and
 * refuses a second copy before any document or window exists. It then builds the frame, document
 * and view, records the executable path and reports the printing state once. The view creates the
 * instrument pane on its first update and deletes it when its window ends; GetPaneView hands out
 * that shared pointer in between. The free functions pass the print queue's questions to the
 * running CServerApp and give fixed answers when the application is some other class.
 */
#include "app/ServerApp.h"

#include "app/InstrumentPaneView.h"
#include "app/StartLines.h"
#include "foundation/Log.h"
#include "platform/Dialogs.h"

#include <filesystem>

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
    // rfind takes the last occurrence: "C:\Prog\Scribent.HLP" with "Scribent" gives at = 8, so the
    // result is "C:\Prog\Scribent".
    const size_t at = helpFilePath.rfind(exeName);
    if (at == std::string::npos)
        return {};
    // The program runs under its own name: no extension is added.
    return helpFilePath.substr(0, at + exeName.size());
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
    // The cast yields null when the running application is not a CServerApp, which then counts as
    // holding its profile.
    auto* app = dynamic_cast<CServerApp*>(AfxGetApp());
    return app == nullptr || app->HoldsProfile();
}

std::string KeepsItsProfileInPlace()
{
    auto* app = dynamic_cast<CServerApp*>(AfxGetApp());
    return app == nullptr ? std::string() : app->KeepProfileInPlace();
}

bool ItsProfileIsHeldElsewhere()
{
    auto* app = dynamic_cast<CServerApp*>(AfxGetApp());
    return app != nullptr && app->ProfileHeldElsewhere();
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
              // This runs when the profile hold calls back: ExitInstance then returns 1, and the
              // program ends from whatever thread the call came on.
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
    // exchange lets exactly one caller through when the start and a late journal opening race on
    // different threads.
    if (!m_toldPrinting.exchange(true))
        TellPrintingAtStart(queue);
}

BOOL CServerApp::InitInstance()
{
    // Only HeldElsewhere refuses the start; any other state goes on, and HoldsProfile keeps asking
    // later.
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
    // The pane exists only once the view's first update has run; without it TellPrinting gets
    // null.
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
    // Owned through the file-scope pointer until PostNcDestroy; OnSize skips resizing while it is
    // still null.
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
        // Nulled so GetPaneView and later OnSize calls see that the pane is gone.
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
    // Removing the thick frame takes away the sizing border, so the window cannot be resized.
    ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    return 0;
}
