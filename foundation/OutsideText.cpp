/*
 * Makes outside text fit for display by turning control characters into spaces and shortening long
 * names in the middle around NameCutMark.
 */
#include "foundation/OutsideText.h"

#include <algorithm>

std::string ControlsAsBlanks(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; },
        ' ');
    return text;
}

std::string CutInTheMiddle(const std::string& name, std::size_t length)
{
    if (name.size() <= length)
        return name;
    if (length <= NameCutMark.size())
        return NameCutMark.substr(0, length);
    const std::size_t kept = length - NameCutMark.size();
    // An odd kept character goes to the front. With length 10 and a three-character mark, kept is
    // 7 and start is 4, so the first four and last three characters stay.
    const std::size_t start = (kept + 1) / 2;
    return name.substr(0, start) + NameCutMark + name.substr(name.size() - (kept - start));
}

std::string ScreenName(const std::string& name, std::size_t length)
{
    // Cut first: only what is kept is copied again.
    return ControlsAsBlanks(CutInTheMiddle(name, length));
}
