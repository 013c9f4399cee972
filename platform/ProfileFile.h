#pragma once
// What the reading of the profile (Profile.cpp) and its writing (ProfileWrite.cpp) share: where the
// profile's file lies, what its status tells, and what the readings tell a write about the file it
// merges into. For platform/ only.
#include <QString>

#include <sys/stat.h>

#include <cstdint>

// The organisation set by SetRegistryKey.
QString ProfileOrganisation();
// Where QSettings keeps the application's file under the organisation.
QString ProfileFile(const QString& organisation);

// What lies at the profile's path, looked at through what was opened without waiting: opening a
// FIFO to read would wait for a writer for ever, and a device or a folder holds no settings.
enum class eProfileFile
{
    // A regular file, or none there (QSettings makes the file at the first write).
    Readable,
    // A regular file that cannot be opened to read.
    Unreadable,
    NotRegular,
};

eProfileFile LookAtFile(const QString& file);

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

// The stamp of the file as the last reading found it; its error is ENOENT before any reading.
FileStamp LastProfileStamp();
// Reads the file anew after a write, written or not, so that a read gives what the file holds.
void ReadProfileAgainAfterWrite();
