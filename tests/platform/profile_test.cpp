#include "platform/Profile.h"
#include "platform/ProfileFile.h"
#include "tests/tools/HangWatch.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/SmallDisk.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QString>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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
    // A first start: the profile's folder is not there yet, so no editor saves the file in it, and
    // the write makes it at once, though the readings never found it gone for a check interval.
    LookAtNoRead();
    ASSERT_TRUE(WriteProfileInt("S", "n", 1)) << GetProfileWriteFailure();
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

namespace
{
// Something at a place the settings library falls back on for every entry, beside the profile's
// folder or system-wide: made at the path given, whose folder is there.
struct FallbackFileKind
{
    const char* what;
    std::function<bool(const std::filesystem::path&)> make;
};

std::function<bool(const std::filesystem::path&)> FileHolding(std::string bytes)
{
    return [bytes](const std::filesystem::path& path)
    { return static_cast<bool>(std::ofstream(path, std::ios::binary) << bytes); };
}
} // namespace

// The profile is the one source of the settings: no other file is opened, whatever stands where the
// settings library would look for the organisation's own file or the system-wide ones. A FIFO there
// would hold the reading in its open for good, a folder would read as a profile that cannot be read,
// and values there would fill the entries the profile lacks. The thing is made in a run, before the
// file is read anew, and stays for a start after it; the readings and a write return with the
// profile's own values and tell nothing.
TEST_F(Profile, NoOtherFileIsOpenedWhateverStandsWhereTheSettingsLibraryFallsBack)
{
    const std::filesystem::path system = m_folder / "system";
    const ScopedEnvironment systemFolders("XDG_CONFIG_DIRS", system.string());
    const std::filesystem::path places[] = {
        m_folder / "Zel.conf",
        system / "Zel.conf",
        system / "Zel" / (GetProfileApplicationName() + ".conf"),
    };
    const FallbackFileKind kinds[] = {
        {"a FIFO", MakeFifoAt},
        {"a folder", MakeFolderAt},
        {"a link to /dev/zero",
         [](const std::filesystem::path& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }},
        {"garbage", FileHolding(std::string("\x7F"
                                            "ELF\0\x01\xFF\n[S]\nn=\x02\n",
                                            16))},
        {"other values for the same entries", FileHolding("[S]\nn=9\nm=8\nonly=5\n")},
    };
    const std::pair<bool, eProfileState> none{false, PROFILE_STATE_READABLE};
    const auto expectProfileValues = [&](const std::string& when, int n)
    {
        const CHangWatch watch(when);
        eProfileRead outcome = PROFILE_READ_MISSING;
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), n);
        EXPECT_EQ(outcome, PROFILE_READ_STORED);
        EXPECT_EQ(GetProfileString("S", "only", "dflt", &outcome), "dflt");
        EXPECT_EQ(outcome, PROFILE_READ_MISSING);
    };
    for (const std::filesystem::path& place : places)
        for (const FallbackFileKind& kind : kinds)
        {
            const std::string what = std::string(kind.what) + " at " + place.string();
            SCOPED_TRACE(what);
            for (const std::filesystem::path& other : {m_folder / "Zel", system, m_folder / "Zel.conf"})
                std::filesystem::remove_all(other);
            WriteBehindTheProgram(ProfileFile(), "[S]\nn=1\n");
            SetRegistryKey("Zel");
            LookAtEveryRead();
            expectProfileValues("the first reading", 1);

            std::filesystem::create_directories(place.parent_path());
            ASSERT_TRUE(kind.make(place));
            const auto kindThere = std::filesystem::symlink_status(place).type();
            WriteBehindTheProgram(ProfileFile(), "[S]\nn=2\n");
            expectProfileValues("a reading in a run with " + what, 2);
            EXPECT_EQ(StateChange(), none);

            SetRegistryKey("Zel");
            expectProfileValues("a start's reading with " + what, 2);
            EXPECT_EQ(StateChange(), none);
            EXPECT_TRUE(UnlessHung("a write with " + what, [] { return WriteProfileInt("S", "m", 3); }))
                << GetProfileWriteFailure();
            EXPECT_EQ(GetProfileInt("S", "m", 7), 3);
            EXPECT_EQ(StateChange(), none);
            EXPECT_EQ(ProfileText(), "[S]\nm=3\nn=2\n");
            EXPECT_EQ(std::filesystem::symlink_status(place).type(), kindThere);
        }
}

// A profile that cannot be reached through its folder is one that cannot be read: the folder made
// unsearchable, or the profile a link into a folder another user keeps closed. It is told once, as a
// file without permission to read it is, every entry giving its default, at the reading in a run
// and at a start that finds it so, and told again once the file can be read. The superuser's thread
// sets aside its right to search any folder, so that the folder's permissions hold for it.
TEST_F(Profile, AProfileOutOfReachThroughItsFolderIsToldOnceAndAgainWhenReadable)
{
    const WithoutFileRightsOverride searchOverride;
    if (!searchOverride.FileRightsHold())
        GTEST_SKIP() << "the superuser's right to search any folder cannot be set aside here";
    const std::filesystem::path folder = ProfileFile().parent_path();
    const std::filesystem::path closed = m_folder / "closed";
    const auto openTo = [](const std::filesystem::path& path, uid_t user, gid_t group)
    { ASSERT_EQ(::chown(path.c_str(), user, group), 0) << std::strerror(errno); };
    struct Case
    {
        const char* what;
        std::function<void()> make;
        std::function<void()> close;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"its folder made unsearchable", [&] { WriteBehindTheProgram(ProfileFile(), "[S]\nn=1\n"); },
         [&] { ASSERT_EQ(::chmod(folder.c_str(), 0600), 0); },
         [&] { ASSERT_EQ(::chmod(folder.c_str(), 0700), 0); }},
        {"a link into a folder of mode 0700 that another user owns",
         [&]
         {
             WriteBehindTheProgram(closed / "scribent.conf", "[S]\nn=1\n");
             ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
             std::filesystem::create_directories(folder);
             std::filesystem::create_symlink(closed / "scribent.conf", ProfileFile());
         },
         // Without the superuser's rights a folder of one's own closes by its mode alone.
         [&]
         {
             if (::geteuid() == 0)
                 openTo(closed, 65534, 65534);
             else
                 ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
         },
         [&]
         {
             if (::geteuid() == 0)
                 openTo(closed, 0, 0);
             else
                 ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
         }},
    };
    using Change = std::pair<bool, eProfileState>;
    const Change none{false, PROFILE_STATE_READABLE};
    const auto expectUnreadable = [&]
    {
        eProfileRead outcome = PROFILE_READ_STORED;
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 7);
        EXPECT_EQ(outcome, PROFILE_READ_UNREADABLE);
        EXPECT_EQ(GetProfileString("S", "n", "dflt", &outcome), "dflt");
        EXPECT_EQ(outcome, PROFILE_READ_UNREADABLE);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(closed);
        ASSERT_NO_FATAL_FAILURE(c.make());
        SetRegistryKey("Zel");
        LookAtEveryRead();
        ASSERT_EQ(GetProfileInt("S", "n", 7), 1);
        EXPECT_EQ(StateChange(), none);

        // In a run.
        ASSERT_NO_FATAL_FAILURE(c.close());
        expectUnreadable();
        EXPECT_EQ(StateChange(), Change(true, PROFILE_STATE_UNREADABLE));
        expectUnreadable();
        EXPECT_EQ(StateChange(), none);
        // At a start.
        SetRegistryKey("Zel");
        expectUnreadable();
        EXPECT_EQ(StateChange(), Change(true, PROFILE_STATE_UNREADABLE));
        expectUnreadable();
        EXPECT_EQ(StateChange(), none);

        ASSERT_NO_FATAL_FAILURE(c.open());
        eProfileRead outcome = PROFILE_READ_MISSING;
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 1);
        EXPECT_EQ(outcome, PROFILE_READ_STORED);
        EXPECT_EQ(StateChange(), Change(true, PROFILE_STATE_READABLE));
        EXPECT_EQ(GetProfileInt("S", "n", 7), 1);
        EXPECT_EQ(StateChange(), none);
    }
}

// Something else than a regular file put in the profile's place after it was read: a write looks
// before it writes, writes nothing there, and from then on every entry reads as its default until a
// file is back.
TEST_F(Profile, AWriteWhereTheFileIsNoRegularFileFailsAndTheDefaultsServe)
{
    const std::filesystem::path file = ProfileFile();
    for (const CNoRegularFile& c : NoRegularFiles())
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteProfileInt("S", "n", 1));
        std::filesystem::remove(file);
        ASSERT_TRUE(c.make(file));
        const auto kind = std::filesystem::symlink_status(file).type();
        EXPECT_FALSE(UnlessHung("a write to " + c.name, [] { return WriteProfileInt("S", "n", 2); }));
        EXPECT_EQ(GetProfileWriteFailure(), "it is no regular file but " + c.name);
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), kind);
        eProfileRead outcome = PROFILE_READ_STORED;
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 7);
        EXPECT_EQ(outcome, PROFILE_READ_NOT_A_FILE);
        EXPECT_EQ(GetProfileString("S", "n", "dflt", &outcome), "dflt");
        EXPECT_EQ(outcome, PROFILE_READ_NOT_A_FILE);

        std::filesystem::remove(file);
        EXPECT_TRUE(WriteProfileInt("S", "n", 3));
        EXPECT_EQ(GetProfileWriteFailure(), "");
        EXPECT_EQ(GetProfileInt("S", "n", 7, &outcome), 3);
        EXPECT_EQ(outcome, PROFILE_READ_STORED);
    }
}

namespace
{
// Every file and folder from `top` down, with what each file holds.
std::map<std::string, std::string> TreeHeld(const std::filesystem::path& top)
{
    std::map<std::string, std::string> held;
    const auto note = [&](const std::filesystem::path& path)
    { held[path.string()] = std::filesystem::is_directory(path) ? "(folder)" : FileText(path); };
    note(top);
    if (std::filesystem::is_directory(top))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
            note(entry.path());
    return held;
}
} // namespace

// The profile's folder, or one above it, made unable to take the write's files after a write: a
// write fails, says why in the system's words about the folder, or the lock file where only that
// fails, leaves everything as it was, and writes once the folder is mended. The rows on a file
// system of their own are left out where mounting is not permitted.
TEST_F(Profile, AWriteWhereTheFolderTakesNoFilesSaysWhyAndWritesOnceMended)
{
    const std::filesystem::path file = ProfileFile();
    const std::filesystem::path folder = file.parent_path();
    const auto putAFile = [](const std::filesystem::path& at)
    {
        std::filesystem::remove_all(at);
        std::ofstream(at) << "not a folder\n";
    };
    const std::string folderNotWritten = "its folder \"" + folder.string() + "\" cannot be written (";
    std::optional<SmallDisk> disk;
    struct
    {
        const char* what;
        std::size_t diskBytes;
        std::function<void()> refuse;
        std::function<void()> mend;
        std::string failure;
    } const cases[] = {
        {"a file in the folder's place", 0, [&] { putAFile(folder); },
         [&] { std::filesystem::remove(folder); }, folderNotWritten + "Not a directory)"},
        {"a file in the place of the folder above", 0, [&] { putAFile(m_folder); },
         [&]
         {
             std::filesystem::remove(m_folder);
             std::filesystem::create_directory(m_folder);
         },
         folderNotWritten + "Not a directory)"},
        {"the folder on a read-only file system", std::size_t(1) << 20,
         [&] { ASSERT_TRUE(disk->ReadOnly(true)) << std::strerror(errno); },
         [&] { ASSERT_TRUE(disk->ReadOnly(false)) << std::strerror(errno); },
         folderNotWritten + "Read-only file system)"},
        {"the folder on a full file system", std::size_t(1) << 20, [&] { disk->Fill(); },
         [&] { std::filesystem::remove(disk->Ballast()); },
         "its lock file \"" + file.string() + ".lock\" cannot be taken (No space left on device)"},
    };
    std::string leftOut;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        disk.reset();
        std::filesystem::remove_all(folder);
        SetRegistryKey("Zel");
        if (c.diskBytes > 0)
        {
            disk.emplace(folder, c.diskBytes);
            if (!disk->Mounted())
            {
                leftOut += std::string("\n") + c.what + ": no file system can be mounted here (" +
                           std::strerror(errno) + ")";
                continue;
            }
        }
        ASSERT_TRUE(WriteProfileInt("S", "n", 1)) << GetProfileWriteFailure();
        ASSERT_NO_FATAL_FAILURE(c.refuse());
        const auto held = TreeHeld(m_folder);

        EXPECT_FALSE(WriteProfileInt("S", "n", 2));
        EXPECT_EQ(GetProfileWriteFailure(), c.failure);
        EXPECT_EQ(TreeHeld(m_folder), held);

        ASSERT_NO_FATAL_FAILURE(c.mend());
        EXPECT_TRUE(WriteProfileInt("S", "n", 3)) << GetProfileWriteFailure();
        EXPECT_EQ(GetProfileInt("S", "n", 7), 3);
    }
    disk.reset();
    if (!leftOut.empty())
        GTEST_SKIP() << "left out:" << leftOut;
}

namespace
{
// Starts a child process that talks with the test through a pipe each way: `run` is given the ends
// it reads from and writes to, and never returns. The test's ends, which it writes to and reads
// from, go to `toChild` and `fromChild`. The child's id; -1 where it could not start.
template <class Run> pid_t StartChild(int& toChild, int& fromChild, Run run)
{
    int down[2];
    int up[2];
    if (::pipe2(down, O_CLOEXEC) != 0)
        return -1;
    if (::pipe2(up, O_CLOEXEC) != 0)
    {
        ::close(down[0]);
        ::close(down[1]);
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(down[1]);
        ::close(up[0]);
        run(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    if (child < 0)
    {
        ::close(down[1]);
        ::close(up[0]);
        return -1;
    }
    toChild = down[1];
    fromChild = up[0];
    return child;
}

// Another process that holds the profile's lock as another program's QSettings does while it
// writes, until it is let go.
class LockHolder
{
public:
    explicit LockHolder(const std::filesystem::path& lockFile)
    {
        int took = -1;
        m_holder = StartChild(m_release, took,
                              [&](int release, int tell)
                              {
                                  QLockFile lock(QString::fromStdString(lockFile.string()));
                                  const char taken = lock.tryLock(0) ? 'y' : 'n';
                                  char byte = 0;
                                  if (::write(tell, &taken, 1) == 1)
                                      while (::read(release, &byte, 1) > 0)
                                      {
                                      }
                                  lock.unlock();
                                  ::_exit(0);
                              });
        if (m_holder <= 0)
            return;
        pollfd answer = {took, POLLIN, 0};
        char taken = 0;
        m_held = ::poll(&answer, 1, int(HangBoundMs)) == 1 && ::read(took, &taken, 1) == 1 && taken == 'y';
        ::close(took);
    }

    // Lets the lock go and waits for the holder to end.
    ~LockHolder()
    {
        if (m_release >= 0)
            ::close(m_release);
        if (m_holder > 0)
            ::waitpid(m_holder, nullptr, 0);
    }

    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Held() const { return m_held; }
    pid_t Pid() const { return m_holder; }

private:
    pid_t m_holder = -1;
    int m_release = -1;
    bool m_held = false;
};
} // namespace

// What QLockFile would wait on for good, the window with it: something else than a regular file at
// the profile's lock, or at the lock beside it that it takes to remove a stale one (the stale lock
// stays: the write after takes it), or a lock another process holds. A write waits for a holder
// ProfileLockWait, for nothing else; it fails saying what stands there or who holds it, leaves the
// profile and the lock's place as they were, and writes once that is gone.
TEST_F(Profile, AWriteWhereTheLockCannotBeTakenSaysWhyWithinItsBound)
{
    const std::filesystem::path file = ProfileFile();
    const std::filesystem::path lock = file.string() + ".lock";
    const std::filesystem::path removal = lock.string() + ".rmlock";
    const auto refused = [](const std::filesystem::path& at, const std::string& why)
    { return "its lock file \"" + at.string() + "\" cannot be taken (" + why + ")"; };
    std::optional<LockHolder> holder;
    struct Case
    {
        std::string what;
        std::function<void()> place;
        std::function<std::string()> failure;
        bool waits;
    };
    std::vector<Case> cases;
    for (const CNoRegularFile& kind : NoRegularFiles())
        cases.push_back({kind.name, [&] { ASSERT_TRUE(kind.make(lock)); },
                         [&] { return refused(lock, "it is no regular file but " + kind.name); }, false});
    cases.push_back({"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", lock.c_str()), 0); },
                     [&] { return refused(lock, "it is no regular file but a device"); }, false});
    cases.push_back({"a FIFO beside a stale lock",
                     [&]
                     {
                         std::ofstream(lock) << "garbage\n";
                         std::filesystem::last_write_time(lock, std::filesystem::last_write_time(lock) -
                                                                    std::chrono::hours(1));
                         ASSERT_TRUE(MakeFifoAt(removal));
                     },
                     [&] { return refused(removal, "it is no regular file but a FIFO"); }, false});
    cases.push_back({"a lock another process holds",
                     [&]
                     {
                         holder.emplace(lock);
                         ASSERT_TRUE(holder->Held());
                     },
                     [&]
                     {
                         return refused(lock, "process " + std::to_string(holder->Pid()) + " (" +
                                                  GetProfileApplicationName() +
                                                  ") holds it and did not let it go within " +
                                                  std::to_string(ProfileLockWait.count()) + " ms");
                     },
                     true});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteProfileInt("S", "n", 1)) << GetProfileWriteFailure();
        const std::string before = ProfileText();
        ASSERT_NO_FATAL_FAILURE(c.place());
        const auto lockKind = std::filesystem::symlink_status(lock).type();
        const auto removalKind = std::filesystem::symlink_status(removal).type();

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(UnlessHung("a write with " + c.what + " at the lock",
                                [] { return WriteProfileInt("S", "n", 2); }));
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(GetProfileWriteFailure(), c.failure());
        if (c.waits)
        {
            EXPECT_GE(waited, ProfileLockWait);
        }
        EXPECT_EQ(ProfileText(), before);
        EXPECT_EQ(GetProfileInt("S", "n", 7), 1);
        EXPECT_EQ(std::filesystem::symlink_status(lock).type(), lockKind);
        EXPECT_EQ(std::filesystem::symlink_status(removal).type(), removalKind);

        holder.reset();
        std::filesystem::remove(removal);
        if (std::filesystem::symlink_status(lock).type() != std::filesystem::file_type::regular)
            std::filesystem::remove(lock);
        EXPECT_TRUE(
            UnlessHung("a write once " + c.what + " is gone", [] { return WriteProfileInt("S", "n", 3); }))
            << GetProfileWriteFailure();
        EXPECT_EQ(GetProfileInt("S", "n", 7), 3);
        EXPECT_FALSE(std::filesystem::exists(lock));
    }
}

// A file emptied, shortened or removed behind the program's back looks like one that another
// program empties to write it anew: a write that is the first to find it so waits for it a while,
// then fails and writes nothing, and the reads give what the file holds, until the readings have
// found it so for a check interval, at a read's look or at the reading after a failed write. A press
// soon after such a look waits for the rest of the interval and writes. A file put back whole is
// written at once.
TEST_F(Profile, AFileLeftShortIsWrittenOnceTheReadingsFoundItSo)
{
    const std::filesystem::path file = ProfileFile();
    const std::string whole = "[S]\nkept=1\nn=1\nlonger=a text the shortened file has not\n";
    struct
    {
        const char* what;
        std::function<void()> leave;
        const char* found;
        int kept;
    } const cases[] = {
        {"emptied", [&] { WriteBehindTheProgram(file, ""); }, "it was empty", 7},
        {"shortened", [&] { WriteBehindTheProgram(file, "[S]\nkept=2\n"); }, "it held 11 bytes", 2},
        {"removed", [&] { std::filesystem::remove(file); }, "it was gone", 7},
    };
    const auto held = [&] { return std::filesystem::exists(file) ? ProfileText() : "(no file)"; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LookAtNoRead();
        WriteBehindTheProgram(file, whole);
        SetRegistryKey("Zel");
        ASSERT_EQ(GetProfileInt("S", "kept", 7), 1);
        c.leave();
        const std::string left = held();
        // The size is what was read here; after the program's own write it is the size it wrote.
        const std::string why = std::string(c.found) + " where the largest size read or written was " +
                                std::to_string(whole.size()) + " bytes, also after a wait of ";
        for (const int value : {2, 3})
        {
            EXPECT_FALSE(WriteProfileInt("S", "n", value));
            EXPECT_EQ(GetProfileWriteFailure().substr(0, why.size()), why) << GetProfileWriteFailure();
            // The first press is the first to find it so, and waits only as long as an edit in place.
            if (value == 2)
            {
                EXPECT_EQ(GetProfileWriteFailure().substr(why.size(), 7),
                          std::to_string(ProfileCutShortWait.count()) + " ms:");
            }
            EXPECT_EQ(held(), left);
            // What the file holds, not the value that failed.
            EXPECT_EQ(GetProfileInt("S", "n", 7), 7);
            EXPECT_EQ(GetProfileInt("S", "kept", 7), c.kept);
        }

        WriteBehindTheProgram(file, whole);
        EXPECT_TRUE(WriteProfileInt("S", "n", 4));
        EXPECT_EQ(GetProfileInt("S", "n", 7), 4);
        EXPECT_EQ(GetProfileInt("S", "kept", 7), 1);

        // Found so at a read's look just before the press, which waits for the rest of the interval.
        c.leave();
        LookAtEveryRead();
        EXPECT_EQ(GetProfileInt("S", "kept", 7), c.kept);
        SetProfileCheckInterval(ProfileCheckInterval);
        EXPECT_TRUE(WriteProfileInt("S", "n", 5)) << GetProfileWriteFailure();
        std::string text = held();
        EXPECT_NE(text.find("n=5\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("longer="), std::string::npos) << text;
        EXPECT_EQ(text.find("kept=") != std::string::npos, c.kept != 7) << text;

        // Found so at the reading after a failed write: the next press writes once they have found it
        // so for the interval, a short one here.
        SetProfileCheckInterval(std::chrono::milliseconds(100));
        WriteBehindTheProgram(file, whole);
        EXPECT_TRUE(WriteProfileInt("S", "n", 6));
        c.leave();
        EXPECT_FALSE(WriteProfileInt("S", "n", 7));
        EXPECT_TRUE(WriteProfileInt("S", "n", 8)) << GetProfileWriteFailure();
        text = held();
        EXPECT_NE(text.find("n=8\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("longer="), std::string::npos) << text;
    }
}

// What a write takes for a file half written in place, from what the readings found and when: a
// file gone, empty or shorter than the largest read since the last write, until the readings have
// found it just so for a check interval, whatever they found before; but never one gone from a
// folder that was not there before the write.
TEST(ProfileCutShort, AFileGoneEmptyOrShorterIsCutShortUntilFoundSoForAnInterval)
{
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::time_point() + 1h;
    const auto stamp = [](std::int64_t size, std::int64_t modifiedNs)
    {
        FileStamp found;
        found.inode = 7;
        found.mode = S_IFREG | 0600;
        found.size = size;
        found.modifiedNs = found.changedNs = modifiedNs;
        return found;
    };
    FileStamp gone;
    gone.error = ENOENT;
    const FileStamp whole = stamp(40, 1), empty = stamp(0, 2), shorter = stamp(11, 3),
                    emptiedAgain = stamp(0, 4);
    const FileStamp longer = stamp(60, 5), between = stamp(35, 6), lastRead = stamp(30, 7);
    FileStamp fifo = stamp(0, 8);
    fifo.mode = S_IFIFO | 0600;
    // Readings since `start`, the last of which found `last`; none where `last` is null.
    const auto readings =
        [&](const FileStamp* last, std::int64_t largest, std::chrono::milliseconds interval = 1s)
    {
        LastProfileReading found;
        found.read = last != nullptr;
        found.largestSize = largest;
        if (last)
            found.stamp = *last;
        found.stampSince = start;
        found.checkInterval = interval;
        return found;
    };
    struct
    {
        const char* what;
        LastProfileReading readings;
        FileStamp found;
        std::chrono::milliseconds after;
        bool cutShort;
        bool folderThere = true;
    } const cases[] = {
        {"no reading yet, a file that holds entries", readings(nullptr, 0), whole, 0ms, false},
        {"no reading yet, empty", readings(nullptr, 0), empty, 5s, true},
        {"no reading yet, gone", readings(nullptr, 0), gone, 5s, true},
        {"the start's reading empty", readings(&empty, 0), empty, 300ms, true},
        {"the start's reading empty, just short of an interval", readings(&empty, 0), empty, 999ms, true},
        {"the start's reading empty, found so for an interval", readings(&empty, 0), empty, 1s, false},
        {"the start's reading empty, emptied again since", readings(&empty, 0), emptiedAgain, 5s, true},
        {"the start's reading empty, written since", readings(&empty, 0), whole, 0ms, false},
        {"missing at a first start", readings(&gone, 0), gone, 300ms, true},
        {"missing at a first start, found so for an interval", readings(&gone, 0), gone, 1s, false},
        {"no regular file at the start, gone since", readings(&fifo, 0), gone, 5s, true},
        {"a whole reading, then empty", readings(&whole, 40), empty, 5s, true},
        {"a whole reading, then gone", readings(&whole, 40), gone, 5s, true},
        {"empty after a whole reading, found so for an interval", readings(&empty, 40), empty, 1s, false},
        {"gone after a whole reading, found so for an interval", readings(&gone, 40), gone, 1s, false},
        {"shorter than the largest reading", readings(&whole, 40), shorter, 5s, true},
        {"shorter, found so for an interval", readings(&shorter, 40), shorter, 1s, false},
        {"shorter than the largest, longer than the last reading", readings(&lastRead, 40), between, 5s,
         true},
        {"as long as the largest reading", readings(&lastRead, 40), whole, 0ms, false},
        {"longer than the largest reading", readings(&whole, 40), longer, 0ms, false},
        {"empty, reads looking at every read", readings(&empty, 0, 0ms), empty, 0ms, false},
        {"no reading yet, gone with its folder", readings(nullptr, 0), gone, 0ms, false, false},
        {"missing at a first start, no folder", readings(&gone, 0), gone, 0ms, false, false},
        {"a whole reading, then gone with its folder", readings(&whole, 40), gone, 0ms, false, false},
        {"no folder before the write, an empty file in it since", readings(&gone, 0), empty, 5s, true, false},
        {"no folder before the write, a shorter file in it since", readings(&whole, 40), shorter, 5s, true,
         false},
    };
    for (const auto& c : cases)
    {
        const std::int64_t size = c.found.error == 0 ? c.found.size : 0;
        EXPECT_EQ(LooksCutShort(c.readings, c.found, size, c.folderThere, start + c.after), c.cutShort)
            << c.what;
    }
}

// An editor saves the profile in place: it empties the file, and before it writes, the program starts
// and reads the file empty, and a press writes an entry. The write takes the file for one the editor
// writes until the readings have found it empty for a check interval: a save that ends within it is
// merged into, and one held past it takes the path the profile's writing documents: the file is
// taken for one left empty, the write's file takes its name, and the editor's write goes to the file
// it emptied, which no longer has one. A press after either writes what the file then holds.
TEST_F(Profile, AStartDuringAnEditorsSaveMergesASaveThatEndsWithinAnInterval)
{
    const std::filesystem::path file = ProfileFile();
    const std::string lock = file.string() + ".lock";
    const std::string editors = "[S]\nkeep=1\nouter=1\n";
    SetProfileCheckInterval(ProfileCheckInterval);
    // The editor's save begins, and the program starts and reads the file; the editor's handle.
    const auto startDuringTheSave = [&]
    {
        WriteBehindTheProgram(file, editors);
        const int editor = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(editor, 0);
        EXPECT_EQ(::ftruncate(editor, 0), 0);
        SetRegistryKey("Zel");
        EXPECT_EQ(GetProfileInt("S", "keep", 7), 7);
        return editor;
    };
    // The save ends; whether the file it went to still has the profile's name.
    const auto endTheSave = [&](int editor)
    {
        EXPECT_EQ(::pwrite(editor, editors.data(), editors.size(), 0), ssize_t(editors.size()));
        struct stat saved = {};
        EXPECT_EQ(::fstat(editor, &saved), 0);
        ::close(editor);
        return saved.st_nlink > 0;
    };

    {
        SCOPED_TRACE("the save ends while the write waits");
        // Where this thread was held past the interval before the save ended (the write had put its
        // file in place by then), the round is run again: only a write that does not wait for the
        // save fails every round.
        bool inTime = false;
        for (int round = 0; round < 5 && !inTime; ++round)
        {
            const int editor = startDuringTheSave();
            std::atomic<bool> returned{false};
            BOOL written = FALSE;
            std::string failure;
            std::thread press(
                [&]
                {
                    written = WriteProfileInt("S", "mine", 1);
                    failure = GetProfileWriteFailure();
                    returned.store(true);
                });
            EXPECT_TRUE(Eventually([&] { return returned.load() || std::filesystem::exists(lock); }));
            inTime = endTheSave(editor);
            press.join();
            if (inTime)
            {
                EXPECT_TRUE(written) << failure;
                EXPECT_EQ(ProfileText(), "[S]\nkeep=1\nmine=1\nouter=1\n");
            }
        }
        ASSERT_TRUE(inTime) << "the write did not wait for the save";
        ASSERT_TRUE(WriteProfileInt("S", "mine", 2)) << GetProfileWriteFailure();
        EXPECT_EQ(ProfileText(), "[S]\nkeep=1\nmine=2\nouter=1\n");
        EXPECT_EQ(GetProfileInt("S", "outer", 7), 1);
    }
    {
        SCOPED_TRACE("the save is held past the interval");
        const int editor = startDuringTheSave();
        EXPECT_TRUE(WriteProfileInt("S", "mine", 1)) << GetProfileWriteFailure();
        EXPECT_EQ(ProfileText(), "[S]\nmine=1\n");
        EXPECT_FALSE(endTheSave(editor));
        EXPECT_EQ(ProfileText(), "[S]\nmine=1\n");
        ASSERT_TRUE(WriteProfileInt("S", "mine", 2)) << GetProfileWriteFailure();
        EXPECT_EQ(ProfileText(), "[S]\nmine=2\n");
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

namespace
{
// Another program that edits the profile in place, as some editors save: it reads the file,
// truncates it and writes it back with its own entry counted up, once for each turn it is given, and
// tells each edit done. Before it truncates, it pauses for as long as it is told, as a busy machine
// may hold it. It notes in memory it shares with the test the values of the program's entry S/n it
// read, and those its edits wrote over: an edit truncates whatever file is at the path by then, which
// may be one the program put in place after the editor read the file.
class InPlaceEditor
{
public:
    // The program's values: of one length, as is the editor's count, so that no edit shortens the file.
    static constexpr int FirstValue = 100000;
    static constexpr int MaxValues = 1024;

    InPlaceEditor(const std::filesystem::path& file, std::chrono::milliseconds pauseBeforeWrite)
    {
        void* shared =
            ::mmap(nullptr, sizeof(Notes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        m_notes = new (shared) Notes{};
        m_editor = StartChild(m_turns, m_edits,
                              [&](int turns, int edits)
                              { Run(file.string(), pauseBeforeWrite, turns, edits, *m_notes); });
    }

    ~InPlaceEditor()
    {
        Finish();
        if (m_edits >= 0)
            ::close(m_edits);
        if (m_notes)
            ::munmap(m_notes, sizeof(Notes));
    }

    bool Started() const { return m_editor > 0; }

    void Edit() { ASSERT_EQ(::write(m_turns, "t", 1), 1); }

    // Waits for the next edit to be done.
    bool Edited()
    {
        pollfd edit = {m_edits, POLLIN, 0};
        char done = 0;
        return ::poll(&edit, 1, int(HangBoundMs)) == 1 && ::read(m_edits, &done, 1) == 1;
    }

    // Gives no more turns and waits for the editor to end: true when each of its edits went through.
    bool Finish()
    {
        if (m_turns >= 0)
            ::close(m_turns);
        m_turns = -1;
        if (m_editor <= 0)
            return false;
        int status = -1;
        const bool ended = ::waitpid(m_editor, &status, 0) == m_editor;
        m_editor = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // After Finish.
    bool Read(int value) const { return Noted(m_notes->read, value); }
    bool WroteOver(int value) const { return Noted(m_notes->wroteOver, value); }

private:
    struct Notes
    {
        bool read[MaxValues];
        bool wroteOver[MaxValues];
    };

    static bool Noted(const bool (&values)[MaxValues], int value)
    {
        return value >= FirstValue && value < FirstValue + MaxValues && values[value - FirstValue];
    }

    static void Note(bool (&values)[MaxValues], const char* text, std::size_t size)
    {
        const char* at = static_cast<const char*>(::memmem(text, size, "\nn=", 3));
        if (!at)
            return;
        const long value = std::strtol(at + 3, nullptr, 10);
        if (value >= FirstValue && value < FirstValue + MaxValues)
            values[value - FirstValue] = true;
    }

    [[noreturn]] static void Run(const std::string& path, std::chrono::milliseconds pause, int turns,
                                 int edits, Notes& notes)
    {
        static char text[1 << 16];
        static char edited[(1 << 16) + 32];
        static char before[1 << 16];
        int failed = 0;
        int count = 0;
        char turn = 0;
        while (::read(turns, &turn, 1) == 1)
        {
            struct stat readFile = {}, editedFile = {};
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t length = fd < 0 || ::fstat(fd, &readFile) != 0 ? -1 : ::read(fd, text, sizeof text);
            if (fd >= 0)
                ::close(fd);
            if (length < 0)
            {
                ++failed;
                continue;
            }
            // Its own entry changed, the rest as read.
            std::size_t size = std::size_t(length);
            Note(notes.read, text, size);
            const char* at = static_cast<const char*>(::memmem(text, size, "edits=", 6));
            if (at)
            {
                const std::size_t head = std::size_t(at - text);
                const char* end = static_cast<const char*>(std::memchr(at, '\n', size - head));
                const std::size_t tail = end ? std::size_t(text + size - end) : 0;
                std::memcpy(edited, text, head);
                const int number = std::snprintf(edited + head, 32, "edits=%06d", ++count);
                std::memcpy(edited + head + std::size_t(number), end ? end : text + size, tail);
                size = head + std::size_t(number) + tail;
            }
            else
                std::memcpy(edited, text, size);
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0 && ::fstat(fd, &editedFile) == 0 && editedFile.st_ino != readFile.st_ino)
            {
                const ssize_t held = ::pread(fd, before, sizeof before, 0);
                Note(notes.wroteOver, before, held > 0 ? std::size_t(held) : 0);
            }
            if (fd < 0 || ::ftruncate(fd, 0) != 0)
                ++failed;
            else
            {
                if (pause.count() > 0)
                    std::this_thread::sleep_for(pause);
                if (::pwrite(fd, edited, size, 0) != ssize_t(size))
                    ++failed;
            }
            if (fd >= 0)
                ::close(fd);
            if (::write(edits, "e", 1) != 1)
                ++failed;
        }
        ::_exit(failed == 0 ? 0 : 1);
    }

    Notes* m_notes = nullptr;
    pid_t m_editor = -1;
    int m_turns = -1;
    int m_edits = -1;
};

// Writes of the program racing edits in place by another program: the profile as the editor finds it
// before its first edit, and what the test checks once the editor has ended.
class EditRace : public Profile
{
protected:
    void SetUp() override
    {
        Profile::SetUp();
        for (int i = 0; i < 20; ++i)
            m_kept.push_back("entry" + std::to_string(i) + "=value " + std::to_string(i) + "\n");
        std::string original = "[Editor]\nedits=000000\n\n[Kept]\n";
        for (const std::string& entry : m_kept)
            original += entry;
        WriteBehindTheProgram(ProfileFile(), original +
                                                 "\n[S]\nn=" + std::to_string(InPlaceEditor::FirstValue) +
                                                 "\nuntouched=42\n");
        m_kept.push_back("untouched=42\n");
        SetRegistryKey("Zel");
        ASSERT_EQ(GetProfileInt("S", "untouched", 0), 42);
    }

    // Writes the value of S/n and notes whether it said it wrote it.
    bool Write(int value)
    {
        const bool written = WriteProfileInt("S", "n", value) != FALSE;
        m_written[value] = written;
        if (written)
            m_lastWritten = value;
        return written;
    }

    // Every entry neither changed is kept, and so is the editor's own. Each value of S/n the editor
    // found was written by a write that said so (one that failed put nothing in the file); the file
    // holds the last written unless an edit wrote over it.
    void CheckTheFile(const InPlaceEditor& editor)
    {
        const std::string text = ProfileText();
        std::string lost;
        for (const std::string& entry : m_kept)
            if (text.find("\n" + entry) == std::string::npos)
                lost += entry;
        EXPECT_EQ(lost, "") << text;
        EXPECT_NE(text.find("edits="), std::string::npos) << text;

        int notWritten = 0;
        for (const auto& [value, written] : m_written)
        {
            notWritten += written ? 0 : 1;
            EXPECT_TRUE(written || !(editor.Read(value) || editor.WroteOver(value))) << value;
        }
        SetRegistryKey("Zel");
        EXPECT_EQ(GetProfileInt("S", "untouched", 0), 42);
        EXPECT_EQ(GetProfileString("Kept", "entry19", ""), "value 19");
        const int last = GetProfileInt("S", "n", 0);
        EXPECT_TRUE(last == m_lastWritten || editor.WroteOver(m_lastWritten)) << last << " " << m_lastWritten;
        std::printf("%d of %zu writes failed\n", notWritten, m_written.size());
    }

private:
    std::vector<std::string> m_kept;
    std::map<int, bool> m_written;
    int m_lastWritten = InPlaceEditor::FirstValue;
};
} // namespace

// The editor edits once after each of the program's writes, so that each edit falls on the next
// write under way.
TEST_F(EditRace, WritesRacingAnEditInPlaceKeepTheEntriesNeitherChanged)
{
    constexpr int Rounds = 400;
    InPlaceEditor editor(ProfileFile(), std::chrono::milliseconds(0));
    ASSERT_TRUE(editor.Started());
    for (int round = 1; round <= Rounds; ++round)
    {
        Write(InPlaceEditor::FirstValue + round);
        editor.Edit();
    }
    EXPECT_TRUE(editor.Finish());
    CheckTheFile(editor);
}

// The same on a loaded machine: the editor is held between its truncate and its write for longer
// than a write waits for a file that looks cut short. Each round a write races an edit, and once the
// edit is done, a write finds the file whole and writes.
TEST_F(EditRace, WritesRacingASlowEditInPlaceKeepTheEntriesNeitherChanged)
{
    constexpr int Rounds = 10;
    InPlaceEditor editor(ProfileFile(), std::chrono::milliseconds(300));
    ASSERT_TRUE(editor.Started());
    for (int round = 1; round <= Rounds; ++round)
    {
        editor.Edit();
        Write(InPlaceEditor::FirstValue + 2 * round - 1);
        ASSERT_TRUE(editor.Edited());
        EXPECT_TRUE(Write(InPlaceEditor::FirstValue + 2 * round)) << "after edit " << round;
    }
    EXPECT_TRUE(editor.Finish());
    CheckTheFile(editor);
}
