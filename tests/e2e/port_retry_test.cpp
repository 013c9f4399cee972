// The whole program started while another holds its port: it takes the port once freed, whatever
// screen is shown.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <utility>

namespace
{
class PortRetryTest : public TempDrivesTest
{
protected:
    ScribentProcess program;
};

TEST_F(PortRetryTest, APortFreedWhileHistoryIsShownIsTakenWithoutGoingHome)
{
    if (const std::string missing = VirtualDisplay::UnavailableForClicks(); !missing.empty())
        GTEST_SKIP() << missing;
    // Another program's socket on a port the system chose.
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::unique_ptr<int, void (*)(int*)> closeHolder(&holder,
                                                           [](int* fd)
                                                           {
                                                               if (*fd >= 0)
                                                                   ::close(*fd);
                                                           });
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof where;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&where), &length), 0);
    const std::uint16_t port = ntohs(where.sin_port);
    program.WriteSettings({{"PortNumberIP", std::to_string(port)}});
    program.CaptureOutput();

    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(program.Start(display.Name()));
    EXPECT_TRUE(
        Eventually([&] { return program.Output().find("cannot listen on port") != std::string::npos; }))
        << program.Output();

    // The frame's client area on the screen, then a click on History, which shows its white lists.
    const std::regex corner(R"(Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+))");
    std::smatch match;
    std::string info;
    ASSERT_TRUE(Eventually(
        [&]
        {
            info = display.Run("xwininfo -name 'Tolvane - Scribent'");
            return std::regex_search(info, match, corner);
        }))
        << info;
    const int left = std::stoi(match[1].str());
    const int top = std::stoi(match[2].str());
    const std::filesystem::path shot = m_root / "screen.png";
    // Below Home's text its grey background; History's lists are white there.
    const auto screenShows = [&](QRgb colour)
    {
        display.Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
        const QImage image(QString::fromStdString(shot.string()));
        return !image.isNull() && image.pixel(left + 400, top + 450) == colour;
    };
    const auto historyShown = [&] { return screenShows(qRgb(255, 255, 255)); };
    ASSERT_TRUE(Eventually([&] { return screenShows(qRgb(247, 247, 247)); }));
    display.Run("xdotool mousemove " + std::to_string(left + 146) + " " + std::to_string(top + 560) +
                " click 1");
    ASSERT_TRUE(Eventually(historyShown));

    // Freed: an analyzer is served while History stays on the screen.
    ::close(std::exchange(holder, -1));
    AnalyzerSimulator analyzer;
    EXPECT_TRUE(Eventually(
        [&]
        {
            analyzer.Disconnect();
            return analyzer.Connect(port, std::chrono::milliseconds(200)) && analyzer.Enquire() == lis::ACK;
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(historyShown());
    EXPECT_TRUE(
        Eventually([&] { return program.Output().find("analyzers connect to") != std::string::npos; }))
        << program.Output();

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(20)), 0);
}
} // namespace
