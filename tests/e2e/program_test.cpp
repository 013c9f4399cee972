// The whole program, as a user starts and ends it.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewBackground.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <regex>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
class ProgramTest : public TempDrivesTest
{
protected:
    void SetUp() override
    {
        TempDrivesTest::SetUp();
        // A port of its own, so that runs side by side do not meet on the default one.
        port = FreeTcpPort();
        program.WriteSettings({{"PortNumberIP", std::to_string(port)}});
    }

    ScribentProcess program;
    std::uint16_t port = 0;
};

// What a program started meanwhile inherits: the state folder and a file as standard error.
class ProgramStartsWith
{
public:
    ProgramStartsWith(const std::filesystem::path& stateHome, const std::filesystem::path& standardError)
    {
        if (const char* old = std::getenv("XDG_STATE_HOME"))
            m_oldStateHome = old;
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        std::fflush(stderr);
        m_savedError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        const int file = ::open(standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~ProgramStartsWith()
    {
        ::dup2(m_savedError, STDERR_FILENO);
        ::close(m_savedError);
        if (m_oldStateHome)
            ::setenv("XDG_STATE_HOME", m_oldStateHome->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }
    ProgramStartsWith(const ProgramStartsWith&) = delete;
    ProgramStartsWith& operator=(const ProgramStartsWith&) = delete;

private:
    int m_savedError = -1;
    std::optional<std::string> m_oldStateHome;
};

TEST_F(ProgramTest, OnAnXDisplayTheWindowShowsItsCaptionAndTheHomeBackground)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "Qt's X11 event thread is not built with ThreadSanitizer, which reports Qt's own "
                    "hand-over of events; the offscreen test covers start and shutdown here";
#endif
    if (const std::string missing = VirtualDisplay::Unavailable(); !missing.empty())
        GTEST_SKIP() << missing;
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(program.Start(display.Name()));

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
    // The program's Home screen as a user sees it, kept for looking at.
    QDir().mkpath(SCRIBENT_UI_PNGS);
    image.copy(left, top, 800, 600).save(SCRIBENT_UI_PNGS "/program-home-on-x.png");

    // Clicks as a user makes them: Settings shows Setup (its value fields pressable grey), IP Port
    // the keyboard, Done returns Home, and History shows the History lists (white where Home is grey).
    if (!Shell("command -v xdotool").empty())
    {
        const auto clickAt = [&](int x, int y)
        {
            display.Run("xdotool mousemove " + std::to_string(left + x) + " " + std::to_string(top + y) +
                        " click 1");
        };
        const auto screenShows = [&](int x, int y, QRgb colour)
        {
            display.Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
            image = QImage(QString::fromStdString(shot.string()));
            return !image.isNull() && image.pixel(left + x, top + y) == colour;
        };
        clickAt(400, 560);
        // Left in the port's value field, clear of its digits.
        EXPECT_TRUE(Eventually([&] { return screenShows(420, 95, qRgb(192, 192, 192)); }));
        image.copy(left, top, 800, 600).save(SCRIBENT_UI_PNGS "/program-setup-on-x.png");
        // IP Port shows the keyboard (its editor white where Setup has a grey value), Cancel
        // returns to Setup.
        clickAt(215, 106);
        EXPECT_TRUE(Eventually([&] { return screenShows(600, 146, qRgb(255, 255, 255)); }));
        image.copy(left, top, 800, 600).save(SCRIBENT_UI_PNGS "/program-keyboard-on-x.png");
        clickAt(210, 560);
        EXPECT_TRUE(Eventually([&] { return screenShows(420, 95, qRgb(192, 192, 192)); }));
        // Away from where Settings was clicked, so the two clicks never make a double click.
        clickAt(460, 545);
        EXPECT_TRUE(Eventually([&] { return screenShows(420, 95, qRgb(247, 247, 247)); }));

        clickAt(146, 560);
        EXPECT_TRUE(Eventually([&] { return screenShows(400, 450, qRgb(255, 255, 255)); }));
        image.copy(left, top, 800, 600).save(SCRIBENT_UI_PNGS "/program-history-on-x.png");
    }

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}

// Peers that each leave the program a megabyte of garbage to keep, then go: the memory comes back.
TEST_F(ProgramTest, MemoryHeldForPeersGoesBackWhenTheyLeave)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators keep freed memory on purpose";
#endif
    constexpr int Peers = 200;
    constexpr long Kilobytes = 990;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    {
        AnalyzerSimulator probe;
        ASSERT_TRUE(Eventually([&] { return probe.Connect(port, std::chrono::milliseconds(200)); }));
    }
    const long before = program.ResidentKilobytes();

    std::vector<std::unique_ptr<AnalyzerSimulator>> peers;
    const std::string garbage(std::size_t(Kilobytes) * 1000, 'x');
    for (int i = 0; i < Peers; ++i)
    {
        peers.push_back(std::make_unique<AnalyzerSimulator>());
        ASSERT_TRUE(peers.back()->Connect(port));
        ASSERT_TRUE(peers.back()->SendBytes(garbage));
    }
    // Kept while they stay: waiting for an ENQ that never comes.
    EXPECT_TRUE(
        Eventually([&] { return program.ResidentKilobytes() >= before + Peers * Kilobytes * 9 / 10; }))
        << program.ResidentKilobytes() << " kB, " << before << " kB before";
    // A thread for each peer while they stay.
    const long threadsHeld = program.Threads();
    peers.clear();
    ASSERT_TRUE(Eventually([&] { return program.Threads() <= threadsHeld - Peers; }));
    // Given back once the connections have ended. The LIS log keeps its newest thousand blocks
    // (16 MB at most); the heap keeps a little.
    EXPECT_TRUE(Eventually([&] { return program.ResidentKilobytes() <= before + 32 * 1024; }))
        << program.ResidentKilobytes() << " kB, " << before << " kB before";

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}

TEST_F(ProgramTest, EndsCleanlyOnTermAndOnInterrupt)
{
    for (const int signal : {SIGTERM, SIGINT})
    {
        ASSERT_TRUE(program.Start());
        EXPECT_TRUE(program.WaitUntilReady()) << "signal " << signal;
        ASSERT_TRUE(program.Signal(signal));
        EXPECT_EQ(program.WaitForExit(HangBound), 0) << "signal " << signal;
    }
}

// A signal that ends the program ends it cleanly, with its end line in the log, wherever in the start
// it comes: at the earliest (sent before the program can take it, it comes the moment it can, before
// there is a window or a log), once the start has written to the log, or once it is ready.
TEST_F(ProgramTest, ASignalAnywhereInTheStartEndsItCleanlyWithItsEndLine)
{
    enum class eWhen
    {
        Earliest,
        Logged,
        Ready,
    };
    const struct
    {
        const char* what;
        int signal;
        eWhen when;
    } cases[] = {
        {"SIGTERM at the earliest", SIGTERM, eWhen::Earliest},
        {"SIGINT at the earliest", SIGINT, eWhen::Earliest},
        {"SIGHUP at the earliest", SIGHUP, eWhen::Earliest},
        {"SIGTERM once the start has logged", SIGTERM, eWhen::Logged},
        {"SIGTERM once ready", SIGTERM, eWhen::Ready},
        {"SIGHUP once ready", SIGHUP, eWhen::Ready},
    };
    const std::filesystem::path log = program.StateFolder() / "scribent" / "scribent.log";
    const std::string endLine = "\tMessage\tPrinting\tThe program ends; no printout waits\n";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string before = FileText(log);
        if (c.when == eWhen::Earliest)
            program.WithEndSignalsBlocked();
        ASSERT_TRUE(program.Start());
        if (c.when == eWhen::Logged)
        {
            ASSERT_TRUE(WhileProgressing([&] { return FileText(log).size() > before.size(); },
                                         [&] { return program.CpuTicks(); }));
        }
        if (c.when == eWhen::Ready)
        {
            ASSERT_TRUE(program.WaitUntilReady());
        }
        ASSERT_TRUE(program.Signal(c.signal));
        EXPECT_EQ(program.WaitForExit(HangBound), 0);
        const std::string after = FileText(log);
        EXPECT_EQ(TimesIn(after, endLine), TimesIn(before, endLine) + 1) << after;
    }
}

// An error the program logs (here: its port is held by another socket) is kept in the log file
// of the user's state folder and said on standard error.
TEST_F(ProgramTest, AnErrorReachesTheLogFileAndStandardError)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::unique_ptr<const int, void (*)(const int*)> closeHolder(&holder,
                                                                       [](const int* fd) { ::close(*fd); });
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof where;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&where), &length), 0);
    const std::string port = std::to_string(ntohs(where.sin_port));
    program.WriteSettings({{"PortNumberIP", port}});

    const std::filesystem::path logFile = m_root / "state" / "scribent" / "scribent.log";
    const std::filesystem::path standardError = m_root / "stderr.txt";
    {
        ProgramStartsWith inherited(m_root / "state", standardError);
        ASSERT_TRUE(program.Start());
    }
    const std::regex failed(
        "(^|\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\tError\t[^\t\n]*\tThe server cannot listen: port " +
        port + " on 0.0.0.0 is in use by another program\n");
    EXPECT_TRUE(Eventually([&] { return std::regex_search(FileText(logFile), failed); }))
        << FileText(logFile);
    EXPECT_TRUE(Eventually([&] { return std::regex_search(FileText(standardError), failed); }))
        << FileText(standardError);

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}
} // namespace
