#pragma once
// The TCP server media under the LIS link layer: it listens, numbers every accepted connection
// 1, 2, 3 ... and serves each on a thread of its own, reporting to its owner the opening, every
// block of received bytes, every stretch of silence and the end of the connection.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "lis/Tcpip.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A transport as its owner sees it.
template <class SETUP, class ID> class CMediaInterface
{
public:
    virtual ~CMediaInterface() = default;
    virtual bool Open(const SETUP* setup) = 0;
    virtual bool Close() = 0;
    virtual bool Write(const ID* id, const char* bytes, unsigned long count) = 0;
    virtual bool IsConnected(const ID* id) = 0;
};

// What the media reports to its owner, on the connection's own thread: one OnConnect,
// then OnDataReceived and OnTick in the order of events, then one OnDisconnect. The id and
// the bytes are valid for the call only. An owner overrides what it needs.
template <class ID> class CMediaCallBack
{
public:
    virtual ~CMediaCallBack() = default;
    // True when the bytes moved the conversation on; only then does the silence before the next
    // OnTick start again, so bytes that mean nothing (a NUL every few seconds) keep no
    // connection alive.
    virtual bool OnDataReceived(const ID& /*id*/, const char* /*bytes*/, unsigned long /*count*/)
    {
        return true;
    }
    virtual void OnConnect(const ID& /*id*/) {}
    virtual void OnDisconnect(const ID& /*id*/) {}
    // A stretch (5 s) without bytes that moved the conversation on.
    virtual void OnTick(const ID& /*id*/) {}
    // The one call not on a connection's thread: the accept thread's, about every 100 ms while
    // no newcomer comes, for what the owner does now and then across connections.
    virtual void OnIdle() {}
};

class CTCPIPServer;

// What a full server weighs of one connection when a newcomer needs a place.
struct CPlaceHolder
{
    unsigned long id = 0;
    // Asked to make room already.
    bool leaving = false;
    bool inTransfer = false;
    // Milliseconds since the transfer began, and the longest the peer has kept silent in it,
    // the silence up to now included.
    DWORD transferAge = 0;
    DWORD silence = 0;
    // The server's count of results at this connection's last result (0: none yet).
    unsigned long long lastDelivery = 0;
};

// The room-making rule, apart from sockets and clocks: the index of the holder that gives its
// place, or npos when none may. An analyzer sends a message's frames back to back and is done
// within seconds; a transfer that has run longer than MaxTransferAge, or whose peer has been
// silent longer than MaxFrameGap, is none an analyzer makes and counts as no transfer. Of those
// not in a transfer, the one without a result goes first (the oldest of them, lowest id), then
// the one whose last result is oldest; but one with a result goes only once no connection without
// one is left, even one kept for its transfer.
std::size_t ChoosePlaceToGive(const std::vector<CPlaceHolder>& holders);

// One accepted connection, shared by its thread and any writer that found it listed.
class CServerConnection
{
public:
    CServerConnection(unsigned long id, CTCPIPServer* server);
    virtual ~CServerConnection() = default;
    CServerConnection(const CServerConnection&) = delete;
    CServerConnection& operator=(const CServerConnection&) = delete;

    const unsigned long m_id;
    CTCPIPServer* const m_server;
    // Setting it makes the connection's thread close the socket.
    CSocketEvent m_closeRequest;
    const std::unique_ptr<CTcpipConnection> m_socket;
    // The owner's word, read when a newcomer needs a place: an analyzer sending a message now,
    // and the server's count of results at its last result (0: none yet).
    std::atomic<bool> m_inTransfer{false};
    std::atomic<unsigned long long> m_lastDelivery{0};
    // Steady clock ticks, kept by the connection's thread and NoteTransfer: when the transfer
    // began, when the peer last moved the conversation on, the longest silence of the peer in
    // the transfer so far (milliseconds), and whether the owner is handling its bytes now (an
    // owner that keeps an analyzer waiting must not make it look silent).
    std::atomic<long long> m_transferStart{0};
    std::atomic<long long> m_lastProgress{0};
    std::atomic<DWORD> m_longestSilence{0};
    std::atomic<bool> m_handling{false};
    // Asked to make room for a newcomer; under the server's list mutex.
    bool m_replaced = false;
};

class CTCPIPServer : public CMediaInterface<CTcpIpSetup, unsigned long>
{
public:
    static constexpr DWORD DefaultTickInterval = 5000;
    // Connections served at once. A clinic has a handful of analyzers and bursts bring a hundred;
    // each connection takes a thread and two descriptors, so idle peers can never take the
    // descriptors that printing and the log need. One past it takes the place of the connection
    // that has gone longest without a result, so idle peers cannot keep analyzers out either.
    static constexpr std::size_t MaxConnections = 256;
    // How long a newcomer waits for the connection it replaces to end before it is refused.
    static constexpr DWORD ReplaceTimeout = 2000;
    // Past these a transfer counts as none when the server is full (see ChoosePlaceToGive): an
    // analyzer answers our ACK with its next frame in milliseconds, and sends a whole message,
    // a megabyte at most, in a few seconds.
    static constexpr DWORD MaxTransferAge = 30000;
    static constexpr DWORD MaxFrameGap = 2000;

    // callback: not owned, and it must outlive the media's Close; null gives one that does
    // nothing. Logs as "<name>, TcPipServer". Tests fill a small server instead of a real one.
    CTCPIPServer(CMediaCallBack<unsigned long>* callback, const std::string& name, int backlog,
                 std::size_t maxConnections = MaxConnections);
    ~CTCPIPServer() override;
    CTCPIPServer(const CTCPIPServer&) = delete;
    CTCPIPServer& operator=(const CTCPIPServer&) = delete;

    // False, changing nothing, when already open or when the port cannot be bound. When it
    // returns true the socket listens; the numbering starts again at 1.
    bool Open(const CTcpIpSetup* setup) override;
    // False when not open. Ends every connection (each reports OnDisconnect) and returns only
    // when no connection thread can call back any more. Never call it from a callback.
    bool Close() override;
    // Sends on the connection with that number, waiting at most the send time-out for the peer;
    // false when the number is not listed or the peer did not take the bytes. No lock shared
    // with other connections is held while it waits.
    bool Write(const unsigned long* id, const char* bytes, unsigned long count) override;
    bool IsConnected(const unsigned long* id) override;
    // Asks the connection's thread to close it; any thread may ask, a callback too.
    bool CloseConnection(unsigned long id);
    // What the owner knows of a connection and the media needs when it is full: whether the
    // peer is in the middle of sending a message, and that a whole message of its has just
    // delivered a result. A connection in a transfer that an analyzer would make is never
    // replaced; of the others the one without a result goes first (the oldest of them), then the
    // one whose last result is oldest, and only once every one without a result has gone
    // (ChoosePlaceToGive).
    void NoteTransfer(unsigned long id, bool inTransfer);
    void NoteDelivery(unsigned long id);

    // The port actually listened on (the one the system chose for port 0); 0 when closed.
    unsigned short GetListeningPort();
    // Why the last Open could not listen, as the system's error (IsSocketAddressInUse, ...); 0
    // after one that listened, and before any.
    int GetOpenError() const { return m_openError.load(); }
    // How long a connection must go without progress for OnTick; connections read it at every wait.
    void SetTickInterval(DWORD milliseconds) { m_tickInterval.store(milliseconds); }
    // How long one send may wait for its peer (one second unless set); every send reads it.
    void SetSendTimeout(DWORD milliseconds) { m_sendTimeout.store(milliseconds); }

private:
    void AcceptThread(CTcpip* listener);
    // True when the accepted connection may be listed: there is room, or the connection chosen
    // to make room has ended. Otherwise it is closed, and false returned.
    bool MakeRoom(CServerConnection& connection);
    // Under the list mutex: the connection that gives its place to a newcomer, null when none
    // may (ChoosePlaceToGive); `why` tells a transfer given up.
    std::shared_ptr<CServerConnection> ChooseReplaced(std::string& why);
    static void ConnectionThread(std::shared_ptr<CServerConnection> connection);
    // Joins the connection threads that have ended; by then each is only leaving, so no
    // connection that is still closing holds the caller up.
    void JoinEndedConnectionThreads();
    // Under the list mutex.
    std::shared_ptr<CServerConnection> FindConnection(unsigned long id);

    CLogClient m_log;
    CMediaCallBack<unsigned long> m_defaultCallBack;
    CMediaCallBack<unsigned long>* m_callback;
    std::string m_name;
    int m_backlog;
    std::vector<std::shared_ptr<CServerConnection>> m_connections;
    CMutex m_listMutex;
    // Stops the accept thread.
    CSocketEvent m_killEvent;
    // The accept thread's last act.
    CEvent m_acceptDone;
    // Set by every connection thread as it unlists itself, so Close need not poll the list.
    CEvent m_connectionEnded;
    std::thread m_acceptThread;
    // Every connection thread until it is joined: the accept thread joins those that have ended
    // as it goes, Close the last ones, so none outlives the server. The ids are of threads that
    // have ended and wait to be joined. Under the list mutex.
    std::vector<std::thread> m_connectionThreads;
    std::vector<std::thread::id> m_endedThreads;
    std::unique_ptr<CTcpip> m_listener;
    std::atomic<DWORD> m_tickInterval{DefaultTickInterval};
    std::atomic<DWORD> m_sendTimeout{CTcpipConnection::SendTimeout};
    // Set as a connection ends; the accept thread then hands the freed memory back.
    std::atomic<bool> m_connectionsFreed{false};
    const std::size_t m_maxConnections;
    // Counts results on all connections, so the last result of each can be told from another's.
    std::atomic<unsigned long long> m_deliveries{0};
    // The port that cannot be opened, one run over every try of the owner.
    CLogClient m_listenerLog;
    CRepeatedFailureLog m_openLog;
    std::atomic<unsigned short> m_openPort{0};
    std::atomic<int> m_openError{0};
    // A full server, logged when it fills, as a count while it stays full, and when it has room.
    CRepeatedFailureLog m_fullLog;
    // No handle left for a new connection's close request.
    CRepeatedFailureLog m_handlesLog;
    // No thread for a new connection, and connections ended by an error (memory running out).
    CRepeatedFailureLog m_threadsLog;
    CRepeatedFailureLog m_connectionErrorLog;
};
