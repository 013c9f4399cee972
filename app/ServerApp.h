#pragma once
// The application shell: the application, which holds its profile (one copy runs per profile), a
// document without data, the view whose first update brings up the instrument core and whose end
// tears it down, and the main frame; besides them the executable's path and the print queue's
// questions to the application (whether it holds its profile, a journal that opened late).
#include "app/ProfileHold.h"
#include "platform/App.h"
#include "print/PrintQueue.h"

#include <atomic>
#include <string>

class CInstrumentPaneView;

// The full path of the running executable, set at start-up; read by the Setup view.
extern std::string ExecutablePath;

// The print thread's call once the queue has opened a journal it first had to wait for: the
// application tells what a start tells, if its start could not.
void PrintJournalOpenedLate(const CPrintQueue* queue);

// Whether this process may use its profile's print journal: it holds the profile. Any thread; while
// the program cannot tell, each call tries again. True where the program's application does not run
// (tests of its parts).
bool HoldsItsProfile();
// The print journal's look at its folder: the profile's lock taken again where it was moved or
// removed (CProfileHold::KeepInPlace). Empty where the program's application does not run.
std::string KeepsItsProfileInPlace();
// Whether another copy holds this one's profile, so that this one ends. False where the program's
// application does not run.
bool ItsProfileIsHeldElsewhere();

// The help-file path cut after the last occurrence of the executable's name; empty when the name
// does not occur.
std::string FormExecutablePath(const std::string& helpFilePath, const std::string& exeName);

class CServerApp : public CWinApp
{
public:
    CServerApp();
    // One copy per profile: a second one says so with the first one's process id (on standard
    // output, in the log and in a message box) and fails before it reads the profile, opens the
    // port or loads the printouts left waiting, which the first one prints. A copy that cannot
    // tell runs, but leaves the print journal alone until it can (HoldsProfile).
    BOOL InitInstance() override;
    // Not 0 after a refused start, or the end of a copy that found another one holding its profile.
    int ExitInstance() override;
    // Any thread: whether this copy holds its profile. While it cannot tell, each call tries again;
    // once it can, it says so, and when another copy holds it, this one ends.
    bool HoldsProfile();
    std::string KeepProfileInPlace() { return m_profile.KeepInPlace(); }
    bool ProfileHeldElsewhere() const { return m_profile.State() == CProfileHold::eState::HeldElsewhere; }
    // Any thread: TellPrintingAtStart, once in the program's life, when the profile is held and the
    // queue's journal open.
    void TellPrinting(const CPrintQueue* queue);

private:
    CProfileHold m_profile;
    std::atomic<int> m_exitCode{0};
    std::atomic<bool> m_toldPrinting{false};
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
