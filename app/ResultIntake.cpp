#include "app/ResultIntake.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "lis/LisInterpreter.h"
#include "print/ResultPrintout.h"

CResultIntake::eRefusal CResultIntake::Refusal()
{
    const bool journal = m_queue.IsJournalFailing();
    if (!journal && !m_queue.IsFull())
        return eRefusal::None;
    // The profile is read only while something would refuse.
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    if (masterData == nullptr || !masterData->GetAutoPrint() || masterData->GetSelectedPrinter().empty())
        return eRefusal::None;
    return journal ? eRefusal::JournalCannotKeep : eRefusal::PrintoutsFillMemory;
}

bool CResultIntake::KeepResults(const CZelLisExportInstrumentEntry* instrument,
                                const std::vector<const CZelLisExportDataEntry*>& results)
{
    // A result without its analyzer's header has no page to print, and a repeat or query replaces
    // a listed one: neither prints.
    if (instrument == nullptr)
        return true;
    std::vector<CResultPrintInputs> printouts;
    for (const CZelLisExportDataEntry* result : results)
        if (result->GetStatus() == LIS_RESULT_STATUS_F)
            GatherResultPrintInputs(*instrument, *result, printouts.emplace_back());
    if (printouts.empty())
        return true;
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    // Without a settings store the setting reads as its default, on.
    if (masterData != nullptr && !masterData->GetAutoPrint())
        return true;
    if (m_queue.AddKept(printouts))
        return true;
    // Without a chosen printer nothing would print them: they are only listed.
    return masterData == nullptr || masterData->GetSelectedPrinter().empty();
}
