/*
 * Sends message boxes to a handler that can be replaced, and otherwise writes them to standard
 * error, skipping texts already printed to standard output. One mutex guards the handler and
 * another guards the recent told lines.
 */
#include "platform/MessageBox.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace
{
std::mutex handlerMutex;
// The last lines told: a start tells a few, and a box repeats one of them soon after, if any.
constexpr std::size_t ToldLinesKept = 16;
std::mutex toldMutex;
std::deque<std::string> toldLines;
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
    // Copied under the lock and called outside it, so a handler may itself call
    // SetMessageBoxHandler or AfxMessageBox without blocking on handlerMutex.
    MessageBoxHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = Handler();
    }
    if (handler)
        return handler(text, type);
    return FallBackToStandardError(text);
}

void NoteToldLine(const std::string& line)
{
    std::lock_guard lock(toldMutex);
    // At most 16 lines are kept: the seventeenth line pushes out the oldest.
    if (toldLines.size() == ToldLinesKept)
        toldLines.pop_front();
    toldLines.push_back(line);
}

int FallBackToStandardError(const std::string& text)
{
    {
        std::lock_guard lock(toldMutex);
        if (std::find(toldLines.begin(), toldLines.end(), text) != toldLines.end())
            return IDOK;
    }
    std::fprintf(stderr, "Scribent: %s\n", Cp1252ToUtf8(text).c_str());
    return IDOK;
}
