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
    };

    // The queue must outlive this.
    explicit CResultIntake(CPrintQueue& queue) : m_queue(queue) {}

    // Any thread. Only while results are printed: with printing off no result waits to be printed.
    eRefusal Refusal();
    bool MayTakeMessage() override { return Refusal() == eRefusal::None; }
    // New results of an analyzer whose header came go to the print queue while results are
    // printed; the others are only listed, as before.
    bool KeepResults(const CZelLisExportInstrumentEntry* instrument,
                     const std::vector<const CZelLisExportDataEntry*>& results) override;

private:
    CPrintQueue& m_queue;
};
