#pragma once
// The custom-data items of the test types without a family of their own (the Default item, which
// answers for every type without an item, and the Noise item), and the program's list of static
// items: each registers with the custom-data manager while static initialisation runs.
#include "results/TestTypeInfo.h"

#include <span>
#include <vector>

// Answers with the base for everything.
class CCustomDataManagerItemDefault : public CCustomDataItemBase
{
public:
    using CCustomDataItemBase::CCustomDataItemBase;
};

// The noise measurement: one name for every channel, and only the first rows of a result.
class CCustomDataManagerItemNoise : public CCustomDataItemBase
{
public:
    using CCustomDataItemBase::CCustomDataItemBase;

    int GetChannelNameTextId(int channel) override;
    std::vector<CResultBaseItem> GetResultRows(int species) override;
};

// The program's static items in the order they registered with the manager. The manager's own
// first use refers to this, so the items are always part of the program.
std::span<CCustomDataItemBase* const> GetRegisteredCustomDataItems();
