#pragma once
// Windows and their messages. A window is a QWidget owned by a CWnd; what code holds is its
// handle, an entry in one process-wide table, so a handle of a destroyed window fails cleanly
// from any thread without asking the GUI thread. Handles are never reused.
//
// Posted messages travel as QEvents to the window's widget. A message sent on the window's own
// thread is a direct call; sent from another thread it waits until the window's thread has
// handled it and fails if the window goes first. The GUI thread serves such sends from its event
// loop and from WaitForSingleObjectServingSends, which every wait on the GUI thread for a thread
// that may be sending uses, so that no shutdown wait can deadlock.
#include "platform/Gdi.h"
#include "platform/Sync.h"

#include <string>
#include <thread>

class QWidget;

struct HWND__;
using HWND = HWND__*;
using LRESULT = std::intptr_t;

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// Anything a handle can name. The constructor registers it, owned by the constructing thread.
class CMessageTarget
{
public:
    CMessageTarget();
    virtual ~CMessageTarget();
    CMessageTarget(const CMessageTarget&) = delete;
    CMessageTarget& operator=(const CMessageTarget&) = delete;

    HWND Handle() const { return m_handle; }
    std::thread::id OwnerThread() const { return m_owner; }

    // Called on the posting thread with the handle table locked: only queue the message for the
    // owner's thread and return.
    virtual BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Called on the owner's thread.
    virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    // Called with the handle table locked when a send from another thread waits: make the
    // owner's thread call ServePendingSends soon. The default relies on the owner serving by
    // itself.
    virtual void WakeForSends() {}

protected:
    // A derived target calls this first in its destructor, so no message reaches it half
    // destroyed; sends still waiting for it fail.
    void Unregister();

private:
    HWND m_handle;
    std::thread::id m_owner;
};

// True while the handle names a live window.
BOOL IsWindow(HWND window);
// False, with nothing posted, when the handle names no live window.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The handler's result; 0 with last error ERROR_INVALID_WINDOW_HANDLE when the window does not
// exist or is destroyed before its thread handles the message.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Handles the sends that other threads wait for on targets of the calling thread.
void ServePendingSends();
// WaitForSingleObject that serves pending sends to the calling thread's windows meanwhile.
DWORD WaitForSingleObjectServingSends(HANDLE handle, DWORD milliseconds);

// The system beeper; the platform's beep has no frequency or length of its own.
BOOL Beep(DWORD frequency, DWORD duration);

// Window styles.
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr UINT SWP_FRAMECHANGED = 0x0020;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

struct CREATESTRUCT
{
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    class CWnd* parent = nullptr;
    UINT id = 0;
    std::string name;
};

class CWindowWidget;

// A window object. Its window exists from Create until DestroyWindow, until its parent's window
// is destroyed, or until the object goes; afterwards m_hWnd is null and window operations do
// nothing. Every window operation runs on the GUI thread.
class CWnd
{
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // A child window (WS_CHILD, with a parent) or a top-level window. The name is the caption.
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id);
    // Destroys the window and those of its children, children first; PostNcDestroy follows
    // for each.
    virtual BOOL DestroyWindow();

    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    void GetClientRect(RECT* rect) const;
    int GetDlgCtrlID() const { return int(m_id); }
    CWnd* GetParent() const { return m_parent; }
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    DWORD GetStyle() const { return m_style; }
    // WS_THICKFRAME and WS_MAXIMIZEBOX decide whether a top-level window can be sized and
    // maximised.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    void UpdateWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The widget behind the window, for the platform and for tests; null without a window.
    QWidget* GetWidget() const;

    HWND m_hWnd = nullptr;

protected:
    friend class CWindowWidget;
    friend class CWindowTarget;

    // Every message passes here; the default hands the known ones to their handlers.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // -1 stops the creation.
    virtual int OnCreate(CREATESTRUCT* cs);
    // WM_COMMAND: the low word of wParam is the control id; true when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual void OnPaint();
    virtual void OnSize(UINT type, int cx, int cy);
    // The default destroys the window.
    virtual void OnClose();
    // After the window is gone; an object that deletes itself does it here.
    virtual void PostNcDestroy();

private:
    void ApplyFrameStyle();
    void WidgetDestroyed();

    CWindowWidget* m_widget = nullptr;
    class CWindowTarget* m_target = nullptr;
    CWnd* m_parent = nullptr;
    UINT m_id = 0;
    DWORD m_style = 0;
};

// The device context of a window while it paints: made in its WM_PAINT handler only.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
};
