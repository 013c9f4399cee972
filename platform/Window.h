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
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_USER = 0x0400;

constexpr WORD LOWORD(std::uintptr_t value)
{
    return WORD(value & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t value)
{
    return WORD((value >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(int low, int high)
{
    return LPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16));
}
constexpr WPARAM MAKEWPARAM(int low, int high)
{
    return WPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16));
}
// Signed coordinates of a mouse message.
constexpr int GET_X_LPARAM(LPARAM value)
{
    return short(LOWORD(std::uintptr_t(value)));
}
constexpr int GET_Y_LPARAM(LPARAM value)
{
    return short(HIWORD(std::uintptr_t(value)));
}

struct POINT
{
    LONG x = 0;
    LONG y = 0;
};
struct CPoint : POINT
{
    CPoint() = default;
    CPoint(LONG cx, LONG cy) : POINT{cx, cy} {}
};

// The wParam of mouse messages while the left button is down.
constexpr WPARAM MK_LBUTTON = 0x0001;

// A request for WM_MOUSELEAVE when the mouse next leaves the window (or, with the left button held
// since a press inside, moves out of it). One request, one message.
struct TRACKMOUSEEVENT
{
    DWORD cbSize = 16;
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};
constexpr DWORD TME_LEAVE = 0x0002;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
// On the window's own thread; false for a window that does not exist.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* request);

// Keys of WM_KEYDOWN and WM_KEYUP. Letters and digits are their upper-case characters.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;
// Bit 24 of a key message's lParam: the key is one of the extended keys (arrows, Home, End, ...).
constexpr LPARAM KF_EXTENDED_BIT = LPARAM(1) << 24;
// The same bit in the flags word that OnKeyDown, OnChar and OnKeyUp receive.
constexpr UINT KF_EXTENDED = 0x0100;

// The header of every WM_NOTIFY: which control tells what. The lParam points at it (or at a larger
// structure that starts with it) for the duration of the send.
struct NMHDR
{
    HWND hwndFrom = nullptr;
    std::uintptr_t idFrom = 0;
    int code = 0;
};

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
// Controls: scroll bars when their content needs them, and a stop for the tab key.
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_TABSTOP = 0x01000000;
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
class CWidgetLink;

// A window object. Its window exists from Create until DestroyWindow, until its parent's window
// is destroyed, or until the object goes; afterwards m_hWnd is null and window operations do
// nothing. Every window operation runs on the GUI thread, except Invalidate, SendMessage and
// PostMessage, which any thread may call.
//
// Messages reach WindowProc from posts and sends and from the widget's input: mouse, keys and
// the context menu. A handler that calls the base handler (or Default) lets the window's own
// handling run; one that does not stops that message only. Mouse messages follow the Windows
// rules: a release outside the pressed window is the release of the window under the mouse.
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
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id);
    // Destroys the window and those of its children, children first; WM_NCDESTROY and then
    // PostNcDestroy follow for each.
    virtual BOOL DestroyWindow();
    // The window object of a handle whose window lives on the calling thread; null otherwise.
    static CWnd* FromHandle(HWND window);

    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    // Gives the window the keyboard focus; the window that had it, null for none.
    CWnd* SetFocus();
    // The window of the calling thread's widget that has the focus; null for none.
    static CWnd* GetFocus();
    // Makes the window's top-level window the active one, in front of the others.
    BOOL SetForegroundWindow();
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    void GetClientRect(RECT* rect) const;
    int GetDlgCtrlID() const { return int(m_id); }
    CWnd* GetParent() const { return m_parent; }
    // Makes the window a child of the parent's window (a top-level window without one); the
    // previous parent.
    CWnd* SetParent(CWnd* parent);
    // The caption of a window, the text of a control (through WM_SETTEXT and WM_GETTEXT).
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    // WS_THICKFRAME and WS_MAXIMIZEBOX decide whether a top-level window can be sized and
    // maximised.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    // Asks for a paint. From another thread the request is posted; a window that is gone by
    // then is not painted.
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    // The window paints every pixel of itself, so what lies under it is not painted first.
    void SetOpaquePainting(bool opaque);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The widget behind the window, for the platform and for tests; null without a window.
    QWidget* GetWidget() const;

    HWND m_hWnd = nullptr;

protected:
    friend class CWidgetLink;
    friend class CWindowTarget;

    // Every message passes here; the default hands the known ones to their handlers.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's own handling of a message that its handler left to it.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window's own handling of the message being handled.
    LRESULT Default();
    // The widget a window of this kind is made of; the platform's controls make their own.
    virtual QWidget* MakeWidget(QWidget* parent);

    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // -1 stops the creation.
    virtual int OnCreate(CREATESTRUCT* cs);
    // WM_COMMAND: the low word of wParam is the control id; true when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY from a child control; lParam points at its NMHDR. True when handled.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnPaint();
    virtual void OnSize(UINT type, int cx, int cy);
    // The default destroys the window.
    virtual void OnClose();
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnMouseLeave();
    virtual void OnCaptureChanged(CWnd* window);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT key, UINT repeat, UINT flags);
    virtual void OnDeadChar(UINT key, UINT repeat, UINT flags);
    // Screen coordinates.
    virtual void OnContextMenu(CWnd* window, CPoint point);
    virtual void OnHScroll(UINT code, UINT position, CWnd* scrollBar);
    virtual void OnVScroll(UINT code, UINT position, CWnd* scrollBar);
    // The last message of a window; the default calls PostNcDestroy.
    virtual void OnNcDestroy();
    // After the window is gone; an object that deletes itself does it here.
    virtual void PostNcDestroy();

private:
    void ApplyFrameStyle();
    void WidgetDestroyed();
    // Every message enters here: WindowProc with the message remembered for Default.
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    QWidget* m_widget = nullptr;
    CWidgetLink* m_link = nullptr;
    class CWindowTarget* m_target = nullptr;
    CWnd* m_parent = nullptr;
    UINT m_id = 0;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    CFont* m_font = nullptr;
    std::thread::id m_thread;
    struct CurrentMessage
    {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        CurrentMessage* previous = nullptr;
        bool objectAlive = true;
    };
    // The messages being handled, innermost first.
    CurrentMessage* m_current = nullptr;
};

// The device context of a window while it paints: made in its WM_PAINT handler only.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
};

// The screen point in the window's client coordinates, for a window of the calling thread; false
// (the point unchanged) when the handle names none.
BOOL ScreenToClient(HWND window, POINT* point);
