/*
 * Checks the result-history observer on temporary drives. DeleteResultData empties the data
 * directory and keeps the history file. DeleteResultHistory and Virginize, run through the same
 * parameterised tests, also delete history.zel but keep settings.zel. Problems are logged as
 * warnings: a missing data directory under the caller's log client, and a missing history file
 * under "ResultHistory". Each test reads these warnings from a recording sink, and one further
 * test checks that the virginize informer lists the settings observer before this one.
 */
#include "results/VirginizeResultHistory.h"

#include "tests/tools/TestEnvironment.h"

#include "tests/tools/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using RecordingSink = RecordingLogSink;

struct Operation
{
    const char* name;
    // A member-function pointer called as (observer.*run)(client), so one test body runs either
    // operation.
    void (CVirginizeResultHistory::*run)(CLogClient*);
};

// Lets gtest print the parameter by its name in failure messages.
void PrintTo(const Operation& operation, std::ostream* out)
{
    *out << operation.name;
}

// DeleteResultHistory and Virginize must do the same.
class DeleteResultHistory : public TempDrivesTest, public ::testing::WithParamInterface<Operation>
{
protected:
    RecordingSink sink;
    // The module name carried by warnings about the data directory.
    CLogClient client{"ResetStarter"};
    CVirginizeResultHistory observer;
};

class DeleteResultData : public TempDrivesTest
{
protected:
    RecordingSink sink;
    CLogClient client{"ResetStarter"};
    CVirginizeResultHistory observer;
};
} // namespace

TEST(VirginizeResultHistory, SettingsAreResetBeforeTheResultData)
{
    // The informer must list the settings observer first, then the result history.
    const std::vector<CInstrumentVirginizeObserver*> expected = {&VirginizeInstrumentSettings,
                                                                 &VirginizeResultHistory};
    EXPECT_EQ(CSingleton<CInstrumentVirginizeInformer>::Instance()->GetMembers(), expected);
}

TEST_F(DeleteResultData, EmptiesTheDataDirectoryAndLeavesTheHistory)
{
    WriteFile("data/results/1.txt", "result");
    WriteFile("data/2.txt", "result");
    WriteFile("history.zel", "history");

    observer.DeleteResultData(&client);
    ASSERT_TRUE(fs::is_directory(OnDrive("data")));
    EXPECT_TRUE(fs::is_empty(OnDrive("data")));
    EXPECT_TRUE(fs::exists(OnDrive("history.zel")));
    EXPECT_TRUE(sink.Entries().empty());
}

TEST_F(DeleteResultData, MissingDirectoryIsReportedToTheGivenClientAndMade)
{
    // A call with no client logs nothing and leaves a data directory behind.
    observer.DeleteResultData(nullptr);
    EXPECT_TRUE(sink.Entries().empty());
    ASSERT_TRUE(fs::is_directory(OnDrive("data")));

    // Only the empty directory is removed, so the next call finds it missing.
    fs::remove(OnDrive("data"));
    observer.DeleteResultData(&client);
    const auto entries = sink.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, eLogWarning);
    EXPECT_EQ(entries[0].module, "ResetStarter");
    EXPECT_EQ(entries[0].text, "Could not delete data files");
    EXPECT_TRUE(fs::is_directory(OnDrive("data")));
}

TEST_P(DeleteResultHistory, DeletesTheDataAndTheHistoryFile)
{
    WriteFile("data/1.txt", "result");
    WriteFile("history.zel", "history");
    WriteFile("settings.zel", "Language = EN\r\n");

    (observer.*GetParam().run)(&client);
    EXPECT_TRUE(fs::is_directory(OnDrive("data")));
    EXPECT_TRUE(fs::is_empty(OnDrive("data")));
    EXPECT_FALSE(fs::exists(OnDrive("history.zel")));
    EXPECT_TRUE(fs::exists(OnDrive("settings.zel"))) << "the settings are not this observer's";
    EXPECT_TRUE(sink.Entries().empty());
}

TEST_P(DeleteResultHistory, MissingHistoryIsReportedByTheResultHistory)
{
    fs::create_directories(OnDrive("data"));
    (observer.*GetParam().run)(nullptr);
    const auto entries = sink.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, eLogWarning);
    EXPECT_EQ(entries[0].module, "ResultHistory");
    EXPECT_EQ(entries[0].text, "Could not delete history file");
}

INSTANTIATE_TEST_SUITE_P(Operations, DeleteResultHistory,
                         ::testing::Values(Operation{"DeleteResultHistory",
                                                     &CVirginizeResultHistory::DeleteResultHistory},
                                           Operation{"Virginize", &CVirginizeResultHistory::Virginize}),
                         [](const auto& info) { return std::string(info.param.name); });
