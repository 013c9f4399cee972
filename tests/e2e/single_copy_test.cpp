// Two copies of the whole program on one profile, as a second double-click or an autostart beside
// a manual start makes them: the second says that the first runs and ends at once, touching neither
// the port nor the printouts the first keeps waiting, so each prints once. A first copy killed
// leaves nothing that keeps the next from starting.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/ForeignGuardHolder.h"
#include "tests/tools/LabProgramTest.h"
#include "tests/tools/ScribentProcess.h"

#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
// The printer refuses jobs until a test lets it take them; the copies share the first one's
// profile and state folder.
class SingleCopyTest : public LabProgramTest
{
protected:
    void SetUp() override
    {
        LabProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    }

    std::string Log() const { return FileText(LogFile()); }

    // Sends one result a patient to the running first copy and waits until each waits on disk.
    void SendWaitingResults(const std::vector<std::string>& patients)
    {
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        for (const std::string& patient : patients)
            ASSERT_TRUE(analyzer.SendMessage(ExampleRecordsFor(patient)));
        for (const std::string& patient : patients)
            ASSERT_TRUE(Eventually(
                [&]
                {
                    return Log().find("patient \"" + patient + "\"") != std::string::npos &&
                           FileText(Journal()).find(patient) != std::string::npos;
                }))
                << patient << "\n"
                << Log();
        analyzer.Disconnect();
    }

    // Lets the printer take jobs, and counts the printouts of each patient: until each has come,
    // then until none more has for longer than a copy waits before it tries a refusing printer again.
    std::map<std::string, int> PrintedOnceAccepted(const std::vector<std::string>& patients)
    {
        EXPECT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
        return Printed(patients, std::chrono::seconds(8));
    }

    // Counts the printouts of each patient the printer takes: until each has come, then until none
    // more has for `quiet`.
    std::map<std::string, int> Printed(const std::vector<std::string>& patients, std::chrono::seconds quiet)
    {
        std::map<std::string, int> printed;
        const auto count = [&](const std::string& job)
        {
            const std::optional<std::string> text = PdfText(job);
            for (const std::string& patient : patients)
                if (text && text->find(patient) != std::string::npos)
                    ++printed[patient];
        };
        EXPECT_TRUE(Cups().TakeJobs("lab", count, [&] { return printed.size() == patients.size(); }))
            << Cups().LogTail();
        while (const std::optional<std::string> job = Cups().WaitForJob("lab", quiet))
            count(*job);
        return printed;
    }

    std::string Refusal() const
    {
        return "Scribent already runs for this profile (process " + std::to_string(first.Pid()) + ").";
    }

    ScribentProcess& first = program;
};

TEST_F(SingleCopyTest, ASecondCopyEndsAtOnceAndTheFirstKeepsItsPortAndPrintsEachPrintoutOnce)
{
    ASSERT_TRUE(first.Start());
    SendWaitingResults({"Night1", "Night2", "Night3"});
    const std::string waiting = FileText(Journal());

    ScribentProcess second(ScribentProcess::OnProfileOf{first});
    second.CaptureOutput();
    second.CaptureErrors();
    ASSERT_TRUE(second.Start());
    // Not killed at the bound, so that a copy that stays shows what it then does.
    const bool ended = Eventually([&] { return second.HasEnded(); });
    EXPECT_TRUE(ended);
    if (ended)
    {
        EXPECT_NE(second.WaitForExit(std::chrono::seconds(0)), 0);
    }
    // Told once: without a display its message box, which would say it on standard error, says
    // nothing more.
    EXPECT_EQ(TimesIn(second.Output(), Refusal()), 1u) << second.Output();
    EXPECT_EQ(second.Errors().find("already runs"), std::string::npos) << second.Errors();
    EXPECT_NE(Log().find("\tError\tScribent\t" + Refusal() + "\n"), std::string::npos) << Log();
    EXPECT_EQ(FileText(Journal()), waiting);

    // The first still serves the port, and every printout prints once: none twice, none lost.
    SendWaitingResults({"Night4"});
    const std::map<std::string, int> printed = PrintedOnceAccepted({"Night1", "Night2", "Night3", "Night4"});
    EXPECT_EQ(printed,
              (std::map<std::string, int>{{"Night1", 1}, {"Night2", 1}, {"Night3", 1}, {"Night4", 1}}));
    EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.empty(); }));
    End(first);
    EXPECT_EQ(Log().find("was not printed"), std::string::npos) << Log();
}

TEST_F(SingleCopyTest, AfterTheFirstCopyIsKilledTheNextStartsAndPrintsWhatWaited)
{
    ASSERT_TRUE(first.Start());
    SendWaitingResults({"Night1"});
    ASSERT_TRUE(first.Signal(SIGKILL));
    EXPECT_EQ(first.WaitForExit(HangBound), 128 + SIGKILL);

    ScribentProcess next(ScribentProcess::OnProfileOf{first});
    next.CaptureOutput();
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(next.WaitUntilReady()) << next.Output();
    EXPECT_EQ(next.Output().find("already runs"), std::string::npos) << next.Output();
    EXPECT_EQ(PrintedOnceAccepted({"Night1"}), (std::map<std::string, int>{{"Night1", 1}}));
    End(next);
}

TEST_F(SingleCopyTest, OnADisplayTheSecondCopySaysSoInAMessageBoxAndEndsWhenItIsAnswered)
{
    if (const std::string missing = VirtualDisplay::UnavailableForClicks(); !missing.empty())
        GTEST_SKIP() << missing;
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitUntilReady());

    // Answered by the person, or ended by a signal as a logout ends it.
    for (const bool signalled : {false, true})
    {
        SCOPED_TRACE(signalled ? "signal" : "Return");
        ScribentProcess second(ScribentProcess::OnProfileOf{first});
        second.CaptureOutput();
        ASSERT_TRUE(second.Start(display.Name()));
        // The box, alone on the screen: where it lies.
        const std::regex box(R"rx("Scribent":.*\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))rx");
        std::smatch at;
        std::string tree;
        // A start on a busy machine takes a while to reach the display.
        ASSERT_TRUE(Eventually(
            [&] { return std::regex_search(tree = display.Run("xwininfo -root -tree"), at, box); }))
            << tree << second.Output();
        EXPECT_NE(second.Output().find(Refusal()), std::string::npos) << second.Output();
        int width = 0, height = 0, left = 0, top = 0;
        // Where the box lies now: a busy start may show it before it has its final size and place.
        const auto findBox = [&]
        {
            if (!std::regex_search(tree = display.Run("xwininfo -root -tree"), at, box))
                return false;
            width = std::stoi(at[1].str());
            height = std::stoi(at[2].str());
            left = std::stoi(at[3].str());
            top = std::stoi(at[4].str());
            return true;
        };
        ASSERT_TRUE(findBox());
        // Drawn: the error's red sign on its left.
        const std::filesystem::path shot = first.ConfigFolder() / "screen.png";
        QImage screen;
        const auto showsRed = [&]
        {
            for (int y = top; y < top + height; ++y)
                for (int x = left; x < left + width / 4; ++x)
                    if (const QRgb pixel = screen.pixel(x, y); qRed(pixel) > 180 && qGreen(pixel) < 80)
                        return true;
            return false;
        };
        EXPECT_TRUE(Eventually(
            [&]
            {
                if (!findBox())
                    return false;
                display.Run(std::string(SCRIBENT_SCREEN_GRAB) + " " + shot.string());
                screen = QImage(QString::fromStdString(shot.string()));
                return !screen.isNull() && screen.rect().contains(QRect(left, top, width, height)) &&
                       showsRed();
            }));
        QDir().mkpath(SCRIBENT_UI_PNGS);
        screen.copy(left, top, width, height).save(SCRIBENT_UI_PNGS "/program-second-copy-refused.png");
        // Waits for its answer.
        EXPECT_FALSE(second.HasEnded());

        if (signalled)
        {
            EXPECT_TRUE(second.Signal(SIGTERM));
        }
        else
            display.Run("xdotool mousemove " + std::to_string(left + width / 2) + " " +
                        std::to_string(top + height / 2) + " key Return");
        EXPECT_TRUE(Eventually([&] { return second.HasEnded(); }));
        EXPECT_NE(second.WaitForExit(std::chrono::seconds(0)), 0);
        // Gone from the screen.
        EXPECT_TRUE(Eventually(
            [&] { return !std::regex_search(tree = display.Run("xwininfo -root -tree"), at, box); }))
            << tree;
    }
    EXPECT_NE(Log().find(Refusal()), std::string::npos) << Log();
    End(first);
}

// Anyone can take the name of the guard on the state folder's path, which is made of the user id and
// the path: another user's process that holds it with its queue full keeps the program from nothing.
// The start says once that it cannot guard the path, and the lock files refuse a second copy.
TEST_F(SingleCopyTest, AnotherUsersProcessOnTheGuardsNameKeepsNoCopyFromStarting)
{
    const std::filesystem::path folder = first.StateFolder() / "scribent";
    ForeignGuardHolder other(folder, 0, 1);
    if (!other.Unavailable().empty())
        GTEST_SKIP() << other.Unavailable();
    first.CaptureOutput();
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitUntilReady()) << first.Output();
    SendWaitingResults({"Night1"});
    const std::string cannotGuard = "Scribent cannot guard the path of its state folder \"" +
                                    folder.string() + "\" against a second copy: ";
    EXPECT_EQ(TimesIn(first.Output(), cannotGuard), 1u) << first.Output();
    EXPECT_EQ(TimesIn(Log(), "\tWarning\tScribent\t" + cannotGuard), 1u) << Log();

    ScribentProcess second(ScribentProcess::OnProfileOf{first});
    second.CaptureOutput();
    ASSERT_TRUE(second.Start());
    EXPECT_TRUE(Eventually([&] { return second.HasEnded(); }));
    EXPECT_EQ(second.WaitForExit(std::chrono::seconds(0)), 1);
    EXPECT_EQ(TimesIn(second.Output(), Refusal()), 1u) << second.Output();
    EXPECT_EQ(PrintedOnceAccepted({"Night1"}), (std::map<std::string, int>{{"Night1", 1}}));
    EXPECT_EQ(TimesIn(first.Output(), cannotGuard), 1u) << first.Output();
    End(first);
}

// The state folder as a user may leave it: writable, read-only with or without the lock file, or
// one that cannot be opened at all until the user mends it. Two copies on the profile whose
// journal holds printouts that wait: each prints once, and what each copy says is so.
struct StateFolderCase
{
    const char* name;
    mode_t mode;
    bool lockFile;
    // A journal damaged where it holds none of the printouts, which must be set aside before it is
    // written: in a read-only folder it cannot be, and every result is refused.
    bool damagedJournal = false;
};

void PrintTo(const StateFolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class StateFolderTest : public SingleCopyTest, public testing::WithParamInterface<StateFolderCase>
{
protected:
    void TearDown() override
    {
        ::chmod(Folder().c_str(), 0755);
        SingleCopyTest::TearDown();
    }
    std::filesystem::path Folder() const { return program.StateFolder() / "scribent"; }
};

TEST_P(StateFolderTest, TwoCopiesPrintEachWaitingPrintoutOnceAndSayWhatIsSo)
{
    const StateFolderCase& c = GetParam();
    if (c.mode != 0755 && !FileRightsHoldForPrograms())
        GTEST_SKIP() << "a folder's permissions must hold for the program, and the superuser's right to "
                        "override them cannot be taken from it here";
    const std::vector<std::string> patients = {"Night1", "Night2", "Night3"};
    ASSERT_TRUE(first.Start());
    SendWaitingResults(patients);
    End(first);
    if (c.damagedJournal)
    {
        std::string text = FileText(Journal());
        const std::size_t entry = text.find("\rPJ ");
        ASSERT_NE(entry, std::string::npos);
        text.insert(entry, "\rPJ 00000000 + 99 5\ngarbage");
        std::ofstream(Journal(), std::ios::binary | std::ios::trunc) << text;
    }
    if (!c.lockFile)
    {
        ASSERT_TRUE(std::filesystem::remove(Folder() / "scribent.lock"));
    }
    ASSERT_EQ(::chmod(Folder().c_str(), c.mode), 0);
    // A copy that prints what waits does so at its start.
    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));

    ScribentProcess one(ScribentProcess::OnProfileOf{first});
    ScribentProcess two(ScribentProcess::OnProfileOf{first});
    for (ScribentProcess* copy : {&one, &two})
    {
        copy->CaptureOutput();
        copy->WithoutFileRightsOverride();
        ASSERT_TRUE(copy->Start());
        // A second copy that is refused never gets that far.
        if (copy == &one)
        {
            ASSERT_TRUE(copy->WaitUntilReady()) << copy->Output();
        }
    }
    const std::string refused =
        "Scribent already runs for this profile (process " + std::to_string(one.Pid()) + ").";
    // Whatever the folder allows, the second is refused at its start: the guard on the folder's path
    // needs no file in it.
    EXPECT_TRUE(Eventually([&] { return two.HasEnded(); }));
    EXPECT_EQ(two.WaitForExit(std::chrono::seconds(0)), 1);
    EXPECT_NE(two.Output().find(refused), std::string::npos) << two.Output();
    if (c.mode != 0)
    {
        EXPECT_EQ(one.Output().find("cannot tell"), std::string::npos) << one.Output();
        // Read-only, the journal cannot be written anew: the first copy says results are refused, and
        // why.
        if (c.mode == 0555)
        {
            const std::string refusedResults = "Scribent: new results are refused, and analyzers keep them, "
                                               "until the print journal can be written: ";
            EXPECT_NE(
                one.Output().find(refusedResults + (c.damagedJournal ? "it must first be set aside, "
                                                                       "which fails (Permission denied)."
                                                                     : "")),
                std::string::npos)
                << one.Output();
            EXPECT_EQ(one.Output().find("new results are printed"), std::string::npos) << one.Output();
        }
    }
    else
    {
        // The first cannot tell whether a copy runs by another way to the folder: it says so, and hands
        // nothing of the journal to the printer.
        const std::string cannotTell =
            "Scribent cannot tell whether it already runs for this profile: cannot "
            "open " +
            (Folder() / "scribent.lock").string() +
            ": Permission denied; cannot open its folder: Permission denied. Until "
            "it can, it prints nothing, and analyzers keep the results it would "
            "print; it tries again every second.";
        EXPECT_TRUE(Eventually([&] { return one.Output().find(cannotTell) != std::string::npos; }))
            << one.Output();
        EXPECT_EQ(one.Output().find("new results"), std::string::npos) << one.Output();
        EXPECT_FALSE(one.HasEnded());
        EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::seconds(3)).has_value());
        // Once the folder opens, it holds the profile and prints, and says what a start says of
        // printing, once its journal is open.
        ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
        const std::string canTell = "Scribent can tell now that no other copy runs for this profile.";
        const std::string printedOn = "Scribent: new results are printed on \"lab\".";
        EXPECT_TRUE(Eventually([&] { return one.Output().find(printedOn) != std::string::npos; }))
            << one.Output();
        EXPECT_LT(one.Output().find(canTell), one.Output().find(printedOn)) << one.Output();
    }
    // The other copy has ended: only the one left could print anything more.
    EXPECT_EQ(Printed(patients, std::chrono::seconds(2)),
              (std::map<std::string, int>{{"Night1", 1}, {"Night2", 1}, {"Night3", 1}}));
    EXPECT_FALSE(one.HasEnded());
    End(one);
}

INSTANTIATE_TEST_SUITE_P(Folders, StateFolderTest,
                         testing::Values(StateFolderCase{"Writable", 0755, true},
                                         StateFolderCase{"ReadOnlyWithTheLockFile", 0555, true},
                                         StateFolderCase{"ReadOnlyWithoutTheLockFile", 0555, false},
                                         StateFolderCase{"ReadOnlyWithADamagedJournal", 0555, true, true},
                                         StateFolderCase{"CannotBeOpened", 0, true}),
                         [](const testing::TestParamInfo<StateFolderCase>& info)
                         { return std::string(info.param.name); });
} // namespace
