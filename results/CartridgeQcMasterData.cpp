/*
 * Holds the 62 cartridge-QC user texts, each behind its own CSafeVar, and the fixed name tables of
 * that work. Writers go through SetValue, which stores the text and then informs the attached
 * observers with the changed index. Readers take copies through GetValue, and the boolean helpers
 * read a value through the instrument boolean names. Observers join the process-wide store reached
 * through CSingleton unless they are given another store.
 */
#include "results/CartridgeQcMasterData.h"

#include "foundation/SettingsItems.h"

// The entries follow eCartridgeQcUserData one for one, so a name added here needs its enumerator
// at the same place. The array's size is fixed by CARTRIDGE_QC_USER_DATA_COUNT.
const std::array<std::string, CARTRIDGE_QC_USER_DATA_COUNT> CartridgeQcUserDataNames = {
    "All.Activation",
    "All.Batch.List",
    "All.Batch.No",
    "All.Instrument.Order",
    "All.Measure.Sequence",
    "All.Operator",
    "All.Sample",
    "All.Sop.Select",
    "All.Sop.Version",
    "All.Test.Type",
    "All.Comment",
    "All.Cart.Prod.List",
    "All.Cart.Prod.Date",
    "All.Tube.Lot",
    "All.Cart.No",
    "Tovara.Ref1.Pt",
    "Tovara.Ref2.Pt",
    "Tovara.Ref1.Aptt",
    "Tovara.Ref2.Aptt",
    "Tovara.Hct",
    "Tovara.Donor",
    "Tovara.BatchRef1.Number",
    "Tovara.BatchRef1.Date",
    "Tovara.BatchRef1.Donor",
    "Tovara.BatchRef1.PT",
    "Tovara.BatchRef1.APTT",
    "Tovara.BatchRef2.Number",
    "Tovara.BatchRef2.Date",
    "Tovara.BatchRef2.Donor",
    "Tovara.BatchRef2.PT",
    "Tovara.BatchRef2.APTT",
    "Mosset.Hepes",
    "Mosset.Standard",
    "Mosset.Ref.Acl",
    "Mosset.Ref.Zel",
    "Mosset.Donor",
    "Mosset.Calib.OK",
    "Pallix.Fluid",
    "Pallix.Hct",
    "Pallix.Donor",
    "Pallix.Size.List",
    "Pallix.Size.Count",
    "Pallix.Tessaro.Card0",
    "Pallix.Tessaro.Card1",
    "Pallix.Label.OK",
    "Pallix.Diluent.Lot",
    "Pallix.Diluent.Ref",
    "Biorad.Lot",
    "Biorad.Expiry",
    "Biorad.Hepes",
    "Biorad.Calib.OK",
    "Fendra.Sampler.ID",
    "Fendra.Patient.ID",
    "Fendra.Cart.Code",
    "Fendra.Scattering.Mode",
    "Fendra.Species",
    "Functional.Ref1.Pt",
    "Functional.Ref2.Pt",
    "Functional.Ref1.Aptt",
    "Functional.Ref2.Aptt",
    "Functional.Hct",
    "Functional.Donor",
};

const std::string CartridgeQcSeparator = ",";
const std::string CartridgeQcInvalidMarker = "BAD";
const std::array<std::string, 9> CartridgeQcTestFluidNames = {
    "Humane blood",      "Quenby",       "Canine blood",  "Equine plasma", "Tartrazin", "Mosset calibrator",
    "Pallix Test Blood", "Hepes Buffer", "Humane plasma",
};
const std::array<std::string, 7> CartridgeQcCartridgeKindNames = {
    "FENDRA", "TOVARA_10LM", "MOSSET_7", "PALLIX_CANINE", "BIORAD_CALIB", "FUNCTIONAL_QC", "MOSSET_5",
};
const std::array<std::string, 6> CartridgeQcCartridgeKindKeys = {
    "fendra", "tovara", "mosset", "pallix", "mosset-calibration", "functional",
};
const std::array<std::string, 5> CartridgeQcKindNames = {
    "Cartridge QC", "DiAgam QC", "BioRad QC", "Hepes Buffer QC", "Functional QC",
};
const std::array<std::string, 5> CartridgeQcOrderNumberPatterns = {
    "PO", "DiAgam_PO_hepXXXX", "BioRad_PO_hepXXXX", "HepXXXX", "Batch_Date",
};
const std::array<std::string, 2> CartridgeQcSpeciesCodes = {"MHE", "BOV"};
const std::array<std::string, 2> CartridgeQcOutcomeNames = {"Positive", "Negative"};
const std::array<std::string, 3> CartridgeQcLevelNames = {"Low", "Medium", "High"};

bool CCartridgeQcMasterData::IsValidIndex(eCartridgeQcUserData index)
{
    // This guards the casts to size_t below, where a negative enumerator would otherwise wrap to a
    // huge index.
    return index >= 0 && index < CARTRIDGE_QC_USER_DATA_COUNT;
}

std::string CCartridgeQcMasterData::GetValue(eCartridgeQcUserData index)
{
    if (!IsValidIndex(index))
        return std::string();
    return m_values[static_cast<size_t>(index)].Get();
}

void CCartridgeQcMasterData::SetValue(eCartridgeQcUserData index, const std::string& text)
{
    // An invalid index returns before Inform, so observers only ever receive indices inside the
    // table.
    if (!IsValidIndex(index))
        return;
    m_values[static_cast<size_t>(index)].Set(text);
    // Told after the value's lock is gone, so an observer may read it back.
    eCartridgeQcUserData changed = index;
    Inform(changed);
}

int CCartridgeQcMasterData::GetBooleanValue(eCartridgeQcUserData index)
{
    // The 2 is the answer for any text matching neither name, and IsActivated treats it as not
    // activated.
    return InstrumentBooleanFromString(GetValue(index), GetInstrumentBooleanNames(), 2);
}

bool CCartridgeQcMasterData::IsActivated()
{
    // An empty or never-written value gives 2, so a fresh store reports false.
    return GetBooleanValue(CARTRIDGE_QC_ALL_ACTIVATION) == INSTRUMENT_BOOLEAN_TRUE;
}

// This delegates to the other constructor with the singleton store, so the default observer and
// one given a store both register through CObserver the same way.
CCartridgeQcDataObserver::CCartridgeQcDataObserver()
    : CCartridgeQcDataObserver(CSingleton<CCartridgeQcMasterData>::Instance())
{
}

CCartridgeQcDataObserver::CCartridgeQcDataObserver(CCartridgeQcMasterData* data) : CObserver(data) {}
