#include "platform/Window.h"

#include "platform/CodePage.h"
#include "platform/System.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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

// The widget of a CWnd: hands Qt's events to the window's messages.
class CWindowWidget : public QWidget
{
public:
    CWindowWidget(CWnd* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

    ~CWindowWidget() override
    {
        // Children go first, as their windows are destroyed before their parent's.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
        if (CWnd* owner = std::exchange(m_owner, nullptr))
            owner->WidgetDestroyed();
    }

    CWnd* m_owner;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == PostedMessageEvent)
        {
            const auto* posted = static_cast<CMessageEvent*>(event);
            if (m_owner)
                m_owner->WindowProc(posted->message, posted->wParam, posted->lParam);
            return true;
        }
        if (event->type() == ServeSendsEvent)
        {
            ServePendingSends();
            return true;
        }
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (m_owner)
            m_owner->WindowProc(WM_PAINT, 0, 0);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The window decides: the default destroys it.
        event->ignore();
        if (m_owner)
            m_owner->WindowProc(WM_CLOSE, 0, 0);
    }
};

// The handle of a CWnd's window.
class CWindowTarget : public CMessageTarget
{
public:
    CWindowTarget(CWnd* owner, QWidget* widget) : m_owner(owner), m_widget(widget) {}
    ~CWindowTarget() override { Unregister(); }

    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        QCoreApplication::postEvent(m_widget, new CMessageEvent(message, wParam, lParam));
        return TRUE;
    }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return m_owner->WindowProc(message, wParam, lParam);
    }

    void WakeForSends() override { QCoreApplication::postEvent(m_widget, new QEvent(ServeSendsEvent)); }

private:
    CWnd* m_owner;
    QWidget* m_widget;
};

CWnd::~CWnd()
{
    if (m_widget == nullptr)
        return;
    // The object is going: its window goes without calling back into it.
    m_widget->m_owner = nullptr;
    delete std::exchange(m_target, nullptr);
    m_hWnd = nullptr;
    delete std::exchange(m_widget, nullptr);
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
    m_widget = new CWindowWidget(this, child ? parentWidget : nullptr);
    m_parent = parent;
    m_id = cs.id;
    m_style = cs.style;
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
    WindowProc(WM_SIZE, 0, SizeParam(m_widget->width(), m_widget->height()));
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
    PostNcDestroy();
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
        WindowProc(WM_SIZE, 0, SizeParam(width, height));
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

void CWnd::SetWindowText(const std::string& text)
{
    if (m_widget)
        m_widget->setWindowTitle(ToQString(text));
}

std::string CWnd::GetWindowText() const
{
    return m_widget ? Utf8ToCp1252(m_widget->windowTitle().toStdString()) : std::string();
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

void CWnd::UpdateWindow()
{
    if (m_widget && m_widget->isVisible())
        m_widget->repaint();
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
    switch (message)
    {
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE:
        OnSize(UINT(wParam), int(lParam & 0xFFFF), int((lParam >> 16) & 0xFFFF));
        return 0;
    case WM_CLOSE:
        OnClose();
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

void CWnd::OnPaint() {}

void CWnd::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {}

void CWnd::OnClose()
{
    DestroyWindow();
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
