#include "app/ResultIntake.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "lis/LisInterpreter.h"
#include "print/ResultPrintout.h"

bool CResultIntake::Printing()
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    return masterData != nullptr && masterData->GetAutoPrint() && !masterData->GetSelectedPrinter().empty();
}

CResultIntake::eRefusal CResultIntake::Refusal()
{
    if (m_queue.WaitsForItsJournal())
        return eRefusal::ProfileNotKnownToBeOurs;
    const bool journal = m_queue.IsJournalRefusing();
    if ((!journal && !m_queue.IsFull()) || !Printing())
        return eRefusal::None;
    return journal ? eRefusal::JournalCannotKeep : eRefusal::PrintoutsFillMemory;
}

bool CResultIntake::MayTakeMessage()
{
    return (!m_queue.IsJournalFailing() && !m_queue.IsFull()) || !Printing();
}

bool CResultIntake::KeepResults(const CZelLisExportInstrumentEntry* instrument,
                                const std::vector<const CZelLisExportDataEntry*>& results)
{
    // A result without its analyzer's header has no page to print, and a repeat or query replaces
    // a listed one: neither prints.
    if (instrument == nullptr)
        return true;
    // With printing off or no printer chosen they are only listed. Without a settings store the
    // setting reads as its default, on.
    if (CSingleton<CScribentMasterData>::Instance() != nullptr && !Printing())
        return true;
    std::vector<CResultPrintInputs> printouts;
    for (const CZelLisExportDataEntry* result : results)
        if (result->GetStatus() == LIS_RESULT_STATUS_F)
            GatherResultPrintInputs(*instrument, *result, printouts.emplace_back());
    if (printouts.empty())
        return true;
    return m_queue.AddKept(printouts);
}
