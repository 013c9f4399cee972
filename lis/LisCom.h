#pragma once
// LIS traffic events: every status change and every block of bytes on a LIS connection,
// published to the observers of one process-wide informer.
#include "foundation/Collections.h"

#include <cstdint>
#include <string>

enum eLisComType : int
{
    LISCOM_STATUS = 0,
    LISCOM_RECEIVED = 1,
    LISCOM_SENT = 2,
    LISCOM_TIMEOUT = 3,
};

class CLisCom
{
public:
    CLisCom(bool status, int kind, const std::string& text, std::int64_t time, std::uint32_t connectionId);
    CLisCom(const CLisCom&) = default;
    CLisCom& operator=(const CLisCom&) = default;
    virtual ~CLisCom() = default;

    bool GetStatus() const { return m_status; }
    int GetKind() const { return m_kind; }
    // Received and sent bytes as they went over the wire, control characters included.
    const std::string& GetText() const { return m_text; }
    // Seconds of the platform's calendar time.
    std::int64_t GetTime() const { return m_time; }
    std::uint32_t GetConnectionId() const { return m_connectionId; }

    // The text with every byte below 32 written by its name, "<STX>", "<CR>" ...
    std::string GetReadableText() const;

private:
    bool m_status;
    int m_kind;
    std::string m_text;
    std::int64_t m_time;
    std::uint32_t m_connectionId;
};

class CObserverLisCom;

// Reached as CSingleton<CInformerLisCom>::Instance(); observers run under its lock.
class CInformerLisCom : public CInformer<CObserverLisCom, const CLisCom>
{
public:
    // Raises one event, stamped now with the status flag set, through the process-wide informer,
    // whichever informer it is called on: the result server is an informer too, but nobody
    // observes it. Dropped once the process-wide informer is gone at exit.
    static void Notify(int kind, const std::string& text, std::uint32_t connectionId);
};

class CObserverLisCom : public CObserver<CObserverLisCom, const CLisCom>
{
public:
    // Observes the process-wide informer (none once it is gone at exit). The concrete observer
    // joins it with Attach at the end of its own constructor.
    CObserverLisCom();
    explicit CObserverLisCom(CInformerLisCom* informer);

    // Update runs on a connection thread under the informer's lock only: copy the event
    // and post or queue the copy, never block.
};
