#include "results/CustomDataItems.h"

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
// Here come the blood-typing items (5, 20, 17, 18, 21), the fibrinogen items (2, 14, 15, 19), the
// fibrinogen calibration items (11, 12, 10, 16, 13) and the equine fibrinogen items (7, 8).
CCustomDataManagerItemDefault DefaultItem(TEST_TYPE_NONE, false, false, 0, 0, 0);
CCustomDataManagerItemNoise NoiseItem(9, false, false, 265, 5, 6);

CCustomDataItemBase* const RegisteredItems[] = {
    &Tovara4LMItem, &Tovara10LMItem, &PlasmaQCItem, &Tovara10LMQaItem, &DefaultItem, &NoiseItem,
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
