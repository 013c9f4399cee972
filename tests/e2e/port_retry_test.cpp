// The whole program started while another holds its port: it takes the port once freed, whatever
// screen is shown.
#include "tests/lis/TcpTestSupport.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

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
    auto holder = std::make_unique<tcp_test::PortHolder>();
    const std::uint16_t port = holder->Port();
    ASSERT_NE(port, 0);
    program.WriteSettings({{"PortNumberIP", std::to_string(port)}});
    program.CaptureOutput();

    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(program.Start(display.Name()));
    EXPECT_TRUE(
        Eventually([&] { return program.Output().find("cannot listen on port") != std::string::npos; }))
        << program.Output();

    // The frame's client area on the screen (no window manager moves it), then a click on
    // History, which shows its white lists.
    int left = 0;
    int top = 0;
    ASSERT_TRUE(Eventually(
        [&]
        {
            const std::string geometry =
                display.Run("xdotool search --name 'Tolvane - Scribent' getwindowgeometry --shell");
            return std::sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d", &left, &top) == 2;
        }));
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
    holder.reset();
    AnalyzerSimulator analyzer;
    EXPECT_TRUE(Eventually(
        [&]
        {
            analyzer.Disconnect();
            return analyzer.Connect(port, std::chrono::milliseconds(200)) && analyzer.Enquire() == lis::ACK;
        }));
    EXPECT_TRUE(historyShown());
    EXPECT_TRUE(
        Eventually([&] { return program.Output().find("analyzers connect to") != std::string::npos; }))
        << program.Output();

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}
} // namespace
