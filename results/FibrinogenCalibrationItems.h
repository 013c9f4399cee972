#pragma once
// The custom-data items of the fibrinogen calibration test types: their results are
// calibrations, printed as such instead of the normal result rows.
#include "results/TestTypeInfo.h"

#include <map>
#include <string>
#include <vector>

class CCustomDataManagerItemMossetCalibBase : public CCustomDataItemBase
{
public:
    bool IsCalibrationType() override;
    int GetCartridgeFamily() override;

protected:
    using CCustomDataItemBase::CCustomDataItemBase;
};

// The calibrator kits (10, 16): everything else is the base.
class CCustomDataManagerItemMossetCalibV2 : public CCustomDataManagerItemMossetCalibBase
{
public:
    using CCustomDataManagerItemMossetCalibBase::CCustomDataManagerItemMossetCalibBase;
};

// The calibration by cartridge (11): measured like a fibrinogen test.
class CCustomDataManagerItemMossetCartridgeCalib : public CCustomDataManagerItemMossetCalibBase
{
public:
    using CCustomDataManagerItemMossetCalibBase::CCustomDataManagerItemMossetCalibBase;

    int GetSampleInstructionTextId() override;
    double GetLowerLimit() override;
    double GetUpperLimit() override;
    double GetTimeValueA() override;
    double GetTimeValueB() override;
    double GetTimeValueD(bool flag) override;
    std::vector<CResultBaseItem> GetResultRows(int species) override;
};

// The calibration by cartridge, second generation (12, 13): reports its calibration outputs.
class CCustomDataManagerItemMossetCartridgeCalibV2 : public CCustomDataManagerItemMossetCartridgeCalib
{
public:
    using CCustomDataManagerItemMossetCartridgeCalib::CCustomDataManagerItemMossetCartridgeCalib;

    // The calibration number and batch, and while the output flag is 0 the two results.
    void AddCustomOutput(CDataOutput& result) override;
    // The calibration number and batch value of procedures 2 to 4.
    void StoreCustomValues(std::map<std::string, std::string>& values) override;
};
