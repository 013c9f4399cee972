#pragma once
// The custom-data items of the blood-typing test types: the canine DEA 1 types and the feline AB
// types. Their results carry a hematocrit, report one channel (the blood type) and may carry a
// certificate. Several answers change with the screen type (InstrumentTypeVariable), which is 0
// for the whole run of this program.
#include "foundation/SafeVar.h"
#include "results/BloodTypeResults.h"
#include "results/TestTypeInfo.h"

#include <string>
#include <vector>

// The hematocrit chosen on the instrument, in per cent; -1 while none is. Nothing in this program
// chooses one.
extern CSafeVar<int> BloodTypeSelectedHematocrit;
// The rest of the blood-typing measurement's state, which nothing in this program reads.
extern CBloodTypeCardResultType BloodTypeCardResult0;
extern CBloodTypeCardResultType BloodTypeCardResult1;
extern CSafeVar<std::string> BloodTypeOperatorText;
extern CSafeVar<int> BloodTypeParameter0;
extern CSafeVar<int> BloodTypeParameter1;

// Canine DEA 1 blood typing.
class CCustomDataManagerItemPallix : public CCustomDataItemBase
{
public:
    using CCustomDataItemBase::CCustomDataItemBase;

    // Adds the selected hematocrit and, with cartridge QC activated, the QC outputs of both channels.
    void AddCustomOutput(CDataOutput& result) override;
    // On screen type 1 only the second canine type.
    bool IsEnabled() override;
    int GetCartridgeFamily() override;
    int GetGroupNameTextId() override;
    int GetTitleTextId() override;
    int GetSampleInstructionTextId() override;
    // "Blood type" for channel 0; no other channel.
    int GetChannelNameTextId(int channel) override;
    double GetLowerLimit() override;
    double GetUpperLimit() override;
    double GetTimeValueD(bool flag) override;
    bool HasHematocrit() override;
    // Dog.
    int GetDefaultSpecies() override;
    std::vector<CResultBaseItem> GetResultRows(int species) override;
    bool IsChannelFlagSet(int channel) override;
    bool HasCertificate() override;
    // A clear negative or positive result, at random: "BLTY = 100|0|0" or "BLTY = 0|0|100".
    std::string GetDemoResult(int channel, int species) override;
};

// Feline AB blood typing: card A, card B, or both on one card.
class CCustomDataManagerItemPallixFeline : public CCustomDataItemBase
{
public:
    // Registers with the custom-data manager.
    CCustomDataManagerItemPallixFeline(int testType, bool recognised, bool current, int nameTextId,
                                       int parameterA, int parameterB, int titleTextId);
    // Registers with the given collector, or nowhere when it is null.
    CCustomDataManagerItemPallixFeline(CObjectCollector<CCustomDataItemBase>* collector, int testType,
                                       bool recognised, bool current, int nameTextId, int parameterA,
                                       int parameterB, int titleTextId);

    // Adds the selected hematocrit and the algorithm's outputs of both channels.
    void AddCustomOutput(CDataOutput& result) override;
    bool IsEnabled() override;
    int GetCartridgeFamily() override;
    int GetGroupNameTextId() override;
    int GetTitleTextId() override;
    int GetSampleInstructionTextId() override;
    // The title for channel 0; no other channel.
    int GetChannelNameTextId(int channel) override;
    double GetLowerLimit() override;
    double GetUpperLimit() override;
    double GetTimeValueD(bool flag) override;
    bool HasHematocrit() override;
    // Cat.
    int GetDefaultSpecies() override;
    std::vector<CResultBaseItem> GetResultRows(int species) override;
    // Only the card with both tests.
    bool IsChannelFlagSet(int channel) override;
    // Only the card with both tests.
    bool HasCertificate() override;
    // A random outcome of this type's card: "F_AB = " and the value's name.
    std::string GetDemoResult(int channel, int species) override;

private:
    const int m_titleTextId;
};
