// Identifiers as log lines name them: whole and quoted up to a length that finds them, else their
// start with the whole length, so that a peer's megabyte never fills a line.
#include "foundation/LoggedText.h"

#include <gtest/gtest.h>

#include <string>

TEST(LoggedText, AnIdentifierIsQuotedWholeOrCutWithItsLength)
{
    const std::string longest(MaxLoggedIdLength, 'p');
    const struct
    {
        const char* what;
        std::string id;
        std::string logged;
    } cases[] = {
        {"empty", "", "\"\""},
        {"short", "Rex 17", "\"Rex 17\""},
        {"as long as shown", longest, "\"" + longest + "\""},
        {"one longer", longest + "q",
         "\"" + longest + "...\" (" + std::to_string(longest.size() + 1) + " characters)"},
        {"a peer's megabyte", std::string(1000000, 'p'), "\"" + longest + "...\" (1000000 characters)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoggedId(c.id), c.logged);
    }
}
