// The whole program on an X display with one of its dialogs open, opened by clicks as a user opens
// it: a signal ends the dialog as cancelled and then the program as it always ends; and the printer
// dialog when the print system hangs.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <QDir>
#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using ::testing::HasSubstr;

namespace
{
// A point of the window's client area.
struct ClickAt
{
    int x;
    int y;
};

constexpr ClickAt HomeHistory{146, 560};
constexpr ClickAt HomeSettings{400, 560};
constexpr ClickAt HomeLisLog{652, 560};
constexpr ClickAt HistoryExport{305, 560};
constexpr ClickAt LisLogSave{400, 560};
constexpr ClickAt SetupPrintNewResults{215, 147};
constexpr ClickAt SetupPrinter{215, 200};
// The save dialog lies in the middle of the window.
constexpr ClickAt SaveDialogFileName{388, 412};
// Away from where Settings was clicked, so the two clicks never make a double click.
constexpr ClickAt SetupDone{460, 545};

// A click and the colour that shows where the screen it opens differs from Home: the lists of
// History and the LIS log are white, Setup's value fields the pressable grey.
struct Step
{
    ClickAt at;
    ClickAt probe;
    QRgb shows;
};
constexpr Step ToHistory{HomeHistory, {400, 300}, qRgb(255, 255, 255)};
constexpr Step ToLisLog{HomeLisLog, {400, 300}, qRgb(255, 255, 255)};
constexpr Step ToSetup{HomeSettings, {420, 95}, qRgb(192, 192, 192)};
constexpr QRgb HomeGrey = qRgb(247, 247, 247);

// The program on a private X display, printing on a private scheduler's queue "lab", its log in a
// state folder of the test's own.
class ProgramOnXTest : public PrivateCupsTest
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "Qt's X11 event thread is not built with ThreadSanitizer, which reports Qt's own "
                        "hand-over of events";
#endif
        if (const std::string missing = VirtualDisplay::Unavailable(); !missing.empty())
            GTEST_SKIP() << missing;
        if (Shell("command -v xdotool").empty())
            GTEST_SKIP() << "xdotool is missing (tools/bootstrap installs it)";
        PrivateCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Cups().AddQueue("lab")) << Cups().Error();
        m_state = MakeTemporaryFolder("scribent-state-");
        ASSERT_FALSE(m_state.empty());
        m_stateHome.emplace("XDG_STATE_HOME", m_state.string());
        port = FreeTcpPort();
        ASSERT_NE(port, 0);
        // New results are printed unless told otherwise.
        program.WriteSettings({{"SelectedPrinter", "lab"}, {"PortNumberIP", std::to_string(port)}});
        display.emplace();
        ASSERT_TRUE(display->Ready());
    }

    void TearDown() override
    {
        if (m_cups)
            Cups().Freeze(false);
        display.reset();
        m_stateHome.reset();
        if (!m_state.empty())
            std::filesystem::remove_all(m_state);
        PrivateCupsTest::TearDown();
    }

    // Starts the program and finds its window on the display.
    void StartProgram(const std::string& home = {})
    {
        {
            std::optional<ScopedEnvironment> homeVariable;
            if (!home.empty())
                homeVariable.emplace("HOME", home);
            ASSERT_TRUE(program.Start(display->Name()));
        }
        const std::regex frame(R"rx("Tolvane - Scribent":.*\s800x600\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))rx");
        std::smatch match;
        std::string tree;
        // A start under the sanitizers on a busy machine takes its time.
        ASSERT_TRUE(Eventually(
            [&]
            {
                tree = display->Run("xwininfo -root -tree");
                return std::regex_search(tree, match, frame);
            }))
            << tree;
        m_left = std::stoi(match[1].str());
        m_top = std::stoi(match[2].str());
        ASSERT_TRUE(program.WaitUntilReady());
    }

    void Click(ClickAt at) const
    {
        display->Run("xdotool mousemove " + std::to_string(m_left + at.x) + " " +
                     std::to_string(m_top + at.y) + " click 1");
    }

    // Whether a top-level window with this title is on the screen (made is not enough).
    bool WindowShown(const std::string& title) const
    {
        return display->Run("xwininfo -name '" + title + "'").find("IsViewable") != std::string::npos;
    }

    // The screen, kept for looking at; null when it cannot be taken.
    QImage Screen(const std::string& name) const
    {
        const std::filesystem::path shot = m_state / "screen.png";
        display->Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
        QImage image(QString::fromStdString(shot.string()));
        QDir().mkpath(SCRIBENT_UI_PNGS);
        image.save(QString::fromStdString(std::string(SCRIBENT_UI_PNGS) + "/" + name + ".png"));
        return image;
    }

    // The pixel of the window's client area on the screen.
    QRgb WindowPixel(const QImage& screen, ClickAt at) const
    {
        return screen.pixel(m_left + at.x, m_top + at.y);
    }

    std::filesystem::path LogFile() const
    {
        return m_state / "scribent" / "scribent.log";
    }

    // A result the printer does not take, so that it waits for the printer when the program ends.
    void SendAWaitingResult()
    {
        ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"})) << Cups().Error();
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        ASSERT_TRUE(analyzer.SendMessage(ExampleRecords));
    }

    ScribentProcess program;
    std::uint16_t port = 0;
    std::optional<VirtualDisplay> display;
    std::filesystem::path m_state;
    std::optional<ScopedEnvironment> m_stateHome;
    int m_left = 0;
    int m_top = 0;
};

// A dialog the program opens, how a user opens it from Home, and the signal that ends the program.
struct OpenDialog
{
    const char* name;
    // The screen the dialog is opened from, and the click that opens it there.
    Step screen;
    ClickAt opens;
    // Typed into the dialog opened by the clicks, to open the next one; empty for none.
    std::string typed;
    // The title of the dialog's window.
    std::string title;
    int signal;
    // The user's home folder, where the save dialog opens; the scheduler's folder when empty.
    std::string home;
    // The print system hangs.
    bool frozen = false;
};

void PrintTo(const OpenDialog& dialog, std::ostream* out)
{
    *out << dialog.name;
}

class DialogOpenAtTheEnd : public ProgramOnXTest, public ::testing::WithParamInterface<OpenDialog>
{
};

TEST_P(DialogOpenAtTheEnd, EndsTheDialogAsCancelledThenThePrograms)
{
    const OpenDialog& dialog = GetParam();
    StartProgram(dialog.home);
    ASSERT_FALSE(HasFatalFailure());
    SendAWaitingResult();
    ASSERT_FALSE(HasFatalFailure());
    if (dialog.frozen)
        Cups().Freeze(true);
    Click(dialog.screen.at);
    ASSERT_TRUE(Eventually(
        [&] { return WindowPixel(Screen("program-screen"), dialog.screen.probe) == dialog.screen.shows; }));
    Click(dialog.opens);
    if (!dialog.typed.empty())
    {
        ASSERT_TRUE(Eventually([&] { return WindowShown("Save As"); }));
        // Into its file name field: without a window manager, keys go to the window under the mouse.
        Click(SaveDialogFileName);
        display->Run("xdotool type --delay 20 '" + dialog.typed + "'");
        Screen(std::string("program-") + dialog.name + "-typed");
        display->Run("xdotool key Return");
    }
    ASSERT_TRUE(Eventually([&] { return WindowShown(dialog.title); }))
        << display->Run("xwininfo -root -tree");
    Screen(std::string("program-") + dialog.name + "-open");

    const std::uintmax_t logged = std::filesystem::file_size(LogFile());
    ASSERT_TRUE(program.Signal(dialog.signal));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
    // The result still waiting is kept for the next start, as the ordinary end keeps it.
    const std::string atTheEnd = FileText(LogFile()).substr(logged);
    EXPECT_THAT(atTheEnd, HasSubstr("Printouts kept for the next start: 1, waiting for printer"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialogOpenAtTheEnd,
    ::testing::Values(OpenDialog{"ExportSaveDialog", ToHistory, HistoryExport, "", "Save As", SIGTERM, ""},
                      OpenDialog{"LisLogSaveDialog", ToLisLog, LisLogSave, "", "Save As", SIGINT, ""},
                      OpenDialog{"PrintDialog", ToSetup, SetupPrinter, "", "Print", SIGTERM, ""},
                      // Nothing can be written in /sys, which a message box says. (Typed as a whole
                      // path, the folder's completion list would take the keys.)
                      OpenDialog{"ExportNotWrittenBox", ToHistory, HistoryExport, "scribent.dsv",
                                 "Could not write to file", SIGINT, "/sys"},
                      OpenDialog{"PrintSystemHangsBox", ToSetup, SetupPrinter, "", "Printer", SIGTERM, "",
                                 true}),
    [](const ::testing::TestParamInfo<OpenDialog>& info) { return std::string(info.param.name); });

// Settings > Printer with the print system hung: a message says so within moments instead of the
// print dialog, and the window answers clicks while the print system still hangs, during the
// question as after it.
TEST_F(ProgramOnXTest, APrintSystemThatHangsIsToldOfInsteadOfThePrintDialog)
{
    StartProgram();
    ASSERT_FALSE(HasFatalFailure());
    Cups().Freeze(true);
    Click(ToSetup.at);
    QImage setup;
    ASSERT_TRUE(Eventually(
        [&]
        {
            setup = Screen("program-setup");
            return WindowPixel(setup, ToSetup.probe) == ToSetup.shows;
        }));
    // The value of "Print new results", beside its button.
    const QRect printNewResultsValue(m_left + 300, m_top + SetupPrintNewResults.y - 15, 300, 30);
    const auto clicked = std::chrono::steady_clock::now();
    Click(SetupPrinter);
    Click(SetupPrintNewResults);
    // The press is taken while the print system is still asked: it is stored before the message
    // comes (the question takes two seconds), and shown.
    bool storedBeforeTheMessage = false;
    ASSERT_TRUE(Eventually(
        [&]
        {
            if (program.SettingsText().find("AutoPrint=0") == std::string::npos)
                return false;
            storedBeforeTheMessage = !WindowShown("Printer");
            return true;
        }));
    EXPECT_TRUE(storedBeforeTheMessage);
    EXPECT_TRUE(Eventually(
        [&]
        {
            const QImage screen = Screen("program-setup-while-asking");
            return screen.copy(printNewResultsValue) != setup.copy(printNewResultsValue);
        }));
    ASSERT_TRUE(Eventually([&] { return WindowShown("Printer"); })) << display->Run("xwininfo -root -tree");
    // The bounded question takes two seconds; the dialog's own took a minute (half a minute leaves
    // a busy machine room).
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(30));
    EXPECT_FALSE(WindowShown("Print"));
    Screen("program-print-system-does-not-answer");
    EXPECT_THAT(FileText(LogFile()),
                HasSubstr("The print dialog was not opened: the print system does not answer"));

    display->Run("xdotool key Return");
    ASSERT_TRUE(Eventually([&] { return !WindowShown("Printer"); }));
    // Done returns Home while the print system still hangs: a window held by a request to it would
    // come back only when the request gives up, after ten seconds. A busy machine takes a second or
    // two to show Home.
    Click(SetupDone);
    EXPECT_TRUE(Eventually(
        [&] { return WindowPixel(Screen("program-home-after-message"), ToSetup.probe) == HomeGrey; }));

    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
}
} // namespace
