#pragma once
// The conversation with the print system (CUPS) behind Printing.h: one connection with a bounded
// wait for every answer, the printer's own attributes, and the reason the calling thread's last
// printer step failed. For platform/ only.
#include "platform/Printing.h"

#include <QMarginsF>

#include <cups/cups.h>

#include <chrono>
#include <optional>
#include <string>

// Why the calling thread's last printer step failed, as GetLastPrintError tells it.
void SetLastPrintError(std::string text);
// A refused job's reason, and a printer's that is seen to refuse them before any is sent.
inline constexpr const char* NotAcceptingJobs = "the printer does not accept jobs";

// One connection to the scheduler with a bounded wait for every answer.
class CupsConnection
{
public:
    // The wait is the process's time-out, or the caller's when that is shorter.
    explicit CupsConnection(DWORD ownTimeout = INFINITE);
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    http_t* Get() const { return m_http; }
    bool TimedOut() const { return m_timedOut; }

    // Why the last request on this connection failed, in the user's words.
    std::string Failure() const;

private:
    static int KeepWaiting(http_t* http, void* data);

    DWORD Timeout() const;
    std::chrono::milliseconds Waited() const;

    // The server's addresses, null when there are none or the wait is over.
    http_addrlist_t* LookUp(const std::string& server, int port);

    // EMFILE or ENFILE when the process cannot open two more descriptors (a connection and a file
    // at once), else 0.
    static int DescriptorShortage();

    std::chrono::steady_clock::time_point m_start;
    DWORD m_ownTimeout;
    http_t* m_http = nullptr;
    bool m_timedOut = false;
};

// What the print system says of one printer. Asked by a request of our own on the bounded
// connection: the library's destination calls also talk to the scheduler over its default
// connection, which waits for a minute.
struct CPrinterAttributes
{
    bool found = false;
    // Whether it takes jobs now (cupsreject turns this off); taken as true when not told.
    bool acceptingJobs = true;
    std::string mediaDefault;
    std::optional<QMarginsF> marginsMm;
};

CPrinterAttributes AskPrinter(CupsConnection& connection, const std::string& utf8Name);
