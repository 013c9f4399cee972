// The program's state folder (its log, lock and print journal) moved away, replaced by an empty one
// or removed while the program runs, as a user tidying up or a clean-up tool does it: the program
// says so, puts its lock and its journal back in their place, so that the next start there prints
// every printout that waited, once, and a second copy started meanwhile is refused.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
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
};

TEST_F(MovedStateFolderTest, PrintoutsWaitingWhenTheFolderIsMovedPrintOnceEachAtTheNextStartInItsPlace)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    program.CaptureOutput();
    ASSERT_TRUE(program.Start());
    std::vector<std::string> acknowledged = Send("Moved", 10);
    ASSERT_EQ(acknowledged.size(), 10u);
    ASSERT_TRUE(Eventually([&] { return Kept() == 10; }));

    std::filesystem::rename(Folder(), MovedFolder());
    const std::string told = "Scribent: The print journal \"" + Journal().string() +
                             "\" was moved, replaced or removed while the program ran: it is written anew in "
                             "its place with the 10 printouts that wait";
    EXPECT_TRUE(Eventually([&] { return program.Output().find(told) != std::string::npos; }))
        << program.Output();
    // Written anew in its place from what the program holds.
    EXPECT_TRUE(Eventually([&] { return Kept() == 10; }));
    const std::vector<std::string> after = Send("After", 5);
    EXPECT_EQ(after.size(), 5u);
    acknowledged.insert(acknowledged.end(), after.begin(), after.end());
    EXPECT_TRUE(Eventually([&] { return Kept() == acknowledged.size(); }));
    End();
    EXPECT_EQ(TimesIn(program.Output(), told), 1u) << program.Output();
    // The log went with the folder, and goes on at its path from the moment that was found: a
    // technician reads there that the journal went, once.
    const std::string logInPlace = FileText(LogFile());
    EXPECT_EQ(TimesIn(logInPlace, "was moved, replaced or removed while the program ran"), 1u) << logInPlace;
    EXPECT_EQ(TimesIn(logInPlace, "\tError\tPrinting\tThe print journal \"" + Journal().string() +
                                      "\" was moved, replaced or removed while the program ran"),
              1u)
        << logInPlace;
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
    const std::map<std::string, int> printed = PrintedPatients(acknowledged);
    for (const std::string& patient : acknowledged)
    {
        const auto found = printed.find(patient);
        EXPECT_EQ(found == printed.end() ? 0 : found->second, 1) << patient;
    }
    EXPECT_EQ(printed.size(), acknowledged.size());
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
    const std::string told = "Scribent: The lock file \"" + LockFile().string() +
                             "\" was moved, replaced or removed while the program ran: it is taken again in "
                             "its place, so that no other copy runs for this profile";
    EXPECT_TRUE(Eventually([&] { return program.Output().find(told) != std::string::npos; }))
        << program.Output();
    // Taken again there: the file holds the holder's id.
    EXPECT_TRUE(Eventually([&] { return FileText(LockFile()) == std::to_string(program.Pid()) + "\n"; }));

    ScribentProcess second(ScribentProcess::OnProfileOf{program});
    second.CaptureOutput();
    ASSERT_TRUE(second.Start());
    const bool ended = Eventually([&] { return second.HasEnded(); });
    EXPECT_TRUE(ended);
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
    End();
    EXPECT_EQ(TimesIn(program.Output(), told), 1u) << program.Output();
}

INSTANTIATE_TEST_SUITE_P(StateFolder, SecondCopyAfterTheFolderWentTest, testing::ValuesIn(FolderChanges),
                         [](const testing::TestParamInfo<FolderChange>& info)
                         { return std::string(info.param.name); });
} // namespace
