#pragma once
// The registered custom-data item of a test type, as the tests of the items look them up.
#include "results/CustomDataItems.h"

#include <gtest/gtest.h>

// The item registered for the test type; a failure and a stand-in answering as the base when
// there is none.
inline CCustomDataItemBase& RegisteredItem(int testType)
{
    for (CCustomDataItemBase* item : GetRegisteredCustomDataItems())
        if (item->GetTestType() == testType)
            return *item;
    ADD_FAILURE() << "no item of test type " << testType;
    static CCustomDataManagerItemDefault none(nullptr, TEST_TYPE_NONE, false, false, 0, 0, 0);
    return none;
}
