// The whole program on a profile someone edits while it runs: printing switched off in the file holds
// for the results that come once the program has looked at the file again, and switched on again it
// prints them again; a profile removed by hand while Settings is open is told in the log, and the
// next press writes it; a FIFO at the profile's lock refuses a press without holding the window; FIFOs
// where the settings library would fall back on other files hold nothing.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
class ProfileEditTest : public LabProgramTest
{
protected:
    // The profile as the test set it up, with printing on or off: written over in place, as an editor
    // or a script does.
    void EditAutoPrint(bool on)
    {
        program.WriteSettings({{"SelectedPrinter", "lab"},
                               {"AutoPrint", on ? "1" : "0"},
                               {"PortNumberIP", std::to_string(port)}});
    }

    // Sends a result of the patient (a sample of its own); whether the program kept it for printing:
    // its printout is in the journal once the last frame is acknowledged.
    bool KeptForPrinting(AnalyzerSimulator& analyzer, const std::string& patient)
    {
        const std::string sample = "S" + std::to_string(++m_samples);
        EXPECT_TRUE(analyzer.SendMessage(ExampleRecordsFor(patient, sample))) << patient;
        return FileText(Journal()).find(patient) != std::string::npos;
    }

    // Sends results until one is kept for printing or not as `printing` says, which tells that the
    // program has read the edited file; the results kept before go to `printed`. False when the
    // program has not read it within HangBound.
    bool SendUntilPrintingIs(bool printing, AnalyzerSimulator& analyzer, std::vector<std::string>& printed)
    {
        const auto deadline = std::chrono::steady_clock::now() + HangBound;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const std::string patient = "Probe" + std::to_string(100 + ++m_probes);
            const bool kept = KeptForPrinting(analyzer, patient);
            if (kept)
                printed.push_back(patient);
            if (kept == printing)
                return true;
            // A few results a second: the program looks at the file about once a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return false;
    }

    // The printer gets each result kept for printing once, in order, and so by the last of them every
    // one sent while printing was off would have come.
    void ExpectPrintedOnceEach(const std::vector<std::string>& printed)
    {
        std::map<std::string, int> expected;
        for (const std::string& patient : printed)
            expected[patient] = 1;
        EXPECT_EQ(PrintedPatients(printed), expected);
    }

    // Starts the program on a display of its own and opens Settings, whose value fields are the
    // pressable grey.
    void StartInSettings()
    {
        m_display.emplace();
        ASSERT_TRUE(m_display->Ready());
        ASSERT_TRUE(program.Start(m_display->Name()));
        ASSERT_TRUE(m_display->FindProgramFrame(m_left, m_top));
        ASSERT_TRUE(program.WaitUntilReady());
        Click(400, 560);
        ASSERT_TRUE(Eventually(
            [&]
            {
                const QImage setup = Window();
                return !setup.isNull() && setup.pixel(420, 95) == qRgb(192, 192, 192);
            }));
    }

    // At a point of the program's window.
    void Click(int x, int y)
    {
        m_display->Run("xdotool mousemove " + std::to_string(m_left + x) + " " + std::to_string(m_top + y) +
                       " click 1");
    }

    QImage Window()
    {
        const std::filesystem::path shot = program.ConfigFolder() / "screen.png";
        m_display->Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
        const QImage screen(QString::fromStdString(shot.string()));
        return screen.isNull() ? screen : screen.copy(m_left, m_top, 800, 600);
    }

    static constexpr int PrintNewResultsX = 215;
    static constexpr int PrintNewResultsY = 147;

private:
    int m_samples = 0;
    int m_probes = 0;
    std::optional<VirtualDisplay> m_display;
    int m_left = 0;
    int m_top = 0;
};

TEST_F(ProfileEditTest, PrintingSwitchedInTheFileHoldsForTheNextResults)
{
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
    std::vector<std::string> printed;
    ASSERT_TRUE(KeptForPrinting(analyzer, "EditBefore"));
    printed.push_back("EditBefore");

    EditAutoPrint(false);
    ASSERT_TRUE(SendUntilPrintingIs(false, analyzer, printed)) << "printing never went off";
    EXPECT_FALSE(KeptForPrinting(analyzer, "EditOff"));

    EditAutoPrint(true);
    ASSERT_TRUE(SendUntilPrintingIs(true, analyzer, printed)) << "printing never came back";
    EXPECT_TRUE(KeptForPrinting(analyzer, "EditAfter"));
    printed.push_back("EditAfter");
    analyzer.Disconnect();
    ExpectPrintedOnceEach(printed);
    End();
}

// The profile is the one file the settings come from. A FIFO where the settings library looks for the
// organisation's own file, beside the profile's folder, made before the start, and FIFOs at the
// system-wide places made in the run, would each hold an open for good: the program opens none of
// them. It listens, answers each result and prints it on the profile's printer, reads the profile
// anew as it is edited (printing switched off, then on again), says nothing of the profile, and ends
// on SIGTERM.
TEST_F(ProfileEditTest, FifosWhereTheSettingsLibraryFallsBackHoldNothing)
{
    const std::filesystem::path system = program.ConfigFolder() / "system";
    const ScopedEnvironment systemFolders("XDG_CONFIG_DIRS", system.string());
    ASSERT_TRUE(MakeFifoAt(program.ConfigFolder() / "Zel.conf"));
    ASSERT_NO_FATAL_FAILURE(StartCaptured());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
    std::vector<std::string> printed;
    ASSERT_TRUE(KeptForPrinting(analyzer, "FallbackBefore"));
    printed.push_back("FallbackBefore");

    std::filesystem::create_directories(system / "Zel");
    ASSERT_TRUE(MakeFifoAt(system / "Zel.conf"));
    ASSERT_TRUE(MakeFifoAt(system / "Zel" / "scribent.conf"));
    EditAutoPrint(false);
    ASSERT_TRUE(SendUntilPrintingIs(false, analyzer, printed)) << "printing never went off";
    EditAutoPrint(true);
    ASSERT_TRUE(SendUntilPrintingIs(true, analyzer, printed)) << "printing never came back";
    analyzer.Disconnect();
    ExpectPrintedOnceEach(printed);
    End();
    const std::string log = FileText(LogFile());
    EXPECT_EQ(log.find("The profile"), std::string::npos) << log;
    EXPECT_EQ(program.Output().find("The profile"), std::string::npos) << program.Output();
}

// Settings is open and nothing reads a setting (no result comes) when the profile, last written by
// the program itself, is removed by hand: the program tells it gone on its own, and one press after
// that writes the profile, with the value the press gives.
TEST_F(ProfileEditTest, AProfileRemovedWhileSettingsIsOpenIsWrittenByThePressAfterItIsToldGone)
{
    if (const std::string missing = VirtualDisplay::UnavailableForClicks(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_NO_FATAL_FAILURE(StartInSettings());
    // Print new results: the program's own write, Yes to No.
    Click(PrintNewResultsX, PrintNewResultsY);
    ASSERT_TRUE(Eventually([&] { return program.SettingsText().find("AutoPrint=0\n") != std::string::npos; }))
        << program.SettingsText();
    // On the title, which takes no press: the next press on the button is no double click.
    Click(400, 40);

    const std::filesystem::path profile = program.ConfigFolder() / "Zel" / "scribent.conf";
    ASSERT_TRUE(std::filesystem::remove(profile));
    const std::string gone = "The profile " + profile.string() + " is gone: every setting takes its default";
    ASSERT_TRUE(Eventually([&] { return FileText(LogFile()).find(gone) != std::string::npos; }))
        << FileText(LogFile());

    // Without the file Print new results reads Yes, its default: the press stores No.
    Click(PrintNewResultsX, PrintNewResultsY);
    EXPECT_TRUE(Eventually([&] { return program.SettingsText() == "[Scribent]\nAutoPrint=0\n"; }))
        << program.SettingsText() << FileText(LogFile());
    Window().save(SCRIBENT_UI_PNGS "/program-setup-profile-written-after-removal.png");
    EXPECT_EQ(FileText(LogFile()).find("was not stored"), std::string::npos) << FileText(LogFile());
    End();
}

// A FIFO at the profile's lock, as a mistaken mkfifo leaves it, which QLockFile would open and wait on
// for good: a press on Print new results is refused at once and told in the log, the profile and the
// FIFO stay as they were, and SIGTERM ends the program.
TEST_F(ProfileEditTest, APressWithAFifoAtTheProfilesLockIsRefusedAndTheProgramEnds)
{
    if (const std::string missing = VirtualDisplay::UnavailableForClicks(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::filesystem::path profile = program.ConfigFolder() / "Zel" / "scribent.conf";
    const std::filesystem::path lock = profile.string() + ".lock";
    ASSERT_TRUE(MakeFifoAt(lock));
    const std::string before = program.SettingsText();
    ASSERT_NO_FATAL_FAILURE(StartInSettings());
    const QImage settings = Window();

    Click(PrintNewResultsX, PrintNewResultsY);
    // The box that says why, for looking at.
    QImage box;
    EXPECT_TRUE(Eventually(
        [&]
        {
            box = Window();
            return !box.isNull() && box != settings;
        }));
    box.save(SCRIBENT_UI_PNGS "/program-setup-press-refused-fifo-at-lock.png");
    const std::string refused = "Scribent/AutoPrint was not stored in the profile \"" + profile.string() +
                                "\": its lock file \"" + lock.string() +
                                "\" cannot be taken (it is no regular file but a FIFO)";
    EXPECT_TRUE(Eventually([&] { return FileText(LogFile()).find(refused) != std::string::npos; }))
        << FileText(LogFile());
    End();
    EXPECT_EQ(program.SettingsText(), before);
    EXPECT_EQ(std::filesystem::symlink_status(lock).type(), std::filesystem::file_type::fifo);
}
} // namespace
