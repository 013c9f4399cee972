// The LIS log view: the traffic of a real session as rows, the row limit, auto scroll, Clear,
// Save with its file layout and its failures, the title colour and the footer by clicks.
#include "app/LisLogView.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "lis/LisInterpreter.h"
#include "lis/ResultServer.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Time.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/IntakeStandIn.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"

#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
using LogRow = std::array<std::string, 4>;

// Control bytes by name, written out here so the test does not lean on the program's own table.
std::string Named(const std::string& bytes)
{
    std::string text;
    for (const char c : bytes)
    {
        switch (c)
        {
        case lis::STX:
            text += "<STX>";
            break;
        case lis::ETX:
            text += "<ETX>";
            break;
        case lis::ENQ:
            text += "<ENQ>";
            break;
        case lis::ACK:
            text += "<ACK>";
            break;
        case lis::EOT:
            text += "<EOT>";
            break;
        case '\r':
            text += "<CR>";
            break;
        case '\n':
            text += "<LF>";
            break;
        default:
            text += c;
        }
    }
    return text;
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LisLogViewTest : public ViewTestFixture<CInstrumentViewDataExportInstance>
{
protected:
    // The list's font is the message font, as the program's view hands it to every view.
    LisLogViewTest() { messageFont = true; }

    void SetUp() override
    {
        ViewTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        view = MakeView();
        folder = MakeTemporaryFolder("scribent-lislog-");
        ASSERT_FALSE(folder.empty());
        previousDialog = SetFileDialogHandler(
            [this](const CFileDialogRequest& request, std::string& path)
            {
                dialogs.push_back(request);
                path = savePath;
                return savePath.empty() ? IDCANCEL : IDOK;
            });
        previousBox = SetCaptionedMessageBoxHandler(
            [this](const CMessageBoxRequest& request)
            {
                boxes.push_back(request);
                return IDOK;
            });
    }

    void TearDown() override
    {
        SetFileDialogHandler(previousDialog);
        SetCaptionedMessageBoxHandler(previousBox);
        ReleaseViews();
        // No stored return view or target may outlive the views of this test.
        LisLogViewFunctor.SetTarget(nullptr);
        HomeViewFunctor.SetTarget(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ViewTestFixture::TearDown();
    }

    std::unique_ptr<CInstrumentViewDataExportInstance> MakeView()
    {
        auto made = std::make_unique<CInstrumentViewDataExportInstance>(
            host.get(), &COpticsModuleDummy::Instance(), nullptr);
        made->CreateHiddenWindow();
        made->Show();
        return made;
    }

    int RowCount() { return view->list.list.GetItemCount(); }

    std::vector<LogRow> Rows()
    {
        std::vector<LogRow> rows;
        for (int row = 0; row < RowCount(); ++row)
        {
            LogRow cells;
            for (unsigned column = 0; column < 4; ++column)
                cells[column] = view->list.GetItemText(unsigned(row), column);
            rows.push_back(cells);
        }
        return rows;
    }

    // Waits on the user-interface thread until the posted events have become rows.
    bool WaitForRows(int count)
    {
        return ProcessEventsUntil([&] { return RowCount() >= count; });
    }

    bool WaitForRow(const std::string& dir, const std::string& txt)
    {
        return ProcessEventsUntil(
            [&]
            {
                for (const LogRow& row : Rows())
                    if (row[2] == dir && row[3] == txt)
                        return true;
                return false;
            });
    }

    // An event made at a fixed time, handed to the view as the informer would.
    void Raise(int kind, const std::string& text, std::uint32_t connection, std::int64_t time = FixedTime)
    {
        view->Update(CLisCom(true, kind, text, time, connection));
    }

    QTableView* Table() { return qobject_cast<QTableView*>(view->list.list.GetWidget()); }

    QImage Shot(CWnd& window)
    {
        ProcessPostedEvents();
        view->GetWidget()->repaint();
        return window.GetWidget()->grab().toImage();
    }

    // 5 March 2024, 07:08:09 UTC.
    static constexpr std::int64_t FixedTime = 1709622489;

    ScopedTimeZone zone{"UTC"};
    std::filesystem::path folder;
    std::string savePath;
    std::vector<CFileDialogRequest> dialogs;
    std::vector<CMessageBoxRequest> boxes;
    FileDialogHandler previousDialog;
    CaptionedMessageBoxHandler previousBox;
};

TEST_F(LisLogViewTest, OneSessionReadsAsTheTrafficOnTheWire)
{
    const std::int64_t start = CTime::GetCurrentTime().GetTime();
    CIntakeStandIn intake;
    CScribentSystem server(0);
    ASSERT_TRUE(server.Start());
    // No silence tick while the analyzer sends; the program's own exchange comes afterwards.
    server.SetTickInterval(60000);
    ASSERT_NE(server.GetListeningPort(), 0);

    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(server.GetListeningPort()));
    ASSERT_EQ(analyzer.Enquire(), lis::ACK);
    for (size_t i = 0; i < ExampleRecords.size(); ++i)
        ASSERT_EQ(analyzer.SendFrame(int((i + 1) % 8), ExampleRecords[i]), lis::ACK) << i;
    // The wait after EOT is a short one, so the queued Header, Query and Terminator go at once;
    // long enough still for the analyzer's answers to beat the link's time-outs on a busy machine.
    server.SetTickInterval(250);
    ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));
    const auto frames = analyzer.ReceiveTransmission(HangBound);
    ASSERT_TRUE(frames);
    ASSERT_EQ(*frames, (std::vector<std::string>{"H|\\^&\r", "Q|1|^^|||||\r", "L|1|N\r"}));
    ASSERT_TRUE(WaitForRow("SYS", "LINK DONE"));
    analyzer.Disconnect();
    ASSERT_TRUE(WaitForRow("SYS", "DISCONNECTED FROM INSTRUMENT"));
    const std::int64_t end = CTime::GetCurrentTime().GetTime();

    std::vector<std::pair<std::string, std::string>> expected = {
        {"SYS", "CONNECTED TO INSTRUMENT"}, {"IN", "<ENQ>"}, {"SYS", "ACCEPT LINK"}, {"OUT", "<ACK>"}};
    for (size_t i = 0; i < ExampleRecords.size(); ++i)
    {
        expected.push_back({"IN", Named(lis::MakeFrame(int((i + 1) % 8), ExampleRecords[i]))});
        expected.push_back({"OUT", "<ACK>"});
    }
    expected.push_back({"IN", "<EOT>"});
    expected.push_back({"SYS", "LINK DONE"});
    expected.push_back({"SYS", "ATTEMPT LINK UP"});
    expected.push_back({"OUT", "<ENQ>"});
    expected.push_back({"IN", "<ACK>"});
    expected.push_back({"SYS", "LINK UP ACCEPTED"});
    const char* own[] = {"H|\\^&\r", "Q|1|^^|||||\r", "L|1|N\r"};
    for (int i = 0; i < 3; ++i)
    {
        expected.push_back({"OUT", Named(lis::MakeFrame(i + 1, own[i]))});
        expected.push_back({"IN", "<ACK>"});
    }
    expected.push_back({"SYS", "LINK DONE"});
    expected.push_back({"OUT", "<EOT>"});
    expected.push_back({"SYS", "DISCONNECTED FROM INSTRUMENT"});

    const std::vector<LogRow> rows = Rows();
    std::vector<std::pair<std::string, std::string>> shown;
    for (const LogRow& row : rows)
    {
        shown.push_back({row[2], row[3]});
        EXPECT_EQ(row[1], "1");
        // The time of the event, as the LIS writes its dates.
        EXPECT_EQ(row[0].size(), 14u) << row[0];
        EXPECT_GE(row[0], LisTimeToText(start));
        EXPECT_LE(row[0], LisTimeToText(end));
    }
    EXPECT_EQ(shown, expected);
    // One frame written out, so the naming of the control bytes is plain to see.
    EXPECT_EQ(rows[4][3], "<STX>1H|\\^&|||Tolvane Analyzer^2.0^^A7|Dr Vet^Clinic^Main St 1^^Town^^N1^555 "
                          "0100^^mail^|||||USA^English<CR><ETX>" +
                              lis::Checksum("1" + ExampleRecords[0] + "\x03") + "<CR><LF>");

    // The newest row is in view.
    EXPECT_EQ(Table()->verticalScrollBar()->value(), Table()->verticalScrollBar()->maximum());
    SaveShot(Shot(*view), "lis-log-session");
}

TEST_F(LisLogViewTest, At800By600TheTimeRefAndDirShowWhole)
{
    Raise(LISCOM_STATUS, "CONNECTED TO INSTRUMENT", 1);
    Raise(LISCOM_RECEIVED,
          "\x02"
          "1H|\\^&|||Tolvane Analyzer^2.0^^A7\r\x03"
          "5C\r\n",
          12);
    Raise(LISCOM_SENT, "\x06", 12);
    ASSERT_TRUE(WaitForRows(3));
    // The list fills the content between the margins of an 800 x 600 window.
    ASSERT_EQ(Table()->width(), 760);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(ShownCellText(Table(), row, column), Rows()[row][column]) << row << ", " << column;
    SaveShot(Shot(*view), "lis-log-800x600");
}

TEST_F(LisLogViewTest, KeepsTheNewestThousandRowsAndScrollsOnlyWhileAutoScrollIsTicked)
{
    for (int i = 0; i < CInstrumentViewDataExport::MaxRows; ++i)
        Raise(LISCOM_RECEIVED, "e" + std::to_string(i), 1);
    ASSERT_TRUE(WaitForRows(1000));
    EXPECT_EQ(Table()->verticalScrollBar()->value(), Table()->verticalScrollBar()->maximum());
    ASSERT_GT(Table()->verticalScrollBar()->maximum(), 0);

    Raise(LISCOM_SENT, "e1000", 2);
    ASSERT_TRUE(WaitForRow("OUT", "e1000"));
    std::vector<LogRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front()[3], "e1");
    EXPECT_EQ(rows.back(), (LogRow{"20240305070809", "2", "OUT", "e1000"}));

    // Unticked by a click: new rows come without scrolling.
    QWidget* box = view->autoScroll.button.GetWidget();
    const QPoint tick(8, box->height() / 2);
    Click(box, tick);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->IsAutoScroll(); }));
    EXPECT_EQ(view->autoScroll.button.SendMessage(BM_GETCHECK), LRESULT(BST_UNCHECKED));
    Table()->verticalScrollBar()->setValue(0);
    Raise(LISCOM_TIMEOUT, "TIME OUT", 2);
    ASSERT_TRUE(WaitForRow("SYS", "TIME OUT"));
    ProcessPostedEvents();
    EXPECT_EQ(Table()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(RowCount(), 1000);
    EXPECT_EQ(Rows().front()[3], "e2");

    // Ticked again: the next row scrolls into view.
    Click(box, tick);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsAutoScroll(); }));
    EXPECT_EQ(view->autoScroll.button.SendMessage(BM_GETCHECK), LRESULT(BST_CHECKED));
    Raise(LISCOM_STATUS, "LINK DONE", 2);
    ASSERT_TRUE(WaitForRow("SYS", "LINK DONE"));
    ProcessPostedEvents();
    EXPECT_EQ(Table()->verticalScrollBar()->value(), Table()->verticalScrollBar()->maximum());
}

// The check box takes the strip under the list over its whole width, and all of it is its target:
// a touch far past the caption toggles auto scroll as one on the box does.
TEST_F(LisLogViewTest, TheAutoScrollStripTogglesWhereverItIsClicked)
{
    QWidget* box = view->autoScroll.button.GetWidget();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), Table()->width());
    const int middle = box->height() / 2;
    const QPoint points[] = {{box->width() - 2, middle}, {box->width() / 2, middle}, {box->width() - 1, 0}};
    bool ticked = true;
    for (const QPoint at : points)
    {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        ASSERT_EQ(view->IsAutoScroll(), ticked);
        Click(box, at);
        ticked = !ticked;
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->IsAutoScroll() == ticked; }));
        EXPECT_EQ(view->autoScroll.button.SendMessage(BM_GETCHECK),
                  LRESULT(ticked ? BST_CHECKED : BST_UNCHECKED));
    }
}

TEST_F(LisLogViewTest, WhileHiddenTheNewestThousandWaitAndAreListedWhenShown)
{
    Raise(LISCOM_STATUS, "CONNECTED TO INSTRUMENT", 1);
    ASSERT_TRUE(WaitForRows(1));

    view->Hide();
    for (int i = 0; i < 1500; ++i)
        Raise(LISCOM_RECEIVED, "h" + std::to_string(i), 1);
    ProcessPostedEvents();
    EXPECT_EQ(RowCount(), 1);

    // Listed before the view paints: the newest thousand, the oldest row pushed out.
    view->Show();
    std::vector<LogRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front()[3], "h500");
    EXPECT_EQ(rows.back()[3], "h1499");
    EXPECT_EQ(Table()->verticalScrollBar()->value(), Table()->verticalScrollBar()->maximum());

    Raise(LISCOM_SENT, "after", 1);
    ASSERT_TRUE(WaitForRow("OUT", "after"));
    EXPECT_EQ(Rows().front()[3], "h501");
}

TEST_F(LisLogViewTest, SaveWritesTheTitlesTheRuleAndEveryRowAndClearEmptiesTheList)
{
    Raise(LISCOM_RECEIVED,
          "\x02"
          "1H|\\^&\r\x03"
          "A1\r\n",
          3);
    Raise(LISCOM_TIMEOUT, "TIME OUT", 12);
    ASSERT_TRUE(WaitForRows(2));

    savePath = (folder / "log.txt").string();
    {
        const ScopedEnvironment home("HOME", folder.string());
        view->SendMessage(WM_COMMAND, view->save.GetControlId(), 0);
    }
    const std::string heading = "Time\tRef\tDir\tTxt\t\r\n" + std::string(75, '-') + "\r\n";
    EXPECT_EQ(ReadWholeFile(folder / "log.txt"),
              heading + "20240305070809\t3\tIN\t<STX>1H|\\^&<CR><ETX>A1<CR><LF>\t\r\n"
                        "20240305070809\t12\tSYS\tTIME OUT\t\r\n");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0].open);
    EXPECT_EQ(dialogs[0].defaultExtension, ".txt");
    EXPECT_EQ(dialogs[0].fileName, "");
    EXPECT_EQ(dialogs[0].folder, folder);
    EXPECT_EQ(dialogs[0].filter, "text files (*.txt)|*.txt|");
    EXPECT_EQ(dialogs[0].flags,
              OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES);
    EXPECT_TRUE(boxes.empty());

    // Clear, then Save over the same file: only the two heading lines are left.
    view->SendMessage(WM_COMMAND, view->clear.GetControlId(), 0);
    EXPECT_EQ(RowCount(), 0);
    view->SendMessage(WM_COMMAND, view->save.GetControlId(), 0);
    EXPECT_EQ(ReadWholeFile(folder / "log.txt"), heading);

    // Cancelled: nothing written, nothing shown.
    savePath.clear();
    view->SendMessage(WM_COMMAND, view->save.GetControlId(), 0);
    EXPECT_EQ(dialogs.size(), 3u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LisLogViewTest, TheListAndTheFileKeepEnglishTitlesInAnotherLanguage)
{
    const auto saved = LanguageSetting.Get();
    LanguageSetting.Set(FR);
    view = MakeView();
    EXPECT_EQ(view->clear.GetText(), "Effacer");
    EXPECT_EQ(view->save.GetText(), "Enregistrer");
    EXPECT_EQ(view->done.GetText(), "Ok");
    EXPECT_EQ(view->autoScroll.button.GetWindowText(), "Auto scroll");
    std::vector<std::string> columns;
    for (int column = 0; column < 4; ++column)
        columns.push_back(Table()->model()->headerData(column, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(columns, (std::vector<std::string>{"Time", "Ref", "Dir", "Txt"}));

    savePath = (folder / "fr.txt").string();
    view->SendMessage(WM_COMMAND, view->save.GetControlId(), 0);
    EXPECT_EQ(ReadWholeFile(folder / "fr.txt"), "Time\tRef\tDir\tTxt\t\r\n" + std::string(75, '-') + "\r\n");
    LanguageSetting.Set(saved);
}

TEST_F(LisLogViewTest, AFileThatCannotBeWrittenIsReportedAndNotLeftAsALog)
{
    for (int i = 0; i < 300; ++i)
        Raise(LISCOM_RECEIVED, std::string(200, 'x'), 1);
    ASSERT_TRUE(WaitForRows(300));
    struct Case
    {
        const char* what;
        std::string path;
        // Files may grow only this far, as on a full disk; 0 leaves the limit alone.
        std::size_t sizeLimit;
        // Why, as the log tells it beside the path.
        const char* reason;
    };
    const Case cases[] = {
        {"missing folder", (folder / "missing" / "log.txt").string(), 0, "No such file or directory"},
        {"a device", "/dev/full", 0, "it is no regular file but a device"},
        {"disk full half-way", (folder / "cut.txt").string(), 4096, "File too large"},
    };
    for (const Case& c : cases)
    {
        RecordingLogSink log;
        boxes.clear();
        savePath = c.path;
        {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit != 0)
                limit.emplace(c.sizeLimit);
            view->SendMessage(WM_COMMAND, view->save.GetControlId(), 0);
        }

        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, "Save") << c.what;
        EXPECT_EQ(boxes[0].caption, "Could not write to file") << c.what;
        EXPECT_EQ(boxes[0].type, MB_OK) << c.what;
        EXPECT_EQ(log.TextsStartingWith(eLogError, "LIS log", "Save: could not write"),
                  std::vector<std::string>{"Save: could not write \"" + c.path + "\": " + c.reason})
            << c.what;
    }
    // The cut-off file is not left behind as if it were the log.
    EXPECT_FALSE(std::filesystem::exists(folder / "cut.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(LisLogViewTest, TheTitleIsRedOrangeUntilTheFirstEvent)
{
    const auto hasColour = [](const QImage& image, QRgb colour)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour)
                    return true;
        return false;
    };
    CFieldBtnBase<CTextField>& title = view->GetTitle();
    EXPECT_EQ(title.GetText(), "LIS log");
    EXPECT_FALSE(view->GetStatusFlag());
    QImage image = Shot(title);
    SaveShot(image, "lis-log-title-before");
    EXPECT_EQ(image.pixel(2, 2), qRgb(247, 247, 247));
    EXPECT_TRUE(hasColour(image, qRgb(255, 45, 0)));

    Raise(LISCOM_STATUS, "CONNECTED TO INSTRUMENT", 1);
    ASSERT_TRUE(WaitForRows(1));
    EXPECT_TRUE(view->GetStatusFlag());
    image = Shot(title);
    SaveShot(image, "lis-log-title-after");
    EXPECT_EQ(image.pixel(2, 2), qRgb(247, 247, 247));
    EXPECT_FALSE(hasColour(image, qRgb(255, 45, 0)));
    EXPECT_TRUE(hasColour(image, qRgb(0, 0, 0)));

    // Showing the view again keeps the colour of the last event.
    view->Hide();
    view->Show();
    EXPECT_FALSE(hasColour(Shot(title), qRgb(255, 45, 0)));
}

TEST_F(LisLogViewTest, FooterButtonsWorkByClicks)
{
    // Clear, Save and Done side by side in the footer, captions in the view's language.
    EXPECT_EQ(view->clear.GetText(), "Clear");
    EXPECT_EQ(view->save.GetText(), "Save");
    EXPECT_EQ(view->done.GetText(), "Done");
    EXPECT_EQ(view->autoScroll.button.GetWindowText(), "Auto scroll");
    EXPECT_TRUE(view->IsAutoScroll());
    CUIButtonDefault cells(ViewGrid.FooterRect, 3);
    for (CFunctionBtn* button : {&view->clear, &view->save, &view->done})
    {
        RECT cell;
        cells.Next(cell);
        EXPECT_EQ(button->GetRect(), cell);
        EXPECT_TRUE(button->IsWindowVisible());
    }
    // The ids follow one another from the view's own: event command, title, list, check box,
    // then the buttons.
    const int first = view->GetControlId();
    EXPECT_EQ(int(view->GetEventCommandId()), first + 1);
    EXPECT_EQ(view->list.controlId, first + 3);
    EXPECT_EQ(view->autoScroll.controlId, first + 4);
    EXPECT_EQ(int(view->done.GetControlId()), first + 7);

    const auto click = [](CFunctionBtn& button)
    {
        QWidget* widget = button.GetWidget();
        Click(widget, widget->rect().center());
    };

    Raise(LISCOM_RECEIVED, "x", 1);
    ASSERT_TRUE(WaitForRows(1));
    click(view->clear);
    EXPECT_TRUE(ProcessEventsUntil([&] { return RowCount() == 0; }));

    savePath = (folder / "clicked.txt").string();
    click(view->save);
    EXPECT_TRUE(ProcessEventsUntil([&] { return std::filesystem::exists(folder / "clicked.txt"); }));

    // Done without a view to return to changes nothing.
    LisLogViewFunctor.SetTarget(view.get());
    LisLogViewFunctor.OpenWithReturn(nullptr);
    ASSERT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
    click(view->done);
    ProcessPostedEvents();
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
    EXPECT_TRUE(view->IsWindowVisible());

    // Done goes back to the view that opened the log.
    CStandInView home(host.get());
    home.CreateHiddenWindow();
    HomeViewFunctor.SetTarget(&home);
    LisLogViewFunctor.OpenWithReturn(&HomeViewFunctor);
    click(view->done);
    EXPECT_TRUE(ProcessEventsUntil([&] { return CViewSwitcher::Instance().GetCurrent() == &home; }));
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_TRUE(home.IsWindowVisible());
    // The stored return view goes with this test.
    LisLogViewFunctor.SetTarget(nullptr);
    LisLogViewFunctor.OpenWithReturn(nullptr);
    HomeViewFunctor.SetTarget(nullptr);
}

TEST_F(LisLogViewTest, EventsStillQueuedWhenTheViewGoesGoWithIt)
{
    // Posted, not yet handled: the view frees the copies when it goes (the leak checker sees it).
    for (int i = 0; i < 3; ++i)
        Raise(LISCOM_RECEIVED, "queued", 1);
    view.reset();
    ProcessPostedEvents();

    // A connection thread raises events all the time while views come and go.
    view = MakeView();
    std::atomic<bool> stop{false};
    std::atomic<int> raised{0};
    std::thread connection(
        [&]
        {
            while (!stop)
            {
                CInformerLisCom::Notify(LISCOM_RECEIVED, "bytes", 7);
                ++raised;
                // Paced like traffic, so the queue does not flood the test.
                std::this_thread::sleep_for(100us);
            }
        });
    bool progressed = true;
    for (int round = 0; round < 20 && progressed; ++round)
    {
        const int before = raised;
        progressed = Eventually([&] { return raised > before + 20; });
        // Some are handled, the rest are still queued when the view goes.
        QApplication::processEvents();
        view = MakeView();
    }
    const bool shown = WaitForRows(1);
    stop = true;
    connection.join();
    EXPECT_TRUE(progressed);
    EXPECT_TRUE(shown);
    view.reset();
    ProcessPostedEvents();
}
} // namespace
