#include "platform/Window.h"

#include <mutex>
#include <unordered_set>

namespace
{
std::mutex liveMutex;
std::unordered_set<HWND>& Live()
{
    static std::unordered_set<HWND> live;
    return live;
}
} // namespace

CMessageTarget::CMessageTarget()
{
    std::lock_guard lock(liveMutex);
    Live().insert(this);
}

CMessageTarget::~CMessageTarget()
{
    Unregister();
}

void CMessageTarget::Unregister()
{
    std::lock_guard lock(liveMutex);
    Live().erase(this);
}

BOOL IsWindow(HWND window)
{
    std::lock_guard lock(liveMutex);
    return window && Live().count(window) ? TRUE : FALSE;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Held across Post so the target cannot be destroyed half-way; Post only queues.
    std::lock_guard lock(liveMutex);
    if (!window || !Live().count(window))
        return FALSE;
    return window->Post(message, wParam, lParam);
}
