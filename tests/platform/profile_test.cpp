#include "platform/Profile.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// Reads look at the file's status no more often than a test sets: every read, or none during a test.
class Profile : public TempProfileTest
{
protected:
    void TearDown() override
    {
        SetProfileCheckInterval(ProfileCheckInterval);
        TempProfileTest::TearDown();
    }
    static void LookAtEveryRead() { SetProfileCheckInterval(std::chrono::milliseconds(0)); }
    static void LookAtNoRead() { SetProfileCheckInterval(std::chrono::hours(1)); }
};

// The file holds the text, with a time of change a second later than any such file before: an edit
// made a while after the program read the file, whatever the file system's clock resolution.
void WriteBehindTheProgram(const std::filesystem::path& file, const std::string& text)
{
    static int later = 0;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::last_write_time(file,
                                     std::filesystem::last_write_time(file) + std::chrono::seconds(++later));
}

} // namespace

TEST_F(Profile, IntegersReadBackOrGiveTheDefault)
{
    EXPECT_EQ(GetProfileInt("S", "missing", 42), 42);
    struct
    {
        const char* stored;
        int expected;
    } const cases[] = {
        {"-1", -1}, {"70000", 70000}, {" 12 ", 12}, {"4294967295", -1},
        {"abc", 7}, {"", 7},          {"12abc", 7}, {"99999999999", 7},
    };
    for (const auto& c : cases)
    {
        WriteProfileString("S", "n", c.stored);
        EXPECT_EQ(GetProfileInt("S", "n", 7), c.expected) << "stored '" << c.stored << "'";
    }
    EXPECT_TRUE(WriteProfileInt("S", "n", -5));
    EXPECT_EQ(GetProfileInt("S", "n", 0), -5);
}

TEST_F(Profile, TextsKeepTheirBytesAndEndAtANul)
{
    EXPECT_EQ(GetProfileString("S", "missing", "dflt"), "dflt");
    const std::string cases[] = {"", "Caf\xE9 \x80 1, 2", "@at", "a=b;c", "  blanks  "};
    for (const auto& text : cases)
    {
        EXPECT_TRUE(WriteProfileString("S", "t", text));
        EXPECT_EQ(GetProfileString("S", "t", "x"), text);
    }
    WriteProfileString("S", "t", std::string("ab\0cd", 5));
    EXPECT_EQ(GetProfileString("S", "t", "x"), "ab");
}

TEST_F(Profile, SectionsAreGroupsOfTheApplicationsFileUnderTheKey)
{
    WriteProfileInt("Scribent", "PortNumberIP", 3842);
    WriteProfileString("Trace", "LIS System", "3");
    EXPECT_EQ(GetProfileInt("Trace", "PortNumberIP", 0), 0);
    const std::string text = ProfileText();
    EXPECT_NE(text.find("[Scribent]"), std::string::npos) << text;
    EXPECT_NE(text.find("PortNumberIP=3842"), std::string::npos) << text;
    EXPECT_NE(text.find("[Trace]"), std::string::npos) << text;
}

// The file is read once and again after each write: between its looks at the file a read never
// touches it, and a write merges what someone else left there and reads the result.
TEST_F(Profile, AWriteIsReadAtOnceAndMergesAFileChangedBehindTheProgram)
{
    LookAtNoRead();
    ASSERT_TRUE(WriteProfileInt("S", "n", 1));
    EXPECT_EQ(GetProfileInt("S", "n", 7), 1);
    std::filesystem::remove(ProfileFile());
    eProfileRead outcome = PROFILE_READ_MISSING;
    EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 1);
    EXPECT_EQ(outcome, PROFILE_READ_STORED);

    std::ofstream(ProfileFile()) << "[S]\nother=5\n";
    ASSERT_TRUE(WriteProfileString("S", "m", "two"));
    EXPECT_EQ(GetProfileInt("S", "n", 7), 7);
    EXPECT_EQ(GetProfileInt("S", "other", 7), 5);
    EXPECT_EQ(GetProfileString("S", "m", "?"), "two");
    const std::string text = ProfileText();
    EXPECT_NE(text.find("other=5"), std::string::npos) << text;
    EXPECT_NE(text.find("m=two"), std::string::npos) << text;

    // Read anew once the organisation is set, as at a start.
    WriteBehindTheProgram(ProfileFile(), "[S]\nn=3\n");
    EXPECT_EQ(GetProfileInt("S", "n", 7), 7);
    SetRegistryKey("Zel");
    EXPECT_EQ(GetProfileInt("S", "n", 7), 3);
}

// The state change the readings found since the last question, if any; READABLE stands for none
// when `changed` is false.
std::pair<bool, eProfileState> StateChange()
{
    eProfileState state = PROFILE_STATE_READABLE;
    const bool changed = TakeProfileStateChange(state);
    return {changed, changed ? state : PROFILE_STATE_READABLE};
}

// A file changed behind the program's back is read at the first look after it: until then the
// reads give what was read before, then what the file holds, and a file put back is read again.
// A change of the file's state is news once, and so is the file's coming back. The superuser's
// thread sets aside its right to read any file, so that a file without permission is unreadable to
// it as well; where that cannot be, that case is left out.
TEST_F(Profile, AFileChangedBehindTheProgramIsReadAtTheNextLook)
{
    const WithoutFileRightsOverride readOverride;
    const std::filesystem::path file = ProfileFile();
    const std::string original = "[S]\nn=1\n";
    using Change = std::pair<bool, eProfileState>;
    const Change none{false, PROFILE_STATE_READABLE};
    struct Case
    {
        const char* what;
        std::function<void()> change;
        int value;
        eProfileRead outcome;
        Change news;
    };
    std::vector<Case> cases = {
        {"changed in place", [&] { WriteBehindTheProgram(file, "[S]\nn=2\n"); }, 2, PROFILE_READ_STORED,
         none},
        {"replaced by a renamed file",
         [&]
         {
             const std::filesystem::path other = file.string() + ".new";
             WriteBehindTheProgram(other, "[S]\nn=3\nadded=1\n");
             std::filesystem::rename(other, file);
         },
         3, PROFILE_READ_STORED, none},
        {"removed",
         [&] { std::filesystem::remove(file); },
         7,
         PROFILE_READ_MISSING,
         {true, PROFILE_STATE_NONE}},
        {"replaced by a FIFO",
         [&]
         {
             std::filesystem::remove(file);
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         7,
         PROFILE_READ_NOT_A_FILE,
         {true, PROFILE_STATE_NOT_A_FILE}},
        {"replaced by a folder",
         [&]
         {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         7,
         PROFILE_READ_NOT_A_FILE,
         {true, PROFILE_STATE_NOT_A_FILE}},
        {"overwritten with garbage",
         [&] { WriteBehindTheProgram(file, std::string("[S]\nn=4\n\0\x01\xFF", 11)); },
         7,
         PROFILE_READ_DAMAGED,
         {true, PROFILE_STATE_DAMAGED}},
    };
    if (readOverride.FileRightsHold())
        cases.push_back({"made unreadable",
                         [&] { std::filesystem::permissions(file, std::filesystem::perms::none); },
                         7,
                         PROFILE_READ_UNREADABLE,
                         {true, PROFILE_STATE_UNREADABLE}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file);
        WriteBehindTheProgram(file, original);
        SetRegistryKey("Zel");
        ASSERT_EQ(GetProfileInt("S", "n", 7), 1);
        EXPECT_EQ(StateChange(), none);

        LookAtNoRead();
        c.change();
        eProfileRead outcome = PROFILE_READ_MISSING;
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 1);
        EXPECT_EQ(outcome, PROFILE_READ_STORED);

        EXPECT_EQ(StateChange(), none);

        LookAtEveryRead();
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), c.value);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(StateChange(), c.news);
        EXPECT_EQ(GetProfileString("S", "n", "dflt", &outcome),
                  c.value == 7 ? "dflt" : std::to_string(c.value));
        EXPECT_EQ(outcome, c.outcome);
        // Once.
        EXPECT_EQ(StateChange(), none);

        // Put back (made anew where it was removed): news where the state had changed.
        std::filesystem::remove_all(file);
        WriteBehindTheProgram(file, original);
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 1);
        EXPECT_EQ(outcome, PROFILE_READ_STORED);
        EXPECT_EQ(StateChange(), c.news.first ? Change(true, PROFILE_STATE_READABLE) : none);
        EXPECT_EQ(GetProfileInt("S", "n", 7), 1);
        EXPECT_EQ(StateChange(), none);
    }
}

// A first start finds no profile yet: that is no news, nor is the file the first write makes. A
// start that finds a bad file is news at once.
TEST_F(Profile, AStartWithoutAFileIsNoNewsButWithABadOneIs)
{
    const std::filesystem::path file = ProfileFile();
    EXPECT_EQ(GetProfileInt("S", "n", 7), 7);
    EXPECT_EQ(StateChange(), std::make_pair(false, PROFILE_STATE_READABLE));
    ASSERT_TRUE(WriteProfileInt("S", "n", 1));
    EXPECT_EQ(GetProfileInt("S", "n", 7), 1);
    EXPECT_EQ(StateChange(), std::make_pair(false, PROFILE_STATE_READABLE));

    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    SetRegistryKey("Zel");
    EXPECT_EQ(GetProfileInt("S", "n", 7), 7);
    EXPECT_EQ(StateChange(), std::make_pair(true, PROFILE_STATE_NOT_A_FILE));
    std::filesystem::remove(file);
}

// Something else than a regular file put in the profile's place after it was read: a write looks
// before it writes, writes nothing there, and from then on every entry reads as its default until a
// file is back.
TEST_F(Profile, AWriteWhereTheFileIsNoRegularFileFailsAndTheDefaultsServe)
{
    const std::filesystem::path file = ProfileFile();
    struct
    {
        const char* what;
        std::function<void()> place;
    } const cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(file); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteProfileInt("S", "n", 1));
        std::filesystem::remove(file);
        c.place();
        const auto kind = std::filesystem::symlink_status(file).type();
        EXPECT_FALSE(WriteProfileInt("S", "n", 2));
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), kind);
        eProfileRead outcome = PROFILE_READ_STORED;
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 7);
        EXPECT_EQ(outcome, PROFILE_READ_NOT_A_FILE);
        EXPECT_EQ(GetProfileString("S", "n", "dflt", &outcome), "dflt");
        EXPECT_EQ(outcome, PROFILE_READ_NOT_A_FILE);

        std::filesystem::remove(file);
        EXPECT_TRUE(WriteProfileInt("S", "n", 3));
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 3);
        EXPECT_EQ(outcome, PROFILE_READ_STORED);
    }
}

// Results read the profile on their connections' threads while the user's choices are written on
// the GUI thread: a read made after a write returned gives what it wrote, and an entry no write
// touches never reads as missing while the profile is read anew, also where the readers look at the
// file at every read and read it anew while the writes go on.
TEST_F(Profile, ReadersOnOtherThreadsSeeEachWriteOnceItReturned)
{
    for (const bool lookEveryRead : {false, true})
    {
        SCOPED_TRACE(lookEveryRead ? "looking at every read" : "looking once a second");
        if (lookEveryRead)
            LookAtEveryRead();
        ASSERT_TRUE(WriteProfileInt("S", "untouched", 42));
        ASSERT_TRUE(WriteProfileInt("S", "n", 0));
        constexpr int Writes = 60;
        std::atomic<int> written{0};
        std::atomic<int> stale{0}, lost{0}, reads{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 4; ++r)
            readers.emplace_back(
                [&]
                {
                    while (true)
                    {
                        const int atLeast = written.load();
                        eProfileRead outcome = PROFILE_READ_MISSING;
                        if (GetProfileInt("S", "n", -1) < atLeast)
                            ++stale;
                        if (GetProfileInt("S", "untouched", -1, &outcome) != 42 ||
                            outcome != PROFILE_READ_STORED)
                            ++lost;
                        ++reads;
                        if (atLeast == Writes)
                            return;
                    }
                });
        for (int value = 1; value <= Writes; ++value)
        {
            ASSERT_TRUE(WriteProfileInt("S", "n", value));
            written.store(value);
        }
        for (auto& reader : readers)
            reader.join();
        EXPECT_EQ(stale.load(), 0);
        EXPECT_EQ(lost.load(), 0);
        EXPECT_GE(reads.load(), 4);
        EXPECT_EQ(GetProfileInt("S", "n", -1), Writes);
    }
}

// Another program edits the profile in place (reads it, truncates it and writes it with its own
// entry changed, as some editors save) while the program writes its own entry: no entry that
// neither touches is lost. Each edit follows one of the program's writes, so that it falls on the
// next write under way.
TEST_F(Profile, WritesRacingAnEditInPlaceKeepTheEntriesNeitherChanged)
{
    const std::filesystem::path file = ProfileFile();
    std::vector<std::string> kept;
    for (int i = 0; i < 20; ++i)
        kept.push_back("entry" + std::to_string(i) + "=value " + std::to_string(i) + "\n");
    std::string original = "[Editor]\nedits=0\n\n[Kept]\n";
    for (const std::string& entry : kept)
        original += entry;
    WriteBehindTheProgram(file, original + "\n[S]\nn=0\nuntouched=42\n");
    SetRegistryKey("Zel");
    ASSERT_EQ(GetProfileInt("S", "untouched", 0), 42);

    constexpr int Rounds = 400;
    int turns[2];
    ASSERT_EQ(::pipe(turns), 0);
    const std::string path = file.string();
    const pid_t editor = ::fork();
    ASSERT_GE(editor, 0);
    if (editor == 0)
    {
        ::close(turns[1]);
        static char text[1 << 16];
        static char edited[(1 << 16) + 32];
        int failed = 0;
        int edits = 0;
        char turn = 0;
        while (::read(turns[0], &turn, 1) == 1)
        {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t length = fd < 0 ? -1 : ::read(fd, text, sizeof text);
            if (fd >= 0)
                ::close(fd);
            if (length < 0)
            {
                ++failed;
                continue;
            }
            // Its own entry changed, the rest as read.
            std::size_t size = std::size_t(length);
            const char* at = static_cast<const char*>(::memmem(text, size, "edits=", 6));
            if (at)
            {
                const std::size_t head = std::size_t(at - text);
                const char* end = static_cast<const char*>(std::memchr(at, '\n', size - head));
                const std::size_t tail = end ? std::size_t(text + size - end) : 0;
                std::memcpy(edited, text, head);
                const int number = std::snprintf(edited + head, 32, "edits=%d", ++edits);
                std::memcpy(edited + head + std::size_t(number), end ? end : text + size, tail);
                size = head + std::size_t(number) + tail;
            }
            else
                std::memcpy(edited, text, size);
            fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0 || ::write(fd, edited, size) != ssize_t(size))
                ++failed;
            if (fd >= 0)
                ::close(fd);
        }
        ::_exit(failed == 0 ? 0 : 1);
    }
    ::close(turns[0]);
    int notWritten = 0;
    for (int round = 1; round <= Rounds; ++round)
    {
        notWritten += WriteProfileInt("S", "n", round) ? 0 : 1;
        ASSERT_EQ(::write(turns[1], "t", 1), 1);
    }
    ::close(turns[1]);
    int status = -1;
    ASSERT_EQ(::waitpid(editor, &status, 0), editor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(notWritten, 0);

    const std::string text = ProfileText();
    kept.push_back("untouched=42\n");
    std::string lost;
    for (const std::string& entry : kept)
        if (text.find("\n" + entry) == std::string::npos)
            lost += entry;
    EXPECT_EQ(lost, "") << text;
    EXPECT_NE(text.find("edits="), std::string::npos) << text;
    SetRegistryKey("Zel");
    EXPECT_EQ(GetProfileInt("S", "untouched", 0), 42);
    EXPECT_EQ(GetProfileString("Kept", "entry19", ""), "value 19");
}
