/*
 * Drives CRepeatedFailureLog through tables of timed steps and checks exactly which log lines each
 * step adds. The first failure of a run is written at once, the repeats are written as a count at
 * most once a minute, and an end line follows. Each RepeatCase applies its Steps in order to one
 * log object, so every step meets the state the earlier steps left. Times are tick values passed
 * into each call, so the cases run without waiting and can reach the point where the counter
 * wraps.
 */
#include "foundation/RepeatedFailureLog.h"

#include "tests/tools/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One call on the log and the lines it must add. now is the tick passed to the call, not read from
// a clock.
struct Step
{
    char kind; // 'f' failed, 't' tick, 'w' count now, 'e' ended, 'q' ended when quiet for a minute
    DWORD now;
    std::vector<std::string> lines; // what this step adds to the log
};

// A named run. Its name becomes the test's name through the name function given to
// INSTANTIATE_TEST_SUITE_P.
struct RepeatCase
{
    const char* name;
    std::vector<Step> steps;
};

class RepeatedFailureLogTest : public testing::TestWithParam<RepeatCase>
{
};

// Two table cases worked through. A failure at 9999 after one at 10005 is counted, but the quiet
// minute still runs from 10005: at 70004 only the count is written, and the run ends at 70005.
// After 0xFFFFF000 the step at 60000 lies 4096 + 60000 = 64096 ms on, so the count is due and says
// 64 s.
TEST_P(RepeatedFailureLogTest, LogsStartCountAndEndOnly)
{
    RecordingLogSink sink;
    CLogClient client("Test");
    // Error level gives the start and count lines their Error prefix. The end lines in the table
    // come out as Message lines.
    CRepeatedFailureLog repeated(client, eLogError, "Port 7 cannot be opened");
    size_t seen = 0;
    for (const Step& step : GetParam().steps)
    {
        // The tick goes into the detail, so an expected line shows which failure a count reports
        // as last.
        const std::string detail = "try at " + std::to_string(step.now);
        if (step.kind == 'f')
            repeated.Failed(detail, step.now);
        else if (step.kind == 't')
            repeated.Tick(step.now);
        else if (step.kind == 'w')
            repeated.WriteCountNow(step.now);
        else if (step.kind == 'q')
            repeated.EndWhenQuiet(60000, "over", step.now);
        else
            repeated.Ended("over", step.now);
        // Only the entries past seen belong to this step, so each step is checked for what it
        // added alone. An empty expected list means the step wrote nothing.
        const auto entries = sink.Entries();
        std::vector<std::string> added;
        for (size_t i = seen; i < entries.size(); ++i)
            added.push_back(LogEventTypeName(entries[i].type) + ": " + entries[i].text);
        seen = entries.size();
        EXPECT_EQ(added, step.lines) << "at " << step.now;
    }
}

// The prefix of every start and count line: level, the object's text, then a colon and a blank.
const std::string start = "Error: Port 7 cannot be opened: ";

// Worked through: in the first case the failures at 6000, 11000 and 61000 are held, and the step
// at 61000 writes them as 3 because 60 s have passed since 1000. In the count-now case the write
// at 8000 restarts the interval, so the end at 12000 reports 4 s. In the quiet case 64999 ms since
// 0 prints as 64 s because the seconds are cut down, while a quiet minute since the failure at
// 5000 is reached only at 65000.
INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedFailureLogTest,
    testing::Values(RepeatCase{"StartThenCountOnceAMinute",
                               {{'f', 1000, {start + "try at 1000"}},
                                {'f', 6000, {}},
                                {'f', 11000, {}},
                                {'f', 61000, {start + "3 more times in the last 60 s; last: try at 61000"}},
                                {'f', 66000, {}}}},
                    RepeatCase{"TickWritesADueCount",
                               {{'f', 0, {start + "try at 0"}},
                                {'f', 5000, {}},
                                {'t', 59999, {}},
                                {'t', 60000, {start + "1 more time in the last 60 s; last: try at 5000"}},
                                {'t', 200000, {}}}},
                    RepeatCase{"EndWritesTheRestThenOver",
                               {{'f', 0, {start + "try at 0"}},
                                {'f', 5000, {}},
                                {'e',
                                 10000,
                                 {start + "1 more time in the last 10 s; last: try at 5000",
                                  "Message: Port 7 cannot be opened: over"}},
                                {'e', 20000, {}},
                                {'f', 30000, {start + "try at 30000"}}}},
                    // Before lines of what followed the failures: the count so far, and the run
                    // goes on, counting from there.
                    RepeatCase{"ACountNowIsWrittenBeforeItsIntervalAndTheRunGoesOn",
                               {{'w', 0, {}},
                                {'f', 0, {start + "try at 0"}},
                                {'w', 1000, {}},
                                {'f', 5000, {}},
                                {'w', 8000, {start + "1 more time in the last 8 s; last: try at 5000"}},
                                {'w', 9000, {}},
                                {'f', 10000, {}},
                                {'e',
                                 12000,
                                 {start + "1 more time in the last 4 s; last: try at 10000",
                                  "Message: Port 7 cannot be opened: over"}},
                                {'w', 13000, {}}}},
                    RepeatCase{"QuietForAMinuteSinceTheLastFailureEndsTheRun",
                               {{'q', 0, {}},
                                {'f', 0, {start + "try at 0"}},
                                {'f', 5000, {}},
                                {'q', 64999, {start + "1 more time in the last 64 s; last: try at 5000"}},
                                {'q', 65000, {"Message: Port 7 cannot be opened: over"}},
                                {'q', 200000, {}}}},
                    RepeatCase{"EndWithoutRepeatsSaysOnlyOver",
                               {{'t', 0, {}},
                                {'e', 0, {}},
                                {'f', 0, {start + "try at 0"}},
                                {'e', 100, {"Message: Port 7 cannot be opened: over"}}}},
                    // Threads read the tick before they take the lock: a time a moment before the last
                    // one is no time passed, neither a due count nor a quiet minute.
                    RepeatCase{"ATimeJustBeforeTheLastIsNoTimePassed",
                               {{'f', 10000, {start + "try at 10000"}},
                                {'f', 10005, {}},
                                {'q', 10003, {}},
                                {'t', 10001, {}},
                                {'f', 9999, {}},
                                {'q', 70004, {start + "2 more times in the last 60 s; last: try at 9999"}},
                                {'q', 70005, {"Message: Port 7 cannot be opened: over"}}}},
                    RepeatCase{
                        "TickCountWrapsWithTheClock",
                        {{'f', 0xFFFFF000u, {start + "try at 4294963200"}},
                         {'f', 0xFFFFF800u, {}},
                         {'f', 60000, {start + "2 more times in the last 64 s; last: try at 60000"}}}}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

// Failures at 0, 5000, up to 3600000 make 721 calls. The one at 0 is written, and a count falls
// due every 60000 ms, giving 60 more lines through 3600000. The end at 3600001 finds no repeats
// since the last count, so it adds only its end line: 1 + 60 + 1 = 62.
TEST(RepeatedFailureLog, AnHourOfRetriesEveryFiveSecondsWritesSixtyTwoLines)
{
    RecordingLogSink sink;
    CLogClient client("Test");
    CRepeatedFailureLog repeated(client, eLogWarning, "Printer away");
    for (DWORD now = 0; now <= 3600 * 1000; now += 5000)
        repeated.Failed("no paper", now);
    repeated.Ended("takes jobs again", 3600 * 1000 + 1);
    // The start, one count a minute and the end.
    EXPECT_EQ(sink.Entries().size(), 62u);
}
} // namespace
