/*
 * Checks FrameCodec's Build, Parse, Checksum and NextNumber on frames laid out as STX, frame
 * number, text, ETX or ETB, two hex checksum digits, and CR LF. Hand-written frames pin the exact
 * bytes Build gives. A case table then runs Parse over good frames and over each kind of damaged
 * one. It compares the reported error for every case, and number, text and last-part flag only for
 * frames that parse.
 */
#include "lis/FrameCodec.h"

#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace FrameCodec;

TEST(FrameCodecTest, BuildsAndParsesFrames)
{
    // Written out by hand: what the analyzer must see for the program's Header, and a checksum
    // that only an unsigned sum of the maker's record type gives.
    EXPECT_EQ(Build('1', "H|\\^&\r", true), "\x02"
                                            "1H|\\^&\r\x03"
                                            "E5\r\n");
    EXPECT_EQ(Build('1', "\xC6|x\r", true), "\x02"
                                            "1\xC6|x\r\x03"
                                            "FB\r\n");
    EXPECT_EQ(Checksum(""), "00");
    // 256 bytes of 1 sum to 256, which leaves 00 in two hex digits because the sum wraps at a
    // byte.
    EXPECT_EQ(Checksum(std::string(256, '\x01')), "00");

    const std::string whole = Build('3', "R|1|^^^PT\r", true);
    const std::string part = Build('4', "P|1|Re", false);
    const std::string longest = Build('5', std::string(MaxFrameTextSize, 'A'), true);
    // A frame adds 7 bytes to its text (STX, number, ETX, two checksum digits, CR and LF), so the
    // longest text gives exactly MaxFrameSize, and one more text byte is rejected as too long.
    ASSERT_EQ(longest.size(), MaxFrameSize);
    const std::string tooLong = Build('5', std::string(MaxFrameTextSize + 1, 'A'), true);
    std::string lowerCase = Build('1', "H|\\^&\r", true);
    // The first checksum digit sits 4 bytes from the end, before the second digit, CR and LF; its
    // "E" becomes "e", which Parse must reject.
    lowerCase[lowerCase.size() - 4] = 'e';
    // Built as a last part, yet the text itself carries ETB.
    std::string etbInLastPart = Build('1', "P|\x17x\r", true);

    struct Case
    {
        const char* name;
        std::string frame;
        eFrameError error;
        char number;
        std::string text;
        bool lastPart;
    };
    const std::vector<Case> cases = {
        {"last part", whole, eFrameOk, '3', "R|1|^^^PT\r", true},
        {"intermediate part", part, eFrameOk, '4', "P|1|Re", false},
        {"empty text", Build('0', "", true), eFrameOk, '0', "", true},
        {"longest frame", longest, eFrameOk, '5', std::string(MaxFrameTextSize, 'A'), true},
        {"one byte too long", tooLong, eFrameTooLong, 0, "", false},
        {"empty", "\x02\r\n", eFrameTooShort, 0, "", false},
        {"no checksum",
         "\x02"
         "1\x03\r\n",
         eFrameTooShort, 0, "", false},
        {"no STX", whole.substr(1) + "x", eFrameNoStart, 0, "", false},
        {"no CR LF", whole.substr(0, whole.size() - 1) + "x", eFrameNoStart, 0, "", false},
        {"neither ETX nor ETB",
         "\x02"
         "1P|1\rAB\r\n",
         eFrameNoEndMark, 0, "", false},
        {"ETX inside the text", Build('1', "P|1\x03x\r", true), eFrameNoEndMark, 0, "", false},
        {"ETB inside a last part", etbInLastPart, eFrameNoEndMark, 0, "", false},
        {"wrong checksum", whole.substr(0, whole.size() - 3) + "0\r\n", eFrameChecksum, 0, "", false},
        {"lower-case checksum", lowerCase, eFrameChecksum, 0, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CFrame frame = Parse(c.frame);
        EXPECT_EQ(frame.error, c.error);
        // For a failed parse, only the error is compared.
        if (c.error != eFrameOk)
            continue;
        EXPECT_EQ(frame.number, c.number);
        EXPECT_EQ(std::string(frame.text), c.text);
        EXPECT_EQ(frame.lastPart, c.lastPart);
    }
    EXPECT_EQ(NextNumber('1'), '2');
    // Frame numbers wrap from 7 back to 0.
    EXPECT_EQ(NextNumber('7'), '0');
}
} // namespace
