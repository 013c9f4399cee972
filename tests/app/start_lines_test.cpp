// What the start tells on standard output of printing: true for what it found, and whole for a
// printer's name of any length.
#include "app/ServerApp.h"
#include "foundation/LoggedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct StartCase
{
    const char* name;
    CPrintingAtStart found;
    std::vector<std::string> lines;
};

CPrintingAtStart Found(bool printsNewResults, bool takesJobs, int waiting = 0, int certificates = 0,
                       std::string journalFailure = {})
{
    CPrintingAtStart found;
    found.printer = "lab";
    found.printsNewResults = printsNewResults;
    found.takesJobs = takesJobs;
    found.printError = takesJobs ? "" : "the printer does not accept jobs";
    found.held.count = waiting;
    found.held.certificates = certificates;
    found.journalFailure = std::move(journalFailure);
    return found;
}

const std::string SetAsideFails = "it must first be set aside, which fails (Read-only file system)";
const std::string Choose = ". Choose a printer in Settings > Printer.";
const std::string Refused =
    "Scribent: new results are refused, and analyzers keep them, until the print journal "
    "can be written: " +
    SetAsideFails + ".";
const std::string Listed =
    "Scribent: new results are listed but not printed: \"Print new results\" is off in "
    "Settings.";

TEST(PrintingAtStart, SaysWhatBecomesOfNewResultsAndKeepsEveryLineWholeForANameOfAnyLength)
{
    const StartCase cases[] = {
        {"no printer",
         {},
         {"Scribent: no printer is chosen, so results are listed but not printed: choose a printer in "
          "Settings > "
          "Printer."}},
        {"a printer that takes jobs", Found(true, true), {"Scribent: new results are printed on \"lab\"."}},
        {"a printer that refuses, nothing waits",
         Found(true, false),
         {"Scribent: new results cannot be printed on \"lab\": the printer does not accept jobs; they wait "
          "for it" +
          Choose}},
        {"a printer that refuses, the longest count",
         Found(true, false, 12, 2),
         {"Scribent: new results cannot be printed on \"lab\": the printer does not accept jobs; 10 results "
          "and 2 certificates wait for it, and new results wait with them" +
          Choose}},
        {"a journal that refuses results", Found(true, true, 0, 0, SetAsideFails), {Refused}},
        {"a journal that refuses results, and a printer that refuses what waits",
         Found(true, false, 100, 0, SetAsideFails),
         {Refused, "Scribent: printer \"lab\" does not take jobs: the printer does not accept jobs; 100 "
                   "results wait for it" +
                       Choose}},
        {"new results not printed", Found(false, true, 3), {Listed}},
        {"new results not printed, and a printer that refuses what waits",
         Found(false, false, 3),
         {Listed,
          "Scribent: printer \"lab\" does not take jobs: the printer does not accept jobs; 3 results wait "
          "for it" +
              Choose}},
    };
    const std::string longName(2000000, 'P');
    for (const StartCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintingAtStartLines(c.found), c.lines);

        // The same with a name of megabytes: what stands before and after it is whole.
        CPrintingAtStart named = c.found;
        if (!named.printer.empty())
            named.printer = longName;
        const std::vector<std::string> lines = PrintingAtStartLines(named);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_LE(lines[i].size(), MaxLoggedLineLength);
            const std::size_t at = c.lines[i].find("\"lab\"");
            if (at == std::string::npos)
            {
                EXPECT_EQ(lines[i], c.lines[i]);
                continue;
            }
            const std::string before = c.lines[i].substr(0, at);
            const std::string after = c.lines[i].substr(at + 5);
            EXPECT_EQ(lines[i].substr(0, before.size() + 11), before + "\"PPPPPPPPPP");
            EXPECT_NE(lines[i].find("...\" (2000000 characters)" + after), std::string::npos) << lines[i];
            EXPECT_EQ(lines[i].substr(lines[i].size() - after.size()), after);
        }
    }
}
} // namespace
