#include "lis/LinkLayer.h"

#include "foundation/SafeVar.h"
#include "foundation/StringHelpers.h"

#include <algorithm>
#include <climits>
#include <string_view>

using FrameCodec::NextNumber;

namespace
{
const std::string LinkEventAcceptLink = "ACCEPT LINK";
const std::string LinkEventLinkDone = "LINK DONE";
const std::string LinkEventLinkUpRefused = "LINK UP REFUSED";
const std::string LinkEventAttemptLinkUp = "ATTEMPT LINK UP";
const std::string LinkEventLinkUpFailed = "LINK UP FAILED";
const std::string LinkEventLinkUpAccepted = "LINK UP ACCEPTED";
const std::string LinkEventLinkUpDenied = "LINK UP DENIED";
const std::string LinkEventTooManyNaks = "ABORTING - TOO MANY CONTINOUS NAKS";
const std::string LinkEventNotReady = "NOT READY";
} // namespace

CParserBase::CParserBase(CLogClient* logClient, CParserCallback* callback, unsigned long connectionId)
    : m_callback(callback), m_logClient(logClient), m_connectionId(connectionId)
{
}

void CParserBase::LogFault(CPeerFaultLog::eFault fault)
{
    CPeerFaultLog::Log(m_faults, m_logClient, fault, std::to_string(m_connectionId));
}

CDataExportParserLIS01A2::CDataExportParserLIS01A2(CLogClient* logClient, CParserCallback* callback,
                                                   unsigned long connectionId)
    : CParserBase(logClient, callback, connectionId)
{
}

CDataExportParserLIS01A2::~CDataExportParserLIS01A2() = default;

bool CDataExportParserLIS01A2::Tracing(int level) const
{
    return m_logClient && m_logClient->GetTraceLevel() >= level;
}

std::string CDataExportParserLIS01A2::IdText() const
{
    return std::to_string(m_connectionId);
}

void CDataExportParserLIS01A2::RaiseLinkEvent(const std::string& text)
{
    if (m_callback)
        m_callback->OnLinkEvent(text, m_connectionId);
}

bool CDataExportParserLIS01A2::SendRaw(const std::string& text)
{
    // The readable form costs a pass over a whole frame: only when someone reads it.
    if (Tracing(1))
        m_logClient->Trace1("Sending: " + MakeReadableText(text) + ", to " + IdText());
    return m_callback && m_callback->Send(text, m_connectionId);
}

// ---- Searching the kept bytes ----

void CDataExportParserLIS01A2::Consume(std::size_t consumed)
{
    // Shift what is known onto the bytes that stay.
    for (CAbsence& absence : m_absent)
    {
        if (absence.to <= consumed)
            absence = CAbsence{};
        else
            absence = CAbsence{std::max(absence.from, consumed) - consumed, absence.to - consumed};
    }
    m_received.erase(0, consumed);
    // A buffer that once held a megabyte of garbage must not keep it for the connection's life.
    if (m_received.capacity() > KeptCapacity && m_received.size() <= MaxFrameSize)
        m_received.shrink_to_fit();
}

std::size_t CDataExportParserLIS01A2::Find(const std::string& buffer, eSearchTarget target, std::size_t from)
{
    CAbsence& absence = m_absent[target];
    std::size_t start = from;
    if (absence.from <= from && from < absence.to)
        start = absence.to;

    std::size_t found = std::string::npos;
    std::size_t searchedTo = buffer.size();
    switch (target)
    {
    case eFindENQ:
        found = buffer.find(ENQ[0], start);
        break;
    case eFindACK:
        found = buffer.find(ACK[0], start);
        break;
    case eFindNAK:
        found = buffer.find(NAK[0], start);
        break;
    case eFindEOT:
        found = buffer.find(EOT[0], start);
        break;
    case eFindSTX:
        found = buffer.find(STX[0], start);
        break;
    case eFindCRLF:
        found = buffer.find(CRLF, start);
        // A CR in the last byte may yet meet its LF in the next block: it stays unsearched.
        searchedTo = buffer.empty() ? 0 : buffer.size() - 1;
        break;
    default:
        return std::string::npos;
    }
    if (found != std::string::npos)
        searchedTo = found;

    if (searchedTo > from)
    {
        // Either [from, start) was known already and [start, searchedTo) is searched now, or
        // start is from: the target is absent from the whole of [from, searchedTo).
        if (absence.from <= from && from <= absence.to && absence.from < absence.to)
            absence.to = std::max(absence.to, searchedTo);
        else
            absence = CAbsence{from, searchedTo};
    }
    return found;
}

// ---- Receiving ----

void CDataExportParserLIS01A2::Receive(std::string_view bytes)
{
    m_received.append(bytes);
    const std::string& buffer = m_received;
    if (Tracing(1))
        m_logClient->Trace1("Received from " + IdText() + ": " + MakeReadableText(buffer));

    std::size_t position = 0;
    for (;;)
    {
        std::optional<std::size_t> next;
        switch (m_state)
        {
        case eLinkIdle:
            next = AcceptLink(buffer, position);
            break;
        case eLinkReceiving:
            next = m_droppingFrame ? DropOversizeFrame(buffer, position) : ReceiveFrame(buffer, position);
            break;
        case eLinkUpRequested:
        case eLinkSending:
            next = ReceiveReply(buffer, position);
            break;
        default:
            if (m_logClient)
                m_logClient->InternalError("Bad stream state!");
            break;
        }
        // Every step that succeeds consumes at least the character it found, so this ends.
        if (!next || *next <= position || *next > buffer.size())
            break;
        position = *next;
    }
    Consume(position);
    if (m_received.size() > MaxReceiveBuffer)
    {
        LogFault(CPeerFaultLog::eBufferOverrun);
        Consume(m_received.size());
    }
}

std::optional<std::size_t> CDataExportParserLIS01A2::AcceptLink(const std::string& buffer,
                                                                std::size_t position)
{
    const std::size_t enq = Find(buffer, eFindENQ, position);
    if (enq == std::string::npos)
        return std::nullopt;
    ++m_progress;
    if (!OwnerMayTakeMessage())
    {
        TellNotReady();
        // The link stays as it was: a link request of our own still waits for its answer.
        SendRaw(NAK);
        return enq + 1;
    }
    if (Tracing(1))
        m_logClient->Trace1("Accept Link with: " + IdText());
    RaiseLinkEvent(LinkEventAcceptLink);
    OnTransmissionStart();
    m_state = eLinkReceiving;
    m_countdown = TimeoutTicks;
    SendRaw(ACK);
    return enq + 1;
}

std::optional<std::size_t> CDataExportParserLIS01A2::ReceiveFrame(const std::string& buffer,
                                                                  std::size_t position)
{
    const std::size_t stx = Find(buffer, eFindSTX, position);
    if (stx == std::string::npos)
        return EndOfTransmission(buffer, position);
    const std::size_t crlf = Find(buffer, eFindCRLF, stx);
    if (crlf == std::string::npos)
    {
        if (const auto end = EndOfTransmission(buffer, stx))
            return end;
        // What lies before the frame's STX is no part of any frame: it need not be kept, so
        // no garbage before a frame can push the frame out of the buffer.
        if (buffer.size() - stx <= MaxFrameSize)
            return stx > position ? std::optional<std::size_t>(stx) : std::nullopt;
        // No frame this long is ever accepted: its bytes need not wait for its end.
        LogFault(CPeerFaultLog::eFrameTooLong);
        m_droppingFrame = true;
        return DropOversizeFrame(buffer, stx);
    }

    // Only a frame taken re-arms the link: a peer that sends nothing but broken frames times out.
    const bool accepted = CheckFrame(buffer, stx, crlf + CRLF.size());
    if (accepted)
        m_countdown = TimeoutTicks;
    SendRaw(accepted ? ACK : NAK);
    return crlf + CRLF.size();
}

std::optional<std::size_t> CDataExportParserLIS01A2::DropOversizeFrame(const std::string& buffer,
                                                                       std::size_t position)
{
    const std::size_t crlf = Find(buffer, eFindCRLF, position);
    if (crlf != std::string::npos)
    {
        m_droppingFrame = false;
        SendRaw(NAK);
        return crlf + CRLF.size();
    }
    if (const auto end = EndOfTransmission(buffer, position))
        return end;
    // A CR in the last byte may yet meet its LF.
    std::size_t keep = !buffer.empty() && buffer.back() == '\r' ? 1 : 0;
    const std::size_t dropped = buffer.size() - keep;
    return dropped > position ? std::optional<std::size_t>(dropped) : std::nullopt;
}

std::optional<std::size_t> CDataExportParserLIS01A2::EndOfTransmission(const std::string& buffer,
                                                                       std::size_t position)
{
    const std::size_t eot = Find(buffer, eFindEOT, position);
    if (eot == std::string::npos)
        return std::nullopt;
    if (Tracing(1))
        m_logClient->Trace1("Link end for: " + IdText());
    ++m_progress;
    RaiseLinkEvent(LinkEventLinkDone);
    m_state = eLinkIdle;
    m_countdown = 0;
    m_droppingFrame = false;
    m_sendFrameNumber = '0';
    m_expectedFrameNumber = '1';
    return eot + 1;
}

void CDataExportParserLIS01A2::TellNotReady()
{
    RaiseLinkEvent(LinkEventNotReady);
}

bool CDataExportParserLIS01A2::CheckFrame(const std::string& buffer, std::size_t begin, std::size_t end)
{
    const std::string_view whole(buffer.data() + begin, end - begin);
    if (Tracing(2))
        m_logClient->Trace2("Parcing: " + std::string(whole.substr(1, whole.size() - 3)) + ", from " +
                            IdText());

    const FrameCodec::CFrame frame = FrameCodec::Parse(whole);
    if (frame.error == FrameCodec::eFrameTooLong)
        LogFault(CPeerFaultLog::eFrameTooLong);
    // A repeated frame carries the number already accepted, so it fails here too and is
    // answered NAK: its text must not reach the records a second time.
    if (frame.error != FrameCodec::eFrameOk || frame.number != m_expectedFrameNumber)
        return false;

    // A frame its owner refuses is no progress either: a peer that only sends those times out.
    if (!OnFrame(std::string(frame.text), frame.lastPart, m_connectionId))
        return false;
    m_expectedFrameNumber = NextNumber(m_expectedFrameNumber);
    ++m_progress;
    return true;
}

std::optional<std::size_t> CDataExportParserLIS01A2::ReceiveReply(const std::string& buffer,
                                                                  std::size_t position)
{
    // An ACK anywhere in what arrived wins over a NAK before it, a NAK over an EOT.
    if (const std::size_t ack = Find(buffer, eFindACK, position); ack != std::string::npos)
    {
        HandleAck();
        return ack + 1;
    }
    if (const std::size_t nak = Find(buffer, eFindNAK, position); nak != std::string::npos)
    {
        HandleNak();
        return nak + 1;
    }
    if (const std::size_t eot = Find(buffer, eFindEOT, position); eot != std::string::npos)
    {
        ++m_progress;
        RaiseLinkEvent(LinkEventLinkUpRefused);
        Reset();
        return eot + 1;
    }
    // The peer's link request wins over ours; our queue stays and goes out later.
    if (m_contention)
        return AcceptLink(buffer, position);
    return std::nullopt;
}

// ---- Sending ----

void CDataExportParserLIS01A2::HandleAck()
{
    if (Tracing(1))
        m_logClient->Trace1("ACK: " + IdText());
    ++m_progress;
    m_nakCount = 0;
    if (m_state == eLinkSending)
    {
        Critical lock(&m_queueMutex);
        if (m_frontDropped)
            m_frontDropped = false;
        else if (!m_outputQueue.empty())
            m_outputQueue.pop_front();
    }
    if (m_state == eLinkUpRequested)
    {
        RaiseLinkEvent(LinkEventLinkUpAccepted);
        m_state = eLinkSending;
    }
    if (m_state == eLinkSending)
        SendNextFrame(true);
}

void CDataExportParserLIS01A2::HandleNak()
{
    LogFault(CPeerFaultLog::eNakReceived);
    ++m_progress;
    if (m_nakCount < INT_MAX)
        ++m_nakCount;
    if (m_nakCount < MaxContinuousNaks)
    {
        if (m_state == eLinkSending)
        {
            SendNextFrame(false);
        }
        else if (m_state == eLinkUpRequested)
        {
            RaiseLinkEvent(LinkEventLinkUpDenied);
            Reset();
        }
        return;
    }
    LogFault(CPeerFaultLog::eTooManyNaks);
    RaiseLinkEvent(LinkEventTooManyNaks);
    Reset();
}

bool CDataExportParserLIS01A2::SendNextFrame(bool newFrame)
{
    Critical lock(&m_queueMutex);
    if (!m_outputQueue.empty())
    {
        if (newFrame)
            m_sendFrameNumber = NextNumber(m_sendFrameNumber);
        const CMessageListEntry& entry = m_outputQueue.front();
        m_countdown = TimeoutTicks;
        m_frontDropped = false;
        return SendRaw(FrameCodec::Build(m_sendFrameNumber, entry.m_text, entry.m_lastPart));
    }
    if (Tracing(1))
        m_logClient->Trace1("Ending transmission to: " + IdText());
    m_countdown = 0;
    m_state = eLinkIdle;
    m_sendFrameNumber = '0';
    m_expectedFrameNumber = '1';
    RaiseLinkEvent(LinkEventLinkDone);
    return SendRaw(EOT);
}

void CDataExportParserLIS01A2::AttemptLink()
{
    RaiseLinkEvent(LinkEventAttemptLinkUp);
    if (Tracing(1))
        m_logClient->Trace1("Attempt LinkUp with " + IdText());
    m_countdown = TimeoutTicks;
    m_state = eLinkUpRequested;
    if (!SendRaw(ENQ))
    {
        LogFault(CPeerFaultLog::eLinkUpFailed);
        RaiseLinkEvent(LinkEventLinkUpFailed);
        Reset();
    }
}

// ---- Owner's entry points ----

void CDataExportParserLIS01A2::Reset()
{
    {
        Critical lock(&m_queueMutex);
        m_state = eLinkIdle;
        m_sendFrameNumber = '0';
        m_expectedFrameNumber = '1';
        m_countdown = 0;
        m_droppingFrame = false;
        // The next link starts with the front entry, so it is the one in flight again.
        m_frontDropped = false;
    }
    if (Tracing(1))
        m_logClient->Trace1("Reset!" + IdText());
}

void CDataExportParserLIS01A2::Tick()
{
    switch (m_state)
    {
    case eLinkIdle:
    {
        bool queued = false;
        {
            Critical lock(&m_queueMutex);
            queued = !m_outputQueue.empty();
        }
        if (queued)
            AttemptLink();
        break;
    }
    case eLinkUpRequested:
    case eLinkReceiving:
    case eLinkSending:
        if (m_countdown > 0 && --m_countdown == 0)
        {
            if (m_callback)
                m_callback->OnTimeout(m_connectionId);
            LogFault(CPeerFaultLog::eTimeout);
            Reset();
        }
        break;
    default:
        if (m_logClient)
            m_logClient->InternalError("Bad comm state!");
        break;
    }
}

bool CDataExportParserLIS01A2::QueueMessage(const std::string& text)
{
    Critical lock(&m_queueMutex);
    if (m_outputQueue.size() > MaxQueuedEntries)
    {
        if (m_state == eLinkSending)
            m_frontDropped = true;
        m_outputQueue.clear();
    }
    for (std::size_t offset = 0; offset < text.size(); offset += MaxFrameTextSize)
    {
        const std::size_t length = std::min(MaxFrameTextSize, text.size() - offset);
        m_outputQueue.emplace_back(text.substr(offset, length), offset + length == text.size());
    }
    return true;
}
