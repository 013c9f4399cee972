/*
 * Implements the fibrinogen calibration items. The shared base marks each item as a calibration
 * type in cartridge family 2. The cartridge calibration fixes its sample instruction, its limits
 * of 0.25 to 4.0, its time values of 300, 60 and 900, and its result rows 0, 4 and 5. The second
 * generation adds the calibration number and batch to both the outputs and the stored values,
 * reading them from the Turbi2C descriptor's result names.
 */
#include "results/FibrinogenCalibrationItems.h"

#include "foundation/SettingsCatalogue.h"
#include "foundation/StringHelpers.h"
#include "results/AlgorithmDescriptors.h"
#include "results/ResultDataOutput.h"
#include "texts/TextIds.h"

namespace
{
constexpr int FibrinogenCartridgeFamily = 2;

// Result indexes in the Turbi2C descriptor. The same indexes name the output entries and the
// stored values, so the two stay consistent.
constexpr int CalibNoIndex = 16;
constexpr int CalibBatchFibIndex = 17;
} // namespace

bool CCustomDataManagerItemMossetCalibBase::IsCalibrationType()
{
    return true;
}

int CCustomDataManagerItemMossetCalibBase::GetCartridgeFamily()
{
    return FibrinogenCartridgeFamily;
}

int CCustomDataManagerItemMossetCartridgeCalib::GetSampleInstructionTextId()
{
    return TextAdd100uLSampleAndWait;
}

double CCustomDataManagerItemMossetCartridgeCalib::GetLowerLimit()
{
    return 0.25;
}

double CCustomDataManagerItemMossetCartridgeCalib::GetUpperLimit()
{
    return 4.0;
}

double CCustomDataManagerItemMossetCartridgeCalib::GetTimeValueA()
{
    return 300.0;
}

double CCustomDataManagerItemMossetCartridgeCalib::GetTimeValueB()
{
    return 60.0;
}

// The flag is ignored; both cases give 900.
double CCustomDataManagerItemMossetCartridgeCalib::GetTimeValueD(bool)
{
    return 900.0;
}

std::vector<CResultBaseItem> CCustomDataManagerItemMossetCartridgeCalib::GetResultRows(int)
{
    return {CResultBaseItem(0), CResultBaseItem(4), CResultBaseItem(5)};
}

void CCustomDataManagerItemMossetCartridgeCalibV2::AddCustomOutput(CDataOutput& result)
{
    // The base outputs go first, so the calibration outputs are appended after them.
    CCustomDataItemBase::AddCustomOutput(result);
    // The calibration outputs of channel 0, named without a channel.
    AddChannelOutputs(result, 0, AlgorithmDescriptors::Turbi2C, {CalibNoIndex, CalibBatchFibIndex}, false);
    // The results themselves only when the calibration is reported in full.
    if (result.outputFlag == 0)
        AddChannelOutputs(result, 0, AlgorithmDescriptors::Turbi2C, {18, 19}, false);
}

void CCustomDataManagerItemMossetCartridgeCalibV2::StoreCustomValues(
    std::map<std::string, std::string>& values)
{
    CCustomDataItemBase::StoreCustomValues(values);
    const int procedure = static_cast<int>(CartridgeCalibrationProcedure.Get());
    // Only procedures 2 to 4 store anything beyond the base values. Any other procedure leaves the
    // calibration number and batch out entirely.
    if (procedure < 2 || procedure > 4)
        return;
    // The number is the procedure less 2. For example, procedure 3 is stored as "1" and procedure
    // 4 as "2".
    values[AlgorithmDescriptors::Turbi2C.GetResultName(CalibNoIndex)] = ToString(procedure - 2);
    values[AlgorithmDescriptors::Turbi2C.GetResultName(CalibBatchFibIndex)] =
        ToString(CartridgeCalibrationValue.Get());
}
