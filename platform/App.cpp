#include "platform/App.h"

#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
CWinApp* theApp = nullptr;
int signalPipe[2] = {-1, -1};
// The GUI thread only: a signal came while there was no main window to close yet.
bool endAsked = false;

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // Never blocks: a byte already waiting says the same.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// A test that waits for it without it would call the program hung: why it is not there is said.
void WriteReadyFile(const std::string& path)
{
    const CRegularFile ready(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (ready.IsOpen() && WriteAll(ready.Fd(), "ready\n"))
        return;
    const std::string why = ready.IsOpen() ? std::strerror(errno) : ready.Failure();
    std::fprintf(stderr, "Scribent: cannot write the ready file %s: %s\n", path.c_str(), why.c_str());
}

void HandleEndSignal(int signal)
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}
} // namespace

CProgramSignals::CProgramSignals()
{
    // A write past a file-size limit then fails with EFBIG and takes the failed-print path; the
    // signal would end the program just after it acknowledged a result.
    std::signal(SIGXFSZ, SIG_IGN);
    // Standard output or error that went away (a pipe whose reader ended) then fails the write with
    // EPIPE, as a closed terminal fails it with EIO; the signal would end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // A closed terminal ends the program as a logout does, unless it was started to outlive its
    // terminal (nohup).
    struct sigaction hangUp = {};
    m_handlesHangUp = ::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN;
    if (::pipe2(signalPipe, O_CLOEXEC) != 0 || ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK) != 0)
    {
        std::fprintf(stderr,
                     "Scribent: SIGTERM, SIGINT and SIGHUP cannot be handled (%s): each ends the "
                     "program at once, without its end lines.\n",
                     std::strerror(errno));
        m_handlesHangUp = false;
        return;
    }
    HandleEndSignal(SIGINT);
    HandleEndSignal(SIGTERM);
    if (m_handlesHangUp)
        HandleEndSignal(SIGHUP);
    // Blocked by whoever started the program, they would wait for good; one that waits comes now.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    if (m_handlesHangUp)
        sigaddset(&ending, SIGHUP);
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
}

CProgramSignals::~CProgramSignals()
{
    if (signalPipe[0] < 0)
        return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (m_handlesHangUp)
        std::signal(SIGHUP, SIG_DFL);
}

void CDocument::SetTitle(const std::string& title)
{
    m_title = title;
    if (m_frame)
        m_frame->OnUpdateFrameTitle();
}

BOOL CFrameWnd::LoadFrame(const std::string& title, DWORD style, CDocument* document,
                          std::function<CView*()> makeView)
{
    m_title = title;
    m_document = document;
    m_makeView = std::move(makeView);
    return Create(nullptr, title.c_str(), style, RECT{0, 0, ClientWidth, ClientHeight}, nullptr, 0);
}

int CFrameWnd::OnCreate(CREATESTRUCT* /*cs*/)
{
    if (!m_makeView)
        return 0;
    m_view = m_makeView();
    if (m_view == nullptr)
        return -1;
    m_view->m_document = m_document;
    RECT client;
    GetClientRect(&client);
    if (!m_view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, client, this, ViewId))
    {
        delete m_view;
        m_view = nullptr;
        return -1;
    }
    return 0;
}

void CFrameWnd::OnSize(UINT /*type*/, int cx, int cy)
{
    if (m_view)
        m_view->MoveWindow(0, 0, cx, cy);
}

void CFrameWnd::OnClose()
{
    // Asked again from the loop once the dialogs have gone; the window may have gone by then.
    if (EndModalLoops([window = m_hWnd] { ::PostMessage(window, WM_CLOSE, 0, 0); }))
        return;
    CWnd::OnClose();
}

void CFrameWnd::OnUpdateFrameTitle()
{
    const std::string document = m_document ? m_document->GetTitle() : std::string();
    SetWindowText(document.empty() ? m_title : document + " - " + m_title);
}

void CFrameWnd::PostNcDestroy()
{
    if (theApp && theApp->m_pMainWnd == this)
    {
        theApp->m_pMainWnd = nullptr;
        // exit, not quit: quit would first ask every window, this one included, to close. Only a
        // running loop is ended: without one there is nothing to end, and Qt would end every
        // later loop at once, a modal dialog's too.
        if (theApp->IsRunning())
            QCoreApplication::exit(0);
    }
    delete this;
}

CSingleDocTemplate::CSingleDocTemplate(const std::string& frameTitle,
                                       std::function<CDocument*()> makeDocument,
                                       std::function<CFrameWnd*()> makeFrame,
                                       std::function<CView*()> makeView)
    : m_frameTitle(frameTitle), m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame)),
      m_makeView(std::move(makeView))
{
}

CFrameWnd* CSingleDocTemplate::OpenNewDocument()
{
    m_document.reset(m_makeDocument ? m_makeDocument() : nullptr);
    if (!m_document || !m_document->OnNewDocument())
        return nullptr;
    CFrameWnd* frame = m_makeFrame ? m_makeFrame() : nullptr;
    if (frame == nullptr)
        return nullptr;
    m_document->m_frame = frame;
    if (!frame->LoadFrame(m_frameTitle, WS_OVERLAPPEDWINDOW, m_document.get(), m_makeView))
    {
        m_document->m_frame = nullptr;
        delete frame;
        return nullptr;
    }
    frame->OnUpdateFrameTitle();
    if (CView* view = frame->GetActiveView())
        view->OnInitialUpdate();
    return frame;
}

CWinApp::CWinApp()
{
    theApp = this;
}

CWinApp::~CWinApp()
{
    if (theApp == this)
        theApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return theApp;
}

int CWinApp::Run()
{
    m_running = true;
    const int code = QCoreApplication::exec();
    m_running = false;
    return code;
}

void CWinApp::SetRegistryKey(LPCSTR key)
{
    ::SetRegistryKey(key ? key : "");
}

void CWinApp::AddDocTemplate(CSingleDocTemplate* docTemplate)
{
    m_template.reset(docTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    info.m_nShellCommand = CCommandLineInfo::FileNew;
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    if (info.m_nShellCommand != CCommandLineInfo::FileNew || !m_template)
        return FALSE;
    CFrameWnd* frame = m_template->OpenNewDocument();
    if (frame == nullptr)
        return FALSE;
    m_pMainWnd = frame;
    return TRUE;
}

void EndProgramFromAnyThread()
{
    OnSignal(SIGTERM);
}

int AfxWinMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Qt sets the locale from the environment; numbers and times in files and on the wire are C.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
    QApplication::setQuitOnLastWindowClosed(false);

    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    std::error_code error;
    const std::filesystem::path module = std::filesystem::canonical("/proc/self/exe", error);
    app->m_pszExeName = module.stem().string();
    app->m_pszHelpFilePath = std::filesystem::path(module).replace_extension(".HLP").string();

    // A signal only writes a byte (CProgramSignals); the loop closes the main window as the user
    // would. One that came before the loop ran waits in the pipe.
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (signalPipe[0] >= 0)
    {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated,
                         []
                         {
                             char byte;
                             [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
                             if (CWinApp* running = AfxGetApp(); running && running->m_pMainWnd)
                                 running->m_pMainWnd->PostMessage(WM_CLOSE);
                             else
                             {
                                 // The start closes its window once it has one. A box shown before
                                 // (a refused start) ends as if answered, and the start with it.
                                 endAsked = true;
                                 EndModalLoops([] {});
                             }
                         });
    }

    int code = 0;
    if (app->InitInstance())
    {
        // Only for the tests that drive the whole program: a file made once the loop runs.
        if (const char* readyFile = std::getenv("SCRIBENT_READY_FILE"))
            QTimer::singleShot(0, [path = std::string(readyFile)] { WriteReadyFile(path); });
        if (endAsked && app->m_pMainWnd)
            app->m_pMainWnd->PostMessage(WM_CLOSE);
        code = app->Run();
    }
    // A window left (the loop ended otherwise) goes now, with its shutdown.
    if (app->m_pMainWnd)
        app->m_pMainWnd->DestroyWindow();
    const int exitCode = app->ExitInstance();
    return code != 0 ? code : exitCode;
}
