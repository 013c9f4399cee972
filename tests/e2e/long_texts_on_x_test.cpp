// The whole program on a private X display with texts at their real lengths: a queue that CUPS named
// after the printer's model refuses jobs and the print journal cannot be written, so Home has all
// of its lines at once. They stand apart, above the footer's buttons; Home shows the queue's name
// whole, broken over two lines, and Settings on its one line, cut in its middle. After a restart
// with printouts that still wait for that queue, Home shows why from its start. A profile's name of
// two megabytes shows on Home cut in its middle, and the program still ends when asked to.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/TextInk.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
const std::string ModelQueue = "Brother_HL_L2350DW_series_Front_Desk_Reception";
constexpr QRgb ValueGrey = qRgb(192, 192, 192);

// The footer's buttons: boxes outlined in ink, found by their top edges, runs of ink longer than
// any text makes, in the lowest quarter of the window.
std::vector<QRect> FooterButtons(const QImage& window)
{
    const int longRun = window.width() / 8;
    for (int y = window.height() * 3 / 4; y < window.height(); ++y)
    {
        std::vector<QRect> boxes;
        for (int x = 0; x < window.width();)
        {
            int end = x;
            while (end < window.width() && IsInk(window.pixel(end, y)))
                ++end;
            if (end - x >= longRun)
            {
                int bottom = y;
                while (bottom + 1 < window.height() && IsInk(window.pixel(x, bottom + 1)))
                    ++bottom;
                boxes.emplace_back(QPoint(x, y), QPoint(end - 1, bottom));
            }
            x = end + 1;
        }
        if (!boxes.empty())
            return boxes;
    }
    return {};
}

class LongTextsOnXTest : public LabProgramTest
{
protected:
    // The program's window as the screen shows it now; null when it cannot be grabbed.
    QImage Window(const VirtualDisplay& display, int left, int top)
    {
        const std::filesystem::path shot = program.ConfigFolder() / "screen.png";
        display.Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
        const QImage screen(QString::fromStdString(shot.string()));
        return screen.isNull() ? screen : screen.copy(left, top, 800, 600);
    }

    // Home's lines above its footer's buttons, once it has at least `lines` of them and its three
    // buttons; what it has at the time-out otherwise. Saves the last look under `name`.
    std::vector<std::pair<int, int>> HomeLines(const VirtualDisplay& display, int left, int top,
                                               std::size_t lines, const std::string& name, QImage& home,
                                               std::vector<QRect>& buttons)
    {
        std::vector<std::pair<int, int>> found;
        Eventually(
            [&]
            {
                home = Window(display, left, top);
                if (home.isNull())
                    return false;
                buttons = FooterButtons(home);
                found = buttons.empty() ? found : TextLineBands(home.copy(0, 0, 800, buttons.front().top()));
                return buttons.size() == 3 && found.size() >= lines;
            });
        QDir().mkpath(SCRIBENT_UI_PNGS);
        home.save(QString::fromStdString(std::string(SCRIBENT_UI_PNGS "/") + name));
        return found;
    }

    // An analyzer sends one result, whose printout waits for the printer, as the log says.
    void SendAResultThatWaits()
    {
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        ASSERT_TRUE(analyzer.SendMessage(ExampleRecordsFor("Night1", "S1")));
        analyzer.Disconnect();
        ASSERT_TRUE(
            Eventually([&] { return FileText(LogFile()).find(" waits for printer ") != std::string::npos; }))
            << FileText(LogFile());
    }

    // Printing on the long-named queue, which refuses jobs.
    void ChooseTheLongQueueRefusingJobs()
    {
        ASSERT_TRUE(Cups().AddQueue(ModelQueue)) << Cups().Error();
        ASSERT_TRUE(Cups().Admin({"cupsreject", ModelQueue}));
        program.WriteSettings(
            {{"SelectedPrinter", ModelQueue}, {"AutoPrint", "1"}, {"PortNumberIP", std::to_string(port)}});
    }
};

TEST_F(LongTextsOnXTest, HomeShowsALongQueueNameWholeSettingsCutInItsMiddleEveryLineAboveTheFooter)
{
    if (const std::string missing = VirtualDisplay::UnavailableForClicks(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_NO_FATAL_FAILURE(ChooseTheLongQueueRefusingJobs());
    // A full disk for the print journal, as a shell's `ulimit -f 32` makes one; the log stays below.
    program.SetSoftLimit(RLIMIT_FSIZE, 32 * 1024);
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(program.Start(display.Name()));

    // Results, each sent until the program takes it, until it answers "not ready".
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
    AnalyzerSimulator::Delivery delivery = AnalyzerSimulator::Delivery::Acknowledged;
    for (int patient = 1; delivery == AnalyzerSimulator::Delivery::Acknowledged && patient <= 2000; ++patient)
        delivery =
            analyzer.Deliver(ExampleRecordsFor("L" + std::to_string(patient), "S" + std::to_string(patient)));
    ASSERT_NE(delivery, AnalyzerSimulator::Delivery::Acknowledged) << "the journal never filled";
    ASSERT_NE(delivery, AnalyzerSimulator::Delivery::Lost);

    int left = 0;
    int top = 0;
    ASSERT_TRUE(display.FindProgramFrame(left, top));

    // Home within its next second: the server's three lines, at least three of the printouts that
    // wait (the queue's name broken over two, the reason after its end) and two of the refusal, each
    // a band of its own: lines that stood over each other would run into one. Without the refusal
    // there are seven at most.
    QImage home;
    std::vector<QRect> buttons;
    const std::vector<std::pair<int, int>> lines =
        HomeLines(display, left, top, 8, "program-long-queue-home-on-x.png", home, buttons);
    ASSERT_TRUE(buttons.size() == 3 && lines.size() >= 8)
        << buttons.size() << " buttons, " << lines.size() << " lines";
    // Nothing under the buttons shows beside them.
    const QImage footer = home.copy(0, buttons.front().top(), 800, buttons.front().height());
    int beside = 0;
    for (int y = 0; y < footer.height(); ++y)
        for (int x = 0; x < footer.width(); ++x)
        {
            bool inButton = false;
            for (const QRect& button : buttons)
                inButton = inButton || (x >= button.left() && x <= button.right());
            beside += !inButton && IsInk(footer.pixel(x, y)) ? 1 : 0;
        }
    EXPECT_EQ(beside, 0) << "ink between the footer's buttons";
    // The queue's name shows whole: nothing in the window's outer columns, no line cut.
    EXPECT_EQ(InkIn(home, QRect(0, 0, 3, buttons.front().top())), 0);
    EXPECT_EQ(InkIn(home, QRect(797, 0, 3, buttons.front().top())), 0);
    EXPECT_EQ(MarkedLines(home.copy(0, 0, 800, buttons.front().top())), 0);

    // Settings shows the queue in its Printer row on one line, its both ends inside the row and the
    // mark between them.
    const QRect settings = buttons[1];
    display.Run("xdotool mousemove " + std::to_string(left + settings.center().x()) + " " +
                std::to_string(top + settings.center().y()) + " click 1");
    QImage setup;
    ASSERT_TRUE(Eventually(
        [&]
        {
            setup = Window(display, left, top);
            if (setup.isNull())
                return false;
            int grey = 0;
            for (int x = setup.width() / 2; x < setup.width(); ++x)
                grey += setup.pixel(x, 200) == ValueGrey ? 1 : 0;
            return grey > setup.width() / 8;
        }))
        << "Settings did not open";
    setup.save(SCRIBENT_UI_PNGS "/program-long-queue-setup-on-x.png");
    // The Printer row's value: the grey box around the window's row 200, which its text crosses; its
    // left edge is left of the text, its right edge is found on its first row, above the text.
    int valueLeft = setup.width() - 50;
    while (valueLeft > 0 && setup.pixel(valueLeft - 1, 200) != qRgb(247, 247, 247))
        --valueLeft;
    int valueTop = 200;
    while (valueTop > 0 && setup.pixel(valueLeft + 1, valueTop - 1) == ValueGrey)
        --valueTop;
    int valueBottom = 200;
    while (valueBottom + 1 < setup.height() && setup.pixel(valueLeft + 1, valueBottom + 1) == ValueGrey)
        ++valueBottom;
    int valueRight = valueLeft + 1;
    while (valueRight + 1 < setup.width() && setup.pixel(valueRight + 1, valueTop) == ValueGrey)
        ++valueRight;
    const QImage printer = setup.copy(QRect(QPoint(valueLeft, valueTop), QPoint(valueRight, valueBottom)));
    ASSERT_EQ(TextLineBands(printer).size(), 1u);
    EXPECT_EQ(InkIn(printer, QRect(0, 0, 3, printer.height())), 0);
    EXPECT_EQ(InkIn(printer, QRect(printer.width() - 3, 0, 3, printer.height())), 0);
    EXPECT_EQ(MarkedLines(printer), 0);

    analyzer.Disconnect();
    ASSERT_TRUE(program.ChangeSoftLimit(RLIMIT_FSIZE, RLIM_INFINITY));
    End();
}

// The program ends while a result waits for the refusing queue and starts again on the display:
// the print queue learns of the refusal as Home first shows, before the window has its size. Home
// shows the server's three lines and the wait's three, the name whole over two and the reason after
// it, without being shown again.
TEST_F(LongTextsOnXTest, AfterARestartHomeShowsWhyThePrintoutsStillWait)
{
    if (const std::string missing = VirtualDisplay::Unavailable(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_NO_FATAL_FAILURE(ChooseTheLongQueueRefusingJobs());
    ASSERT_TRUE(program.Start());
    ASSERT_NO_FATAL_FAILURE(SendAResultThatWaits());
    End();

    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(program.Start(display.Name()));
    int left = 0;
    int top = 0;
    ASSERT_TRUE(display.FindProgramFrame(left, top));
    QImage home;
    std::vector<QRect> buttons;
    const std::vector<std::pair<int, int>> lines =
        HomeLines(display, left, top, 6, "program-restart-long-queue-home-on-x.png", home, buttons);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(lines.size(), 6u) << "three of the server, three of the printouts that wait";
    EXPECT_EQ(MarkedLines(home.copy(0, 0, 800, buttons.front().top())), 0);
    End();
}

// A profile that names a printer of two megabytes, which the print system does not know: the result
// waits, and Home's lines about it fill the room above the footer, the name cut in its middle (no
// line cut at its end or at the window's edges). The program ends when asked to.
TEST_F(LongTextsOnXTest, AProfilesTwoMegabytePrinterNameShowsOnHomeCutInItsMiddle)
{
    if (const std::string missing = VirtualDisplay::Unavailable(); !missing.empty())
        GTEST_SKIP() << missing;
    program.WriteSettings({{"SelectedPrinter", "Clinic-" + std::string(2 * 1024 * 1024, 'x') + "-West"},
                           {"AutoPrint", "1"},
                           {"PortNumberIP", std::to_string(port)}});
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(program.Start(display.Name()));
    ASSERT_NO_FATAL_FAILURE(SendAResultThatWaits());
    int left = 0;
    int top = 0;
    ASSERT_TRUE(display.FindProgramFrame(left, top));
    // The server's three lines, the count's, and more than one of the name's.
    QImage home;
    std::vector<QRect> buttons;
    const std::vector<std::pair<int, int>> lines =
        HomeLines(display, left, top, 6, "program-two-megabyte-printer-home-on-x.png", home, buttons);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_GE(lines.size(), 6u);
    const QImage above = home.copy(0, 0, 800, buttons.front().top());
    EXPECT_EQ(MarkedLines(above), 0);
    EXPECT_EQ(InkIn(home, QRect(0, 0, 3, buttons.front().top())), 0);
    EXPECT_EQ(InkIn(home, QRect(797, 0, 3, buttons.front().top())), 0);
    End();
}
} // namespace
