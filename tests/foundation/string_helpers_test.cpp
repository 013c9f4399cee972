/*
 * Checks the string helpers through tables of inputs and expected texts, each compared in a loop,
 * so a new case is one more row. Covered are turning numbers and characters into text, splitting
 * on a delimiter string or character, joining with a separator, hex dumps of bytes, and naming
 * control bytes. The locale test changes the process-wide locale and restores it before it checks
 * anything. The error-report fixture swaps in a message box handler that records each text instead
 * of showing it, and puts the previous handler back afterwards.
 */
#include "foundation/StringHelpers.h"

#include "platform/MessageBox.h"
#include "platform/System.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <locale>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Tokens = std::vector<std::string>;

// A char is written as the one character itself, even a high byte or NUL, never as its numeric
// code.
TEST(StringHelpersToString, IntegersAndCharacters)
{
    struct Case
    {
        std::string actual;
        std::string expected;
    };
    // Both unsigned widths at 4294967295 give the full decimal, and INT_MIN keeps its sign instead
    // of overflowing on negation.
    const Case cases[] = {
        {ToString(0UL), "0"},
        {ToString(3842UL), "3842"},
        {ToString(4294967295UL), "4294967295"},
        {ToString(4294967295U), "4294967295"},
        {ToString(0U), "0"},
        {ToString(-1), "-1"},
        {ToString(24), "24"},
        {ToString(INT_MIN), "-2147483648"},
        {ToString(INT_MAX), "2147483647"},
        {ToString(static_cast<unsigned short>(65535)), "65535"},
        {ToString('|'), "|"},
        {ToString('\xE9'), "\xE9"},
        {ToString('\0'), std::string(1, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(StringHelpersToString, DoublesGiveSixSignificantDigits)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows follow printf's %g rule: six significant digits, and exponent form when the
    // exponent is below -4 or at least 6. So 0.0001 stays fixed but 0.00001 becomes 1e-05.
    // 999999.5 rounds to 1000000, which has exponent 6 and so prints as 1e+06. A negative NaN
    // loses its sign.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},         {0.0025, "0.0025"},
        {0.0001, "0.0001"},   {0.00001, "1e-05"},
        {1e-07, "1e-07"},     {100000.0, "100000"},
        {999999.5, "1e+06"},  {1234567.0, "1.23457e+06"},
        {123456.7, "123457"}, {3.0, "3"},
        {-0.5, "-0.5"},       {0.0, "0"},
        {1e300, "1e+300"},    {-2.5e-300, "-2.5e-300"},
        {inf, "inf"},         {-inf, "-inf"},
        {nan, "nan"},         {-nan, "nan"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ToString(value), text);
}

// A user locale with digit grouping and a decimal comma must not leak into the texts.
TEST(StringHelpersToString, IgnoresTheGlobalLocale)
{
    struct GroupingComma : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // std::locale::global returns the locale it replaces. The new locale owns the facet allocated
    // here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingComma));
    const std::string big = ToString(4294967295UL);
    const std::string negative = ToString(-1234567);
    const std::string fraction = ToString(1234.5);
    // All three texts are taken first and the global locale goes back at once, so later tests
    // never run under the grouping locale.
    std::locale::global(previous);

    EXPECT_EQ(big, "4294967295");
    EXPECT_EQ(negative, "-1234567");
    EXPECT_EQ(fraction, "1234.5");
}

TEST(StringHelpersSplitString, PiecesFollowTheDelimiterRule)
{
    struct Case
    {
        std::string text;
        std::string delimiter;
        Tokens pieces;
    };
    // These rows show the rule. A trailing delimiter adds no empty piece, but a leading one or two
    // adjacent ones do. Empty input gives no pieces. "a = b =" keeps "b =" because its trailing "
    // =" is not the whole delimiter.
    const Case cases[] = {
        {"a = b = c", " = ", {"a", "b", "c"}},
        {"a = b = ", " = ", {"a", "b"}},
        {" = a", " = ", {"", "a"}},
        {"a =  = b", " = ", {"a", "", "b"}},
        {" = ", " = ", {""}},
        {"a = b =", " = ", {"a", "b ="}},
        {"", " = ", {}},
        {"no delimiter", " = ", {"no delimiter"}},
        {"A||B", "|", {"A", "", "B"}},
    };
    for (const auto& c : cases)
    {
        Tokens pieces;
        SplitString(c.text, c.delimiter, pieces);
        EXPECT_EQ(pieces, c.pieces) << "text '" << c.text << "'";
    }
}

// SplitString only appends, so a caller that reuses a list must clear it first.
TEST(StringHelpersSplitString, AppendsToTheList)
{
    Tokens pieces{"kept"};
    SplitString("x|y", "|", pieces);
    EXPECT_EQ(pieces, (Tokens{"kept", "x", "y"}));
}

TEST(StringHelpersTokenizer, SplitsAtTheDelimiterCharacter)
{
    struct Case
    {
        std::string text;
        Tokens tokens;
    };
    // The same trailing rule holds per character. "A|" gives one token, and in "A|B||" only the
    // last bar's empty piece is dropped.
    const Case cases[] = {
        {"A|B|C", {"A", "B", "C"}},
        {"A||B", {"A", "", "B"}},
        {"|A", {"", "A"}},
        {"A|", {"A"}},
        {"|", {""}},
        {"", {}},
        {"A|B||", {"A", "B", ""}},
    };
    for (const auto& c : cases)
    {
        const TStringTokenizer<std::string, char> tokenizer(c.text, '|');
        Tokens tokens;
        for (unsigned int i = 0; i < tokenizer.GetTokenCount(); ++i)
            tokens.push_back(tokenizer.GetToken(i));
        EXPECT_EQ(tokens, c.tokens) << "text '" << c.text << "'";
    }
}

TEST(StringHelpersTokenizer, OutOfRangeGivesOneSharedEmptyText)
{
    const TStringTokenizer<std::string, char> record("H|1|2", '|');
    const TStringTokenizer<std::string, char> empty("", '|');
    ASSERT_EQ(record.GetTokenCount(), 3u);
    EXPECT_EQ(record.GetToken(2), "2");

    // Every index at or past the count returns the same empty string, even from another tokenizer,
    // as the address checks show. UINT_MAX and index 0 of an empty tokenizer land there too.
    const std::string& past = record.GetToken(3);
    EXPECT_TRUE(past.empty());
    EXPECT_EQ(&record.GetToken(UINT_MAX), &past);
    EXPECT_EQ(&empty.GetToken(0), &past);
}

// The record scanners are tokenizers with views of particular fields.
TEST(StringHelpersTokenizer, DerivedScannerReadsTheTokens)
{
    class Scanner : public TStringTokenizer<std::string, char>
    {
    public:
        explicit Scanner(const std::string& record) : TStringTokenizer(record, '|') {}
        // The derived class reads the split tokens directly through the base class's tokens
        // member.
        std::string LastField() const { return tokens.empty() ? std::string() : tokens.back(); }
    };
    // The object really is a Scanner, so the static_cast back is valid. GetToken through the base
    // pointer sees what the Scanner's constructor split.
    const TStringTokenizer<std::string, char>* base = new Scanner("R|1|^^^PT|12.5");
    EXPECT_EQ(static_cast<const Scanner*>(base)->LastField(), "12.5");
    EXPECT_EQ(base->GetToken(2), "^^^PT");
    delete base;
}

TEST(StringHelpersTokenString, SeparatorOnlyAfterSomethingJoined)
{
    struct Case
    {
        Tokens added;
        std::string joined;
    };
    // A separator goes in only once the joined text is non-empty. So {"", "b"} gives "b" and {"",
    // ""} gives "". {"a", "", "b"} gives "a||b", because "a" came first.
    const Case cases[] = {
        {{}, ""},          {{"a"}, "a"},   {{"1", "2", "3"}, "1|2|3"}, {{"", "b"}, "b"},
        {{"a", ""}, "a|"}, {{"", ""}, ""}, {{"a", "", "b"}, "a||b"},
    };
    for (const auto& c : cases)
    {
        TTokenString<std::string, char> text('|');
        for (const auto& token : c.added)
            text.AddToken(token);
        EXPECT_EQ(text.GetString(), c.joined);
    }
}

TEST(StringHelpersHex, ByteToHexIsTwoUpperCaseDigits)
{
    // Each of the 256 values must come back two characters long, parse back to itself in base 16,
    // and hold no lower-case hex digit.
    for (unsigned value = 0; value < 256; ++value)
    {
        const std::string hex = ByteToHex(static_cast<unsigned char>(value));
        ASSERT_EQ(hex.size(), 2u);
        EXPECT_EQ(std::stoul(hex, nullptr, 16), value);
        EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos) << hex;
    }
    EXPECT_EQ(ByteToHex(0), "00");
    EXPECT_EQ(ByteToHex(10), "0A");
    EXPECT_EQ(ByteToHex(0xA0), "A0");
    EXPECT_EQ(ByteToHex(255), "FF");
}

TEST(StringHelpersHex, BytesToHexTextPrefixesEachByteWithABlank)
{
    const unsigned char frame[] = {0x02, 0x41, 0x0D};
    EXPECT_EQ(BytesToHexText(frame, 3), " 02 41 0D");
    // Bytes at or above 0x80 in a plain char array still print as two digits, not sign-extended.
    const char signedBytes[] = {'\x80', '\xFF'};
    EXPECT_EQ(BytesToHexText(signedBytes, 2), " 80 FF");
    EXPECT_EQ(BytesToHexText(frame, 0), "");
    // A null pointer with zero length is allowed and gives empty text.
    EXPECT_EQ(BytesToHexText(nullptr, 0), "");
}

TEST(StringHelpersReadable, ControlCharacterNames)
{
    const char* const names[32] = {"<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
                                   "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
                                   "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
                                   "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
    for (int byte = 0; byte < 32; ++byte)
        EXPECT_EQ(ControlCharName(static_cast<char>(byte)), names[byte]);
    // From 32 up, including 0x7F and bytes above 0x7F, a byte comes back as itself; only bytes
    // below 32 get a name.
    for (int byte = 32; byte < 256; ++byte)
        EXPECT_EQ(ControlCharName(static_cast<char>(byte)), std::string(1, static_cast<char>(byte)));
}

TEST(StringHelpersReadable, MakeReadableTextNamesControlBytes)
{
    struct Case
    {
        std::string text;
        std::string readable;
    };
    // In "\0021H" the octal escape takes three digits, so the text is STX followed by "1H". Rows
    // holding NUL are built with an explicit length, or the literal would end at the NUL.
    const Case cases[] = {
        {"\0021H|\r\003", "<STX>1H|<CR><ETX>"},
        {std::string("\0 \x7F", 3), "<NUL> \x7F"},
        {std::string("a\0b", 3), "a<NUL>b"},
        {"\x1F\x20\x80\xFF", "<US> \x80\xFF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeReadableText(c.text), c.readable);
}

TEST(StringHelpersSeparators, SharedSeparatorTexts)
{
    EXPECT_EQ("City" + TextComma + TextBlank + "State", "City, State");
    EXPECT_EQ("Label" + TextColon + TextBlank + "value", "Label: value");
}

class StringHelpersReportWindowCreateError : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler stores each text and type and answers IDOK without any box appearing. The
        // handler it replaces is kept for TearDown.
        m_previous = SetMessageBoxHandler(
            [this](const std::string& text, UINT type)
            {
                m_shown.push_back(text);
                m_types.push_back(type);
                // The box itself may change the thread's last error; the text is built by then.
                SetLastError(0);
                return IDOK;
            });
    }
    void TearDown() override { SetMessageBoxHandler(m_previous); }

    MessageBoxHandler m_previous;
    std::vector<std::string> m_shown;
    std::vector<UINT> m_types;
};

TEST_F(StringHelpersReportWindowCreateError, ShowsIdAndLastErrorCode)
{
    struct Case
    {
        int id;
        DWORD error;
        std::string text;
    };
    // The id prints as signed (-1), while the error code prints unsigned, so 0xFFFFFFFF reads
    // 4294967295.
    const Case cases[] = {
        {1234, 1400, "Could not create or load ID = 1234, ErrorCode = 1400"},
        {-1, 0xFFFFFFFFu, "Could not create or load ID = -1, ErrorCode = 4294967295"},
        {0, 0, "Could not create or load ID = 0, ErrorCode = 0"},
    };
    for (const auto& c : cases)
    {
        m_shown.clear();
        m_types.clear();
        // ReportWindowCreateError builds its text from the thread's last error, so that error must
        // be set just before the call.
        SetLastError(c.error);
        ReportWindowCreateError(c.id);
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0], c.text);
        // Each report is shown as a plain box with only an OK button.
        EXPECT_EQ(m_types[0], MB_OK);
    }
}
} // namespace
