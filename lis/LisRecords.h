#pragma once
// The LIS02-A2 records this program sends to an analyzer: a Header that only defines the
// delimiters, a query that asks for everything and a normal Terminator. Each renders as
// one record ended by CR, ready to be queued on a link layer.
#include <string>

class CLisRecordBase
{
public:
    explicit CLisRecordBase(char recordType);
    virtual ~CLisRecordBase() = default;

    // The record text followed by the record terminator.
    virtual std::string ToText() const;

    // A field delimiter (the text is never empty after construction), then the value with
    // every delimiter character taken out, so a value can never open a field of its own.
    void AppendField(const std::string& value);

protected:
    std::string m_recordTerminator = "\r";
    std::string m_fieldDelimiter = "|";
    std::string m_componentDelimiter = "^";
    std::string m_repeatDelimiter = "\\";
    std::string m_escapeDelimiter = "&";
    std::string m_recordText;
};

// "H|\^&": the delimiter definition and nothing else.
class CLisRecordHead : public CLisRecordBase
{
public:
    CLisRecordHead();

    // The one Header of the process; never changed, so any thread may render it.
    static const CLisRecordHead& Instance();
};

// "Q|1|^^|||||": sequence 1, all patients and samples.
class CLisRecordQuery : public CLisRecordBase
{
public:
    CLisRecordQuery();
};

// "L|1|N": sequence 1, normal termination.
class CLisRecordTerminator : public CLisRecordBase
{
public:
    CLisRecordTerminator();

    // The one Terminator of the process; never changed, so any thread may render it.
    static const CLisRecordTerminator& Instance();
};
