#include "foundation/LoggedText.h"

#include "foundation/StringHelpers.h"

std::string CutLoggedText(const std::string& text, std::size_t length)
{
    if (text.size() <= length)
        return text;
    return text.substr(0, length) + "... (" + ToString(text.size()) + " characters)";
}
