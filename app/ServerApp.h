#pragma once
// The application shell: one application, one document without data, one view and the main
// frame. The view's first update brings up the instrument core; its end tears it down.
#include "platform/App.h"

#include <string>

class CInstrumentPaneView;

// The full path of the running executable, set at start-up; read by the Setup view.
extern std::string ExecutablePath;

// How long a question to the print system asked on the window's thread may hold the window: a
// print system that hangs must not freeze it.
constexpr DWORD PrintSystemCheckTimeout = 2000;

// The help-file path cut after the last occurrence of the executable's name; empty when the name
// does not occur.
std::string FormExecutablePath(const std::string& helpFilePath, const std::string& exeName);

class CServerApp : public CWinApp
{
public:
    BOOL InitInstance() override;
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
