#include "lis/ResultServer.h"

#include "foundation/StringHelpers.h"
#include "platform/Sockets.h"
#include "platform/Thread.h"

#include <optional>

// One connection's session and what it did under the lock, to be carried out after.
class CScribentSystem::CConnection : public CParserCallback, public CLisEntrySink
{
public:
    CConnection(CScribentSystem& server, unsigned long id, CLogClient& log, CPeerFaultLog& faults)
        : m_server(server), m_id(id)
    {
        m_session.emplace(id, this, this, log, &faults);
    }
    // The session's last entry must not reach a list that is already gone.
    ~CConnection() override { m_session.reset(); }

    void OnLinkEvent(const std::string& text, unsigned long) override
    {
        m_actions.push_back(CAction{CAction::eStatus, text, nullptr});
    }
    void OnTimeout(unsigned long) override { m_actions.push_back(CAction{CAction::eTimeout, {}, nullptr}); }
    // The link must know whether its bytes went out (a refused link request resets it), so the
    // write happens now, under this connection's lock only: a peer that keeps it waiting holds
    // up no other connection. What the session did before goes first, to keep the order.
    bool Send(const std::string& text, unsigned long) override
    {
        m_server.Carry(m_id, TakeActions());
        return m_server.SendNow(m_id, text);
    }
    // Without an intake nothing could keep what the analyzer sends: it is answered not ready.
    bool MayTakeMessage(unsigned long) override
    {
        CMessageIntake* intake = CurrentMessageIntake.load();
        return intake != nullptr && intake->MayTakeMessage();
    }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        m_actions.push_back(CAction{CAction::eEntry, {}, entry.Clone()});
    }
    bool KeepResults(const CZelLisExportInstrumentEntry* instrument,
                     const std::vector<const CZelLisExportDataEntry*>& results) override
    {
        CMessageIntake* intake = CurrentMessageIntake.load();
        return intake != nullptr && intake->KeepResults(instrument, results);
    }

    std::vector<CAction> TakeActions() { return std::exchange(m_actions, {}); }

    // Under m_mutex: the media is told when the analyzer starts or stops sending a message, so a
    // full server never gives away a connection whose result is on its way.
    void NoteTransfer()
    {
        const bool inTransfer = m_session && m_session->GetState() == CLisSession::eLinkReceiving;
        if (inTransfer == m_inTransfer)
            return;
        m_inTransfer = inTransfer;
        m_server.NoteTransfer(m_id, inTransfer);
    }

    // Runs work on the session under this connection's lock, then has the server carry out what
    // the session did once the lock is released; false, with nothing run, once the session is gone.
    template <class Work> bool RunOnSession(Work&& work)
    {
        std::vector<CAction> actions;
        {
            Critical lock(&m_mutex);
            if (!m_session)
                return false;
            work(*m_session);
            actions = TakeActions();
            NoteTransfer();
        }
        m_server.Carry(m_id, std::move(actions));
        return true;
    }
    // Ends the session; what it did on the way out is carried out as well.
    void EndSession()
    {
        RunOnSession([this](CLisSession&) { m_session.reset(); });
    }

    CMutex m_mutex;
    // Under m_mutex, as is all below.
    std::optional<CLisSession> m_session;
    int m_consecutiveTimeouts = 0;
    bool m_inTransfer = false;
    // Opened during a churn: its end is counted with it, not logged.
    bool m_churn = false;

private:
    CScribentSystem& m_server;
    const unsigned long m_id;
    std::vector<CAction> m_actions;
};

CScribentSystem::CScribentSystem(unsigned short port)
    : CTCPIPServer(this, "TcpipServer", GetSystemListenBacklog()), m_log("LIS System"),
      m_churnLog(m_log, eLogWarning, "Connections come and go faster than analyzers do"),
      m_timeoutLog(m_log, eLogError, "Too many consecutive timeouts"), m_faults(m_log)
{
    m_setup.port = port;
    m_setup.address = "0.0.0.0";
}

CScribentSystem::~CScribentSystem()
{
    // Joined even when its owner closed the media itself.
    StopRetrying();
    if (GetListeningPort() != 0)
        Stop();
}

bool CScribentSystem::Start()
{
    if (GetListeningPort() != 0)
    {
        m_log.InternalError("Server already started, kill first!");
        return false;
    }
    if (Open(&m_setup))
        return true;
    // A port that cannot be bound is told by the media, once for the whole run of tries.
    KeepTrying();
    return false;
}

void CScribentSystem::KeepTrying()
{
    Critical lock(&m_retryMutex);
    if (m_retrying.load())
        return;
    // One that has listened has ended by now, or is about to.
    if (m_retryThread.joinable())
        m_retryThread.join();
    m_retryStop.ResetEvent();
    m_retrying.store(true);
    m_retryThread = BeginStdThread(&CScribentSystem::RetryThread, this);
    if (!m_retryThread.joinable())
    {
        m_retrying.store(false);
        m_log.Error("The port " + ToString(static_cast<unsigned long>(m_setup.port)) +
                    " is not tried again: no thread for it");
    }
}

void CScribentSystem::StopRetrying()
{
    Critical lock(&m_retryMutex);
    m_retryStop.SetEvent();
    if (m_retryThread.joinable())
        m_retryThread.join();
    m_retrying.store(false);
}

void CScribentSystem::RetryThread()
{
    while (!m_retryStop.Lock(ListenRetryInterval))
    {
        // Start may have opened it in the meantime.
        if (GetListeningPort() != 0 || Open(&m_setup))
        {
            m_retrying.store(false);
            if (m_listenNotice)
                m_listenNotice();
            return;
        }
    }
}

void CScribentSystem::Stop()
{
    // No try may open the port behind the close.
    const bool retrying = IsRetrying();
    StopRetrying();
    // The media first: once Close returns no connection thread calls back any more, and each
    // has removed its connection on the way out.
    if (!Close() && !retrying)
        m_log.InternalError("Server not started, start first!");
    std::map<unsigned long, std::shared_ptr<CConnection>> left;
    {
        Critical lock(&m_systemMutex);
        left.swap(m_connections);
    }
    for (auto& [id, connection] : left)
        connection->EndSession();
    // What was only counted so far is told before the server goes.
    m_churnLog.Ended("server stopped");
    m_timeoutLog.Ended("server stopped");
    m_faults.Ended("server stopped");
}

std::shared_ptr<CScribentSystem::CConnection> CScribentSystem::FindConnection(unsigned long id)
{
    Critical lock(&m_systemMutex);
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second;
}

void CScribentSystem::Carry(unsigned long id, std::vector<CAction> actions)
{
    CInformerZelLisExportDataEntry* informer = nullptr;
    for (CAction& action : actions)
    {
        switch (action.kind)
        {
        case CAction::eStatus:
            Notify(LISCOM_STATUS, action.text, id);
            break;
        case CAction::eTimeout:
            Notify(LISCOM_TIMEOUT, "TIME OUT", id);
            if (CountTimeout(id))
            {
                m_timeoutLog.Failed("connection " + ToString(id));
                CloseConnection(id);
            }
            break;
        case CAction::eEntry:
            if (!informer)
                informer = CSingleton<CInformerZelLisExportDataEntry>::Instance();
            if (action.entry->GetKind() == ZEL_LIS_EXPORT_RESULT)
                NoteDelivery(id);
            if (informer)
                informer->Inform(*action.entry);
            break;
        }
    }
}

bool CScribentSystem::SendNow(unsigned long id, const std::string& text)
{
    if (m_log.GetTraceLevel() >= 2)
        m_log.Trace2("Sending: " + text + " to " + ToString(id));
    Notify(LISCOM_SENT, text, id);
    return Write(&id, text.data(), static_cast<unsigned long>(text.size()));
}

void CScribentSystem::OnConnect(const unsigned long& id)
{
    const std::string opened = "New Connection: " + ToString(id);
    const bool churn = CountOpening(GetTickCount());
    if (churn)
        m_churnLog.Failed(opened);
    else
        m_log.Message(opened);
    Notify(LISCOM_STATUS, "CONNECTED TO INSTRUMENT", id);
    auto connection = std::make_shared<CConnection>(*this, id, m_log, m_faults);
    std::vector<CAction> actions;
    {
        Critical lock(&connection->m_mutex);
        connection->m_churn = churn;
        connection->m_session->QueueQuery();
        actions = connection->TakeActions();
    }
    {
        Critical lock(&m_systemMutex);
        m_connections[id] = connection;
    }
    Carry(id, std::move(actions));
}

void CScribentSystem::OnDisconnect(const unsigned long& id)
{
    std::shared_ptr<CConnection> connection;
    {
        Critical lock(&m_systemMutex);
        const auto it = m_connections.find(id);
        if (it != m_connections.end())
        {
            connection = std::move(it->second);
            m_connections.erase(it);
        }
    }
    bool churn = false;
    if (connection)
    {
        Critical lock(&connection->m_mutex);
        churn = connection->m_churn;
    }
    if (!churn)
        m_log.Message("Connection Lost: " + ToString(id));
    Notify(LISCOM_STATUS, "DISCONNECTED FROM INSTRUMENT", id);
    if (connection)
        connection->EndSession();
}

void CScribentSystem::OnIdle()
{
    const DWORD now = GetTickCount();
    {
        Critical lock(&m_systemMutex);
        RollChurnMinute(now);
    }
    m_churnLog.Tick(now);
    m_timeoutLog.EndWhenQuiet(CRepeatedFailureLog::SummaryInterval, "none for a minute", now);
    m_faults.Tick(now);
}

bool CScribentSystem::CountOpening(DWORD now)
{
    Critical lock(&m_systemMutex);
    RollChurnMinute(now);
    // Once a churn has started, every connection is counted until a usual minute ends it.
    return ++m_churnMinuteConnections > UsualConnectionsPerMinute || m_churnLog.IsFailing();
}

void CScribentSystem::RollChurnMinute(DWORD now)
{
    if (now - m_churnMinuteStart < CRepeatedFailureLog::SummaryInterval)
        return;
    if (m_churnMinuteConnections <= UsualConnectionsPerMinute)
        m_churnLog.Ended("no more than " + ToString(static_cast<unsigned long>(UsualConnectionsPerMinute)) +
                             " in the last minute",
                         now);
    m_churnMinuteStart = now;
    m_churnMinuteConnections = 0;
}

bool CScribentSystem::OnDataReceived(const unsigned long& id, const char* bytes, unsigned long count)
{
    const std::string received(bytes, count);
    if (m_log.GetTraceLevel() >= 2)
        m_log.Trace2("Received from " + ToString(id) + ": " + received);
    Notify(LISCOM_RECEIVED, received, id);

    const std::shared_ptr<CConnection> connection = FindConnection(id);
    if (!connection)
        return false;
    bool progress = false;
    connection->RunOnSession(
        [&](CLisSession& session)
        {
            const unsigned long long before = session.GetProgress();
            session.Receive(received);
            progress = session.GetProgress() != before;
            if (progress)
                connection->m_consecutiveTimeouts = 0;
        });
    return progress;
}

void CScribentSystem::OnTick(const unsigned long& id)
{
    const std::shared_ptr<CConnection> connection = FindConnection(id);
    if (!connection)
        return;
    connection->RunOnSession([](CLisSession& session) { session.Tick(); });
}

void CScribentSystem::SendRecordToAll(const CLisRecordBase& record)
{
    std::vector<std::shared_ptr<CConnection>> connections;
    {
        Critical lock(&m_systemMutex);
        for (auto& [id, connection] : m_connections)
            connections.push_back(connection);
    }
    const std::string text = record.ToText();
    for (auto& connection : connections)
    {
        Critical lock(&connection->m_mutex);
        if (connection->m_session)
            connection->m_session->QueueMessage(text);
    }
}

bool CScribentSystem::CountTimeout(unsigned long id)
{
    const std::shared_ptr<CConnection> connection = FindConnection(id);
    if (!connection)
        return false;
    Critical lock(&connection->m_mutex);
    return ++connection->m_consecutiveTimeouts >= MaxConsecutiveTimeouts;
}
