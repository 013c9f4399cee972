#include "lis/LisSession.h"

#include "foundation/LaboratoryInformation.h"
#include "foundation/LoggedText.h"
#include "foundation/StringHelpers.h"
#include "lis/LisRecords.h"

#include <algorithm>

namespace
{
// A component of one blank stands for an empty one.
std::string LabInfoComponent(const CLisLabInfo& components, size_t index)
{
    if (index >= components.size() || components[index] == " ")
        return std::string();
    return components[index];
}
} // namespace

CLisSession::CLisSession(unsigned long id, CParserCallback* callback, CLisEntrySink* sink, CLogClient& log,
                         CPeerFaultLog* faults)
    : CDataExportParserLIS01A2(&log, callback, id), CLisInterpreter('|', '\\', '^', '&'), m_sink(sink),
      m_log(log), m_id(id), m_instrumentEntry(id), m_resultEntry(id)
{
    SetFaultLog(faults);
    Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_OPENED, id));
}

CLisSession::~CLisSession()
{
    DropUnfinishedResult("the connection closing");
    Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, m_id));
}

void CLisSession::QueueQuery()
{
    QueueMessage(CLisRecordHead::Instance().ToText());
    QueueMessage(CLisRecordQuery().ToText());
    QueueMessage(CLisRecordTerminator::Instance().ToText());
}

void CLisSession::Publish(const CZelLisExportEntryTypeBase& entry)
{
    if (!m_sink)
        return;
    if (!m_holding)
    {
        m_sink->OnEntry(entry);
        return;
    }
    m_held.push_back(entry.Clone());
    if (entry.GetKind() == ZEL_LIS_EXPORT_RESULT)
        m_completed.push_back(static_cast<const CZelLisExportDataEntry*>(m_held.back().get()));
}

bool CLisSession::TakeMessage()
{
    m_holding = true;
    m_resultFromEarlierMessage = m_resultBegun;
    Parse(m_message);
    m_holding = false;
    // Refused the same way whether the owner knew before or found when it tried to keep them, so
    // that the session and its log are the same either way. (Results are held only with a sink.)
    const bool kept = m_completed.empty() ||
                      (OwnerMayTakeMessage() &&
                       m_sink->KeepResults(m_instrumentKnown ? &m_instrumentEntry : nullptr, m_completed));
    if (kept)
    {
        for (const auto& entry : m_held)
            m_sink->OnEntry(*entry);
        for (const auto& [fault, detail] : m_heldDrops)
            CPeerFaultLog::Log(m_faults, &m_log, fault, detail);
    }
    else
    {
        // The first result as it stood at its comment is what the records before the message left,
        // with the message's own records before the comment, which give the same once parsed again.
        m_resultEntry.CopyResult(*m_completed.front());
        // Parsed again, those records begin it anew and end again what they ended of this
        // message's own; a result of the messages before was logged already. Should the analyzer
        // give the transfer up instead, the result is not dropped: it was told not ready.
        m_resultBegun = false;
    }
    m_heldDrops.clear();
    m_held.clear();
    m_completed.clear();
    return kept;
}

void CLisSession::OnTransmissionStart()
{
    m_message.clear();
    m_refusingTransfer = false;
}

bool CLisSession::OnFrame(const std::string& text, bool lastPart, unsigned long)
{
    if (m_refusingTransfer)
        return false;
    if (m_message.size() + text.size() > MaxMessageSize)
    {
        // A record dropped here (a patient, say) must not leave the records after it to stand
        // alone: the rest of the transfer is refused, and the result begun so far goes too.
        CPeerFaultLog::Log(m_faults, &m_log, CPeerFaultLog::eMessageTooLong, DroppedMessageText(text));
        m_refusingTransfer = true;
        StartResult();
        m_message.clear();
        m_message.shrink_to_fit();
        return false;
    }
    m_message += text;
    if (!lastPart)
        return true;
    // Its result is published, and the ACK tells the analyzer it may forget it: not while the
    // program cannot keep it. The message is interpreted before the ACK of its last frame goes out,
    // and its results kept; else the analyzer sends the frame again, or the whole transfer later.
    if (!TakeMessage())
    {
        TellNotReady();
        m_message.resize(m_message.size() - text.size());
        return false;
    }
    m_message.clear();
    // One long message must not hold its room for the rest of the connection.
    if (m_message.capacity() > KeptCapacity)
        m_message.shrink_to_fit();
    return true;
}

std::string CLisSession::DroppedMessageText(const std::string& text) const
{
    constexpr std::size_t ShownLength = 40;
    // The record that would pass the limit: the last one begun before it.
    const std::string joined = m_message + text;
    const std::size_t limit = std::min(joined.size(), MaxMessageSize);
    const std::size_t cr = limit == 0 ? std::string::npos : joined.rfind('\r', limit - 1);
    const std::size_t recordStart = cr == std::string::npos ? 0 : cr + 1;

    const std::string serial = m_instrumentEntry.GetSerialNumber();
    const std::string typeName = m_instrumentEntry.GetInstrumentTypeName();
    std::string line = "connection " + ToString(m_id) + ", analyzer ";
    if (serial.empty() && typeName.empty())
        line += "not named (no header yet)";
    else
        line += CutLoggedText(typeName, ShownLength) + " serial " + CutLoggedText(serial, ShownLength) +
                ", message of " + (m_messageTime.empty() ? std::string("no time") : m_messageTime);
    const bool longer = joined.size() - recordStart > ShownLength;
    return line + ": the record \"" + joined.substr(recordStart, ShownLength) + (longer ? "..." : "") +
           "\" passed " + ToString(MaxMessageSize) +
           " characters; the rest of the transfer is answered NAK and none of its results is taken";
}

void CLisSession::OnError()
{
    CPeerFaultLog::Log(m_faults, &m_log, CPeerFaultLog::eGibberish, "connection " + ToString(m_id));
}

void CLisSession::StartResult()
{
    m_resultEntry.Clear();
    m_resultEntry.SetTestTime(0);
    m_resultBegun = false;
    m_resultFromEarlierMessage = false;
}

void CLisSession::DropUnfinishedResult(const char* endedBy)
{
    if (!m_resultBegun)
        return;
    LogDroppedResult(CPeerFaultLog::eResultWithoutComment, ResultText() + ", ended by " + endedBy,
                     !m_resultFromEarlierMessage);
    StartResult();
}

void CLisSession::LogDroppedResult(CPeerFaultLog::eFault fault, std::string detail, bool ofThisMessage)
{
    // Its frames were acknowledged: the analyzer may never send it again. One of this message is
    // dropped only if the message is kept: else it comes again.
    if (m_holding && ofThisMessage)
        m_heldDrops.emplace_back(fault, std::move(detail));
    else
        CPeerFaultLog::Log(m_faults, &m_log, fault, detail);
}

std::string CLisSession::ResultText() const
{
    return "connection " + ToString(m_id) + ", analyzer " +
           (m_instrumentKnown ? "serial " + LoggedId(m_instrumentEntry.GetSerialNumber())
                              : std::string("not named (no header yet)")) +
           ", patient " + LoggedId(m_resultEntry.GetPatientId()) + ", sample " +
           LoggedId(m_resultEntry.GetSampleId());
}

bool CLisSession::OnHeader(const CHeaderScanner& record)
{
    // A new message: what an unfinished one left in the result must not reach the next result.
    DropUnfinishedResult("a header");
    StartResult();
    m_messageTime = CutLoggedText(record.GetField(14), MaxLoggedIdLength);
    const CLisComponents& sender = record.GetSenderName();
    if (Tracing())
        m_log.Trace2("Recieved Header from: " + sender.GetComponent(4));

    CLaboratoryInformation labInfo;
    const CLisLabInfo& components = record.GetLabInfo();
    for (unsigned field = 0; field < LabInfoFieldCount; ++field)
        labInfo.SetField(field, LabInfoComponent(components, field));

    const CLisComponents& comment = record.GetComment();
    m_instrumentEntry.Set(sender.GetComponent(1), sender.GetComponent(4), comment.GetComponent(1),
                          comment.GetComponent(2), sender.GetComponent(2), labInfo);
    m_instrumentKnown = true;
    Publish(m_instrumentEntry);
    return true;
}

bool CLisSession::OnPatient(const CPatientScanner& record)
{
    // A new patient starts a new result, whether or not the last one was closed by its comment.
    DropUnfinishedResult("a patient record");
    StartResult();
    if (Tracing())
        m_log.Trace2("Recieved Patient " + ToString(LisTextToInt(record.GetField(2))) + ": " +
                     record.GetField(3));
    m_resultEntry.SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, record.GetField(3));
    m_resultEntry.SetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID, record.GetField(15));
    return true;
}

bool CLisSession::OnResult(const CResultScanner& record)
{
    m_resultBegun = true;
    const int sequence = LisTextToInt(record.GetField(2));
    if (Tracing())
        m_log.Trace2("Recieved Result " + ToString(sequence) + ", " + record.GetTestId().GetComponent(4) +
                     ": " + record.GetField(4) + ", " + record.GetField(6));
    if (sequence == 1)
    {
        m_resultEntry.SetTestTime(record.GetTestTime());
        m_resultEntry.SetStatus(record.GetStatus());
    }
    if (sequence == 1 || sequence == 2)
    {
        const int channel = sequence - 1;
        m_resultEntry.SetChannelText(channel, ZEL_LIS_EXPORT_TEST_NAME, record.GetTestId().GetComponent(4));
        m_resultEntry.SetChannelText(channel, ZEL_LIS_EXPORT_VALUE, record.GetField(4));
        m_resultEntry.SetChannelText(channel, ZEL_LIS_EXPORT_UNIT, record.GetField(5));
        m_resultEntry.SetChannelText(channel, ZEL_LIS_EXPORT_NORMAL_RANGE, record.GetField(6));
    }
    return true;
}

bool CLisSession::OnComment(const CCommentScanner& record)
{
    const CLisComponents& comment = record.GetCommentText();
    switch (record.GetCommentCode())
    {
    case LIS_COMMENT_CODE_E:
    {
        const int error = LisTextToInt(comment.GetComponent(2));
        if (Tracing())
            m_log.Trace2("Recieved ResultErrorInfo: " + ToString(error));
        if (error != 0)
            m_resultEntry.SetHeaderText(ZEL_LIS_EXPORT_ADVISORY, comment.GetComponent(3));
        break;
    }
    case LIS_COMMENT_CODE_C:
        if (Tracing())
            m_log.Trace2("Recieved Cartridge Code: " + comment.GetComponent(2));
        Publish(m_resultEntry);
        // Published all the same: the owner decides what becomes of it, and without a header it
        // has no row and no page.
        if (!m_instrumentKnown)
            LogDroppedResult(CPeerFaultLog::eResultWithoutHeader, ResultText(), true);
        // The test time stays: a further result of the same patient without its own keeps it.
        m_resultEntry.Clear();
        m_resultBegun = false;
        m_resultFromEarlierMessage = false;
        break;
    default:
        if (Tracing())
            m_log.Trace2("Recieved Comment: " + comment.GetComponent(2));
        break;
    }
    return true;
}

bool CLisSession::OnTerminator(const CTerminScanner& record)
{
    const int code = record.GetTerminationCode();
    if (Tracing())
        m_log.Trace2("Recieved Termination: " + ToString(code));
    DropUnfinishedResult("the terminator");
    if (code != LIS_TERMINATION_Q)
        Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_END_OF_TRANSMISSION, m_id));
    return true;
}

bool CLisSession::OnSpecCmd(const CSpecCmdScanner& record)
{
    Publish(CZelLisExportSpecialEntry(m_id, record.GetField(3), &record.GetCommandFields().GetComponents()));
    return true;
}
