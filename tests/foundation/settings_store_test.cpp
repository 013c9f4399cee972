#include "foundation/SettingsStore.h"
#include "platform/Thread.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const std::string SettingsModule = "Settings";

// A test may set how often reads look at the profile's file; it is set back after the test.
class SettingsStore : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        ASSERT_EQ(CurrentSettingsInterface.load(), nullptr) << "a test left a store behind";
    }
    void TearDown() override
    {
        SetProfileCheckInterval(ProfileCheckInterval);
        TempProfileTest::TearDown();
    }
};

class RecordingLoader : public CSettingsItemLoader
{
public:
    void Load(CSettingsItemBase* item) override { loaded.push_back(item); }
    std::vector<CSettingsItemBase*> loaded;
};
} // namespace

TEST_F(SettingsStore, IntegersAndTextsGoThroughTheProfile)
{
    CSettingsRegistry store;
    EXPECT_EQ(store.GetInt("Trace", "LIS", 0), 0);
    store.WriteInt("Trace", "LIS", -1);
    EXPECT_EQ(store.GetInt("Trace", "LIS", 0), -1);
    EXPECT_EQ(GetProfileInt("Trace", "LIS", 0), -1);
    EXPECT_EQ(store.GetString("Scribent", "SelectedPrinter", "none"), "none");
    store.WriteString("Scribent", "SelectedPrinter", "Office Laser");
    EXPECT_EQ(store.GetString("Scribent", "SelectedPrinter", "none"), "Office Laser");
}

TEST_F(SettingsStore, DoublesUseSixSignificantDigitsAndUnreadableTextGivesZero)
{
    CSettingsRegistry store;
    EXPECT_EQ(store.GetDouble("S", "missing", 1.0 / 3.0), 0.333333);
    struct
    {
        const char* stored;
        double expected;
    } const reads[] = {{"2.5", 2.5}, {"  2.5e-3xyz", 0.0025}, {"letters", 0.0}, {"1e999", 0.0}, {"", 0.0}};
    for (const auto& c : reads)
    {
        WriteProfileString("S", "d", c.stored);
        EXPECT_EQ(store.GetDouble("S", "d", 9.0), c.expected) << "stored '" << c.stored << "'";
    }
    struct
    {
        double value;
        const char* stored;
    } const writes[] = {{0.1, "0.1"}, {1e6, "1e+06"}, {-0.5, "-0.5"}};
    for (const auto& c : writes)
    {
        store.WriteDouble("S", "d", c.value);
        EXPECT_EQ(GetProfileString("S", "d", ""), c.stored);
    }
}

TEST_F(SettingsStore, TextsThatGiveWayToTheDefaultAreToldOncePerText)
{
    RecordingLogSink log;
    CSettingsRegistry store;
    const auto told = [&](const std::string& text) { return log.Count(eLogWarning, SettingsModule, text); };
    struct Case
    {
        std::string stored;
        std::string warning;
    };
    const Case cases[] = {
        {"yes", "Scribent/AutoPrint = \"yes\": no number, 1 used instead"},
        {std::string(1000000, '9'),
         "Scribent/AutoPrint = \"" + std::string(40, '9') + "...\": no number, 1 used instead"},
        {"12x", "Scribent/AutoPrint = \"12x\": no number, 1 used instead"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored.substr(0, 10));
        WriteProfileString("Scribent", "AutoPrint", c.stored);
        // Read for every result: said once.
        EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 1);
        EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 1);
        EXPECT_EQ(told(c.warning), 1);
    }
    WriteProfileString("S", "d", "letters");
    EXPECT_EQ(store.GetDouble("S", "d", 9.0), 0.0);
    EXPECT_EQ(told("S/d = \"letters\": no number, 0 used instead"), 1);

    // Numbers, and entries not stored, are no news.
    const std::size_t before = log.Entries().size();
    store.WriteInt("Scribent", "AutoPrint", 0);
    EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 0);
    EXPECT_EQ(store.GetInt("Scribent", "Missing", 7), 7);
    EXPECT_EQ(store.GetDouble("S", "missing", 2.5), 2.5);
    EXPECT_EQ(log.Entries().size(), before);
}

// Bad profile files: one that cannot be read or holds garbage gives every setting its default, and
// anything but a regular file is neither opened (a FIFO would wait for a writer for ever) nor
// written. Each is told once, until the profile is readable again. A profile whose own texts hold
// control characters is still a profile. The files are placed behind the program's back, so each is
// read as at a start.
TEST_F(SettingsStore, BadProfileFilesAreToldAndTheDefaultsServe)
{
    RecordingLogSink log;
    CSettingsRegistry store;
    const std::string unreadable = "The profile " + ProfileFile().string() +
                                   " cannot be read (no permission, or no file in its place): "
                                   "every setting takes its default";
    const std::string garbage = "The profile " + ProfileFile().string() +
                                " cannot be read (it holds no settings but binary garbage): every "
                                "setting takes its default";
    // Each says what stands there, as the case names it.
    const auto noFile = [&](const std::string& what)
    {
        return "The profile " + ProfileFile().string() + " cannot be read (it is no regular file but " +
               what + "): it is not opened, every setting takes its default and none is stored";
    };
    const auto notWritten = [&](const std::string& what)
    {
        return "Scribent/AutoPrint was not stored in the profile \"" + ProfileFile().string() +
               "\": it is no regular file but " + what;
    };
    const auto told = [&](const std::string& warning)
    { return log.Count(eLogWarning, SettingsModule, warning); };
    const auto toldNoFile = [&]
    {
        int count = 0;
        for (const CNoRegularFile& kind : NoRegularFiles())
            count += told(noFile(kind.name));
        return count;
    };
    const auto writeProfile = [&](const std::string& bytes)
    { std::ofstream(ProfileFile(), std::ios::binary | std::ios::trunc) << bytes; };

    store.WriteString("Scribent", "SelectedPrinter", "Lab\x01\tprinter\x7F");
    store.WriteInt("Scribent", "AutoPrint", 0);
    EXPECT_EQ(store.GetString("Scribent", "SelectedPrinter", "none"), "Lab\x01\tprinter\x7F");
    EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 0);
    for (const std::string* warning : {&unreadable, &garbage})
        EXPECT_EQ(told(*warning), 0);
    EXPECT_EQ(toldNoFile(), 0);

    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = char(random());
    const auto holding = [&](std::string bytes) { return [&writeProfile, bytes] { writeProfile(bytes); }; };
    const std::filesystem::path file = ProfileFile();
    struct Case
    {
        std::string what;
        std::function<void()> place;
        std::string warning;
        bool noRegularFile = false;
    };
    std::vector<Case> cases = {
        {"random bytes", holding(noise), garbage},
        {"settings, then garbage", holding("[Scribent]\nAutoPrint=0\n" + std::string("\0\xFF\x89PNG\x1A", 7)),
         garbage},
        {"garbage, then settings",
         holding(std::string("\x7F"
                             "ELF\x02\x01\n[Scribent]\nAutoPrint=0\n")),
         garbage},
    };
    for (const CNoRegularFile& kind : NoRegularFiles())
        cases.push_back({kind.name, [&] { ASSERT_TRUE(kind.make(file)); }, noFile(kind.name), true});
    // The superuser reads a file without permission all the same.
    if (::geteuid() != 0)
        cases.push_back({"a file without permission to read it",
                         [&]
                         {
                             writeProfile("[Scribent]\nAutoPrint=0\n");
                             std::filesystem::permissions(file, std::filesystem::perms::none);
                         },
                         unreadable});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        writeProfile("[Scribent]\nAutoPrint=0\n");
        SetRegistryKey("Zel");
        ASSERT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 0);
        std::filesystem::remove(file);
        c.place();
        SetRegistryKey("Zel");
        const auto kind = std::filesystem::symlink_status(file).type();
        const int before = told(c.warning);
        EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 1);
        EXPECT_EQ(store.GetString("Scribent", "SelectedPrinter", "none"), "none");
        // Once, until the profile is readable again.
        EXPECT_EQ(told(c.warning), before + 1);
        if (!c.noRegularFile)
            continue;
        // Nothing is written in its place either, and each write says so.
        const int notStored = log.Count(eLogError, SettingsModule, notWritten(c.what));
        store.WriteInt("Scribent", "AutoPrint", 0);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), kind);
        EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 1);
        EXPECT_EQ(told(c.warning), before + 1);
        EXPECT_EQ(log.Count(eLogError, SettingsModule, notWritten(c.what)), notStored + 1);
    }
    std::filesystem::remove_all(file);
}

// The profile changed while the program runs: each change of its state (gone, back, unreadable,
// garbage, no regular file, out of reach through its folder) is told once however often it is read,
// so that printing that stops for a profile gone (AutoPrint falls back to off) is never silent, and
// its coming back is told too. The superuser's thread sets aside its right to search any folder, so
// that a folder's permissions hold for it; where that cannot be, the folder's steps are left out.
TEST_F(SettingsStore, EachChangeOfTheProfilesStateIsToldOnce)
{
    const WithoutFileRightsOverride searchOverride;
    RecordingLogSink log;
    CSettingsRegistry store;
    // Every read looks at the file.
    SetProfileCheckInterval(std::chrono::milliseconds(0));
    const std::filesystem::path file = ProfileFile();
    const std::string name = file.string();
    const std::string gone = "The profile " + name + " is gone: every setting takes its default";
    const std::string back = "The profile " + name + " can be read again: its settings apply";
    const std::string garbage = "The profile " + name +
                                " cannot be read (it holds no settings but binary garbage): every "
                                "setting takes its default";
    const std::string noFile = "The profile " + name +
                               " cannot be read (it is no regular file but a FIFO): it is not opened, every "
                               "setting takes its default and none is stored";
    const std::string unreadable = "The profile " + name +
                                   " cannot be read (no permission, or no file in its place): "
                                   "every setting takes its default";
    int edits = 0;
    // Each with a time of change of its own, whatever the file system's clock resolution.
    const auto place = [&](const std::string& bytes)
    {
        return [&, bytes]
        {
            std::filesystem::remove_all(file);
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << bytes;
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                                       std::chrono::seconds(++edits));
        };
    };
    const auto removed = [&] { std::filesystem::remove_all(file); };
    const auto readable = place("[Scribent]\nAutoPrint=0\n");
    struct Step
    {
        const char* what;
        std::function<void()> change;
        int autoPrint;
        const std::string* told;
    };
    std::vector<Step> steps = {
        {"removed", removed, 1, &gone},
        {"back", readable, 0, &back},
        {"garbage", place(std::string("[Scribent]\nAutoPrint=0\n\0\x01", 25)), 1, &garbage},
        {"a FIFO",
         [&]
         {
             removed();
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         1, &noFile},
        {"removed again", removed, 1, &gone},
        {"back again", readable, 0, &back},
        {"changed, still readable", place("[Scribent]\nAutoPrint=0\nPortNumberIP=3842\n"), 0, nullptr},
    };
    const std::filesystem::path folder = file.parent_path();
    if (searchOverride.FileRightsHold())
    {
        steps.push_back({"its folder made unsearchable", [&] { ASSERT_EQ(::chmod(folder.c_str(), 0600), 0); },
                         1, &unreadable});
        steps.push_back(
            {"its folder searchable again", [&] { ASSERT_EQ(::chmod(folder.c_str(), 0700), 0); }, 0, &back});
    }
    readable();
    EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), 0);
    std::map<const std::string*, int> expected;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        for (int read = 0; read < 3; ++read)
        {
            EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 1), step.autoPrint);
            EXPECT_EQ(store.GetString("Scribent", "Missing", "none"), "none");
        }
        if (step.told)
            ++expected[step.told];
        for (const std::string* warning : {&gone, &back, &garbage, &noFile, &unreadable})
            EXPECT_EQ(log.Count(eLogWarning, SettingsModule, *warning), expected[warning]) << *warning;
    }
}

// Another program saves the profile in place: it empties the file, then writes it. A press that
// comes between finds the file cut short: each such write is told once, with the file and why, and
// the reads after it give what the file holds, not the value that was not stored. Once the file is
// whole again, the next press writes.
TEST_F(SettingsStore, AWriteTheProfileDidNotTakeIsToldAndTheFileServes)
{
    RecordingLogSink log;
    CSettingsRegistry store;
    store.WriteInt("Scribent", "AutoPrint", 1);
    store.WriteString("Scribent", "SelectedPrinter", "lab");
    // The writes make a fresh profile; then no look at the file: only the readings after the writes
    // find it emptied.
    SetProfileCheckInterval(std::chrono::hours(1));
    const std::string whole = ProfileText();
    std::ofstream(ProfileFile(), std::ios::binary | std::ios::trunc).close();

    EXPECT_FALSE(store.WriteInt("Scribent", "AutoPrint", 0));
    EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 7), 7);
    EXPECT_FALSE(store.WriteString("Scribent", "SelectedPrinter", "front desk"));
    EXPECT_EQ(store.GetString("Scribent", "SelectedPrinter", "none"), "none");
    // The size the program's own write left.
    const std::string why = "\": it was empty where the largest size read or written was " +
                            std::to_string(whole.size()) + " bytes, also after a wait of ";
    const std::string nothing = " ms: another program may be writing it; nothing was written";
    const std::string file = ProfileFile().string();
    EXPECT_EQ(log.Count(eLogError, SettingsModule,
                        "Scribent/AutoPrint was not stored in the profile \"" + file + why +
                            std::to_string(ProfileCutShortWait.count()) + nothing),
              1);
    // The reading after the first found the file empty already: the second waits longer for it.
    const std::vector<std::string> second = log.TextsStartingWith(
        eLogError, SettingsModule, "Scribent/SelectedPrinter was not stored in the profile \"" + file + why);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].ends_with(nothing)) << second[0];
    EXPECT_EQ(ProfileText(), "");

    std::ofstream(ProfileFile(), std::ios::binary | std::ios::trunc) << whole;
    EXPECT_TRUE(store.WriteInt("Scribent", "AutoPrint", 0));
    EXPECT_EQ(store.GetInt("Scribent", "AutoPrint", 7), 0);
    EXPECT_EQ(store.GetString("Scribent", "SelectedPrinter", "none"), "lab");
    EXPECT_EQ(log.Entries().size(), 2u);
}

// A program that reads no setting for long (Settings open, no result coming) still tells the profile
// removed, once, at the tick thread's look; a press after the look writes, though the program wrote
// a longer file before: it waits for the rest of a check interval after the look.
TEST_F(SettingsStore, ALookWithoutAReadTellsAProfileGoneAndAPressAfterItWrites)
{
    RecordingLogSink log;
    CSettingsRegistry store;
    ASSERT_TRUE(store.WriteInt("Scribent", "AutoPrint", 1));
    const std::string gone =
        "The profile " + ProfileFile().string() + " is gone: every setting takes its default";
    std::filesystem::remove(ProfileFile());
    // A look at every call, as once a second.
    SetProfileCheckInterval(std::chrono::milliseconds(0));
    LookAtTheProfile();
    LookAtTheProfile();
    EXPECT_EQ(log.Count(eLogWarning, SettingsModule, gone), 1);

    SetProfileCheckInterval(ProfileCheckInterval);
    EXPECT_TRUE(store.WriteInt("Scribent", "AutoPrint", 0)) << GetProfileWriteFailure();
    EXPECT_EQ(ProfileText(), "[Scribent]\nAutoPrint=0\n");
    EXPECT_EQ(log.Entries().size(), 1u);
}

// A store whose load thread cannot start says so and serves all the same.
TEST_F(SettingsStore, AStoreWithoutItsLoadThreadIsToldAndServes)
{
    RecordingLogSink log;
    std::unique_ptr<CSettingsRegistry> store;
    {
        const CThreadStartLimit none(0);
        store = std::make_unique<CSettingsRegistry>();
    }
    EXPECT_EQ(log.Count(eLogError, SettingsModule,
                        "The settings load thread cannot start: no setting is loaded ahead"),
              1);
    store->WriteInt("Scribent", "AutoPrint", 0);
    EXPECT_EQ(store->GetInt("Scribent", "AutoPrint", 1), 0);
    store.reset();
    EXPECT_EQ(CurrentSettingsInterface.load(), nullptr);
}

TEST_F(SettingsStore, OnlyTheFirstStoreBecomesCurrentAndEndingEitherLeavesNone)
{
    for (const bool secondGoesFirst : {true, false})
    {
        SCOPED_TRACE(secondGoesFirst ? "second store ends first" : "first store ends first");
        auto first = std::make_unique<CSettingsRegistry>();
        EXPECT_EQ(CurrentSettingsInterface.load(), first.get());
        auto second = std::make_unique<CSettingsRegistry>();
        EXPECT_EQ(CurrentSettingsInterface.load(), first.get());
        (secondGoesFirst ? second : first).reset();
        EXPECT_EQ(CurrentSettingsInterface.load(), nullptr);
        (secondGoesFirst ? first : second).reset();
        EXPECT_EQ(CurrentSettingsInterface.load(), nullptr);
    }
}

TEST_F(SettingsStore, LoadAllAsksEveryLoadableItemOfEveryClientInOrder)
{
    RecordingLoader loader;
    CSettingsItemBase a, b, unloadable;
    a.m_loader = &loader;
    b.m_loader = &loader;
    CSettingsClient first("first");
    CSettingsClient second("second");
    CSettingsClient empty("LIS");
    first.Add(&a);
    first.Add(nullptr);
    first.Add(&unloadable);
    second.Add(&b);
    auto* manager = CSingleton<CSettingsListManager>::Instance();
    manager->Add(nullptr);
    manager->LoadAll();
    manager->Remove(nullptr);
    EXPECT_EQ(loader.loaded, (std::vector<CSettingsItemBase*>{&a, &b}));
}

// The load thread walks the clients while the program makes and drops its own; it must only ever
// reach whole ones. Each client is made in storage of its own that is not used again, so a client
// still listed after its end shows by its address; the walk stops there instead of touching it
// (the sanitizer builds tell more).
TEST_F(SettingsStore, ClientsComeAndGoWhileTheLoadThreadWalksThem)
{
    struct Slot : CSettingsItemLoader
    {
        void Load(CSettingsItemBase*) override { ++loads; }
        alignas(CSettingsClient) std::byte storage[sizeof(CSettingsClient)];
        CSettingsItemBase item;
        std::atomic<bool> clientLives{false};
        std::atomic<int> loads{0};
    };
    constexpr int Clients = 2000;
    const auto places = std::make_unique<Slot[]>(Clients);
    std::unordered_map<const void*, Slot*> slotOf;
    for (int i = 0; i < Clients; ++i)
        slotOf[places[i].storage] = &places[i];
    auto* manager = CSingleton<CSettingsListManager>::Instance();
    std::atomic<bool> stop{false};
    std::atomic<int> listedAfterTheEnd{0};
    std::thread loader(
        [&]
        {
            while (!stop.load())
            {
                // The list cannot change between the look and the walk.
                Critical lock(manager->GetMutex());
                for (CSettingsClient* client : manager->GetMembersLocked())
                    if (const auto found = slotOf.find(client);
                        found != slotOf.end() && !found->second->clientLives)
                        ++listedAfterTheEnd;
                if (listedAfterTheEnd.load() > 0)
                    return;
                manager->LoadAll();
            }
        });
    for (int i = 0; i < Clients; ++i)
    {
        Slot& slot = places[i];
        slot.item.m_loader = &slot;
        slot.clientLives = true;
        auto* client = new (slot.storage) CSettingsClient("LIS");
        client->Add(&slot.item);
        // The first client stays until the thread has walked to it, so the walks overlap the loop.
        if (i == 0)
        {
            EXPECT_TRUE(Eventually([&] { return slot.loads.load() > 0; }));
        }
        client->~CSettingsClient();
        slot.clientLives = false;
    }
    stop = true;
    loader.join();
    EXPECT_EQ(listedAfterTheEnd.load(), 0);
}

TEST_F(SettingsStore, ClientsAreListedWhileTheyLive)
{
    auto* manager = CSingleton<CSettingsListManager>::Instance();
    const size_t before = manager->GetMembers().size();
    {
        CSettingsClient client("LIS");
        EXPECT_EQ(client.GetName(), "LIS");
        EXPECT_EQ(manager->GetMembers().size(), before + 1);
        EXPECT_EQ(manager->GetMembers().back(), &client);
    }
    EXPECT_EQ(manager->GetMembers().size(), before);
}
