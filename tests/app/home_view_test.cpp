// The Home view: the address and port it tells the user, the result server it keeps in line with
// the stored port (and the server that could not open its port), and the views its footer opens.
#include "app/HistoryView.h"
#include "app/HomeView.h"
#include "app/LisLogView.h"
#include "app/ResultIntake.h"
#include "foundation/Collections.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "lis/ResultServer.h"
#include "platform/IpHelperApi.h"
#include "platform/Profile.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/IntakeStandIn.h"
#include "tests/tools/ListeningSocket.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/TextInk.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "texts/TextIds.h"
#include "texts/TextSources.h"
#include "ui/ViewInterface.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string ListenerModule = "TcpipServer, TcPip";
const std::string LanAddress = "192.168.1.20";

MIB_IPADDRROW Row(const std::string& address, const std::string& mask, DWORD interfaceIndex)
{
    MIB_IPADDRROW row{};
    inet_pton(AF_INET, address.c_str(), &row.address);
    inet_pton(AF_INET, mask.c_str(), &row.mask);
    row.interfaceIndex = interfaceIndex;
    row.type = 1;
    return row;
}

class HomeViewTest : public ViewTestFixture<CInstrumentViewScribentHome, TempProfileTest>
{
protected:
    void SetUp() override
    {
        ViewTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        store = std::make_unique<CSettingsRegistry>();
        UseAddressTable({Row("127.0.0.1", "255.0.0.0", 1), Row(LanAddress, "255.255.255.0", 2)});
        BuildView(&logClient, &HomeViewFunctor);
    }

    void TearDown() override
    {
        ReleaseViews();
        SetIpAddrTableHandler(nullptr);
        store.reset();
        ViewTestFixture::TearDown();
    }

    void UseAddressTable(std::vector<MIB_IPADDRROW> table, DWORD result = 0)
    {
        SetIpAddrTableHandler(
            [table, result](std::vector<MIB_IPADDRROW>& rows)
            {
                rows = table;
                return result;
            });
    }

    static void StorePort(unsigned short port) { WriteProfileInt("Scribent", "PortNumberIP", port); }

    std::string ShownText() { return view->serverText.GetText(); }

    // Sets a text of Home's below the server's and places the lines anew, as Home does after each
    // change; answers the lines it takes, none for an empty one.
    int ShowBelow(CTextField& field, const std::string& text)
    {
        field.SetText(text);
        view->PlaceTexts();
        ProcessPostedEvents();
        return text.empty() ? 0 : field.GetWrappedLineCount();
    }

    static std::string ActiveText(const std::string& address, unsigned short port)
    {
        return "Server active on:\nIP Address: " + address + "\nIP Port: " + std::to_string(port);
    }

    static CScribentSystem* Server() { return CurrentScribentSystem.load(); }

    // The sink before the client: a client asks for its trace level once, when it is made.
    RecordingLogSink log{1};
    CLogClient logClient{LisLogModule};
    std::unique_ptr<CSettingsRegistry> store;
    // Takes what analyzers send, as the shell does while it can keep it: Home's server has no other.
    CIntakeStandIn intake;
};

// A queue without a journal that prints what waits when stepped.
class CSteppedQueue : public CPrintQueue
{
public:
    CSteppedQueue() : CPrintQueue(std::filesystem::path(), std::filesystem::path()) {}
    ~CSteppedQueue() override { Shutdown(); }
    using CPrintQueue::Step;

protected:
    // Prints on the chosen printer, whatever its name.
    bool Print(const CPrintout&, const std::string&, std::string&) override { return true; }
};

// The server asks this intake for its lifetime, then the one before again.
class ScopedIntake
{
public:
    explicit ScopedIntake(CMessageIntake& intake) : m_before(CurrentMessageIntake.exchange(&intake)) {}
    ~ScopedIntake() { CurrentMessageIntake.store(m_before); }
    ScopedIntake(const ScopedIntake&) = delete;
    ScopedIntake& operator=(const ScopedIntake&) = delete;

private:
    CMessageIntake* m_before;
};

CResultPrintInputs PrintInputs(const std::string& patient, const std::string& sample)
{
    CResultPrintInputs inputs;
    inputs.patientId = patient;
    inputs.sampleId = sample;
    inputs.values = {"12.3"};
    return inputs;
}

TEST_F(HomeViewTest, ShowsTheFirstUsableAddressOfTheTableAndThePort)
{
    const unsigned short port = FreeTcpPort();
    ASSERT_NE(port, 0);
    StorePort(port);
    const std::string unknownAddress = "GetAdaptorIp could not retrieve IP info";
    struct Case
    {
        const char* name;
        std::vector<MIB_IPADDRROW> table;
        DWORD result;
        std::string address;
    };
    const Case cases[] = {
        {"loopback then LAN",
         {Row("127.0.0.1", "255.0.0.0", 1), Row(LanAddress, "255.255.255.0", 2)},
         0,
         LanAddress},
        {"loopback only", {Row("127.0.0.1", "255.0.0.0", 1)}, 0, "(unknown)"},
        {"adapter without address first",
         {Row("0.0.0.0", "0.0.0.0", 1), Row("10.1.2.3", "255.0.0.0", 2), Row(LanAddress, "255.255.255.0", 3)},
         0,
         "10.1.2.3"},
        {"table not readable", {}, IPHELPER_ERROR_ACCESS_DENIED, "(unknown)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseAddressTable(c.table, c.result);
        const int errorsBefore = log.Count(eLogError, LisLogModule, unknownAddress);
        view->Show();
        EXPECT_EQ(ShownText(), ActiveText(c.address, port));
        EXPECT_EQ(log.Count(eLogError, LisLogModule, unknownAddress) - errorsBefore,
                  c.address == "(unknown)" ? 1 : 0);
        // Without an address the server is there all the same.
        ASSERT_NE(Server(), nullptr);
        EXPECT_EQ(Server()->GetListeningPort(), port);
        EXPECT_TRUE(view->IsWindowVisible());
    }

    // Every entry visited is traced, up to the one shown.
    const std::vector<std::string> traced = {"GetAdaptorIp 1/2", "GetAdaptorIp found 127.0.0.1, 255.0.0.0",
                                             "GetAdaptorIp 2/2",
                                             "GetAdaptorIp found " + LanAddress + ", 255.255.255.0"};
    const std::vector<std::string> all = log.TextsStartingWith(eLogTrace1, LisLogModule, "GetAdaptorIp");
    ASSERT_GE(all.size(), traced.size());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + traced.size()), traced);

    UseAddressTable({Row("127.0.0.1", "255.0.0.0", 1), Row(LanAddress, "255.255.255.0", 2)});
    view->Show();
    SaveShot(view->GetWidget()->grab().toImage(), "home-view");
}

// The printouts that wait, in two lines: the second stands right below the first, as lines of a
// paragraph do, not a row of the screen further down.
TEST_F(HomeViewTest, TheTwoLinesOfWaitingPrintoutsStandAsOneParagraph)
{
    StorePort(FreeTcpPort());
    view->Show();
    const std::string waiting =
        "3 results and 1 certificate wait for printer \"Front desk laser\": the print system does not answer";
    ASSERT_EQ(ShowBelow(view->printWaitText, waiting), 2);
    SaveShot(view->GetWidget()->grab().toImage(), "home-view-print-wait");
    const std::vector<std::pair<int, int>> bands =
        InkRowBands(view->printWaitText.GetWidget()->grab().toImage());
    ASSERT_EQ(bands.size(), 2u);
    const int lineHeight = bands[0].second - bands[0].first + 1;
    const int gap = bands[1].first - bands[0].second - 1;
    // A little leading, as between the lines above it.
    EXPECT_LT(gap, lineHeight / 2) << "first line rows " << bands[0].first << "-" << bands[0].second
                                   << ", second " << bands[1].first << "-" << bands[1].second;
}

// Where each of Home's lines begins: the top rows of their ink, read from the view between the
// server text's top and the row `bottom`.
std::vector<int> LineTops(CInstrumentViewScribentHome& home, int bottom)
{
    const QImage shot = home.GetWidget()->grab().toImage();
    const int top = home.serverText.GetWidget()->geometry().top();
    std::vector<int> tops;
    for (const auto& [first, last] : InkRowBands(shot.copy(0, top, shot.width(), bottom - top + 1)))
        tops.push_back(top + first);
    return tops;
}

// With the port held the server text has a fourth line, why it does not listen: its lines stand
// as far apart as the three of the normal state, and the wait lines as far below the last.
TEST_F(HomeViewTest, APortHeldKeepsTheLinesSpacedAsTheNormalState)
{
    struct Case
    {
        const char* what;
        std::string waiting;
        int waitLines;
    };
    const Case cases[] = {
        {"one wait line", "1 result waits for printer \"lab\": out of paper", 1},
        {"two wait lines",
         "3 results wait for printer \"Front desk laser\": the print system does not answer", 2},
    };
    ListeningSocket holder;
    ASSERT_NE(holder.Port(), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = c.waitLines == 1 ? "one" : "two";
        StorePort(FreeTcpPort());
        view->Show();
        ASSERT_EQ(ShowBelow(view->printWaitText, c.waiting), c.waitLines);
        SaveShot(view->GetWidget()->grab().toImage(), "home-view-normal-print-wait-" + name);
        const std::vector<int> normal = LineTops(*view, view->printWaitText.GetWidget()->geometry().bottom());
        ASSERT_EQ(normal.size(), 3u + c.waitLines) << "three lines of the server, then the waiting";

        StorePort(holder.Port());
        view->Show();
        ASSERT_EQ(view->serverText.GetLineCount(), 4);
        ASSERT_EQ(ShowBelow(view->printWaitText, c.waiting), c.waitLines);
        SaveShot(view->GetWidget()->grab().toImage(), "home-view-port-held-print-wait-" + name);
        const std::vector<int> held = LineTops(*view, view->printWaitText.GetWidget()->geometry().bottom());
        ASSERT_EQ(held.size(), 4u + c.waitLines) << "four lines of the server, then the waiting";
        // The server text starts where it did, its lines a pitch apart.
        EXPECT_EQ(held[0], normal[0]);
        for (std::size_t line = 1; line < 4; ++line)
            EXPECT_NEAR(held[line] - held[line - 1], normal[1] - normal[0], 1) << "server line " << line;
        for (int line = 0; line < c.waitLines; ++line)
            EXPECT_NEAR(held[4 + line] - held[3], normal[3 + line] - normal[2], 1) << "wait line " << line;
        // The wait lines stay in the content, clear of the footer.
        EXPECT_LT(view->printWaitText.GetWidget()->geometry().bottom(), ViewGrid.ContentRect.bottom);
    }
}

// While the program cannot keep results, analyzers are answered "not ready" and Home says why,
// below the printouts that wait, within a second; the line goes once results are taken again.
TEST_F(HomeViewTest, WhileResultsCannotBeKeptHomeSaysWhyAnalyzersAreRefused)
{
    const unsigned short port = FreeTcpPort();
    StorePort(port);
    view->Show();
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    const QImage before = view->GetWidget()->grab().toImage();

    intake.ready = false;
    view->OnTick1s();
    EXPECT_EQ(view->refusalText.GetText(),
              "The print journal cannot be written: analyzers keep new results until it can.");
    EXPECT_EQ(analyzer.Enquire(), lis::NAK);
    // Beside the longest wait line, each on lines of their own below the server's.
    ShowBelow(view->printWaitText, "3 results and 1 certificate wait for printer \"Front desk laser\": the "
                                   "print system does not answer");
    const QImage refused = view->GetWidget()->grab().toImage();
    SaveShot(refused, "home-view-results-refused");
    const QRect serverArea = view->serverText.GetWidget()->geometry();
    EXPECT_EQ(refused.copy(serverArea), before.copy(serverArea));
    const std::vector<std::pair<int, int>> waitBands =
        InkRowBands(view->printWaitText.GetWidget()->grab().toImage());
    const std::vector<std::pair<int, int>> refusalBands =
        InkRowBands(view->refusalText.GetWidget()->grab().toImage());
    EXPECT_EQ(waitBands.size(), 2u);
    ASSERT_FALSE(refusalBands.empty());
    EXPECT_LE(view->printWaitText.GetWidget()->geometry().bottom(),
              view->refusalText.GetWidget()->geometry().top());
    EXPECT_LT(view->refusalText.GetWidget()->geometry().bottom(),
              view->GetButton(HOME_FOOTER_HISTORY).GetWidget()->geometry().top());

    intake.ready = true;
    view->OnTick1s();
    EXPECT_EQ(view->refusalText.GetText(), "");
    EXPECT_EQ(analyzer.Enquire(), lis::ACK);
    ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));

    // A result refused for the memory of the waiting printouts, though what waits alone does not
    // fill it: the same until a printout prints.
    CScribentMasterData* data = CSingleton<CScribentMasterData>::Instance();
    data->SetAutoPrint(true);
    data->SetSelectedPrinter("Lab printer");
    CSteppedQueue queue;
    queue.SetMaxWaitingBytes(20000);
    CResultIntake results(queue);
    const ScopedIntake asked(results);
    ASSERT_TRUE(queue.AddKept({PrintInputs("Rex", "S1")}));
    EXPECT_FALSE(queue.AddKept({PrintInputs("Rex", std::string(30000, 'S'))}));
    view->OnTick1s();
    EXPECT_EQ(view->refusalText.GetText(),
              "The printouts waiting for the printer fill their memory: analyzers "
              "keep new results until some print.");
    EXPECT_EQ(analyzer.Enquire(), lis::NAK);
    queue.Step();
    view->OnTick1s();
    EXPECT_EQ(view->refusalText.GetText(), "");
    EXPECT_EQ(analyzer.Enquire(), lis::ACK);
    ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));

    // A journal that may be another copy's: said whether or not results are printed, and gone once
    // the program can tell.
    std::atomic<bool> ours{false};
    CPrintQueue journaled(m_folder / "print-journal", m_folder / "waiting-printouts");
    journaled.Start([&] { return ours.load(); });
    CResultIntake unsure(journaled);
    const ScopedIntake askedUnsure(unsure);
    const std::string cannotTell = "Scribent cannot tell whether it already runs for this profile: until it "
                                   "can, nothing prints and analyzers keep the results to print.";
    for (const bool printing : {true, false})
    {
        data->SetAutoPrint(printing);
        view->OnTick1s();
        EXPECT_EQ(view->refusalText.GetText(), cannotTell);
        EXPECT_EQ(analyzer.Enquire(), printing ? lis::NAK : lis::ACK);
        if (!printing)
        {
            ASSERT_TRUE(analyzer.SendBytes(std::string(1, lis::EOT)));
        }
    }
    SaveShot(view->GetWidget()->grab().toImage(), "home-view-cannot-tell-whether-it-runs");
    data->SetAutoPrint(true);
    ours = true;
    ASSERT_TRUE(Eventually([&] { return !journaled.WaitsForItsJournal(); }));
    view->OnTick1s();
    EXPECT_EQ(view->refusalText.GetText(), "");
    EXPECT_EQ(analyzer.Enquire(), lis::ACK);
}

// Home's lines as drawn, saved as `shot`: every line of each text shown whole, the texts in their
// order without overlap and above the footer, and the lines below the server's three in one run,
// each right below the line before, whichever texts are shown.
void ExpectLinesFollowTheServer(CInstrumentViewScribentHome& home, const std::string& shot)
{
    ProcessPostedEvents();
    SaveShot(home.GetWidget()->grab().toImage(), shot);
    CTextField* last = nullptr;
    std::size_t expected = 0;
    for (CTextField* field : {&home.serverText, &home.printWaitText, &home.refusalText, &home.putBackText})
    {
        if (field->GetText().empty())
            continue;
        SCOPED_TRACE(field->GetText());
        const QImage lines = field->GetWidget()->grab().toImage();
        EXPECT_EQ(int(TextLineBands(lines).size()), field->GetWrappedLineCount());
        EXPECT_EQ(field->GetLineCount(), field->GetWrappedLineCount());
        expected += std::size_t(field->GetWrappedLineCount());
        if (last)
        {
            EXPECT_LE(last->GetWidget()->geometry().bottom(), field->GetWidget()->geometry().top());
        }
        last = field;
    }
    EXPECT_LT(last->GetWidget()->geometry().bottom(),
              home.GetButton(HOME_FOOTER_HISTORY).GetWidget()->geometry().top());

    // The pitch of the put-back line's own two lines.
    const std::vector<std::pair<int, int>> own =
        TextLineBands(home.putBackText.GetWidget()->grab().toImage());
    ASSERT_EQ(own.size(), 2u);
    const int pitch = own[1].first - own[0].first;
    const std::vector<int> tops = LineTops(home, ViewGrid.ContentRect.bottom - 1);
    std::string where;
    for (const int top : tops)
        where += " " + std::to_string(top);
    ASSERT_EQ(tops.size(), expected) << "line tops:" << where;
    ASSERT_EQ(home.serverText.GetWrappedLineCount(), 3);
    // The first right below the port's line, not rows further down, and each next one right below
    // the line before, whichever text it belongs to: a pitch apart, or half a pitch more around a
    // text of one line, which stands in the middle of room for two.
    for (std::size_t line = 3; line < tops.size(); ++line)
    {
        EXPECT_GE(tops[line] - tops[line - 1], pitch - 3) << "line " << line << ", line tops:" << where;
        EXPECT_LE(tops[line] - tops[line - 1], pitch * 3 / 2 + 3)
            << "line " << line << ", line tops:" << where;
    }
}

// The state folder moved away while the program runs, and a file put at its path: while the journal
// and its lock cannot go back, Home says nothing of them beyond the refusal; from the moment they
// are back in their place until the program ends, it says that Scribent's files were put back, below
// what it shows, both whole where results are refused again. The line follows the last one shown as
// the wait and refusal lines follow theirs: with nothing else shown it stands right below the port's
// line, not where the others would be.
TEST_F(HomeViewTest, AStateFolderThatWentIsSaidOnceItIsBackUntilTheProgramEnds)
{
    StorePort(FreeTcpPort());
    view->Show();
    const std::filesystem::path folder = m_folder / "state" / "scribent";
    CPrintQueue queue(folder / "print-journal", folder / "waiting-printouts");
    queue.Start();
    view->SetPrintQueue(&queue);
    view->OnTick1s();
    EXPECT_EQ(view->putBackText.GetText(), "");

    std::filesystem::rename(folder, folder.string() + ".moved");
    std::ofstream(folder) << "a clean-up tool's file";
    ASSERT_TRUE(Eventually([&] { return queue.IsJournalFailing(); }));
    const std::string putBack = "Scribent's files were moved or deleted: it put them back, nothing was lost. "
                                "Please do not move them.";
    struct Step
    {
        const char* shot;
        bool refused;
        // The file at the folder's path removed and the journal back in its place first.
        bool back;
    };
    const Step steps[] = {{"home-view-state-folder-not-back-yet", true, false},
                          {"home-view-state-folder-put-back", false, true},
                          {"home-view-state-folder-put-back-results-refused", true, true}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.shot);
        if (step.back && std::filesystem::is_regular_file(folder))
        {
            EXPECT_FALSE(queue.IsJournalPutBack());
            std::filesystem::remove(folder);
            ASSERT_TRUE(Eventually([&] { return queue.IsJournalPutBack(); }));
            EXPECT_TRUE(std::filesystem::is_regular_file(folder / "print-journal"));
        }
        intake.ready = !step.refused;
        view->OnTick1s();
        EXPECT_EQ(view->putBackText.GetText(), step.back ? putBack : "");
        EXPECT_EQ(view->refusalText.GetText().empty(), !step.refused);
        if (step.back)
            ExpectLinesFollowTheServer(*view, step.shot);
        else
        {
            ProcessPostedEvents();
            SaveShot(view->GetWidget()->grab().toImage(), step.shot);
            EXPECT_TRUE(InkRowBands(view->putBackText.GetWidget()->grab().toImage()).empty());
        }
    }

    // Beside every other text Home may show: no wait line, one or two, and no refusal, one of one
    // line or of more; each follows the last one shown.
    const struct
    {
        const char* name;
        std::string text;
        int lines;
    } waits[] = {{"nothing-waits", "", 0},
                 {"one-wait-line", "1 result waits for printer \"lab\": out of paper", 1},
                 {"two-wait-lines",
                  "3 results wait for printer \"Front desk laser\": the print system does not answer", 2}},
      refusals[] = {
          {"", "", 0},
          {"-journal-refused", CInstrumentLanguage().GetText(TextPrintJournalCannotKeepResults), 2},
          {"-cannot-tell-whether-it-runs", CInstrumentLanguage().GetText(TextCannotTellWhetherItRuns), 3}};
    intake.ready = true;
    view->OnTick1s();
    for (const auto& wait : waits)
        for (const auto& refusal : refusals)
        {
            const std::string shot =
                std::string("home-view-state-folder-put-back-") + wait.name + refusal.name;
            SCOPED_TRACE(shot);
            ASSERT_EQ(ShowBelow(view->printWaitText, wait.text), wait.lines);
            ASSERT_EQ(ShowBelow(view->refusalText, refusal.text), refusal.lines);
            ExpectLinesFollowTheServer(*view, shot);
        }
    view->SetPrintQueue(nullptr);
    queue.Shutdown();
}

// What was handed over to print while no printer is chosen waits for one: Home says how many and
// where to choose one, until one is chosen and they print.
TEST_F(HomeViewTest, WhatWaitsForAPrinterToBeChosenIsShownWithWhereToChooseOne)
{
    StorePort(FreeTcpPort());
    view->Show();
    CScribentMasterData* data = CSingleton<CScribentMasterData>::Instance();
    data->SetSelectedPrinter("");
    CSteppedQueue queue;
    for (const char* patient : {"Rex", "Bella", "Max"})
        queue.Add(PrintInputs(patient, "S1"));
    queue.Step();
    // Shown before the shell hands it the queue, Home tells what waits as it gets it.
    view->SetPrintQueue(&queue);
    EXPECT_EQ(view->printWaitText.GetText(),
              "3 results wait: no printer is chosen; choose one in Settings > Printer");
    ProcessPostedEvents();
    const QImage shot = view->GetWidget()->grab().toImage();
    SaveShot(shot, "home-view-waits-for-a-printer-to-be-chosen");
    EXPECT_FALSE(InkRowBands(view->printWaitText.GetWidget()->grab().toImage()).empty());

    data->SetSelectedPrinter("Lab printer");
    queue.Step();
    view->OnTick1s();
    EXPECT_EQ(view->printWaitText.GetText(), "");
    view->SetPrintQueue(nullptr);
}

TEST_F(HomeViewTest, TheSameStoredPortKeepsTheServerAndItsConnections)
{
    const unsigned short port = FreeTcpPort();
    ASSERT_NE(port, 0);
    StorePort(port);
    view->Show();
    CScribentSystem* server = Server();
    ASSERT_NE(server, nullptr);

    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    const unsigned long first = 1;
    ASSERT_TRUE(Eventually([&] { return server->IsConnected(&first); }));

    view->Show();
    EXPECT_EQ(Server(), server);
    EXPECT_TRUE(server->IsConnected(&first));
    // The connection is the one the analyzer holds, and it is still served.
    EXPECT_EQ(analyzer.Enquire(), lis::ACK);
    EXPECT_EQ(ShownText(), ActiveText(LanAddress, port));
}

TEST_F(HomeViewTest, AnotherStoredPortReplacesTheServer)
{
    const unsigned short oldPort = FreeTcpPort();
    ASSERT_NE(oldPort, 0);
    StorePort(oldPort);
    view->Show();
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(oldPort));
    const unsigned long first = 1;
    ASSERT_TRUE(Eventually([&] { return Server()->IsConnected(&first); }));

    const unsigned short newPort = FreeTcpPort();
    ASSERT_NE(newPort, 0);
    ASSERT_NE(newPort, oldPort);
    StorePort(newPort);
    view->Show();

    EXPECT_TRUE(analyzer.WaitForClose(HangBound));
    ASSERT_NE(Server(), nullptr);
    EXPECT_EQ(Server()->GetPort(), newPort);
    EXPECT_EQ(ShownText(), ActiveText(LanAddress, newPort));
    AnalyzerSimulator next;
    ASSERT_TRUE(next.Connect(newPort));
    EXPECT_EQ(next.Enquire(), lis::ACK);
    // One try at the old port: nothing listens there any more.
    AnalyzerSimulator late;
    EXPECT_FALSE(late.Connect(oldPort, std::chrono::milliseconds(0)));
    EXPECT_TRUE(log.TextsStartingWith(eLogError, ListenerModule, "The server cannot listen").empty());
}

// Every line the run of tries wrote: the failures' and its end. (Home's own lines to the person at
// the console are kept in the log too, under the program's name.)
std::vector<std::string> RunLines(const RecordingLogSink& log)
{
    std::vector<std::string> lines;
    for (const RecordingLogSink::Entry& entry : log.Entries())
        if (entry.type <= eLogMessage && entry.module == ListenerModule &&
            (entry.text.find("listen") != std::string::npos || entry.text.find("port") != std::string::npos))
            lines.push_back(entry.text);
    return lines;
}

TEST_F(HomeViewTest, APortHeldElsewhereIsNotClaimedAndIsTriedAgainAtTheNextShowing)
{
    ListeningSocket holder;
    ASSERT_NE(holder.Port(), 0);
    const unsigned short port = holder.Port();
    StorePort(port);
    const std::string failed =
        "The server cannot listen: port " + std::to_string(port) + " on 0.0.0.0 is in use by another program";

    view->Show();
    // Why it does not listen, and that it goes on trying.
    EXPECT_EQ(ShownText(), "Server not active on:\nIP Address: " + LanAddress +
                               "\nIP Port: " + std::to_string(port) +
                               "\nThe port is in use by another program; trying again.");
    ASSERT_NE(Server(), nullptr);
    EXPECT_EQ(Server()->GetListeningPort(), 0);
    ProcessPostedEvents();
    SaveShot(view->GetWidget()->grab().toImage(), "home-view-port-held");
    EXPECT_EQ(RunLines(log), std::vector<std::string>{failed});

    // Still held: still not claimed, and the run goes on without a line of its own per showing.
    view->Show();
    view->Show();
    EXPECT_EQ(Server()->GetListeningPort(), 0);
    EXPECT_EQ(RunLines(log), std::vector<std::string>{failed});
    // The console is told why too, once.
    EXPECT_EQ(log.TextsStartingWith(eLogWarning, "Scribent", "The server cannot listen"),
              std::vector<std::string>{"The server cannot listen on port " + std::to_string(port) +
                                       " (in use by another program); it tries again every few seconds."});

    // Free: the run ends with its count and a line that says the port is open.
    holder.Release();
    view->Show();
    EXPECT_EQ(ShownText(), ActiveText(LanAddress, port));
    EXPECT_EQ(Server()->GetListeningPort(), port);
    const std::vector<std::string> lines = RunLines(log);
    ASSERT_EQ(lines.size(), 3u);
    // Two showings, and the tries the server made by itself meanwhile.
    EXPECT_EQ(lines[1].rfind("The server cannot listen: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" more times in the last "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "The server listens on port " + std::to_string(port) + ": the port is open now");
    EXPECT_EQ(log.Count(eLogError, ListenerModule, failed), 1);
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    EXPECT_EQ(analyzer.Enquire(), lis::ACK);
}

// The server tries its port again by itself, whatever view is shown; Home's text follows when
// it is shown. Ticks go to the current view, as the main window delivers them.
TEST_F(HomeViewTest, APortFreedLaterIsTakenWhicheverViewIsShown)
{
    CStandInView history(host.get(), "ScribentHistory");
    history.CreateHiddenWindow();
    const ScopedTarget toHistory(HistoryViewFunctor, &history);
    const auto tickCurrentView = [] { CViewSwitcher::Instance().GetCurrent()->OnTick1s(); };
    for (const bool homeShown : {true, false})
    {
        SCOPED_TRACE(homeShown ? "Home shown" : "History shown");
        ListeningSocket holder;
        ASSERT_NE(holder.Port(), 0);
        const unsigned short port = holder.Port();
        StorePort(port);
        const std::string failed = "The server cannot listen: port " + std::to_string(port) +
                                   " on 0.0.0.0 is in use by another program";
        HomeViewFunctor.Open();
        ASSERT_EQ(Server()->GetListeningPort(), 0);
        if (!homeShown)
        {
            HistoryViewFunctor.Open();
            ASSERT_EQ(CViewSwitcher::Instance().GetCurrent(), &history);
        }
        // Still held: the tries go unnoticed, the failure having been told once.
        for (int second = 0; second < 10; ++second)
            tickCurrentView();
        EXPECT_EQ(Server()->GetListeningPort(), 0);
        EXPECT_EQ(log.Count(eLogError, ListenerModule, failed), 1);

        holder.Release();
        EXPECT_TRUE(ProcessEventsUntil(
            [&]
            {
                tickCurrentView();
                return Server()->GetListeningPort() == port;
            }));
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(analyzer.Connect(port));
        EXPECT_EQ(analyzer.Enquire(), lis::ACK);
        // Home says so at once when shown, else when it is shown next; the run ends once.
        if (homeShown)
            EXPECT_TRUE(ProcessEventsUntil([&] { return ShownText() == ActiveText(LanAddress, port); }));
        else
            HomeViewFunctor.Open();
        EXPECT_EQ(ShownText(), ActiveText(LanAddress, port));
        EXPECT_EQ(log.Count(eLogMessage, ListenerModule,
                            "The server listens on port " + std::to_string(port) + ": the port is open now"),
                  1);

        // Listening: ticks leave the server and its connection alone.
        CScribentSystem* server = Server();
        for (int second = 0; second < 10; ++second)
            tickCurrentView();
        EXPECT_EQ(Server(), server);
        const unsigned long first = 1;
        EXPECT_TRUE(server->IsConnected(&first));
        EXPECT_EQ(log.Count(eLogError, ListenerModule, failed), 1);
    }
}

TEST_F(HomeViewTest, DestroyingTheViewDeletesTheServer)
{
    const unsigned short port = FreeTcpPort();
    ASSERT_NE(port, 0);
    StorePort(port);
    view->Show();
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(analyzer.Connect(port));
    const unsigned long first = 1;
    ASSERT_TRUE(Eventually([&] { return Server()->IsConnected(&first); }));

    view.reset();
    EXPECT_EQ(Server(), nullptr);
    EXPECT_TRUE(analyzer.WaitForClose(HangBound));
    AnalyzerSimulator late;
    EXPECT_FALSE(late.Connect(port, std::chrono::milliseconds(0)));
}

TEST_F(HomeViewTest, TheFooterOpensHistorySetupAndTheLisLogWhichReturnsHome)
{
    StorePort(FreeTcpPort());
    CStandInView history(host.get(), "ScribentHistory");
    CStandInView setup(host.get(), "ScribentSetup");
    CStandInView lisLog(host.get(), "LisExport");
    for (CStandInView* probe : {&history, &setup, &lisLog})
        probe->CreateHiddenWindow();
    const ScopedTarget toHistory(HistoryViewFunctor, &history);
    const ScopedTarget toSetup(SetupViewFunctor, &setup);
    const ScopedTarget toLisLog(LisLogViewFunctor, &lisLog);

    struct Case
    {
        eScribentHomeFooterBtn button;
        const char* caption;
        CInstrumentViewInterface* opened;
    };
    const Case cases[] = {{HOME_FOOTER_HISTORY, "History", &history},
                          {HOME_FOOTER_SETTINGS, "Settings", &setup},
                          {HOME_FOOTER_LIS_LOG, "LIS log", &lisLog}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caption);
        HomeViewFunctor.Open();
        ASSERT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
        CFunctionBtn& button = view->GetButton(c.button);
        EXPECT_EQ(button.GetText(), c.caption);
        Click(button.GetWidget(), {20, 20});
        EXPECT_TRUE(ProcessEventsUntil([&] { return CViewSwitcher::Instance().GetCurrent() == c.opened; }));
        EXPECT_TRUE(c.opened->IsWindowVisible());
        EXPECT_FALSE(view->IsWindowVisible());
    }

    // The LIS log was opened to come back here.
    LisLogViewFunctor.Back();
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
    EXPECT_TRUE(view->IsWindowVisible());
}
} // namespace
