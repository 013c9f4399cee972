#pragma once
// The single-document application: one application object, a document template that makes the
// document, the main frame and its view, and the message loop on QApplication. The frame has no
// menu; its caption is the document's title, " - " and the frame's title.
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <string>

class CFrameWnd;
class CView;

class CDocument
{
public:
    virtual ~CDocument() = default;
    virtual BOOL OnNewDocument() { return TRUE; }
    // Shows in the caption of the document's frame.
    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_title; }

private:
    friend class CSingleDocTemplate;
    std::string m_title;
    CFrameWnd* m_frame = nullptr;
};

// A view fills its frame's client area; it deletes itself when its window is gone.
class CView : public CWnd
{
public:
    virtual void OnInitialUpdate() {}
    CDocument* GetDocument() const { return m_document; }

protected:
    friend class CFrameWnd;
    void PostNcDestroy() override { delete this; }

private:
    CDocument* m_document = nullptr;
};

class CFrameWnd : public CWnd
{
public:
    static constexpr UINT ViewId = 0xE900;
    static constexpr int ClientWidth = 800;
    static constexpr int ClientHeight = 600;

    // A top-level window of the fixed client size with the given title, and its view.
    BOOL LoadFrame(const std::string& title, DWORD style, CDocument* document,
                   std::function<CView*()> makeView);
    CView* GetActiveView() const { return m_view; }
    void OnUpdateFrameTitle();

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    // A dialog open over the program ends first, as if cancelled; the frame closes once its loop
    // has returned.
    void OnClose() override;
    // The main frame's end ends the message loop.
    void PostNcDestroy() override;

private:
    std::string m_title;
    CDocument* m_document = nullptr;
    std::function<CView*()> m_makeView;
    CView* m_view = nullptr;
};

class CSingleDocTemplate
{
public:
    // The frame title stands for the document string of the template's resource.
    CSingleDocTemplate(const std::string& frameTitle, std::function<CDocument*()> makeDocument,
                       std::function<CFrameWnd*()> makeFrame, std::function<CView*()> makeView);
    // A new document in a new frame with its view, the view's first update run. Null on failure.
    CFrameWnd* OpenNewDocument();

private:
    std::string m_frameTitle;
    std::function<CDocument*()> m_makeDocument;
    std::function<CFrameWnd*()> m_makeFrame;
    std::function<CView*()> m_makeView;
    std::unique_ptr<CDocument> m_document;
};

class CCommandLineInfo
{
public:
    enum
    {
        FileNew,
        FileNothing
    } m_nShellCommand = FileNew;
};

class CWinApp
{
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    // The message loop; returns the exit code.
    virtual int Run();
    // True while Run's loop runs.
    bool IsRunning() const { return m_running; }
    virtual int ExitInstance() { return 0; }

    void SetRegistryKey(LPCSTR key);
    void AddDocTemplate(CSingleDocTemplate* docTemplate);
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    CWnd* m_pMainWnd = nullptr;
    // The executable's file name without extension.
    std::string m_pszExeName;
    // The executable's path with its extension replaced by ".HLP".
    std::string m_pszHelpFilePath;

private:
    std::unique_ptr<CSingleDocTemplate> m_template;
    bool m_running = false;
};

CWinApp* AfxGetApp();

// Every signal's handling in one place, made first in main and kept until main returns: SIGINT,
// SIGTERM and SIGHUP end the program as closing its main window does from then on, also one that
// comes before the message loop runs, which acts once AfxWinMain's loop does; a hang-up ignored at
// the start (nohup) stays ignored. SIGPIPE and SIGXFSZ are ignored: the write that met them fails.
// Its end gives SIGINT, SIGTERM and SIGHUP their default back.
class CProgramSignals
{
public:
    CProgramSignals();
    ~CProgramSignals();
    CProgramSignals(const CProgramSignals&) = delete;
    CProgramSignals& operator=(const CProgramSignals&) = delete;

private:
    bool m_handlesHangUp = false;
};

// The program's main: makes the QApplication (numbers and times stay in the C locale), runs the
// application object's InitInstance, its message loop and ExitInstance. With CProgramSignals made,
// SIGINT, SIGTERM and SIGHUP close the main window, or before there is one end the message box
// open and close the window once the start has made it. The exit code is the loop's, else
// ExitInstance's (also when InitInstance fails).
int AfxWinMain(int argc, char** argv);
// Any thread: ends the running program as SIGTERM does.
void EndProgramFromAnyThread();
