#include "results/CustomDataItems.h"

#include "results/BloodTypingItems.h"
#include "results/FibrinogenCalibrationItems.h"
#include "results/FibrinogenItems.h"
#include "results/PtApttItems.h"

namespace
{
constexpr int NoiseChannelNameTextId = 396; // "Noise"

// Every static item of the program is made here, in one file, so that the order of their
// registration is the order written (no order is defined across files).
// This list is the registration order.
CCustomDataManagerItemTovara4LM Tovara4LMItem(1, true, false, 261, 1, 1, false);
CCustomDataManagerItemTovara10LM Tovara10LMItem(3, true, true, 261, 1, 1, true);
CCustomDataManagerItemPlasmaQC PlasmaQCItem(6, false, false, 658, 1, 1, false);
CCustomDataManagerItemTovara10LM Tovara10LMQaItem(4, false, false, 657, 1, 1, true);
CCustomDataManagerItemPallix PallixItem(5, true, true, 252, 6, 5);
CCustomDataManagerItemPallix PallixSecondItem(20, true, false, 252, 6, 5);
CCustomDataManagerItemPallixFeline PallixFelineAItem(17, true, false, 506, 6, 5, 506);
CCustomDataManagerItemPallixFeline PallixFelineBItem(18, true, false, 507, 6, 5, 507);
CCustomDataManagerItemPallixFeline PallixFelineABItem(21, true, true, 504, 6, 5, 504);
CCustomDataManagerItemMosset7 FibrinogenItem(2, true, false, 262, 3, 3);
CCustomDataManagerItemMosset7 CanineFibrinogenItem(14, true, true, 264, 3, 3);
CCustomDataManagerItemMosset7 EquineFibrinogenItem(15, true, true, 263, 3, 3);
CCustomDataManagerItemMosset7 CanineFibrinogen19Item(19, true, false, 264, 3, 3);
CCustomDataManagerItemMossetCartridgeCalib CartridgeCalibItem(11, true, false, 319, 0, 4);
CCustomDataManagerItemMossetCartridgeCalibV2 CartridgeCalibV2Item(12, true, false, 319, 0, 4);
CCustomDataManagerItemMossetCalibV2 CalibV2Item(10, false, false, 319, 0, 4);
CCustomDataManagerItemMossetCalibV2 CalibV2Type16Item(16, false, false, 319, 0, 4);
CCustomDataManagerItemMossetCartridgeCalibV2 CartridgeCalibV2Type13Item(13, true, false, 319, 0, 4);
CCustomDataManagerItemMossetEquine MossetEquineItem(7, true, false, 263, 3, 3);
CCustomDataManagerItemMossetEquineMK2 MossetEquineMK2Item(8, true, false, 263, 3, 3);
CCustomDataManagerItemDefault DefaultItem(TEST_TYPE_NONE, false, false, 0, 0, 0);
CCustomDataManagerItemNoise NoiseItem(9, false, false, 265, 5, 6);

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
    return RegisteredItems;
}

int CCustomDataManagerItemNoise::GetChannelNameTextId(int)
{
    return NoiseChannelNameTextId;
}

std::vector<CResultBaseItem> CCustomDataManagerItemNoise::GetResultRows(int)
{
    return {CResultBaseItem(0), CResultBaseItem(4)};
}
