/*
 * Tests of the settings collection singleton: items join it when constructed and leave when
 * destroyed; Save writes one origin's items to that origin's file by way of a ".tmp" sibling;
 * Reset restores the defaults of one origin only; and the changed-callback collection notifies its
 * members. Each item is a local, so it is registered only for its test's scope. Other items of the
 * program may share the singleton, so the assertions filter by address or key rather than by
 * counting everything. The SettingsFiles fixture adds byte-exact file reading and a check that no
 * temporary file is left behind.
 */
#include "foundation/SettingsCollection.h"

#include "tests/tools/TestEnvironment.h"

#include "tests/tools/DateFormatGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Keys of this test only: other items of the program may share the collection and the files.
const std::string FirstKey = "CollectionTest.First";
const std::string SecondKey = "CollectionTest.Second";
const std::string ThirdKey = "CollectionTest.Third";
const std::string FactoryKey = "CollectionTest.Factory";
const std::string TimeKey = "CollectionTest.Time";
// Name table given to date-format items; an item's text is the entry at its value's index, so the
// order must follow the enumeration.
const std::string DateFormatNames[2] = {"US", "EU"};

// Every call reaches the same singleton, so an item built in any test is visible to all code while
// it lives.
CInstrumentSettingsCollection& Collection()
{
    return *CSingleton<CInstrumentSettingsCollection>::Instance();
}

// Looks the address up in a copy of the member list, comparing pointer values only, so it can be
// used with an item that has already been destroyed.
bool IsRegistered(const CInstrumentSettingsItemBase* item)
{
    const auto members = Collection().GetMembers();
    return std::find(members.begin(), members.end(), item) != members.end();
}

class SettingsFiles : public TempDrivesTest
{
protected:
    // Reads in binary mode, so the "\r\n" line ends reach the comparisons unchanged;
    // symlink_status does not follow links, so a link is reported through the marker text.
    std::string ReadFile(const std::string& rest) const
    {
        // A settings file replaced by a link to a device could be read forever.
        if (!fs::is_regular_file(fs::symlink_status(OnDrive(rest))))
            return "<not a plain file>";
        std::ifstream in(OnDrive(rest), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Nothing may be left beside the settings file after a save, whatever its outcome.
    void ExpectNoTemporaryFile(const std::string& rest) const
    {
        // symlink_status also counts a dangling link named ".tmp" as left over.
        EXPECT_FALSE(fs::exists(fs::symlink_status(OnDrive(rest + ".tmp")))) << rest;
    }
};

// Counts change notifications; given a shared vector, it also appends its own address on each
// call, so a test can check the order across instances.
class CountingCallBack : public CInstrumentSettingsChangedCallBack
{
public:
    explicit CountingCallBack(std::vector<const CountingCallBack*>* calls = nullptr) : m_calls(calls) {}

    void OnSettingsLoaded() override {}
    void OnSettingsChanged() override
    {
        ++m_count;
        if (m_calls)
            m_calls->push_back(this);
    }

    int m_count = 0;

private:
    std::vector<const CountingCallBack*>* m_calls;
};
} // namespace

TEST(SettingsCollection, FilePathsFollowTheOrigin)
{
    // Each of the three origins has its own file; any other integer, negative ones included, gives
    // an empty path.
    EXPECT_EQ(GetSettingsFilePath(SETTINGS_ORIGIN_USER), "d:/settings.zel");
    EXPECT_EQ(GetSettingsFilePath(SETTINGS_ORIGIN_INSTRUMENT), "d:/settings.lmo");
    EXPECT_EQ(GetSettingsFilePath(SETTINGS_ORIGIN_FACTORY), "d:/factory.lmo");
    for (int origin : {3, -1, 100})
        EXPECT_EQ(GetSettingsFilePath(origin), "") << origin;
}

TEST(SettingsCollection, ItemsJoinInConstructionOrderAndLeaveWhenDestroyed)
{
    // Built in the order first, other, second, with other in a different origin; collecting the
    // instrument origin must give first then second, and never other.
    auto first = std::make_unique<CInstrumentSettingsItemBool>(SETTINGS_ORIGIN_INSTRUMENT, &FirstKey, false);
    auto other = std::make_unique<CInstrumentSettingsItemBool>(SETTINGS_ORIGIN_FACTORY, &FactoryKey, false);
    auto second = std::make_unique<CInstrumentSettingsItemString>(SETTINGS_ORIGIN_INSTRUMENT, &SecondKey, "");

    CInstrumentSettingsCollection::CInstrumentSettingsItemOriginCount list(SETTINGS_ORIGIN_INSTRUMENT);
    Collection().CollectItemsOfOrigin(list);
    // Whatever else the program registered, ours come in their order and the other origin's not at all.
    std::vector<CInstrumentSettingsItemBase*> ours;
    for (CInstrumentSettingsItemBase* item : list.m_items)
    {
        EXPECT_EQ(item->GetOrigin(), SETTINGS_ORIGIN_INSTRUMENT);
        if (item == first.get() || item == second.get() || item == other.get())
            ours.push_back(item);
    }
    EXPECT_EQ(ours, (std::vector<CInstrumentSettingsItemBase*>{first.get(), second.get()}));

    // The address is kept before reset so that, once the item is gone, only the pointer value is
    // compared.
    const CInstrumentSettingsItemBase* firstAddress = first.get();
    first.reset();
    EXPECT_FALSE(IsRegistered(firstAddress));
    EXPECT_TRUE(IsRegistered(second.get()));
    second.reset();
    other.reset();
    CInstrumentSettingsCollection::CInstrumentSettingsItemOriginCount after(SETTINGS_ORIGIN_INSTRUMENT);
    Collection().CollectItemsOfOrigin(after);
    // Destroying two instrument items shortens the instrument list by exactly two; other belonged
    // to another origin and was never counted.
    EXPECT_EQ(after.m_items.size(), list.m_items.size() - 2);
}

TEST_F(SettingsFiles, SaveWritesOneLinePerItemOfTheOrigin)
{
    // Three user items plus one factory item; the user save must write exactly the three, in
    // construction order, as "key = value" lines ending in "\r\n", and an empty value still gives
    // "key = ".
    CInstrumentSettingsItemString text(SETTINGS_ORIGIN_USER, &FirstKey, "Dr. Jensen");
    CInstrumentSettingsItemBool flag(SETTINGS_ORIGIN_USER, &SecondKey, true);
    CInstrumentSettingsItemString empty(SETTINGS_ORIGIN_USER, &ThirdKey, "");
    CInstrumentSettingsItemBool factory(SETTINGS_ORIGIN_FACTORY, &FactoryKey, true);

    ASSERT_TRUE(Collection().Save(SETTINGS_ORIGIN_USER));
    const std::string file = ReadFile("settings.zel");
    EXPECT_NE(file.find("CollectionTest.First = Dr. Jensen\r\n"
                        "CollectionTest.Second = TRUE\r\n"
                        "CollectionTest.Third = \r\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find(FactoryKey), std::string::npos) << "an item of another origin";
    ExpectNoTemporaryFile("settings.zel");

    // A value with a line break goes out unchanged; each save rewrites the whole file.
    text.Set("two\nlines");
    ASSERT_TRUE(Collection().Save(SETTINGS_ORIGIN_USER));
    const std::string again = ReadFile("settings.zel");
    EXPECT_NE(again.find("CollectionTest.First = two\nlines\r\nCollectionTest.Second = TRUE\r\n"),
              std::string::npos)
        << again;
    EXPECT_EQ(again.find("Dr. Jensen"), std::string::npos);
    // The old text is 10 bytes and the new one 9, so the rewritten file must be exactly one byte
    // shorter; an appended or partly kept file would differ in size.
    EXPECT_EQ(again.size(),
              file.size() - std::string("Dr. Jensen").size() + std::string("two\nlines").size());

    // The factory origin goes to its own file and the user file is not involved.
    ASSERT_TRUE(Collection().Save(SETTINGS_ORIGIN_FACTORY));
    EXPECT_NE(ReadFile("factory.lmo").find("CollectionTest.Factory = TRUE\r\n"), std::string::npos);
}

TEST_F(SettingsFiles, SaveOfAnUnknownOriginFailsAndWritesNothing)
{
    CInstrumentSettingsItemBool flag(SETTINGS_ORIGIN_USER, &FirstKey, true);
    for (int origin : {3, -1})
        EXPECT_FALSE(Collection().Save(origin)) << origin;
    // Walks the whole temporary root: only directories may appear, so neither a settings file nor
    // a temporary file was created.
    ASSERT_TRUE(fs::exists(m_root));
    for (const auto& entry : fs::recursive_directory_iterator(m_root))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(SettingsFiles, FailedSaveLeavesTheOldFileAsItWas)
{
    CInstrumentSettingsItemString text(SETTINGS_ORIGIN_INSTRUMENT, &FirstKey, "new value");
    const std::string old = "CollectionTest.First = old value\r\n";

    // The temporary file cannot be made.
    WriteFile("settings.lmo", old);
    // A directory at the temporary path makes creating the temporary file fail; the old file must
    // keep its bytes exactly.
    fs::create_directories(OnDrive("settings.lmo.tmp"));
    EXPECT_FALSE(Collection().Save(SETTINGS_ORIGIN_INSTRUMENT));
    EXPECT_EQ(ReadFile("settings.lmo"), old);
    // The save must not delete a directory it did not create.
    EXPECT_TRUE(fs::is_directory(OnDrive("settings.lmo.tmp"))) << "not ours to remove";
    fs::remove(OnDrive("settings.lmo.tmp"));

    // The disk fills up while the file is written.
    {
        // The limit holds only inside this block; the write fails partway, and the save must still
        // remove its partial temporary file.
        const FileSizeLimit full(4);
        EXPECT_FALSE(Collection().Save(SETTINGS_ORIGIN_INSTRUMENT));
    }
    EXPECT_EQ(ReadFile("settings.lmo"), old);
    ExpectNoTemporaryFile("settings.lmo");

    // The finished file cannot take the old one's place.
    fs::remove(OnDrive("settings.lmo"));
    // settings.lmo becomes a non-empty directory, so the finished temporary file cannot replace
    // it; the directory and its content must survive.
    fs::create_directories(OnDrive("settings.lmo/inside"));
    EXPECT_FALSE(Collection().Save(SETTINGS_ORIGIN_INSTRUMENT));
    EXPECT_TRUE(fs::is_directory(OnDrive("settings.lmo/inside")));
    ExpectNoTemporaryFile("settings.lmo");
}

TEST_F(SettingsFiles, SaveFailsWhenTheStorageRootCannotBeMade)
{
    CInstrumentSettingsItemString text(SETTINGS_ORIGIN_USER, &FirstKey, "value");
    // The drives folder lies below a plain file, so no drive folder can be made.
    WriteFile("blocker", "");
    // The last argument 1 overwrites any existing value of the variable; both origins are then
    // expected to fail.
    setenv("SCRIBENT_DRIVES", OnDrive("blocker/drives").c_str(), 1);
    EXPECT_FALSE(Collection().Save(SETTINGS_ORIGIN_USER));
    EXPECT_FALSE(Collection().Save(SETTINGS_ORIGIN_INSTRUMENT));
}

TEST(SettingsCollection, ResetRestoresOnlyTheGivenOrigin)
{
    const DateFormatGuard guard;
    CInstrumentSettingsItemString user(SETTINGS_ORIGIN_USER, &FirstKey, "user default");
    CInstrumentSettingsDateFormat dateFormat(SETTINGS_ORIGIN_USER, &SecondKey, DATE_FORMAT_US,
                                             DateFormatNames);
    CInstrumentSettingsItemValue<double> factory(SETTINGS_ORIGIN_FACTORY, &FactoryKey, 1.0);
    CTime start;
    ASSERT_TRUE(CTime::FromLocal(2019, 3, 5, 14, 7, 0, start));
    // Built from a local time of 5 March 2019, 14:07, for the later check that Reset leaves time
    // items alone.
    CInstrumentSettingsItemTime time(SETTINGS_ORIGIN_USER, &TimeKey, CInstrumentTime(start));

    // Moves every item off the value a Reset would give; an ASSERT failure here returns only from
    // the lambda, not from the test.
    const auto change = [&]
    {
        user.Set("changed");
        dateFormat.Set(DATE_FORMAT_US);
        factory.Set(2.0);
        CTime later;
        ASSERT_TRUE(CTime::FromLocal(2020, 1, 1, 0, 0, 0, later));
        time.Set(CInstrumentTime(later));
    };

    change();
    // The second argument is the instrument type; resetting the factory origin must leave both
    // user items as changed.
    Collection().Reset(SETTINGS_ORIGIN_FACTORY, 0);
    EXPECT_EQ(factory.Get(), 1.0);
    EXPECT_EQ(user.Get(), "changed");
    EXPECT_EQ(dateFormat.Get(), DATE_FORMAT_US);

    change();
    Collection().Reset(SETTINGS_ORIGIN_USER, 0);
    EXPECT_EQ(user.Get(), "user default");
    // With instrument type 0 the date format resets to EU, even though the item was constructed
    // with US.
    EXPECT_EQ(dateFormat.Get(), DATE_FORMAT_EU) << "the instrument type decides";
    EXPECT_EQ(factory.Get(), 2.0);
    // The time set in change, 1 January 2020 00:00, survives the reset, shown as day, month, year,
    // then hours and minutes.
    EXPECT_EQ(time.ToString(), "01012020 0000") << "a time item has no default";

    // Instrument type 1 is the case that resets the date format to US.
    Collection().Reset(SETTINGS_ORIGIN_USER, 1);
    EXPECT_EQ(dateFormat.Get(), DATE_FORMAT_US);
}

TEST(SettingsChanged, NotifyAllCallsEveryCallbackInRegistrationOrder)
{
    std::vector<const CountingCallBack*> calls;
    CountingCallBack first(&calls);
    auto gone = std::make_unique<CountingCallBack>(&calls);
    CountingCallBack last(&calls);
    // gone registered between first and last and then left, so NotifyAll must skip it and call the
    // other two in registration order.
    gone.reset();

    InstrumentSettingsChangedCollection.NotifyAll();
    EXPECT_EQ(calls, (std::vector<const CountingCallBack*>{&first, &last}));
}

TEST(SettingsChanged, CallbackMayRegisterAnotherDuringNotification)
{
    // Registration during NotifyAll comes back to the collection's lock on the same thread
    // and may move the list the notification walks.
    class Spawning : public CInstrumentSettingsChangedCallBack
    {
    public:
        void OnSettingsLoaded() override {}
        void OnSettingsChanged() override
        {
            for (int i = 0; i < 8; ++i)
                m_spawned.push_back(std::make_unique<CountingCallBack>());
        }
        std::vector<std::unique_ptr<CountingCallBack>> m_spawned;
    };

    Spawning spawning;
    CountingCallBack after;
    // after must be called exactly once even though eight callbacks registered while the list was
    // being walked; the spawned ones' counts are not checked.
    InstrumentSettingsChangedCollection.NotifyAll();
    EXPECT_EQ(after.m_count, 1);
    ASSERT_EQ(spawning.m_spawned.size(), 8u);
    // Clearing destroys the spawned callbacks, so they leave the collection before the second
    // notification, which spawns another eight.
    spawning.m_spawned.clear();
    InstrumentSettingsChangedCollection.NotifyAll();
    EXPECT_EQ(after.m_count, 2);
}
