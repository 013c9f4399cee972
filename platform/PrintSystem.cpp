/*
 * Talks to the CUPS scheduler for the printing layer through CupsConnection, whose whole
 * conversation shares one time budget. The budget is counted from construction and covers the name
 * lookup on a helper thread, the connect and every later wait, which KeepWaiting checks each
 * quarter second. AskPrinter, GetPrintJobState and the other entry points build IPP requests on
 * such a connection. When they fail, they store a reason in the calling thread's lastPrintError,
 * which GetLastPrintError returns. Failure turns a time-out, a shortage of descriptors or the
 * library's last status into those words.
 */
#include "platform/PrintSystem.h"

#include "platform/CodePage.h"
#include "platform/Thread.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
// How long one conversation with the print system may take; a stopped scheduler must not hold a
// print (and whoever waits for it) for ever. Read at every wait, so a shorter value also ends the
// requests already waiting.
std::atomic<DWORD> requestTimeout{DefaultPrintSystemTimeout};
// How often a waiting request looks at the time-out.
constexpr double WaitSliceSeconds = 0.25;

// Per thread, so a failure on one thread never overwrites another's reason; empty until that
// thread's first failure.
thread_local std::string lastPrintError;
} // namespace

void SetLastPrintError(std::string text)
{
    lastPrintError = std::move(text);
}

// m_start is taken first, so the lookup, the connect and all requests draw on the same budget.
CupsConnection::CupsConnection(DWORD ownTimeout)
    : m_start(std::chrono::steady_clock::now()), m_ownTimeout(ownTimeout)
{
    // The server first: a port in its name sets the port.
    const std::string server = cupsServer();
    const int port = ippPort();
    http_addrlist_t* addresses = LookUp(server, port);
    if (addresses == nullptr)
        return;
    // The connect gets what the lookup left of the budget, in milliseconds: with 5000 ms and a
    // lookup of 1200 ms it gets 3800. A spent budget still gives 1 ms, and INFINITE (4294967295)
    // on both sides is cut to INT_MAX.
    m_http = httpConnect2(server.c_str(), port, addresses, AF_UNSPEC, cupsEncryption(), 1,
                          int(std::clamp<long long>(Timeout() - Waited().count(), 1, INT_MAX)), nullptr);
    httpAddrFreeList(addresses);
    // From here on, each 0.25 s of waiting on this connection calls KeepWaiting, and its 0 makes
    // the library give up the request.
    if (m_http)
        httpSetTimeout(m_http, WaitSliceSeconds, &CupsConnection::KeepWaiting, this);
}

CupsConnection::~CupsConnection()
{
    if (m_http)
        httpClose(m_http);
}

// A time-out wins over a descriptor shortage, since the probe would only describe the process
// after the wait ended.
std::string CupsConnection::Failure() const
{
    // The library tells no cause of its own when a descriptor is refused (it reports the
    // print system as down, or the printer as missing); a process out of them is no fault of
    // the print system.
    if (!m_timedOut)
        if (const int shortage = DescriptorShortage())
            return "the print system cannot be reached: " + std::generic_category().message(shortage);
    if (m_http == nullptr || m_timedOut)
        return "the print system does not answer";
    switch (cupsLastError())
    {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return "the printer does not exist";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return NotAcceptingJobs;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
        return "the print system does not answer";
    default:
        return cupsLastErrorString() ? cupsLastErrorString() : "the print system refused the job";
    }
}

// Answers 1 (keep waiting) while the time since construction is under the budget. Otherwise it
// marks the connection timed out, which TimedOut and Failure then report.
int CupsConnection::KeepWaiting(http_t* /*http*/, void* data)
{
    auto* self = static_cast<CupsConnection*>(data);
    if (self->Waited().count() < self->Timeout())
        return 1;
    self->m_timedOut = true;
    return 0;
}

// Read at each call, so SetPrintSystemTimeout reaches waits already running; with the default
// INFINITE the process-wide value decides.
DWORD CupsConnection::Timeout() const
{
    return std::min(requestTimeout.load(), m_ownTimeout);
}

std::chrono::milliseconds CupsConnection::Waited() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
}

http_addrlist_t* CupsConnection::LookUp(const std::string& server, int port)
{
    // The name lookup has no bound of its own (a name server that never answers holds it for 15 s
    // and more): it runs on a thread of its own, left to end alone when the wait is over.
    struct CLookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        http_addrlist_t* addresses = nullptr;
    };
    // Shared by the caller and the worker, so it outlives whichever of them ends first.
    auto lookup = std::make_shared<CLookup>();
    auto work = [lookup, server, service = std::to_string(port)]
    {
        http_addrlist_t* addresses = httpAddrGetList(server.c_str(), AF_UNSPEC, service.c_str());
        const std::lock_guard lock(lookup->mutex);
        // Under the lock the worker either hands over its list or, once the caller has given up,
        // frees it itself, so the list is never lost or freed twice.
        if (lookup->abandoned)
            httpAddrFreeList(addresses);
        else
            lookup->addresses = addresses;
        lookup->finished = true;
        lookup->done.notify_all();
    };
    // Without a thread to spare the lookup waits here, unbounded.
    if (std::thread thread = BeginStdThread(work); thread.joinable())
        thread.detach();
    else
        work();
    std::unique_lock lock(lookup->mutex);
    // In slices, so that a shorter time-out set meanwhile ends this wait too.
    while (!lookup->finished && Waited().count() < Timeout())
        lookup->done.wait_for(lock, std::chrono::duration<double>(WaitSliceSeconds));
    // Still under the lock: a worker finishing later sees abandoned and frees its own result, and
    // the caller returns null.
    if (!lookup->finished)
    {
        lookup->abandoned = true;
        m_timedOut = true;
    }
    return lookup->addresses;
}

// Probes by opening a pipe, which takes two descriptors at once; on success both are closed at
// once and nothing is kept.
int CupsConnection::DescriptorShortage()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == 0)
    {
        ::close(ends[0]);
        ::close(ends[1]);
        return 0;
    }
    // Any other pipe failure is not taken as a shortage and gives 0.
    return errno == EMFILE || errno == ENFILE ? errno : 0;
}

CPrinterAttributes AskPrinter(CupsConnection& connection, const std::string& utf8Name)
{
    CPrinterAttributes attributes;
    if (connection.Get() == nullptr)
        return attributes;
    char uri[HTTP_MAX_URI];
    // The URI always names localhost on the IPP port, whatever server was reached;
    // HTTP_URI_CODING_ALL percent-codes the printer name.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", utf8Name.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-name", "printer-is-accepting-jobs", "media-default",
                                         "media-col-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    ipp_t* response = cupsDoRequest(connection.Get(), request, "/");
    // A response with an error status counts the same as none, so found stays false and the caller
    // reports connection.Failure().
    if (response == nullptr || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
    {
        ippDelete(response);
        return attributes;
    }
    attributes.found = true;
    if (ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        attributes.acceptingJobs = ippGetBoolean(accepting, 0) != 0;
    if (ipp_attribute_t* media = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
        if (const char* value = ippGetString(media, 0, nullptr))
            attributes.mediaDefault = value;
    if (ipp_attribute_t* col = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION))
    {
        ipp_t* media = ippGetCollection(col, 0);
        // IPP margins are in hundredths of a millimetre: 423 becomes 4.23 mm. A margin the
        // collection lacks counts as 0, and the margins are set whenever the collection is
        // present.
        auto margin = [media](const char* name) -> double
        {
            ipp_attribute_t* found = ippFindAttribute(media, name, IPP_TAG_INTEGER);
            return found ? ippGetInteger(found, 0) / 100.0 : 0.0;
        };
        attributes.marginsMm = QMarginsF(margin("media-left-margin"), margin("media-top-margin"),
                                         margin("media-right-margin"), margin("media-bottom-margin"));
    }
    ippDelete(response);
    return attributes;
}

void SetPrintSystemTimeout(DWORD milliseconds)
{
    requestTimeout.store(milliseconds);
}

std::string GetLastPrintError()
{
    return lastPrintError;
}

BOOL IsPrinterTakingJobs(LPCSTR device, DWORD timeout)
{
    const std::string name = device ? device : "";
    if (name.empty())
    {
        SetLastPrintError("no printer is named");
        return FALSE;
    }
    // The caller's timeout only shortens the process-wide one, never lengthens it.
    CupsConnection connection(timeout);
    const CPrinterAttributes printer = AskPrinter(connection, Cp1252ToUtf8(name));
    if (!printer.found)
    {
        SetLastPrintError(connection.Failure());
        return FALSE;
    }
    if (!printer.acceptingJobs)
    {
        // The words a refused job gets: the start says what the first print would.
        SetLastPrintError(NotAcceptingJobs);
        return FALSE;
    }
    return TRUE;
}

BOOL PrintSystemAnswers(DWORD timeout)
{
    CupsConnection connection(timeout);
    if (connection.Get() != nullptr)
    {
        // Any answer will do: a print system without a default printer says so.
        ippDelete(cupsDoRequest(connection.Get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
        const ipp_status_t status = cupsLastError();
        if (!connection.TimedOut() &&
            (status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND))
            return TRUE;
    }
    SetLastPrintError(connection.Failure());
    return FALSE;
}

BOOL EnumPrinters(DWORD flags, std::vector<PRINTER_INFO_5>& printers)
{
    printers.clear();
    // Neither local nor connected printers asked for: an empty list that counts as success.
    if ((flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) == 0)
        return TRUE;
    cups_dest_t* dests = nullptr;
    CupsConnection connection;
    if (connection.Get() == nullptr)
        return FALSE;
    const int count = cupsGetDests2(connection.Get(), &dests);
    // No destinations with a not-found status, or with no error, is an empty list and TRUE. A
    // time-out or any other error status gives FALSE.
    if (count == 0 && (connection.TimedOut() || (cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST &&
                                                 cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)))
        return FALSE;
    for (int i = 0; i < count; ++i)
    {
        // Instances are skipped so that each queue appears once, under its own name.
        if (dests[i].instance != nullptr)
            continue;
        PRINTER_INFO_5 info;
        info.pPrinterName = Utf8ToCp1252(dests[i].name);
        const char* state = cupsGetOption("printer-state", dests[i].num_options, dests[i].options);
        // IPP printer-state 5 is a stopped printer, shown as offline.
        if (state != nullptr && std::string(state) == "5")
            info.Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
        if (const char* model =
                cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options))
            info.pMakeAndModel = Utf8ToCp1252(model);
        if (const char* description = cupsGetOption("printer-info", dests[i].num_options, dests[i].options))
            info.pDescription = Utf8ToCp1252(description);
        printers.push_back(std::move(info));
    }
    cupsFreeDests(count, dests);
    return TRUE;
}

std::string GetDefaultPrinterName()
{
    cups_dest_t* dests = nullptr;
    CupsConnection connection;
    // With no connection, or no destination marked default, the name stays empty.
    const int count = connection.Get() ? cupsGetDests2(connection.Get(), &dests) : 0;
    std::string name;
    for (int i = 0; i < count; ++i)
    {
        if (dests[i].is_default)
        {
            name = Utf8ToCp1252(dests[i].name);
            break;
        }
    }
    cupsFreeDests(count, dests);
    return name;
}

// Answers Taken, Gone or NoAnswer; only NoAnswer leaves a reason in lastPrintError.
ePrintJobState GetPrintJobState(const PRINT_JOB& job, DWORD timeout)
{
    // A connection of its own: the one the document went on may be cut or still hold its answer.
    CupsConnection connection(timeout);
    if (connection.Get() == nullptr)
    {
        SetLastPrintError(connection.Failure());
        return ePrintJobState::NoAnswer;
    }
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", Cp1252ToUtf8(job.printerName).c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", int(job.jobId));
    // The job is asked for as the current user, so that the scheduler tells that user's job.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    ipp_t* response = cupsDoRequest(connection.Get(), request, "/");
    const ipp_status_t status = cupsLastError();
    ePrintJobState state = ePrintJobState::NoAnswer;
    std::string why = connection.Failure();
    // The state is read only from a whole, successful answer that came within the budget.
    ipp_attribute_t* found = response && !connection.TimedOut() && status <= IPP_STATUS_OK_CONFLICTING
                                 ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM)
                                 : nullptr;
    // A job the scheduler does not know is taken as gone, not as unanswered.
    if (!connection.TimedOut() && status == IPP_STATUS_ERROR_NOT_FOUND)
        state = ePrintJobState::Gone;
    else if (response && !connection.TimedOut() && status <= IPP_STATUS_OK_CONFLICTING && !found)
        why = "the print system did not tell the job's state";
    else if (found)
        switch (ippGetInteger(found, 0))
        {
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
            state = ePrintJobState::Gone;
            break;
        case IPP_JSTATE_HELD:
            // Held for its document while it still takes it in: asked again, it says more.
            if (ippContainsString(ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD),
                                  "job-incoming"))
                why = "the print system is still taking the job in";
            else
                state = ePrintJobState::Taken;
            break;
        case IPP_JSTATE_PENDING:
        case IPP_JSTATE_PROCESSING:
        case IPP_JSTATE_STOPPED:
        case IPP_JSTATE_COMPLETED:
            state = ePrintJobState::Taken;
            break;
        default:
            why = "the print system tells an unknown state of the job";
            break;
        }
    if (state == ePrintJobState::NoAnswer)
        SetLastPrintError(why);
    ippDelete(response);
    return state;
}
