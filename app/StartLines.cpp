#include "app/StartLines.h"

#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/ScribentMasterData.h"
#include "platform/Printing.h"

#include <algorithm>

namespace
{
// `before`, the name in quotes and `after` as one line that keeps `after` whole: however long the
// name, it gets the room the rest leaves.
std::string LineNaming(const std::string& before, const std::string& name, const std::string& after)
{
    // The name's quotes, the mark of its cut and its length in characters.
    constexpr std::size_t CutMark = 40;
    const std::size_t rest = before.size() + after.size() + CutMark;
    const std::size_t room = rest < MaxLoggedLineLength ? MaxLoggedLineLength - rest : 0;
    return before + LoggedName(name, std::min(room, MaxLoggedTextLength)) + after;
}
} // namespace

std::vector<std::string> PrintingAtStartLines(const CPrintingAtStart& found)
{
    // What waits is told once: where the journal holds it back, on a line of its own.
    const bool journalHolds = !found.journalHolds.empty() && found.held.count > 0;
    const std::string held = found.held.count > 0 && !journalHolds ? WaitingPrintoutsText(found.held) : "";
    // What the words after the count say of what waits agrees with it.
    const bool one = found.held.count == 1;
    // A print system's words are bounded as well: the advice after them is kept.
    const std::string printError = CutLoggedText(found.printError, 200);
    const std::string choose = ". Choose a printer in Settings > Printer.";
    std::vector<std::string> lines;
    // What becomes of new results, and of what waits where it does not wait with them.
    if (found.printer.empty())
        // New results are not handed over to print; what was waits for a printer.
        lines.push_back("no printer is chosen, so results are listed but not printed" +
                        (held.empty() ? std::string() : ", and " + held + " until one is") +
                        ": choose a printer in Settings > Printer.");
    else if (!found.printsNewResults && found.takesJobs && !held.empty())
        // The setting is for new results: what was handed over to print before prints.
        lines.push_back(LineNaming("new results are listed but not printed: \"Print new results\" is off in "
                                   "Settings; " +
                                       held + " from before and " + (one ? "prints" : "print") + " on ",
                                   found.printer, "."));
    else if (!found.printsNewResults)
        lines.push_back("new results are listed but not printed: \"Print new results\" is off in "
                        "Settings.");
    else if (!found.journalFailure.empty())
        lines.push_back("new results are refused, and analyzers keep them, until the print journal "
                        "can be written: " +
                        CutLoggedText(found.journalFailure, 400) + ".");
    else if (found.takesJobs)
        lines.push_back(LineNaming("new results are printed on ", found.printer, "."));
    else
        lines.push_back(LineNaming(
            "new results cannot be printed on ", found.printer,
            ": " + printError + "; " +
                (held.empty() ? "they wait for it"
                              : held + " for it, and new results wait with " + (one ? "it" : "them")) +
                choose));
    if (!found.printer.empty() && !found.takesJobs &&
        (!found.printsNewResults || !found.journalFailure.empty()))
        lines.push_back(LineNaming("printer ", found.printer,
                                   " does not take jobs: " + printError +
                                       (held.empty() ? "" : "; " + held + " for it") + choose));
    if (journalHolds)
    {
        const CWaitReason held{CWaitReason::eKeeps::Journal, found.printer,
                               CutLoggedText(found.journalHolds, 400)};
        lines.push_back(WaitingPrintoutsText(found.held) + " " + held.Until() + ": " +
                        PrintedAgainText(found.held.count) + ".");
    }
    return lines;
}

CPrintingAtStart FindPrintingAtStart(const CPrintQueue* queue)
{
    CScribentMasterData* settings = CSingleton<CScribentMasterData>::Instance();
    CPrintingAtStart found;
    found.printer = settings ? settings->GetSelectedPrinter() : std::string();
    found.printsNewResults = !settings || settings->GetAutoPrint();
    found.takesJobs =
        !found.printer.empty() && IsPrinterTakingJobs(found.printer.c_str(), PrintSystemCheckTimeout);
    if (!found.takesJobs && !found.printer.empty())
    {
        found.printError = GetLastPrintError();
        CLogClient("Printing")
            .Warning("The chosen printer " + LoggedName(found.printer) +
                     " cannot be used: " + found.printError);
    }
    if (queue)
    {
        found.journalFailure = queue->JournalFailure();
        found.journalHolds = queue->JournalHoldsPrintouts();
    }
    // What waits is told where the printer, its choice or the journal keeps it, or where it prints
    // although new results do not.
    if (queue && (!found.takesJobs || !found.journalHolds.empty() || !found.printsNewResults))
        found.held = queue->GetHeldPrintouts();
    return found;
}

void TellPrintingAtStart(const CPrintQueue* queue)
{
    CLogClient log("Scribent");
    for (const std::string& line : PrintingAtStartLines(FindPrintingAtStart(queue)))
        log.Tell(eLogMessage, line);
}
