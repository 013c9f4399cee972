// The whole program and a printer that refuses jobs overnight: results wait, the program is ended
// as a PC is switched off, and the next start prints each waiting result once the printer takes
// jobs again. A damaged file of waiting printouts does not keep the program from starting. A
// certificate printed by clicks on a private X display waits behind the result it was made from.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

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
            Eventually([&] { return Occurrences(FileText(LogFile()), " waits for printer \"lab\"") == 2; },
                       std::chrono::seconds(20)))
            << FileText(LogFile());
        // Kept while the program runs: a PC switched off without a shutdown loses nothing either.
        EXPECT_TRUE(Eventually([&] { return Occurrences(FileText(WaitFile()), "\nresult\n") == 2; }));
    }
    End();
    EXPECT_NE(FileText(LogFile()).find("Printouts kept for the next start: 2, waiting for printer \"lab\""),
              std::string::npos)
        << FileText(LogFile());
    EXPECT_EQ(FileText(LogFile()).find("was not printed"), std::string::npos);

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    ASSERT_TRUE(program.Start());
    EXPECT_EQ(NextPrintedPatient(std::chrono::seconds(20)), "Night1");
    EXPECT_EQ(NextPrintedPatient(std::chrono::seconds(20)), "Night2");
    EXPECT_TRUE(Eventually([&] { return !std::filesystem::exists(WaitFile()); }));
    End();
    // A third start has nothing left to print.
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
    ASSERT_TRUE(Eventually([&]
                           { return Occurrences(FileText(LogFile()), " waits for printer \"lab\"") == 1; },
                           std::chrono::seconds(20)));

    // Where the frame's client area lies on the screen.
    const std::regex frame(R"rx("Tolvane - Scribent":.*\s800x600\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))rx");
    std::smatch at;
    std::string tree;
    ASSERT_TRUE(
        Eventually([&] { return std::regex_search(tree = display.Run("xwininfo -root -tree"), at, frame); }));
    const int left = std::stoi(at[1].str());
    const int top = std::stoi(at[2].str());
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
    ASSERT_TRUE(Eventually([&]
                           { return Occurrences(FileText(LogFile()), " waits for printer \"lab\"") == 2; },
                           std::chrono::seconds(20)))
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
        const std::optional<std::string> job = Cups().WaitForJob("lab", std::chrono::seconds(20));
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
    EXPECT_EQ(NextPrintedPatient(std::chrono::seconds(20)), "Night1");
    EXPECT_FALSE(std::filesystem::exists(WaitFile()));
    EXPECT_EQ(FileText(WaitFile().string() + ".damaged"), std::string("\x00\x01garbage\xff", 10));
    EXPECT_NE(FileText(LogFile()).find("is damaged"), std::string::npos) << FileText(LogFile());
    analyzer.Disconnect();
    End();
}
} // namespace
