/*
 * Defines every static custom-data item of the program as a file-scope object and lists their
 * addresses in the same order, so the manager finds all items through
 * GetRegisteredCustomDataItems. Several classes are instantiated more than once with different
 * first arguments, and the Default item carries TEST_TYPE_NONE. The Noise item's two overrides are
 * defined here too.
 */
#include "results/CustomDataItems.h"

#include "results/BloodTypingItems.h"
#include "results/FibrinogenCalibrationItems.h"
#include "results/FibrinogenItems.h"
#include "results/PtApttItems.h"
#include "texts/TextIds.h"

namespace
{
// Every static item of the program is made here, in one file, so that the order of their
// registration is the order written (no order is defined across files).
// This list is the registration order.
CCustomDataManagerItemTovara4LM Tovara4LMItem(1, true, false, TextPtApttCombo, 1, 1, false);
CCustomDataManagerItemTovara10LM Tovara10LMItem(3, true, true, TextPtApttCombo, 1, 1, true);
CCustomDataManagerItemPlasmaQC PlasmaQCItem(6, false, false, TextPtApttPlasmaQc, 1, 1, false);
CCustomDataManagerItemTovara10LM Tovara10LMQaItem(4, false, false, TextPtApttComboQa, 1, 1, true);
CCustomDataManagerItemPallix PallixItem(5, true, true, TextDea1CanineBloodTyping, 6, 5);
CCustomDataManagerItemPallix PallixSecondItem(20, true, false, TextDea1CanineBloodTyping, 6, 5);
CCustomDataManagerItemPallixFeline PallixFelineAItem(17, true, false, TextFelineABloodTyping, 6, 5,
                                                     TextFelineABloodTyping);
CCustomDataManagerItemPallixFeline PallixFelineBItem(18, true, false, TextFelineBBloodTyping, 6, 5,
                                                     TextFelineBBloodTyping);
CCustomDataManagerItemPallixFeline PallixFelineABItem(21, true, true, TextFelineBloodTyping, 6, 5,
                                                      TextFelineBloodTyping);
CCustomDataManagerItemMosset7 FibrinogenItem(2, true, false, TextFibrinogen, 3, 3);
CCustomDataManagerItemMosset7 CanineFibrinogenItem(14, true, true, TextCanineFibrinogen, 3, 3);
CCustomDataManagerItemMosset7 EquineFibrinogenItem(15, true, true, TextEquineFibrinogen, 3, 3);
CCustomDataManagerItemMosset7 CanineFibrinogen19Item(19, true, false, TextCanineFibrinogen, 3, 3);
CCustomDataManagerItemMossetCartridgeCalib CartridgeCalibItem(11, true, false, TextFibrinogenCalibration, 0,
                                                              4);
CCustomDataManagerItemMossetCartridgeCalibV2 CartridgeCalibV2Item(12, true, false, TextFibrinogenCalibration,
                                                                  0, 4);
CCustomDataManagerItemMossetCalibV2 CalibV2Item(10, false, false, TextFibrinogenCalibration, 0, 4);
CCustomDataManagerItemMossetCalibV2 CalibV2Type16Item(16, false, false, TextFibrinogenCalibration, 0, 4);
CCustomDataManagerItemMossetCartridgeCalibV2 CartridgeCalibV2Type13Item(13, true, false,
                                                                        TextFibrinogenCalibration, 0, 4);
CCustomDataManagerItemMossetEquine MossetEquineItem(7, true, false, TextEquineFibrinogen, 3, 3);
CCustomDataManagerItemMossetEquineMK2 MossetEquineMK2Item(8, true, false, TextEquineFibrinogen, 3, 3);
// Its class overrides nothing, so every answer for this item comes from CCustomDataItemBase.
CCustomDataManagerItemDefault DefaultItem(TEST_TYPE_NONE, false, false, TextEmpty, 0, 0);
CCustomDataManagerItemNoise NoiseItem(9, false, false, TextNoiseTest, 5, 6);

// This must list the same objects in the same order as the definitions above. Objects in one file
// are constructed in definition order, and callers take this array as the registration order.
CCustomDataItemBase* const RegisteredItems[] = {
    &Tovara4LMItem,
    &Tovara10LMItem,
    &PlasmaQCItem,
    &Tovara10LMQaItem,
    &PallixItem,
    &PallixSecondItem,
    &PallixFelineAItem,
    &PallixFelineBItem,
    &PallixFelineABItem,
    &FibrinogenItem,
    &CanineFibrinogenItem,
    &EquineFibrinogenItem,
    &CanineFibrinogen19Item,
    &CartridgeCalibItem,
    &CartridgeCalibV2Item,
    &CalibV2Item,
    &CalibV2Type16Item,
    &CartridgeCalibV2Type13Item,
    &MossetEquineItem,
    &MossetEquineMK2Item,
    &DefaultItem,
    &NoiseItem,
};
} // namespace

std::span<CCustomDataItemBase* const> GetRegisteredCustomDataItems()
{
    // The array converts to a span over its 22 pointers. The objects have static storage, so the
    // span stays valid for the whole run.
    return RegisteredItems;
}

int CCustomDataManagerItemNoise::GetChannelNameTextId(int)
{
    // The channel number is ignored, so both channels carry the same name.
    return TextNoise;
}

std::vector<CResultBaseItem> CCustomDataManagerItemNoise::GetResultRows(int)
{
    // The species is ignored: every noise result gets rows 0 and 4, in that order.
    return {CResultBaseItem(0), CResultBaseItem(4)};
}
