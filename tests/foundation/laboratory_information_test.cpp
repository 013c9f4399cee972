/*
 * Tests CLaboratoryInformation: its eleven text fields addressed by index, a Copy that stays whole
 * and free of deadlock under concurrent use, the per-field keys and title text ids, and the
 * settings items that CInstrumentSettingsItemLaboratoryInformation registers with the settings
 * collection singleton. The LabInfoItems fixture finds those items by comparing the singleton's
 * member list before and after construction, so it relies on new items being appended at the end.
 * Fill and Fields write and read every field, so whole-object comparisons stay short. The deadlock
 * test polls against HangBound with detached threads, so it ends even if they hang.
 */
#include "foundation/LaboratoryInformation.h"
#include "foundation/SettingsCollection.h"
#include "tests/tools/HangBound.h"
#include "texts/TextIdLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each field gets the prefix plus its index, so with "s" the CITY field (index 4) holds "s4".
void Fill(CLaboratoryInformation& info, const std::string& prefix)
{
    for (unsigned int field = 0; field < LabInfoFieldCount; ++field)
        info.SetField(field, prefix + std::to_string(field));
}

std::vector<std::string> Fields(const CLaboratoryInformation& info)
{
    std::vector<std::string> fields;
    for (unsigned int field = 0; field < LabInfoFieldCount; ++field)
        fields.push_back(info.GetField(field));
    return fields;
}

// Returns the member list by value, so before and after snapshots can be compared while the
// collection changes.
std::vector<CInstrumentSettingsItemBase*> RegisteredItems()
{
    return CSingleton<CInstrumentSettingsCollection>::Instance()->GetMembers();
}

// A laboratory information of its own, with the items it registered, in registration order.
class LabInfoItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto before = RegisteredItems();
        m_info = std::make_unique<CInstrumentSettingsItemLaboratoryInformation>();
        const auto after = RegisteredItems();
        // Exactly one item per field must be added. The last LabInfoFieldCount members are then
        // this object's items, in field order.
        ASSERT_EQ(after.size(), before.size() + LabInfoFieldCount);
        m_items.assign(after.end() - LabInfoFieldCount, after.end());
    }

    std::unique_ptr<CInstrumentSettingsItemLaboratoryInformation> m_info;
    std::vector<CInstrumentSettingsItemBase*> m_items;
};
} // namespace

TEST(LaboratoryInformation, FieldsKeepAnyTextAndIgnoreNumbersPastTheLast)
{
    CLaboratoryInformation info;
    EXPECT_EQ(Fields(info), std::vector<std::string>(LabInfoFieldCount));

    // Leading and trailing spaces are kept as given; nothing is trimmed.
    info.SetField(LAB_INFO_ADDR1, "  Main St 1 ");
    info.SetField(LAB_INFO_WEB, "www.example.org");
    EXPECT_EQ(info.GetField(LAB_INFO_ADDR1), "  Main St 1 ");
    EXPECT_EQ(info.GetField(LAB_INFO_WEB), "www.example.org");

    const auto before = Fields(info);
    // 11 is one past the last field, and -1 wraps to the largest unsigned value. Setting either
    // changes no field, and reading either gives an empty string.
    info.SetField(11, "nowhere");
    info.SetField(static_cast<unsigned int>(-1), "nowhere");
    EXPECT_EQ(info.GetField(11), "");
    EXPECT_EQ(info.GetField(static_cast<unsigned int>(-1)), "");
    EXPECT_EQ(Fields(info), before);

    info.Clear();
    EXPECT_EQ(Fields(info), std::vector<std::string>(LabInfoFieldCount));
}

TEST(LaboratoryInformation, CopyTakesEveryFieldAndCopyOntoItselfChangesNothing)
{
    CLaboratoryInformation source;
    CLaboratoryInformation target;
    Fill(source, "s");
    Fill(target, "t");
    // Copy overwrites every field of the target, so none of the "t" values survive.
    target.Copy(source);
    EXPECT_EQ(Fields(target), Fields(source));

    source.SetField(LAB_INFO_CITY, "Town");
    EXPECT_EQ(target.GetField(LAB_INFO_CITY), "s4") << "a copy shares nothing with its source";

    const auto before = Fields(source);
    // Copying onto itself leaves every field as it was.
    source.Copy(source);
    EXPECT_EQ(Fields(source), before);
}

// A reader must never see half of one copy and half of another: Copy holds the source's lock
// for all eleven fields.
TEST(LaboratoryInformation, CopyReadsTheSourceAsAWhole)
{
    // Each source holds the same text in all fields, so any snapshot whose fields differ was read
    // partly from one source and partly from the other. 200 characters per field make each copy
    // slower, widening the window in which such a mix could show.
    CLaboratoryInformation allA;
    CLaboratoryInformation allB;
    for (unsigned int field = 0; field < LabInfoFieldCount; ++field)
    {
        allA.SetField(field, std::string(200, 'A'));
        allB.SetField(field, std::string(200, 'B'));
    }
    CLaboratoryInformation shared;
    shared.Copy(allA);

    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            // Sources alternate on every round, so two copies in a row always differ.
            for (int i = 0; !stop; ++i)
                shared.Copy(i % 2 ? allA : allB);
        });

    int mixed = 0;
    CLaboratoryInformation snapshot;
    for (int i = 0; i < 20000; ++i)
    {
        snapshot.Copy(shared);
        const auto fields = Fields(snapshot);
        // If fewer than all fields equal the first one, the snapshot mixed two copies.
        if (std::count(fields.begin(), fields.end(), fields.front()) != LabInfoFieldCount)
            ++mixed;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST(LaboratoryInformation, CopiesBothWaysAtOnceNeverDeadlock)
{
    // Two objects copied into each other on two threads: holding both locks at once would
    // deadlock sooner or later. The threads are left behind if they hang, so the test fails
    // instead of hanging.
    auto a = std::make_shared<CLaboratoryInformation>();
    auto b = std::make_shared<CLaboratoryInformation>();
    a->SetField(0, "a");
    b->SetField(0, "b");
    // The objects and the counter are shared_ptrs captured by value, so a detached thread still
    // running after the test returns touches nothing freed.
    auto done = std::make_shared<std::atomic<int>>(0);
    for (int direction = 0; direction < 2; ++direction)
    {
        std::thread(
            [a, b, done, direction]
            {
                for (int i = 0; i < 20000; ++i)
                    direction ? a->Copy(*b) : b->Copy(*a);
                ++*done;
            })
            .detach();
    }
    // Polls every 10 ms until both threads report done or HangBound has passed.
    for (const auto givenUp = std::chrono::steady_clock::now() + HangBound;
         *done < 2 && std::chrono::steady_clock::now() < givenUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(*done, 2) << "copies in both directions deadlocked";
}

TEST(LaboratoryInformation, TitleTextIdsAndKeysFollowTheFieldOrder)
{
    const struct
    {
        eLabInfoFields field;
        const char* key;
        int titleId;
    } cases[] = {
        {LAB_INFO_DOC, "LabInfoDoc", 409},     {LAB_INFO_NAME, "LabInfoName", 211},
        {LAB_INFO_ADDR1, "LabInfoAddr1", 212}, {LAB_INFO_ADDR2, "LabInfoAddr2", 213},
        {LAB_INFO_CITY, "LabInfoCity", 214},   {LAB_INFO_STATE, "LabInfoState", 215},
        {LAB_INFO_ZIP, "LabInfoZip", 216},     {LAB_INFO_TLF, "LabInfoTlf", 217},
        {LAB_INFO_FAX, "LabInfoFax", 218},     {LAB_INFO_EMAIL, "LabInfoEmail", 219},
        {LAB_INFO_WEB, "LabInfoWeb", 410},
    };
    // The size check makes sure every field has exactly one case here.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(LabInfoFieldCount));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetLabInfoKeys()[c.field], c.key);
        EXPECT_EQ(LabInfoTitleTextIds[c.field], c.titleId);
    }
    EXPECT_EQ(GetLabInfoKeys(), GetLabInfoKeys()) << "the keys are made once";
}

TEST_F(LabInfoItems, OneItemPerFieldOfTheUserOriginInFieldOrder)
{
    for (int field = 0; field < LabInfoFieldCount; ++field)
    {
        SCOPED_TRACE(field);
        auto* item = dynamic_cast<CInstrumentSettingsItemLabInfoItem*>(m_items[field]);
        ASSERT_NE(item, nullptr);
        // Addresses are compared: the item points into the key table, so the table must outlive
        // every item.
        EXPECT_EQ(item->GetKey(), &GetLabInfoKeys()[field]) << "items keep the key, not a copy";
        EXPECT_EQ(item->GetOrigin(), SETTINGS_ORIGIN_USER);
    }
}

TEST_F(LabInfoItems, TextsPassUnchangedBetweenItemAndField)
{
    // FromString writes straight into the field and ToString reads it back. A change made from
    // either side shows on the other, and an unset field reads as empty.
    m_items[LAB_INFO_ADDR1]->FromString("  Main St 1  ");
    EXPECT_EQ(m_info->GetField(LAB_INFO_ADDR1), "  Main St 1  ");
    EXPECT_EQ(m_items[LAB_INFO_ADDR1]->ToString(), "  Main St 1  ");

    m_info->SetField(LAB_INFO_EMAIL, "vet@example.org");
    EXPECT_EQ(m_items[LAB_INFO_EMAIL]->ToString(), "vet@example.org");
    EXPECT_EQ(m_items[LAB_INFO_ADDR2]->ToString(), "");
}

TEST_F(LabInfoItems, OnlyTheFirstFieldsResetClearsAndItClearsAll)
{
    Fill(*m_info, "x");
    const auto filled = Fields(*m_info);
    // Resetting any item after the first, with argument 0, leaves every field filled. Only the DOC
    // item's reset, here with argument 1, clears all fields at once.
    for (int field = 1; field < LabInfoFieldCount; ++field)
        m_items[field]->ResetToDefault(0);
    EXPECT_EQ(Fields(*m_info), filled);

    m_items[LAB_INFO_DOC]->ResetToDefault(1);
    EXPECT_EQ(Fields(*m_info), std::vector<std::string>(LabInfoFieldCount));
}

TEST_F(LabInfoItems, DestroyingTheInformationUnregistersItsItems)
{
    // Destroying the information must remove all of its items from the collection singleton, so
    // the collection keeps no pointer to a freed item.
    m_info.reset();
    const auto left = RegisteredItems();
    for (CInstrumentSettingsItemBase* item : m_items)
        EXPECT_EQ(std::count(left.begin(), left.end(), item), 0);
}
