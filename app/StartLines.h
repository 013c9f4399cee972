#pragma once
// What a start tells the person who started the program of printing: where new results print, what
// waits from the last run and what keeps it, on standard output and in the log.
#include "print/PrintQueue.h"

#include <string>
#include <vector>

// What the start found of printing, for the lines that tell it.
struct CPrintingAtStart
{
    // Empty when none is chosen.
    std::string printer;
    bool printsNewResults = true;
    bool takesJobs = true;
    // Why the printer takes no jobs.
    std::string printError;
    // What waits from the last run.
    CPrintWait held;
    // Why the print journal cannot keep results, which are refused meanwhile; empty while it can.
    std::string journalFailure;
    // Why what waits is held back for the journal (CPrintQueue::JournalHoldsPrintouts); empty while
    // it may print.
    std::string journalHolds;
};
// The start's lines on printing, each whole within the bound of a line: a printer's name gets the
// room the rest of its line leaves.
std::vector<std::string> PrintingAtStartLines(const CPrintingAtStart& found);
// What the profile, the print system and the queue's journal say now. Asks the printer, for
// PrintSystemCheckTimeout at most.
CPrintingAtStart FindPrintingAtStart(const CPrintQueue* queue);
// Tells the person who started the program, on standard output and in the log, what becomes of new
// results and of what waits. Any thread.
void TellPrintingAtStart(const CPrintQueue* queue);
