/*
 * Tests the custom data items: one object for each test type, registered with the
 * CCustomDataManager singleton. The manager is itself the program's test-type information returned
 * by GetTestTypeInfo, so questions about a type go to that type's item, and types without an item
 * are answered by the Default item. The tests check the registration order and the answers for
 * each type, the answers of the Default and Noise items, and the base part of every item. That
 * base part adds the patient species and cartridge code parameters to result output and to stored
 * values, reading them from instrument settings that a guard saves and restores. The last tests
 * check GetDemoResult, which turns a random number from 0 to 99 into a value between the type's
 * reference low and measuring high, rounding halves up.
 */
#include "results/CustomDataItems.h"

#include "foundation/SettingsCatalogue.h"
#include "platform/System.h"
#include "results/ResultDataOutput.h"
#include "results/TestTypeInfo.h"

#include "tests/tools/CustomOutputText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Returns the first registered item with that test type, or nullptr if there is none.
CCustomDataItemBase* RegisteredItemOrNull(int testType)
{
    for (CCustomDataItemBase* item : GetRegisteredCustomDataItems())
        if (item->GetTestType() == testType)
            return item;
    return nullptr;
}

// The instrument state that the base part reads; put back for later tests.
class InstrumentStateGuard
{
public:
    // Saves both cartridge code parameters and the current species, which AddCustomOutput and
    // StoreCustomValues read.
    InstrumentStateGuard()
        : m_first(CartCodeParameter1.Get()), m_second(CartCodeParameter2.Get()),
          m_species(CurrentPatientSpecies.Get())
    {
    }
    ~InstrumentStateGuard()
    {
        CartCodeParameter1.Set(m_first);
        CartCodeParameter2.Set(m_second);
        CurrentPatientSpecies.Set(m_species);
    }
    InstrumentStateGuard(const InstrumentStateGuard&) = delete;
    InstrumentStateGuard& operator=(const InstrumentStateGuard&) = delete;

    void Set(int first, int second, int species)
    {
        CartCodeParameter1.Set(first);
        CartCodeParameter2.Set(second);
        // Any int is cast to the species enumeration without a range check.
        CurrentPatientSpecies.Set(static_cast<ePatientSpecies>(species));
    }

private:
    int m_first;
    int m_second;
    ePatientSpecies m_species;
};

// The demonstration result and the random number it was made from: the item starts the random
// numbers from the tick count, so the number is drawn again from the same tick, taken while the
// tick stayed the same.
std::pair<std::string, int> DemoResultAndNumber(CCustomDataItemBase& item, int channel, int species)
{
    // Retries until GetDemoResult began and ended within one tick. Only then is the seed the item
    // used known to be `before`, so reseeding with it and drawing once reproduces the item's
    // number from 0 to 99.
    for (;;)
    {
        const DWORD before = GetTickCount();
        std::string text = item.GetDemoResult(channel, species);
        if (GetTickCount() != before)
            continue;
        std::srand(static_cast<unsigned>(before));
        return {std::move(text), std::rand() % 100};
    }
}
} // namespace

// The registration table as far as its families exist; the rest still answer as the Default item.
TEST(CustomDataItemRegistration, ItemsRegisterInTheirOrderWithTheProgramsTestTypeInfo)
{
    struct Row
    {
        int testType;
        bool recognised;
        bool current;
        int nameTextId;
        int parameterA;
        int parameterB;
    };
    // Rows are in registration order. Each row gives the expected recognised and current flags,
    // the name text id, and parameters A and B for its type, as answered through the manager.
    const std::vector<Row> table = {
        {1, true, false, 261, 1, 1},   {3, true, true, 261, 1, 1},    {6, false, false, 658, 1, 1},
        {4, false, false, 657, 1, 1},  {5, true, true, 252, 6, 5},    {20, true, false, 252, 6, 5},
        {17, true, false, 506, 6, 5},  {18, true, false, 507, 6, 5},  {21, true, true, 504, 6, 5},
        {2, true, false, 262, 3, 3},   {14, true, true, 264, 3, 3},   {15, true, true, 263, 3, 3},
        {19, true, false, 264, 3, 3},  {11, true, false, 319, 0, 4},  {12, true, false, 319, 0, 4},
        {10, false, false, 319, 0, 4}, {16, false, false, 319, 0, 4}, {13, true, false, 319, 0, 4},
        {7, true, false, 263, 3, 3},   {8, true, false, 263, 3, 3},   {24, false, false, 0, 0, 0},
        {9, false, false, 265, 5, 6},
    };

    const auto registered = GetRegisteredCustomDataItems();
    ASSERT_EQ(registered.size(), table.size());
    // The manager's member list is the registered items themselves, in the same order.
    CCustomDataManager* manager = CSingleton<CCustomDataManager>::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetMembers(), std::vector<CCustomDataItemBase*>(registered.begin(), registered.end()));

    CTestTypeInfoBase& info = GetTestTypeInfo();
    // The test-type information is the manager object itself, not a copy.
    EXPECT_EQ(&info, static_cast<CTestTypeInfoBase*>(manager));
    for (size_t n = 0; n < table.size(); ++n)
    {
        const Row& row = table[n];
        SCOPED_TRACE(row.testType);
        EXPECT_EQ(registered[n]->GetTestType(), row.testType);
        EXPECT_EQ(info.IsRecognisedType(row.testType), row.recognised);
        EXPECT_EQ(info.IsCurrentType(row.testType), row.current);
        EXPECT_EQ(info.GetNameTextId(row.testType), row.nameTextId);
        EXPECT_EQ(info.GetParameterA(row.testType), row.parameterA);
        EXPECT_EQ(info.GetParameterB(row.testType), row.parameterB);
    }
}

// Every test type is registered once, or has no item by design.
TEST(CustomDataItemRegistration, EveryTestTypeHasItsItem)
{
    // The only types without an item; anything added to this set must not also be registered.
    const std::set<int> withoutItem = {0, 22, 23};

    std::set<int> registered;
    for (CCustomDataItemBase* item : GetRegisteredCustomDataItems())
        EXPECT_TRUE(registered.insert(item->GetTestType()).second) << "twice: " << item->GetTestType();

    // Each type from 0 to TEST_TYPE_NONE must be counted once across the two sets, so a type in
    // both, or in neither, fails.
    for (int testType = 0; testType <= TEST_TYPE_NONE; ++testType)
    {
        const int places = static_cast<int>(registered.count(testType) + withoutItem.count(testType));
        EXPECT_EQ(places, 1) << "test type " << testType;
    }
}

TEST(CustomDataItemDefault, AnswersWithTheBase)
{
    CTestTypeInfoBase& info = GetTestTypeInfo();
    EXPECT_FALSE(info.IsEnabled(TEST_TYPE_NONE));
    EXPECT_EQ(info.GetNameTextId(TEST_TYPE_NONE), 0);
    EXPECT_EQ(info.GetTitleTextId(TEST_TYPE_NONE), 0);
    EXPECT_EQ(info.GetGroupNameTextId(TEST_TYPE_NONE), 260);
    EXPECT_EQ(info.GetSampleInstructionTextId(TEST_TYPE_NONE), 117);
    EXPECT_EQ(info.GetChannelTestNameTextId(TEST_TYPE_NONE, 0), 0);
    EXPECT_TRUE(info.GetResultRows(TEST_TYPE_NONE, 0).empty());
    // The types without an item get this very item.
    EXPECT_EQ(info.GetGroupNameTextId(22), 260);

    // Only the calibrated fibrinogen items report a calibration state.
    const std::set<int> calibrated = {2, 14, 15, 19, 8};
    // Every item outside the calibrated set reports calibration state 3.
    for (CCustomDataItemBase* item : GetRegisteredCustomDataItems())
    {
        if (!calibrated.count(item->GetTestType()))
        {
            EXPECT_EQ(item->GetCalibrationState(), 3) << "test type " << item->GetTestType();
        }
    }
}

TEST(CustomDataItemNoise, NamesEveryChannelNoiseAndListsTheFirstRows)
{
    CTestTypeInfoBase& info = GetTestTypeInfo();
    // Channels out of range, such as -1 and 100, still get the same noise name.
    for (int channel : {0, 1, 2, -1, 100})
    {
        EXPECT_EQ(info.GetChannelNameTextId(9, channel), 396) << "channel " << channel;
        EXPECT_EQ(info.GetChannelTestNameTextId(9, channel), 396) << "channel " << channel;
    }
    // Species -1 to 6, including values past the enumeration, give the same two rows.
    for (int species = -1; species <= 6; ++species)
        EXPECT_EQ(KindsOf(info.GetResultRows(9, species)), (std::vector<int>{0, 4})) << "species " << species;

    // The rest is the base.
    EXPECT_TRUE(info.IsEnabled(9));
    EXPECT_EQ(info.GetTitleTextId(9), 265);
    EXPECT_EQ(info.GetGroupNameTextId(9), 260);
    EXPECT_EQ(info.GetCartridgeFamily(9), 0);
    EXPECT_EQ(info.GetUnitTextId(9, 0), 0);
    EXPECT_FALSE(info.HasSpecies(9));
    EXPECT_EQ(info.GetDefaultSpecies(9), PATIENT_SPECIES_NONE);
}

TEST(CustomDataItemBase, AddCustomOutputAddsTheSpeciesAndTheCartridgeCodeParameters)
{
    InstrumentStateGuard state;
    struct Case
    {
        int species;
        int first;
        int second;
        Pairs expected;
    };
    // A species of 5, -1 or 6 adds no PatientSpecies. A parameter of -1 is left blank, and when
    // both are -1 the CartCodeParameters entry is dropped entirely. Any other value is printed as
    // is, so "-5;40" keeps the minus sign.
    const std::vector<Case> cases = {
        {5, -1, -1, {}},
        {-1, -1, -1, {}},
        {6, -1, -1, {}},
        {0, -1, -1, {{"PatientSpecies", "Dog"}}},
        {2, -1, -1, {{"PatientSpecies", "Horse"}}},
        {4, -1, -1, {{"PatientSpecies", "Other"}}},
        {5, 7, -1, {{"CartCodeParameters", "7;"}}},
        {5, -1, 3, {{"CartCodeParameters", ";3"}}},
        {1, 12, 0, {{"PatientSpecies", "Cat"}, {"CartCodeParameters", "12;0"}}},
        {3, -5, 40, {{"PatientSpecies", "Cow"}, {"CartCodeParameters", "-5;40"}}},
    };
    // Not registered: the base part does not depend on the manager.
    CCustomDataManagerItemDefault item(nullptr, TEST_TYPE_NONE, false, false, 0, 0, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.species << " " << c.first << " " << c.second);
        // The instrument's current species plays no part here.
        state.Set(c.first, c.second, 3);
        CDataOutput result;
        result.species = c.species;
        // An existing entry shows that AddCustomOutput appends after the existing output and never
        // clears it.
        result.AddOutput("Earlier", "kept");
        item.AddCustomOutput(result);
        Pairs expected = {{"Earlier", "kept"}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(PairsOf(result), expected);
    }
}

TEST(CustomDataItemBase, StoreCustomValuesStoresTheParametersAndTheCurrentSpecies)
{
    InstrumentStateGuard state;
    CCustomDataManagerItemNoise item(nullptr, 9, false, false, 265, 5, 6);
    using Map = std::map<std::string, std::string>;

    // With no species to store and both parameters at -1, the map is returned unchanged, keeping
    // its earlier PatientSpecies.
    state.Set(-1, -1, 5);
    Map values = {{"PatientSpecies", "Dog"}, {"Other", "x"}};
    item.StoreCustomValues(values);
    EXPECT_EQ(values, (Map{{"PatientSpecies", "Dog"}, {"Other", "x"}}));

    // Here, unlike AddCustomOutput, the species comes from the instrument: species 1 replaces Dog
    // with Cat.
    state.Set(-1, 9, 1);
    item.StoreCustomValues(values);
    EXPECT_EQ(values, (Map{{"CartCodeParameters", ";9"}, {"PatientSpecies", "Cat"}, {"Other", "x"}}));

    // A blank second parameter gives "4;", and entries that are not this item's own keys are left
    // alone.
    state.Set(4, -1, 4);
    item.StoreCustomValues(values);
    EXPECT_EQ(values, (Map{{"CartCodeParameters", "4;"}, {"PatientSpecies", "Other"}, {"Other", "x"}}));
}

// The ranges come from the test-type information for the item's test type, not from the item: an
// unregistered item of a registered type gets that type's ranges.
TEST(CustomDataItemBase, DemoResultLiesWithinTheRangesOrIsTheRandomNumber)
{
    // An unregistered item of type 3 still gets type 3's ranges.
    CCustomDataManagerItemDefault ptAptt(nullptr, 3, false, false, 0, 0, 0);
    CCustomDataItemBase* noTestType = RegisteredItemOrNull(TEST_TYPE_NONE);
    ASSERT_NE(noTestType, nullptr);

    struct Case
    {
        CCustomDataItemBase* item;
        int channel;
        int species;
        // Hundredths of the value before rounding: base + step * r.
        int base;
        int step;
        bool ranged;
    };
    // The step is (measuring high - reference low) in hundredths per unit of r, so r = 10 on the
    // first ranged case gives 1400 + 36 * 10 = 1760, plus 50 for rounding, divided by 100 gives
    // 18.
    const std::vector<Case> cases = {
        {noTestType, 0, 0, 0, 0, false}, {&ptAptt, 0, 0, 1400, 36, true}, // reference 14, measuring up to 50
        {&ptAptt, 1, 1, 9000, 70, true},                                  // reference 90, measuring up to 160
        {&ptAptt, 1, 3, 7500, 85, true},                                  // reference 75, measuring up to 160
        {&ptAptt, 0, 2, 0, 0, false},                                     // a horse has no reference range
        {&ptAptt, 2, 0, 0, 0, false},                                     // no channel 2
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "test type " << c.item->GetTestType() << " channel " << c.channel
                                        << " species " << c.species);
        const auto [text, r] = DemoResultAndNumber(*c.item, c.channel, c.species);
        // The integer division, after adding 50, rounds halves up for these non-negative sums.
        const int expected = c.ranged ? (c.base + c.step * r + 50) / 100 : r;
        EXPECT_EQ(text, std::to_string(expected)) << "r " << r;
    }
}

TEST(CustomDataItemBase, DemoResultRoundsHalvesUpAlsoBelowZero)
{
    // A type with ranges of its own, registered with the program's test-type information.
    class Ranged : public CCustomDataItemBase
    {
    public:
        // Test type 23 has no item of its own, so this object is the one that answers for that
        // type's ranges.
        Ranged(double low, double high)
            : CCustomDataItemBase(23, false, false, 0, 0, 0), m_low(low), m_high(high)
        {
        }
        // Only the reference low takes part in the demo value; the high end here is arbitrary.
        bool GetReferenceRange(int, int, double& low, double& high, bool) override
        {
            low = m_low;
            high = m_low + 1.0;
            return true;
        }
        bool GetMeasuringRange(int, int, double& low, double& high, bool) override
        {
            low = m_low - 1.0;
            high = m_high;
            return true;
        }

    private:
        double m_low;
        double m_high;
    };

    {
        // 0.5 + r: always exactly a half.
        Ranged item(0.5, 100.5);
        // The range runs 0.5 to 100.5, one unit per r, so the value is r + 0.5, which always
        // rounds to r + 1.
        const auto [text, r] = DemoResultAndNumber(item, 0, 0);
        EXPECT_EQ(text, std::to_string(r + 1)) << "r " << r;
    }
    {
        // -100.5 + r: always a half below zero, and it still goes up.
        Ranged item(-100.5, -0.5);
        // The value is r - 100.5, so r = 0 gives -100.5, which rounds up to -100 rather than away
        // from zero.
        const auto [text, r] = DemoResultAndNumber(item, 0, 0);
        EXPECT_EQ(text, std::to_string(r - 100)) << "r " << r;
    }
}
