/*
 * Splits a message at CR into records, builds the scanner that matches each record's first byte
 * and hands it to a virtual handler. Scanners tokenize the record at the field delimiter and work
 * out, in their constructors, the components, times and codes the handlers read. A Header replaces
 * the delimiters for every record parsed after it, so records are taken in message order. Free
 * helpers convert 14-digit local times and signed decimal text.
 */
#include "lis/LisInterpreter.h"

#include "lis/FrameCodec.h"
#include "platform/Time.h"

#include <climits>
#include <ctime>

namespace
{
constexpr char RecordTerminator = FrameCodec::CR;

// Header, then every other type, need room for their type and delimiters.
constexpr std::size_t MinimumHeaderLength = 5;
constexpr std::size_t MinimumRecordLength = 3;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Valid for months 1 to 12 only, which the caller checks first; February 1900 has 28 days,
    // February 2000 has 29.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The first character of a field as a code: the position of the letter in codes plus one.
int CodeOfFirstCharacter(const std::string& field, const char* codes)
{
    // Only the first character counts: field 9 "Final" with codes "FRQ" gives 1; an empty field or
    // an unlisted character gives 0.
    if (field.empty())
        return 0;
    for (int i = 0; codes[i] != '\0'; ++i)
        if (field[0] == codes[i])
            return i + 1;
    return 0;
}

std::int64_t TimeOfField(const std::string& field)
{
    // Stays 0 when the text is not 14 characters long, so a missing field reads as 0.
    std::int64_t time = 0;
    LisTextToTime(field, time);
    return time;
}
} // namespace

bool LisTextToTime(const std::string& text, std::int64_t& time)
{
    if (text.size() != 14)
        return false;
    // A garbled time must not pass for another real one: any doubt gives 0.
    time = 0;
    for (const char c : text)
        if (!IsDigit(c))
            return true;
    const auto number = [&text](std::size_t position, std::size_t length)
    {
        int value = 0;
        // Every character is already checked to be a digit; number(4, 2) reads the month.
        for (std::size_t i = position; i < position + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(4, 2);
    const int day = number(6, 2);
    const int hour = number(8, 2);
    const int minute = number(10, 2);
    const int second = number(12, 2);
    // The platform would run 30 February into March.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return true;
    CTime local;
    // When FromLocal fails, time stays 0 and the result is still true: the text had the right
    // shape.
    if (CTime::FromLocal(year, month, day, hour, minute, second, local))
        time = local.GetTime();
    return true;
}

std::string LisTimeToText(std::int64_t time)
{
    std::tm tm{};
    if (!CTime(time).GetLocalTm(tm))
        return std::string();
    return FormatTimeC("%Y%m%d%H%M%S", tm, 32);
}

int LisTextToInt(const std::string& text)
{
    std::size_t i = 0;
    // Leading spaces and tab through carriage return are skipped, as isspace does in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Collected as a negative number, which reaches INT_MIN as well.
    long long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        // Each digit moves value further below zero: "-12" goes 0, -1, -12 and is returned as is,
        // while "12" is negated.
        value = value * 10 - (text[i] - '0');
        // Past INT_MIN no later digit can bring it back, so the result saturates at once, which
        // also keeps long long from overflowing.
        if (value < INT_MIN)
            return negative ? INT_MIN : INT_MAX;
    }
    if (negative)
        return static_cast<int>(value);
    // Positive text equal to -INT_MIN stops exactly at INT_MIN without passing it, and is clamped
    // to INT_MAX here.
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

CLisComponents::CLisComponents(const std::string& field, char componentDelimiter)
    : TStringTokenizer(field, componentDelimiter)
{
}

const std::string& CLisComponents::GetComponent(unsigned int number) const
{
    // Component 0 does not exist: wrapping it round to a huge index reads as missing.
    return GetToken(number - 1);
}

CLisRecordScanner::CLisRecordScanner(const std::string& record, char fieldDelimiter)
    : TStringTokenizer(record, fieldDelimiter)
{
}

const std::string& CLisRecordScanner::GetField(unsigned int number) const
{
    return GetToken(number - 1);
}

// The base tokenizer is built first, so GetField works here; the members are listed in their
// declaration order, the order they are initialized in.
CHeaderScanner::CHeaderScanner(const std::string& record, char fieldDelimiter, char componentDelimiter)
    : CLisRecordScanner(record, fieldDelimiter), m_senderName(GetField(5), componentDelimiter),
      m_comment(GetField(11), componentDelimiter), m_messageTime(TimeOfField(GetField(14))),
      m_labInfo(CLisComponents(GetField(6), componentDelimiter).GetComponents())
{
}

CQueryScanner::CQueryScanner(const std::string& record, char fieldDelimiter, char componentDelimiter)
    : CLisRecordScanner(record, fieldDelimiter), m_startingRange(GetField(3), componentDelimiter),
      m_all(m_startingRange.GetComponent(1) == "ALL")
{
}

// F, R and Q give 1 to 3; anything else, even an empty field, gives 0.
CResultScanner::CResultScanner(const std::string& record, char fieldDelimiter, char componentDelimiter)
    : CLisRecordScanner(record, fieldDelimiter), m_testId(GetField(3), componentDelimiter),
      m_testTime(TimeOfField(GetField(12))), m_status(CodeOfFirstCharacter(GetField(9), "FRQ"))
{
}

CCommentScanner::CCommentScanner(const std::string& record, char fieldDelimiter, char componentDelimiter)
    : CLisRecordScanner(record, fieldDelimiter), m_commentText(GetField(4), componentDelimiter),
      m_commentCode(0)
{
    // A longer first component such as "CX" keeps code 0 instead of being read by its first
    // letter.
    const std::string& code = m_commentText.GetComponent(1);
    if (code.size() == 1)
        m_commentCode = CodeOfFirstCharacter(code, "ECU");
}

CTerminScanner::CTerminScanner(const std::string& record, char fieldDelimiter)
    : CLisRecordScanner(record, fieldDelimiter), m_terminationCode(CodeOfFirstCharacter(GetField(3), "NIQ"))
{
}

CSpecCmdScanner::CSpecCmdScanner(const std::string& record, char fieldDelimiter, char componentDelimiter)
    : CLisRecordScanner(record, fieldDelimiter), m_commandFields(GetField(4), componentDelimiter)
{
}

CLisInterpreter::CLisInterpreter(char fieldDelimiter, char repeatDelimiter, char componentDelimiter,
                                 char escapeDelimiter)
    : m_fieldDelimiter(fieldDelimiter), m_repeatDelimiter(repeatDelimiter),
      m_componentDelimiter(componentDelimiter), m_escapeDelimiter(escapeDelimiter)
{
}

bool CLisInterpreter::Parse(const std::string& message)
{
    const TStringTokenizer<std::string, char> records(message, RecordTerminator);
    for (unsigned int i = 0; i < records.GetTokenCount(); ++i)
        if (!ParseRecord(records.GetToken(i)))
            OnError();
    return true;
}

bool CLisInterpreter::ParseRecord(const std::string& record)
{
    if (record.empty())
        return false;
    // Unsigned, so the maker's types above 127 match the unsigned char constants whether plain
    // char is signed or not.
    const auto type = static_cast<unsigned char>(record[0]);
    if (type == 'H')
    {
        if (record.size() < MinimumHeaderLength)
            return false;
        // Taken before the scanner is built, so the Header itself and every later record are split
        // at these delimiters.
        m_fieldDelimiter = record[1];
        m_repeatDelimiter = record[2];
        m_componentDelimiter = record[3];
        m_escapeDelimiter = record[4];
        return OnHeader(CHeaderScanner(record, m_fieldDelimiter, m_componentDelimiter));
    }
    // Three characters at least: "L|" alone returns false without reaching OnTerminator.
    if (record.size() < MinimumRecordLength)
        return false;
    switch (type)
    {
    case 'Q':
        return OnQuery(CQueryScanner(record, m_fieldDelimiter, m_componentDelimiter));
    case 'P':
        return OnPatient(CPatientScanner(record, m_fieldDelimiter));
    case 'R':
        return OnResult(CResultScanner(record, m_fieldDelimiter, m_componentDelimiter));
    case 'C':
        return OnComment(CCommentScanner(record, m_fieldDelimiter, m_componentDelimiter));
    case 'L':
        return OnTerminator(CTerminScanner(record, m_fieldDelimiter));
    case CartQCRecordType:
        return OnCartQC(CCartQCScanner(record, m_fieldDelimiter));
    case FuncQCRecordType:
        return OnFuncQC(CFuncQCScanner(record, m_fieldDelimiter));
    case SpecCmdRecordType:
        return OnSpecCmd(CSpecCmdScanner(record, m_fieldDelimiter, m_componentDelimiter));
    default:
        return false;
    }
}
