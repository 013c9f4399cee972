// A FIFO where the whole program keeps a file of its own (its print journal and the file it writes
// the journal anew in, its log, its lock), as
// a mistaken mkfifo leaves it or a tool that reads the log through one: the program never waits in
// an open for the FIFO's other end, says why, listens, acknowledges and prints a result, and ends on
// SIGTERM.
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"
#include "tests/tools/NoRegularFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace
{
struct FifoCase
{
    const char* name;
    // In the state folder.
    const char* file;
    // Where the FIFO is once the program has run: set aside under this name, or left in place.
    const char* after;
    // Why, as the program says it, for the FIFO at `path`.
    std::string (*why)(const std::filesystem::path& path);
    // Told on standard output (and kept in the log), or logged (the log's mirror on standard error
    // shows it), or said on standard error alone, where the log itself is what fails.
    enum
    {
        Told,
        Logged,
        OnStandardError,
    } said;
};

const FifoCase FifoCases[] = {
    {"PrintJournal", "print-journal", "print-journal.unreadable",
     [](const std::filesystem::path& path)
     {
         return "The print journal \"" + path.string() +
                "\" cannot be read (it is no regular file but a FIFO): none of its printouts prints; it was "
                "set aside whole as \"" +
                path.string() + ".unreadable\"";
     },
     FifoCase::Logged},
    {"RewriteFile", "print-journal.new", "print-journal.new.unreadable",
     [](const std::filesystem::path& path)
     {
         return "The print journal's rewrite file \"" + path.string() +
                "\" cannot be written (it is no regular file but a FIFO): it was set aside whole as \"" +
                path.string() + ".unreadable\"";
     },
     FifoCase::Logged},
    {"Log", "scribent.log", "scribent.log",
     [](const std::filesystem::path& path) {
         return "Scribent: cannot write the log file " + path.string() + ": it is no regular file but a FIFO";
     },
     FifoCase::OnStandardError},
    {"Lock", "scribent.lock", "scribent.lock",
     [](const std::filesystem::path& path)
     {
         return "the lock file \"" + path.string() +
                "\" is left as it is (it is no regular file but a FIFO): the lock on its folder alone keeps "
                "another copy from running for this profile.";
     },
     FifoCase::Told},
};

void PrintTo(const FifoCase& c, std::ostream* out)
{
    *out << c.name;
}

class FifoStateFileTest : public LabProgramTest, public testing::WithParamInterface<FifoCase>
{
};

TEST_P(FifoStateFileTest, TheProgramSaysWhyServesAndEndsOnSigterm)
{
    const FifoCase& c = GetParam();
    const std::filesystem::path folder = LogFile().parent_path();
    const std::filesystem::path fifo = folder / c.file;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(MakeFifoAt(fifo));
    ASSERT_NO_FATAL_FAILURE(StartCaptured());
    {
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        EXPECT_TRUE(analyzer.SendMessage(ExampleRecordsFor("Fifo1")));
        analyzer.Disconnect();
    }
    EXPECT_EQ(PrintedPatients({"Fifo1"}), (std::map<std::string, int>{{"Fifo1", 1}}));
    End();

    // A FIFO that is the log cannot be read here: the test would wait for a writer.
    const std::string log = c.file == LogFile().filename() ? std::string() : FileText(LogFile());
    const std::string why = c.why(fifo);
    switch (c.said)
    {
    case FifoCase::Told:
        EXPECT_EQ(TimesIn(program.Output(), "Scribent: " + why + "\n"), 1u) << program.Output();
        // The log's entry begins in upper case.
        EXPECT_NE(log.find("\tWarning\tScribent\tT" + why.substr(1) + "\n"), std::string::npos) << log;
        break;
    case FifoCase::Logged:
        EXPECT_NE(log.find("\tError\tPrinting\t" + why + "\n"), std::string::npos) << log;
        EXPECT_NE(program.Errors().find(why), std::string::npos) << program.Errors();
        break;
    case FifoCase::OnStandardError:
        EXPECT_EQ(TimesIn(program.Errors(), why + "\n"), 1u) << program.Errors();
        break;
    }
    EXPECT_EQ(std::filesystem::status(folder / c.after).type(), std::filesystem::file_type::fifo);
}

INSTANTIATE_TEST_SUITE_P(StateFiles, FifoStateFileTest, testing::ValuesIn(FifoCases),
                         [](const testing::TestParamInfo<FifoCase>& info)
                         { return std::string(info.param.name); });
} // namespace
