#pragma once
// The ASTM LIS01-A2 link layer of one connection, in both directions. It has no thread and
// no clock: its owner hands it the received bytes, ticks it after 5 s of silence and queues
// messages; it answers through the owner's callback.
#include "foundation/Log.h"
#include "lis/FrameCodec.h"
#include "lis/PeerFaultLog.h"
#include "platform/Sync.h"

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// What a link layer asks of its owner.
class CParserCallback
{
public:
    virtual ~CParserCallback() = default;

    virtual void OnLinkEvent(const std::string& /*text*/, unsigned long /*connectionId*/) {}
    virtual void OnTimeout(unsigned long /*connectionId*/) {}
    // Writes the bytes to the connection; true when they were written.
    virtual bool Send(const std::string& text, unsigned long connectionId) = 0;
    // Whether a message may be taken now: asked at the peer's link request, and by the session
    // before it acknowledges the last frame of a message that completes a result. No is answered
    // NAK, "not ready": the analyzer keeps what it has and sends it again later, so nothing is
    // acknowledged that could not be kept.
    virtual bool MayTakeMessage(unsigned long /*connectionId*/) { return true; }
};

class CParserBase
{
public:
    // Neither the log client nor the callback is owned; either may be null.
    CParserBase(CLogClient* logClient, CParserCallback* callback, unsigned long connectionId);
    virtual ~CParserBase() = default;
    CParserBase(const CParserBase&) = delete;
    CParserBase& operator=(const CParserBase&) = delete;

    // One block of received bytes; the layer keeps what it cannot use yet.
    virtual void Receive(std::string_view bytes) = 0;
    virtual void Reset() {}
    virtual void Tick() {}
    // Not owned; null writes what a peer can repeat straight to the log client.
    void SetFaultLog(CPeerFaultLog* faults) { m_faults = faults; }

protected:
    void LogFault(CPeerFaultLog::eFault fault);

    CParserCallback* m_callback;
    CLogClient* m_logClient;
    unsigned long m_connectionId;
    CPeerFaultLog* m_faults = nullptr;
};

class CDataExportParserLIS01A2 : public CParserBase
{
public:
    // One queued part of an outgoing message, sent as one frame.
    class CMessageListEntry
    {
    public:
        CMessageListEntry(std::string text, bool lastPart) : m_text(std::move(text)), m_lastPart(lastPart) {}
        virtual ~CMessageListEntry() = default;
        CMessageListEntry(const CMessageListEntry&) = default;
        CMessageListEntry(CMessageListEntry&&) = default;
        CMessageListEntry& operator=(const CMessageListEntry&) = default;
        CMessageListEntry& operator=(CMessageListEntry&&) = default;

        std::string m_text;
        bool m_lastPart;
    };

    enum eLinkState : int
    {
        eLinkIdle = 0,
        eLinkUpRequested = 1,
        eLinkReceiving = 2,
        eLinkSending = 3,
    };

    // The frame codec's control characters as the texts the link sends and searches for.
    static inline const std::string ENQ = std::string(1, FrameCodec::ENQ);
    static inline const std::string ACK = std::string(1, FrameCodec::ACK);
    static inline const std::string NAK = std::string(1, FrameCodec::NAK);
    static inline const std::string EOT = std::string(1, FrameCodec::EOT);
    static inline const std::string STX = std::string(1, FrameCodec::STX);
    static inline const std::string ETB = std::string(1, FrameCodec::ETB);
    static inline const std::string ETX = std::string(1, FrameCodec::ETX);
    static inline const std::string CRLF{FrameCodec::CR, FrameCodec::LF};

    static constexpr std::size_t MaxFrameSize = FrameCodec::MaxFrameSize;
    static constexpr std::size_t MaxFrameTextSize = FrameCodec::MaxFrameTextSize;
    // Kept bytes beyond this (garbage that waits for an ENQ or an STX) are discarded.
    static constexpr std::size_t MaxReceiveBuffer = 1000000;
    // Room a buffer keeps once its bytes are used: enough for frames of the largest size to come
    // without new allocations, far less than the megabyte a peer's garbage may take.
    static constexpr std::size_t KeptCapacity = 4 * MaxFrameSize;
    // A queue grown past this is emptied before the next message goes in.
    static constexpr std::size_t MaxQueuedEntries = 1000000;
    static constexpr int TimeoutTicks = 3;
    static constexpr int MaxContinuousNaks = 6;

    CDataExportParserLIS01A2(CLogClient* logClient, CParserCallback* callback, unsigned long connectionId);
    ~CDataExportParserLIS01A2() override;

    // Remembers what it searched in the bytes it keeps, so a frame that arrives in many small
    // blocks costs no second pass over them. A frame that grows past MaxFrameSize is not kept:
    // its bytes are dropped as they come and its CR LF is answered NAK.
    void Receive(std::string_view bytes) override;
    // Bytes received and not yet used.
    std::size_t GetPendingSize() const { return m_received.size(); }
    // Back to idle with frame numbering started over; the output queue and the NAK count stay.
    void Reset() override;
    // One call per 5 s without received bytes.
    void Tick() override;
    // The text of a frame that passed its checks (between the frame number and the ETB or ETX),
    // handled before the frame is answered: true takes it (ACK), false refuses it (NAK, and its
    // number stays the one expected), which the sender repeats and gives up after six.
    virtual bool OnFrame(const std::string& text, bool lastPart, unsigned long connectionId) = 0;
    // The peer's link request was accepted: frames of a new transmission follow.
    virtual void OnTransmissionStart() {}

    // Queues a message as parts of at most MaxFrameTextSize characters; it goes out at the
    // next tick that finds the link idle. Always true.
    bool QueueMessage(const std::string& text);

    int GetState() const { return m_state; }
    // Grows with every control byte and every frame the link takes: what shows that a peer
    // still speaks the protocol. Garbage, a frame answered NAK and the bytes of an overlong
    // frame leave it, and the link's time-out, alone.
    unsigned long long GetProgress() const { return m_progress; }

protected:
    // Whether the owner can keep a message now.
    bool OwnerMayTakeMessage() const { return !m_callback || m_callback->MayTakeMessage(m_connectionId); }
    // A message refused for it is told as a link event.
    void TellNotReady();

private:
    // Where an earlier search found a character absent in the unconsumed bytes. A frame that
    // arrives in small blocks, or garbage that waits for an ENQ, is then searched only in the
    // bytes that are new, never again from the front on every block.
    enum eSearchTarget : int
    {
        eFindENQ,
        eFindACK,
        eFindNAK,
        eFindEOT,
        eFindSTX,
        eFindCRLF,
        eSearchTargets
    };
    struct CAbsence
    {
        std::size_t from = 0; // the target starts nowhere in [from, to)
        std::size_t to = 0;
    };

    void Consume(std::size_t consumed);
    std::size_t Find(const std::string& buffer, eSearchTarget target, std::size_t from);

    std::optional<std::size_t> AcceptLink(const std::string& buffer, std::size_t position);
    std::optional<std::size_t> ReceiveFrame(const std::string& buffer, std::size_t position);
    std::optional<std::size_t> DropOversizeFrame(const std::string& buffer, std::size_t position);
    std::optional<std::size_t> EndOfTransmission(const std::string& buffer, std::size_t position);
    std::optional<std::size_t> ReceiveReply(const std::string& buffer, std::size_t position);
    bool CheckFrame(const std::string& buffer, std::size_t begin, std::size_t end);
    void HandleAck();
    void HandleNak();
    bool SendNextFrame(bool newFrame);
    void AttemptLink();
    bool SendRaw(const std::string& text);
    void RaiseLinkEvent(const std::string& text);

    bool Tracing(int level) const;
    std::string IdText() const;

    bool m_contention = true;
    int m_state = eLinkIdle;
    char m_sendFrameNumber = '0';
    char m_expectedFrameNumber = '1';
    // A deque: the acknowledged part leaves from the front, which must not cost the whole queue.
    std::deque<CMessageListEntry> m_outputQueue;
    CMutex m_queueMutex;
    int m_countdown = 0;
    int m_nakCount = 0;
    // Set when the queue was emptied while its front frame waited for an ACK, so that the ACK
    // does not remove a part that was never sent.
    bool m_frontDropped = false;

    std::array<CAbsence, eSearchTargets> m_absent{};
    std::string m_received;
    // Inside a frame that grew past MaxFrameSize: its bytes are dropped up to its CR LF.
    bool m_droppingFrame = false;
    unsigned long long m_progress = 0;
};
