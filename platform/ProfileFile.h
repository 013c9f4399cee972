#pragma once
// What the reading of the profile (Profile.cpp) and its writing (ProfileWrite.cpp) share: where the
// profile's file lies, what its status tells, and what the readings tell a write about the file it
// merges into. For platform/ only.
#include <QString>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>

// The organisation set by SetRegistryKey.
QString ProfileOrganisation();
// Where QSettings keeps the application's file under the organisation; the one file the profile is.
QString ProfileFile(const QString& organisation);

// What lies at the profile's path, looked at through what was opened without waiting: opening a
// FIFO to read would wait for a writer for ever, and a device or a folder holds no settings.
enum class eProfileFile
{
    // A regular file, or none there (QSettings makes the file at the first write).
    Readable,
    // A regular file that cannot be opened to read, or a path that cannot be followed to whatever
    // stands there (a folder on the way that cannot be searched).
    Unreadable,
    NotRegular,
};

// `why` tells why it is not Readable, in CRegularFile's words; empty where it is.
eProfileFile LookAtFile(const QString& file, std::string& why);

// What the file's status told when it was looked at: a change of any of it is a change of the file
// (written, replaced, removed, made unreadable, something else in its place).
struct FileStamp
{
    // Of the look: 0 when the file was there.
    int error = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOfStatus(const struct stat& status);
FileStamp StampOf(const QString& file);

// What the readings tell a write about the file before it reads the file itself.
struct LastProfileReading
{
    // Of the organisation the readings were made for.
    std::uint64_t generation = 0;
    // Whether a reading was made since the organisation was set.
    bool read = false;
    // The largest size read since the last write, or the size of the file that write put in place:
    // a file read shorter, empty or gone may be one that another program writes in place between
    // its truncate and its write. 0 where no reading since found a regular file that held anything.
    std::int64_t largestSize = 0;
    // The stamp of the last reading, since when the readings have found it, and the check interval
    // in force: a file that has shown one stamp for an interval was left so.
    FileStamp stamp;
    std::chrono::steady_clock::time_point stampSince;
    std::chrono::milliseconds checkInterval{0};
};

// Whether a file found with `found` (its error where none is there) holding `size` bytes, at `now`,
// looks cut short, as docs/architecture.md ("Profile", Writing) tells; `folderThere`: whether the
// profile's folder was there before the write.
bool LooksCutShort(const LastProfileReading& readings, const FileStamp& found, std::int64_t size,
                   bool folderThere, std::chrono::steady_clock::time_point now);

LastProfileReading GetLastProfileReading();
// A write of the organisation of `generation` put a file of `size` bytes in the profile's place.
void NoteProfileWritten(std::uint64_t generation, std::int64_t size);
// Reads the file anew after a write, written or not, so that a read gives what the file holds.
void ReadProfileAgainAfterWrite();
