// The whole program and a printer that refuses jobs: a few hundred results that wait, the end of the
// program that keeps them and the next start that prints them write a few lines to the log, not one
// or two a result.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int WaitingResults = 300;

class PrintWaitLogTest : public LabProgramTest
{
protected:
    // The log's lines from the given one on.
    std::vector<std::string> LogLinesFrom(std::size_t first) const
    {
        std::istringstream text(FileText(LogFile()));
        std::vector<std::string> lines;
        std::size_t at = 0;
        for (std::string line; std::getline(text, line); ++at)
            if (at >= first)
                lines.push_back(line);
        return lines;
    }
    std::size_t LogLineCount() const { return LogLinesFrom(0).size(); }
    static std::size_t Holding(const std::vector<std::string>& lines, const std::string& part)
    {
        std::size_t count = 0;
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                ++count;
        return count;
    }
    // A run that lasts minutes adds, each minute, a count of the printer's refusals and counts of
    // the printouts that waited, were printed after waiting and were not: a slow machine's lines,
    // not the program's fault.
    static std::size_t Minutes(std::chrono::steady_clock::time_point since)
    {
        return std::size_t(
            std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - since)
                .count());
    }
    static std::size_t MinuteLines(std::chrono::steady_clock::time_point since) { return 4 * Minutes(since); }
    // What the count lines of one kind tell: how many printouts in all, in how many lines. A count
    // is written when the run ends and, in a run that lasts, once a minute: a printer that does not
    // answer for a while may split a count in two, which must add up all the same.
    struct Counts
    {
        long long printouts = 0;
        std::size_t lines = 0;
    };
    // `count`: the line's words, the number as its first group.
    static Counts CountsOf(const std::vector<std::string>& lines, const std::regex& count)
    {
        Counts counts;
        for (const std::string& line : lines)
            if (std::smatch found; std::regex_search(line, found, count))
            {
                counts.printouts += std::stoll(found[1]);
                ++counts.lines;
            }
        return counts;
    }
    static std::string Shown(const std::vector<std::string>& lines)
    {
        std::string shown;
        for (const std::string& line : lines)
            shown += line + "\n";
        return shown;
    }
};

TEST_F(PrintWaitLogTest, HundredsOfWaitingResultsAndTheirRestartWriteAFewLines)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Start());
    {
        AnalyzerSimulator analyzer;
        ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        for (int i = 1; i <= WaitingResults; ++i)
            ASSERT_TRUE(analyzer.SendMessage(ExampleRecordsFor("Night" + std::to_string(i), "S1")));
        analyzer.Disconnect();
    }
    // Every one handed over to the printing and tried: a few are named.
    ASSERT_TRUE(WhileProgressing([&] { return ReadPrintJournal(Journal()).entries.size() == WaitingResults; },
                                 [&] { return ReadPrintJournal(Journal()).entries.size(); }));
    ASSERT_TRUE(Eventually([&] { return Holding(LogLinesFrom(0), " waits for printer \"lab\"") >= 5; }));
    End();
    std::vector<std::string> lines = LogLinesFrom(0);
    EXPECT_EQ(Holding(lines, "Printouts kept for the next start: " + std::to_string(WaitingResults) + ", "),
              1u)
        << Shown(lines);
    EXPECT_EQ(Holding(lines, " waits for printer \"lab\""), 5u) << Shown(lines);
    EXPECT_LE(Holding(lines, "\tPrinting\t"), 12u + MinuteLines(started)) << Shown(lines);

    // The next start tries them at once and they wait again; then the printer takes them.
    const std::size_t firstRun = LogLineCount();
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(
        Eventually([&] { return Holding(LogLinesFrom(firstRun), " waits for printer \"lab\"") == 5; }))
        << Shown(LogLinesFrom(firstRun));
    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    EXPECT_TRUE(PrintsAllKept()) << ReadPrintJournal(Journal()).entries.size() << " left";
    const std::regex waitCount(R"((\d+) more printouts? waits? for printer "lab")");
    const std::regex printedCount(R"((\d+) more printouts? w(?:as|ere) printed on "lab" after waiting)");
    EXPECT_TRUE(Eventually(
        [&] { return CountsOf(LogLinesFrom(firstRun), printedCount).printouts == WaitingResults - 5; }))
        << ReadPrintJournal(Journal()).entries.size() << " left\n"
        << Shown(LogLinesFrom(firstRun));
    End();
    lines = LogLinesFrom(firstRun);
    EXPECT_EQ(
        Holding(lines, std::to_string(WaitingResults) + " printouts were not printed when the program ended"),
        1u)
        << Shown(lines);
    // All but the five named are counted, each once: in a line, and in one more each minute at most.
    const Counts waits = CountsOf(lines, waitCount);
    const Counts printed = CountsOf(lines, printedCount);
    EXPECT_EQ(waits.printouts, WaitingResults - 5) << Shown(lines);
    EXPECT_EQ(printed.printouts, WaitingResults - 5) << Shown(lines);
    EXPECT_LE(waits.lines, 1u + Minutes(started)) << Shown(lines);
    EXPECT_LE(printed.lines, 1u + Minutes(started)) << Shown(lines);
    EXPECT_EQ(Holding(lines, " after waiting"), 5u + printed.lines) << Shown(lines);
    EXPECT_LE(Holding(lines, "\tPrinting\t"), 20u + MinuteLines(started)) << Shown(lines);
    EXPECT_TRUE(ReadPrintJournal(Journal()).entries.empty());
}
} // namespace
