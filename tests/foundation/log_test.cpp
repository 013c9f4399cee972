#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/SettingsStore.h"

#include "platform/System.h"
#include "platform/Time.h"

#include "tests/tools/HangWatch.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/StandardOutputFile.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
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
    bool WriteInt(const std::string&, const std::string&, int) override { return false; }
    std::string GetString(const std::string&, const std::string&, std::string value) override
    {
        return value;
    }
    bool WriteString(const std::string&, const std::string&, std::string) override { return false; }
    double GetDouble(const std::string&, const std::string&, double value) override { return value; }
    bool WriteDouble(const std::string&, const std::string&, double) override { return false; }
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
    // Posts are taken one at a time, and a yield beside a busy process on the same core lasts a
    // time slice: 200 writes a phase with 20 yields a post took minutes on two loaded cores. A few
    // dozen writes with a few yields keep writers inside the sink all the same.
    constexpr long writesEachPhase = 25;
    traceValues["Connection"] = 3;
    TestLogWindow window;
    window.m_target.m_yieldsPerPost = 4;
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
    // Asleep between looks, leaving the cores to the writers.
    const auto waitForWrites = [&](std::vector<long> from)
    {
        for (int i = 0; i < threadCount; ++i)
            EXPECT_TRUE(Eventually([&] { return writes[i].load() >= from[i] + writesEachPhase; })) << i;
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

// The file side of the sink: a folder of the test's own, the mirror a temporary file.
class LogFileTest : public LogTest
{
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        m_folder = MakeTemporaryFolder("scribent-log-");
        ASSERT_FALSE(m_folder.empty());
        m_file = m_folder / "scribent" / "scribent.log";
        m_mirror = std::tmpfile();
        ASSERT_NE(m_mirror, nullptr);
    }

    void TearDown() override
    {
        if (m_mirror)
            std::fclose(m_mirror);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        LogTest::TearDown();
    }

    static std::string ReadAll(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The lines of a text that must end with a line end (no part line at the end).
    static std::vector<std::string> Lines(const std::string& text)
    {
        EXPECT_TRUE(text.empty() || text.back() == '\n') << "a part line at the end";
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    std::string MirrorText()
    {
        std::fflush(m_mirror);
        std::rewind(m_mirror);
        std::string text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_mirror)) > 0;)
            text.append(buffer, n);
        return text;
    }

    // The type and text of each line, or the whole line where it is not an entry line.
    static std::vector<std::string> TypesAndTexts(const std::string& text)
    {
        static const std::regex entry(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t([^\t]+)\t[^\t]*\t([^\t]*))");
        std::vector<std::string> result;
        for (const auto& line : Lines(text))
        {
            std::smatch match;
            result.push_back(std::regex_match(line, match, entry) ? match[1].str() + "/" + match[2].str()
                                                                  : line);
        }
        return result;
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::FILE* m_mirror = nullptr;
};

TEST_F(LogFileTest, ErrorsWarningsAndMessagesGoToTheFileAndTheMirrorAndTracesStayInTheWindow)
{
    traceValues["LIS"] = 3;
    TestLogWindow window;
    CLogImplementation sink(m_file, m_mirror);
    sink.AttachLogWindow(&window);
    CLogClient client("LIS");
    ASSERT_EQ(client.GetTraceLevel(), 3);

    WriteAll(client);
    sink.Write(eLogEvent, "LIS", 0, "event");
    sink.Write(eLogProgramEvent, "LIS", 0, "program event");
    sink.Write(42, "LIS", 0, "unknown");

    const std::vector<std::string> kept{"Internal Error/a", "Error/b", "Warning/c", "Message/d"};
    EXPECT_EQ(TypesAndTexts(ReadAll(m_file)), kept);
    EXPECT_EQ(MirrorText(), ReadAll(m_file));
    EXPECT_EQ(window.TakeTexts(),
              (std::vector<std::string>{"Internal Error/a", "Error/b", "Warning/c", "Message/d", "Trace1/e",
                                        "Trace2/f", "Data/g: 02 41", "Event/event",
                                        "Program Event/program event", "Unknown Type/unknown"}));
    sink.AttachLogWindow(nullptr);
}

// A line told on standard output is kept in the file and the window, but not mirrored on standard
// error: a terminal shows both, and would show it twice. Standard output says whose line it is; the
// file and the window name the source in a column of their own, and the entry begins in upper case
// as every other source's does.
TEST_F(LogFileTest, ALineToldOnStandardOutputIsKeptButNotMirrored)
{
    TestLogWindow window;
    CLogImplementation sink(m_file, m_mirror);
    sink.AttachLogWindow(&window);
    CLogClient client("Scribent");
    const std::filesystem::path output = m_folder / "standard-output";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    client.Tell(eLogMessage, "told");
    client.Tell(eLogError, "told as an error");
    client.Tell(eLogWarning, "Scribent names itself");
    client.Tell(eLogMessage, "\"lab\" is quoted");
    client.Message("kept");
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);

    EXPECT_EQ(ReadAll(output), "Scribent: told\nScribent: told as an error\nScribent names itself\n"
                               "Scribent: \"lab\" is quoted\n");
    const std::vector<std::string> kept = {"Message/Told", "Error/Told as an error",
                                           "Warning/Scribent names itself", "Message/\"lab\" is quoted",
                                           "Message/kept"};
    EXPECT_EQ(TypesAndTexts(ReadAll(m_file)), kept);
    EXPECT_NE(ReadAll(m_file).find("\tMessage\tScribent\tTold\n"), std::string::npos) << ReadAll(m_file);
    EXPECT_EQ(TypesAndTexts(MirrorText()), std::vector<std::string>{"Message/kept"});
    EXPECT_EQ(window.TakeTexts(), kept);
    sink.AttachLogWindow(nullptr);
}

// Standard output keeps one case after "Scribent: ", whichever source began the line; the file keeps
// the entry begun in upper case. Only an ordinary capitalised word is lowered: an abbreviation, a
// word with capitals inside or digits, one of another alphabet, or the program's name may be a name.
TEST_F(LogFileTest, StandardOutputGoesOnInLowerCaseWhereTheLineBeginsWithAnOrdinaryWord)
{
    CLogImplementation sink(m_file, m_mirror);
    CLogClient client("Scribent");
    const struct
    {
        const char* line;
        const char* said;
        const char* kept;
    } cases[] = {
        {"The lock file went", "Scribent: the lock file went", "The lock file went"},
        {"Printouts: 3", "Scribent: printouts: 3", "Printouts: 3"},
        {"A printer waits", "Scribent: a printer waits", "A printer waits"},
        {"Can't print", "Scribent: can't print", "Can't print"},
        {"Done", "Scribent: done", "Done"},
        {"analyzers connect", "Scribent: analyzers connect", "Analyzers connect"},
        {"LIS traffic", "Scribent: LIS traffic", "LIS traffic"},
        {"McKesson prints", "Scribent: McKesson prints", "McKesson prints"},
        {"A4 paper", "Scribent: A4 paper", "A4 paper"},
        {"I said", "Scribent: I said", "I said"},
        {"Caf\xe9 opens", "Scribent: Caf\xc3\xa9 opens", "Caf\xc3\xa9 opens"},
        {"Scribent's window", "Scribent: Scribent's window", "Scribent's window"},
        {"Scribent already runs", "Scribent already runs", "Scribent already runs"},
        {"\"Lab\" is quoted", "Scribent: \"Lab\" is quoted", "\"Lab\" is quoted"},
        {"", "Scribent: ", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        StandardOutputFile said;
        client.Tell(eLogMessage, c.line);
        EXPECT_EQ(said.Take(), std::string(c.said) + "\n");
        const std::vector<std::string> kept = TypesAndTexts(ReadAll(m_file));
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back(), std::string("Message/") + c.kept);
    }
}

TEST_F(LogFileTest, OneLineAnEntryInLocalTimeAndUtf8)
{
    CLogImplementation sink(m_file, m_mirror);
    CLogClient client("LIS System");
    const std::time_t before = std::time(nullptr);
    // Windows-1252 e acute and euro sign; line ends, a tab and a NUL must not break the line.
    client.Error(std::string("Port \xE9 \x80\r\nnext\tcell\0end", 23));
    client.Warning("");
    const std::time_t after = std::time(nullptr);

    const auto lines = Lines(ReadAll(m_file));
    ASSERT_EQ(lines.size(), 2u);
    const std::regex format(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\t(.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, format)) << lines[0];
    EXPECT_EQ(match[7].str(), "Error\tLIS System\tPort \xC3\xA9 \xE2\x82\xAC  next cell end");
    CTime written;
    ASSERT_TRUE(CTime::FromLocal(std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]),
                                 std::stoi(match[4]), std::stoi(match[5]), std::stoi(match[6]), written));
    EXPECT_GE(written.GetTime(), before);
    EXPECT_LE(written.GetTime(), after);
    ASSERT_TRUE(std::regex_match(lines[1], match, format)) << lines[1];
    EXPECT_EQ(match[7].str(), "Warning\tLIS System\t");
}

// A name from the profile or a peer's text may be megabytes: no line carries more than about a
// thousand characters of it, and the line says how long it was. Traces stay whole for the window.
TEST_F(LogFileTest, ALineOfMegabytesIsCutAndSaysItsLength)
{
    TestLogWindow window;
    traceValues["Printing"] = 1;
    CLogImplementation sink(m_file, m_mirror);
    sink.AttachLogWindow(&window);
    CLogClient client("Printing");
    const std::string name(2000000, 'N');
    const std::string line = "Print job on \"" + name + "\" failed";
    client.Error(line);
    client.Warning(std::string(MaxLoggedTextLength + 200, 'w'));
    client.Trace1(line);

    const auto lines = Lines(ReadAll(m_file));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(lines[0].size(), MaxLoggedTextLength + 300) << lines[0].substr(0, 300);
    const std::string said = "... (" + std::to_string(line.size()) + " characters)";
    EXPECT_EQ(lines[0].substr(lines[0].size() - said.size()), said);
    EXPECT_NE(lines[0].find("Print job on \"NNN"), std::string::npos);
    // Up to the bound a line stays whole.
    EXPECT_EQ(lines[1].substr(lines[1].find("\tw") + 1), std::string(MaxLoggedTextLength + 200, 'w'));
    const auto texts = window.TakeTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[2], "Trace1/" + line);
    sink.AttachLogWindow(nullptr);
}

TEST_F(LogFileTest, AFullFileBecomesTheOneOlderCopyAndANewFileStarts)
{
    std::filesystem::path older = m_file;
    older += ".1";
    const auto entry = [](int n) { return "entry " + std::to_string(n); };
    // "<time> Error Mod entry n": every line of entries 0 to 9 has the same length.
    const std::uintmax_t line = 19 + 1 + 5 + 1 + 3 + 1 + entry(0).size() + 1;
    const std::uintmax_t bound = 3 * line;
    const auto texts = [](const std::filesystem::path& file)
    {
        std::vector<std::string> result;
        for (const auto& typeAndText : TypesAndTexts(ReadAll(file)))
            result.push_back(typeAndText.substr(typeAndText.find('/') + 1));
        return result;
    };
    using Texts = std::vector<std::string>;
    {
        CLogImplementation sink(m_file, nullptr, bound);
        CLogClient client("Mod");
        for (int n = 1; n <= 3; ++n)
            client.Error(entry(n));
        EXPECT_EQ(std::filesystem::file_size(m_file), bound);
        EXPECT_FALSE(std::filesystem::exists(older));
        client.Error(entry(4));
        EXPECT_EQ(texts(older), (Texts{entry(1), entry(2), entry(3)}));
        EXPECT_EQ(texts(m_file), Texts{entry(4)});
        for (int n = 5; n <= 7; ++n)
            client.Error(entry(n));
        EXPECT_EQ(texts(older), (Texts{entry(4), entry(5), entry(6)}));
        EXPECT_EQ(texts(m_file), Texts{entry(7)});
    }
    {
        // The program started again: the file it finds counts toward the bound.
        CLogImplementation sink(m_file, nullptr, bound);
        CLogClient client("Mod");
        client.Error(entry(8));
        client.Error(entry(9));
        EXPECT_EQ(texts(m_file), (Texts{entry(7), entry(8), entry(9)}));
        client.Error(entry(0));
        EXPECT_EQ(texts(older), (Texts{entry(7), entry(8), entry(9)}));
        EXPECT_EQ(texts(m_file), Texts{entry(0)});

        // A line longer than the bound still gets a file of its own.
        const std::string huge(2 * bound, 'x');
        client.Error(huge);
        EXPECT_EQ(texts(older), Texts{entry(0)});
        EXPECT_EQ(texts(m_file), Texts{huge});
        client.Error(entry(1));
        EXPECT_EQ(texts(older), Texts{huge});
        EXPECT_EQ(texts(m_file), Texts{entry(1)});
    }
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(m_file.parent_path()))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"scribent.log", "scribent.log.1"}));
}

// The state folder moved, replaced or removed while the program runs: once asked, the log goes on in
// a new file at its path, and the file that went keeps what it held; a file still in its place is
// left as it is, and nothing is said.
TEST_F(LogFileTest, AFileThatWentIsOpenedAnewAtItsPathWhenAsked)
{
    const std::filesystem::path folder = m_file.parent_path();
    const std::filesystem::path moved = m_folder / "moved";
    struct Case
    {
        const char* what;
        void (*change)(const std::filesystem::path& folder, const std::filesystem::path& moved);
        // The lines written before stay in the file that went (not where it was removed).
        bool keptAtMoved;
        bool reopened;
    };
    const Case cases[] = {
        {"folder moved",
         [](const auto& folder, const auto& moved) { std::filesystem::rename(folder, moved); }, true, true},
        {"folder replaced by an empty one",
         [](const auto& folder, const auto& moved)
         {
             std::filesystem::rename(folder, moved);
             std::filesystem::create_directory(folder);
         },
         true, true},
        {"folder removed", [](const auto& folder, const auto&) { std::filesystem::remove_all(folder); },
         false, true},
        {"file alone moved",
         [](const auto& folder, const auto& moved)
         {
             std::filesystem::create_directory(moved);
             std::filesystem::rename(folder / "scribent.log", moved / "scribent.log");
         },
         true, true},
        {"nothing changed", [](const auto&, const auto&) {}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(moved);
        CLogImplementation sink(m_file, m_mirror);
        CLogClient client("Mod");
        client.Error("before");
        c.change(folder, moved);
        client.Error("went with it");
        EXPECT_EQ(ReopenLogFileWhereItBelongs(), c.reopened);
        client.Error("after");
        // Asked again, the file at its path is the one written.
        EXPECT_FALSE(sink.ReopenFileWhereItBelongs());
        client.Error("after again");

        using Texts = std::vector<std::string>;
        if (c.reopened)
        {
            EXPECT_EQ(TypesAndTexts(ReadAll(m_file)), (Texts{"Error/after", "Error/after again"}));
            if (c.keptAtMoved)
            {
                EXPECT_EQ(TypesAndTexts(ReadAll(moved / "scribent.log")),
                          (Texts{"Error/before", "Error/went with it"}));
            }
        }
        else
            EXPECT_EQ(TypesAndTexts(ReadAll(m_file)),
                      (Texts{"Error/before", "Error/went with it", "Error/after", "Error/after again"}));
        // The mirror had every line, and no failure.
        EXPECT_EQ(TypesAndTexts(MirrorText()).size(), 4u) << MirrorText();
        std::fclose(m_mirror);
        m_mirror = std::tmpfile();
        ASSERT_NE(m_mirror, nullptr);
    }
    // Without a sink that writes a file, nothing is reopened.
    EXPECT_FALSE(ReopenLogFileWhereItBelongs());
}

// A full disk or a size limit may cut a line short, in this run or in an earlier one; the next
// line still starts on a line of its own, and what was cut stays as it is.
TEST_F(LogFileTest, ALineCutShortIsEndedBeforeTheNextOne)
{
    std::filesystem::create_directories(m_file.parent_path());
    std::ofstream(m_file, std::ios::binary) << "2026-1";
    // Whole lines as "type/text", the others as the number of bytes that were written of them.
    const auto lines = [&]
    {
        static const std::regex entry(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tError\tMod\t(.*))");
        const std::string text = ReadAll(m_file);
        std::vector<std::string> result;
        for (std::size_t start = 0, end; start < text.size(); start = end + 1)
        {
            end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            std::smatch match;
            result.push_back(std::regex_match(line, match, entry) ? "Error/" + match[1].str()
                                                                  : "cut " + std::to_string(line.size()));
        }
        return result;
    };
    const struct
    {
        const char* what;
        bool restart;
        // Bytes the disk takes of the line, or all of it.
        std::size_t room;
        const char* entry;
        std::vector<std::string> lines;
    } steps[] = {
        {"a run after one whose last line was cut", true, 0, "one", {"cut 6", "Error/one"}},
        {"a line cut", false, 12, "two", {"cut 6", "Error/one", "cut 12"}},
        {"the next line", false, 0, "three", {"cut 6", "Error/one", "cut 12", "Error/three"}},
        {"a line cut once more", false, 5, "four", {"cut 6", "Error/one", "cut 12", "Error/three", "cut 5"}},
        {"the next run",
         true,
         0,
         "five",
         {"cut 6", "Error/one", "cut 12", "Error/three", "cut 5", "Error/five"}},
    };
    std::unique_ptr<CLogImplementation> sink;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.restart || !sink)
        {
            sink.reset();
            sink = std::make_unique<CLogImplementation>(m_file, nullptr);
        }
        {
            std::optional<FileSizeLimit> limit;
            if (step.room)
                limit.emplace(std::filesystem::file_size(m_file) + step.room);
            CLogClient("Mod").Error(step.entry);
        }
        EXPECT_EQ(lines(), step.lines);
    }
}

// Every connection thread writes through the one sink: no line may be cut or mixed into another,
// in the file (turned over while the threads write) or on the mirror.
TEST_F(LogFileTest, WritersOnManyThreadsWriteWholeLines)
{
    constexpr int threadCount = 4;
    constexpr int entriesEach = 500;
    constexpr std::uintmax_t bound = 64 * 1024;
    std::filesystem::path older = m_file;
    older += ".1";
    CLogImplementation sink(m_file, m_mirror, bound);

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(
            [t]
            {
                CLogClient client("Writer");
                const std::string padding(200, static_cast<char>('a' + t));
                for (int n = 0; n < entriesEach; ++n)
                    client.Error(std::to_string(t) + " " + std::to_string(n) + " " + padding);
            });
    for (auto& thread : threads)
        thread.join();

    // Each line whole: its thread's padding, all of it; the next number of that thread.
    const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tError\tWriter\t(\d) (\d+) ([a-d])\3{199})");
    const auto check = [&](const std::string& text, bool complete)
    {
        std::vector<int> next(threadCount, -1);
        size_t count = 0;
        for (const auto& line : Lines(text))
        {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, whole)) << line.substr(0, 80);
            const int t = std::stoi(match[1]);
            const int n = std::stoi(match[2]);
            ASSERT_EQ(match[3].str()[0], 'a' + t) << line.substr(0, 80);
            ASSERT_TRUE(complete ? n == next[t] + 1 : n > next[t]) << line.substr(0, 80);
            next[t] = n;
            ++count;
        }
        if (complete)
        {
            EXPECT_EQ(count, size_t(threadCount * entriesEach));
        }
    };
    check(MirrorText(), true);
    // Older lines were dropped with the older copies; the two kept follow one another.
    check(ReadAll(older) + ReadAll(m_file), false);
    EXPECT_LE(std::filesystem::file_size(m_file), bound);
    EXPECT_LE(std::filesystem::file_size(older), bound);
    EXPECT_GT(std::filesystem::file_size(older) + std::filesystem::file_size(m_file), bound);
}

// A file that cannot be written is said once on the mirror, with why; the entries still reach the
// mirror and the window, and the failure itself is no entry (it would come back into the sink).
// Something else in the file's place is never opened so that the writers wait (a FIFO without a
// reader), nor written into (a FIFO with one, a device).
TEST_F(LogFileTest, AFileThatCannotBeWrittenIsSaidOnceAndNothingElseChanges)
{
    std::ofstream(m_folder / "not-a-folder") << "x";
    // A file at its size limit: the mirror, a file of this process as well, stays far below it.
    const std::filesystem::path full = m_folder / "full" / "scribent.log";
    std::filesystem::create_directories(full.parent_path());
    {
        std::ofstream out(full);
        for (int i = 0; i < 1000; ++i)
            out << "2026-01-01 00:00:00\tMessage\tLIS\tbefore\n";
    }
    struct Case
    {
        std::string what;
        std::filesystem::path file;
        std::string reason;
        std::size_t sizeLimit = 0;
        // A FIFO that a reader holds open.
        bool read = false;
    };
    std::vector<Case> cases = {
        {"folder cannot be made", m_folder / "not-a-folder" / "scribent" / "scribent.log", "Not a directory"},
        {"a size limit the file is at", full, "File too large", std::filesystem::file_size(full)},
        {"a FIFO with a reader", m_folder / "read" / "scribent.log", "it is no regular file but a FIFO", 0,
         true},
    };
    ASSERT_TRUE(std::filesystem::create_directories(cases.back().file.parent_path()));
    ASSERT_TRUE(MakeFifoAt(cases.back().file));
    for (const CNoRegularFile& kind : NoRegularFiles())
    {
        const std::filesystem::path file = m_folder / kind.name / "scribent.log";
        ASSERT_TRUE(std::filesystem::create_directories(file.parent_path()));
        ASSERT_TRUE(kind.make(file)) << kind.name;
        cases.push_back({kind.name + " in its place", file, "it is no regular file but " + kind.name});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::FILE* mirror = std::tmpfile();
        ASSERT_NE(mirror, nullptr);
        std::swap(mirror, m_mirror);
        std::fclose(mirror);
        const int reader = c.read ? ::open(c.file.c_str(), O_RDONLY | O_NONBLOCK) : -1;

        TestLogWindow window;
        CLogImplementation sink(c.file, m_mirror);
        sink.AttachLogWindow(&window);
        CLogClient client("LIS");
        {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit.emplace(c.sizeLimit);
            const CHangWatch watch("the log's writes, " + c.what);
            client.Error("one");
            client.Warning("two");
            client.Message("three");
        }

        const auto lines = TypesAndTexts(MirrorText());
        ASSERT_EQ(lines.size(), 4u) << MirrorText();
        EXPECT_EQ(lines[0], "Scribent: cannot write the log file " + c.file.string() + ": " + c.reason);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
                  (std::vector<std::string>{"Error/one", "Warning/two", "Message/three"}));
        EXPECT_EQ(window.TakeTexts(),
                  (std::vector<std::string>{"Error/one", "Warning/two", "Message/three"}));
        sink.AttachLogWindow(nullptr);
        if (reader >= 0)
        {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the log wrote into the FIFO";
            ::close(reader);
        }
    }
}
} // namespace
