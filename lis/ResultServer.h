#pragma once
// The LIS server: listens for analyzers, runs the link and record layers of every
// connection, publishes what each analyzer sends as export entries and sends each
// analyzer the one Header-Query-Terminator exchange.
#include "foundation/Log.h"
#include "lis/LinkLayer.h"
#include "lis/LisCom.h"
#include "lis/LisInterpreter.h"
#include "lis/LisRecords.h"
#include "lis/TcpServer.h"
#include "results/ExportEntries.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CScribentSystem : public CMediaCallBack<unsigned long>,
                        public CTCPIPServer,
                        public CParserCallback,
                        public CInformerLisCom
{
public:
    // One connection's receiver: its link layer, its record interpreter and the entries
    // its records fill.
    class CIncomingDataEntry : public CDataExportParserLIS01A2, public CLisInterpreter
    {
    public:
        // Publishes the connection-opened entry.
        CIncomingDataEntry(CScribentSystem* system, unsigned long id);
        // Publishes the connection-closed entry.
        ~CIncomingDataEntry() override;

        // Bytes the link layer has not consumed yet.
        std::string m_receiveBuffer;
        int m_consecutiveTimeouts = 0;

    protected:
        void OnFrame(const std::string& text, bool lastPart, unsigned long connectionId) override;

        void OnError() override;
        bool OnHeader(const CHeaderScanner& record) override;
        bool OnPatient(const CPatientScanner& record) override;
        bool OnResult(const CResultScanner& record) override;
        bool OnComment(const CCommentScanner& record) override;
        bool OnTerminator(const CTerminScanner& record) override;
        bool OnSpecCmd(const CSpecCmdScanner& record) override;

    private:
        void Publish(const CZelLisExportEntryTypeBase& entry);
        void Trace2(const std::string& text);

        CLogClient& m_log;
        const unsigned long m_id;
        CZelLisExportInstrumentEntry m_instrumentEntry;
        CZelLisExportDataEntry m_resultEntry;
    };

    // Received bytes beyond this are discarded.
    static constexpr size_t MaxReceiveBuffer = 1000000;
    static constexpr int MaxConsecutiveTimeouts = 3;

    // Starts listening on all addresses at once.
    explicit CScribentSystem(unsigned short port);
    ~CScribentSystem() override;

    // The port this server was made for; its owner compares it with the stored one.
    unsigned short GetPort() const { return m_setup.port; }

    void OnDataReceived(const unsigned long& id, const char* bytes, unsigned long count) override;
    void OnConnect(const unsigned long& id) override;
    void OnDisconnect(const unsigned long& id) override;
    void OnTick(const unsigned long& id) override;

    virtual void Stop();
    virtual void Start();
    virtual void SendHeader(CIncomingDataEntry* receiver);
    // Without a receiver: to every connection.
    virtual void SendRecord(CIncomingDataEntry* receiver, const CLisRecordBase& record);
    virtual void SendTerminator(CIncomingDataEntry* receiver);
    virtual void SendQuery(unsigned long id);
    virtual bool RemoveConnection(unsigned long id);
    virtual void AddConnection(unsigned long id);
    // True once the connection has timed out often enough in a row to be closed.
    virtual bool CountTimeout(unsigned long id);

    void OnLinkEvent(const std::string& text, unsigned long connectionId) override;
    void OnTimeout(unsigned long connectionId) override;
    bool Send(const std::string& text, unsigned long connectionId) override;

private:
    CIncomingDataEntry* FindReceiver(unsigned long id);

    CTcpIpSetup m_setup;
    CLogClient m_log;
    CMutex m_systemMutex;
    std::map<unsigned long, std::unique_ptr<CIncomingDataEntry>> m_connections;
};

// The current server, set and cleared only by its owner (the Home view).
inline std::atomic<CScribentSystem*> CurrentScribentSystem{nullptr};
