#include "app/ServerApp.h"

#include "app/InstrumentPaneView.h"
#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/ScribentMasterData.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "print/PrintQueue.h"

#include <cstdint>
#include <cstdio>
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

void TellOnStandardOutput(const std::string& line)
{
    std::printf("%s\n", OneLineUtf8(CutLoggedText(line, MaxLoggedLineLength)).c_str());
    std::fflush(stdout);
}

namespace
{
// Tells the person who started the program, on its standard output, where results are printed,
// and whether the printer takes jobs; when it does not, how many printouts the print queue took
// over from the last run that wait for it. The queue has read them before this.
void TellAboutThePrinter()
{
    CScribentMasterData* settings = CSingleton<CScribentMasterData>::Instance();
    const std::string printer = settings ? settings->GetSelectedPrinter() : std::string();
    // Any length may stand in the profile; the reason and the advice after the name are kept.
    const std::string named = LoggedName(printer);
    std::string line;
    if (printer.empty())
        line = "Scribent: no printer is chosen, so results are listed but not printed: choose a printer in "
               "Settings > Printer.";
    else if (IsPrinterTakingJobs(printer.c_str(), PrintSystemCheckTimeout))
        line = "Scribent: new results are printed on " + named + ".";
    else
    {
        const CPrintWait held = GetHeldPrintouts();
        line = "Scribent: new results cannot be printed on " + named + ": " + GetLastPrintError() + "; " +
               (held.count > 0 ? WaitingPrintoutsText(held) + " for it, and new results wait with them"
                               : std::string("they wait for it")) +
               ". Choose a printer in Settings > Printer.";
        CLogClient("Printing")
            .Warning("The chosen printer " + named + " cannot be used: " + GetLastPrintError());
    }
    TellOnStandardOutput(line);
}

// One line on standard output and in the log, before the program has its log.
void SayAtStart(int type, const std::string& line)
{
    TellOnStandardOutput(line);
    // Without a bound: only a running copy, which counts the file's size, starts a new file.
    CLogImplementation log(ProgramLogFile(), nullptr, std::numeric_limits<std::uintmax_t>::max());
    CLogClient client("Scribent");
    if (type == eLogError)
        client.Error(line);
    else
        client.Warning(line);
}
} // namespace

bool CServerApp::TakeProfile()
{
    switch (m_profileLock.Take(ProgramLogFile().parent_path() / "scribent.lock"))
    {
    case CInstanceLock::Taken:
        return true;
    case CInstanceLock::HeldElsewhere:
    {
        const long holder = m_profileLock.GetHolder();
        const std::string text =
            "Scribent already runs for this profile" +
            (holder > 0 ? " (process " + std::to_string(holder) + ")." : std::string("."));
        SayAtStart(eLogError, text);
        MessageBox(nullptr, text, "Scribent", MB_OK | MB_ICONERROR);
        return false;
    }
    case CInstanceLock::Failed:
        break;
    }
    // Not knowing must not keep the program from running.
    SayAtStart(eLogWarning, "Scribent cannot tell whether it already runs for this profile: " +
                                Utf8ToCp1252(m_profileLock.GetError()));
    return true;
}

BOOL CServerApp::InitInstance()
{
    if (!TakeProfile())
    {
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
    TellAboutThePrinter();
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
