#pragma once
// A private CUPS scheduler for print tests: its own folder, its own socket, raw queues whose
// device is a capture server on loopback, so a test sees the bytes a network printer would get.
// The machine's own CUPS set-up is never read or changed.
#include "platform/Printing.h"
#include "tests/tools/HangBound.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What pdfinfo says about a document.
struct PdfPageSize
{
    double width = 0;  // points
    double height = 0; // points
};

struct PdfDocumentInfo
{
    int pages = 0;
    std::vector<PdfPageSize> pageSizes; // one per page
};

// The text of a PDF as `pdftotext -layout` lays it out; nullopt if it cannot be read.
std::optional<std::string> PdfText(const std::string& pdf);
// The non-empty lines of laid-out text, blanks between words squeezed to one.
std::vector<std::string> SqueezedLines(const std::string& text);
// Page count and page sizes; nullopt if the bytes are no readable PDF.
std::optional<PdfDocumentInfo> PdfInfo(const std::string& pdf);

// A stand-in for a network printer: accepts AppSocket connections on 127.0.0.1 and keeps the
// bytes of each connection as one job.
class CaptureServer
{
public:
    CaptureServer();
    ~CaptureServer();
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    bool IsListening() const { return m_listen >= 0; }
    std::uint16_t Port() const { return m_port; }
    // The oldest job not yet taken, waiting for it up to the timeout.
    std::optional<std::string> WaitForJob(std::chrono::milliseconds timeout);

private:
    void Serve();
    bool ReadConnection(int connection, std::string& bytes);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<std::string> m_jobs;
};

class PrivateCups
{
public:
    // Why a private scheduler cannot run on this machine (a missing program), or empty.
    static std::string Unavailable();

    // Starts the scheduler and points this process's CUPS clients at it, and the printer defaults
    // they store (HOME, CUPS_SERVERROOT) at its folder; see Error().
    PrivateCups();
    // Stops the scheduler, restores the environment and removes the folder.
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool IsRunning() const { return m_pid > 0 && m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::filesystem::path& Folder() const { return m_folder; }
    std::string ServerSocket() const { return (m_folder / "cups.sock").string(); }

    // Adds an enabled raw queue whose device is a new capture server; false with Error() set
    // when lpadmin refuses.
    bool AddQueue(const std::string& name);
    // Makes the queue the scheduler's default; false with Error() set when lpadmin refuses.
    bool SetDefault(const std::string& name);
    std::uint16_t QueuePort(const std::string& name) const;
    // Runs a CUPS administration program (lpadmin, cupsreject, cupsaccept, ...) against this
    // scheduler; false with Error() set when it fails.
    bool Admin(const std::vector<std::string>& args);
    // Stops or continues the scheduler's process, as a hung print system would be.
    void Freeze(bool frozen);
    // Connections made to the scheduler's socket that it has not taken up yet: while it is frozen,
    // each request a client starts leaves one.
    int WaitingConnections() const;
    // The bytes of the next job the queue's device received, or nullopt after the timeout.
    std::optional<std::string> WaitForJob(const std::string& queue,
                                          std::chrono::milliseconds timeout = HangBound);
    // How many jobs the scheduler has taken for the queue, sent on or not; -1 when it cannot tell.
    // A job whose document never came whole (its sender was killed) counts too, yet reaches no
    // printer, or only as a page cut short.
    int JobCount(const std::string& queue) const;
    // The queue's jobs the scheduler may still send (pending, held or being sent); -1 when it cannot
    // tell. A job still waiting for its document is left out: one whose sender was killed waits so
    // for a quarter of an hour and never prints. Ask once the senders are done.
    int UnfinishedJobCount(const std::string& queue) const;
    // Hands each job the queue's device receives to `take`, until `enough` holds and the scheduler
    // has no job of the queue left to send; false when the device has received nothing and the
    // scheduler finished nothing for a good while before that.
    bool TakeJobs(const std::string& queue, const std::function<void(const std::string&)>& take,
                  const std::function<bool()>& enough);
    // The end of the scheduler's error log, for failure messages.
    std::string LogTail(std::size_t lines = 40) const;

private:
    bool WriteConfiguration();
    bool WriteBackend();
    bool Start();
    void Stop();

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    std::string m_error;
    // Sets a variable of the process's environment for this scheduler's life.
    void SetEnvironment(const char* name, const std::string& value);

    // The variables set, with the values they had before.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_oldEnvironment;
    std::map<std::string, std::unique_ptr<CaptureServer>> m_queues;
};

// Starts the running test's own scheduler, with an enabled raw queue of that name when one is
// given: skips the test where none can run, fails it where one should but does not. The SetUp
// that calls it returns when the test is skipped or has failed.
inline void StartPrivateCups(std::unique_ptr<PrivateCups>& cups, const std::string& queue = {})
{
    const std::string missing = PrivateCups::Unavailable();
    if (!missing.empty())
        GTEST_SKIP() << "no private CUPS scheduler: " << missing;
    cups = std::make_unique<PrivateCups>();
    ASSERT_TRUE(cups->IsRunning()) << cups->Error() << "\n" << cups->LogTail();
    if (!queue.empty())
    {
        ASSERT_TRUE(cups->AddQueue(queue)) << cups->Error();
    }
}

// A test with its own scheduler; skipped where none can run, failed where one should but does not.
// Fixtures with another base start theirs with StartPrivateCups.
class PrivateCupsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartPrivateCups(m_cups); }

    void TearDown() override { m_cups.reset(); }

    PrivateCups& Cups() { return *m_cups; }

    std::unique_ptr<PrivateCups> m_cups;
};

// A private scheduler for tests that print through it: the application that fonts need, and an
// enabled raw queue "lab".
class PrivateCupsLabTest : public PrivateCupsTest
{
protected:
    void SetUp() override
    {
        PrivateCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(Cups().AddQueue("lab")) << Cups().Error();
    }
};
