#pragma once
// The custom-data items of the one-channel fibrinogen test types. Values are concentrations in
// g/L, shown in the unit of FibrinogenShowUnitSetting. The items of types 2, 14, 15, 19 and 8 also
// report the calibration state and store the calibration factors.
#include "results/TestTypeInfo.h"

#include <map>
#include <string>
#include <vector>

// Fibrinogen (2), canine fibrinogen (14, 19) and equine fibrinogen (15).
class CCustomDataManagerItemMosset7 : public CCustomDataItemBase
{
public:
    using CCustomDataItemBase::CCustomDataItemBase;

    // The calibration of both channels, and with cartridge QC activated their noise values.
    void AddCustomOutput(CDataOutput& result) override;
    // The factors of the current calibration; those of a calibrator kit (types 10 to 12) are
    // replaced by 1.0 above 1.0 and 0.83 otherwise.
    void StoreCustomValues(std::map<std::string, std::string>& values) override;
    // 0 not calibrated, 1 expired, 2 reminder due, 3 nothing to report.
    int GetCalibrationState() override;
    // On screen type 1 only types 15 and 19.
    bool IsEnabled() override;
    int GetCartridgeFamily() override;
    int GetGroupNameTextId() override;
    int GetSampleInstructionTextId() override;
    int GetUnitTextId(int channel) override;
    int GetChannelNameTextId(int channel) override;
    // The analyzer names the channel after the test type.
    int GetChannelTestNameTextId(int channel) override;
    double GetLowerLimit() override;
    double GetUpperLimit() override;
    // Dog 1.2 to 3.0 g/L, every other species 1.5 to 4.0; no species counts as the default one.
    bool GetReferenceRange(int species, int channel, double& low, double& high, bool convert) override;
    bool GetMeasuringRange(int species, int channel, double& low, double& high, bool convert) override;
    double GetTimeValueA() override;
    double GetTimeValueB() override;
    double GetTimeValueD(bool flag) override;
    // Only the plain fibrinogen test carries a species, dog or horse.
    bool HasSpecies() override;
    bool IsSpeciesValid(int species) override;
    int GetDefaultSpecies() override;
    std::vector<CResultBaseItem> GetResultRows(int species) override;
};

// Equine fibrinogen (7): no calibration state, no custom outputs of its own.
class CCustomDataManagerItemMossetEquine : public CCustomDataItemBase
{
public:
    using CCustomDataItemBase::CCustomDataItemBase;

    int GetCartridgeFamily() override;
    int GetGroupNameTextId() override;
    int GetSampleInstructionTextId() override;
    int GetUnitTextId(int channel) override;
    int GetChannelNameTextId(int channel) override;
    double GetLowerLimit() override;
    double GetUpperLimit() override;
    // 1.5 to 4.0 g/L for every species.
    bool GetReferenceRange(int species, int channel, double& low, double& high, bool convert) override;
    bool GetMeasuringRange(int species, int channel, double& low, double& high, bool convert) override;
    double GetTimeValueA() override;
    double GetTimeValueB() override;
    double GetTimeValueD(bool flag) override;
    // Horse.
    int GetDefaultSpecies() override;
    std::vector<CResultBaseItem> GetResultRows(int species) override;
};

// Equine fibrinogen on the second cartridge generation (8): calibrated from the log.
class CCustomDataManagerItemMossetEquineMK2 : public CCustomDataManagerItemMossetEquine
{
public:
    using CCustomDataManagerItemMossetEquine::CCustomDataManagerItemMossetEquine;

    void AddCustomOutput(CDataOutput& result) override;
    // The factors of the latest calibration of the log, 1.15 each without one.
    void StoreCustomValues(std::map<std::string, std::string>& values) override;
    int GetCalibrationState() override;
};
