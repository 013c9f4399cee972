// What the start tells on standard output of printing: true for what it found, and whole for a
// printer's name of any length; the same when a copy that could not tell whether it runs alone
// tells it late.
#include "app/StartLines.h"
#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/StandardOutputFile.h"
#include "tests/tools/WidgetInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// One case of PrintingAtStartLines: a label, what start-up found about printing, and the lines
// expected from it.
struct StartCase
{
    const char* name;
    CPrintingAtStart found;
    std::vector<std::string> lines;
};

// No printer chosen, with what waits for one.
CPrintingAtStart Unchosen(int waiting, std::string journalHolds = {})
{
    // takesJobs false and no printer set; held.count is how many results wait.
    CPrintingAtStart found;
    found.takesJobs = false;
    found.held.count = waiting;
    found.journalHolds = std::move(journalHolds);
    return found;
}

CPrintingAtStart Found(bool printsNewResults, bool takesJobs, int waiting = 0, int certificates = 0,
                       std::string journalFailure = {}, std::string journalHolds = {})
{
    // Every found case uses the printer "lab", which the long-name check below swaps.
    CPrintingAtStart found;
    found.printer = "lab";
    found.printsNewResults = printsNewResults;
    found.takesJobs = takesJobs;
    // The printer error exists only when jobs are refused, and it appears verbatim in the expected
    // lines.
    found.printError = takesJobs ? "" : "the printer does not accept jobs";
    // held.count counts everything that waits, certificates included: Found(true, false, 12, 2)
    // expects "10 results and 2 certificates".
    found.held.count = waiting;
    found.held.certificates = certificates;
    found.journalFailure = std::move(journalFailure);
    found.journalHolds = std::move(journalHolds);
    return found;
}

// One reason shared by the journal failure and the journal hold, so the expected lines can embed
// it.
const std::string SetAsideFails = "it must first be set aside, which fails (Read-only file system)";
// The closing sentence of each line about a refusing printer, with its leading period.
const std::string Choose = ". Choose a printer in Settings > Printer.";
const std::string Refused = "new results are refused, and analyzers keep them, until the print journal "
                            "can be written: " +
                            SetAsideFails + ".";
// Matches Found(true, true, 10, 1, ...): 10 waiting of which 1 is a certificate, leaving 9
// results.
const std::string HeldBack = "9 results and 1 certificate wait until the print journal can be written "
                             "(" +
                             SetAsideFails + "): printed now, they would print again at the next start.";
// The whole line when no printer is chosen and nothing waits.
const std::string NoPrinter =
    "no printer is chosen, so results are listed but not printed: choose a printer in Settings > "
    "Printer.";
// The whole line when "Print new results" is off and nothing waits.
const std::string ListedNotPrinted =
    "new results are listed but not printed: \"Print new results\" is off in "
    "Settings.";

TEST(PrintingAtStart, SaysWhatBecomesOfNewResultsAndKeepsEveryLineWholeForANameOfAnyLength)
{
    // The cases cover no printer, a printer that takes or refuses jobs, a journal that refuses or
    // holds back, and singular and plural counts.
    const StartCase cases[] = {
        {"no printer", {}, {NoPrinter}},
        {"no printer, and what waits for one",
         Unchosen(10),
         {"no printer is chosen, so results are listed but not printed, and 10 results wait until "
          "one is: choose a printer in Settings > Printer."}},
        {"no printer, and a journal that holds what waits back",
         Unchosen(10, SetAsideFails),
         {NoPrinter, "10 results wait until the print journal can be written (" + SetAsideFails +
                         "): printed now, they would print again at the next start."}},
        {"no printer, and a journal that holds one that waits back",
         Unchosen(1, SetAsideFails),
         {NoPrinter, "1 result waits until the print journal can be written (" + SetAsideFails +
                         "): printed now, it would print again at the next start."}},
        {"a printer that takes jobs", Found(true, true), {"new results are printed on \"lab\"."}},
        {"a printer that refuses, nothing waits",
         Found(true, false),
         {"new results cannot be printed on \"lab\": the printer does not accept jobs; they wait "
          "for it" +
          Choose}},
        {"a printer that refuses, the longest count",
         Found(true, false, 12, 2),
         {"new results cannot be printed on \"lab\": the printer does not accept jobs; 10 results "
          "and 2 certificates wait for it, and new results wait with them" +
          Choose}},
        {"a printer that refuses, one waits",
         Found(true, false, 1),
         {"new results cannot be printed on \"lab\": the printer does not accept jobs; 1 result "
          "waits for it, and new results wait with it" +
          Choose}},
        {"a journal that refuses results", Found(true, true, 0, 0, SetAsideFails), {Refused}},
        {"a journal that refuses results, and a printer that refuses what waits",
         Found(true, false, 100, 0, SetAsideFails),
         {Refused, "printer \"lab\" does not take jobs: the printer does not accept jobs; 100 "
                   "results wait for it" +
                       Choose}},
        {"a journal that holds what waits back",
         Found(true, true, 10, 1, SetAsideFails, SetAsideFails),
         {Refused, HeldBack}},
        {"a journal that holds what waits back, and a printer that refuses",
         Found(true, false, 10, 1, SetAsideFails, SetAsideFails),
         {Refused, "printer \"lab\" does not take jobs: the printer does not accept jobs" + Choose,
          HeldBack}},
        {"new results not printed", Found(false, true), {ListedNotPrinted}},
        {"new results not printed, and what waits prints",
         Found(false, true, 3),
         {"new results are listed but not printed: \"Print new results\" is off in Settings; 3 "
          "results wait from before and print on \"lab\"."}},
        {"new results not printed, and the one that waits prints",
         Found(false, true, 1),
         {"new results are listed but not printed: \"Print new results\" is off in Settings; 1 "
          "result waits from before and prints on \"lab\"."}},
        {"new results not printed, and a printer that refuses what waits",
         Found(false, false, 3),
         {ListedNotPrinted,
          "printer \"lab\" does not take jobs: the printer does not accept jobs; 3 results wait "
          "for it" +
              Choose}},
    };
    // Two million characters, far beyond MaxLoggedLineLength.
    const std::string longName(2000000, 'P');
    for (const StartCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintingAtStartLines(c.found), c.lines);

        // The same with a name of megabytes: what stands before and after it is whole.
        CPrintingAtStart named = c.found;
        // Cases without a chosen printer keep their empty name and must come out unchanged.
        if (!named.printer.empty())
            named.printer = longName;
        const std::vector<std::string> lines = PrintingAtStartLines(named);
        // The long name changes no line count, only the lines that name the printer.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            // Each line, long name or not, stays within the log's bound.
            EXPECT_LE(lines[i].size(), MaxLoggedLineLength);
            // Lines without the quoted name must match exactly; the others are checked around it.
            const std::size_t at = c.lines[i].find("\"lab\"");
            if (at == std::string::npos)
            {
                EXPECT_EQ(lines[i], c.lines[i]);
                continue;
            }
            const std::string before = c.lines[i].substr(0, at);
            // 5 skips the quoted "lab" including both quotes.
            const std::string after = c.lines[i].substr(at + 5);
            // before, a quote and the first ten characters of the name: before.size() + 11.
            EXPECT_EQ(lines[i].substr(0, before.size() + 11), before + "\"PPPPPPPPPP");
            // The cut name is followed by the marker with its full length, then the words that
            // came after "lab".
            EXPECT_NE(lines[i].find("...\" (2000000 characters)" + after), std::string::npos) << lines[i];
            // The line ends with exactly those words, so nothing after the name was cut.
            EXPECT_EQ(lines[i].substr(lines[i].size() - after.size()), after);
        }
    }
}

// Flags for the profile and print system the application starts on, and the printing lines
// expected on standard output.
struct TellCase
{
    const char* name;
    bool printer;
    bool refusing;
    bool journalRefusing;
    std::vector<std::string> lines;
};

// gtest prints a parameter with this instead of its raw bytes.
void PrintTo(const TellCase& c, std::ostream* out)
{
    *out << c.name;
}

// Whether the state folder can be used at once or is blocked by a file until the test mends it.
enum class eTold
{
    AtStart,
    Late,
};

void PrintTo(eTold told, std::ostream* out)
{
    *out << (told == eTold::Late ? "told late" : "told at start");
}

// The journal-refusing line is expected to contain this reason, since the journal's new file has a
// folder in its place.
const std::string NotOpened = "it is no regular file but a folder";

// The JournalRefusing line is only a prefix; the check adds the reason separately.
const TellCase TellCases[] = {
    {"NoPrinter",
     false,
     false,
     false,
     {"Scribent: no printer is chosen, so results are listed but not printed: choose a printer in Settings > "
      "Printer."}},
    {"Refusing",
     true,
     true,
     false,
     {"Scribent: new results cannot be printed on \"lab\": the printer does not accept jobs; they wait for "
      "it" +
      Choose}},
    {"TakingJobs", true, false, false, {"Scribent: new results are printed on \"lab\"."}},
    {"JournalRefusing",
     true,
     false,
     true,
     {"Scribent: new results are refused, and analyzers keep them, until the print journal can be "
      "written: "}},
};

// The whole application in this process on a private print system, started on a state folder it can
// use at once, or on one it cannot open until the test mends it.
class PrintingToldTest : public InProcessAppTest,
                         public testing::WithParamInterface<std::tuple<TellCase, eTold>>
{
protected:
    void SetUp() override
    {
        // A private print system with the printer "lab", started before the application.
        StartPrivateCups(m_cups, "lab");
        // Without that print system the test has nothing to start on.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (Case().refusing)
        {
            // The printer refuses jobs before the application first asks it.
            ASSERT_TRUE(m_cups->Admin({"cupsreject", "lab"}));
        }
        // Started last, so it finds the printer in its final state.
        InProcessAppTest::SetUp();
    }
    void TearDown() override
    {
        // Capture first, then the application, then the print system it was using.
        m_output.reset();
        InProcessAppTest::TearDown();
        m_cups.reset();
    }
    void StoreSettings() override
    {
        // Without a printer in the profile, no printer is chosen.
        if (Case().printer)
            WriteProfileString("Scribent", "SelectedPrinter", "lab");
        // The capture starts before the application so the start's lines are seen.
        m_output = std::make_unique<StandardOutputFile>();
        // Only the parent is made; the state folder itself is decided next.
        std::filesystem::create_directories(StateFolder().parent_path());
        // A plain file where the state folder goes makes the start unable to tell whether another
        // copy runs.
        if (std::get<eTold>(GetParam()) == eTold::Late)
            std::ofstream(StateFolder()) << "a file where the folder goes";
        else
            MendStateFolder();
    }

    const TellCase& Case() const { return std::get<TellCase>(GetParam()); }
    // The state folder is the one that holds the program's log.
    static std::filesystem::path StateFolder() { return ProgramLogFile().parent_path(); }
    void MendStateFolder()
    {
        // Removes the blocking file, if any, and puts a folder in its place.
        std::filesystem::remove(StateFolder());
        std::filesystem::create_directories(StateFolder());
        // The journal's new file cannot be made where a folder stands in its place; one that holds a
        // file stays there until the test ends, whatever the journal tries.
        if (Case().journalRefusing)
        {
            std::filesystem::create_directories(StateFolder() / "print-journal.new");
            std::ofstream(StateFolder() / "print-journal.new" / "kept") << "kept";
        }
    }

    // The lines on printing, in the order told.
    std::vector<std::string> PrintingLines() const
    {
        // Keeps, in order, each line that starts with one of the three printing openings.
        std::vector<std::string> lines;
        std::istringstream text(m_output->Text());
        for (std::string line; std::getline(text, line);)
            for (const char* start : {"Scribent: no printer", "Scribent: new results", "Scribent: printer "})
                if (line.rfind(start, 0) == 0)
                    lines.push_back(line);
        return lines;
    }

    std::unique_ptr<PrivateCups> m_cups;
    std::unique_ptr<StandardOutputFile> m_output;
};

TEST_P(PrintingToldTest, TheStartsLinesComeOnceTheJournalIsOpenAndAreTheSameToldLate)
{
    const TellCase& c = Case();
    if (std::get<eTold>(GetParam()) == eTold::Late)
    {
        // Told late, the start first says it cannot tell, since the folder is blocked.
        EXPECT_NE(m_output->Text().find("Scribent cannot tell whether it already runs for this profile"),
                  std::string::npos)
            << m_output->Text();
        // It does not know yet what becomes of results.
        EXPECT_EQ(PrintingLines(), std::vector<std::string>{});
        // Mended while the application runs, so the late path is taken.
        MendStateFolder();
    }
    // Told by the print thread once the journal has opened, however late that is.
    ASSERT_TRUE(ProcessEventsUntil([&] { return PrintingLines().size() >= c.lines.size(); }))
        << m_output->Text();
    // Told late, "can tell now" comes before the first printing line, found by its first 20
    // characters.
    if (std::get<eTold>(GetParam()) == eTold::Late)
    {
        const std::string text = m_output->Text();
        EXPECT_LT(text.find("Scribent can tell now that no other copy runs for this profile."),
                  text.find(c.lines.front().substr(0, 20)))
            << text;
    }
    const std::vector<std::string> lines = PrintingLines();
    // No more printing lines than expected, and no fewer.
    ASSERT_EQ(lines.size(), c.lines.size()) << m_output->Text();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (c.journalRefusing)
        {
            // Starts with the expected prefix and names the folder where the journal's file should
            // be.
            EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find(NotOpened), std::string::npos) << lines[i];
        }
        else
            EXPECT_EQ(lines[i], c.lines[i]);
    // The log holds them too, its source column naming the program in place of the line's start,
    // begun in upper case as every source's lines are; told late, the print thread writes it just
    // after standard output.
    const auto logged = [](const std::string& told)
    {
        // Example: "Scribent: new results are printed on \"lab\"." becomes "\tScribent\tNew
        // results are printed on \"lab\".\n".
        std::string line = told.substr(std::string("Scribent: ").size());
        // The upper-casing below assumes an ASCII lower-case first letter.
        EXPECT_TRUE(line[0] >= 'a' && line[0] <= 'z') << line;
        line[0] = char(line[0] - 'a' + 'A');
        return "\tScribent\t" + line + "\n";
    };
    // Polled, since the log may be written after standard output.
    for (const std::string& line : lines)
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return FileText(ProgramLogFile()).find(logged(line)) != std::string::npos; }))
            << line << "\n"
            << FileText(ProgramLogFile());
    // The port line is checked only when told at start.
    if (std::get<eTold>(GetParam()) == eTold::Late)
        return;
    // So does where analyzers connect, which Home tells once it listens: whoever reads the log
    // learns the port.
    const auto connectLine = [&]
    {
        // The whole "analyzers connect to" line from standard output, or empty until it appears.
        const std::string text = m_output->Text();
        const std::size_t at = text.find("Scribent: analyzers connect to ");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    ASSERT_TRUE(ProcessEventsUntil([&] { return !connectLine().empty(); })) << m_output->Text();
    // Home tells the port exactly once.
    EXPECT_EQ(TimesIn(m_output->Text(), "analyzers connect to"), 1u) << m_output->Text();
    // The port line is logged at the Message level, in the same form as the printing lines.
    EXPECT_NE(FileText(ProgramLogFile()).find("\tMessage" + logged(connectLine())), std::string::npos)
        << FileText(ProgramLogFile());
}

// Every case both ways: four cases times two give eight tests.
INSTANTIATE_TEST_SUITE_P(Printing, PrintingToldTest,
                         testing::Combine(testing::ValuesIn(TellCases),
                                          testing::Values(eTold::AtStart, eTold::Late)),
                         [](const testing::TestParamInfo<std::tuple<TellCase, eTold>>& info)
                         {
                             // Test names such as "RefusingToldLate", from the case name and the
                             // eTold value.
                             return std::string(std::get<TellCase>(info.param).name) +
                                    (std::get<eTold>(info.param) == eTold::Late ? "ToldLate" : "ToldAtStart");
                         });
} // namespace
