// The whole program, as a user starts and ends it.
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
class ProgramTest : public TempDrivesTest
{
protected:
    void SetUp() override
    {
        TempDrivesTest::SetUp();
        m_config = MakeTemporaryFolder("scribent-config-");
        ASSERT_FALSE(m_config.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_config, ignored);
        TempDrivesTest::TearDown();
    }

    // Starts the program offscreen with its profile in the test's folder.
    pid_t Start()
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
            ::execl(SCRIBENT_PROGRAM, SCRIBENT_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    // The exit status, or -1 when the program has not ended within the time.
    static int WaitForExit(pid_t pid, std::chrono::seconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }

    std::filesystem::path m_config;
};

TEST_F(ProgramTest, EndsCleanlyOnTermAndOnInterrupt)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(20)), 0) << "signal " << signal;
    }
}
} // namespace
