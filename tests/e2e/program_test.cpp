// The whole program, as a user starts and ends it.
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewBackground.h"

#include <QImage>
#include <gtest/gtest.h>

#include <regex>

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

    // Starts the program with its profile in the test's folder: on the X display given, or
    // offscreen.
    pid_t Start(const std::string& display = "")
    {
        std::filesystem::remove(ReadyFile());
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            if (display.empty())
                ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            else
            {
                ::unsetenv("QT_QPA_PLATFORM");
                ::setenv("DISPLAY", display.c_str(), 1);
            }
            ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
            ::setenv("SCRIBENT_READY_FILE", ReadyFile().c_str(), 1);
            ::execl(SCRIBENT_PROGRAM, SCRIBENT_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }

    // Made by the program once its message loop runs.
    std::filesystem::path ReadyFile() const { return m_config / "ready"; }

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

// A virtual X server for one test.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        for (int number = 91; number < 191 && m_name.empty(); ++number)
            if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
                !std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                m_name = ":" + std::to_string(number);
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::execl("/usr/bin/Xvfb", "Xvfb", m_name.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + m_name.substr(1);
        m_ready = Eventually([&] { return std::filesystem::exists(socket); });
    }
    ~VirtualDisplay()
    {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    const std::string& Name() const { return m_name; }
    bool Ready() const { return m_ready; }
    std::string Run(const std::string& command) const
    {
        return Shell("env -u QT_QPA_PLATFORM DISPLAY=" + m_name + " " + command + " 2>/dev/null");
    }

private:
    std::string m_name;
    pid_t m_pid = -1;
    bool m_ready = false;
};

TEST_F(ProgramTest, OnAnXDisplayTheWindowShowsItsCaptionAndTheHomeBackground)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's X11 event thread is not built with ThreadSanitizer, which reports Qt's own "
                    "hand-over of events; the offscreen test covers start and shutdown here";
#endif
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || Shell("command -v xwininfo").empty())
        GTEST_SKIP() << "Xvfb or xwininfo is missing (tools/bootstrap installs them)";
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    const pid_t pid = Start(display.Name());
    ASSERT_GT(pid, 0);

    // The frame: its caption, its client size and where it lies on the screen.
    const std::regex frame(R"rx("Tolvane - Scribent":.*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))rx");
    std::smatch match;
    std::string tree;
    ASSERT_TRUE(Eventually(
        [&]
        {
            tree = display.Run("xwininfo -root -tree");
            return std::regex_search(tree, match, frame);
        }))
        << tree;
    EXPECT_EQ(match[1].str(), "800");
    EXPECT_EQ(match[2].str(), "600");
    const int left = std::stoi(match[3].str());
    const int top = std::stoi(match[4].str());

    const std::filesystem::path shot = m_root / "screen.png";
    QImage image;
    const auto greyAroundTheGrid = [&]
    {
        display.Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
        image = QImage(QString::fromStdString(shot.string()));
        if (image.isNull())
            return false;
        for (const QPoint p : ViewBackgroundPoints(800, 600))
            if (image.pixel(left + p.x(), top + p.y()) != qRgb(247, 247, 247))
                return false;
        return true;
    };
    EXPECT_TRUE(Eventually(greyAroundTheGrid));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(20)), 0);
}

TEST_F(ProgramTest, EndsCleanlyOnTermAndOnInterrupt)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        const pid_t pid = Start();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(ReadyFile()); })) << "signal " << signal;
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(20)), 0) << "signal " << signal;
    }
}
} // namespace
