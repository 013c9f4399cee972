/*
 * Windows of the program built on Qt widgets. Create fills a CREATESTRUCT, lets PreCreateWindow
 * adjust it, makes the widget through MakeWidget and a CWindowTarget that supplies the handle,
 * then calls OnCreate and sends a first WM_SIZE. CWindowWidget turns Qt's paint, close, mouse and
 * key events into messages. Handle records each message it is given for Default and calls
 * WindowProc, which unpacks it into the On handlers, whose defaults pass it to DefWindowProc.
 * Destruction runs the other way: deleting the widget reports to WidgetDestroyed, which drops the
 * handle and sends WM_NCDESTROY, ending in PostNcDestroy.
 */
#include "platform/Window.h"

#include "platform/System.h"

#include "platform/GdiDevice.h"
#include "platform/MessageRouting.h"
#include "platform/QtText.h"
#include "platform/WindowWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <thread>
#include <utility>

namespace
{
// Packs the low 16 bits of each size into one value, width low and height high: 640 by 480 gives
// 0x01E00280, which WindowProc splits back for OnSize.
LPARAM SizeParam(int cx, int cy)
{
    return LPARAM((DWORD(WORD(cx))) | (DWORD(WORD(cy)) << 16));
}
} // namespace

// The frequency and duration are ignored; without a QApplication (none at all, or only a
// QCoreApplication) there is nothing to beep with and the result is FALSE.
BOOL Beep(DWORD /*frequency*/, DWORD /*duration*/)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return FALSE;
    QApplication::beep();
    return TRUE;
}

// Asks a window to paint, posted by a thread other than the window's.
constexpr UINT WM_PLATFORM_INVALIDATE = WM_USER - 1;

// The widget of a plain window: paints through WM_PAINT and turns Qt's input into the window's
// messages.
class CWindowWidget : public TWindowWidget<QWidget>
{
public:
    using TWindowWidget::TWindowWidget;

protected:
    void paintEvent(QPaintEvent*) override { Route(WM_PAINT); }

    void closeEvent(QCloseEvent* event) override
    {
        // The window decides: the default destroys it.
        event->ignore();
        // OnClose's default destroys the window; a handler that does not call it keeps the window
        // open.
        Route(WM_CLOSE);
    }

    // Only the left button is reported; m_leftDown remembers the press so that leaving, hiding or
    // deactivating can end it.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_leftDown = true;
        Route(WM_LBUTTONDOWN, MK_LBUTTON, PointParam(event->position().toPoint()));
    }

    // No WM_MOUSEMOVE is sent; moves serve only to notice that a held press has left the widget.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Qt keeps sending a pressed widget the mouse; Windows would tell it that the mouse left.
        if (m_leftDown && !rect().contains(event->position().toPoint()))
            Leave();
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_leftDown = false;
        const QPoint at = event->position().toPoint();
        // A release inside this widget is its own WM_LBUTTONUP, in its own coordinates.
        if (rect().contains(at))
        {
            Route(WM_LBUTTONUP, 0, PointParam(at));
            return;
        }
        // Released elsewhere: the release belongs to the window under the mouse.
        QWidget* top = window();
        // childAt finds the innermost child at the point; over the top-level window's own area it
        // gives null, and the top-level window itself then receives the release. Outside the
        // top-level window, or when the widget found is this one or has no link, no release is
        // sent.
        const QPoint global = mapTo(top, at);
        QWidget* under = top->rect().contains(global) ? top->childAt(global) : nullptr;
        if (under == nullptr && top->rect().contains(global))
            under = top;
        if (CWidgetLink* link = CWidgetLink::Of(under); link && link != this)
        {
            auto* widget = dynamic_cast<QWidget*>(link);
            // The point is given in the receiving widget's own coordinates.
            link->Route(WM_LBUTTONUP, 0, PointParam(widget->mapFrom(top, global)));
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // A double click counts as a press too, so the release that follows finds m_leftDown set.
        m_leftDown = true;
        Route(WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(event->position().toPoint()));
    }

    void leaveEvent(QEvent*) override { Leave(); }

    // Hiding, like losing activation below, while the left button is down reports the lost press
    // as WM_CAPTURECHANGED.
    void hideEvent(QHideEvent*) override { LoseMouse(); }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::ActivationChange && !isActiveWindow())
            LoseMouse();
        TWindowWidget::changeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override { RouteKeyPress(this, *this, event); }
    void keyReleaseEvent(QKeyEvent* event) override { RouteKeyRelease(*this, event); }

private:
    static LPARAM PointParam(const QPoint& point) { return MAKELPARAM(point.x(), point.y()); }

    void Leave()
    {
        // trackLeave is cleared as it is reported, so one TrackMouseEvent request gives at most
        // one WM_MOUSELEAVE; the window must ask again to hear of the next.
        if (std::exchange(trackLeave, false))
            Route(WM_MOUSELEAVE);
    }

    // The press this window holds ends without a release: another window took the mouse.
    void LoseMouse()
    {
        if (std::exchange(m_leftDown, false))
            Route(WM_CAPTURECHANGED);
    }

    bool m_leftDown = false;
};

// Only TME_LEAVE has an effect; other flags are accepted and ignored. A null request, an unknown
// handle or a window without a linked widget fails with ERROR_INVALID_WINDOW_HANDLE.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* request)
{
    CWnd* window = request ? CWnd::FromHandle(request->hwndTrack) : nullptr;
    auto* link = window ? CWidgetLink::Of(window->GetWidget()) : nullptr;
    if (link == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (request->dwFlags & TME_LEAVE)
        link->trackLeave = true;
    return TRUE;
}

CWnd::~CWnd()
{
    // Every message still being handled on this object is marked, so each Handle call that returns
    // into the destroyed object leaves m_current alone.
    for (CurrentMessage* handling = m_current; handling; handling = handling->previous)
        handling->objectAlive = false;
    if (m_widget == nullptr)
        return;
    // The object is going: its window goes without calling back into it.
    m_link->Forget();
    delete std::exchange(m_target, nullptr);
    m_hWnd = nullptr;
    m_link = nullptr;
    delete std::exchange(m_widget, nullptr);
}
CWnd* CWnd::FromHandle(HWND window)
{
    return WindowOfHandle(window);
}

// The widget Create makes for this window: here a plain CWindowWidget, linked back to this object.
QWidget* CWnd::MakeWidget(QWidget* parent)
{
    return new CWindowWidget(this, parent);
}

// The extended style is kept only before creation; on an existing window Create fails and the
// style stays as it was.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id)
{
    if (m_widget == nullptr)
        m_exStyle = exStyle;
    return Create(className, windowName, style, rect, parent, id);
}

// The class name is ignored. A window with WS_CHILD needs a parent that has a widget; any other
// becomes top-level, its widget without a Qt parent, though m_parent still records the parent
// given.
BOOL CWnd::Create(LPCSTR /*className*/, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id)
{
    if (m_widget != nullptr)
        return FALSE;
    CREATESTRUCT cs;
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.parent = parent;
    cs.id = id;
    cs.name = windowName ? windowName : "";
    // PreCreateWindow may change any field of cs before it is used, or refuse the creation.
    if (!PreCreateWindow(cs))
        return FALSE;
    QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
    const bool child = (cs.style & WS_CHILD) != 0;
    if ((child && parentWidget == nullptr) ||
        qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    m_widget = MakeWidget(child ? parentWidget : nullptr);
    m_link = dynamic_cast<CWidgetLink*>(m_widget);
    m_parent = parent;
    m_id = cs.id;
    m_style = cs.style;
    m_thread = std::this_thread::get_id();
    // A negative size, from a rect whose right or bottom lies before its left or top, becomes 0.
    m_widget->setGeometry(cs.x, cs.y, std::max(0, cs.cx), std::max(0, cs.cy));
    if (!child)
    {
        m_widget->setWindowTitle(ToQString(cs.name));
        ApplyFrameStyle();
    }
    m_target = new CWindowTarget(this, m_widget);
    m_hWnd = m_target->Handle();
    // Returning -1 from OnCreate destroys the widget again, which sends WM_NCDESTROY, and Create
    // fails.
    if (OnCreate(&cs) == -1)
    {
        DestroyWindow();
        return FALSE;
    }
    // Sent once after creation although the size did not change, so OnSize sees the first size; a
    // window made without WS_VISIBLE stays hidden until ShowWindow.
    Handle(WM_SIZE, 0, SizeParam(m_widget->width(), m_widget->height()));
    if (m_style & WS_VISIBLE)
        m_widget->show();
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    // FALSE when there is no window, e.g. on a second call.
    if (m_widget == nullptr)
        return FALSE;
    // The widget's destructor reports back through WidgetDestroyed, which may delete this.
    delete m_widget;
    return TRUE;
}

// The members are cleared before WM_NCDESTROY so that its handlers see a window without widget or
// handle; nothing here touches the object after Handle returns.
void CWnd::WidgetDestroyed()
{
    delete std::exchange(m_target, nullptr);
    m_hWnd = nullptr;
    m_widget = nullptr;
    m_link = nullptr;
    // The last message; its handler may delete the object.
    Handle(WM_NCDESTROY, 0, 0);
}

LRESULT CWnd::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The messages being handled form a chain on the stack, newest first; a message sent from
    // inside a handler is pushed on top and popped when it returns, so Default always sees the
    // innermost one.
    CurrentMessage current{message, wParam, lParam, m_current};
    m_current = &current;
    const LRESULT result = WindowProc(message, wParam, lParam);
    // A handler may have destroyed the object (a window that deletes itself when closed).
    if (current.objectAlive)
        m_current = current.previous;
    return result;
}

LRESULT CWnd::Default()
{
    // Outside any message there is nothing to pass on, and 0 comes back.
    if (m_current == nullptr)
        return 0;
    const CurrentMessage current = *m_current;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::ShowWindow(int command)
{
    if (m_widget == nullptr)
        return FALSE;
    // Returns whether the widget was shown before the call; any command but SW_HIDE shows it, and
    // WS_VISIBLE follows so the style matches.
    const bool wasVisible = !m_widget->isHidden();
    if (command == SW_HIDE)
    {
        m_widget->hide();
        m_style &= ~WS_VISIBLE;
    }
    else
    {
        m_widget->show();
        m_style |= WS_VISIBLE;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const
{
    return m_widget && !m_widget->isHidden() ? TRUE : FALSE;
}

CWnd* CWnd::SetFocus()
{
    // Null when the focus lies in a widget without a CWidgetLink, or in none.
    CWnd* previous = GetFocus();
    if (m_widget)
        m_widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus()
{
    CWidgetLink* link = CWidgetLink::Of(QApplication::focusWidget());
    return link ? link->Owner() : nullptr;
}

BOOL CWnd::SetForegroundWindow()
{
    if (m_widget == nullptr)
        return FALSE;
    // Activating is what lets the focus follow; the program has one top-level window to stack.
    m_widget->window()->activateWindow();
    return TRUE;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (m_widget == nullptr)
        return FALSE;
    // TRUE when the window was disabled before the call, whatever enable asks for.
    const bool wasDisabled = !m_widget->isEnabled();
    m_widget->setEnabled(enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_widget && m_widget->isEnabled() ? TRUE : FALSE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (m_widget == nullptr)
        return;
    width = std::max(0, width);
    height = std::max(0, height);
    const bool resized = width != m_widget->width() || height != m_widget->height();
    // A top-level window without WS_THICKFRAME had its size fixed by ApplyFrameStyle; the fixed
    // size moves along first, else setGeometry could not change it.
    if (m_widget->isWindow() && !(m_style & WS_THICKFRAME))
        m_widget->setFixedSize(width, height);
    m_widget->setGeometry(x, y, width, height);
    // WM_SIZE is sent only for a change of size; a move alone sends nothing.
    if (resized)
        Handle(WM_SIZE, 0, SizeParam(width, height));
    if (repaint)
        m_widget->update();
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint)
{
    if (rect)
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::GetClientRect(RECT* rect) const
{
    if (rect == nullptr)
        return;
    *rect = RECT();
    // Client coordinates start at 0,0; without a widget the rect stays all zero.
    if (m_widget)
    {
        rect->right = m_widget->width();
        rect->bottom = m_widget->height();
    }
}

CWnd* CWnd::SetParent(CWnd* parent)
{
    CWnd* previous = m_parent;
    if (m_widget == nullptr)
        return nullptr;
    QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
    // A parent that has no widget changes nothing.
    if (parent && parentWidget == nullptr)
        return nullptr;
    const bool visible = !m_widget->isHidden();
    const QPoint at = m_widget->pos();
    // Qt hides a widget whose parent changes, and the position keeps its numbers in the new
    // parent's coordinates; a visible window is shown again only under a new parent, so one made
    // top-level stays hidden.
    m_widget->setParent(parentWidget);
    m_widget->move(at);
    if (visible && parentWidget)
        m_widget->show();
    m_parent = parent;
    return previous;
}

void CWnd::SetWindowText(const std::string& text)
{
    // The text travels as a pointer to the std::string, so a subclass can take WM_SETTEXT itself;
    // DefWindowProc sets the widget's title.
    if (m_widget)
        Handle(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
}

std::string CWnd::GetWindowText() const
{
    std::string text;
    // The cast is needed because Handle is not const; the handler fills text through its pointer,
    // and without a widget the text stays empty.
    if (m_widget)
        const_cast<CWnd*>(this)->Handle(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&text));
    return text;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    // Sent through the handle so handlers see WM_SETFONT; the default handling stores the pointer
    // that GetFont returns, and the font is never deleted here.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

CFont* CWnd::GetFont() const
{
    return m_font;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT /*flags*/)
{
    const DWORD before = m_style;
    m_style = (m_style & ~remove) | add;
    // Only a top-level window's frame follows the style; a child just keeps the bits. TRUE when
    // the style changed.
    if (m_widget && m_widget->isWindow())
        ApplyFrameStyle();
    return before != m_style ? TRUE : FALSE;
}

void CWnd::ApplyFrameStyle()
{
    // Title and close button always; minimize and maximize buttons only with their styles.
    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (m_style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    const bool visible = m_widget->isVisible();
    if (m_widget->windowFlags() != flags)
        m_widget->setWindowFlags(flags); // hides a shown window
    // Without WS_THICKFRAME the window keeps its current size, fixed so the user cannot resize it;
    // with it both limits are lifted.
    if (m_style & WS_THICKFRAME)
    {
        m_widget->setMinimumSize(0, 0);
        m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    else
        m_widget->setFixedSize(m_widget->size());
    // Shown again when it was visible before the flags changed.
    if (visible)
        m_widget->show();
}

void CWnd::Invalidate(BOOL /*erase*/)
{
    // Qt widgets may be touched only from the thread that created the window, so from any other
    // the request is posted, and DefWindowProc updates the widget on the right thread. The erase
    // flag is ignored.
    if (std::this_thread::get_id() != m_thread)
    {
        // The handle fails cleanly when the window has gone meanwhile.
        ::PostMessage(m_hWnd, WM_PLATFORM_INVALIDATE, 0, 0);
        return;
    }
    // update only schedules a paint; UpdateWindow paints at once, and only a visible window.
    if (m_widget)
        m_widget->update();
}

void CWnd::UpdateWindow()
{
    if (m_widget && m_widget->isVisible())
        m_widget->repaint();
}

void CWnd::SetOpaquePainting(bool opaque)
{
    if (m_widget)
    {
        // For windows whose WM_PAINT covers every pixel: Qt then draws no background beneath them.
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        m_widget->setAttribute(Qt::WA_NoSystemBackground, opaque);
    }
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

QWidget* CWnd::GetWidget() const
{
    return m_widget;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Unpacked for every message, though only the mouse messages and WM_CONTEXTMENU use it.
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message)
    {
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_NOTIFY:
    {
        LRESULT result = 0;
        // An OnNotify that returns FALSE leaves the notification to DefWindowProc, which returns 0
        // for it.
        if (OnNotify(wParam, lParam, &result))
            return result;
        return DefWindowProc(message, wParam, lParam);
    }
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE:
        // Splits what SizeParam packed: 0x01E00280 gives 640 and 480.
        OnSize(UINT(wParam), int(lParam & 0xFFFF), int((lParam >> 16) & 0xFFFF));
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(UINT(wParam), point);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(UINT(wParam), point);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(UINT(wParam), point);
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam), LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)));
        return 0;
    case WM_KEYUP:
        OnKeyUp(UINT(wParam), LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)));
        return 0;
    case WM_CHAR:
        OnChar(UINT(wParam), LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)));
        return 0;
    case WM_DEADCHAR:
        OnDeadChar(UINT(wParam), LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)));
        return 0;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(reinterpret_cast<HWND>(wParam)), point);
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
        return 0;
    case WM_NCDESTROY:
        OnNcDestroy();
        return 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    // Text messages carry a pointer to a std::string, not a character buffer and length;
    // WM_GETTEXT returns 0 whatever the text's length.
    case WM_SETTEXT:
        if (m_widget && lParam)
            m_widget->setWindowTitle(ToQString(*reinterpret_cast<const std::string*>(lParam)));
        return TRUE;
    case WM_GETTEXT:
        if (m_widget && lParam)
            *reinterpret_cast<std::string*>(lParam) = FromQString(m_widget->windowTitle());
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<CFont*>(wParam);
        if (m_widget)
        {
            m_widget->setFont(QtFont(m_font));
            // A nonzero lParam, SetFont's redraw flag, repaints the widget.
            if (lParam)
                m_widget->update();
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    // Posted by Invalidate from another thread; handled here on the window's thread, where the
    // widget may be updated.
    case WM_PLATFORM_INVALIDATE:
        if (m_widget)
            m_widget->update();
        return 0;
    default:
        return 0;
    }
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& /*cs*/)
{
    return TRUE;
}

int CWnd::OnCreate(CREATESTRUCT* /*cs*/)
{
    return 0;
}

BOOL CWnd::OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*result*/)
{
    return FALSE;
}

void CWnd::OnPaint()
{
    // The default paints nothing: DefWindowProc returns 0 for WM_PAINT.
    Default();
}

void CWnd::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}

void CWnd::OnClose()
{
    // Destroys the window; a window that should stay open, or only hide, overrides this.
    DestroyWindow();
}

void CWnd::OnLButtonDown(UINT /*flags*/, CPoint /*point*/)
{
    Default();
}

void CWnd::OnLButtonUp(UINT /*flags*/, CPoint /*point*/)
{
    Default();
}

void CWnd::OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/)
{
    Default();
}

void CWnd::OnMouseLeave()
{
    Default();
}

void CWnd::OnCaptureChanged(CWnd* /*window*/)
{
    Default();
}

void CWnd::OnKeyDown(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/)
{
    Default();
}

void CWnd::OnKeyUp(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/)
{
    Default();
}

void CWnd::OnChar(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/)
{
    Default();
}

void CWnd::OnDeadChar(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/)
{
    Default();
}

void CWnd::OnContextMenu(CWnd* /*window*/, CPoint /*point*/)
{
    Default();
}

void CWnd::OnHScroll(UINT /*code*/, UINT /*position*/, CWnd* /*scrollBar*/)
{
    Default();
}

void CWnd::OnVScroll(UINT /*code*/, UINT /*position*/, CWnd* /*scrollBar*/)
{
    Default();
}

void CWnd::OnNcDestroy()
{
    // PostNcDestroy is the last call the object gets from its window; a window that deletes itself
    // may do so there, and Handle then leaves the freed object alone.
    PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

namespace
{
// A window's surface while it handles WM_PAINT.
class CWidgetDevice : public CDeviceContext
{
public:
    // Outside a paint event no painter begins, and DrawingPainter returns null.
    explicit CWidgetDevice(QWidget* widget) : m_widget(widget)
    {
        // Qt lets a widget be painted on only while it handles its paint event.
        if (widget->testAttribute(Qt::WA_WState_InPaintEvent))
            m_painter.begin(widget);
    }
    QPaintDevice* PaintDevice() override { return m_widget; }
    QPainter* DrawingPainter() override { return m_painter.isActive() ? &m_painter : nullptr; }

private:
    QWidget* m_widget;
    QPainter m_painter;
};
} // namespace

CPaintDC::CPaintDC(CWnd* window)
{
    QWidget* widget = window ? window->GetWidget() : nullptr;
    // Without a window or a widget nothing is attached.
    if (widget == nullptr)
        return;
    Attach(new CWidgetDevice(widget));
}

CPaintDC::~CPaintDC()
{
    // Deleting the device ends its painter, which finishes the paint.
    delete Detach();
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    CWnd* owner = CWnd::FromHandle(window);
    QWidget* widget = owner ? owner->GetWidget() : nullptr;
    // FALSE for an unknown handle, a window without a widget or a null point; otherwise the point
    // is changed in place from screen to the widget's coordinates.
    if (widget == nullptr || point == nullptr)
        return FALSE;
    const QPoint at = widget->mapFromGlobal(QPoint(int(point->x), int(point->y)));
    *point = POINT{at.x(), at.y()};
    return TRUE;
}
