#pragma once
// Window handles and posted messages. A window that can receive posted messages
// registers itself as a message target; its handle stays valid until it is destroyed.
#include "platform/WinTypes.h"

constexpr UINT WM_COMMAND = 0x0111;

class CMessageTarget
{
public:
    CMessageTarget();
    virtual ~CMessageTarget();
    CMessageTarget(const CMessageTarget&) = delete;
    CMessageTarget& operator=(const CMessageTarget&) = delete;

    // Called on the posting thread; queues the message for the window's own thread and
    // returns at once.
    virtual BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;

protected:
    // A derived window calls this first in its destructor, so no post reaches it half destroyed.
    void Unregister();
};
using HWND = CMessageTarget*;

// True while the handle names a live window.
BOOL IsWindow(HWND window);
// False, with nothing posted, when the handle names no live window.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CWnd
{
public:
    virtual ~CWnd() = default;
    HWND m_hWnd = nullptr;
};
