#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

#include "platform/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// A window that keeps what is posted to it, or refuses it like a window whose queue is gone.
class RecordingTarget : public CMessageTarget
{
public:
    struct Posted
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    ~RecordingTarget() override { Unregister(); }

    BOOL Post(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Widens the time a writer spends inside the sink, where a delete must not overtake it.
        for (int i = 0; i < m_yieldsPerPost; ++i)
            std::this_thread::yield();
        std::lock_guard lock(m_mutex);
        if (!m_accepts)
            return FALSE;
        m_posted.push_back({message, wParam, lParam});
        return TRUE;
    }

    std::vector<Posted> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_posted, {});
    }

    size_t Count()
    {
        std::lock_guard lock(m_mutex);
        return m_posted.size();
    }

    void SetAccepts(bool accepts)
    {
        std::lock_guard lock(m_mutex);
        m_accepts = accepts;
    }

    int m_yieldsPerPost = 0;

private:
    std::mutex m_mutex;
    std::vector<Posted> m_posted;
    bool m_accepts = true;
};

// A log window that owns every entry posted to it, as a real one must.
class TestLogWindow : public CLogWindow
{
public:
    static constexpr int CommandId = 4711;

    TestLogWindow() : CLogWindow(CommandId) { m_hWnd = m_target.Handle(); }
    ~TestLogWindow() override { TakeEntries(); }

    std::vector<std::unique_ptr<CLogEntry>> TakeEntries()
    {
        std::vector<std::unique_ptr<CLogEntry>> entries;
        for (const auto& posted : m_target.Take())
        {
            entries.emplace_back(reinterpret_cast<CLogEntry*>(posted.lParam));
            EXPECT_EQ(posted.message, WM_COMMAND);
            EXPECT_EQ(posted.wParam, static_cast<WPARAM>(CommandId));
        }
        return entries;
    }

    std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> texts;
        for (const auto& entry : TakeEntries())
            texts.push_back(entry->m_typeName + "/" + entry->m_text);
        return texts;
    }

    RecordingTarget m_target;
};

// Stands in for the settings store; only its "Trace" section is asked.
std::map<std::string, int> traceValues;
std::vector<std::string> traceReads;

class TraceStore : public CSettingsInterface
{
public:
    int GetInt(const std::string& section, const std::string& entry, int defaultValue) override
    {
        traceReads.push_back(section + "/" + entry);
        const auto it = traceValues.find(entry);
        return it == traceValues.end() ? defaultValue : it->second;
    }
    void WriteInt(const std::string&, const std::string&, int) override {}
    std::string GetString(const std::string&, const std::string&, std::string value) override
    {
        return value;
    }
    void WriteString(const std::string&, const std::string&, std::string) override {}
    double GetDouble(const std::string&, const std::string&, double value) override { return value; }
    void WriteDouble(const std::string&, const std::string&, double) override {}
};

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(CurrentLogInterface(), nullptr) << "a test left a sink behind";
        traceValues.clear();
        traceReads.clear();
        m_store = std::make_unique<TraceStore>();
    }

    void TearDown() override { m_store.reset(); }

    std::unique_ptr<TraceStore> m_store;

    // Every writer once, in type order.
    static void WriteAll(CLogClient& client)
    {
        const unsigned char bytes[] = {0x02, 0x41};
        client.InternalError("a");
        client.Error("b");
        client.Warning("c");
        client.Message("d");
        client.Trace1("e");
        client.Trace2("f");
        client.Data("g", bytes, 2);
    }
};

TEST(LogEventTypeNames, TableAndUnknownValues)
{
    const char* const names[] = {"Internal Error", "Error",  "Warning", "Message", "Event",
                                 "Program Event",  "Trace1", "Trace2",  "Data"};
    for (int type = 0; type < 9; ++type)
        EXPECT_EQ(LogEventTypeName(type), names[type]);
    for (int type : {9, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(LogEventTypeName(type), "Unknown Type") << type;
    EXPECT_EQ(LogEventTypeName(eLogData), "Data");
}

TEST_F(LogTest, MakingASinkMakesItCurrentAndDeletingAnyClearsIt)
{
    auto* first = new CLogImplementation;
    EXPECT_EQ(CurrentLogInterface(), first);
    auto* second = new CLogImplementation;
    EXPECT_EQ(CurrentLogInterface(), second);
    delete first;
    EXPECT_EQ(CurrentLogInterface(), nullptr);
    delete second;
    EXPECT_EQ(CurrentLogInterface(), nullptr);
}

TEST_F(LogTest, ClientsRegisterInTheLogListWhileTheyLive)
{
    auto* client = new CLogClient("ResultHistory");
    auto members = CSingleton<CLogList>::Instance()->GetMembers();
    EXPECT_EQ(std::count(members.begin(), members.end(), client), 1);
    delete client;
    members = CSingleton<CLogList>::Instance()->GetMembers();
    EXPECT_EQ(std::count(members.begin(), members.end(), client), 0);
}

TEST_F(LogTest, WithoutAWindowEntriesAreDroppedAndTheStoreIsNotAsked)
{
    traceValues["LIS"] = 3;
    CLogImplementation sink;
    CLogClient client("LIS");
    EXPECT_EQ(client.GetTraceLevel(), 0);
    EXPECT_EQ(sink.GetTraceLevel(client), 0);
    EXPECT_TRUE(traceReads.empty());
    WriteAll(client);

    // The level was settled when the client was made: attaching a window later lets only
    // the untraced writers through.
    TestLogWindow window;
    sink.AttachLogWindow(&window);
    WriteAll(client);
    EXPECT_EQ(window.TakeTexts(),
              (std::vector<std::string>{"Internal Error/a", "Error/b", "Warning/c", "Message/d"}));
    EXPECT_TRUE(traceReads.empty());
    sink.AttachLogWindow(nullptr);
}

TEST_F(LogTest, AttachedWindowReceivesCompleteEntries)
{
    TestLogWindow window;
    CLogImplementation sink;
    sink.AttachLogWindow(&window);
    CLogClient client("LIS System");

    struct Case
    {
        void (CLogClient::*writer)(const std::string&);
        int type;
        const char* name;
    };
    const Case cases[] = {{&CLogClient::InternalError, 0, "Internal Error"},
                          {&CLogClient::Error, 1, "Error"},
                          {&CLogClient::Warning, 2, "Warning"},
                          {&CLogClient::Message, 3, "Message"}};
    // Windows-1252 bytes and an embedded NUL travel unchanged.
    const std::string text("Port \xE9\0 3842", 12);
    for (const auto& c : cases)
    {
        const DWORD before = GetTickCount();
        (client.*c.writer)(text);
        const DWORD after = GetTickCount();

        auto entries = window.TakeEntries();
        ASSERT_EQ(entries.size(), 1u) << c.name;
        const CLogEntry& entry = *entries[0];
        EXPECT_EQ(entry.m_type, c.type);
        EXPECT_EQ(entry.m_typeName, c.name);
        EXPECT_EQ(entry.m_module, "LIS System");
        EXPECT_EQ(entry.m_id, "0");
        EXPECT_EQ(entry.m_text, text);
        ASSERT_FALSE(entry.m_time.empty());
        ASSERT_EQ(entry.m_time.find_first_not_of("0123456789"), std::string::npos) << entry.m_time;
        const auto time = static_cast<DWORD>(std::stoul(entry.m_time));
        EXPECT_LE(static_cast<DWORD>(time - before), static_cast<DWORD>(after - before));
    }
    sink.AttachLogWindow(nullptr);
}

// The sink passes on whatever id and type it is given; the window names the type.
TEST_F(LogTest, SinkWritePassesIdAndUnknownTypes)
{
    TestLogWindow window;
    CLogImplementation sink;
    sink.AttachLogWindow(&window);
    sink.Write(42, "Mod", 4294967295UL, "x");
    sink.Write(eLogProgramEvent, "Mod", 7, "y");
    auto entries = window.TakeEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->m_typeName, "Unknown Type");
    EXPECT_EQ(entries[0]->m_type, 42);
    EXPECT_EQ(entries[0]->m_id, "4294967295");
    EXPECT_EQ(entries[1]->m_typeName, "Program Event");
    EXPECT_EQ(entries[1]->m_id, "7");
    sink.AttachLogWindow(nullptr);
}

TEST_F(LogTest, TraceWritersFollowTheLevelFromTheStore)
{
    const std::vector<std::string> always{"Internal Error/a", "Error/b", "Warning/c", "Message/d"};
    const std::vector<std::string> traced{"Trace1/e", "Trace2/f", "Data/g: 02 41"};
    for (int level = 0; level <= 4; ++level)
    {
        traceValues["LIS"] = level;
        traceReads.clear();
        TestLogWindow window;
        CLogImplementation sink;
        sink.AttachLogWindow(&window);
        CLogClient client("LIS");
        EXPECT_EQ(traceReads, std::vector<std::string>{"Trace/LIS"});
        EXPECT_EQ(client.GetTraceLevel(), level);

        WriteAll(client);
        auto expected = always;
        expected.insert(expected.end(), traced.begin(), traced.begin() + std::min(level, 3));
        EXPECT_EQ(window.TakeTexts(), expected) << "level " << level;
        sink.AttachLogWindow(nullptr);
    }
}

TEST_F(LogTest, ClientMadeBeforeTheSinkNeverTraces)
{
    traceValues["LIS"] = 3;
    CLogClient early("LIS");
    TestLogWindow window;
    CLogImplementation sink;
    sink.AttachLogWindow(&window);
    CLogClient late("LIS");

    WriteAll(early);
    EXPECT_EQ(window.TakeTexts().size(), 4u);
    WriteAll(late);
    EXPECT_EQ(window.TakeTexts().size(), 7u);
    sink.AttachLogWindow(nullptr);
}

TEST_F(LogTest, WithoutASettingsStoreEveryLevelIsZero)
{
    m_store.reset();
    TestLogWindow window;
    CLogImplementation sink;
    sink.AttachLogWindow(&window);
    CLogClient client("LIS");
    EXPECT_EQ(client.GetTraceLevel(), 0);
    sink.AttachLogWindow(nullptr);
}

TEST_F(LogTest, DataDumpsEveryByteAsUpperCaseHex)
{
    traceValues["LIS System"] = 3;
    TestLogWindow window;
    CLogImplementation sink;
    sink.AttachLogWindow(&window);
    CLogClient client("LIS System");

    const unsigned char bytes[] = {0x00, 0xFF, 0x7F};
    client.Data("T", bytes, 3);
    client.Data("T", nullptr, 0);
    auto entries = window.TakeEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->m_text, "T: 00 FF 7F");
    EXPECT_EQ(entries[0]->m_type, eLogData);
    EXPECT_EQ(entries[1]->m_text, "T:");
    sink.AttachLogWindow(nullptr);
}

// An entry that no window takes is freed by the sender (the leak checker of the address
// sanitizer build watches these).
TEST_F(LogTest, EntriesThatCannotBeDeliveredAreDropped)
{
    TestLogWindow window;
    CLogImplementation sink;
    sink.AttachLogWindow(&window);
    CLogClient client("LIS");

    window.SetSuspended(true);
    client.Error("suspended");
    window.SetSuspended(false);
    window.m_target.SetAccepts(false);
    client.Error("refused");
    window.m_target.SetAccepts(true);
    window.m_hWnd = nullptr;
    client.Error("no handle");
    {
        std::optional<RecordingTarget> gone(std::in_place);
        window.m_hWnd = gone->Handle();
        gone.reset();
        client.Error("window gone");
    }
    window.m_hWnd = window.m_target.Handle();
    client.Error("delivered");

    EXPECT_EQ(window.TakeTexts(), std::vector<std::string>{"Error/delivered"});
    sink.AttachLogWindow(nullptr);
}

TEST_F(LogTest, WindowPostsOnlyWhileASinkExists)
{
    TestLogWindow window;
    window.PostEntry(eLogError, "LIS", 0, "before");
    {
        CLogImplementation sink;
        window.PostEntry(eLogError, "LIS", 0, "during");
    }
    window.PostEntry(eLogError, "LIS", 0, "after");
    EXPECT_EQ(window.TakeTexts(), std::vector<std::string>{"Error/during"});
}

TEST_F(LogTest, NothingIsWrittenAfterTheSinkIsDeletedOrTheWindowDetached)
{
    traceValues["LIS"] = 3;
    TestLogWindow window;
    auto* sink = new CLogImplementation;
    sink->AttachLogWindow(&window);
    CLogClient client("LIS");

    sink->AttachLogWindow(nullptr);
    WriteAll(client);
    EXPECT_TRUE(window.TakeTexts().empty());

    sink->AttachLogWindow(&window);
    WriteAll(client);
    EXPECT_EQ(window.TakeTexts().size(), 7u);

    delete sink;
    EXPECT_EQ(CurrentLogInterface(), nullptr);
    WriteAll(client);
    EXPECT_TRUE(window.TakeTexts().empty());
}

TEST(LogPostCommandToWindow, PostsOnlyToALiveWindow)
{
    int payload = 0;
    CWnd window;
    EXPECT_FALSE(PostCommandToWindow(nullptr, 17, &payload));
    EXPECT_FALSE(PostCommandToWindow(&window, 17, &payload));
    {
        RecordingTarget gone;
        window.m_hWnd = gone.Handle();
    }
    EXPECT_FALSE(PostCommandToWindow(&window, 17, &payload));

    RecordingTarget target;
    window.m_hWnd = target.Handle();
    EXPECT_TRUE(PostCommandToWindow(&window, 17, &payload));
    const auto posted = target.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_COMMAND);
    EXPECT_EQ(posted[0].wParam, 17u);
    EXPECT_EQ(reinterpret_cast<int*>(posted[0].lParam), &payload);

    // A post the window refuses leaves the payload with the caller.
    target.SetAccepts(false);
    EXPECT_FALSE(PostCommandToWindow(&window, 17, &payload));
}

// The shell deletes the sink while connection threads keep writing; no writer may reach
// the sink or its window once the delete has returned (and the sanitizer builds watch for
// any access to the deleted sink).
TEST_F(LogTest, WritersOnOtherThreadsSurviveTheSinkBeingDeleted)
{
    constexpr int threadCount = 4;
    constexpr long writesEachPhase = 200;
    traceValues["Connection"] = 3;
    TestLogWindow window;
    window.m_target.m_yieldsPerPost = 20;
    auto* sink = new CLogImplementation;
    sink->AttachLogWindow(&window);

    std::vector<std::unique_ptr<CLogClient>> clients;
    for (int i = 0; i < threadCount; ++i)
        clients.push_back(std::make_unique<CLogClient>("Connection"));

    std::atomic<bool> stop{false};
    std::vector<std::atomic<long>> writes(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                const unsigned char frame[] = {0x02, '1', 'H', '|', 0x0D, 0x03};
                while (!stop.load())
                {
                    clients[i]->Error("frame");
                    clients[i]->Data("rx", frame, sizeof frame);
                    ++writes[i];
                    std::this_thread::yield();
                }
            });
    }
    const auto waitForWrites = [&](std::vector<long> from)
    {
        for (int i = 0; i < threadCount; ++i)
            while (writes[i].load() < from[i] + writesEachPhase)
                std::this_thread::yield();
    };

    waitForWrites(std::vector<long>(threadCount, 0));
    delete sink;
    const size_t postedAtDelete = window.m_target.Count();
    std::vector<long> writesAtDelete;
    for (auto& w : writes)
        writesAtDelete.push_back(w.load());
    waitForWrites(writesAtDelete);
    stop = true;
    for (auto& thread : threads)
        thread.join();

    EXPECT_GE(postedAtDelete, static_cast<size_t>(threadCount * writesEachPhase * 2));
    EXPECT_EQ(window.m_target.Count(), postedAtDelete);
}
} // namespace
