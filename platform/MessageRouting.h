#pragma once
// For the platform's own use: the handle a CWnd's window registers, through which posts and sends
// from any thread reach the window's widget.
#include "platform/Window.h"

class QWidget;

// The handle of a CWnd's window.
class CWindowTarget : public CMessageTarget
{
public:
    CWindowTarget(CWnd* owner, QWidget* widget) : m_owner(owner), m_widget(widget) {}
    ~CWindowTarget() override { Unregister(); }

    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return m_owner->Handle(message, wParam, lParam);
    }
    void WakeForSends() override;

    CWnd* Owner() const { return m_owner; }

private:
    CWnd* m_owner;
    QWidget* m_widget;
};

// The window object of a handle whose window lives on the calling thread; null otherwise.
CWnd* WindowOfHandle(HWND window);
