/*
 * Implements the fibrinogen custom-data items: the standard item, the equine item and its second
 * generation. They share helpers for unit and channel texts, for ranges and for result rows. Only
 * channel 0 carries a unit, a name and ranges. The standard item and the equine second generation
 * both report calibration outputs, store the two channel calibration factors as "f0;f1" and derive
 * a calibration notice state from settings. The shelf-life end of the stored calibration date
 * drives that state.
 */
#include "results/FibrinogenItems.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/InstrumentVariableNames.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/StringHelpers.h"
#include "results/AlgorithmDescriptors.h"
#include "results/CalibrationLog.h"
#include "results/CalibratorCode.h"
#include "results/CartridgeQcMasterData.h"
#include "results/ResultDataOutput.h"
#include "texts/TextIds.h"

#include <cstdint>

namespace
{
constexpr int FibrinogenCartridgeFamily = 2;

constexpr int SpeciesDog = 0;
constexpr int SpeciesHorse = 2;

// The result index of the calibration and of the noise value in the fibrinogen algorithm.
constexpr size_t CalibrationIndex = 11;
constexpr size_t NoiseIndex = 12;

constexpr int NotCalibrated = 0;
constexpr int CalibrationExpired = 1;
constexpr int ReminderDue = 2;
constexpr int NothingToReport = 3;

constexpr std::int64_t SecondsPerDay = 24 * 3600;

// The unit follows the display-unit setting. Any value other than mg/dL or g/dL gives g/L.
int UnitTextId(int channel)
{
    if (channel != 0)
        return TextEmpty;
    switch (FibrinogenShowUnitSetting.Get())
    {
    case MILLIGRAMS_PER_DECILITER:
        return TextMilligramsPerDeciliter;
    case GRAMS_PER_DECILITER:
        return TextGramsPerDeciliter;
    default:
        return TextGramsPerLiter;
    }
}

int ChannelNameTextId(int channel)
{
    return channel == 0 ? TextFibrinogen : TextEmpty;
}

// Rounded to one decimal in g/L, then in the shown unit when asked to convert.
double Shown(double gramsPerLiter, bool convert)
{
    // Without conversion the g/L unit is passed, so the value stays in g/L.
    return ConvertFibrinogenValue(convert ? static_cast<int>(FibrinogenShowUnitSetting.Get())
                                          : static_cast<int>(UNIT_GRAMS_PER_LITER),
                                  gramsPerLiter);
}

// Channels other than 0 get the range 0 to 0 and return false. For channel 0, both limits are
// given in g/L and converted together.
bool ChannelRange(int channel, double lowValue, double highValue, double& low, double& high, bool convert)
{
    if (channel != 0)
    {
        low = high = 0.0;
        return false;
    }
    low = Shown(lowValue, convert);
    high = Shown(highValue, convert);
    return true;
}

// The checks run in a fixed order: suppressed notices first, then a batch text of 10 or fewer
// characters (uncalibrated), then expiry if the reminder is on, then the pre-reminder window. With
// the reminder off, an expired calibration reaches the window check. There it reports ReminderDue
// whenever a pre-reminder is set.
int CalibrationState(int testType)
{
    if (SuppressNoticesFlag.Get())
        return NothingToReport;
    if (CalibMossetBatchSetting.Get().size() <= 10)
        return NotCalibrated;
    const CInstrumentTime now;
    const CInstrumentTime expiry = GetShelfLifeEnd(testType, CalibMossetDateSetting.Get());
    if (CalibReminderSetting.Get() && expiry < now)
        return CalibrationExpired;
    int weeks = 0;
    switch (CalibPreReminderSetting.Get())
    {
    case ONE_WEEK_PRIOR:
        weeks = 1;
        break;
    case TWO_WEEKS_PRIOR:
        weeks = 2;
        break;
    case FOUR_WEEKS_PRIOR:
        weeks = 4;
        break;
    default:
        // No reminder before the calibration expires.
        return NothingToReport;
    }
    // Worked example: with two weeks set and expiry 10 days ahead, expiry less 14 days is already
    // past, so the reminder is due.
    if (expiry - CInstrumentTimeSpan(weeks * 7 * SecondsPerDay) < now)
        return ReminderDue;
    return NothingToReport;
}

// Gives the empty text for a missing channel or index, so callers need no bounds checks of their
// own.
std::string ChannelValue(const CDataOutput& result, int channel, size_t index)
{
    if (static_cast<size_t>(channel) >= result.channels.size())
        return std::string();
    const std::vector<std::string>& values = result.channels[static_cast<size_t>(channel)].values;
    return index < values.size() ? values[index] : std::string();
}

// The calibration of both channels ("ch0;ch1", or only ch1 while ch0 has none), and with
// cartridge QC activated the noise value of each channel that has one.
void AddCalibrationOutputs(CDataOutput& result)
{
    // For example, "1.02" and "0.98" give "1.02;0.98". An empty channel 0 gives "0.98", and an
    // empty channel 1 gives "1.02;".
    std::string calibration = ChannelValue(result, 0, CalibrationIndex);
    if (!calibration.empty())
        calibration += ";";
    calibration += ChannelValue(result, 1, CalibrationIndex);
    result.AddOutput(AlgorithmDescriptors::Turbi2.GetResultName(static_cast<int>(CalibrationIndex)),
                     calibration);

    // With no QC master data, or with it not activated, only the calibration output is added.
    CCartridgeQcMasterData* qc = CSingleton<CCartridgeQcMasterData>::Instance();
    if (!qc || !qc->IsActivated())
        return;
    const std::string* names[2] = {&InstrumentVariableNames::QcNoiseValueCh0,
                                   &InstrumentVariableNames::QcNoiseValueCh1};
    for (int channel = 0; channel < 2; ++channel)
    {
        // A channel with too few values gets no noise output at all, rather than an empty one.
        if (static_cast<size_t>(channel) < result.channels.size() &&
            result.channels[static_cast<size_t>(channel)].values.size() > NoiseIndex)
            result.AddOutput(*names[channel], ChannelValue(result, channel, NoiseIndex));
    }
}

void StoreFactors(std::map<std::string, std::string>& values, double factor0, double factor1)
{
    values[AlgorithmDescriptors::Turbi2.GetResultName(static_cast<int>(CalibrationIndex))] =
        ToString(factor0) + ";" + ToString(factor1);
}

std::vector<CResultBaseItem> Rows(bool withSpecies)
{
    // Rows 0 and 4 come first, then row 1 when species applies, then rows 2 and 3.
    std::vector<CResultBaseItem> rows{CResultBaseItem(0), CResultBaseItem(4)};
    if (withSpecies)
        rows.emplace_back(1);
    rows.emplace_back(2);
    rows.emplace_back(3);
    return rows;
}
} // namespace

void CCustomDataManagerItemMosset7::AddCustomOutput(CDataOutput& result)
{
    CCustomDataItemBase::AddCustomOutput(result);
    AddCalibrationOutputs(result);
}

void CCustomDataManagerItemMosset7::StoreCustomValues(std::map<std::string, std::string>& values)
{
    CCustomDataItemBase::StoreCustomValues(values);
    // Without a calibrator-kit calibration, the channel factor settings are stored unchanged.
    const CCalibrationLogEntry current = GetCurrentCalibration();
    double factor0 = CalibMossetCh0Setting.Get();
    double factor1 = CalibMossetCh1Setting.Get();
    // A calibrator kit's factors only tell which side of 1.0 the channel lies.
    if (current.testType >= 10 && current.testType <= 12)
    {
        // A factor above 1.0 becomes 1.0. Anything else, including exactly 1.0, becomes 0.83. For
        // example, 1.07 and 0.95 give "1;0.83" in the form ToString produces.
        factor0 = factor0 > 1.0 ? 1.0 : 0.83;
        factor1 = factor1 > 1.0 ? 1.0 : 0.83;
    }
    StoreFactors(values, factor0, factor1);
}

int CCustomDataManagerItemMosset7::GetCalibrationState()
{
    return CalibrationState(GetTestType());
}

bool CCustomDataManagerItemMosset7::IsEnabled()
{
    // On this instrument type only test types 15 and 19 are enabled, and the base decision is not
    // consulted.
    if (InstrumentTypeVariable.Get() == INSTRUMENT_TYPE_PELLUCOR)
        return GetTestType() == 15 || GetTestType() == 19;
    return CCustomDataItemBase::IsEnabled();
}

int CCustomDataManagerItemMosset7::GetCartridgeFamily()
{
    return FibrinogenCartridgeFamily;
}

int CCustomDataManagerItemMosset7::GetGroupNameTextId()
{
    return TextFibrinogen;
}

int CCustomDataManagerItemMosset7::GetSampleInstructionTextId()
{
    return TextAdd100uLSampleAndWait;
}

int CCustomDataManagerItemMosset7::GetUnitTextId(int channel)
{
    return UnitTextId(channel);
}

int CCustomDataManagerItemMosset7::GetChannelNameTextId(int channel)
{
    return ChannelNameTextId(channel);
}

int CCustomDataManagerItemMosset7::GetChannelTestNameTextId(int channel)
{
    // Channel 0 carries the item's own name text, so the test name follows the test type.
    return channel == 0 ? GetNameTextId() : TextEmpty;
}

double CCustomDataManagerItemMosset7::GetLowerLimit()
{
    return 0.25;
}

double CCustomDataManagerItemMosset7::GetUpperLimit()
{
    return 4.0;
}

bool CCustomDataManagerItemMosset7::GetReferenceRange(int species, int channel, double& low, double& high,
                                                      bool convert)
{
    // Without a species, the test type's default applies. Dog then gets 1.2 to 3.0. Horse, or no
    // species at all, gets 1.5 to 4.0.
    if (species == PATIENT_SPECIES_NONE)
        species = GetDefaultSpecies();
    if (species == SpeciesDog)
        return ChannelRange(channel, 1.2, 3.0, low, high, convert);
    return ChannelRange(channel, 1.5, 4.0, low, high, convert);
}

bool CCustomDataManagerItemMosset7::GetMeasuringRange(int, int channel, double& low, double& high,
                                                      bool convert)
{
    // Species is ignored; channel 0 always measures 0 to 10 g/L before conversion.
    return ChannelRange(channel, 0.0, 10.0, low, high, convert);
}

double CCustomDataManagerItemMosset7::GetTimeValueA()
{
    return 300.0;
}

double CCustomDataManagerItemMosset7::GetTimeValueB()
{
    return 60.0;
}

double CCustomDataManagerItemMosset7::GetTimeValueD(bool)
{
    return 900.0;
}

bool CCustomDataManagerItemMosset7::HasSpecies()
{
    // Only test type 2 offers a choice of species. For every other type IsSpeciesValid is false,
    // and the species row is never shown.
    return GetTestType() == 2;
}

bool CCustomDataManagerItemMosset7::IsSpeciesValid(int species)
{
    return HasSpecies() && (species == SpeciesDog || species == SpeciesHorse);
}

int CCustomDataManagerItemMosset7::GetDefaultSpecies()
{
    // Test types 14 and 19 default to dog and 15 to horse. Any other type has no default species.
    switch (GetTestType())
    {
    case 14:
    case 19:
        return SpeciesDog;
    case 15:
        return SpeciesHorse;
    default:
        return PATIENT_SPECIES_NONE;
    }
}

std::vector<CResultBaseItem> CCustomDataManagerItemMosset7::GetResultRows(int species)
{
    // The species row appears only for a valid chosen species, not for the default one.
    return Rows(IsSpeciesValid(species));
}

int CCustomDataManagerItemMossetEquine::GetCartridgeFamily()
{
    return FibrinogenCartridgeFamily;
}

int CCustomDataManagerItemMossetEquine::GetGroupNameTextId()
{
    return TextFibrinogen;
}

int CCustomDataManagerItemMossetEquine::GetSampleInstructionTextId()
{
    return TextAdd100uLSampleAndWait;
}

int CCustomDataManagerItemMossetEquine::GetUnitTextId(int channel)
{
    return UnitTextId(channel);
}

int CCustomDataManagerItemMossetEquine::GetChannelNameTextId(int channel)
{
    return ChannelNameTextId(channel);
}

double CCustomDataManagerItemMossetEquine::GetLowerLimit()
{
    return 0.25;
}

double CCustomDataManagerItemMossetEquine::GetUpperLimit()
{
    return 4.0;
}

bool CCustomDataManagerItemMossetEquine::GetReferenceRange(int, int channel, double& low, double& high,
                                                           bool convert)
{
    // Species is ignored; the horse range always applies.
    return ChannelRange(channel, 1.5, 4.0, low, high, convert);
}

bool CCustomDataManagerItemMossetEquine::GetMeasuringRange(int, int channel, double& low, double& high,
                                                           bool convert)
{
    return ChannelRange(channel, 0.0, 10.0, low, high, convert);
}

double CCustomDataManagerItemMossetEquine::GetTimeValueA()
{
    return 300.0;
}

double CCustomDataManagerItemMossetEquine::GetTimeValueB()
{
    return 60.0;
}

double CCustomDataManagerItemMossetEquine::GetTimeValueD(bool)
{
    return 900.0;
}

int CCustomDataManagerItemMossetEquine::GetDefaultSpecies()
{
    return SpeciesHorse;
}

std::vector<CResultBaseItem> CCustomDataManagerItemMossetEquine::GetResultRows(int)
{
    // The equine item never shows the species row.
    return Rows(false);
}

void CCustomDataManagerItemMossetEquineMK2::AddCustomOutput(CDataOutput& result)
{
    CCustomDataItemBase::AddCustomOutput(result);
    AddCalibrationOutputs(result);
}

void CCustomDataManagerItemMossetEquineMK2::StoreCustomValues(std::map<std::string, std::string>& values)
{
    CCustomDataItemBase::StoreCustomValues(values);
    int testType = 0;
    // 1.15 is the start value passed to GetLatestCalibration; whatever the call leaves in the
    // factors is stored. The test type it returns is not used.
    double factor0 = 1.15;
    double factor1 = 1.15;
    GetLatestCalibration(testType, factor0, factor1);
    StoreFactors(values, factor0, factor1);
}

int CCustomDataManagerItemMossetEquineMK2::GetCalibrationState()
{
    // Same notice logic as the standard item, keyed to this item's test type for the shelf-life
    // end.
    return CalibrationState(GetTestType());
}
