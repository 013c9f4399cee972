/*
 * Keeps a process-wide record of loaded keyboard layouts behind one mutex. LoadKeyboardLayoutA
 * checks the identifier, upper-cases it, adds it to the loaded list once, and appends it to the
 * activation log when asked to. The two readers copy from that log under the same lock.
 */
#include "platform/KeyboardLayout.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace
{
struct CLayoutState
{
    std::mutex mutex;
    std::vector<std::string> loaded;
    std::vector<std::string> activations;
};

CLayoutState& State()
{
    static CLayoutState state;
    return state;
}

bool IsLayoutId(const std::string& id)
{
    return id.size() == 8 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}
} // namespace

HKL LoadKeyboardLayoutA(LPCSTR layoutId, UINT flags)
{
    if (layoutId == nullptr || !IsLayoutId(layoutId))
        return 0;
    std::string id(layoutId);
    // Upper-casing makes "0000040a" and "0000040A" one entry, so they share one handle.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    CLayoutState& state = State();
    std::lock_guard lock(state.mutex);
    auto found = std::find(state.loaded.begin(), state.loaded.end(), id);
    if (found == state.loaded.end())
        found = state.loaded.insert(state.loaded.end(), id);
    if (flags & KLF_ACTIVATE)
        state.activations.push_back(id);
    // The handle is the list index plus one, so the first layout gets 1 and 0 stays free for
    // failure.
    return HKL(found - state.loaded.begin()) + 1;
}

std::string GetActiveKeyboardLayout()
{
    CLayoutState& state = State();
    std::lock_guard lock(state.mutex);
    return state.activations.empty() ? std::string() : state.activations.back();
}

std::vector<std::string> GetKeyboardLayoutActivations()
{
    CLayoutState& state = State();
    std::lock_guard lock(state.mutex);
    return state.activations;
}
