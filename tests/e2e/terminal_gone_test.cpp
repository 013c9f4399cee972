// The whole program loses where it was started from: the terminal window it runs in is closed (it is
// hung up, and its writes there fail with EIO), its standard output or error is a pipe whose reader
// has ended (EPIPE), or the starter closed its standard streams before it started (some launchers and
// cron lines do). A hang-up ends it as SIGTERM does, with its end's lines in the log and what waits
// kept for the next start, which prints each once; a reader that went away or a closed stream costs
// it nothing: it serves on, and the log keeps the lines it told.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A pseudo-terminal as a terminal window holds one: the program runs on its other end.
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        // Not handed to the program: its own copy would keep the terminal open.
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd >= 0 && (::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0 || !::ptsname(m_fd)))
            Close();
        if (m_fd >= 0)
        {
            m_name = ::ptsname(m_fd);
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ready() const { return m_fd >= 0; }
    const std::string& Name() const { return m_name; }
    // What the program wrote so far; read as it comes, so that a full terminal never holds it.
    const std::string& Shown()
    {
        char buffer[4096];
        for (ssize_t got; m_fd >= 0 && (got = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            m_shown.append(buffer, std::size_t(got));
        return m_shown;
    }
    // As its window is closed.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    std::string m_name;
    std::string m_shown;
};

class TerminalGoneTest : public LabProgramTest
{
protected:
    // Sends one result a patient, each acknowledged.
    void SendResults(const std::vector<std::string>& patients)
    {
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        for (const std::string& patient : patients)
            ASSERT_TRUE(analyzer.SendMessage(ExampleRecordsFor(patient))) << patient;
        analyzer.Disconnect();
    }
};

// Closed while results wait for a printer that refuses them: the program ends as SIGTERM ends it,
// though every line it writes at its end now fails, and the next start prints each once.
TEST_F(TerminalGoneTest, AClosedTerminalEndsItAsSigtermDoesAndWhatWaitsPrintsOnceAtTheNextStart)
{
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Ready()) << "no pseudo-terminal: " << std::strerror(errno);
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    program.OnTerminal(terminal.Name());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    EXPECT_TRUE(Eventually(
        [&] { return terminal.Shown().find("Scribent: analyzers connect to") != std::string::npos; }))
        << terminal.Shown();
    SendResults({"Night1", "Night2"});
    EXPECT_TRUE(Eventually(
        [&]
        {
            terminal.Shown();
            return TimesIn(FileText(LogFile()), " waits for printer \"lab\"") == 2 &&
                   ReadPrintJournal(Journal()).entries.size() == 2;
        }))
        << FileText(LogFile());

    terminal.Close();
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
    const std::string log = FileText(LogFile());
    EXPECT_NE(log.find("\tPrintouts kept for the next start: 2, waiting for printer \"lab\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\tThe printer does not take the waiting printouts: the program ends\n"),
              std::string::npos)
        << log;

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    EXPECT_EQ(PrintedPatients({"Night1", "Night2"}),
              (std::map<std::string, int>{{"Night1", 1}, {"Night2", 1}}));
    EXPECT_TRUE(PrintsAllKept());
    End();
}

struct GoneReaderCase
{
    const char* name;
    int stream;
};

void PrintTo(const GoneReaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class GoneReaderTest : public TerminalGoneTest, public testing::WithParamInterface<GoneReaderCase>
{
};

// Its standard output or its log's mirror on standard error is a pipe whose reader ended before the
// program wrote anything: each write fails, and the program serves on.
TEST_P(GoneReaderTest, TheProgramServesOnAndTheLogKeepsWhatItTold)
{
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ::close(pipe[0]);
    program.StreamTo(GetParam().stream, pipe[1]);
    // The other stream, to a file: what goes there is no concern of this test.
    if (GetParam().stream == STDOUT_FILENO)
        program.CaptureErrors();
    else
        program.CaptureOutput();
    const bool started = program.Start();
    ::close(pipe[1]);
    ASSERT_TRUE(started);
    ASSERT_TRUE(program.WaitUntilReady());
    SendResults({"Pipe1"});
    EXPECT_EQ(PrintedPatients({"Pipe1"}), (std::map<std::string, int>{{"Pipe1", 1}}));
    EXPECT_FALSE(program.HasEnded());
    const std::string log = FileText(LogFile());
    for (const std::string told : {"\tMessage\tScribent\tAnalyzers connect to ",
                                   "\tMessage\tScribent\tNew results are printed on \"lab\".\n"})
        EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
    End();
}

INSTANTIATE_TEST_SUITE_P(Streams, GoneReaderTest,
                         testing::Values(GoneReaderCase{"StandardOutput", STDOUT_FILENO},
                                         GoneReaderCase{"StandardError", STDERR_FILENO}),
                         [](const testing::TestParamInfo<GoneReaderCase>& info)
                         { return std::string(info.param.name); });

struct ClosedStreamsCase
{
    const char* name;
    std::vector<int> streams;
};

void PrintTo(const ClosedStreamsCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosedStreamsTest : public TerminalGoneTest, public testing::WithParamInterface<ClosedStreamsCase>
{
};

// Closed streams are opened on /dev/null before the program opens anything: no pipe, log or lock of
// its own takes their numbers and receives what the program or a library writes there.
TEST_P(ClosedStreamsTest, TheProgramServesWithTheClosedStreamsOnDevNull)
{
    for (const int stream : GetParam().streams)
        program.StreamTo(stream, -1);
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    SendResults({"Closed1"});
    EXPECT_EQ(PrintedPatients({"Closed1"}), (std::map<std::string, int>{{"Closed1", 1}}));
    ASSERT_FALSE(program.HasEnded()) << FileText(LogFile());
    for (const int stream : GetParam().streams)
    {
        std::error_code error;
        const std::filesystem::path at =
            "/proc/" + std::to_string(program.Pid()) + "/fd/" + std::to_string(stream);
        EXPECT_EQ(std::filesystem::read_symlink(at, error), "/dev/null") << at << ": " << error.message();
    }
    End();
    EXPECT_TRUE(PrintsAllKept());
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamsTest,
                         testing::Values(ClosedStreamsCase{"OutputAndError", {STDOUT_FILENO, STDERR_FILENO}},
                                         ClosedStreamsCase{"All",
                                                           {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}}),
                         [](const testing::TestParamInfo<ClosedStreamsCase>& info)
                         { return std::string(info.param.name); });
} // namespace
