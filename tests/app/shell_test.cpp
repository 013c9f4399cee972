/*
 * Starts the whole application in this process and checks its shell: the order in which start-up
 * builds, and closing tears down, the settings store, the log sink, the instrument main window and
 * the views; the fixed 800 by 600 frame and its view grid; and how an over-long printer name or
 * line reaches standard output and the log. A probe view records the core's state in globals when
 * it is built and destroyed, and ShellTest zeroes them before each start. Further tests cover the
 * server view's first resize and FormExecutablePath.
 */
#include "app/CertificateView.h"
#include "app/HistoryView.h"
#include "app/InstrumentPaneView.h"
#include "app/KeyboardView.h"
#include "app/LisLogView.h"
#include "app/ServerApp.h"
#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/SettingsStore.h"
#include "lis/ResultServer.h"
#include "platform/Printing.h"
#include "platform/Profile.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/StandardOutputFile.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/tools/ViewBackground.h"
#include "ui/InstrumentMain.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// What the core looked like when the probe view was built and when it went.
struct CoreState
{
    // True while CurrentSettingsInterface points at a store.
    bool store = false;
    // True while CurrentLogInterface returns a sink.
    bool logSink = false;
    // How many instrument main windows GetInstrumentMainList holds.
    size_t mainWindows = 0;
    // Defaulted so EXPECT_EQ can compare whole snapshots such as CoreState{true, false, 1}.
    bool operator==(const CoreState&) const = default;
};
// Globals, because the probe is built and destroyed by the application, not by the test, which
// reads them afterwards.
CoreState StateAtBuild;
CoreState StateAtDestroy;
int ProbeBuilds = 0;

// Snapshot of the three pieces of core state as they are at the moment of the call.
CoreState CoreNow()
{
    return {CurrentSettingsInterface.load() != nullptr, CurrentLogInterface() != nullptr,
            GetInstrumentMainList().size()};
}

// A view with no behaviour of its own: it only counts its builds and snapshots the core when built
// and when destroyed.
class CProbeView : public CInstrumentViewInterface
{
public:
    CProbeView(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule, CLogClient* logClient)
        : CInstrumentViewInterface(host, opticsModule, logClient, "Probe")
    {
        ++ProbeBuilds;
        StateAtBuild = CoreNow();
    }
    // Taken while the view dies, so it shows what still exists at that point of the close.
    ~CProbeView() override { StateAtDestroy = CoreNow(); }
};
// The probe's functor and item at namespace scope; the test expects the started application to
// build exactly one probe.
CViewFunctor ProbeViewFunctor;
TInstrumentViewItem<CProbeView> ProbeItem(&ProbeViewFunctor);

class ShellTest : public InProcessAppTest
{
protected:
    void SetUp() override
    {
        // Every application this process started before built the probe too.
        ProbeBuilds = 0;
        // Reset before the base start, so the counts and snapshots come only from the application
        // this test starts.
        StateAtBuild = StateAtDestroy = CoreState();
        InProcessAppTest::SetUp();
        // With a failed start there is no main window to look up.
        if (HasFatalFailure())
            return;
        // The active view and the window text are reached through CMainFrame, so any other main
        // window type fails here.
        frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
    }

    CMainFrame* frame = nullptr;
};

TEST_F(ShellTest, StartUpBuildsTheCoreInOrderAndShutdownTearsItDownInOrder)
{
    // Views are built by the main window, after the store and the log sink exist.
    EXPECT_EQ(ProbeBuilds, 1);
    // While views are built the store and the log sink exist, but no instrument main is listed
    // yet.
    EXPECT_EQ(StateAtBuild, (CoreState{true, true, 0}));
    EXPECT_NE(GetPaneView(), nullptr);
    ASSERT_EQ(GetInstrumentMainList().size(), 1u);
    CInstrumentMain* main = GetInstrumentMainList()[0];
    // Main takes 500; the views below are expected to take ids above it, in the order listed.
    EXPECT_EQ(main->GetControlId(), 500);
    EXPECT_EQ(main->GetParent(), frame->GetActiveView());

    // The application's views in their order, from control id 501 on.
    const std::pair<CViewFunctor*, const char*> views[] = {
        {&HistoryViewFunctor, "ScribentHistory"}, {&HomeViewFunctor, "ScribentHome"},
        {&SetupViewFunctor, "ScribentSetup"},     {&CertificateViewFunctor, "Certificate"},
        {&LisLogViewFunctor, "LisExport"},        {&KeyboardViewFunctor, "KeyBoard"},
        {&LabInfoViewFunctor, "Setup"},           {&RegionViewFunctor, "Setup"}};
    // Starts at the main's id, so the first view must also lie above 500.
    int previousId = 500;
    for (const auto& [functor, key] : views)
    {
        ASSERT_NE(functor->GetTarget(), nullptr) << key;
        // Both "Setup" entries are expected to resolve to the Setup view's own target, so they are
        // left out of the key and id-order checks.
        if (std::string(key) == "Setup")
            EXPECT_EQ(functor->GetTarget(), SetupViewFunctor.GetTarget());
        else
        {
            EXPECT_EQ(functor->GetTarget()->GetViewKey(), key);
            // Strictly greater: two views sharing an id, or out of order, fail here.
            EXPECT_GT(functor->GetTarget()->GetControlId(), previousId) << key;
            previousId = functor->GetTarget()->GetControlId();
        }
    }
    // Home is the current view after start-up; Setup exists but is hidden.
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), HomeViewFunctor.GetTarget());
    EXPECT_TRUE(HomeViewFunctor.GetTarget()->IsWindowVisible());
    EXPECT_FALSE(SetupViewFunctor.GetTarget()->IsWindowVisible());
    // Showing Home started the result server on the stored port.
    ASSERT_NE(CurrentScribentSystem.load(), nullptr);
    // port is the one the fixture stored in the profile.
    EXPECT_EQ(CurrentScribentSystem.load()->GetListeningPort(), port);

    // Closing: the log sink goes before the views, the store after them.
    frame->SendMessage(WM_CLOSE);
    // WM_CLOSE runs the whole shutdown synchronously, so the checks below see the finished
    // teardown.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    // When the probe died the store still existed, the log sink was gone and the main was still
    // listed.
    EXPECT_EQ(StateAtDestroy, (CoreState{true, false, 1}));
    EXPECT_EQ(GetPaneView(), nullptr);
    // After the close nothing of the core remains.
    EXPECT_EQ(CoreNow(), (CoreState{false, false, 0}));
    EXPECT_EQ(CurrentScribentSystem.load(), nullptr);
}

TEST_F(ShellTest, TheMainWindowIsAFixedFrameWithTheHomeViewFillingIt)
{
    EXPECT_EQ(frame->GetWindowText(), "Tolvane - Scribent");
    QWidget* widget = frame->GetWidget();
    // Both bounds equal mean the user cannot resize the frame.
    EXPECT_EQ(widget->size(), QSize(800, 600));
    EXPECT_EQ(widget->minimumSize(), widget->maximumSize());
    EXPECT_FALSE(widget->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The frame's own style matches: no sizing border, no maximize box.
    EXPECT_FALSE(frame->GetStyle() & (WS_THICKFRAME | WS_MAXIMIZEBOX));

    RECT client;
    GetInstrumentMainList()[0]->GetClientRect(&client);
    EXPECT_EQ(client, (RECT{0, 0, 800, 600}));
    // Margins of 20 on each side of 800 leave 760 wide; header and footer take 80 each of 600,
    // leaving the content 440 high.
    EXPECT_EQ(ViewGrid.HeaderRect, (RECT{20, 0, 780, 80}));
    EXPECT_EQ(ViewGrid.FooterRect, (RECT{20, 520, 780, 600}));
    EXPECT_EQ(ViewGrid.ContentRect, (RECT{20, 80, 780, 520}));
    // 440 / 8 = 55 and 760 / 10 = 76, the units the content rect gives.
    EXPECT_EQ(ViewGrid.RowUnit, 55);
    EXPECT_EQ(ViewGrid.ColumnUnit, 76);

    // The Home view's even light grey shows around its grid.
    const QImage shot = widget->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(800, 600));
    // Every sampled background point must be the uniform grey 247, with its coordinates in the
    // failure message.
    for (const QPoint p : ViewBackgroundPoints(800, 600))
        EXPECT_EQ(shot.pixel(p), qRgb(247, 247, 247)) << p.x() << "," << p.y();
}

TEST_F(ShellTest, EverySizeChangeOfTheViewResizesTheMainWindowAndItsGrid)
{
    CView* view = frame->GetActiveView();
    // Resizing only the frame's active view is expected to carry through to the main window and
    // the Home view.
    view->MoveWindow(0, 0, 640, 480);
    RECT client;
    GetInstrumentMainList()[0]->GetClientRect(&client);
    EXPECT_EQ(client, (RECT{0, 0, 640, 480}));
    HomeViewFunctor.GetTarget()->GetClientRect(&client);
    EXPECT_EQ(client, (RECT{0, 0, 640, 480}));
    // 640 wide less 20 on each side leaves 600; header and footer of 64 each at 480 leave content
    // from 64 to 416, 352 high.
    EXPECT_EQ(ViewGrid.ContentRect, (RECT{20, 64, 620, 416}));
    // 352 / 8 = 44.
    EXPECT_EQ(ViewGrid.RowUnit, 44);
}

// The profile's printer name may be megabytes: what the start says on standard output and in the
// log names its start, tells its length and keeps the words after it, in a bounded line.
class LongPrinterNameTest : public InProcessAppTest
{
protected:
    // Runs before the application starts, so the profile holds the long name and the capture is in
    // place for what start-up prints.
    void StoreSettings() override
    {
        WriteProfileString("Scribent", "SelectedPrinter", printer);
        m_output = std::make_unique<StandardOutputFile>();
    }
    void TearDown() override
    {
        // The capture is released before the fixture's own teardown runs.
        m_output.reset();
        InProcessAppTest::TearDown();
    }
    // What the start said on standard output.
    std::string TakeOutput() { return m_output->Take(); }

    // 11 characters of "Front desk " plus 2 MiB of 'x', 2097163 in all.
    const std::string printer = "Front desk " + std::string(2 * 1024 * 1024, 'x');
    std::unique_ptr<StandardOutputFile> m_output;
};

TEST_F(LongPrinterNameTest, TheStartNamesThePrinterInABoundedLine)
{
    const std::string said = TakeOutput();
    // The quote and the name's first words, which the bounded line must keep.
    const std::string named = "\"Front desk xxx";
    // Example: "...\" (2097163 characters)", the marker the cut is expected to carry.
    const std::string length = "...\" (" + std::to_string(printer.size()) + " characters)";
    std::vector<std::string> lines;
    // Splits on '\n'; any final piece without a line break is not looked at.
    for (std::size_t from = 0, end; (end = said.find('\n', from)) != std::string::npos; from = end + 1)
        if (const std::string line = said.substr(from, end - from); line.find(named) != std::string::npos)
            lines.push_back(line);
    // Exactly one line names the printer; failure messages show only the first 300 characters.
    ASSERT_EQ(lines.size(), 1u) << said.substr(0, 300);
    EXPECT_LE(lines[0].size(), MaxLoggedLineLength) << lines[0].substr(0, 300);
    EXPECT_NE(lines[0].find(length + ": "), std::string::npos) << lines[0].substr(0, 300);
    // The words after the name survive the cut whole.
    EXPECT_TRUE(lines[0].ends_with("; they wait for it. Choose a printer in Settings > Printer."))
        << lines[0].substr(lines[0].size() - std::min<std::size_t>(lines[0].size(), 200));

    const std::string log = FileText(ProgramLogFile());
    // The log's entry begins after a tab with "The chosen printer" followed by the quoted name.
    const std::size_t warning = log.find("\tThe chosen printer " + named);
    ASSERT_NE(warning, std::string::npos);
    // Takes the entry up to its line break to check its length alone.
    const std::string logged = log.substr(warning, log.find('\n', warning) - warning);
    EXPECT_LE(logged.size(), MaxLoggedLineLength);
    EXPECT_NE(logged.find(length + " cannot be used: "), std::string::npos) << logged.substr(0, 300);
}

// Whatever a line carries, standard output gets it as the log file does: one line in UTF-8, whole
// up to the log's bound, beyond it cut with its length told.
TEST(StandardOutput, ALineIsOneLineCutAtTheLogsBound)
{
    // 'C','a','f', Latin-1 0xE9 and a space are 5 bytes, so the input is exactly
    // MaxLoggedLineLength bytes and must not be cut.
    const std::string atBound = "Caf\xe9 " + std::string(MaxLoggedLineLength - 5, 'a');
    // 5 bytes before 2 MiB of 'b', 2097157 characters, with an embedded line break.
    const std::string longer = "Caf\xe9\n" + std::string(2 * 1024 * 1024, 'b');
    const struct
    {
        const char* what;
        std::string line;
        std::string said;
    } cases[] = {
        {"at the bound", atBound,
         "Scribent: Caf\xc3\xa9 " + std::string(MaxLoggedLineLength - 5, 'a') + "\n"},
        {"two megabytes with a line break", longer,
         "Scribent: Caf\xc3\xa9 " + std::string(MaxLoggedLineLength - 5, 'b') + "... (" +
             std::to_string(longer.size()) + " characters)\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StandardOutputFile output;
        // A client on the source "Scribent", whose name prefixes the line on standard output.
        CLogClient("Scribent").Tell(eLogMessage, c.line);
        const std::string said = output.Take();
        // Sizes first, and EXPECT_TRUE below, so a mismatch does not print megabytes.
        EXPECT_EQ(said.size(), c.said.size());
        EXPECT_TRUE(said == c.said) << said.substr(0, 100);
    }
}

class ServerViewTest : public UiTestFixture<TempProfileTest>
{
};

TEST_F(ServerViewTest, ASizeChangeBeforeTheFirstUpdateOnlyRecordsTheSize)
{
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "", 0, RECT{0, 0, 800, 600}, nullptr, 0));
    // Created with a parent frame but without any main or pane around it.
    auto* view = new CServerView; // deletes itself with its window
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 200}, &frame, 1));
    // Resized before any update has run.
    view->MoveWindow(0, 0, 400, 300);
    // The resize only records the new client size.
    EXPECT_EQ(view->GetClientRectangle(), (RECT{0, 0, 400, 300}));
    // The early resize builds neither a pane view nor an instrument main.
    EXPECT_EQ(GetPaneView(), nullptr);
    EXPECT_TRUE(GetInstrumentMainList().empty());
}

TEST(ExecutablePath, IsTheHelpPathCutAfterTheLastOccurrenceOfTheName)
{
    struct Case
    {
        const char* help;
        const char* name;
        const char* path;
    };
    // The name occurs in the folder too in the second case; the path is cut after the last
    // occurrence. An absent or empty name gives an empty path.
    const Case cases[] = {
        {"/opt/tools/scribent.HLP", "scribent", "/opt/tools/scribent"},
        {"/home/scribent/build/scribent.HLP", "scribent", "/home/scribent/build/scribent"},
        {"/opt/tools/other.HLP", "scribent", ""},
        {"/opt/tools/scribent.HLP", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormExecutablePath(c.help, c.name), c.path) << c.help;
}
} // namespace
