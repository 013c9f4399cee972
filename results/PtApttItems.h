#pragma once
// The custom-data items of the two-channel coagulation test types: channel 0 is the PT test,
// channel 1 the aPTT test, both in seconds. Two answers change with the screen type
// (InstrumentTypeVariable), which is 0 for the whole run of this program.
#include "results/TestTypeInfo.h"

#include <vector>

// The species flag tells whether results of the type carry a species.
class CCustomDataManagerItemTovara : public CCustomDataItemBase
{
public:
    // Registers with the custom-data manager.
    CCustomDataManagerItemTovara(int testType, bool recognised, bool current, int nameTextId, int parameterA,
                                 int parameterB, bool speciesFlag);
    // Registers with the given collector, or nowhere when it is null.
    CCustomDataManagerItemTovara(CObjectCollector<CCustomDataItemBase>* collector, int testType,
                                 bool recognised, bool current, int nameTextId, int parameterA,
                                 int parameterB, bool speciesFlag);

    int GetCartridgeFamily() override;
    int GetGroupNameTextId() override;
    int GetUnitTextId(int channel) override;
    // PT for channel 0, aPTT for any other.
    int GetChannelNameTextId(int channel) override;
    double GetLowerLimit() override;
    double GetUpperLimit() override;
    // The normal range in seconds; none for horses or for a channel other than 0 and 1.
    bool GetReferenceRange(int species, int channel, double& low, double& high, bool convert) override;
    bool GetMeasuringRange(int species, int channel, double& low, double& high, bool convert) override;
    double GetTimeValueD(bool flag) override;
    bool HasSpecies() override;
    // Dog or cat, and only for a type with species.
    bool IsSpeciesValid(int species) override;
    // The species row only for a valid species.
    std::vector<CResultBaseItem> GetResultRows(int species) override;

    // These differ between the cartridge generations.
    int GetDefaultSpecies() override = 0;
    bool IsChannelFlagSet(int channel) override = 0;

private:
    const bool m_speciesFlag;
};

class CCustomDataManagerItemTovara4LM : public CCustomDataManagerItemTovara
{
public:
    using CCustomDataManagerItemTovara::CCustomDataManagerItemTovara;

    // Dog.
    int GetDefaultSpecies() override;
    bool IsChannelFlagSet(int channel) override;
};

class CCustomDataManagerItemTovara10LM : public CCustomDataManagerItemTovara
{
public:
    using CCustomDataManagerItemTovara::CCustomDataManagerItemTovara;

    // With cartridge QC activated, also the clot results of both channels.
    void AddCustomOutput(CDataOutput& result) override;
    int GetDefaultSpecies() override;
    // Channels 0 and 1, except on screen type 1.
    bool IsChannelFlagSet(int channel) override;
};

// Plasma QC runs on the same cartridge with longer time limits.
class CCustomDataManagerItemPlasmaQC : public CCustomDataManagerItemTovara10LM
{
public:
    using CCustomDataManagerItemTovara10LM::CCustomDataManagerItemTovara10LM;

    double GetTimeValueC() override;
    double GetTimeValueD(bool flag) override;
};
