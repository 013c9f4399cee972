// Identifiers and names as log lines name them: whole and quoted up to a length that finds them, else
// their start with the whole length, so that a peer's megabyte never fills a line.
#include "foundation/LoggedText.h"

#include <gtest/gtest.h>

#include <string>

TEST(LoggedText, IdentifiersAndNamesAreQuotedWholeOrCutWithTheirLength)
{
    const std::string longest(MaxLoggedIdLength, 'p');
    const std::string longestName(MaxLoggedTextLength, 'n');
    const auto name = [](const std::string& text) { return LoggedName(text); };
    // A line that names two gives each half the room.
    const auto halfName = [](const std::string& text) { return LoggedName(text, MaxLoggedTextLength / 2); };
    const struct
    {
        const char* what;
        std::string (*form)(const std::string&);
        std::string text;
        std::string logged;
    } cases[] = {
        {"empty", LoggedId, "", "\"\""},
        {"short", LoggedId, "Rex 17", "\"Rex 17\""},
        {"as long as shown", LoggedId, longest, "\"" + longest + "\""},
        {"one longer", LoggedId, longest + "q",
         "\"" + longest + "...\" (" + std::to_string(longest.size() + 1) + " characters)"},
        {"a peer's megabyte", LoggedId, std::string(1000000, 'p'),
         "\"" + longest + "...\" (1000000 characters)"},
        {"a name as long as shown", name, longestName, "\"" + longestName + "\""},
        {"a profile's two megabytes", name, std::string(2000000, 'n'),
         "\"" + longestName + "...\" (2000000 characters)"},
        {"a name in half the room", halfName, longestName,
         "\"" + longestName.substr(0, MaxLoggedTextLength / 2) + "...\" (" +
             std::to_string(MaxLoggedTextLength) + " characters)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.form(c.text), c.logged);
    }
}
