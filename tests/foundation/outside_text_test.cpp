// Text from outside as it is shown: control bytes as blanks, and a name cut in its middle so that its
// start and its end show, to the length given.
#include "foundation/OutsideText.h"

#include <gtest/gtest.h>

#include <string>

TEST(OutsideText, ANameTooLongKeepsItsStartAndItsEndAroundTheMark)
{
    const std::string west = "Clinic-Reception-Laser-Room2-Upstairs-West";
    const std::string megabytes = "Clinic-" + std::string(2 * 1024 * 1024, 'x') + "-Upstairs-West";
    const struct
    {
        const char* what;
        std::string name;
        std::size_t length;
        std::string shown;
    } cases[] = {
        {"empty", "", 10, ""},
        {"as long as allowed", west, west.size(), west},
        {"one too long", west, west.size() - 1, "Clinic-Reception-La...Room2-Upstairs-West"},
        {"the start one longer", "abcdefghij", 8, "abc...ij"},
        {"start and end alike", "abcdefghij", 9, "abc...hij"},
        {"room for the mark only", "abcdefghij", 3, "..."},
        {"less room than the mark", "abcdefghij", 2, ".."},
        {"no room", "abcdefghij", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CutInTheMiddle(c.name, c.length), c.shown);
        EXPECT_EQ(CutInTheMiddle(c.name, c.length).size(), std::min(c.name.size(), c.length));
    }
    // Names that differ only at their end still differ once cut.
    EXPECT_NE(CutInTheMiddle(west, 20), CutInTheMiddle("Clinic-Reception-Laser-Room2-Upstairs-East", 20));

    // A screen is handed a profile's two megabytes as its bound's worth, both ends kept.
    const std::string screen = ScreenName(megabytes);
    EXPECT_EQ(screen.size(), MaxScreenNameLength);
    EXPECT_TRUE(screen.starts_with("Clinic-xxx"));
    EXPECT_TRUE(screen.ends_with("xxx-Upstairs-West"));
    EXPECT_EQ(ScreenName(west), west);
}

// One rule for every control byte wherever a text is shown as one line (log, screen, export cell,
// printed field): each one byte a blank, everything else kept, Windows-1252 letters too.
TEST(OutsideText, ControlBytesBecomeBlanksOneForOne)
{
    EXPECT_EQ(ControlsAsBlanks(std::string("a\tb\r\nc\x1B") + '\0' + "d\x7F" + "e\x80\xE9 f"),
              std::string("a b  c  d e\x80\xE9 f"));
    EXPECT_EQ(ScreenName("Front\tdesk\nlaser"), "Front desk laser");
}
