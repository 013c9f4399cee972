#pragma once
// The LIS server: listens for analyzers, runs one session (link and record layers) per
// connection, publishes what each analyzer sends as export entries and sends each analyzer
// the one Header-Query-Terminator exchange.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "lis/LisCom.h"
#include "lis/LisRecords.h"
#include "lis/LisSession.h"
#include "lis/PeerFaultLog.h"
#include "lis/TcpServer.h"
#include "platform/System.h"
#include "results/ExportEntries.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Whether what analyzers send now can be kept until it is done with; the program's shell answers.
class CMessageIntake
{
public:
    virtual ~CMessageIntake() = default;
    // Any connection's thread, under its lock: quick, and takes no lock of the server's.
    virtual bool MayTakeMessage() = 0;
    // The same thread and lock, before the last frame of a message that completes these results is
    // answered (CLisEntrySink::KeepResults): true once they are kept, so that the analyzer may
    // forget them.
    virtual bool KeepResults(const CZelLisExportInstrumentEntry* /*instrument*/,
                             const std::vector<const CZelLisExportDataEntry*>& /*results*/)
    {
        return true;
    }
};

// Asked by every connection before it takes a message; while none is set, analyzers are answered not
// ready. Set and cleared only by its owner, while no server runs.
inline std::atomic<CMessageIntake*> CurrentMessageIntake{nullptr};

class CScribentSystem : public CMediaCallBack<unsigned long>, public CTCPIPServer, public CInformerLisCom
{
public:
    static constexpr int MaxConsecutiveTimeouts = 3;
    // More connections than this in a minute is no clinic's analyzers: each is then counted
    // instead of logged, until a minute brings no more than this again.
    static constexpr unsigned UsualConnectionsPerMinute = 20;

    // How often a port that could not be opened is tried again.
    static constexpr DWORD ListenRetryInterval = 2000;

    // Nothing listens until Start.
    explicit CScribentSystem(unsigned short port);
    // Stops the server if its owner has not.
    ~CScribentSystem() override;

    // Listens on all addresses; false when already listening or the port cannot be bound. A
    // port that cannot be bound is tried again every ListenRetryInterval on a thread of the
    // server's own, whatever the program shows, until it listens or Stop.
    bool Start();
    // Ends the tries and every connection; once it returns no connection calls back any more.
    void Stop();
    // Between a Start that could not listen and the try that listens, or Stop.
    bool IsRetrying() const { return m_retrying.load(); }
    // Called on the retry thread once a try listens; set before Start.
    void SetListenNotice(std::function<void()> notice) { m_listenNotice = std::move(notice); }

    // The port this server was made for; its owner compares it with the stored one.
    unsigned short GetPort() const { return m_setup.port; }

    // Queued for every connection; each sends it at its next tick on an idle link.
    void SendRecordToAll(const CLisRecordBase& record);

    // True when the link took a control byte or a frame: only that restarts the silence and the
    // count of time-outs in a row.
    bool OnDataReceived(const unsigned long& id, const char* bytes, unsigned long count) override;
    void OnConnect(const unsigned long& id) override;
    void OnDisconnect(const unsigned long& id) override;
    void OnTick(const unsigned long& id) override;
    void OnIdle() override;

private:
    class CConnection;
    // What a session did while its connection's lock was held, done once the lock is released
    // (or before the session's next send, which cannot wait).
    struct CAction
    {
        enum eKind
        {
            eStatus,
            eTimeout,
            eEntry,
        };
        eKind kind;
        std::string text;
        std::unique_ptr<CZelLisExportEntryTypeBase> entry;
    };

    std::shared_ptr<CConnection> FindConnection(unsigned long id);
    void Carry(unsigned long id, std::vector<CAction> actions);
    // Traces, raises the sent event and writes; true when the peer took the bytes.
    bool SendNow(unsigned long id, const std::string& text);
    // True once the connection has timed out often enough in a row to be closed.
    bool CountTimeout(unsigned long id);
    // True when the connection opened now is one of a churn, logged as a count only.
    bool CountOpening(DWORD now);
    // Under m_systemMutex: a minute that brought no more connections than usual ends a churn.
    void RollChurnMinute(DWORD now);
    // Starts the retry thread unless it runs; StopRetrying ends and joins it.
    void KeepTrying();
    void StopRetrying();
    void RetryThread();

    CTcpIpSetup m_setup;
    CLogClient m_log;
    // Guards the map and the churn minute; each connection has its own lock for its session.
    CMutex m_systemMutex;
    std::map<unsigned long, std::shared_ptr<CConnection>> m_connections;
    DWORD m_churnMinuteStart = GetTickCount();
    unsigned m_churnMinuteConnections = 0;
    CRepeatedFailureLog m_churnLog;
    CRepeatedFailureLog m_timeoutLog;
    // What the peers' sessions can repeat, one run per kind for all connections.
    CPeerFaultLog m_faults;
    // The retry thread, started and joined under m_retryMutex; the stop event is manual-reset.
    CMutex m_retryMutex;
    CEvent m_retryStop{FALSE, TRUE};
    std::thread m_retryThread;
    std::atomic<bool> m_retrying{false};
    std::function<void()> m_listenNotice;
};

// The current server, set and cleared only by its owner (the Home view).
inline std::atomic<CScribentSystem*> CurrentScribentSystem{nullptr};
