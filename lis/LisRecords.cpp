#include "lis/LisRecords.h"

CLisRecordBase::CLisRecordBase(char recordType) : m_recordText(1, recordType) {}

std::string CLisRecordBase::ToText() const
{
    return m_recordText + m_recordTerminator;
}

void CLisRecordBase::AppendField(const std::string& value)
{
    if (!m_recordText.empty())
        m_recordText += m_fieldDelimiter;
    for (const char character : value)
    {
        if (character != '&' && character != '\\' && character != '^' && character != '|')
            m_recordText += character;
    }
}

CLisRecordHead::CLisRecordHead() : CLisRecordBase('H')
{
    // The delimiter definition goes in as it is: AppendField would strip every character of it.
    m_recordText += m_fieldDelimiter;
    m_recordText += m_repeatDelimiter;
    m_recordText += m_componentDelimiter;
    m_recordText += m_escapeDelimiter;
}

const CLisRecordHead& CLisRecordHead::Instance()
{
    static const CLisRecordHead head;
    return head;
}

CLisRecordQuery::CLisRecordQuery() : CLisRecordBase('Q')
{
    AppendField("1");
    // Two empty components for the starting range, then the five empty fields up to the end
    // of the request; written directly because AppendField would drop the component marks.
    for (const char* part : {"|", "^", "^", "|", "|", "|", "|", "|"})
        m_recordText += part;
}

CLisRecordTerminator::CLisRecordTerminator() : CLisRecordBase('L')
{
    AppendField("1");
    AppendField("N");
}

const CLisRecordTerminator& CLisRecordTerminator::Instance()
{
    static const CLisRecordTerminator terminator;
    return terminator;
}
