/*
 * Answers the fixed limits and ranges of the two-channel coagulation items in seconds, with
 * channel 0 as PT and channel 1 as aPTT. The species flag is fixed at construction, and
 * HasSpecies, IsSpeciesValid and GetResultRows build on it in that order, so a type without
 * species never gets the species row. The two cartridge generations differ only in default species
 * and channel flags. The later one also adds clot outputs while the cartridge-QC singleton is
 * activated, and plasma QC inherits it with longer time values. Two answers depend on the screen
 * type, which is read at each call.
 */
#include "results/PtApttItems.h"

#include "foundation/InstrumentIdentity.h"
#include "results/AlgorithmDescriptors.h"
#include "results/CartridgeQcMasterData.h"
#include "results/ResultDataOutput.h"
#include "texts/TextIds.h"

#include <string>

namespace
{
constexpr int PtApttCartridgeFamily = 1;

constexpr int SpeciesDog = 0;
constexpr int SpeciesCat = 1;
constexpr int SpeciesHorse = 2;

bool IsPellucorScreen()
{
    return InstrumentTypeVariable.Get() == INSTRUMENT_TYPE_PELLUCOR;
}

// Fills both bounds and reports that a range exists, so a caller can return its result directly.
bool SetRange(double& low, double& high, double lowValue, double highValue)
{
    low = lowValue;
    high = highValue;
    return true;
}

// Zeroes both bounds, so a caller that ignores the false return still reads an empty range.
bool NoRange(double& low, double& high)
{
    low = high = 0.0;
    return false;
}
} // namespace

CCustomDataManagerItemTovara::CCustomDataManagerItemTovara(int testType, bool recognised, bool current,
                                                           int nameTextId, int parameterA, int parameterB,
                                                           bool speciesFlag)
    : CCustomDataItemBase(testType, recognised, current, nameTextId, parameterA, parameterB),
      m_speciesFlag(speciesFlag)
{
}

CCustomDataManagerItemTovara::CCustomDataManagerItemTovara(CObjectCollector<CCustomDataItemBase>* collector,
                                                           int testType, bool recognised, bool current,
                                                           int nameTextId, int parameterA, int parameterB,
                                                           bool speciesFlag)
    : CCustomDataItemBase(collector, testType, recognised, current, nameTextId, parameterA, parameterB),
      m_speciesFlag(speciesFlag)
{
}

int CCustomDataManagerItemTovara::GetCartridgeFamily()
{
    return PtApttCartridgeFamily;
}

int CCustomDataManagerItemTovara::GetGroupNameTextId()
{
    return TextPtAptt;
}

int CCustomDataManagerItemTovara::GetUnitTextId(int)
{
    return TextSeconds;
}

int CCustomDataManagerItemTovara::GetChannelNameTextId(int channel)
{
    return channel == 0 ? TextPt : TextAptt;
}

double CCustomDataManagerItemTovara::GetLowerLimit()
{
    return 0.4;
}

double CCustomDataManagerItemTovara::GetUpperLimit()
{
    return 3.5;
}

bool CCustomDataManagerItemTovara::GetReferenceRange(int species, int channel, double& low, double& high,
                                                     bool)
{
    // Horse and any channel other than 0 and 1 have no range. Any other species falls through to
    // the dog values, so species 5 on channel 1 gets 75 to 105.
    if ((channel != 0 && channel != 1) || species == SpeciesHorse)
        return NoRange(low, high);
    if (species == SpeciesCat)
    {
        if (channel == 0)
            return SetRange(low, high, 15.0, 21.0);
        // Only the cat aPTT range depends on the screen type: 86 to 137 on the checked type, 90 to
        // 130 otherwise.
        return IsPellucorScreen() ? SetRange(low, high, 86.0, 137.0) : SetRange(low, high, 90.0, 130.0);
    }
    return channel == 0 ? SetRange(low, high, 14.0, 19.0) : SetRange(low, high, 75.0, 105.0);
}

// The species is ignored, so every species shares the same measuring range per channel.
bool CCustomDataManagerItemTovara::GetMeasuringRange(int, int channel, double& low, double& high, bool)
{
    if (channel == 0)
        return SetRange(low, high, 5.0, 50.0);
    if (channel == 1)
        return SetRange(low, high, 30.0, 160.0);
    return NoRange(low, high);
}

double CCustomDataManagerItemTovara::GetTimeValueD(bool flag)
{
    return flag ? 360.0 : 1.0;
}

bool CCustomDataManagerItemTovara::HasSpecies()
{
    return m_speciesFlag;
}

bool CCustomDataManagerItemTovara::IsSpeciesValid(int species)
{
    // Horse is never valid, even for a type with species.
    return HasSpecies() && (species == SpeciesDog || species == SpeciesCat);
}

std::vector<CResultBaseItem> CCustomDataManagerItemTovara::GetResultRows(int species)
{
    // Rows 0 and 4 come first, then row 1 only for a valid species, then 2 and 3. A dog on a type
    // with species gives 0, 4, 1, 2, 3; the same type for a horse gives 0, 4, 2, 3.
    std::vector<CResultBaseItem> rows{CResultBaseItem(0), CResultBaseItem(4)};
    if (IsSpeciesValid(species))
        rows.emplace_back(1);
    rows.emplace_back(2);
    rows.emplace_back(3);
    return rows;
}

int CCustomDataManagerItemTovara4LM::GetDefaultSpecies()
{
    return SpeciesDog;
}

bool CCustomDataManagerItemTovara4LM::IsChannelFlagSet(int)
{
    return false;
}

void CCustomDataManagerItemTovara10LM::AddCustomOutput(CDataOutput& result)
{
    // The base outputs go first, so the QC outputs always follow them.
    CCustomDataItemBase::AddCustomOutput(result);
    CCartridgeQcMasterData* qc = CSingleton<CCartridgeQcMasterData>::Instance();
    // A missing singleton counts like inactive QC: only the base outputs are added.
    if (!qc || !qc->IsActivated())
        return;
    // Each channel reads its own algorithm descriptor with its own pair of result indices.
    AddChannelOutputs(result, 0, AlgorithmDescriptors::MheFys, {13, 15}, true);
    AddChannelOutputs(result, 1, AlgorithmDescriptors::MheMat, {13, 17}, true);
}

int CCustomDataManagerItemTovara10LM::GetDefaultSpecies()
{
    return PATIENT_SPECIES_NONE;
}

bool CCustomDataManagerItemTovara10LM::IsChannelFlagSet(int channel)
{
    // Channels 0 and 1 are flagged, but never on the checked screen type.
    return (channel == 0 || channel == 1) && !IsPellucorScreen();
}

double CCustomDataManagerItemPlasmaQC::GetTimeValueC()
{
    return 480.0;
}

double CCustomDataManagerItemPlasmaQC::GetTimeValueD(bool flag)
{
    // Same shape as the base answer, with 10000 in place of 360 when the flag is set.
    return flag ? 10000.0 : 1.0;
}
