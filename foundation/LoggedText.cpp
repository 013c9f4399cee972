#include "foundation/LoggedText.h"

#include "foundation/StringHelpers.h"
#include "platform/CodePage.h"

namespace
{
std::string Cut(const std::string& text, std::size_t length, const std::string& quote)
{
    if (text.size() <= length)
        return quote + text + quote;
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
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F')
            c = ' ';
    return Cp1252ToUtf8(text);
}
