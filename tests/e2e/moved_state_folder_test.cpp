// The program's state folder (its log, lock and print journal) moved away, replaced by an empty one
// or by copies of its files, or removed while the program runs, as a user tidying up or a clean-up
// tool does it: the program says so, puts its lock and its journal back in their place, so that the
// next start there prints every printout that waited, once, and a second copy started meanwhile,
// even before the program looked, is refused.
#include "platform/InstanceLock.h"
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/GuardFlood.h"
#include "tests/tools/LabProgramTest.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
class MovedStateFolderTest : public LabProgramTest
{
protected:
    std::filesystem::path Folder() const { return LogFile().parent_path(); }
    std::filesystem::path MovedFolder() const { return Folder().string() + ".moved"; }
    std::filesystem::path LockFile() const { return Folder() / "scribent.lock"; }

    // Results for patients <prefix>1 ... <prefix><count>, each a transmission of its own; the
    // patients acknowledged.
    std::vector<std::string> Send(const std::string& prefix, int count)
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

    std::size_t Kept() const { return ReadPrintJournal(Journal()).entries.size(); }

    // A second copy on the profile, refused at its start as any is: it names the holder and ends with
    // status 1.
    void ExpectRefused(ScribentProcess& second)
    {
        const bool ended = Eventually([&] { return second.HasEnded(); });
        EXPECT_TRUE(ended) << second.Output();
        if (ended)
        {
            EXPECT_EQ(second.WaitForExit(std::chrono::seconds(0)), 1);
        }
        else
        {
            End(second);
        }
        EXPECT_EQ(TimesIn(second.Output(), "Scribent already runs for this profile (process " +
                                               std::to_string(program.Pid()) + ")."),
                  1u)
            << second.Output();
    }

    // Every acknowledged patient's result reached the printer once, none twice, nothing else.
    void ExpectPrintedOnceEach(const std::vector<std::string>& acknowledged)
    {
        const std::map<std::string, int> printed = PrintedPatients(acknowledged);
        for (const std::string& patient : acknowledged)
        {
            const auto found = printed.find(patient);
            EXPECT_EQ(found == printed.end() ? 0 : found->second, 1) << patient;
        }
        EXPECT_EQ(printed.size(), acknowledged.size());
    }

    // Its lock taken back at the look that found it gone, or only later.
    std::string LockLine(bool takenAtOnce = true) const
    {
        return "The lock file \"" + LockFile().string() +
               "\" was moved, replaced or removed while the program ran: " +
               (takenAtOnce ? "it was taken again in its place, so that no other copy runs for this profile\n"
                            : "it is taken again in its place, so that no other copy runs for this profile; "
                              "until it is, analyzers are answered not ready\n");
    }
};

// A line as standard output says it: after "Scribent: ", in lower case.
std::string Said(const std::string& line)
{
    return "Scribent: " + std::string(1, char(std::tolower(line[0]))) + line.substr(1);
}

// Standard output's lines go on in one case after "Scribent: ", whichever source began them.
::testing::AssertionResult InOneCase(const std::string& output)
{
    static const std::regex capitalised("^Scribent: [A-Z][a-z]");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, capitalised))
            return ::testing::AssertionFailure() << line;
    return ::testing::AssertionSuccess();
}

TEST_F(MovedStateFolderTest, PrintoutsWaitingWhenTheFolderIsMovedPrintOnceEachAtTheNextStartInItsPlace)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    program.CaptureOutput();
    ASSERT_TRUE(program.Start());
    std::vector<std::string> acknowledged = Send("Moved", 10);
    ASSERT_EQ(acknowledged.size(), 10u);
    ASSERT_TRUE(Eventually([&] { return Kept() == 10; }));

    std::filesystem::rename(Folder(), MovedFolder());
    const std::string told = "The print journal \"" + Journal().string() +
                             "\" was moved, replaced or removed while the program ran: it is written anew in "
                             "its place with the 10 printouts that wait";
    EXPECT_TRUE(Eventually([&] { return program.Output().find(Said(told)) != std::string::npos; }))
        << program.Output();
    // Written anew in its place from what the program holds, and said so once results are taken again.
    EXPECT_TRUE(Eventually([&] { return Kept() == 10; }));
    const std::string back = "The print journal \"" + Journal().string() +
                             "\" and the profile's lock are back in their place with the 10 printouts that "
                             "wait: analyzers are answered again";
    EXPECT_TRUE(Eventually([&] { return program.Output().find(Said(back)) != std::string::npos; }))
        << program.Output();
    const std::vector<std::string> after = Send("After", 5);
    EXPECT_EQ(after.size(), 5u);
    acknowledged.insert(acknowledged.end(), after.begin(), after.end());
    EXPECT_TRUE(Eventually([&] { return Kept() == acknowledged.size(); }));
    End();
    EXPECT_EQ(TimesIn(program.Output(), Said(told)), 1u) << program.Output();
    EXPECT_EQ(TimesIn(program.Output(), Said(back)), 1u) << program.Output();
    EXPECT_TRUE(InOneCase(program.Output())) << program.Output();
    // The log went with the folder, and goes on at its path from the moment that was found: a
    // technician reads there that the lock and the journal went, once each, and then that they are
    // back.
    const std::string logInPlace = FileText(LogFile());
    EXPECT_EQ(TimesIn(logInPlace, "was moved, replaced or removed while the program ran"), 2u) << logInPlace;
    const std::size_t lockWent = logInPlace.find("\tError\tScribent\t" + LockLine());
    const std::size_t journalWent = logInPlace.find("\tError\tPrinting\t" + told);
    const std::size_t backAt = logInPlace.find("\tMessage\tPrinting\t" + back + "\n");
    EXPECT_NE(lockWent, std::string::npos) << logInPlace;
    EXPECT_NE(backAt, std::string::npos) << logInPlace;
    EXPECT_LT(lockWent, journalWent) << logInPlace;
    EXPECT_LT(journalWent, backAt) << logInPlace;
    EXPECT_EQ(TimesIn(FileText(MovedFolder() / "scribent.log"), "while the program ran"), 0u);
    // The end's line names the file that holds what it counts.
    const std::string log = FileText(MovedFolder() / "scribent.log") + FileText(LogFile());
    const std::size_t kept =
        log.find("Printouts kept for the next start: " + std::to_string(acknowledged.size()) +
                 ", waiting for printer \"lab\"");
    ASSERT_NE(kept, std::string::npos) << log;
    EXPECT_NE(log.substr(kept, log.find('\n', kept) - kept).find(", in \"" + Journal().string() + "\""),
              std::string::npos)
        << log;
    EXPECT_EQ(Kept(), acknowledged.size());

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    EXPECT_TRUE(PrintsAllKept()) << Kept() << " left";
    End();
    ExpectPrintedOnceEach(acknowledged);
}

struct FolderChange
{
    const char* name;
    void (*change)(const std::filesystem::path& folder, const std::filesystem::path& moved);
};

void PrintTo(const FolderChange& c, std::ostream* out)
{
    *out << c.name;
}

const FolderChange FolderChanges[] = {
    {"Moved", [](const std::filesystem::path& folder, const std::filesystem::path& moved)
     { std::filesystem::rename(folder, moved); }},
    {"ReplacedByAnEmptyFolder",
     [](const std::filesystem::path& folder, const std::filesystem::path& moved)
     {
         std::filesystem::rename(folder, moved);
         std::filesystem::create_directory(folder);
     }},
    {"Removed", [](const std::filesystem::path& folder, const std::filesystem::path&)
     { std::filesystem::remove_all(folder); }},
};

class SecondCopyAfterTheFolderWentTest : public MovedStateFolderTest,
                                         public testing::WithParamInterface<FolderChange>
{
};

TEST_P(SecondCopyAfterTheFolderWentTest, IsRefused)
{
    program.CaptureOutput();
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    GetParam().change(Folder(), MovedFolder());
    const std::string told = Said(LockLine());
    EXPECT_TRUE(Eventually([&] { return program.Output().find(told) != std::string::npos; }))
        << program.Output();
    // Taken again there: the file holds the holder's id.
    EXPECT_TRUE(Eventually([&] { return FileText(LockFile()) == std::to_string(program.Pid()) + "\n"; }));

    ScribentProcess second(ScribentProcess::OnProfileOf{program});
    second.CaptureOutput();
    ASSERT_TRUE(second.Start());
    ExpectRefused(second);
    End();
    EXPECT_EQ(TimesIn(program.Output(), told), 1u) << program.Output();
    EXPECT_TRUE(InOneCase(program.Output())) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(StateFolder, SecondCopyAfterTheFolderWentTest, testing::ValuesIn(FolderChanges),
                         [](const testing::TestParamInfo<FolderChange>& info)
                         { return std::string(info.param.name); });

// The folder moved, or its files replaced by copies of themselves (as a network file system that
// comes back without the locks it held), and at once a second copy on the profile, before the first
// looked: the guard on the folder's path refuses it, and the first puts its journal back in its place
// and prints every printout once.
const FolderChange FoldersGoneUnderTheLock[] = {
    FolderChanges[0],
    {"ReplacedByCopies",
     [](const std::filesystem::path& folder, const std::filesystem::path& moved)
     {
         const std::filesystem::path copy = folder.string() + ".copy";
         std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
         std::filesystem::rename(folder, moved);
         std::filesystem::rename(copy, folder);
     }},
};

class SecondCopyAtOnceTest : public MovedStateFolderTest, public testing::WithParamInterface<FolderChange>
{
};

TEST_P(SecondCopyAtOnceTest, IsRefusedAndTheFirstPrintsEveryPrintoutOnce)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    program.CaptureOutput();
    ASSERT_TRUE(program.Start());
    const std::vector<std::string> acknowledged = Send("Swapped", 10);
    ASSERT_EQ(acknowledged.size(), 10u);
    ASSERT_TRUE(Eventually([&] { return Kept() == 10; }));

    // Stopped, the first takes no look until the second has started or ended.
    ASSERT_TRUE(program.Signal(SIGSTOP));
    int status = 0;
    ASSERT_EQ(::waitpid(pid_t(program.Pid()), &status, WUNTRACED), pid_t(program.Pid()));
    ASSERT_TRUE(WIFSTOPPED(status));
    GetParam().change(Folder(), MovedFolder());
    ScribentProcess second(ScribentProcess::OnProfileOf{program});
    second.CaptureOutput();
    ASSERT_TRUE(second.Start());
    ExpectRefused(second);
    ASSERT_TRUE(program.Signal(SIGCONT));

    // The first puts its journal back and goes on, as when no second copy comes.
    const std::string told = "The print journal \"" + Journal().string() +
                             "\" was moved, replaced or removed while the program ran: it is written anew in "
                             "its place with the 10 printouts that wait";
    const std::string back = "The print journal \"" + Journal().string() +
                             "\" and the profile's lock are back in their place with the 10 printouts that "
                             "wait: analyzers are answered again";
    EXPECT_TRUE(Eventually([&] { return program.Output().find(Said(back)) != std::string::npos; }))
        << program.Output();
    EXPECT_EQ(TimesIn(program.Output(), Said(told)), 1u) << program.Output();
    EXPECT_EQ(FileText(LockFile()), std::to_string(program.Pid()) + "\n");
    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    EXPECT_TRUE(PrintsAllKept()) << Kept() << " left";
    EXPECT_FALSE(program.HasEnded());
    End();
    ExpectPrintedOnceEach(acknowledged);
    EXPECT_EQ(Kept(), 0u);
}

INSTANTIATE_TEST_SUITE_P(StateFolder, SecondCopyAtOnceTest, testing::ValuesIn(FoldersGoneUnderTheLock),
                         [](const testing::TestParamInfo<FolderChange>& info)
                         { return std::string(info.param.name); });

// The folder moved, and another copy started in its place before this one looked, by a link to the
// folder's parent, which the guard on this one's path does not know: this one ends as a late start
// does, and its end says where what waited is kept, which no start reads; the other goes on.
TEST_F(MovedStateFolderTest, ACopyWhoseNewPlaceAnotherTookFirstEndsAndNamesWhereItsPrintoutsWait)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    program.CaptureOutput();
    program.CaptureErrors();
    ASSERT_TRUE(program.Start());
    ASSERT_EQ(Send("Lost", 3).size(), 3u);
    ASSERT_TRUE(Eventually([&] { return Kept() == 3; }));

    // Stopped, it takes no look until the other copy holds the new place.
    ASSERT_TRUE(program.Signal(SIGSTOP));
    int status = 0;
    ASSERT_EQ(::waitpid(pid_t(program.Pid()), &status, WUNTRACED), pid_t(program.Pid()));
    ASSERT_TRUE(WIFSTOPPED(status));
    std::filesystem::rename(Folder(), MovedFolder());
    const std::filesystem::path link = program.StateFolder().string() + "-link";
    std::filesystem::create_directory_symlink(program.StateFolder(), link);
    ScribentProcess second(ScribentProcess::OnProfileOf{program});
    second.CaptureOutput();
    {
        const ScopedEnvironment state("XDG_STATE_HOME", link.string());
        ASSERT_TRUE(second.Start());
    }
    ASSERT_TRUE(second.WaitUntilReady()) << second.Output();
    ASSERT_TRUE(program.Signal(SIGCONT));

    const bool ended = Eventually([&] { return program.HasEnded(); });
    EXPECT_TRUE(ended) << program.Output();
    if (ended)
    {
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(0)), 1);
    }
    else
    {
        End();
    }
    EXPECT_EQ(TimesIn(program.Output(), "Scribent already runs for this profile (process " +
                                            std::to_string(second.Pid()) + ")."),
              1u)
        << program.Output();
    EXPECT_TRUE(InOneCase(program.Output())) << program.Output();
    // Its end names the file that holds what waited; nothing is lost, nor written where the other
    // copy keeps its own.
    const std::filesystem::path keptIn = MovedFolder() / "print-journal";
    const std::string errors = program.Errors();
    // It says only what is so: neither its lock nor its journal is put back, and no start reads
    // where the journal is.
    EXPECT_EQ(errors.find("written anew in its place"), std::string::npos) << errors;
    EXPECT_EQ(program.Output().find("is taken again in its place"), std::string::npos) << program.Output();
    EXPECT_EQ(errors.find("kept for the next start"), std::string::npos) << errors;
    EXPECT_EQ(program.Output().find("written anew in its place"), std::string::npos) << program.Output();
    EXPECT_EQ(TimesIn(program.Output(),
                      Said("The print journal \"" + Journal().string() +
                           "\" was moved, replaced or removed while the program ran: another copy holds its "
                           "place, so this one ends without writing it there; the 3 printouts that wait stay "
                           "in \"" +
                           keptIn.string() + "\", where the next start does not read them\n")),
              1u)
        << program.Output();
    const std::size_t kept =
        errors.find("Printouts kept where the next start does not read them: 3, waiting for printer \"lab\"");
    ASSERT_NE(kept, std::string::npos) << errors;
    EXPECT_NE(errors.substr(kept, errors.find('\n', kept) - kept).find(", in \"" + keptIn.string() + "\""),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("not printed and"), std::string::npos) << errors;
    EXPECT_EQ(ReadPrintJournal(keptIn).entries.size(), 3u);
    EXPECT_EQ(Kept(), 0u);
    // The lines of its end are where a technician reads, beside the other copy's.
    const std::string log = FileText(LogFile());
    EXPECT_LT(
        log.find("\tError\tScribent\tThe lock file \"" + LockFile().string() +
                 "\" was moved, replaced or removed while the program ran: another copy holds it in its "
                 "place, so this one ends\n"),
        log.find("\tError\tScribent\tScribent already runs for this profile"))
        << log;
    EXPECT_NE(log.find(", in \"" + keptIn.string() + "\""), std::string::npos) << log;

    EXPECT_FALSE(second.HasEnded());
    End(second);
    EXPECT_EQ(second.Output().find("already runs"), std::string::npos) << second.Output();
}

// Copies that keep coming at the guard on the folder's path, from another process on the processor
// of every thread of the program, never let its queue run dry (see GuardFlood): they hold up neither
// the look that finds the folder moved nor the end on SIGTERM.
TEST_F(MovedStateFolderTest, CopiesThatKeepComingAtTheGuardHoldUpNeitherTheLookNorTheEnd)
{
    program.CaptureOutput();
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    const int cpu = LastAllowedProcessor();
    ASSERT_TRUE(program.PinTo(cpu));
    GuardFlood flood(Folder(), cpu);
    // The program has taken what queued more than once.
    const long taken = 2 * (CInstanceLock::GuardBacklog + 1);
    ASSERT_TRUE(Eventually([&] { return flood.Connections() > taken || !flood.Stopped().empty(); }))
        << flood.Connections();
    ASSERT_EQ(flood.Stopped(), "");

    std::filesystem::rename(Folder(), MovedFolder());
    EXPECT_TRUE(Eventually([&] { return program.Output().find(Said(LockLine())) != std::string::npos; }))
        << program.Output();
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.WaitForExit(HangBound), 0) << "copies kept coming at the guard until the end";
    // They came until the program let go of its guard.
    EXPECT_EQ(flood.Stopped(), std::strerror(ECONNREFUSED));
}
} // namespace
