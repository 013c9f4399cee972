/*
 * Exercises the platform layer that lets Windows-style file, shell, code-page and time calls act
 * on a POSIX system. Tests under the PlatformFiles fixture work on a temporary drive root (m_root,
 * OnDrive, WriteFile). They check that program paths such as "d:/x" map under that root, that
 * FindFirstFileA and SHFileOperationA act on the mapped files, and that CRegularFile and
 * CAppendFile open files, report failures and own their descriptors. The helpers below turn Unix
 * seconds into FILETIME ticks and set a file's times, so search results can be compared exactly.
 * The remaining tests cover CP1252/UTF-8 conversion and CTime's range, zones and formatting.
 */
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/Time.h"

#include "tests/tools/HangWatch.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Adds nothing to TempDrivesTest; the tests use its temporary drive root and its file helpers.
class PlatformFiles : public TempDrivesTest
{
protected:
};

// Joins the two 32-bit halves into one count so FILETIMEs compare as plain numbers; high 1 and low
// 0 give 4294967296.
std::uint64_t Ticks(const FILETIME& ft)
{
    return (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FileTimeOf(std::int64_t unixSeconds)
{
    // FILETIME counts 100-nanosecond ticks from 1601, which is 11644473600 seconds before 1970;
    // 1600000000 seconds gives 13244473600 * 10^7 = 132444736000000000 ticks, and -100000 still
    // gives a positive count.
    const std::uint64_t ticks = std::uint64_t(unixSeconds + 11644473600) * 10000000;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

void SetTimes(const fs::path& file, std::int64_t access, std::int64_t write)
{
    // utimensat takes the access time first, then the write time; flag 0 follows a link to its
    // target.
    const timespec times[2] = {{static_cast<time_t>(access), 0}, {static_cast<time_t>(write), 0}};
    // A failed ASSERT in this void helper ends only the helper, so the calling test goes on.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}
} // namespace

TEST_F(PlatformFiles, MapProgramPathPutsDrivesUnderTheDrivesFolder)
{
    // A drive letter becomes a lower-case folder under m_root and backslashes become slashes;
    // "c:notes" lands under the drive's root; the CP1252 bytes E9 and 80 come out as UTF-8 é and
    // €; a path without a drive passes through unchanged.
    const struct
    {
        std::string program;
        fs::path expected;
    } cases[] = {
        {"d:/history.zel", m_root / "d" / "history.zel"},
        {"D:\\data\\x.txt", m_root / "d" / "data" / "x.txt"},
        {"d:", m_root / "d"},
        {"d:/", m_root / "d"},
        {"c:notes", m_root / "c" / "notes"},
        {"d:/caf\xE9 \x80.txt", m_root / "d" / "caf\xC3\xA9 \xE2\x82\xAC.txt"},
        {"relative\\file.txt", "relative/file.txt"},
        {"/var/x", "/var/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapProgramPath(c.program), c.expected) << c.program;
    // A drive behaves as present: its folder exists once a path on it is used.
    EXPECT_TRUE(fs::is_directory(m_root / "c"));
}

TEST(Drives, UserStateFolderIsXdgStateHomeElseUnderHome)
{
    // Saves both variables so the test can put them back at the end; an empty optional means the
    // variable was unset, not empty.
    std::optional<std::string> oldHome, oldState;
    if (const char* value = std::getenv("HOME"))
        oldHome = value;
    if (const char* value = std::getenv("XDG_STATE_HOME"))
        oldState = value;

    // A fixed HOME makes the fallback folder predictable.
    setenv("HOME", "/home/vet", 1);
    // Only an absolute XDG_STATE_HOME is taken as is; unset, empty or relative falls back to
    // HOME's .local/state.
    const struct
    {
        const char* state; // null: not set
        fs::path expected;
    } cases[] = {
        {"/srv/state", "/srv/state"},
        {nullptr, "/home/vet/.local/state"},
        {"", "/home/vet/.local/state"},
        {"relative/state", "/home/vet/.local/state"},
    };
    for (const auto& c : cases)
    {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(UserStateFolder(), c.expected) << (c.state ? c.state : "unset");
    }

    // EXPECT failures above are not fatal, so this restore always runs; variables that were unset
    // are unset again rather than set to empty.
    for (const auto& [name, value] : {std::pair{"HOME", oldHome}, std::pair{"XDG_STATE_HOME", oldState}})
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
}

TEST_F(PlatformFiles, FindFirstFileDescribesAFile)
{
    // The name is stored on disk in UTF-8, while the search below asks for it with the CP1252 byte
    // E9.
    WriteFile("caf\xC3\xA9.txt", "12345");
    // The access and write times differ so that a swap of the two fields would show.
    SetTimes(OnDrive("caf\xC3\xA9.txt"), 1500000000, 1600000000);
    fs::create_directories(OnDrive("data"));

    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("d:\\caf\xE9.txt", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The result is filled in by FindFirstFileA itself, so the handle can be closed before the
    // fields are checked.
    EXPECT_EQ(FindClose(search), TRUE);
    EXPECT_STREQ(data.cFileName, "caf\xE9.txt"); // back in the program's code page
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(Ticks(data.ftLastWriteTime), Ticks(FileTimeOf(1600000000)));
    EXPECT_EQ(Ticks(data.ftLastAccessTime), Ticks(FileTimeOf(1500000000)));
    // The creation time cannot be chosen here, so it is only checked to be set.
    EXPECT_NE(Ticks(data.ftCreationTime), 0u);

    // Without a wildcard, a folder is found by its own name and reported as a directory.
    search = FindFirstFileA("d:/data", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(PlatformFiles, FindFirstFileMatchesWildcardsInTheLastPart)
{
    // Each file has its own extension, so each pattern below matches at most one name.
    WriteFile("logs/a.log", "");
    WriteFile("logs/b.txt", "");
    WriteFile("logs/c1.dat", "");

    // Wildcards * and ? match within the last part; a missing folder or a missing plain name gives
    // INVALID_HANDLE_VALUE.
    const struct
    {
        const char* pattern;
        const char* found; // nullptr: no match
    } cases[] = {
        {"d:/logs/*.txt", "b.txt"},    {"d:\\logs\\c?.dat", "c1.dat"}, {"d:/logs/*.zel", nullptr},
        {"d:/missing/*.txt", nullptr}, {"d:/missing.txt", nullptr},
    };
    for (const auto& c : cases)
    {
        WIN32_FIND_DATAA data;
        const HANDLE search = FindFirstFileA(c.pattern, &data);
        if (!c.found)
        {
            // A failed search returns no handle, so there is nothing to close.
            EXPECT_EQ(search, INVALID_HANDLE_VALUE) << c.pattern;
            continue;
        }
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.pattern;
        EXPECT_STREQ(data.cFileName, c.found) << c.pattern;
        FindClose(search);
    }
    // Closing the invalid handle is reported as a failure.
    EXPECT_EQ(FindClose(INVALID_HANDLE_VALUE), FALSE);
}

TEST_F(PlatformFiles, FindFirstFileWithABarePatternSearchesTheCurrentFolder)
{
    WriteFile("here/only.zel", "");
    // The working folder is restored before the ASSERT, so a failure cannot leave the process
    // inside the temporary drive.
    const fs::path previous = fs::current_path();
    fs::current_path(OnDrive("here"));
    WIN32_FIND_DATAA data;
    // A pattern without drive or folder is resolved against the current folder.
    const HANDLE search = FindFirstFileA("*.zel", &data);
    fs::current_path(previous);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "only.zel");
    FindClose(search);
}

TEST_F(PlatformFiles, ShellDeleteRemovesEveryListedNameWithItsContents)
{
    WriteFile("data/sub/r.txt", "x");
    WriteFile("history.zel", "y");
    WriteFile("keep.zel", "z");
    // pFrom is a list ended by an empty name; the literal adds the final NUL after the explicit
    // one. The two entries mix separators, and "data" holds a subfolder that must go with it.
    const char names[] = "d:\\data\0d:/history.zel\0";
    SHFILEOPSTRUCTA operation;
    operation.wFunc = FO_DELETE;
    operation.pFrom = names;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // Zero means every listed name was removed.
    EXPECT_EQ(SHFileOperationA(&operation), 0);
    EXPECT_FALSE(fs::exists(OnDrive("data")));
    EXPECT_FALSE(fs::exists(OnDrive("history.zel")));
    EXPECT_TRUE(fs::exists(OnDrive("keep.zel")));
}

TEST_F(PlatformFiles, ShellDeleteFailsOnAMissingNameOrAnotherOperation)
{
    WriteFile("keep.zel", "z");
    SHFILEOPSTRUCTA operation;
    operation.wFunc = FO_DELETE;
    // The literal again ends with two NULs; a name that does not exist makes the call fail.
    operation.pFrom = "d:/gone.zel\0";
    EXPECT_NE(SHFileOperationA(&operation), 0);

    // Any operation other than FO_DELETE is refused and leaves the file in place.
    operation.wFunc = FO_DELETE + 1;
    operation.pFrom = "d:/keep.zel\0";
    EXPECT_NE(SHFileOperationA(&operation), 0);
    EXPECT_TRUE(fs::exists(OnDrive("keep.zel")));
    // A null operation is refused as well.
    EXPECT_NE(SHFileOperationA(nullptr), 0);
}

// The one way a state file is opened: whatever stands at the path, it answers at once (a FIFO
// without a writer, or without a reader, is never waited on), opens only a regular file, and says
// what it found. A link answers as what it leads to.
TEST_F(PlatformFiles, ARegularFileOpensAnythingElseIsToldAndNothingIsWaitedOn)
{
    const fs::path folder = OnDrive("state");
    fs::create_directories(folder);
    // Creates the named kind at path and reports whether that worked; "nothing" and a regular file
    // always report true.
    const auto make = [&](const fs::path& path, const std::string& kind)
    {
        if (kind == "a regular file")
            std::ofstream(path, std::ios::binary) << "abc";
        else if (kind == "a FIFO")
            return MakeFifoAt(path);
        else if (kind == "a folder")
            return MakeFolderAt(path);
        else if (kind == "a socket")
            return MakeSocketFileAt(path);
        return true;
    };
    // read is what CRegularFile reports when opened read-only; failure and error are the text and
    // errno expected from a failed open.
    struct Case
    {
        std::string kind;
        // Where the path is not made in the folder: a device, or a path through a file.
        fs::path path;
        eFileOpen read;
        // Opened to write, made where missing, as a journal's file is.
        eFileOpen written;
        std::string failure;
        int error;
    };
    // Prefix of the failure text for anything that exists but is no regular file.
    const std::string noRegularFile = "it is no regular file but ";
    const std::vector<Case> kinds = {
        {"nothing", {}, eFileOpen::Missing, eFileOpen::Opened, "No such file or directory", ENOENT},
        {"a regular file", {}, eFileOpen::Opened, eFileOpen::Opened, "", 0},
        {"a FIFO", {}, eFileOpen::NotRegular, eFileOpen::NotRegular, noRegularFile + "a FIFO", 0},
        {"a folder", {}, eFileOpen::NotRegular, eFileOpen::NotRegular, noRegularFile + "a folder", 0},
        {"a socket", {}, eFileOpen::NotRegular, eFileOpen::NotRegular, noRegularFile + "a socket", 0},
        {"a device", "/dev/null", eFileOpen::NotRegular, eFileOpen::NotRegular, noRegularFile + "a device",
         0},
        {"a path through a file", folder / "through" / "file", eFileOpen::Refused, eFileOpen::Refused,
         "Not a directory", ENOTDIR},
    };
    // "through" is a regular file, so a path that goes on past it fails with ENOTDIR.
    std::ofstream(folder / "through") << "x";
    std::vector<Case> cases;
    for (const Case& kind : kinds)
    {
        // Each of its own, since an open to write changes what it finds.
        const auto place = [&](const std::string& name)
        {
            // The device and the path through a file are fixed, so both the plain case and the
            // link's target use them.
            if (!kind.path.empty())
                return kind.path;
            // cases.size() keeps names unique: kind k is placed when 2k cases exist, so the third
            // kind uses plain-4, target-4 and link-4.
            const fs::path path = folder / (name + std::to_string(cases.size()));
            EXPECT_TRUE(make(path, kind.kind)) << kind.kind;
            return path;
        };
        Case made = kind;
        made.path = place("plain-");
        Case linked = kind;
        linked.kind = "a link to " + kind.kind;
        linked.path = folder / ("link-" + std::to_string(cases.size()));
        // A link to "nothing" is left dangling: read reports Missing, and an open to write creates
        // the target through it.
        ASSERT_EQ(::symlink(place("target-").c_str(), linked.path.c_str()), 0);
        cases.push_back(made);
        cases.push_back(linked);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // The type as lstat sees it, so a failed open can be shown to leave the path as it was.
        const fs::file_type before = fs::symlink_status(c.path).type();
        {
            CRegularFile file;
            EXPECT_EQ(
                UnlessHung("an open to read " + c.kind, [&] { return file.Open(c.path.string(), O_RDONLY); }),
                c.read);
            EXPECT_EQ(file.Outcome(), c.read);
            // IsOpen holds only for the Opened outcome.
            EXPECT_EQ(file.IsOpen(), c.read == eFileOpen::Opened);
            EXPECT_EQ(file.Failure(), c.failure);
            EXPECT_EQ(file.Error(), c.error);
            if (file.IsOpen())
            {
                // As a plain open gives it: reads wait for the disk, and no program started keeps it.
                EXPECT_EQ(::fcntl(file.Fd(), F_GETFL) & O_NONBLOCK, 0);
                EXPECT_NE(::fcntl(file.Fd(), F_GETFD) & FD_CLOEXEC, 0);
                // Three bytes, from the "abc" written by make.
                EXPECT_EQ(file.Status().st_size, 3);
                std::string text;
                EXPECT_TRUE(ReadAll(file.Fd(), text));
                EXPECT_EQ(text, "abc");
            }
        }
        {
            // Open's true asks for the file to be made where missing; it returns whether the file
            // opened.
            CAppendFile file;
            std::string failure;
            EXPECT_EQ(UnlessHung("an open to write " + c.kind,
                                 [&] { return file.Open(c.path.string(), true, failure); }),
                      c.written == eFileOpen::Opened);
            EXPECT_EQ(file.Outcome(), c.written);
            // The failure text is checked only for a failed open; an opened file must also take an
            // append.
            if (c.written != eFileOpen::Opened)
                EXPECT_EQ(failure, c.failure);
            else
                EXPECT_TRUE(file.Append("de", failure)) << failure;
        }
        // Nothing else is made or taken away; the file written is the one a link leads to.
        if (c.written == eFileOpen::Opened)
        {
            // fs::status follows links, so a link case checks that its target became the regular
            // file written.
            EXPECT_EQ(fs::status(c.path).type(), fs::file_type::regular);
            // Even the file that held "abc" reads "de" afterwards, so an open to write keeps none
            // of the old text.
            EXPECT_EQ(FileText(c.path), "de");
        }
        else
            EXPECT_EQ(fs::symlink_status(c.path).type(), before);
    }
}

// The descriptor is the file's own: it goes with the file, or with whoever it was handed to.
TEST_F(PlatformFiles, ARegularFileClosesItsDescriptorUnlessHandedOver)
{
    WriteFile("state.txt", "x");
    const std::string path = OnDrive("state.txt").string();
    int kept = -1;
    int closed = -1;
    {
        // Two descriptors on one file: one to hand away, one to move.
        CRegularFile handed(path, O_RDONLY);
        CRegularFile owned(path, O_RDONLY);
        ASSERT_TRUE(handed.IsOpen());
        ASSERT_TRUE(owned.IsOpen());
        // The move leaves the source without a descriptor.
        CRegularFile moved = std::move(owned);
        EXPECT_FALSE(owned.IsOpen());
        // The number is kept so that, after the scope, the descriptor can be shown closed.
        closed = moved.Fd();
        // Release hands over the descriptor; the object then no longer closes it.
        kept = handed.Release();
        EXPECT_FALSE(handed.IsOpen());
    }
    // F_GETFD fails on a closed descriptor.
    EXPECT_EQ(::fcntl(closed, F_GETFD), -1);
    EXPECT_NE(::fcntl(kept, F_GETFD), -1);
    ::close(kept);
}

// A journal's file tells why a write failed: on a full disk (or at the file's size bound) what takes
// no new room still goes, and the journal goes on marking in place; on a disk turned read-only or
// failing nothing may. The fault tests set stands in for such a disk alike.
TEST_F(PlatformFiles, AnAppendFileTellsAFullDiskFromOneThatTakesNoWrite)
{
    const struct
    {
        const char* what;
        // The errno a CAppendFileFault fails writes with; 0 for a real size bound.
        int fault;
        // The errno the failed append must report through Error() and strerror.
        int error;
    } cases[] = {
        {"a file at its size bound", 0, EFBIG},
        {"a full disk", ENOSPC, ENOSPC},
        {"a read-only file system", EROFS, EROFS},
        {"an I/O error", EIO, EIO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile("journal", "");
        const std::string path = OnDrive("journal").string();
        CAppendFile file;
        std::string failure;
        ASSERT_TRUE(file.Open(path, true, failure)) << failure;
        ASSERT_TRUE(file.Append("ab", failure)) << failure;
        // Full cases (the size bound, a full disk) must still allow writes that take no new room:
        // "ab" becomes "Xb" and then "Xbcd"; the others stay "ab" and end as "abcd".
        const bool full = IsFullDiskError(c.error);
        {
            // The limit or fault lives only in this block; once they are destroyed, the file
            // writes normally again.
            std::optional<FileSizeLimit> limit;
            std::optional<CAppendFileFault> fault;
            if (c.fault != 0)
                fault.emplace(c.fault);
            else
                limit.emplace(2);
            EXPECT_FALSE(file.Append("cd", failure));
            EXPECT_EQ(file.Error(), c.error);
            EXPECT_EQ(failure, std::strerror(c.error));
            // Writing inside the file, syncing and truncating to the current size take no new
            // room, so they succeed only in the full cases.
            EXPECT_EQ(file.WriteAt(0, "X", failure), full);
            EXPECT_EQ(file.Sync(failure), full);
            EXPECT_EQ(file.TruncateTo(2, failure), full);
            // Error still reports the first failure after the later calls.
            EXPECT_EQ(file.Error(), c.error);
        }
        // The fault is gone, so the same file takes the append and the sync.
        EXPECT_TRUE(file.Append("cd", failure)) << failure;
        EXPECT_TRUE(file.Sync(failure)) << failure;
        EXPECT_EQ(FileText(path), std::string(full ? "Xb" : "ab") + "cd");
    }
}

TEST(CodePage, EveryByteSurvivesTheTripThroughUnicode)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    // Every byte from 1 to 255, including the 0x80–0x9F range where CP1252 differs from Latin-1,
    // comes back unchanged after a trip through UTF-8.
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(CodePage, ConvertsTheBytesThatDifferFromLatin1AndMarksWhatItCannot)
{
    const struct
    {
        std::string utf8;
        std::string cp1252;
    } cases[] = {
        {"\xE2\x82\xAC", "\x80"},  // euro sign
        {"\xC5\xA0", "\x8A"},      // S caron
        {"\xC3\xA9", "\xE9"},      // e acute, the same code as Latin-1
        {"\xE4\xB8\xAD", "?"},     // a code point the page lacks
        {"\xF0\x9F\x98\x80", "?"}, // outside the basic plane
        {"a\xC3", "a?"},           // cut off at the end
        {"\xC3(", "?("},           // a broken sequence
        {"\xFF", "?"},             // no UTF-8 lead byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    // 0x80 becomes U+20AC (E2 82 AC) and 0x9F becomes U+0178 (C5 B8).
    EXPECT_EQ(Cp1252ToUtf8("\x80\x9F"), "\xE2\x82\xAC\xC5\xB8");
}

TEST(Time, FromLocalRejectsFieldsOutOfRangeAndLeavesTheTime)
{
    // UTC makes each expected value an exact second count, whatever the machine's zone.
    ScopedTimeZone utc("UTC");
    const struct
    {
        // Rejected: a year before 1900, month 0 or 13, day 0 or 32, hour 24 or -1, minute or
        // second 60, the last second before 1970 (which is -1) and the year 3001.
        int y, mo, d, h, mi, s;
    } rejected[] = {
        {1899, 12, 31, 12, 0, 0}, {2020, 0, 1, 0, 0, 0},      {2020, 13, 1, 0, 0, 0}, {2020, 1, 0, 0, 0, 0},
        {2020, 1, 32, 0, 0, 0},   {2020, 1, 1, 24, 0, 0},     {2020, 1, 1, -1, 0, 0}, {2020, 1, 1, 0, 60, 0},
        {2020, 1, 1, 0, 0, 60},   {1969, 12, 31, 23, 59, 59}, {3001, 1, 1, 0, 0, 0},
    };
    for (const auto& r : rejected)
    {
        // Preset to 42 so each rejection can be shown to leave the output untouched.
        CTime out(42);
        EXPECT_FALSE(CTime::FromLocal(r.y, r.mo, r.d, r.h, r.mi, r.s, out))
            << r.y << "-" << r.mo << "-" << r.d;
        EXPECT_EQ(out.GetTime(), 42);
    }
    CTime out;
    ASSERT_TRUE(CTime::FromLocal(3000, 12, 31, 23, 59, 59, out));
    // The last second of 3000 in UTC; one second more is 3001 and is rejected.
    EXPECT_EQ(out.GetTime(), 32535215999);
    // Day 31 passes the range check, and February 31 2019 rolls over to March 3: 1546300800 for
    // January 1 plus 61 days plus 12 hours gives 1551614400.
    ASSERT_TRUE(CTime::FromLocal(2019, 2, 31, 12, 0, 0, out)); // runs into March
    EXPECT_EQ(out.GetTime(), 1551614400);
}

TEST(Time, FromLocalFollowsTheZoneAndItsDaylightSaving)
{
    // Skipped where the system has no zone data to test daylight saving against.
    if (!fs::exists("/usr/share/zoneinfo/Europe/Copenhagen"))
        GTEST_SKIP() << "time zone Europe/Copenhagen is not installed";
    ScopedTimeZone copenhagen("Europe/Copenhagen");
    CTime summer, winter;
    ASSERT_TRUE(CTime::FromLocal(2020, 7, 1, 12, 0, 0, summer));
    ASSERT_TRUE(CTime::FromLocal(2020, 1, 1, 12, 0, 0, winter));
    EXPECT_EQ(summer.GetTime(), 1593597600); // 10:00 UTC
    EXPECT_EQ(winter.GetTime(), 1577876400); // 11:00 UTC
    std::tm tm{};
    // Converting back in the same zone restores the local hour.
    ASSERT_TRUE(summer.GetLocalTm(tm));
    EXPECT_EQ(tm.tm_hour, 12);
}

TEST(Time, FromFileTimeKeepsTheSecondsAndDropsTimesBefore1900)
{
    ScopedTimeZone utc("UTC");
    // A FILETIME from FileTimeOf gives back the same Unix seconds.
    EXPECT_EQ(CTime::FromFileTime(FileTimeOf(1600000000)).GetTime(), 1600000000);
    EXPECT_EQ(CTime::FromFileTime(FileTimeOf(-100000)).GetTime(), -100000); // 1969 is still after 1900
    EXPECT_EQ(CTime::FromFileTime(FILETIME{}).GetTime(), 0);                // 1601
}

TEST(Time, LocalFormIsLimitedTo1970UpToTheYear3000)
{
    ScopedTimeZone utc("UTC");
    std::tm tm{};
    // The local form is refused for -1 (before 1970) and for 32535216000 (the first second of
    // 3001).
    EXPECT_FALSE(CTime(-1).GetLocalTm(tm));
    EXPECT_FALSE(CTime(32535216000).GetLocalTm(tm));
    ASSERT_TRUE(CTime(32535215999).GetLocalTm(tm));
    EXPECT_EQ(tm.tm_year + 1900, 3000);
}

TEST(Time, FormatTimeCGivesEmptyTextWhenTheBufferIsTooSmall)
{
    // tm_year 120 is 2020 and hour 13 formats as PM.
    std::tm tm{};
    tm.tm_year = 120;
    tm.tm_mday = 1;
    tm.tm_hour = 13;
    // "2020 PM" is 7 characters and needs 8 with its terminating NUL; a buffer of 7 gives empty
    // text rather than a cut-off string.
    EXPECT_EQ(FormatTimeC("%Y %p", tm, 8), "2020 PM");
    EXPECT_EQ(FormatTimeC("%Y %p", tm, 7), "");
}
