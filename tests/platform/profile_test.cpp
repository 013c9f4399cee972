#include "platform/Profile.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

using Profile = TempProfileTest;

TEST_F(Profile, IntegersReadBackOrGiveTheDefault)
{
    EXPECT_EQ(GetProfileInt("S", "missing", 42), 42);
    struct
    {
        const char* stored;
        int expected;
    } const cases[] = {
        {"-1", -1}, {"70000", 70000}, {" 12 ", 12}, {"4294967295", -1},
        {"abc", 7}, {"", 7},          {"12abc", 7}, {"99999999999", 7},
    };
    for (const auto& c : cases)
    {
        WriteProfileString("S", "n", c.stored);
        EXPECT_EQ(GetProfileInt("S", "n", 7), c.expected) << "stored '" << c.stored << "'";
    }
    EXPECT_TRUE(WriteProfileInt("S", "n", -5));
    EXPECT_EQ(GetProfileInt("S", "n", 0), -5);
}

TEST_F(Profile, TextsKeepTheirBytesAndEndAtANul)
{
    EXPECT_EQ(GetProfileString("S", "missing", "dflt"), "dflt");
    const std::string cases[] = {"", "Caf\xE9 \x80 1, 2", "@at", "a=b;c", "  blanks  "};
    for (const auto& text : cases)
    {
        EXPECT_TRUE(WriteProfileString("S", "t", text));
        EXPECT_EQ(GetProfileString("S", "t", "x"), text);
    }
    WriteProfileString("S", "t", std::string("ab\0cd", 5));
    EXPECT_EQ(GetProfileString("S", "t", "x"), "ab");
}

TEST_F(Profile, SectionsAreGroupsOfTheApplicationsFileUnderTheKey)
{
    WriteProfileInt("Scribent", "PortNumberIP", 3842);
    WriteProfileString("Trace", "LIS System", "3");
    EXPECT_EQ(GetProfileInt("Trace", "PortNumberIP", 0), 0);
    const std::string text = ProfileText();
    EXPECT_NE(text.find("[Scribent]"), std::string::npos) << text;
    EXPECT_NE(text.find("PortNumberIP=3842"), std::string::npos) << text;
    EXPECT_NE(text.find("[Trace]"), std::string::npos) << text;
}
