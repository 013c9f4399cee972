#include "platform/MessageBox.h"

#include "platform/CodePage.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex handlerMutex;
MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(handlerMutex);
    std::swap(Handler(), handler);
    return handler;
}

int AfxMessageBox(const std::string& text, UINT type)
{
    MessageBoxHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = Handler();
    }
    if (handler)
        return handler(text, type);
    std::fprintf(stderr, "Scribent: %s\n", Cp1252ToUtf8(text).c_str());
    return IDOK;
}
