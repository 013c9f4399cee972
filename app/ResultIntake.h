#pragma once
// The program's answer to whether what analyzers send can be kept, and the keeping: each new result
// that prints is in the print queue, and so in its journal, before its analyzer is told it may
// forget it.
#include "lis/ResultServer.h"
#include "print/PrintQueue.h"

#include <vector>

class CResultIntake : public CMessageIntake
{
public:
    // Why analyzers are answered not ready.
    enum class eRefusal
    {
        None,
        JournalCannotKeep,
        PrintoutsFillMemory,
        // The journal may be another copy's: told whether or not results are printed.
        ProfileNotKnownToBeOurs,
    };

    // The queue must outlive this.
    explicit CResultIntake(CPrintQueue& queue) : m_queue(queue) {}

    // Why analyzers are answered, or will be, not ready; any thread. Only while results are printed:
    // with printing off no result waits to be printed; but a journal that may be another copy's is
    // told either way, since nothing waiting prints meanwhile. A journal whose last append was refused
    // counts, while new messages are still let in to find out whether the disk has room again.
    eRefusal Refusal();
    bool MayTakeMessage() override;
    // New results of an analyzer whose header came go to the print queue while results are
    // printed; the others are only listed, as before.
    bool KeepResults(const CZelLisExportInstrumentEntry* instrument,
                     const std::vector<const CZelLisExportDataEntry*>& results) override;

private:
    // Reads the profile: call only when something would refuse.
    static bool Printing();

    CPrintQueue& m_queue;
};
