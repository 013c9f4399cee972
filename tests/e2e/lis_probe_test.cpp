// The probe as a person runs it: a separate process that serves analyzers and prints what
// the server publishes.
#include "tests/tools/AnalyzerSimulator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{
// Runs the probe executable as a child process on port 0 and checks what it prints. ProbeProcess
// connects a pipe to the child's standard input and reads its standard output line by line. Each
// test first reads the "listening\t<port>" line, then connects an AnalyzerSimulator to that port
// and reads the tab-separated "entry" lines the probe prints. Closing the input pipe ends the
// probe, and the destructor then reaps it. The last test holds a port itself and expects the probe
// to exit with a failure status and a message.
class ProbeProcess
{
public:
    ProbeProcess()
    {
        int toProbe[2], fromProbe[2];
        // If either pipe fails, the object stays with no child, no input and no stream, and
        // ReadLine returns empty.
        if (::pipe(toProbe) != 0 || ::pipe(fromProbe) != 0)
            return;
        m_pid = ::fork();
        // The child closes the parent's pipe ends, so the probe sees end of input once the parent
        // closes m_stdin; 127 marks a failed exec.
        if (m_pid == 0)
        {
            ::dup2(toProbe[0], STDIN_FILENO);
            ::dup2(fromProbe[1], STDOUT_FILENO);
            ::close(toProbe[1]);
            ::close(fromProbe[0]);
            ::execl(SCRIBENT_LIS_PROBE, SCRIBENT_LIS_PROBE, "--port", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toProbe[0]);
        ::close(fromProbe[1]);
        m_stdin = toProbe[1];
        m_stdout = ::fdopen(fromProbe[0], "r");
    }

    ~ProbeProcess()
    {
        // Input is closed before waitpid, because the probe only stops at end of input and the
        // wait would otherwise block.
        if (m_stdin >= 0)
            ::close(m_stdin); // end of input stops the probe
        if (m_pid > 0)
        {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_stdout)
            std::fclose(m_stdout);
    }

    // The next line, without its line end and with any NUL in it; empty at the end of the output.
    std::string ReadLine()
    {
        std::string line;
        // fgetc keeps NUL bytes that a C-string read would cut the line at.
        for (int c; m_stdout && (c = std::fgetc(m_stdout)) != EOF && c != '\n';)
            line += static_cast<char>(c);
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    FILE* m_stdout = nullptr;
};
} // namespace

TEST(LisProbe, PrintsEveryPublishedEntryOfASession)
{
    ProbeProcess probe;
    const std::string listening = probe.ReadLine();
    // rfind at position 0 is a prefix test; the port follows the 10 characters of "listening\t".
    ASSERT_EQ(listening.rfind("listening\t", 0), 0u) << listening;
    const auto port = static_cast<std::uint16_t>(std::stoi(listening.substr(10)));

    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    ASSERT_TRUE(analyzer.SendMessage({"H|\\^&|||Tolvane Analyzer^2.0^^A7||||||USA^English\r", "P|1|Rex\r",
                                      "R|1|^^^PT|12.3|s|10.0-14.0|||F\r", "C|1||C^X9\r", "L|1|N\r"}));
    std::vector<std::string> entries;
    for (std::string line = probe.ReadLine(); !line.empty(); line = probe.ReadLine())
    {
        // The entry's kind lies between "entry\t" (6 characters) and the next tab, so
        // "entry\tend\t1" gives "end".
        if (line.rfind("entry\t", 0) == 0)
            entries.push_back(line.substr(6, line.find('\t', 6) - 6));
        // The probe keeps running after the session, so reading on would block.
        if (line == "entry\tend\t1")
            break;
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"opened", "instrument", "result", "end"}));
}

TEST(LisProbe, FieldWithANulIsPrintedWhole)
{
    ProbeProcess probe;
    const std::string listening = probe.ReadLine();
    ASSERT_EQ(listening.rfind("listening\t", 0), 0u) << listening;
    const auto port = static_cast<std::uint16_t>(std::stoi(listening.substr(10)));

    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    ASSERT_TRUE(analyzer.SendMessage(
        {"H|\\^&\r", std::string("P|1|Re\0x\r", 9), "R|1|^^^PT|12.3\r", "C|1||C^X9\r", "L|1|N\r"}));
    std::string result;
    for (std::string line = probe.ReadLine(); !line.empty() && result.empty(); line = probe.ReadLine())
        if (line.rfind("entry\tresult\t", 0) == 0)
            result = line;
    // 20 bytes cover "entry\tresult\t1\t" (15), "Re\0x" (4) and the tab after it.
    EXPECT_EQ(result.substr(0, 20), std::string("entry\tresult\t1\tRe\0x\t", 20));
}

TEST(LisProbe, PortInUseEndsWithAMessageAndFailure)
{
    // A listener of our own holds the port.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the kernel choose one, which getsockname then reads back.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof where;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&where), &length), 0);
    const std::string port = std::to_string(ntohs(where.sin_port));

    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2(errors[1], STDERR_FILENO);
        ::close(errors[0]);
        ::execl(SCRIBENT_LIS_PROBE, SCRIBENT_LIS_PROBE, "--port", port.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(errors[1]);
    std::string message;
    char buffer[256];
    // The read reaches end of file only when the child exits, since the parent's copy of the write
    // end is already closed.
    for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<size_t>(n));
    ::close(errors[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(holder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(message.find("cannot listen on port " + port), std::string::npos) << message;
}
