#pragma once
// One analyzer connection without its socket: the link layer, the record interpreter and the
// entries the records fill. Bytes and ticks go in; sends, link events and entries come out, in
// the order they happen, through the callback and the entry sink it was given.
#include "foundation/Log.h"
#include "lis/LinkLayer.h"
#include "lis/LisInterpreter.h"
#include "results/ExportEntries.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Where a session's entries go; the entry lives only for the call.
class CLisEntrySink
{
public:
    virtual ~CLisEntrySink() = default;
    virtual void OnEntry(const CZelLisExportEntryTypeBase& entry) = 0;
    // The results a message completes, in order, before its last frame is answered; the instrument
    // is the analyzer's last header, null before the first. True once the program keeps them, so
    // that the analyzer may forget them; false answers the frame not ready, and nothing of the
    // message is published: the analyzer sends it again.
    virtual bool KeepResults(const CZelLisExportInstrumentEntry* /*instrument*/,
                             const std::vector<const CZelLisExportDataEntry*>& /*results*/)
    {
        return true;
    }
};

class CLisSession : public CDataExportParserLIS01A2, private CLisInterpreter
{
public:
    // Joined frame texts of one message beyond this are dropped, and with them the rest of the
    // transfer: its frames are answered NAK, so that the analyzer gives the transfer up and shows
    // it failed, and no record after the one dropped (a result without its patient) is taken.
    static constexpr std::size_t MaxMessageSize = 1000000;

    // Neither the callback, the sink, the log nor the fault log is owned; they must outlive the
    // session. Without a fault log, faults a peer can repeat go straight to the log. The
    // connection-opened entry goes to the sink at once.
    CLisSession(unsigned long id, CParserCallback* callback, CLisEntrySink* sink, CLogClient& log,
                CPeerFaultLog* faults = nullptr);
    // The connection-closed entry goes to the sink.
    ~CLisSession() override;

    // Queues the program's own Header, Query and Terminator; they go out at the next tick.
    void QueueQuery();

protected:
    // Frame texts are joined until the last part of a message: a record may be split anywhere. A
    // message that completes a result is refused while the owner cannot keep it.
    bool OnFrame(const std::string& text, bool lastPart, unsigned long connectionId) override;
    // A message the peer left unfinished is dropped: it sends it whole again.
    void OnTransmissionStart() override;

private:
    void OnError() override;
    bool OnHeader(const CHeaderScanner& record) override;
    bool OnPatient(const CPatientScanner& record) override;
    bool OnResult(const CResultScanner& record) override;
    bool OnComment(const CCommentScanner& record) override;
    bool OnTerminator(const CTerminScanner& record) override;
    bool OnSpecCmd(const CSpecCmdScanner& record) override;

    // Nothing of the last patient's result may reach the next one.
    void StartResult();
    // Once a Result record came, only the cartridge comment publishes the result; whatever else
    // ends it (`endedBy`) drops it, logged, and starts the next.
    void DropUnfinishedResult(const char* endedBy);
    // A result whose frames were acknowledged that no list or printout takes is logged: at once
    // when its records came in an earlier message, else once its message is kept.
    void LogDroppedResult(CPeerFaultLog::eFault fault, std::string detail, bool ofThisMessage);
    // "connection .., analyzer .., patient .., sample ..": what finds the result in the log.
    std::string ResultText() const;
    // Parses a whole message; false when the owner cannot keep the results it completes, and then
    // the session is as it was before the message, but that the result it completes, or one it
    // begins, is not logged as dropped: the analyzer was answered not ready and keeps it.
    bool TakeMessage();
    // The analyzer and message that a dropped message belonged to, for the log.
    std::string DroppedMessageText(const std::string& text) const;
    void Publish(const CZelLisExportEntryTypeBase& entry);
    bool Tracing() const { return m_log.GetTraceLevel() >= 2; }

    CLisEntrySink* m_sink;
    CLogClient& m_log;
    const unsigned long m_id;
    std::string m_message;
    // Set when a message was dropped; every further frame of the transfer is refused.
    bool m_refusingTransfer = false;
    // The last header's message time as sent, to name the message in the log.
    std::string m_messageTime;
    CZelLisExportInstrumentEntry m_instrumentEntry;
    bool m_instrumentKnown = false;
    CZelLisExportDataEntry m_resultEntry;
    // A Result record came since the result started; and before the message parsed now.
    bool m_resultBegun = false;
    bool m_resultFromEarlierMessage = false;
    // While a message is parsed, what it publishes waits here until its results are kept.
    bool m_holding = false;
    std::vector<std::unique_ptr<CZelLisExportEntryTypeBase>> m_held;
    std::vector<const CZelLisExportDataEntry*> m_completed;
    // What the message dropped of its own results, logged once it is kept.
    std::vector<std::pair<CPeerFaultLog::eFault, std::string>> m_heldDrops;
};
