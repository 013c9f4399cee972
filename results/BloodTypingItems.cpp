/*
 * Holds the shared blood-typing state and the custom-data items of the canine and feline
 * blood-typing cards. Each item answers the custom-data manager with mostly fixed values, some of
 * which depend on the screen type or the test type. AddCustomOutput adds the base item's outputs
 * first, then the selected hematocrit, then outputs looked up by result index in an algorithm
 * descriptor. Demo results are built as real result values and then written out through the result
 * types' LIS text.
 */
#include "results/BloodTypingItems.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/InstrumentVariableNames.h"
#include "platform/System.h"
#include "results/AlgorithmDescriptors.h"
#include "results/CartridgeQcMasterData.h"
#include "results/ResultDataOutput.h"
#include "texts/TextIds.h"

#include <cstdlib>

// -1 means none selected; AddSelectedHematocrit adds nothing while it stays negative.
CSafeVar<int> BloodTypeSelectedHematocrit(-1);
CBloodTypeCardResultType BloodTypeCardResult0;
CBloodTypeCardResultType BloodTypeCardResult1;
CSafeVar<std::string> BloodTypeOperatorText;
CSafeVar<int> BloodTypeParameter0(0);
CSafeVar<int> BloodTypeParameter1(0);

namespace
{
constexpr int BloodTypingCartridgeFamily = 3;
constexpr int SecondCanineTestType = 20;
constexpr int FelineABTestType = 21;
constexpr int SpeciesDog = 0;
constexpr int SpeciesCat = 1;

bool IsPellucorScreen()
{
    return InstrumentTypeVariable.Get() == INSTRUMENT_TYPE_PELLUCOR;
}

// Both items return these same rows whatever species is asked for.
std::vector<CResultBaseItem> BloodTypingRows()
{
    return {CResultBaseItem(0), CResultBaseItem(4), CResultBaseItem(6), CResultBaseItem(2),
            CResultBaseItem(3)};
}

void AddSelectedHematocrit(CDataOutput& result)
{
    // Cast to unsigned only after the sign check: 45 gives "45 %", while a value above 100 gives
    // the empty text from FormatPercent.
    const int hematocrit = BloodTypeSelectedHematocrit.Get();
    if (hematocrit >= 0)
        result.AddOutput(InstrumentVariableNames::SelectedHematocrit,
                         FormatPercent(static_cast<unsigned>(hematocrit)));
}

// Turns the feline test types into the card numbers that MapFelineCardResult takes; any other type
// becomes 3, which maps to none.
int FelineCard(int testType)
{
    switch (testType)
    {
    case 17:
        return 0;
    case 18:
        return 1;
    case FelineABTestType:
        return 2;
    default:
        return 3;
    }
}
} // namespace

void CCustomDataManagerItemPallix::AddCustomOutput(CDataOutput& result)
{
    CCustomDataItemBase::AddCustomOutput(result);
    AddSelectedHematocrit(result);
    // Without the QC singleton, or with QC not activated, the output stops after the hematocrit.
    CCartridgeQcMasterData* qc = CSingleton<CCartridgeQcMasterData>::Instance();
    if (!qc || !qc->IsActivated())
        return;
    for (const int channel : {0, 1})
        AddChannelOutputs(result, channel, AlgorithmDescriptors::PallixSig, {22, 23, 24}, true);
}

bool CCustomDataManagerItemPallix::IsEnabled()
{
    // A screen of another type takes any set test type; the Pellucor screen takes only the second
    // canine type.
    return GetTestType() != TEST_TYPE_NONE && (!IsPellucorScreen() || GetTestType() == SecondCanineTestType);
}

int CCustomDataManagerItemPallix::GetCartridgeFamily()
{
    return BloodTypingCartridgeFamily;
}

int CCustomDataManagerItemPallix::GetGroupNameTextId()
{
    return IsPellucorScreen() ? TextDea1 : TextCanineBloodTypingGroup;
}

int CCustomDataManagerItemPallix::GetTitleTextId()
{
    return TextDea1BloodTyping;
}

int CCustomDataManagerItemPallix::GetSampleInstructionTextId()
{
    return TextAdd100uLSampleAndWait;
}

int CCustomDataManagerItemPallix::GetChannelNameTextId(int channel)
{
    return channel == 0 ? TextBloodType : TextEmpty;
}

double CCustomDataManagerItemPallix::GetLowerLimit()
{
    return 0.1;
}

double CCustomDataManagerItemPallix::GetUpperLimit()
{
    return 3.5;
}

// The same time whatever the flag; the feline item returns 420.
double CCustomDataManagerItemPallix::GetTimeValueD(bool)
{
    return 360.0;
}

bool CCustomDataManagerItemPallix::HasHematocrit()
{
    return true;
}

int CCustomDataManagerItemPallix::GetDefaultSpecies()
{
    return SpeciesDog;
}

std::vector<CResultBaseItem> CCustomDataManagerItemPallix::GetResultRows(int)
{
    return BloodTypingRows();
}

bool CCustomDataManagerItemPallix::IsChannelFlagSet(int)
{
    // Set on every channel unless the screen is the Pellucor type.
    return !IsPellucorScreen();
}

bool CCustomDataManagerItemPallix::HasCertificate()
{
    return true;
}

std::string CCustomDataManagerItemPallix::GetDemoResult(int, int)
{
    // Reseeded from the tick count on every call, so two calls in the same tick give the same
    // result.
    std::srand(static_cast<unsigned>(GetTickCount()));
    const bool positive = std::rand() % 2 != 0;
    const CBloodTypeDef probabilities = positive ? CBloodTypeDef(0, 0, 100) : CBloodTypeDef(100, 0, 0);
    return CResultTypeBloodType(probabilities).GetLisText();
}

// The title id is kept for both the title and the name of channel 0.
CCustomDataManagerItemPallixFeline::CCustomDataManagerItemPallixFeline(int testType, bool recognised,
                                                                       bool current, int nameTextId,
                                                                       int parameterA, int parameterB,
                                                                       int titleTextId)
    : CCustomDataItemBase(testType, recognised, current, nameTextId, parameterA, parameterB),
      m_titleTextId(titleTextId)
{
}

CCustomDataManagerItemPallixFeline::CCustomDataManagerItemPallixFeline(
    CObjectCollector<CCustomDataItemBase>* collector, int testType, bool recognised, bool current,
    int nameTextId, int parameterA, int parameterB, int titleTextId)
    : CCustomDataItemBase(collector, testType, recognised, current, nameTextId, parameterA, parameterB),
      m_titleTextId(titleTextId)
{
}

void CCustomDataManagerItemPallixFeline::AddCustomOutput(CDataOutput& result)
{
    CCustomDataItemBase::AddCustomOutput(result);
    AddSelectedHematocrit(result);
    for (const int channel : {0, 1})
        AddChannelOutputs(result, channel, AlgorithmDescriptors::BtfSig, {4, 5, 6, 7, 8, 9}, true);
    // The outcome of the whole card is the first channel's, named without a channel.
    AddChannelOutputs(result, 0, AlgorithmDescriptors::BtfSig, {13, 14, 16, 17, 18, 19}, false);
}

bool CCustomDataManagerItemPallixFeline::IsEnabled()
{
    // Unlike the canine item, disabled entirely on the Pellucor screen.
    return !IsPellucorScreen() && GetTestType() != TEST_TYPE_NONE;
}

int CCustomDataManagerItemPallixFeline::GetCartridgeFamily()
{
    return BloodTypingCartridgeFamily;
}

int CCustomDataManagerItemPallixFeline::GetGroupNameTextId()
{
    return TextFelineBloodTypingGroup;
}

int CCustomDataManagerItemPallixFeline::GetTitleTextId()
{
    return m_titleTextId;
}

int CCustomDataManagerItemPallixFeline::GetSampleInstructionTextId()
{
    return TextAdd100uLSampleAndWait;
}

int CCustomDataManagerItemPallixFeline::GetChannelNameTextId(int channel)
{
    return channel == 0 ? m_titleTextId : TextEmpty;
}

double CCustomDataManagerItemPallixFeline::GetLowerLimit()
{
    return 0.1;
}

double CCustomDataManagerItemPallixFeline::GetUpperLimit()
{
    return 3.5;
}

double CCustomDataManagerItemPallixFeline::GetTimeValueD(bool)
{
    return 420.0;
}

bool CCustomDataManagerItemPallixFeline::HasHematocrit()
{
    return true;
}

int CCustomDataManagerItemPallixFeline::GetDefaultSpecies()
{
    return SpeciesCat;
}

std::vector<CResultBaseItem> CCustomDataManagerItemPallixFeline::GetResultRows(int)
{
    return BloodTypingRows();
}

bool CCustomDataManagerItemPallixFeline::IsChannelFlagSet(int)
{
    // Test type 21 is the card carrying both tests; the other feline cards never flag a channel.
    return !IsPellucorScreen() && GetTestType() == FelineABTestType;
}

bool CCustomDataManagerItemPallixFeline::HasCertificate()
{
    return GetTestType() == FelineABTestType;
}

std::string CCustomDataManagerItemPallixFeline::GetDemoResult(int, int)
{
    std::srand(static_cast<unsigned>(GetTickCount()));
    // Two random flags are passed through the card mapping; for example test type 18 with the
    // first flag set gives NOB, and test type 21 with only the second flag set gives ISB.
    const bool first = std::rand() % 2 != 0;
    const bool second = std::rand() % 2 != 0;
    const CBloodTypeFelineAB value(MapFelineCardResult(first, second, FelineCard(GetTestType())));
    return CResultTypeFelineAB(value).GetLisText();
}
