// The handle table, posted and sent messages across threads, and their way into a window's widget.
#include "platform/MessageRouting.h"

#include "platform/System.h"
#include "platform/WindowWidget.h"

#include <QCoreApplication>
#include <QEvent>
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
// The event's address is the key: release here before posting and acquire on that same pointer in
// HandleLinkEvent pair the two threads.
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
// Guards the handle table and nextHandle; where it is held together with sendMutex (Unregister,
// SendMessage), it is taken first.
std::mutex tableMutex;
// Each constructor takes the next value, so handles start at 1 and a destroyed window's handle
// does not come back.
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
    // Shared by the waiting sender and the serving thread; the sender keeps its own shared_ptr, so
    // the record outlives its removal from the list.
    HWND target;
    // The thread that must run the handler, copied at send time so ServePendingSends can pick out
    // its own work without the table lock.
    std::thread::id owner;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    // Stays false when the target was gone before its handler ran; SendMessage then sets
    // ERROR_INVALID_WINDOW_HANDLE.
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

// The caller holds sendMutex and notifies sendDone afterwards; done is what the sender's wait
// predicate checks.
void Finish(PendingSend& send, bool handled, LRESULT result)
{
    send.handled = handled;
    send.result = result;
    send.done = true;
}

// Registered once with Qt: one type carries a posted message, the other only tells the widget's
// thread to run the sends queued for it.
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
} // namespace

// The constructing thread becomes the owner, the thread that cross-thread sends to this handle are
// handed to.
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

// A second call erases nothing and returns at once. Senders still waiting on this handle are
// finished as unhandled and woken, so they do not stay blocked on a handle that has gone.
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
    // Drops the records just finished; their senders still reach them through their own
    // shared_ptr.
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

// On the owner's thread the handler is called directly; from any other thread a PendingSend is
// queued, the owner is woken, and the caller blocks until the send is served or the target is
// unregistered.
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
            // Called while tableMutex is still held, so Unregister cannot complete between the
            // lookup and the wake.
            target->WakeForSends();
        }
    }
    // Only the owner's thread destroys the target, so it is still there for a direct call.
    if (direct)
        return direct->Send(message, wParam, lParam);
    std::unique_lock lock(sendMutex);
    // Woken by every finished send; the predicate waits for this one.
    sendDone.wait(lock, [&] { return send->done; });
    if (!send->handled)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return send->result;
}

// Runs every send queued for the calling thread, one at a time, including sends queued by handlers
// in the meantime, and returns when none is left. Each record leaves the list before its handler
// runs, so a nested call does not serve it twice.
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
        // A target gone by now counts as unhandled, as in Unregister.
        std::lock_guard lock(sendMutex);
        Finish(*send, target != nullptr, result);
        sendDone.notify_all();
    }
}

// Waits in slices of at most 5 ms and serves this thread's pending sends before each slice, so a
// thread blocked here can still answer SendMessage from others. Example: 12 ms gives slices of
// about 5, 5 and 2; when the 2 ms slice times out, WAIT_TIMEOUT is returned. A wait of 0 polls
// once.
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
            // The time left, clamped to 0 once the budget has passed.
            wait = std::min<DWORD>(Slice, passed >= milliseconds ? 0 : DWORD(milliseconds - passed));
        }
        const DWORD result = WaitForSingleObject(handle, wait);
        if (result != WAIT_TIMEOUT)
            return result;
        // A slice shorter than 5 ms was the last of the budget.
        if (milliseconds != INFINITE && wait < Slice)
            return WAIT_TIMEOUT;
    }
}

// Zero once WidgetGoing has cleared the owner, so messages that arrive for a destroyed window are
// dropped.
LRESULT CWidgetLink::Route(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_owner ? m_owner->Handle(message, wParam, lParam) : 0;
}

// Starts at the widget itself and walks up to the nearest widget that is a window's own; null when
// there is none.
CWidgetLink* CWidgetLink::Of(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (auto* link = dynamic_cast<CWidgetLink*>(widget))
            return link;
    return nullptr;
}

// Clears m_owner before telling the CWnd, so Route ignores whatever arrives during or after
// WidgetDestroyed.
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

// Consumes the two platform event types and returns true; any other event gives false.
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

BOOL CWindowTarget::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Qt takes ownership of a posted event and deletes it after delivery; this always returns
    // TRUE.
    auto* event = new CMessageEvent(message, wParam, lParam);
    MarkHandOver(event);
    QCoreApplication::postEvent(m_widget, event);
    return TRUE;
}

void CWindowTarget::WakeForSends()
{
    // A nudge only: the event carries no send, and ServePendingSends finds the thread's work in
    // the shared list, so an extra wake finds nothing and returns.
    QCoreApplication::postEvent(m_widget, new QEvent(ServeSendsEvent));
}

// Null for an unknown handle, for a handle that is not a window's, or for a window whose thread is
// not the caller's.
CWnd* WindowOfHandle(HWND window)
{
    std::lock_guard lock(tableMutex);
    auto* target = dynamic_cast<CWindowTarget*>(FindLocked(window));
    return target && target->OwnerThread() == std::this_thread::get_id() ? target->Owner() : nullptr;
}
