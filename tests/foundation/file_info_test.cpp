/*
 * Tests how CFileInfo and CFileInfoArray record a file's name, size and times, and how
 * DirectoryOfPath, the storage path texts and DeletePath behave. The fixture comes from
 * TempDrivesTest, which maps "d:" paths onto a temporary folder: OnDrive turns the rest of a path
 * into the real location, and WriteFile creates a file there. Times are set with utimensat so they
 * can be compared to the second. AddPath returns the index of the new entry, or -1 if nothing was
 * added.
 */
#include "foundation/FileInfo.h"
#include "foundation/StoragePaths.h"

#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace
{
class FileInfo : public TempDrivesTest
{
protected:
    // times[0] is the access time and times[1] the modification time. Nanoseconds are zero, so
    // whole-second values compare exactly. A flag of 0 follows symbolic links.
    void SetTimes(const std::string& rest, std::int64_t access, std::int64_t write) const
    {
        const timespec times[2] = {{static_cast<time_t>(access), 0}, {static_cast<time_t>(write), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, OnDrive(rest).c_str(), times, 0), 0);
    }
};

using StoragePaths = FileInfo;

// An info source with fixed values, used to check that Add copies them rather than keeping a
// reference to the source.
class FixedInfo : public CFileInfoArray::CFileInfoBase
{
public:
    const std::string& GetName() const override { return name; }
    const CTime& GetCreationTime() const override { return created; }
    const CTime& GetLastAccessTime() const override { return accessed; }
    const CTime& GetLastWriteTime() const override { return written; }
    const std::uint64_t& GetSize() const override { return size; }

    std::string name = "d:/fixed.txt";
    CTime created{100}, accessed{200}, written{300};
    std::uint64_t size = 12;
};
} // namespace

TEST(DirectoryOfPath, EndsAtTheLastSeparatorOfEitherKind)
{
    const struct
    {
        std::string path;
        std::string directory;
    } cases[] = {
        {"d:/history.zel", "d:/"},
        {"a\\b/c", "a\\b/"},
        {"a/b\\c", "a/b\\"},
        {"d:\\data\\", "d:\\data\\"},
        {"history.zel", "history.zel"},
        {"", ""},
    };
    // The result ends at the last slash or backslash. A path with no separator, or an empty one,
    // comes back unchanged, as "history.zel" shows.
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryOfPath(c.path), c.directory) << c.path;
}

TEST_F(FileInfo, AddPathRecordsNameSizeAndTimesOfAFile)
{
    WriteFile("Scribent.exe", std::string(1234, 'x'));
    SetTimes("Scribent.exe", 1500000000, 1600000000);

    CFileInfoArray list;
    ASSERT_EQ(list.AddPath("d:/Scribent.exe"), 0);
    const CFileInfo& entry = list.GetAt(0);
    EXPECT_EQ(entry.GetName(), "d:/Scribent.exe");
    EXPECT_EQ(entry.GetSize(), 1234u);
    EXPECT_EQ(entry.GetLastAccessTime().GetTime(), 1500000000);
    EXPECT_EQ(entry.GetLastWriteTime().GetTime(), 1600000000);
    EXPECT_EQ(list.GetLastWriteTime(0).GetTime(), 1600000000);
    // The creation time cannot be set here, so the test only checks that one was read.
    EXPECT_GT(entry.GetCreationTime().GetTime(), 0);
}

TEST_F(FileInfo, AddPathNamesTheFirstMatchOfAPatternInTheProgramsCodePage)
{
    // The é is stored on disk as the UTF-8 bytes C3 A9 and is expected back as the single byte E9.
    // The pattern matches only .log, so notes.txt is skipped. The reported name keeps the
    // backslashes of the pattern.
    WriteFile("logs/caf\xC3\xA9.log", "");
    WriteFile("logs/notes.txt", "");
    CFileInfoArray list;
    EXPECT_EQ(list.AddPath("d:\\logs\\*.log"), 0);
    EXPECT_EQ(list.GetAt(0).GetName(), "d:\\logs\\caf\xE9.log");
    // A name given with the single-byte é still finds the UTF-8 file on disk.
    EXPECT_EQ(list.AddPath("d:/logs/caf\xE9.log"), 1);
    EXPECT_EQ(list.GetAt(1).GetName(), "d:/logs/caf\xE9.log");
}

TEST_F(FileInfo, SizeCombinesBothHalves)
{
    // A sparse file: five gibibytes of size without the disk space.
    fs::create_directories(OnDrive(""));
    std::ofstream(OnDrive("big.bin")).close();
    // 5 << 30 is 5368709120 bytes, which does not fit in 32 bits. The size must therefore be built
    // from its high and low halves.
    fs::resize_file(OnDrive("big.bin"), 5ull << 30);
    CFileInfoArray list;
    ASSERT_EQ(list.AddPath("d:/big.bin"), 0);
    EXPECT_EQ(list.GetAt(0).GetSize(), 5ull << 30);
}

TEST_F(FileInfo, MissingFileAddsNothingAndOutOfRangeGivesEmptyValues)
{
    WriteFile("one.txt", "1");
    SetTimes("one.txt", 1500000000, 1600000000);
    CFileInfoArray list;
    EXPECT_EQ(list.AddPath("d:/missing.txt"), -1);
    EXPECT_EQ(list.AddPath("d:/*.zel"), -1);
    // The entry gets index 0, which shows that neither failed call appended an entry.
    EXPECT_EQ(list.AddPath("d:/one.txt"), 0) << "the failed paths added nothing";

    EXPECT_EQ(list.GetLastWriteTime(1).GetTime(), 0);
    // Both index 1 and the largest unsigned index are out of range. They give a zero time, and
    // GetAt gives a record with an empty name, zero size and zero time.
    EXPECT_EQ(list.GetLastWriteTime(~0u).GetTime(), 0);
    const CFileInfo& none = list.GetAt(1);
    EXPECT_EQ(none.GetName(), "");
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_EQ(none.GetLastWriteTime().GetTime(), 0);
}

TEST_F(FileInfo, FailedReadLeavesTheRecordAsItWas)
{
    WriteFile("one.txt", "1");
    CFileInfo info;
    ASSERT_TRUE(info.ReadFromPath("d:/one.txt"));
    // A failed read keeps the name and size read before it.
    EXPECT_FALSE(info.ReadFromPath("d:/missing.txt"));
    EXPECT_EQ(info.GetName(), "d:/one.txt");
    EXPECT_EQ(info.GetSize(), 1u);
}

TEST(FileInfoArray, AddKeepsItsOwnCopyOfAnyInfo)
{
    FixedInfo source;
    CFileInfoArray list;
    // Each Add returns the new index. Changes made to the source afterwards must not reach the
    // stored copies.
    EXPECT_EQ(list.Add(source), 0);
    EXPECT_EQ(list.Add(source), 1);
    source.name = "changed";
    source.written = CTime(999);

    const CFileInfo& copy = list.GetAt(0);
    EXPECT_EQ(copy.GetName(), "d:/fixed.txt");
    EXPECT_EQ(copy.GetCreationTime().GetTime(), 100);
    EXPECT_EQ(copy.GetLastAccessTime().GetTime(), 200);
    EXPECT_EQ(copy.GetLastWriteTime().GetTime(), 300);
    EXPECT_EQ(copy.GetSize(), 12u);
    EXPECT_EQ(list.GetLastWriteTime(1).GetTime(), 300);
}

TEST(StoragePathTexts, AreBuiltFromTheRootAndTheSeparator)
{
    EXPECT_EQ(PathSeparator, "/");
    EXPECT_EQ(GetStorageRoot(), "d:");
    EXPECT_EQ(GetDataDirectoryName(), "data");
    EXPECT_EQ(GetDataDirectory(), "d:/data");
    EXPECT_EQ(GetHistoryFilePath(), "d:/history.zel");
    EXPECT_EQ(GetCalibLogFilePath(), "d:/CalibLog.zel");
}

TEST_F(StoragePaths, DeletePathRemovesAFolderWithItsContentsOrAFile)
{
    WriteFile("data/2019/r1.txt", "1");
    WriteFile("data/r2.txt", "2");
    WriteFile("history.zel", "h");
    EXPECT_TRUE(DeletePath(GetDataDirectory()));
    EXPECT_FALSE(fs::exists(OnDrive("data")));
    // Backslash separators are accepted as well as slashes.
    EXPECT_TRUE(DeletePath("d:\\history.zel"));
    EXPECT_FALSE(fs::exists(OnDrive("history.zel")));
    EXPECT_TRUE(fs::exists(OnDrive(""))) << "the drive itself stays";
}

TEST_F(StoragePaths, DeletePathFailsOnMissingEmptyOrOverlongPaths)
{
    EXPECT_FALSE(DeletePath(GetHistoryFilePath()));
    EXPECT_FALSE(DeletePath(""));

    // Existing folders named by paths of 260 and 261 characters: only the first is passed on.
    // Two parts each, since one name may not pass 255 bytes.
    const std::string at260 = std::string(128, 'a') + "/" + std::string(128, 'a');
    // "d:/" plus 128, a slash and 128 characters makes 260. The second path has 261 characters and
    // must be refused while its folder still exists.
    const std::string at261 = std::string(128, 'b') + "/" + std::string(129, 'b');
    fs::create_directories(OnDrive(at260));
    fs::create_directories(OnDrive(at261));
    ASSERT_EQ(("d:/" + at260).size(), 260u);
    EXPECT_FALSE(DeletePath("d:/" + at261));
    EXPECT_TRUE(fs::exists(OnDrive(at261)));
    EXPECT_TRUE(DeletePath("d:/" + at260));
    EXPECT_FALSE(fs::exists(OnDrive(at260)));
}

TEST_F(StoragePaths, DeletePathTakesOnlyTheTextBeforeANul)
{
    WriteFile("keep.zel", "k");
    // Only the text before the NUL counts. The first string is 12 characters with nothing before
    // the NUL, so it is empty. The second is 19 characters and names only "d:/gone", which does
    // not exist. keep.zel must therefore survive both calls.
    EXPECT_FALSE(DeletePath(std::string("\0d:/keep.zel", 12)));
    EXPECT_FALSE(DeletePath(std::string("d:/gone\0d:/keep.zel", 19)));
    EXPECT_TRUE(fs::exists(OnDrive("keep.zel")));
}
