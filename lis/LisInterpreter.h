#pragma once
// The LIS02-A2 record layer: a received message is split into records, and each record, seen
// through the scanner of its type, goes to the handler of that type. The per-connection receiver
// derives from CLisInterpreter and implements the handlers.
//
// Fields are counted as LIS02-A2 counts them: field 1 is the record type itself, so in
// H|\^&|x field 2 is \^& and field 3 is x. Components inside a field count from 1 as well.
// Whatever is missing reads as the empty text.
#include "foundation/StringHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

// A result record's status (field 9).
enum eLisResultStatus : int
{
    LIS_RESULT_STATUS_NONE = 0,
    LIS_RESULT_STATUS_F = 1,
    LIS_RESULT_STATUS_R = 2,
    LIS_RESULT_STATUS_Q = 3,
};

// A comment record's code, its first component of field 4.
enum eLisCommentCode : int
{
    LIS_COMMENT_CODE_NONE = 0,
    LIS_COMMENT_CODE_E = 1, // result error information
    LIS_COMMENT_CODE_C = 2, // cartridge code: the result is complete
    LIS_COMMENT_CODE_U = 3,
};

// A terminator record's termination code (field 3).
enum eLisTerminationCode : int
{
    LIS_TERMINATION_NONE = 0,
    LIS_TERMINATION_N = 1,
    LIS_TERMINATION_I = 2,
    LIS_TERMINATION_Q = 3,
};

// "YYYYMMDDHHMMSS" in local time. False, with the time unchanged, unless the text has exactly
// 14 characters. Otherwise true; the time is 0 when the text is no real time: a non-digit, a
// field out of range, a day past its month's end, or a time before 1970 or after the year 3000.
bool LisTextToTime(const std::string& text, std::int64_t& time);
// The local time as "YYYYMMDDHHMMSS"; empty for a time that has no local form.
std::string LisTimeToText(std::int64_t time);
// A number as a record carries it: blanks, an optional sign, digits up to the first other
// character; 0 when there are none, and the nearest int when it is too large for one.
int LisTextToInt(const std::string& text);

// The pieces of one field at the component delimiter, counted from 1.
class CLisComponents : public TStringTokenizer<std::string, char>
{
public:
    CLisComponents(const std::string& field, char componentDelimiter);

    const std::string& GetComponent(unsigned int number) const;
    std::size_t GetComponentCount() const { return tokens.size(); }
    const std::vector<std::string>& GetComponents() const { return tokens; }
};

// The fields of a whole record at the field delimiter. Scanners live on the stack for one
// handler call; a handler copies what it keeps.
class CLisRecordScanner : public TStringTokenizer<std::string, char>
{
public:
    CLisRecordScanner(const std::string& record, char fieldDelimiter);

    const std::string& GetField(unsigned int number) const;
    std::size_t GetFieldCount() const { return tokens.size(); }
};

// The sender's street address components, in order: the clinic's laboratory information.
using CLisLabInfo = std::vector<std::string>;

class CHeaderScanner : public CLisRecordScanner
{
public:
    CHeaderScanner(const std::string& record, char fieldDelimiter, char componentDelimiter);

    // Field 5: instrument type name ^ software version ^ ^ serial number.
    const CLisComponents& GetSenderName() const { return m_senderName; }
    // Field 11: date format name ^ language name.
    const CLisComponents& GetComment() const { return m_comment; }
    // Field 14; 0 when it is no time.
    std::int64_t GetMessageTime() const { return m_messageTime; }
    // Field 6.
    const CLisLabInfo& GetLabInfo() const { return m_labInfo; }

private:
    CLisComponents m_senderName;
    CLisComponents m_comment;
    std::int64_t m_messageTime = 0;
    CLisLabInfo m_labInfo;
};

class CQueryScanner : public CLisRecordScanner
{
public:
    CQueryScanner(const std::string& record, char fieldDelimiter, char componentDelimiter);

    // Field 3.
    const CLisComponents& GetStartingRange() const { return m_startingRange; }
    // The first component of field 3 is exactly "ALL".
    bool IsAll() const { return m_all; }

private:
    CLisComponents m_startingRange;
    bool m_all;
};

class CPatientScanner : public CLisRecordScanner
{
public:
    using CLisRecordScanner::CLisRecordScanner;
};

class CResultScanner : public CLisRecordScanner
{
public:
    CResultScanner(const std::string& record, char fieldDelimiter, char componentDelimiter);

    // Field 3, the universal test ID; the test name is component 4.
    const CLisComponents& GetTestId() const { return m_testId; }
    // Field 12; 0 when it is no time.
    std::int64_t GetTestTime() const { return m_testTime; }
    // eLisResultStatus from the first character of field 9.
    int GetStatus() const { return m_status; }

private:
    CLisComponents m_testId;
    std::int64_t m_testTime = 0;
    int m_status;
};

class CCommentScanner : public CLisRecordScanner
{
public:
    CCommentScanner(const std::string& record, char fieldDelimiter, char componentDelimiter);

    // Field 4: code ^ value ^ text.
    const CLisComponents& GetCommentText() const { return m_commentText; }
    // eLisCommentCode; only a first component of exactly one character carries a code.
    int GetCommentCode() const { return m_commentCode; }

private:
    CLisComponents m_commentText;
    int m_commentCode;
};

class CTerminScanner : public CLisRecordScanner
{
public:
    CTerminScanner(const std::string& record, char fieldDelimiter);

    // eLisTerminationCode from the first character of field 3.
    int GetTerminationCode() const { return m_terminationCode; }

private:
    int m_terminationCode;
};

class CCartQCScanner : public CLisRecordScanner
{
public:
    using CLisRecordScanner::CLisRecordScanner;
};

class CFuncQCScanner : public CLisRecordScanner
{
public:
    using CLisRecordScanner::CLisRecordScanner;
};

class CSpecCmdScanner : public CLisRecordScanner
{
public:
    CSpecCmdScanner(const std::string& record, char fieldDelimiter, char componentDelimiter);

    // Field 4.
    const CLisComponents& GetCommandFields() const { return m_commandFields; }

private:
    CLisComponents m_commandFields;
};

class CLisInterpreter
{
public:
    // The maker's record types, the letters Æ, Å and Ø of Windows-1252.
    static constexpr unsigned char CartQCRecordType = 0xC6;
    static constexpr unsigned char FuncQCRecordType = 0xC5;
    static constexpr unsigned char SpecCmdRecordType = 0xD8;

    CLisInterpreter(char fieldDelimiter = '|', char repeatDelimiter = '\\', char componentDelimiter = '^',
                    char escapeDelimiter = '&');
    virtual ~CLisInterpreter() = default;
    CLisInterpreter(const CLisInterpreter&) = delete;
    CLisInterpreter& operator=(const CLisInterpreter&) = delete;

    // Every record between CRs in turn; OnError for each one not interpreted. Always true.
    bool Parse(const std::string& message);
    // The handler's answer; false for an empty or too short record or one of an unknown type.
    // A Header sets the delimiters for every later record.
    bool ParseRecord(const std::string& record);

    char GetFieldDelimiter() const { return m_fieldDelimiter; }
    char GetRepeatDelimiter() const { return m_repeatDelimiter; }
    char GetComponentDelimiter() const { return m_componentDelimiter; }
    char GetEscapeDelimiter() const { return m_escapeDelimiter; }

protected:
    virtual void OnError() {}
    virtual bool OnHeader(const CHeaderScanner&) { return true; }
    virtual bool OnQuery(const CQueryScanner&) { return true; }
    virtual bool OnPatient(const CPatientScanner&) { return true; }
    virtual bool OnResult(const CResultScanner&) { return true; }
    virtual bool OnComment(const CCommentScanner&) { return true; }
    virtual bool OnTerminator(const CTerminScanner&) { return true; }
    virtual bool OnCartQC(const CCartQCScanner&) { return true; }
    virtual bool OnFuncQC(const CFuncQCScanner&) { return true; }
    virtual bool OnSpecCmd(const CSpecCmdScanner&) { return true; }

private:
    char m_fieldDelimiter;
    // Kept from the Header, never applied: repeats are not split and escapes not decoded.
    char m_repeatDelimiter;
    char m_componentDelimiter;
    char m_escapeDelimiter;
};
