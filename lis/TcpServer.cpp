#include "lis/TcpServer.h"

#include "foundation/SafeVar.h"
#include "foundation/StringHelpers.h"
#include "platform/System.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
constexpr DWORD AcceptPollInterval = 100;
constexpr DWORD AcceptThreadEndTimeout = 5000;
constexpr DWORD ConnectionListCheckInterval = 500;
constexpr unsigned int LoggedBytes = 64;
using Clock = std::chrono::steady_clock;

// Called in a handler: the entry needs memory too, and when even that fails the connection still
// ends quietly rather than the program. Under a memory limit every connection may end so: one run.
void LogConnectionError(CRepeatedFailureLog& log, unsigned long id, const std::exception_ptr& error) noexcept
{
    try
    {
        std::string reason = "an unknown error";
        try
        {
            std::rethrow_exception(error);
        }
        catch (const std::bad_alloc&)
        {
            reason = "out of memory";
        }
        catch (const std::length_error&)
        {
            reason = "a size beyond what memory holds";
        }
        catch (const std::exception& other)
        {
            reason = other.what();
        }
        catch (...)
        {
        }
        log.Failed(reason + ", server " + ToString(id));
    }
    catch (...)
    {
    }
}
// Only the connection's own thread changes its longest silence outside a transfer's start.
void NoteSilence(CServerConnection& connection, Clock::time_point arrived)
{
    const Clock::duration silent =
        arrived - Clock::time_point(Clock::duration(connection.m_lastProgress.load()));
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(silent).count();
    const DWORD silence = static_cast<DWORD>(std::clamp<long long>(millis, 0, 0x7FFFFFFF));
    if (silence > connection.m_longestSilence.load())
        connection.m_longestSilence.store(silence);
}
} // namespace

CServerConnection::CServerConnection(unsigned long id, CTCPIPServer* server)
    : m_id(id), m_server(server), m_socket(std::make_unique<CTcpipConnection>())
{
}

CTCPIPServer::CTCPIPServer(CMediaCallBack<unsigned long>* callback, const std::string& name, int backlog,
                           std::size_t maxConnections)
    : m_log(name + ", TcPipServer"), m_callback(callback ? callback : &m_defaultCallBack), m_name(name),
      m_backlog(backlog), m_maxConnections(maxConnections), m_listenerLog(name + ", TcPip"),
      m_openLog(m_listenerLog, eLogError, "The server cannot listen"),
      m_fullLog(m_log, eLogWarning,
                "Server full (" + ToString(static_cast<unsigned long>(maxConnections)) + " connections)"),
      m_handlesLog(m_log, eLogError, "No handle left for a new connection"),
      m_threadsLog(m_log, eLogError, "Connection thread not started"),
      m_connectionErrorLog(m_log, eLogError, "Connection ended by an error")
{
}

CTCPIPServer::~CTCPIPServer()
{
    Close();
    m_openLog.Ended("no more tries on port " + ToString(static_cast<unsigned long>(m_openPort.load())));
}

bool CTCPIPServer::Open(const CTcpIpSetup* setup)
{
    Critical lock(&m_listMutex);
    if (m_listener || !setup || !m_killEvent.IsValid())
        return false;
    m_killEvent.ResetEvent();
    m_acceptDone.ResetEvent();
    m_openPort.store(setup->port);
    m_listener = std::make_unique<CTcpip>(CTcpip::eServer, setup, m_name, m_backlog, &m_openLog);
    if (!m_listener->IsReady())
    {
        m_openError.store(m_listener->GetOpenError());
        m_listener.reset();
        return false;
    }
    const std::string port = ToString(static_cast<unsigned long>(m_listener->GetPort()));
    // Without its accept thread the port takes no connection: not open, and tried again as one
    // that cannot be bound.
    m_acceptThread = BeginStdThread(&CTCPIPServer::AcceptThread, this, m_listener.get());
    if (!m_acceptThread.joinable())
    {
        m_openError.store(EAGAIN);
        m_listener.reset();
        m_openLog.Failed("no thread to accept connections on port " + port);
        return false;
    }
    m_openError.store(0);
    m_openLog.EndedWithLine("The server listens on port " + port + ": the port is open now");
    return true;
}

bool CTCPIPServer::Close()
{
    {
        Critical lock(&m_listMutex);
        if (!m_listener)
            return false;
    }
    m_killEvent.SetEvent();
    // The accept thread sees the kill within one poll interval. It uses the listener, so it is
    // waited for to the end even when it is late.
    if (!m_acceptDone.Lock(AcceptThreadEndTimeout))
        m_log.Warning("Server Kill not successful!");
    m_acceptThread.join();
    // Every listed connection has its close request by now. The owner destroys the callback as
    // soon as we return, so we wait for the last connection thread, however long it takes.
    for (;;)
    {
        {
            Critical lock(&m_listMutex);
            if (m_connections.empty())
                break;
        }
        m_connectionEnded.Lock(ConnectionListCheckInterval);
    }
    // Every connection thread has unlisted itself, its last touch of the server; what is left
    // of each is its way out.
    std::vector<std::thread> threads;
    {
        Critical lock(&m_listMutex);
        threads.swap(m_connectionThreads);
        m_endedThreads.clear();
    }
    for (std::thread& thread : threads)
        thread.join();
    Critical lock(&m_listMutex);
    m_listener.reset();
    return true;
}

bool CTCPIPServer::Write(const unsigned long* id, const char* bytes, unsigned long count)
{
    if (!id || (!bytes && count != 0))
        return false;
    std::shared_ptr<CServerConnection> connection;
    {
        Critical lock(&m_listMutex);
        connection = FindConnection(*id);
    }
    if (!connection)
        return false;
    m_log.Data("TCPIP media write", bytes, std::min<unsigned long>(count, LoggedBytes));
    // Only the connection's own socket lock is held while a slow peer keeps us waiting.
    return connection->m_socket->Send(bytes, count, m_sendTimeout.load()) != 0;
}

bool CTCPIPServer::IsConnected(const unsigned long* id)
{
    if (!id)
        return false;
    Critical lock(&m_listMutex);
    return m_listener && FindConnection(*id) != nullptr;
}

bool CTCPIPServer::CloseConnection(unsigned long id)
{
    Critical lock(&m_listMutex);
    const std::shared_ptr<CServerConnection> connection = FindConnection(id);
    if (!connection)
        return false;
    connection->m_closeRequest.SetEvent();
    return true;
}

unsigned short CTCPIPServer::GetListeningPort()
{
    Critical lock(&m_listMutex);
    return m_listener ? m_listener->GetPort() : 0;
}

std::shared_ptr<CServerConnection> CTCPIPServer::FindConnection(unsigned long id)
{
    auto found = std::find_if(m_connections.begin(), m_connections.end(),
                              [id](const auto& connection) { return connection->m_id == id; });
    return found == m_connections.end() ? nullptr : *found;
}

void CTCPIPServer::AcceptThread(CTcpip* listener)
{
    // After a close request that could not be made, the next wait watches the kill alone: the
    // waiting connection would wake it at once, and every handle taken is one the system lacks.
    bool backOff = false;
    for (unsigned long id = 1;; ++id)
    {
        auto connection = std::make_shared<CServerConnection>(id, this);
        m_log.Trace1("Waiting for server " + ToString(id));
        for (;;)
        {
            // The kill is looked at before every accept, so a stream of new connections
            // cannot keep Close waiting.
            const DWORD wait =
                backOff ? WaitForSocketOrEvent(&m_killEvent, INVALID_SOCKET, false, AcceptPollInterval)
                        : listener->WaitForConnection(m_killEvent, AcceptPollInterval);
            backOff = false;
            if (wait == WAIT_FAILED)
            {
                // A wait that fails would fail again at once; this keeps the loop from spinning.
                Sleep(AcceptPollInterval);
                continue;
            }
            if (wait == WAIT_TIMEOUT)
            {
                // Quiet for a moment: what ended connections freed goes back to the system, once
                // for a whole run of them.
                JoinEndedConnectionThreads();
                if (m_connectionsFreed.exchange(false))
                    ReleaseFreedMemory();
                m_fullLog.Tick();
                m_handlesLog.Tick();
                m_threadsLog.Tick();
                m_connectionErrorLog.EndWhenQuiet(CRepeatedFailureLog::SummaryInterval, "none for a minute");
                listener->TickSendFailures();
                m_callback->OnIdle();
                continue;
            }
            if (wait == WAIT_OBJECT_0)
            {
                m_fullLog.Ended("server closed");
                m_handlesLog.Ended("server closed");
                m_threadsLog.Ended("server closed");
                connection.reset();
                Critical lock(&m_listMutex);
                for (const auto& listed : m_connections)
                    listed->m_closeRequest.SetEvent();
                m_acceptDone.SetEvent();
                return;
            }
            // Without a close request a connection could never be ended; with the handles
            // used up, a later round makes a new one.
            if (!connection->m_closeRequest.IsValid())
            {
                m_handlesLog.Failed("a close request could not be made");
                backOff = true;
                connection = std::make_shared<CServerConnection>(id, this);
                continue;
            }
            m_handlesLog.Ended("handles to be had again");
            if (!listener->Accept(*connection->m_socket))
                continue;
            // The peer learns at once whether it is served; a refused one leaves the id for the next.
            if (MakeRoom(*connection))
                break;
        }
        m_log.Trace1("Connection established with server " + ToString(id));
        // Listed before its thread runs: a Close from now on waits for this connection, and
        // the kill above reaches it even if its thread has not started yet.
        {
            Critical lock(&m_listMutex);
            m_connections.push_back(connection);
        }
        std::thread thread = BeginStdThread(&CTCPIPServer::ConnectionThread, connection);
        if (!thread.joinable())
        {
            // No thread to serve it: the analyzer sees the connection end and tries again.
            m_threadsLog.Failed("server " + ToString(id));
            Critical lock(&m_listMutex);
            m_connections.erase(std::find(m_connections.begin(), m_connections.end(), connection));
            continue;
        }
        m_threadsLog.Ended("threads start again");
        {
            Critical lock(&m_listMutex);
            m_connectionThreads.push_back(std::move(thread));
        }
        // Joined at every new connection too, so peers that connect and leave without a pause
        // leave no ended threads piling up.
        JoinEndedConnectionThreads();
    }
}

void CTCPIPServer::JoinEndedConnectionThreads()
{
    std::vector<std::thread> ended;
    {
        Critical lock(&m_listMutex);
        for (auto id = m_endedThreads.begin(); id != m_endedThreads.end();)
        {
            const auto thread =
                std::find_if(m_connectionThreads.begin(), m_connectionThreads.end(),
                             [&](const std::thread& candidate) { return candidate.get_id() == *id; });
            if (thread == m_connectionThreads.end())
            {
                ++id;
                continue;
            }
            ended.push_back(std::move(*thread));
            m_connectionThreads.erase(thread);
            id = m_endedThreads.erase(id);
        }
    }
    for (std::thread& thread : ended)
        thread.join();
}

bool CTCPIPServer::MakeRoom(CServerConnection& connection)
{
    std::shared_ptr<CServerConnection> replaced;
    std::string why;
    {
        Critical lock(&m_listMutex);
        if (m_connections.size() < m_maxConnections)
        {
            m_fullLog.Ended("room again");
            return true;
        }
        replaced = ChooseReplaced(why);
        if (replaced)
        {
            replaced->m_replaced = true;
            replaced->m_closeRequest.SetEvent();
        }
    }
    const std::string newcomer = "connection " + ToString(connection.m_id);
    if (!replaced)
    {
        connection.m_socket->Close();
        m_fullLog.Failed(newcomer +
                         " refused, every other one is in a transfer, leaving or kept for its results");
        return false;
    }
    m_fullLog.Failed("connection " + ToString(replaced->m_id) + why + " gives its place to " + newcomer);
    // The place is taken only once it is free, so the cap on threads and descriptors holds. A
    // connection asked to close leaves within a send's time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ReplaceTimeout);
    for (;;)
    {
        {
            Critical lock(&m_listMutex);
            if (m_connections.size() < m_maxConnections)
                return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        m_connectionEnded.Lock(static_cast<DWORD>(std::min<long long>(left, ConnectionListCheckInterval)));
    }
    connection.m_socket->Close();
    m_fullLog.Failed(newcomer + " refused, connection " + ToString(replaced->m_id) + " did not end in time");
    return false;
}

std::size_t ChoosePlaceToGive(const std::vector<CPlaceHolder>& holders)
{
    // A peer that has just sent ENQ looks like an analyzer sending; one whose results came is
    // one. So while any peer without a result stays, in a transfer or not, an analyzer pausing
    // between two messages keeps its place.
    const bool unprovenStay =
        std::any_of(holders.begin(), holders.end(),
                    [](const CPlaceHolder& h) { return !h.leaving && h.lastDelivery == 0; });
    std::size_t chosen = std::string::npos;
    for (std::size_t i = 0; i < holders.size(); ++i)
    {
        const CPlaceHolder& holder = holders[i];
        const bool analyzerTransfer = holder.inTransfer &&
                                      holder.transferAge <= CTCPIPServer::MaxTransferAge &&
                                      holder.silence <= CTCPIPServer::MaxFrameGap;
        if (holder.leaving || analyzerTransfer || (unprovenStay && holder.lastDelivery != 0))
            continue;
        // Never delivered counts as 0, so those go first, the oldest (lowest number) of them.
        const auto key = [](const CPlaceHolder& h) { return std::pair(h.lastDelivery, h.id); };
        if (chosen == std::string::npos || key(holder) < key(holders[chosen]))
            chosen = i;
    }
    return chosen;
}

std::shared_ptr<CServerConnection> CTCPIPServer::ChooseReplaced(std::string& why)
{
    const long long now = Clock::now().time_since_epoch().count();
    const auto millis = [now](long long since)
    {
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(now - since));
        return static_cast<DWORD>(std::clamp<long long>(age.count(), 0, 0x7FFFFFFF));
    };
    std::vector<CPlaceHolder> holders;
    holders.reserve(m_connections.size());
    for (const auto& listed : m_connections)
    {
        CPlaceHolder holder;
        holder.id = listed->m_id;
        holder.leaving = listed->m_replaced;
        holder.inTransfer = listed->m_inTransfer.load();
        holder.transferAge = millis(listed->m_transferStart.load());
        const DWORD current = listed->m_handling.load() ? 0 : millis(listed->m_lastProgress.load());
        holder.silence = std::max(listed->m_longestSilence.load(), current);
        holder.lastDelivery = listed->m_lastDelivery.load();
        holders.push_back(holder);
    }
    const std::size_t chosen = ChoosePlaceToGive(holders);
    if (chosen == std::string::npos)
        return nullptr;
    const CPlaceHolder& holder = holders[chosen];
    if (holder.inTransfer)
        why = " (a transfer of " + ToString(holder.transferAge / 1000) + " s, silent for " +
              ToString(holder.silence / 1000) + " s: no analyzer's)";
    return m_connections[chosen];
}

void CTCPIPServer::NoteTransfer(unsigned long id, bool inTransfer)
{
    Critical lock(&m_listMutex);
    if (const auto connection = FindConnection(id))
    {
        // The peer's ENQ that began it moved the conversation on as well.
        if (inTransfer && !connection->m_inTransfer.load())
        {
            const long long now = Clock::now().time_since_epoch().count();
            connection->m_transferStart.store(now);
            connection->m_lastProgress.store(now);
            connection->m_longestSilence.store(0);
        }
        connection->m_inTransfer.store(inTransfer);
    }
}

void CTCPIPServer::NoteDelivery(unsigned long id)
{
    Critical lock(&m_listMutex);
    if (const auto connection = FindConnection(id))
        connection->m_lastDelivery.store(++m_deliveries);
}

void CTCPIPServer::ConnectionThread(std::shared_ptr<CServerConnection> connection)
{
    CTCPIPServer* server = connection->m_server;
    CTcpipConnection& socket = *connection->m_socket;
    CMediaCallBack<unsigned long>* callback = server->m_callback;
    const unsigned long id = connection->m_id;
    // Many analyzers sending at once keep the CPUs busy with their frames; the screen goes first
    // (the analyzers' time-outs are seconds, a frame takes microseconds).
    SetCurrentThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
    try
    {
        callback->OnConnect(id);
        bool receiving = false;
        // The last tick or the last bytes that moved the conversation on.
        auto lastProgress = Clock::now();
        while (socket.IsConnected())
        {
            if (!receiving)
            {
                if (!socket.PostReceive())
                {
                    socket.Close();
                    continue;
                }
                receiving = true;
            }
            // Looked at before every wait, so a peer that sends without pause cannot hold it off;
            // the wait still follows, so a close request is seen however short the interval.
            const auto interval = std::chrono::milliseconds(server->m_tickInterval.load());
            auto silent = Clock::now() - lastProgress;
            if (silent >= interval)
            {
                callback->OnTick(id);
                lastProgress = Clock::now();
                silent = Clock::duration::zero();
                if (!socket.IsConnected())
                    continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(interval - silent);
            const DWORD wait =
                socket.WaitForReceive(connection->m_closeRequest, static_cast<DWORD>(left.count()));
            if (wait == WAIT_OBJECT_0)
                socket.Close();
            else if (wait == WAIT_OBJECT_0 + 1)
            {
                receiving = false;
                unsigned long count = socket.GetReceived();
                if (count > CTcpipConnection::ReceiveBufferSize)
                    count = 0;
                if (count == 0)
                {
                    server->m_log.Trace1("Connection broken by server " + ToString(id));
                    socket.Close();
                }
                else
                {
                    server->m_log.Data("TCPIP media read", socket.GetReceiveBuffer(),
                                       std::min<unsigned long>(count, LoggedBytes));
                    // The peer's silence runs from our last answer to the arrival of its bytes.
                    const auto arrived = Clock::now();
                    const bool wasInTransfer = connection->m_inTransfer.load();
                    connection->m_handling.store(true);
                    const bool progress = callback->OnDataReceived(id, socket.GetReceiveBuffer(), count);
                    if (progress)
                    {
                        if (wasInTransfer && connection->m_inTransfer.load())
                            NoteSilence(*connection, arrived);
                        lastProgress = Clock::now();
                        connection->m_lastProgress.store(lastProgress.time_since_epoch().count());
                    }
                    connection->m_handling.store(false);
                }
            }
            else if (wait != WAIT_TIMEOUT)
            {
                // A time-out ticks at the top of the loop; a wait that fails would fail again at once.
                socket.Close();
            }
        }
    }
    catch (...)
    {
        // Nothing may leave the thread: the connection must still end and unlist itself, or
        // Close would wait for it forever. A peer's megabytes that memory cannot hold end its
        // connection, never the program; what it sent and was not acknowledged it sends again.
        LogConnectionError(server->m_connectionErrorLog, id, std::current_exception());
        socket.Close();
    }
    try
    {
        callback->OnDisconnect(id);
    }
    catch (...)
    {
        LogConnectionError(server->m_connectionErrorLog, id, std::current_exception());
    }
    // The last touch of the server: once the list mutex is released Close may return and the
    // server go. A writer may still hold the connection; its socket is closed by now.
    Critical lock(&server->m_listMutex);
    auto& list = server->m_connections;
    if (auto listed = std::find(list.begin(), list.end(), connection); listed != list.end())
        list.erase(listed);
    connection.reset();
    server->m_endedThreads.push_back(std::this_thread::get_id());
    server->m_connectionsFreed.store(true);
    server->m_connectionEnded.SetEvent();
}
