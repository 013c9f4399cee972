/*
 * Tests CLisInterpreter, which splits a message at each CR, picks a handler by the first byte of
 * each record and hands it a scanner that reads fields and components with the current delimiters.
 * RecordingInterpreter turns every handler call, and every error, into one line of text, so each
 * test compares a whole message's outcome at once. A header record sets the delimiters for the
 * records after it, and they stay in force for later messages. The free functions LisTextToTime,
 * LisTimeToText and LisTextToInt are tested for their ranges, bad input and round trips. A random
 * test checks that each record gets exactly one answer.
 */
#include "lis/LisInterpreter.h"

#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;

namespace
{
// Central European time with its summer time, spelt out so that no zone database is needed.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Writes down every handler call as a line: the handler's letter and what its scanner shows.
class RecordingInterpreter : public CLisInterpreter
{
public:
    // One entry per handler or error call, in the order the interpreter made them.
    std::vector<std::string> calls;
    // Returned by every handler; false makes the interpreter report an error after the handler has
    // run.
    bool answer = true;

protected:
    // Called once for each record that is not interpreted or whose handler returns false.
    void OnError() override { calls.push_back("error"); }

    bool OnHeader(const CHeaderScanner& s) override
    {
        // The message time reads 0 when the header has no time field, as the short headers in
        // these tests show.
        std::string line = "H sender=" + Join(s.GetSenderName().GetComponents()) +
                           " lab=" + Join(s.GetLabInfo()) +
                           " comment=" + Join(s.GetComment().GetComponents()) +
                           " time=" + std::to_string(s.GetMessageTime());
        calls.push_back(line);
        return answer;
    }
    bool OnQuery(const CQueryScanner& s) override
    {
        calls.push_back(std::string("Q all=") + (s.IsAll() ? "1" : "0") +
                        " range=" + Join(s.GetStartingRange().GetComponents()));
        return answer;
    }
    bool OnPatient(const CPatientScanner& s) override
    {
        // Field numbers count from 1, and field 1 is the record type itself.
        calls.push_back("P f2=" + s.GetField(2) + " f3=" + s.GetField(3) + " f15=" + s.GetField(15));
        return answer;
    }
    bool OnResult(const CResultScanner& s) override
    {
        // The name is the fourth component of the test id, the field that the tests fill as
        // ^^^name.
        calls.push_back("R test=" + Join(s.GetTestId().GetComponents()) +
                        " name=" + s.GetTestId().GetComponent(4) + " value=" + s.GetField(4) + " status=" +
                        std::to_string(s.GetStatus()) + " time=" + std::to_string(s.GetTestTime()));
        return answer;
    }
    bool OnComment(const CCommentScanner& s) override
    {
        // The comment code is derived from the first component of field 4; see the comment code
        // test.
        calls.push_back("C code=" + std::to_string(s.GetCommentCode()) +
                        " text=" + Join(s.GetCommentText().GetComponents()));
        return answer;
    }
    bool OnTerminator(const CTerminScanner& s) override
    {
        calls.push_back("L code=" + std::to_string(s.GetTerminationCode()));
        return answer;
    }
    bool OnCartQC(const CCartQCScanner& s) override
    {
        calls.push_back("CartQC f2=" + s.GetField(2));
        return answer;
    }
    bool OnFuncQC(const CFuncQCScanner& s) override
    {
        calls.push_back("FuncQC f2=" + s.GetField(2));
        return answer;
    }
    bool OnSpecCmd(const CSpecCmdScanner& s) override
    {
        calls.push_back("SpecCmd f3=" + s.GetField(3) +
                        " fields=" + Join(s.GetCommandFields().GetComponents()));
        return answer;
    }

private:
    // Each component in brackets, so empty ones stay visible.
    static std::string Join(const std::vector<std::string>& parts)
    {
        // An empty list yields an empty string, while one empty component yields [], which
        // separates a missing field from an empty one.
        std::string joined;
        for (const auto& part : parts)
            joined += "[" + part + "]";
        return joined;
    }
};

class LisInterpreterTest : public ::testing::Test
{
protected:
    // Parse must return true even for messages full of errors, so its result says nothing about
    // single records.
    std::vector<std::string> Parse(const std::string& message)
    {
        interpreter.calls.clear();
        EXPECT_TRUE(interpreter.Parse(message));
        return interpreter.calls;
    }

    // UTC makes every time in a record read as UTC, so the expected epoch values need no zone
    // arithmetic.
    ScopedTimeZone m_zone{"UTC"};
    RecordingInterpreter interpreter;
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F(LisInterpreterTest, AMessageOfThreeRecordsReachesThreeHandlers)
{
    // A bare header with no time field reports time 0.
    EXPECT_EQ(Parse("H|\\^&\rP|1\rL|1|N\r"),
              (Calls{"H sender= lab= comment= time=0", "P f2=1 f3= f15=", "L code=1"}));
    // The last record needs no CR of its own.
    EXPECT_EQ(Parse("P|1|Rex\rL|1|N"), (Calls{"P f2=1 f3=Rex f15=", "L code=1"}));
}

TEST_F(LisInterpreterTest, EachUninterpretedRecordCostsOneErrorAndTheRestGoesOn)
{
    const struct
    {
        std::string_view record;
        bool interpreted;
    } cases[] = {
        {"O|1|x", false}, // order records are not read
        {"R|", false},    // too short for anything but the type and a delimiter
        {"H|\\^", false}, // a header needs all four delimiters
        {"H", false},
        {"h|\\^&", false}, // types are case-sensitive
        {"q|1|ALL", false},
        {"\xC7|1|x", false}, // next to the maker's types, but none of them
        {"\xFF\xFE\xFD", false},
        {"\x00|1"sv, false},
        {"P|1", true},  // three characters are enough
        {"PXYZ", true}, // no delimiter at all: the whole record is field 1
        {"L||", true},
    };
    // Each record is followed by a terminator to prove that parsing goes on after an error, and
    // ParseRecord on the record alone must give the same verdict.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        const std::string record(c.record);
        const Calls calls = Parse(record + "\rL|1|N\r");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0] == "error", !c.interpreted);
        EXPECT_EQ(calls[1], "L code=1");
        EXPECT_EQ(interpreter.ParseRecord(record), c.interpreted);
    }
    // An empty record between two CRs is one error too; a CR at the very end gives none.
    EXPECT_EQ(Parse("P|1\r\rP|2\r"), (Calls{"P f2=1 f3= f15=", "error", "P f2=2 f3= f15="}));
    EXPECT_EQ(Parse(""), Calls{});
    // A lone CR holds one empty record before it, hence one error.
    EXPECT_EQ(Parse("\r"), Calls{"error"});
}

TEST_F(LisInterpreterTest, AHandlerThatRefusesItsRecordCountsAsAnError)
{
    interpreter.answer = false;
    // The handler still runs and records its line; the error comes after it.
    EXPECT_EQ(Parse("P|1\r"), (Calls{"P f2=1 f3= f15=", "error"}));
    EXPECT_FALSE(interpreter.ParseRecord("L|1|N"));
}

TEST_F(LisInterpreterTest, TheMakersRecordTypesReachTheirOwnHandlers)
{
    // These three bytes reach the CartQC, FuncQC and SpecCmd handlers in that order. The SpecCmd
    // command fields come from field 4, where a^b^^c gives four components, one of them empty.
    EXPECT_EQ(Parse("\xC6|cart\r\xC5|func\r\xD8|1|text|a^b^^c\r"),
              (Calls{"CartQC f2=cart", "FuncQC f2=func", "SpecCmd f3=text fields=[a][b][][c]"}));
}

TEST_F(LisInterpreterTest, AHeaderSetsTheDelimitersForTheRecordsAfterIt)
{
    // The header's bytes 2 to 5 become the field, repeat, component and escape delimiters. In the
    // result, field 3 splits at * into an empty part, two single backslashes and PT, and $ does
    // not touch the backslashes.
    EXPECT_EQ(Parse("H!#*$!x\rP!1!ID\rR!1!*\\*\\*PT!12.3\r"),
              (Calls{"H sender= lab= comment= time=0",
                     "P f2=1 f3=ID f15=", "R test=[][\\][\\][PT] name=PT value=12.3 status=0 time=0"}));
    EXPECT_EQ(interpreter.GetFieldDelimiter(), '!');
    EXPECT_EQ(interpreter.GetRepeatDelimiter(), '#');
    EXPECT_EQ(interpreter.GetComponentDelimiter(), '*');
    EXPECT_EQ(interpreter.GetEscapeDelimiter(), '$');

    // They stay for the next message of the connection; the old ones are plain text now.
    EXPECT_EQ(Parse("P|1|x!y!z\r"), (Calls{"P f2=y f3=z f15="}));

    // Delimiters that make no sense still give fields, never a crash; bytes above 127 work.
    EXPECT_EQ(Parse("H||||\rP|1|x\r"), (Calls{"H sender= lab= comment= time=0", "P f2=1 f3=x f15="}));
    // Bytes above 127 serve as delimiters; the "1" stands alone so that \xFF cannot swallow it as
    // a hex digit. The next check relies on \xFF staying in force, because a header that is too
    // short is an error and changes nothing.
    EXPECT_EQ(Parse("H\xFF\xFE\xFD\xFC\rP\xFF"
                    "1\xFF\xE6\xF8\r"),
              (Calls{"H sender= lab= comment= time=0", "P f2=1 f3=\xE6\xF8 f15="}));
    // A too short header changes nothing.
    EXPECT_EQ(Parse("H|\\^\rP\xFF"
                    "1\xFFok\r"),
              (Calls{"error", "P f2=1 f3=ok f15="}));
}

TEST_F(LisInterpreterTest, HeaderScannerViews)
{
    // Sender is field 5, lab info field 6, comment field 11 and time field 14. The trailing ^
    // after mail adds no empty component. The time is read as UTC under the fixture.
    const std::string header =
        "H|\\^&|||Tolvane Analyzer^2.0^^A7|Dr Vet^Clinic^Main St 1^^Town^^N1^555 0100^^mail^|||||"
        "USA^English|||20240305070809";
    EXPECT_EQ(Parse(header + "\r"), (Calls{"H sender=[Tolvane Analyzer][2.0][][A7] "
                                           "lab=[Dr Vet][Clinic][Main St 1][][Town][][N1][555 0100][][mail] "
                                           "comment=[USA][English] time=1709622489"}));
}

TEST_F(LisInterpreterTest, PatientFieldsCountFromTheRecordType)
{
    // Rex is field 3, so twelve more delimiters put S7 in field 15, while eleven put it in field
    // 14.
    EXPECT_EQ(Parse("P|7|Rex" + std::string(12, '|') + "S7\r"), (Calls{"P f2=7 f3=Rex f15=S7"}));
    EXPECT_EQ(Parse("P|7|Rex" + std::string(11, '|') + "S7\r"), (Calls{"P f2=7 f3=Rex f15="}));
    // A delimiter at the very end adds no field, and fields past the end read empty.
    EXPECT_EQ(Parse("P|7|Rex|\r"), (Calls{"P f2=7 f3=Rex f15="}));
}

TEST_F(LisInterpreterTest, ResultStatusComesFromTheFirstCharacterOfField9)
{
    const struct
    {
        const char* field9;
        int status;
    } cases[] = {{"F", 1}, {"R", 2}, {"Q", 3}, {"Final", 1}, {"X", 0}, {"f", 0}, {"", 0}, {"\xD8", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field9);
        const Calls calls =
            Parse(std::string("R|1|^^^PT|12.3|s|10.0-14.0|||") + c.field9 + "|||20240305070809\r");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], "R test=[][][][PT] name=PT value=12.3 status=" + std::to_string(c.status) +
                                " time=1709622489");
    }
    // No field 9 and no field 12 at all.
    EXPECT_EQ(Parse("R|2|^^^aPTT|80.1\r"),
              (Calls{"R test=[][][][aPTT] name=aPTT value=80.1 status=0 time=0"}));
}

TEST_F(LisInterpreterTest, CommentCodeNeedsAOneCharacterFirstComponent)
{
    const struct
    {
        const char* field4;
        int code;
    } cases[] = {{"E^17^Clot", 1}, {"C^X9", 2}, {"U^x", 3}, {"EX^1", 0}, {"e^1", 0},
                 {"", 0},          {"^E", 0},   {"Q", 0},   {"C", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.field4);
        const Calls calls = Parse(std::string("C|1|I|") + c.field4 + "|G\r");
        ASSERT_EQ(calls.size(), 1u);
        // The first eight characters, such as C code=1, hold the whole code because every code is
        // a single digit.
        EXPECT_EQ(calls[0].substr(0, 8), "C code=" + std::to_string(c.code));
    }
    EXPECT_EQ(Parse("C|1|I|E^17^Clot|G\r"), (Calls{"C code=1 text=[E][17][Clot]"}));
}

TEST_F(LisInterpreterTest, TerminationCodeAndQueryAllFlag)
{
    EXPECT_EQ(Parse("L|1|N\rL|1|I\rL|1|Q\rL|1|X\rL|1|\rL|1\r"),
              (Calls{"L code=1", "L code=2", "L code=3", "L code=0", "L code=0", "L code=0"}));
    // The all flag needs the first component of field 3 to be exactly ALL. A missing field gives
    // an empty range, while ^^ gives two empty components because the trailing delimiter adds
    // none.
    EXPECT_EQ(Parse("Q|1|ALL^x\rQ|1|all\rQ|1|ALL\rQ|1|ALLX\rQ|1\rQ|1|^^|||||\r"),
              (Calls{"Q all=1 range=[ALL][x]", "Q all=0 range=[all]", "Q all=1 range=[ALL]",
                     "Q all=0 range=[ALLX]", "Q all=0 range=", "Q all=0 range=[][]"}));
}

TEST(LisScannerIndexes, FieldAndComponentZeroAndPastTheEndReadEmpty)
{
    // A scanner can be built directly from a record and its field and component delimiters.
    const CResultScanner scanner("R|1|a^b", '|', '^');
    EXPECT_EQ(scanner.GetField(0), "");
    EXPECT_EQ(scanner.GetField(1), "R");
    EXPECT_EQ(scanner.GetField(4), "");
    // Even the largest index reads empty rather than running past the fields.
    EXPECT_EQ(scanner.GetField(UINT_MAX), "");
    EXPECT_EQ(scanner.GetTestId().GetComponent(0), "");
    EXPECT_EQ(scanner.GetTestId().GetComponent(2), "b");
    EXPECT_EQ(scanner.GetTestId().GetComponent(UINT_MAX), "");
}

TEST(LisTextToTime, ReadsLocalTimeAndGivesZeroForAnythingThatIsNoRealTime)
{
    // The POSIX zone string puts local time one hour ahead of UTC in winter and two hours ahead in
    // summer.
    ScopedTimeZone zone(CentralEurope);
    const struct
    {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"20240229235959", 1709247599},                        // 22:59:59 UTC: winter time
        {"20240701120000", 1719828000},                        // 10:00 UTC: summer time
        {"18991231000000", 0},                                 // before 1900
        {"19500101000000", 0},                                 // before 1970
        {"30011231000000", 0},                                 // past 3000
        {"20241301000000", 0},                                 // month 13
        {"20240001000000", 0},                                 // month 0
        {"20240100000000", 0},                                 // day 0
        {"20240230000000", 0},                                 // no 30 February
        {"20230229000000", 0},                                 // no 29 February outside leap years
        {"20240431000000", 0},          {"20240101240000", 0}, // hour 24
        {"20240101006000", 0},                                 // minute 60
        {"20240101000060", 0},                                 // second 60
        {"2024022923595X", 0},                                 // a non-digit anywhere
        {"+0240229235959", 0},          {"2024 229235959", 0},
        {"2024-2-29T2359", 0},          {"\xB2\xB0\xB2\xB4\xB0\xB2\xB2\xB9\xB2\xB3\xB5\xB9\xB5\xB9", 0},
        {"99999999999999", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // 42 is a marker: a 14-character text, valid or not, must overwrite it, with 0 for
        // anything that is not a real time.
        std::int64_t time = 42;
        EXPECT_TRUE(LisTextToTime(c.text, time));
        EXPECT_EQ(time, c.expected);
    }

    // Any text that is not exactly 14 characters long is refused and leaves the output untouched.
    for (const std::string& text :
         std::vector<std::string>{"", "2024022923595", "202402292359590", std::string(14, '\0') + "1"})
    {
        std::int64_t time = 42;
        EXPECT_FALSE(LisTextToTime(text, time));
        EXPECT_EQ(time, 42);
    }
}

TEST(LisTimeToText, WritesLocalTimeWithoutSeparatorsAndReadsBack)
{
    ScopedTimeZone zone(CentralEurope);
    EXPECT_EQ(LisTimeToText(1709618889), "20240305070809"); // 06:08:09 UTC
    EXPECT_EQ(LisTimeToText(1719828000), "20240701120000");
    EXPECT_EQ(LisTimeToText(0), "19700101010000");
    // No local form: nothing is written rather than a wrong date.
    EXPECT_EQ(LisTimeToText(-1), "");
    // Both -1 and INT64_MAX give an empty text.
    EXPECT_EQ(LisTimeToText(INT64_MAX), "");

    for (const std::int64_t t :
         {std::int64_t(1709618889), std::int64_t(1000000000), std::int64_t(4102444800)})
    {
        std::int64_t back = 0;
        // Each of these three instants must come back unchanged through text and back.
        EXPECT_TRUE(LisTextToTime(LisTimeToText(t), back));
        EXPECT_EQ(back, t);
    }
}

TEST(LisTextToInt, ReadsTheLeadingNumberAndNeverOverflows)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {"1", 1},
        {"2", 2},
        {"  12", 12},
        {"\t-3", -3},
        {"+7", 7},
        {"12abc", 12},
        {"0017", 17},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 1", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999999999", INT_MIN},
        {"\xB9", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Leading blanks and a sign are accepted, reading stops at the first non-digit,
        // out-of-range values are clamped to INT_MIN or INT_MAX, and text without digits gives 0.
        EXPECT_EQ(LisTextToInt(c.text), c.expected);
    }
}

// Every record ends in exactly one handler or one error, whatever the bytes.
TEST_F(LisInterpreterTest, RandomRecordsNeverCrashAndEachRecordIsAnsweredOnce)
{
    // A fixed seed makes every round repeatable when it fails.
    std::mt19937 random(20240305);
    // The CR appears three times so that it is drawn more often and the records stay short.
    const std::string alphabet = "HQPRCLO|\\^&!#*$\r\r\r0123456789FNEIUAL \xC5\xC6\xD8";
    for (int round = 0; round < 3000; ++round)
    {
        std::string message;
        const int length = std::uniform_int_distribution<int>(0, 200)(random);
        for (int i = 0; i < length; ++i)
        {
            // About one byte in eight is drawn from all 256 values instead of the alphabet.
            if (random() % 8 == 0)
                message += static_cast<char>(random() % 256);
            else
                message += alphabet[random() % alphabet.size()];
        }
        // Half of the messages start as a header would, to reach the scanners.
        if (round % 2 == 0)
            message = "H" + message;
        const Calls calls = Parse(message);
        // The number of records made by splitting at CR must equal the number of calls, one
        // handler or one error each.
        const TStringTokenizer<std::string, char> records(message, '\r');
        ASSERT_EQ(calls.size(), records.GetTokenCount()) << round;
    }
}

TEST_F(LisInterpreterTest, AHugeRecordIsReadLikeAnyOther)
{
    const std::string value(1000000, '7');
    // A million-digit value is still one record with one handler call.
    EXPECT_EQ(Parse("R|1|^^^PT|" + value + "|s\r").size(), 1u);
    // A record made only of delimiters has no known type in its first byte, so it costs one error.
    EXPECT_EQ(Parse(std::string(1000000, '|')), Calls{"error"});
    // Each of the 100000 CRs ends one empty record, and each empty record costs one error.
    EXPECT_EQ(Parse(std::string(100000, '\r')).size(), 100000u);
}
