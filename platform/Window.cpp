#include "platform/Window.h"

#include "platform/CodePage.h"
#include "platform/System.h"

#include "platform/WindowWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

// ThreadSanitizer does not see the hand-over of an event through Qt's queue; tell it, so what a
// thread wrote before it posted counts as seen by the window's thread that handles the message.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
static void MarkHandOver(void* event)
{
    __tsan_release(event);
}
static void MarkReceipt(void* event)
{
    __tsan_acquire(event);
}
#else
static void MarkHandOver(void*) {}
static void MarkReceipt(void*) {}
#endif

namespace
{
std::mutex tableMutex;
std::uintptr_t nextHandle = 1;
std::unordered_map<HWND, CMessageTarget*>& Table()
{
    static std::unordered_map<HWND, CMessageTarget*> table;
    return table;
}

CMessageTarget* FindLocked(HWND window)
{
    auto it = Table().find(window);
    return it == Table().end() ? nullptr : it->second;
}

// A send from another thread, waiting for the target's thread.
struct PendingSend
{
    HWND target;
    std::thread::id owner;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool handled = false;
    bool done = false;
};
std::mutex sendMutex;
std::condition_variable sendDone;
std::vector<std::shared_ptr<PendingSend>>& PendingSends()
{
    static std::vector<std::shared_ptr<PendingSend>> pending;
    return pending;
}

void Finish(PendingSend& send, bool handled, LRESULT result)
{
    send.handled = handled;
    send.result = result;
    send.done = true;
}

const QEvent::Type PostedMessageEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type ServeSendsEvent = QEvent::Type(QEvent::registerEventType());

class CMessageEvent : public QEvent
{
public:
    CMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(PostedMessageEvent), message(message), wParam(wParam), lParam(lParam)
    {
    }
    const UINT message;
    const WPARAM wParam;
    const LPARAM lParam;
};

QString ToQString(const std::string& cp1252)
{
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

LPARAM SizeParam(int cx, int cy)
{
    return LPARAM((DWORD(WORD(cx))) | (DWORD(WORD(cy)) << 16));
}
} // namespace

CMessageTarget::CMessageTarget() : m_owner(std::this_thread::get_id())
{
    std::lock_guard lock(tableMutex);
    m_handle = reinterpret_cast<HWND>(nextHandle++);
    Table()[m_handle] = this;
}

CMessageTarget::~CMessageTarget()
{
    Unregister();
}

LRESULT CMessageTarget::Send(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    return 0;
}

void CMessageTarget::Unregister()
{
    std::lock_guard lock(tableMutex);
    if (Table().erase(m_handle) == 0)
        return;
    std::lock_guard sends(sendMutex);
    auto& pending = PendingSends();
    for (auto& send : pending)
        if (send->target == m_handle)
            Finish(*send, false, 0);
    std::erase_if(pending, [](const auto& send) { return send->done; });
    sendDone.notify_all();
}

BOOL IsWindow(HWND window)
{
    std::lock_guard lock(tableMutex);
    return FindLocked(window) ? TRUE : FALSE;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Held across Post so the target cannot be destroyed half-way; Post only queues.
    std::lock_guard lock(tableMutex);
    CMessageTarget* target = FindLocked(window);
    if (target == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return target->Post(message, wParam, lParam);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CMessageTarget* direct = nullptr;
    std::shared_ptr<PendingSend> send;
    {
        std::lock_guard lock(tableMutex);
        CMessageTarget* target = FindLocked(window);
        if (target == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (target->OwnerThread() == std::this_thread::get_id())
            direct = target;
        else
        {
            send = std::make_shared<PendingSend>(
                PendingSend{window, target->OwnerThread(), message, wParam, lParam});
            {
                std::lock_guard sends(sendMutex);
                PendingSends().push_back(send);
            }
            target->WakeForSends();
        }
    }
    // Only the owner's thread destroys the target, so it is still there for a direct call.
    if (direct)
        return direct->Send(message, wParam, lParam);
    std::unique_lock lock(sendMutex);
    sendDone.wait(lock, [&] { return send->done; });
    if (!send->handled)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return send->result;
}

void ServePendingSends()
{
    const std::thread::id self = std::this_thread::get_id();
    for (;;)
    {
        std::shared_ptr<PendingSend> send;
        {
            std::lock_guard lock(sendMutex);
            auto& pending = PendingSends();
            auto it = std::find_if(pending.begin(), pending.end(),
                                   [&](const auto& candidate) { return candidate->owner == self; });
            if (it == pending.end())
                return;
            send = *it;
            pending.erase(it);
        }
        CMessageTarget* target = nullptr;
        {
            std::lock_guard lock(tableMutex);
            target = FindLocked(send->target);
        }
        // The handler runs without our locks: it may send, post, create or destroy windows.
        const LRESULT result = target ? target->Send(send->message, send->wParam, send->lParam) : 0;
        std::lock_guard lock(sendMutex);
        Finish(*send, target != nullptr, result);
        sendDone.notify_all();
    }
}

DWORD WaitForSingleObjectServingSends(HANDLE handle, DWORD milliseconds)
{
    using Clock = std::chrono::steady_clock;
    constexpr DWORD Slice = 5;
    const auto start = Clock::now();
    for (;;)
    {
        ServePendingSends();
        DWORD wait = Slice;
        if (milliseconds != INFINITE)
        {
            const auto passed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            wait = std::min<DWORD>(Slice, passed >= milliseconds ? 0 : DWORD(milliseconds - passed));
        }
        const DWORD result = WaitForSingleObject(handle, wait);
        if (result != WAIT_TIMEOUT)
            return result;
        if (milliseconds != INFINITE && wait < Slice)
            return WAIT_TIMEOUT;
    }
}

BOOL Beep(DWORD /*frequency*/, DWORD /*duration*/)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return FALSE;
    QApplication::beep();
    return TRUE;
}

// Asks a window to paint, posted by a thread other than the window's.
constexpr UINT WM_PLATFORM_INVALIDATE = WM_USER - 1;

LRESULT CWidgetLink::Route(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_owner ? m_owner->Handle(message, wParam, lParam) : 0;
}

CWidgetLink* CWidgetLink::Of(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto* link = dynamic_cast<CWidgetLink*>(widget))
            return link;
    return nullptr;
}

void CWidgetLink::WidgetGoing(QWidget* self)
{
    // Window children go first, as their windows are destroyed before their parent's. Qt's own
    // children of a control (viewport, scroll bars) stay for the control's destructor.
    for (QWidget* child : self->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (dynamic_cast<CWidgetLink*>(child))
            delete child;
    if (CWnd* owner = std::exchange(m_owner, nullptr))
        owner->WidgetDestroyed();
}

bool CWidgetLink::HandleLinkEvent(QEvent* event)
{
    if (event->type() == PostedMessageEvent)
    {
        auto* posted = static_cast<CMessageEvent*>(event);
        MarkReceipt(posted);
        Route(posted->message, posted->wParam, posted->lParam);
        return true;
    }
    if (event->type() == ServeSendsEvent)
    {
        ServePendingSends();
        return true;
    }
    return false;
}

UINT VirtualKeyOf(const QKeyEvent* event)
{
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space)
        return UINT(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key)
    {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_CapsLock:
        return VK_CAPITAL;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

namespace
{
bool IsExtendedKey(UINT key)
{
    return (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_INSERT || key == VK_DELETE;
}

// Each character of the text as the code page's byte; characters it lacks, and delete, are left out.
std::string Cp1252Characters(const QString& text)
{
    std::string bytes;
    for (const char32_t c : text.toStdU32String())
    {
        const unsigned char byte = UnicodeToCp1252(c);
        if ((byte == '?' && c != U'?') || c == 0x7F)
            continue;
        bytes.push_back(char(byte));
    }
    return bytes;
}

// Sends the characters one by one while the window lives.
void RouteCharacters(QWidget* widget, CWidgetLink& link, const std::string& characters, LPARAM flags)
{
    const QPointer<QWidget> alive(widget);
    for (const char c : characters)
    {
        if (!alive || link.Owner() == nullptr)
            return;
        link.Route(WM_CHAR, WPARAM(static_cast<unsigned char>(c)), flags);
    }
}
} // namespace

void RouteKeyPress(QWidget* widget, CWidgetLink& link, QKeyEvent* event)
{
    const QPointer<QWidget> alive(widget);
    const UINT key = VirtualKeyOf(event);
    const LPARAM flags = 1 | (IsExtendedKey(key) ? KF_EXTENDED_BIT : 0);
    if (key != 0)
        link.Route(WM_KEYDOWN, key, flags);
    if (alive)
        RouteCharacters(widget, link, Cp1252Characters(event->text()), 1);
}

void RouteKeyRelease(CWidgetLink& link, QKeyEvent* event)
{
    const UINT key = VirtualKeyOf(event);
    if (key != 0)
        link.Route(WM_KEYUP, key, 1 | (IsExtendedKey(key) ? KF_EXTENDED_BIT : 0) | (LPARAM(0xC000) << 16));
}

void RouteInputMethod(QWidget* widget, CWidgetLink& link, QInputMethodEvent* event)
{
    RouteCharacters(widget, link, Cp1252Characters(event->commitString()), 1);
}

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
        Route(WM_CLOSE);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_leftDown = true;
        Route(WM_LBUTTONDOWN, MK_LBUTTON, PointParam(event->position().toPoint()));
    }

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
        if (rect().contains(at))
        {
            Route(WM_LBUTTONUP, 0, PointParam(at));
            return;
        }
        // Released elsewhere: the release belongs to the window under the mouse.
        QWidget* top = window();
        const QPoint global = mapTo(top, at);
        QWidget* under = top->rect().contains(global) ? top->childAt(global) : nullptr;
        if (under == nullptr && top->rect().contains(global))
            under = top;
        if (CWidgetLink* link = CWidgetLink::Of(under); link && link != this)
        {
            auto* widget = dynamic_cast<QWidget*>(link);
            link->Route(WM_LBUTTONUP, 0, PointParam(widget->mapFrom(top, global)));
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_leftDown = true;
        Route(WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(event->position().toPoint()));
    }

    void leaveEvent(QEvent*) override { Leave(); }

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

// The handle of a CWnd's window.
class CWindowTarget : public CMessageTarget
{
public:
    CWindowTarget(CWnd* owner, QWidget* widget) : m_owner(owner), m_widget(widget) {}
    ~CWindowTarget() override { Unregister(); }

    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        auto* event = new CMessageEvent(message, wParam, lParam);
        MarkHandOver(event);
        QCoreApplication::postEvent(m_widget, event);
        return TRUE;
    }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return m_owner->Handle(message, wParam, lParam);
    }

    void WakeForSends() override { QCoreApplication::postEvent(m_widget, new QEvent(ServeSendsEvent)); }

    CWnd* Owner() const { return m_owner; }

private:
    CWnd* m_owner;
    QWidget* m_widget;
};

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
    std::lock_guard lock(tableMutex);
    auto* target = dynamic_cast<CWindowTarget*>(FindLocked(window));
    return target && target->OwnerThread() == std::this_thread::get_id() ? target->Owner() : nullptr;
}

QWidget* CWnd::MakeWidget(QWidget* parent)
{
    return new CWindowWidget(this, parent);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id)
{
    if (m_widget == nullptr)
        m_exStyle = exStyle;
    return Create(className, windowName, style, rect, parent, id);
}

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
    m_widget->setGeometry(cs.x, cs.y, std::max(0, cs.cx), std::max(0, cs.cy));
    if (!child)
    {
        m_widget->setWindowTitle(ToQString(cs.name));
        ApplyFrameStyle();
    }
    m_target = new CWindowTarget(this, m_widget);
    m_hWnd = m_target->Handle();
    if (OnCreate(&cs) == -1)
    {
        DestroyWindow();
        return FALSE;
    }
    Handle(WM_SIZE, 0, SizeParam(m_widget->width(), m_widget->height()));
    if (m_style & WS_VISIBLE)
        m_widget->show();
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (m_widget == nullptr)
        return FALSE;
    // The widget's destructor reports back through WidgetDestroyed, which may delete this.
    delete m_widget;
    return TRUE;
}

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
    if (m_current == nullptr)
        return 0;
    const CurrentMessage current = *m_current;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::ShowWindow(int command)
{
    if (m_widget == nullptr)
        return FALSE;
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
    if (m_widget->isWindow() && !(m_style & WS_THICKFRAME))
        m_widget->setFixedSize(width, height);
    m_widget->setGeometry(x, y, width, height);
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
    if (parent && parentWidget == nullptr)
        return nullptr;
    const bool visible = !m_widget->isHidden();
    const QPoint at = m_widget->pos();
    m_widget->setParent(parentWidget);
    m_widget->move(at);
    if (visible && parentWidget)
        m_widget->show();
    m_parent = parent;
    return previous;
}

void CWnd::SetWindowText(const std::string& text)
{
    if (m_widget)
        Handle(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
}

std::string CWnd::GetWindowText() const
{
    std::string text;
    if (m_widget)
        const_cast<CWnd*>(this)->Handle(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(&text));
    return text;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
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
    if (m_widget && m_widget->isWindow())
        ApplyFrameStyle();
    return before != m_style ? TRUE : FALSE;
}

void CWnd::ApplyFrameStyle()
{
    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (m_style & WS_MINIMIZEBOX)
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_style & WS_MAXIMIZEBOX)
        flags |= Qt::WindowMaximizeButtonHint;
    const bool visible = m_widget->isVisible();
    if (m_widget->windowFlags() != flags)
        m_widget->setWindowFlags(flags); // hides a shown window
    if (m_style & WS_THICKFRAME)
    {
        m_widget->setMinimumSize(0, 0);
        m_widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    else
        m_widget->setFixedSize(m_widget->size());
    if (visible)
        m_widget->show();
}

void CWnd::Invalidate(BOOL /*erase*/)
{
    if (std::this_thread::get_id() != m_thread)
    {
        // The handle fails cleanly when the window has gone meanwhile.
        ::PostMessage(m_hWnd, WM_PLATFORM_INVALIDATE, 0, 0);
        return;
    }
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
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message)
    {
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_NOTIFY:
    {
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result))
            return result;
        return DefWindowProc(message, wParam, lParam);
    }
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE:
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
    case WM_SETTEXT:
        if (m_widget && lParam)
            m_widget->setWindowTitle(ToQString(*reinterpret_cast<const std::string*>(lParam)));
        return TRUE;
    case WM_GETTEXT:
        if (m_widget && lParam)
            *reinterpret_cast<std::string*>(lParam) = Utf8ToCp1252(m_widget->windowTitle().toStdString());
        return 0;
    case WM_SETFONT:
        m_font = reinterpret_cast<CFont*>(wParam);
        if (m_widget)
        {
            m_widget->setFont(CFont::QtFont(m_font));
            if (lParam)
                m_widget->update();
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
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
    Default();
}

void CWnd::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}

void CWnd::OnClose()
{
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
    PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

namespace
{
// A window's surface while it handles WM_PAINT.
class CWidgetDevice : public CDeviceContext
{
public:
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
    if (widget == nullptr)
        return;
    Attach(new CWidgetDevice(widget));
}

CPaintDC::~CPaintDC()
{
    delete Detach();
}
