#pragma once
// The application shell: one application, one document without data, one view and the main
// frame. The view's first update brings up the instrument core; its end tears it down.
#include "platform/App.h"
#include "platform/InstanceLock.h"

#include <string>

class CInstrumentPaneView;

// The full path of the running executable, set at start-up; read by the Setup view.
extern std::string ExecutablePath;

// How long a question to the print system asked on the window's thread may hold the window: a
// print system that hangs must not freeze it.
constexpr DWORD PrintSystemCheckTimeout = 2000;

// One line of the program's own (Windows-1252) for the person who started it, on standard output
// at once. Bounded as a log line is: it may carry a name from the profile of any length.
void TellOnStandardOutput(const std::string& line);

// The help-file path cut after the last occurrence of the executable's name; empty when the name
// does not occur.
std::string FormExecutablePath(const std::string& helpFilePath, const std::string& exeName);

class CServerApp : public CWinApp
{
public:
    // One copy per profile: a second one says so with the first one's process id (on standard
    // output, in the log and in a message box) and fails before it reads the profile, opens the
    // port or loads the printouts left waiting, which the first one prints.
    BOOL InitInstance() override;
    // Not 0 after a refused start.
    int ExitInstance() override;

private:
    bool TakeProfile();

    // Held for the life of the program, in the state folder beside the log.
    CInstanceLock m_profileLock;
    int m_exitCode = 0;
};

class CServerDoc : public CDocument
{
};

class CServerView : public CView
{
public:
    ~CServerView() override;
    void OnInitialUpdate() override;
    const RECT& GetClientRectangle() const { return m_clientRect; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void PostNcDestroy() override;

private:
    CFont m_messageFont;
    RECT m_clientRect;
};

class CMainFrame : public CFrameWnd
{
public:
    // Message boxes leave the frame with it.
    ~CMainFrame() override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
};

// The pane view while the view's window exists.
CInstrumentPaneView* GetPaneView();
