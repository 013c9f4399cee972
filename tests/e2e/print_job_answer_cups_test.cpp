// A printout whose document the print system took is not handed to it again when the answer to the
// document is spoilt: the queue asks for the job's state instead (on a connection of its own) and
// hands the printout again only where the print system cancelled, aborted or forgot the job. A
// proxy in front of the private scheduler passes every request on and spoils only the answers a
// row names.
#include "foundation/Collections.h"
#include "foundation/Log.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Printing.h"
#include "print/PrintJournal.h"
#include "print/PrintQueue.h"

#include "tests/tools/CupsFixture.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// How the proxy spoils an answer.
enum class eSpoil
{
    None,
    // The HTTP header, then the connection ends.
    CutAfterHeader,
    // The HTTP header at once, the IPP body never: the program's bound runs out meanwhile.
    BodyLate,
    // HTTP 503 in place of the answer.
    Http503,
    // The IPP status server-error-busy in place of the print system's.
    Busy,
};

constexpr int SendDocument = 0x0006;
constexpr int CancelJob = 0x0008;
constexpr int GetJobAttributes = 0x0009;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool WriteAll(int fd, const std::string& bytes)
{
    return WriteAll(fd, bytes.data(), bytes.size());
}

bool HasField(const std::string& header, const std::string& field)
{
    std::string lower = header;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find(field) != std::string::npos;
}

std::size_t ContentLength(const std::string& header)
{
    std::string lower = header;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = lower.find("content-length:");
    return at == std::string::npos ? 0 : std::size_t(std::strtoull(lower.c_str() + at + 15, nullptr, 10));
}

// Where the message's body (after a header of `bodyStart` bytes) ends in `bytes`, and where its data
// starts; false while it has not come whole.
bool BodyComplete(const std::string& bytes, std::size_t bodyStart, std::size_t& end, std::size_t& dataStart)
{
    const std::string header = bytes.substr(0, bodyStart);
    dataStart = bodyStart;
    if (!HasField(header, "transfer-encoding: chunked"))
    {
        end = bodyStart + ContentLength(header);
        return bytes.size() >= end;
    }
    std::size_t at = bodyStart;
    for (bool first = true;; first = false)
    {
        const std::size_t line = bytes.find("\r\n", at);
        if (line == std::string::npos)
            return false;
        const std::size_t size = std::strtoul(bytes.c_str() + at, nullptr, 16);
        if (first)
            dataStart = line + 2;
        if (size == 0)
        {
            end = line + 4;
            return bytes.size() >= end;
        }
        at = line + 2 + size + 2;
        if (bytes.size() < at)
            return false;
    }
}

// A proxy on a socket of its own in front of the scheduler's: it passes requests and answers on as
// they are, one connection each, and spoils the answers it is told to.
class CIppProxy
{
public:
    struct CSpoil
    {
        eSpoil spoil = eSpoil::None;
        // Runs once the print system has answered, before the answer goes on.
        std::function<void()> before;
        // Runs once a header is sent whose body is held.
        std::function<void()> held;
    };

    CIppProxy(std::string server, std::string path) : m_server(std::move(server)), m_path(std::move(path))
    {
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(m_path);
        ::unlink(m_path.c_str());
        if (::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 64) != 0)
        {
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        m_accept = std::thread([this] { Accept(); });
    }

    ~CIppProxy()
    {
        if (m_stop[1] >= 0)
            (void)!::write(m_stop[1], "x", 1);
        if (m_accept.joinable())
            m_accept.join();
        for (std::thread& connection : m_connections)
            connection.join();
        for (const int fd : {m_listen, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
        ::unlink(m_path.c_str());
    }
    CIppProxy(const CIppProxy&) = delete;
    CIppProxy& operator=(const CIppProxy&) = delete;

    bool IsListening() const { return m_listen >= 0; }
    const std::string& Path() const { return m_path; }

    // The next answer to a document is spoilt so.
    void SpoilNextDocumentAnswer(CSpoil spoil)
    {
        std::lock_guard lock(m_mutex);
        m_document = std::move(spoil);
    }
    // The next answer to a question for a job's state is spoilt so.
    void SpoilNextJobStateAnswer(CSpoil spoil)
    {
        std::lock_guard lock(m_mutex);
        m_jobState = std::move(spoil);
    }
    // Answers to a job's state tell this state in place of the print system's; 0 passes them on.
    void TellJobStateAs(int state)
    {
        std::lock_guard lock(m_mutex);
        m_toldState = state;
    }
    int SpoiltAnswers() const
    {
        std::lock_guard lock(m_mutex);
        return m_spoilt;
    }
    // How many answers told the state given to TellJobStateAs.
    int ToldStates() const
    {
        std::lock_guard lock(m_mutex);
        return m_told;
    }
    // How many requests of the operation passed.
    int Requests(int operation) const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count(m_operations.begin(), m_operations.end(), operation));
    }

private:
    static sockaddr_un Address(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    bool Stopped(int fd)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        return fds[1].revents != 0;
    }

    void Accept()
    {
        while (!Stopped(m_listen))
        {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                m_connections.emplace_back([this, client] { Serve(client); });
        }
    }

    // The operation of the request whose start is in `bytes`; false while it has not come far enough.
    static bool RequestOperation(const std::string& bytes, int& operation)
    {
        const std::size_t headerEnd = bytes.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return false;
        const std::string header = bytes.substr(0, headerEnd + 4);
        std::size_t data = headerEnd + 4;
        if (HasField(header, "transfer-encoding: chunked"))
        {
            const std::size_t line = bytes.find("\r\n", data);
            if (line == std::string::npos)
                return false;
            data = line + 2;
        }
        else if (ContentLength(header) == 0)
        {
            operation = -1;
            return true;
        }
        if (bytes.size() < data + 4)
            return false;
        operation =
            (static_cast<unsigned char>(bytes[data + 2]) << 8) | static_cast<unsigned char>(bytes[data + 3]);
        return true;
    }

    void Serve(int client)
    {
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(m_server);
        if (server >= 0 &&
            ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            Relay(client, server);
        ::close(client);
        if (server >= 0)
            ::close(server);
    }

    void Relay(int client, int server)
    {
        // The client sends its next request only once it has the answer to the last one.
        std::string request;
        bool requestKnown = false;
        std::vector<int> operations;
        std::string answers;
        char buffer[65536];
        for (;;)
        {
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0 || fds[2].revents != 0)
                return;
            if (fds[0].revents != 0)
            {
                const ssize_t read = ::read(client, buffer, sizeof buffer);
                if (read <= 0 || !WriteAll(server, buffer, std::size_t(read)))
                    return;
                if (!requestKnown)
                {
                    request.append(buffer, std::size_t(read));
                    int operation = -1;
                    if (RequestOperation(request, operation))
                    {
                        {
                            std::lock_guard lock(m_mutex);
                            m_operations.push_back(operation);
                        }
                        operations.push_back(operation);
                        requestKnown = true;
                        request.clear();
                    }
                }
            }
            if (fds[1].revents != 0)
            {
                const ssize_t read = ::read(server, buffer, sizeof buffer);
                if (read <= 0)
                    return;
                answers.append(buffer, std::size_t(read));
                for (;;)
                {
                    const std::size_t headerEnd = answers.find("\r\n\r\n");
                    if (headerEnd == std::string::npos)
                        break;
                    const std::size_t bodyStart = headerEnd + 4;
                    if (answers.compare(0, 10, "HTTP/1.1 1") == 0 ||
                        answers.compare(0, 10, "HTTP/1.0 1") == 0)
                    {
                        // "100 Continue": the request goes on.
                        if (!WriteAll(client, answers.substr(0, bodyStart)))
                            return;
                        answers.erase(0, bodyStart);
                        continue;
                    }
                    std::size_t end = 0;
                    std::size_t dataStart = 0;
                    if (!BodyComplete(answers, bodyStart, end, dataStart))
                        break;
                    std::string answer = answers.substr(0, end);
                    answers.erase(0, end);
                    const int operation = operations.empty() ? -1 : operations.front();
                    if (!operations.empty())
                        operations.erase(operations.begin());
                    requestKnown = false;
                    if (!Answer(client, operation, answer, bodyStart, dataStart))
                        return;
                }
            }
        }
    }

    // Hands the answer on, spoilt where a rule says so; false where the connection ends.
    bool Answer(int client, int operation, std::string& answer, std::size_t bodyStart, std::size_t dataStart)
    {
        CSpoil spoil;
        {
            std::lock_guard lock(m_mutex);
            if (operation == SendDocument)
                std::swap(spoil, m_document);
            if (operation == GetJobAttributes)
            {
                std::swap(spoil, m_jobState);
                static const std::string jobState("\x23\x00\x09job-state\x00\x04", 14);
                const std::size_t at = answer.find(jobState, dataStart);
                if (m_toldState != 0 && at != std::string::npos && at + jobState.size() + 4 <= answer.size())
                {
                    answer[at + jobState.size() + 3] = char(m_toldState);
                    ++m_told;
                }
            }
            if (spoil.spoil != eSpoil::None)
                ++m_spoilt;
        }
        if (spoil.before)
            spoil.before();
        switch (spoil.spoil)
        {
        case eSpoil::None:
            return WriteAll(client, answer);
        case eSpoil::Busy:
            answer[dataStart + 2] = char(IPP_STATUS_ERROR_BUSY >> 8);
            answer[dataStart + 3] = char(IPP_STATUS_ERROR_BUSY & 0xff);
            return WriteAll(client, answer);
        case eSpoil::Http503:
            WriteAll(client, std::string("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"));
            return false;
        case eSpoil::CutAfterHeader:
            WriteAll(client, answer.substr(0, bodyStart));
            return false;
        case eSpoil::BodyLate:
            if (WriteAll(client, answer.substr(0, bodyStart)) && spoil.held)
                spoil.held();
            // Held until the client gives up on it.
            for (char buffer[4096]; !Stopped(client) && ::read(client, buffer, sizeof buffer) > 0;)
            {
            }
            return false;
        }
        return false;
    }

    const std::string m_server;
    const std::string m_path;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_accept;
    // Accept's only; joined once it has ended.
    std::vector<std::thread> m_connections;
    mutable std::mutex m_mutex;
    CSpoil m_document;
    CSpoil m_jobState;
    int m_toldState = 0;
    int m_spoilt = 0;
    int m_told = 0;
    std::vector<int> m_operations;
};

CResultPrintInputs Result(const std::string& patient)
{
    CResultPrintInputs inputs;
    inputs.patientId = patient;
    inputs.sampleId = "S7";
    inputs.testType = static_cast<eTestType>(0);
    inputs.values = {"12.5", "30.1"};
    inputs.testDate = "03/05/2024 07:08 AM";
    return inputs;
}

// The print queue printing through the print system as the program's does, its rounds driven on
// the test's thread and its clock by the test.
class CDrivenPrintQueue : public CPrintQueue
{
public:
    explicit CDrivenPrintQueue(const std::filesystem::path& folder)
        : CPrintQueue(folder / "print-journal", folder / "waiting-printouts")
    {
        Open();
    }
    ~CDrivenPrintQueue() override { Shutdown(); }

    // Hands the result over and tries the printer, as the print thread does at once.
    void Hand(const CResultPrintInputs& result)
    {
        Add(result);
        Step();
    }
    // The print thread's next round, its retry interval later.
    void NextTry()
    {
        m_now += RetryInterval;
        Step();
    }
    int JobQuestions() const { return m_questions; }

protected:
    DWORD Now() const override { return m_now; }
    ePrintJobState JobState(const PRINT_JOB& job, std::string& reason) override
    {
        ++m_questions;
        // An answer held past its bound had the bound cut short for that moment; the question has
        // the program's own.
        SetPrintSystemTimeout(DefaultPrintSystemTimeout);
        return CPrintQueue::JobState(job, reason);
    }

private:
    DWORD m_now = 1000;
    int m_questions = 0;
};

class PrintJobAnswer : public PrivateCupsLabTest
{
protected:
    void SetUp() override
    {
        PrivateCupsLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_profile = MakeTemporaryFolder("scribent-profile-");
        ASSERT_FALSE(m_profile.empty());
        PointProfileAt(m_profile);
        m_store = std::make_unique<CSettingsRegistry>();
        m_data = CSingleton<CScribentMasterData>::Instance();
        ASSERT_NE(m_data, nullptr);
        m_data->SetSelectedPrinter("lab");
        m_proxy =
            std::make_unique<CIppProxy>(Cups().ServerSocket(), (Cups().Folder() / "proxy.sock").string());
        ASSERT_TRUE(m_proxy->IsListening());
        // This thread's requests, the program's and the test's own, go through the proxy.
        cupsSetServer(m_proxy->Path().c_str());
    }

    void TearDown() override
    {
        cupsSetServer(nullptr);
        SetPrintSystemTimeout(DefaultPrintSystemTimeout);
        m_proxy.reset();
        m_store.reset();
        if (!m_profile.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_profile, ignored);
        }
        PrivateCupsTest::TearDown();
    }

    // Ends every job of "lab" at the scheduler itself, past the proxy; `purge` forgets them too.
    void EndJobsAtTheScheduler(bool purge)
    {
        http_t* http = httpConnect2(Cups().ServerSocket().c_str(), 0, nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
        ASSERT_NE(http, nullptr);
        EXPECT_EQ(cupsCancelJob2(http, "lab", CUPS_JOBID_ALL, purge ? 1 : 0), IPP_STATUS_OK)
            << cupsLastErrorString();
        httpClose(http);
    }

    std::filesystem::path m_profile;
    std::unique_ptr<CSettingsRegistry> m_store;
    CScribentMasterData* m_data = nullptr;
    std::unique_ptr<CIppProxy> m_proxy;
};

// What the print system did with the job whose answer was spoilt.
enum class eJob
{
    // Took it and printed it.
    Printed,
    // Cancelled it before it printed.
    Cancelled,
    // Cancelled it, and tells it as aborted.
    Aborted,
    // Cancelled and forgot it.
    Forgotten,
};

TEST_F(PrintJobAnswer, APrintoutTheSystemTookIsNotHandedAgainWhateverBecameOfItsAnswer)
{
    struct CRow
    {
        const char* what;
        eSpoil documentAnswer;
        eJob job;
        // The answer to the first question for the job's state.
        eSpoil firstStateAnswer;
        // Whether the result waits after its first try, for the next.
        bool waits;
        int questions;
    };
    const CRow rows[] = {
        {"answer cut after its header", eSpoil::CutAfterHeader, eJob::Printed, eSpoil::None, false, 1},
        {"answer's body later than the bound", eSpoil::BodyLate, eJob::Printed, eSpoil::None, false, 1},
        {"HTTP 503", eSpoil::Http503, eJob::Printed, eSpoil::None, false, 1},
        {"server-error-busy", eSpoil::Busy, eJob::Printed, eSpoil::None, false, 1},
        {"job cancelled", eSpoil::Busy, eJob::Cancelled, eSpoil::None, true, 1},
        {"job aborted", eSpoil::CutAfterHeader, eJob::Aborted, eSpoil::None, true, 1},
        {"job not known", eSpoil::Http503, eJob::Forgotten, eSpoil::None, true, 1},
        {"job's state unanswered", eSpoil::Busy, eJob::Printed, eSpoil::Http503, true, 2},
        {"job's state cut short", eSpoil::CutAfterHeader, eJob::Printed, eSpoil::CutAfterHeader, true, 2},
    };
    int row = 0;
    for (const CRow& cases : rows)
    {
        SCOPED_TRACE(cases.what);
        const RecordingLogSink log;
        const std::filesystem::path folder = m_profile / ("row" + std::to_string(++row));
        const bool ended = cases.job != eJob::Printed;
        // A job the scheduler is to end must not print before it does.
        if (ended)
        {
            ASSERT_TRUE(Cups().Admin({"cupsdisable", "lab"})) << Cups().Error();
        }
        CIppProxy::CSpoil document;
        document.spoil = cases.documentAnswer;
        if (ended)
            document.before = [this, &cases] { EndJobsAtTheScheduler(cases.job == eJob::Forgotten); };
        if (cases.documentAnswer == eSpoil::BodyLate)
            document.held = [] { SetPrintSystemTimeout(1); };
        m_proxy->SpoilNextDocumentAnswer(std::move(document));
        CIppProxy::CSpoil question;
        question.spoil = cases.firstStateAnswer;
        m_proxy->SpoilNextJobStateAnswer(std::move(question));
        m_proxy->TellJobStateAs(cases.job == eJob::Aborted ? IPP_JSTATE_ABORTED : 0);
        const int spoilt = m_proxy->SpoiltAnswers();
        const int told = m_proxy->ToldStates();

        CDrivenPrintQueue queue(folder);
        queue.Hand(Result("P" + std::to_string(row)));
        EXPECT_EQ(m_proxy->SpoiltAnswers(), spoilt + (cases.firstStateAnswer == eSpoil::None ? 1 : 2));
        EXPECT_EQ(queue.GetHeldPrintouts().count, cases.waits ? 1 : 0) << queue.GetHeldPrintouts().reason;
        EXPECT_EQ(m_proxy->ToldStates(), told + (cases.job == eJob::Aborted ? 1 : 0));
        m_proxy->TellJobStateAs(0);
        if (ended)
        {
            ASSERT_TRUE(Cups().Admin({"cupsenable", "lab"})) << Cups().Error();
        }
        // The print thread's next round, which hands again what waits.
        queue.NextTry();
        EXPECT_EQ(queue.GetHeldPrintouts().count, 0) << queue.GetHeldPrintouts().reason;
        EXPECT_EQ(queue.JobQuestions(), cases.questions);
        // No job is cancelled on a guess: it may have printed.
        EXPECT_EQ(m_proxy->Requests(CancelJob), 0);

        int jobs = 0;
        EXPECT_TRUE(Cups().TakeJobs(
            "lab", [&](const std::string&) { ++jobs; }, [&] { return jobs >= 1; }))
            << Cups().LogTail();
        EXPECT_EQ(jobs, 1);
        // Marked done: nothing prints again at the next start.
        EXPECT_TRUE(ReadPrintJournal(folder / "print-journal").entries.empty());
        const auto waitLines = log.TextsStartingWith(eLogWarning, "Printing", "Result of patient");
        const bool toldWaiting = std::any_of(
            waitLines.begin(), waitLines.end(),
            [](const std::string& line) { return line.find(" waits for printer ") != std::string::npos; });
        EXPECT_EQ(toldWaiting, cases.waits);
        // What waited is told printed once it printed, or once the print system tells it took it.
        const auto messages = log.TextsStartingWith(eLogMessage, "Printing", "Result of patient");
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& line)
                                { return line.find(" after waiting") != std::string::npos; }),
                  cases.waits ? 1 : 0);
    }
}
} // namespace
