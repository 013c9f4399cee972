/*
 * Shapes text for log lines: every helper goes through Cut, which keeps the text whole up to a
 * length or else cuts it and reports its full size, with an optional quote around the text.
 */
#include "foundation/LoggedText.h"

#include "foundation/OutsideText.h"
#include "foundation/StringHelpers.h"
#include "platform/CodePage.h"

#include <utility>

namespace
{
std::string Cut(const std::string& text, std::size_t length, const std::string& quote)
{
    if (text.size() <= length)
        return quote + text + quote;
    // Sizes count bytes. With length 5 and no quote, a 12-byte text gives "abcde... (12
    // characters)".
    return quote + text.substr(0, length) + "..." + quote + " (" + ToString(text.size()) + " characters)";
}
} // namespace

std::string CutLoggedText(const std::string& text, std::size_t length)
{
    return Cut(text, length, "");
}

std::string LoggedId(const std::string& id)
{
    return Cut(id, MaxLoggedIdLength, "\"");
}

std::string LoggedName(const std::string& name, std::size_t length)
{
    return Cut(name, length, "\"");
}

std::string OneLineUtf8(std::string text)
{
    return Cp1252ToUtf8(ControlsAsBlanks(std::move(text)));
}
