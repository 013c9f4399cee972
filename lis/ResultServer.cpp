#include "lis/ResultServer.h"

#include "foundation/LaboratoryInformation.h"
#include "foundation/StringHelpers.h"

namespace
{
CInformerZelLisExportDataEntry* EntryInformer()
{
    return CSingleton<CInformerZelLisExportDataEntry>::Instance();
}

// A component of one blank stands for an empty one.
std::string LabInfoComponent(const CLisLabInfo& components, size_t index)
{
    if (index >= components.size() || components[index] == " ")
        return std::string();
    return components[index];
}
} // namespace

CScribentSystem::CIncomingDataEntry::CIncomingDataEntry(CScribentSystem* system, unsigned long id)
    : CDataExportParserLIS01A2(&system->m_log, system, id), CLisInterpreter('|', '\\', '^', '&'),
      m_log(system->m_log), m_id(id), m_instrumentEntry(id), m_resultEntry(id)
{
    Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_OPENED, id));
}

CScribentSystem::CIncomingDataEntry::~CIncomingDataEntry()
{
    Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, m_id));
}

void CScribentSystem::CIncomingDataEntry::Publish(const CZelLisExportEntryTypeBase& entry)
{
    if (CInformerZelLisExportDataEntry* informer = EntryInformer())
        informer->Inform(entry);
}

void CScribentSystem::CIncomingDataEntry::Trace2(const std::string& text)
{
    m_log.Trace2(text);
}

void CScribentSystem::CIncomingDataEntry::OnFrame(const std::string& text, bool, unsigned long)
{
    // A frame holds whole records: its text is interpreted at once, before the ACK.
    Parse(text);
}

void CScribentSystem::CIncomingDataEntry::OnError()
{
    m_log.Warning("Recieved giberish!");
}

bool CScribentSystem::CIncomingDataEntry::OnHeader(const CHeaderScanner& record)
{
    // A new message: what an unfinished one left in the result must not reach the next result.
    m_resultEntry.Clear();
    const CLisComponents& sender = record.GetSenderName();
    if (m_log.GetTraceLevel() >= 2)
        Trace2("Recieved Header from: " + sender.GetComponent(4));

    CLaboratoryInformation labInfo;
    const CLisLabInfo& components = record.GetLabInfo();
    for (unsigned field = 0; field < LabInfoFieldCount; ++field)
        labInfo.SetField(field, LabInfoComponent(components, field));

    const CLisComponents& comment = record.GetComment();
    m_instrumentEntry.Set(sender.GetComponent(1), sender.GetComponent(4), comment.GetComponent(1),
                          comment.GetComponent(2), sender.GetComponent(2), labInfo);
    Publish(m_instrumentEntry);
    return true;
}

bool CScribentSystem::CIncomingDataEntry::OnPatient(const CPatientScanner& record)
{
    // A new patient starts a new result, whether or not the last one was closed by its comment.
    m_resultEntry.Clear();
    if (m_log.GetTraceLevel() >= 2)
        Trace2("Recieved Patient " + ToString(LisTextToInt(record.GetField(2))) + ": " + record.GetField(3));
    m_resultEntry.SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, record.GetField(3));
    m_resultEntry.SetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID, record.GetField(15));
    return true;
}

bool CScribentSystem::CIncomingDataEntry::OnResult(const CResultScanner& record)
{
    const int sequence = LisTextToInt(record.GetField(2));
    if (m_log.GetTraceLevel() >= 2)
        Trace2("Recieved Result " + ToString(sequence) + ", " + record.GetTestId().GetComponent(4) + ": " +
               record.GetField(4) + ", " + record.GetField(6));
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

bool CScribentSystem::CIncomingDataEntry::OnComment(const CCommentScanner& record)
{
    const CLisComponents& comment = record.GetCommentText();
    switch (record.GetCommentCode())
    {
    case LIS_COMMENT_CODE_E:
    {
        const int error = LisTextToInt(comment.GetComponent(2));
        if (m_log.GetTraceLevel() >= 2)
            Trace2("Recieved ResultErrorInfo: " + ToString(error));
        if (error != 0)
            m_resultEntry.SetHeaderText(ZEL_LIS_EXPORT_ADVISORY, comment.GetComponent(3));
        break;
    }
    case LIS_COMMENT_CODE_C:
        if (m_log.GetTraceLevel() >= 2)
            Trace2("Recieved Cartridge Code: " + comment.GetComponent(2));
        Publish(m_resultEntry);
        m_resultEntry.Clear();
        break;
    default:
        if (m_log.GetTraceLevel() >= 2)
            Trace2("Recieved Comment: " + comment.GetComponent(2));
        break;
    }
    return true;
}

bool CScribentSystem::CIncomingDataEntry::OnTerminator(const CTerminScanner& record)
{
    const int code = record.GetTerminationCode();
    if (m_log.GetTraceLevel() >= 2)
        Trace2("Recieved Termination: " + ToString(code));
    if (code != LIS_TERMINATION_Q)
        Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_END_OF_TRANSMISSION, m_id));
    return true;
}

bool CScribentSystem::CIncomingDataEntry::OnSpecCmd(const CSpecCmdScanner& record)
{
    Publish(CZelLisExportSpecialEntry(m_id, record.GetField(3), &record.GetCommandFields().GetComponents()));
    return true;
}

CScribentSystem::CScribentSystem(unsigned short port)
    : CTCPIPServer(this, "TcpipServer", 1), m_log("LIS System")
{
    m_setup.port = port;
    m_setup.address = "0.0.0.0";
    Start();
}

CScribentSystem::~CScribentSystem()
{
    Stop();
}

void CScribentSystem::Start()
{
    if (!Open(&m_setup))
        m_log.InternalError("Server already started, kill first!");
}

void CScribentSystem::Stop()
{
    // The media first: once Close returns no connection thread calls back any more.
    if (!Close())
        m_log.InternalError("Server not started, start first!");
    Critical lock(&m_systemMutex);
    m_connections.clear();
}

CScribentSystem::CIncomingDataEntry* CScribentSystem::FindReceiver(unsigned long id)
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void CScribentSystem::OnConnect(const unsigned long& id)
{
    m_log.Message("New Connection: " + ToString(id));
    Notify(LISCOM_STATUS, "CONNECTED TO INSTRUMENT", id);
    AddConnection(id);
    SendQuery(id);
}

void CScribentSystem::OnDisconnect(const unsigned long& id)
{
    m_log.Message("Connection Lost: " + ToString(id));
    Notify(LISCOM_STATUS, "DISCONNECTED FROM INSTRUMENT", id);
    RemoveConnection(id);
}

void CScribentSystem::OnDataReceived(const unsigned long& id, const char* bytes, unsigned long count)
{
    const std::string received(bytes, count);
    if (m_log.GetTraceLevel() >= 2)
        m_log.Trace2("Received from " + ToString(id) + ": " + received);
    Notify(LISCOM_RECEIVED, received, id);

    Critical lock(&m_systemMutex);
    CIncomingDataEntry* receiver = FindReceiver(id);
    if (!receiver)
        return;
    receiver->m_consecutiveTimeouts = 0;
    std::string& buffer = receiver->m_receiveBuffer;
    buffer += received;
    if (buffer.size() > MaxReceiveBuffer)
    {
        m_log.Error("Buffer is overrunning!");
        buffer.clear();
    }
    const size_t consumed = receiver->Receive(buffer);
    buffer.erase(0, std::min(consumed, buffer.size()));
}

void CScribentSystem::OnTick(const unsigned long& id)
{
    Critical lock(&m_systemMutex);
    if (CIncomingDataEntry* receiver = FindReceiver(id))
        receiver->Tick();
}

void CScribentSystem::SendHeader(CIncomingDataEntry* receiver)
{
    SendRecord(receiver, CLisRecordHead::Instance());
}

void CScribentSystem::SendTerminator(CIncomingDataEntry* receiver)
{
    SendRecord(receiver, CLisRecordTerminator::Instance());
}

void CScribentSystem::SendRecord(CIncomingDataEntry* receiver, const CLisRecordBase& record)
{
    if (receiver)
    {
        receiver->QueueMessage(record.ToText());
        return;
    }
    Critical lock(&m_systemMutex);
    for (auto& [id, each] : m_connections)
        each->QueueMessage(record.ToText());
}

void CScribentSystem::SendQuery(unsigned long id)
{
    Critical lock(&m_systemMutex);
    if (CIncomingDataEntry* receiver = FindReceiver(id))
    {
        SendHeader(receiver);
        SendRecord(receiver, CLisRecordQuery());
        SendTerminator(receiver);
    }
}

void CScribentSystem::AddConnection(unsigned long id)
{
    RemoveConnection(id);
    Critical lock(&m_systemMutex);
    m_connections[id] = std::make_unique<CIncomingDataEntry>(this, id);
}

bool CScribentSystem::RemoveConnection(unsigned long id)
{
    Critical lock(&m_systemMutex);
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return false;
    m_connections.erase(it);
    return true;
}

bool CScribentSystem::CountTimeout(unsigned long id)
{
    Critical lock(&m_systemMutex);
    CIncomingDataEntry* receiver = FindReceiver(id);
    if (!receiver)
        return false;
    return ++receiver->m_consecutiveTimeouts >= MaxConsecutiveTimeouts;
}

void CScribentSystem::OnLinkEvent(const std::string& text, unsigned long connectionId)
{
    Notify(LISCOM_STATUS, text, connectionId);
}

void CScribentSystem::OnTimeout(unsigned long connectionId)
{
    Notify(LISCOM_TIMEOUT, "TIME OUT", connectionId);
    if (CountTimeout(connectionId))
    {
        m_log.Error("Too many consecutive timeouts for connection " + ToString(connectionId));
        CloseConnection(connectionId);
    }
}

bool CScribentSystem::Send(const std::string& text, unsigned long connectionId)
{
    if (m_log.GetTraceLevel() >= 2)
        m_log.Trace2("Sending: " + text + " to " + ToString(connectionId));
    Notify(LISCOM_SENT, text, connectionId);
    return Write(&connectionId, text.data(), static_cast<unsigned long>(text.size()));
}
