// The whole program and a printer that refuses jobs overnight: results wait, the program is ended
// as a PC is switched off, a start while the printer still refuses says so and how many wait, and
// the next start prints each waiting result once the printer takes jobs again. A damaged file of waiting
// printouts of an earlier version does not keep the program from starting. A certificate printed by clicks on
// a private X display waits behind the result it was made from. Killed or ended right after a burst, with a
// printer that works or one that refuses, every result it acknowledged is printed after the next start, once,
// except at most one whose job the print system took in the moment before a kill; ending takes seconds, not
// the time the backlog takes to print.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class PrintWaitRestartTest : public LabProgramTest
{
protected:
    // The patient of the next job; empty after the time-out.
    std::string NextPrintedPatient(std::chrono::milliseconds timeout)
    {
        const std::optional<std::string> job = Cups().WaitForJob("lab", timeout);
        if (!job)
            return {};
        const std::optional<std::string> text = PdfText(*job);
        for (const char* patient : {"Night1", "Night2"})
            if (text && text->find(patient) != std::string::npos)
                return patient;
        return "?";
    }

    // Results for patients <prefix>1 ... <prefix><count>, each a transmission of its own from one
    // analyzer, as fast as the program acknowledges them; the ids it acknowledged.
    std::vector<std::string> Burst(const std::string& prefix, int count)
    {
        AnalyzerSimulator analyzer;
        EXPECT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        std::vector<std::string> acknowledged;
        for (int i = 1; i <= count; ++i)
        {
            const std::string patient = prefix + std::to_string(i);
            if (!analyzer.SendMessage(ExampleRecordsFor(patient, "S" + std::to_string(i))))
                break;
            acknowledged.push_back(patient);
        }
        analyzer.Disconnect();
        return acknowledged;
    }

    // Starts the program again and lets it print what it kept, then ends it.
    void PrintWhatWasKept()
    {
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(program.WaitUntilReady());
        // As long as it hands the print system one after the other.
        EXPECT_TRUE(PrintsAllKept()) << ReadPrintJournal(Journal()).entries.size() << " left";
        ASSERT_TRUE(program.Signal(SIGTERM));
        EXPECT_EQ(program.WaitForExit(HangBound), 0);
    }

    // Each acknowledged result printed, and once, but for at most the given number of extra jobs: a
    // kill while the print system takes a job may leave it that job whole (printed twice) or cut
    // short (a page that names nobody).
    void ExpectEachPrintedOnce(const std::vector<std::string>& acknowledged, int extraAtMost)
    {
        std::map<std::string, int> printed = PrintedPatients(acknowledged);
        int extra = 0;
        if (const auto cut = printed.find("?"); cut != printed.end())
        {
            extra += cut->second;
            printed.erase(cut);
        }
        std::vector<std::string> missing;
        for (const std::string& patient : acknowledged)
        {
            const auto found = printed.find(patient);
            if (found == printed.end())
                missing.push_back(patient);
            else
                extra += found->second - 1;
        }
        EXPECT_TRUE(missing.empty()) << missing.size() << " of " << acknowledged.size()
                                     << " acknowledged results not printed, the first " << missing.front();
        EXPECT_LE(extra, extraAtMost);
        EXPECT_EQ(printed.size(), acknowledged.size() - missing.size()) << "printed what was not sent";
    }
};

std::vector<std::string> ForPatient(const std::string& patient)
{
    std::vector<std::string> records = ExampleRecords;
    for (std::string& record : records)
        if (const std::size_t at = record.find("|Rex|"); at != std::string::npos)
            record.replace(at, 5, "|" + patient + "|");
    return records;
}

TEST_F(PrintWaitRestartTest, ResultsWaitingWhenTheProgramEndsPrintOnceAfterTheNextStart)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    ASSERT_TRUE(program.Start());
    {
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        ASSERT_TRUE(analyzer.SendMessage(ForPatient("Night1")));
        ASSERT_TRUE(analyzer.SendMessage(ForPatient("Night2")));
        ASSERT_TRUE(
            Eventually([&] { return TimesIn(FileText(LogFile()), " waits for printer \"lab\"") == 2; }))
            << FileText(LogFile());
        // Kept while the program runs: a PC switched off without a shutdown loses nothing either.
        EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.size() == 2; }));
    }
    End();
    EXPECT_NE(FileText(LogFile()).find("Printouts kept for the next start: 2, waiting for printer \"lab\""),
              std::string::npos)
        << FileText(LogFile());
    EXPECT_EQ(FileText(LogFile()).find("was not printed"), std::string::npos);

    // Started again while the printer still refuses: the start says so, and what waits for it.
    program.CaptureOutput();
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    const std::string refused =
        "Scribent: new results cannot be printed on \"lab\": the printer does not accept "
        "jobs; 2 results wait for it, and new results wait with them. Choose a printer "
        "in Settings > Printer.\n";
    EXPECT_TRUE(Eventually([&] { return program.Output().find(refused) != std::string::npos; }))
        << program.Output();
    EXPECT_EQ(program.Output().find("new results are printed on"), std::string::npos);
    End();

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(NextPrintedPatient(HangBound), "Night1");
    EXPECT_EQ(NextPrintedPatient(HangBound), "Night2");
    EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.empty(); }));
    End();
    // A third start has nothing left to print.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    EXPECT_EQ(NextPrintedPatient(std::chrono::seconds(2)), "");
    End();
}

// Results that waited for a printer, and a certificate ahead of them, wait on when the next start
// finds no printer chosen: the certificate is tried once on the printer it was made for, which
// still refuses, and then waits with them; none is marked done, the start says how many wait and
// where to choose one, and once a printer is chosen in the profile each prints once, without a
// restart. Each line the start tells reaches a terminal once: on standard output, not again
// through the log on standard error.
TEST_F(PrintWaitRestartTest, WhatWaitsWhenNoPrinterIsChosenWaitsForOneAndPrintsOnceEach)
{
    {
        // Left waiting by a run before, for "lab", in the A4 layout.
        CPrintJournal journal(Journal());
        journal.Open();
        journal.Append(CPrintout(CBloodTypeCertificateData(2, "Cert1", {{"Patient ID:", "Cert1"}},
                                                           {"Dr Vet", "Main St 1"}, "lab", 0, 0)));
    }
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    ASSERT_TRUE(program.Start());
    std::vector<std::string> acknowledged = Burst("U", 10);
    ASSERT_EQ(acknowledged.size(), 10u);
    EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.size() == 11; }));
    End();

    const std::map<std::string, std::string> unchosen = {{"AutoPrint", "1"},
                                                         {"PortNumberIP", std::to_string(port)}};
    program.WriteSettings(unchosen);
    program.CaptureOutput();
    program.CaptureErrors();
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    const std::string told = "Scribent: no printer is chosen, so results are listed but not printed, and 10 "
                             "results and 1 certificate wait until one is: choose a printer in Settings > "
                             "Printer.\n";
    EXPECT_TRUE(Eventually([&] { return program.Output().find(told) != std::string::npos; }))
        << program.Output();
    // The print thread has found no printer for them: they stay in the journal, and nothing printed.
    const std::string waits = "11 printouts wait until a printer is chosen in Settings > Printer";
    EXPECT_TRUE(Eventually([&] { return FileText(LogFile()).find(waits) != std::string::npos; }))
        << FileText(LogFile());
    EXPECT_EQ(ReadPrintJournal(Journal()).entries.size(), 11u);
    EXPECT_EQ(Cups().JobCount("lab"), 0);
    const std::string log = FileText(LogFile());
    EXPECT_EQ(TimesIn(log, "Certificate of patient \"Cert1\" was not taken by \"lab\", the printer it was "
                           "made for: "),
              1u)
        << log;
    EXPECT_EQ(TimesIn(log, "was not printed on"), 0u) << log;
    EXPECT_EQ(TimesIn(log, "handed to the printer again"), 0u) << log;
    // No line told on standard output comes again on standard error; the log file keeps it, named
    // by its source column.
    std::istringstream output(program.Output());
    const std::string errors = program.Errors();
    for (std::string line; std::getline(output, line);)
        EXPECT_EQ(errors.find(line), std::string::npos) << line;
    // begun in upper case there.
    const std::string start = "Scribent: n";
    EXPECT_NE(log.find("\tScribent\tN" + told.substr(start.size(), told.size() - start.size() - 1)),
              std::string::npos)
        << log;

    // Chosen by an edit of the profile while it runs.
    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    std::map<std::string, std::string> chosen = unchosen;
    chosen["SelectedPrinter"] = "lab";
    program.WriteSettings(chosen);
    EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.empty(); }))
        << ReadPrintJournal(Journal()).entries.size() << " left\n"
        << FileText(LogFile());
    End();
    acknowledged.push_back("Cert1");
    ExpectEachPrintedOnce(acknowledged, 0);
    // A start after that prints none.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    EXPECT_EQ(NextPrintedPatient(std::chrono::seconds(2)), "");
    End();
}

TEST_F(PrintWaitRestartTest, ACertificateThePrinterRefusesWaitsBehindItsResultAndPrintsOnce)
{
    // The in-process test covers this where it cannot run.
    if (const std::string missing = VirtualDisplay::UnavailableForClicks(); !missing.empty())
        GTEST_SKIP() << missing;
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    ASSERT_TRUE(program.Start(display.Name()));
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
    ASSERT_TRUE(
        analyzer.SendMessage({ExampleRecords[0], "P|1|Night1||||||||||||S7\r",
                              "R|1|^^^Blood type|DEA 1 positive|||||F|||" + ExampleTestTimeText + "\r",
                              "C|1||C^X9\r", "L|1|N\r"}));
    ASSERT_TRUE(Eventually([&] { return TimesIn(FileText(LogFile()), " waits for printer \"lab\"") == 1; }));

    // Where the frame's client area lies on the screen.
    int left = 0;
    int top = 0;
    ASSERT_TRUE(display.FindProgramFrame(left, top));
    const std::filesystem::path shot = program.ConfigFolder() / "screen.png";
    QImage screen;
    // Clicks at a point of the window once the point before shows the colour the last click leads to.
    const auto clickWhenShown = [&](int x, int y, QRgb colour, int clickX, int clickY)
    {
        const bool shown = Eventually(
            [&]
            {
                display.Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
                screen = QImage(QString::fromStdString(shot.string()));
                return !screen.isNull() && screen.pixel(left + x, top + y) == colour;
            });
        display.Run("xdotool mousemove " + std::to_string(left + clickX) + " " +
                    std::to_string(top + clickY) + " click 1");
        return shown;
    };
    // Home's grey, then History; its result row; the Certificate view's grey value fields, then Print.
    EXPECT_TRUE(clickWhenShown(400, 450, qRgb(247, 247, 247), 146, 560));
    EXPECT_TRUE(clickWhenShown(400, 450, qRgb(255, 255, 255), 200, 199));
    EXPECT_TRUE(clickWhenShown(400, 450, qRgb(255, 255, 255), 495, 560));
    EXPECT_TRUE(clickWhenShown(550, 165, qRgb(192, 192, 192), 590, 560));
    ASSERT_TRUE(Eventually([&] { return TimesIn(FileText(LogFile()), " waits for printer \"lab\"") == 2; }))
        << FileText(LogFile());
    EXPECT_NE(
        FileText(LogFile()).find("Certificate of patient \"Night1\" waits for printer \"lab\": the printer "
                                 "does not accept jobs"),
        std::string::npos);
    // Print comes back blue after its pause, and the view then tells what waits below its rows;
    // the screen is kept for looking at.
    EXPECT_TRUE(Eventually(
        [&]
        {
            display.Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
            screen = QImage(QString::fromStdString(shot.string()));
            return !screen.isNull() &&
                   qBlue(screen.pixel(left + 530, top + 545)) > qRed(screen.pixel(left + 530, top + 545));
        }));
    QDir().mkpath(SCRIBENT_UI_PNGS);
    screen.copy(left, top, 800, 600).save(SCRIBENT_UI_PNGS "/program-certificate-wait-on-x.png");

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    // The result, then the certificate; nothing more.
    for (const bool certificate : {false, true})
    {
        const std::optional<std::string> job = Cups().WaitForJob("lab", HangBound);
        ASSERT_TRUE(job);
        const std::optional<std::string> text = PdfText(*job);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("Sample ID") == std::string::npos, certificate) << *text;
        EXPECT_NE(text->find("Night1"), std::string::npos) << *text;
    }
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::seconds(1)));
    analyzer.Disconnect();
    End();
}

TEST_F(PrintWaitRestartTest, ADamagedFileOfWaitingPrintoutsIsSetAsideAndTheProgramRuns)
{
    std::filesystem::create_directories(WaitFile().parent_path());
    std::ofstream(WaitFile(), std::ios::binary) << std::string("\x00\x01garbage\xff", 10);
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
    ASSERT_TRUE(analyzer.SendMessage(ForPatient("Night1")));
    EXPECT_EQ(NextPrintedPatient(HangBound), "Night1");
    EXPECT_FALSE(std::filesystem::exists(WaitFile()));
    EXPECT_EQ(FileText(WaitFile().string() + ".damaged"), std::string("\x00\x01garbage\xff", 10));
    EXPECT_NE(FileText(LogFile()).find("is damaged"), std::string::npos) << FileText(LogFile());
    analyzer.Disconnect();
    End();
}
// Damage at the journal's end that a write cut short cannot leave, the last entry's text and the
// checksum of its done slot behind it, is no end cut short: the start says so in an Error, sets the
// journal aside as it was, and prints what the damage did not touch, once each.
TEST_F(PrintWaitRestartTest, DamageAtTheJournalsEndIsToldAndTheRestPrintsOnce)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    ASSERT_TRUE(program.Start());
    std::vector<std::string> acknowledged = Burst("E", 10);
    ASSERT_EQ(acknowledged.size(), 10u);
    ASSERT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.size() == 10; }));
    End();
    ASSERT_NE(FileText(LogFile()).find("Printouts kept for the next start: 10, "), std::string::npos)
        << FileText(LogFile());

    // The file keeps its length: a byte of the last entry's text, and one of its slot's checksum.
    std::string text = FileText(Journal());
    const std::size_t slot = text.rfind("\rPJ ");
    ASSERT_NE(slot, std::string::npos);
    const std::size_t entry = text.rfind("\rPJ ", slot - 1);
    ASSERT_NE(text.find(" + ", entry), std::string::npos);
    text[slot - 3] = char(text[slot - 3] ^ 1);
    text[slot + 5] = text[slot + 5] == '0' ? '1' : '0';
    {
        std::ofstream(Journal(), std::ios::binary | std::ios::trunc) << text;
    }
    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    ASSERT_NO_FATAL_FAILURE(PrintWhatWasKept());
    acknowledged.pop_back();
    ExpectEachPrintedOnce(acknowledged, 0);
    EXPECT_EQ(FileText(Journal().string() + ".damaged"), text);
    const std::string log = FileText(LogFile());
    EXPECT_EQ(TimesIn(log, "The print journal \"" + Journal().string() + "\" is damaged (" +
                               std::to_string(text.size() - entry) + " bytes at offset " +
                               std::to_string(entry) +
                               " dropped, at least 2 entries: the first does not check out); it was set "
                               "aside as \"" +
                               Journal().string() +
                               ".damaged\", and the 9 printouts it still held are "
                               "kept until they print"),
              1u)
        << log;
}

constexpr int BurstSize = 120;

// Killed while the printer works through a burst: what it had not printed is on disk and prints
// after the next start.
TEST_F(PrintWaitRestartTest, KilledDuringABurstTheRestPrintsAfterTheNextStart)
{
    ASSERT_TRUE(program.Start());
    const std::vector<std::string> acknowledged = Burst("K", BurstSize);
    ASSERT_EQ(int(acknowledged.size()), BurstSize);
    // Every acknowledged result printed or on disk within a second: killed once that holds, and at
    // the latest after two.
    int printed = 0;
    Eventually(
        [&]
        {
            printed = Cups().JobCount("lab");
            return printed + int(ReadPrintJournal(Journal()).entries.size()) >= BurstSize;
        },
        std::chrono::seconds(2));
    ASSERT_TRUE(program.Signal(SIGKILL));
    program.WaitForExit(HangBound);
    // Otherwise the test shows nothing: the printer must still have had a backlog.
    ASSERT_LT(printed, BurstSize - 10);
    ASSERT_NO_FATAL_FAILURE(PrintWhatWasKept());
    ExpectEachPrintedOnce(acknowledged, 1);
}

// Ended by SIGTERM right after a burst: it goes within seconds, says in one line what it kept, and
// that prints once after the next start.
TEST_F(PrintWaitRestartTest, EndedAfterABurstItGoesWithinSecondsAndTheRestPrintsOnce)
{
    ASSERT_TRUE(program.Start());
    const std::vector<std::string> acknowledged = Burst("T", BurstSize);
    ASSERT_EQ(int(acknowledged.size()), BurstSize);
    ASSERT_TRUE(program.Signal(SIGTERM));
    // Killed after the time when it has not ended by then, as a logout would.
    EXPECT_EQ(program.WaitForExit(HangBound), 0);
    // How much of the backlog the last seconds print depends on the machine; what they leave is
    // told once, with its number.
    const std::size_t kept = ReadPrintJournal(Journal()).entries.size();
    const std::string log = FileText(LogFile());
    EXPECT_EQ(TimesIn(log, "Printouts kept for the next start: "), kept > 0 ? 1u : 0u) << log;
    if (kept > 0)
    {
        EXPECT_EQ(TimesIn(log, "Printouts kept for the next start: " + std::to_string(kept) + ", "), 1u);
    }
    EXPECT_EQ(TimesIn(log, "was not printed"), 0u);
    ASSERT_NO_FATAL_FAILURE(PrintWhatWasKept());
    ExpectEachPrintedOnce(acknowledged, 0);
}

// Killed as soon as results started waiting for a printer that refuses: they are on disk already
// and print once when it takes jobs again.
TEST_F(PrintWaitRestartTest, KilledAsResultsStartToWaitTheyPrintOnceAfterTheNextStart)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    ASSERT_TRUE(program.Start());
    const std::vector<std::string> acknowledged = Burst("W", 5);
    ASSERT_EQ(acknowledged.size(), 5u);
    ASSERT_TRUE(Eventually([&] { return TimesIn(FileText(LogFile()), " waits for printer \"lab\"") == 5; }))
        << FileText(LogFile());
    ASSERT_TRUE(program.Signal(SIGKILL));
    program.WaitForExit(HangBound);
    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    ASSERT_NO_FATAL_FAILURE(PrintWhatWasKept());
    ExpectEachPrintedOnce(acknowledged, 0);
}
} // namespace
