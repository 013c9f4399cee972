#pragma once
// The widgets behind windows, for the platform's own use: plain windows and the standard
// controls are Qt widgets that carry a link to their window object, through which posted
// messages, served sends and the widget's input reach the window as messages.
#include "platform/Window.h"

#include <QWidget>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;

class CWidgetLink
{
public:
    explicit CWidgetLink(CWnd* owner) : m_owner(owner) {}
    virtual ~CWidgetLink() = default;
    CWidgetLink(const CWidgetLink&) = delete;
    CWidgetLink& operator=(const CWidgetLink&) = delete;

    CWnd* Owner() const { return m_owner; }
    // The window object is going: nothing reaches it any more.
    void Forget() { m_owner = nullptr; }
    // Hands the message to the window; 0 when the window object is gone.
    LRESULT Route(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // The link of the widget or of its nearest ancestor that has one; null when none has.
    static CWidgetLink* Of(QWidget* widget);

    // A WM_MOUSELEAVE is asked for (TrackMouseEvent).
    bool trackLeave = false;

protected:
    // The widget's destructor calls this first: window children go before their parent, then
    // the window object hears that its window is gone.
    void WidgetGoing(QWidget* self);
    // Posted messages and the serving of sends; true when the event was one of them.
    bool HandleLinkEvent(QEvent* event);

private:
    CWnd* m_owner;
};

template <class Q> class TWindowWidget : public Q, public CWidgetLink
{
public:
    TWindowWidget(CWnd* owner, QWidget* parent) : Q(parent), CWidgetLink(owner) {}
    ~TWindowWidget() override { WidgetGoing(this); }

protected:
    bool event(QEvent* event) override
    {
        if (HandleLinkEvent(event))
            return true;
        return Q::event(event);
    }
};

// Keys as messages: WM_KEYDOWN with the key's code, then WM_CHAR for each Windows-1252 character
// it types (control characters such as backspace and return included; characters the code page
// lacks are dropped), and WM_KEYUP on release. Stops when a handler destroys the window.
void RouteKeyPress(QWidget* widget, CWidgetLink& link, QKeyEvent* event);
void RouteKeyRelease(CWidgetLink& link, QKeyEvent* event);
// What an input method composed (dead keys and the like) arrives as WM_CHAR messages.
void RouteInputMethod(QWidget* widget, CWidgetLink& link, QInputMethodEvent* event);
// The key code of a key event; 0 for keys without one.
UINT VirtualKeyOf(const QKeyEvent* event);
