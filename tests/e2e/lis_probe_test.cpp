// The probe as a person runs it: a separate process that serves analyzers and prints what
// the server publishes.
#include "tests/tools/AnalyzerSimulator.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{
class ProbeProcess
{
public:
    ProbeProcess()
    {
        int toProbe[2], fromProbe[2];
        if (::pipe(toProbe) != 0 || ::pipe(fromProbe) != 0)
            return;
        m_pid = ::fork();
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

    // The next line, without its line end; empty at the end of the output.
    std::string ReadLine()
    {
        char buffer[4096];
        if (!m_stdout || !std::fgets(buffer, sizeof buffer, m_stdout))
            return std::string();
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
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
    ASSERT_EQ(listening.rfind("listening\t", 0), 0u) << listening;
    const auto port = static_cast<std::uint16_t>(std::stoi(listening.substr(10)));

    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    ASSERT_TRUE(analyzer.SendMessage({"H|\\^&|||Tolvane Analyzer^2.0^^A7||||||USA^English\r", "P|1|Rex\r",
                                      "R|1|^^^PT|12.3|s|10.0-14.0|||F\r", "C|1||C^X9\r", "L|1|N\r"}));
    std::vector<std::string> entries;
    for (std::string line = probe.ReadLine(); !line.empty(); line = probe.ReadLine())
    {
        if (line.rfind("entry\t", 0) == 0)
            entries.push_back(line.substr(6, line.find('\t', 6) - 6));
        if (line == "entry\tend\t1")
            break;
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"opened", "instrument", "result", "end"}));
}
