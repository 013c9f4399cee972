// The writing of the profile: the file read whole, the entry merged into a copy beside it, the copy
// renamed into its place. Its reading is in Profile.cpp.
#include "platform/Profile.h"

#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/QtText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace
{
// The whole of a file as one opening read it.
struct FileBytes
{
    bool there = false;
    // Set where it is there but cannot be read.
    int error = 0;
    // Of the opening: its error where the file is not there.
    FileStamp stamp;
    std::string bytes;
};

FileBytes ReadBytes(const QByteArray& path)
{
    FileBytes read;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        read.there = errno != ENOENT && errno != ENOTDIR;
        read.error = read.there ? errno : 0;
        read.stamp.error = errno;
        return read;
    }
    read.there = true;
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        read.error = errno;
    else if (!S_ISREG(status.st_mode))
        read.error = EINVAL;
    read.stamp = StampOfStatus(status);
    if (read.error == 0 && !ReadAll(fd, read.bytes))
        read.error = errno;
    ::close(fd);
    return read;
}

// How often a write merges anew a file that changed while it merged it.
constexpr int MergeAttempts = 3;
// The pauses before a reading again of a file that looks cut short (empty, or shorter than the
// last reading): an edit in place by another program empties the file before it writes it. What
// still looks so after the last is taken as it is: someone emptied the file or shortened it.
constexpr std::chrono::milliseconds CutShortPauses[] = {
    std::chrono::milliseconds(1),  std::chrono::milliseconds(2),  std::chrono::milliseconds(5),
    std::chrono::milliseconds(10), std::chrono::milliseconds(20), std::chrono::milliseconds(40),
    std::chrono::milliseconds(80),
};

FileBytes ReadWhole(const QByteArray& path, std::int64_t lastSize)
{
    FileBytes read = ReadBytes(path);
    for (const auto pause : CutShortPauses)
    {
        const auto size = std::int64_t(read.bytes.size());
        if (read.error != 0 || (size >= lastSize && !(read.there && size == 0)))
            break;
        std::this_thread::sleep_for(pause);
        read = ReadBytes(path);
    }
    return read;
}

// The entry merged into what was read, in a file of its own beside the profile's, written through
// QSettings as the profile is read; empty when it cannot be written.
QString Merge(const QString& target, const FileBytes& read, const std::string& section,
              const std::string& entry, const QVariant& value, bool& stored)
{
    static std::atomic<unsigned> merges{0};
    const QString merged =
        target + QStringLiteral(".merge-%1-%2").arg(::getpid()).arg(merges.fetch_add(1) + 1);
    const QByteArray path = QFile::encodeName(merged);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return {};
    bool ok = (!read.there || ::fchmod(fd, read.stamp.mode & 07777) == 0) && WriteAll(fd, read.bytes);
    ok = ::close(fd) == 0 && ok;
    if (ok)
    {
        QSettings settings(merged, QSettings::NativeFormat);
        settings.beginGroup(ToQString(section));
        settings.setValue(ToQString(entry), value);
        settings.endGroup();
        settings.sync();
        ok = settings.status() != QSettings::AccessError;
        stored = settings.status() == QSettings::NoError;
    }
    if (!ok)
    {
        ::unlink(path.constData());
        return {};
    }
    return merged;
}

// QSettings keeps what it parsed of a file until the file's size or time of change, in
// milliseconds, differ: the merged file takes a time of change a millisecond past those of the
// files read before, however coarse the file system's clock, so that the reading after the write
// parses it.
void PastTheReadFiles(const QString& merged, std::int64_t readNs)
{
    const QByteArray path = QFile::encodeName(merged);
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0)
        return;
    constexpr std::int64_t Millisecond = 1000000;
    const std::int64_t own = StampOfStatus(status).modifiedNs;
    if (own / Millisecond > readNs / Millisecond)
        return;
    const std::int64_t later = (readNs / Millisecond + 1) * Millisecond;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000000000), long(later % 1000000000)}};
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
}

// Writes the entry into the file, merged with what the file holds, unless the file is not a
// regular file or cannot be read; then reads the file anew. The merge is renamed into the file's
// place, so a reader never finds it half written; a merge of a reading that looks cut short or of a
// file that changed meanwhile is made again (see the header).
BOOL Write(const std::string& section, const std::string& entry, const QVariant& value)
{
    // One write, with the reading after it, at a time. Never destroyed: writes may come from static
    // destructors.
    static auto* writing = new std::mutex;
    std::lock_guard lock(*writing);
    BOOL written = FALSE;
    QString target = ProfileFile(ProfileOrganisation());
    if (LookAtFile(target) != eProfileFile::NotRegular)
    {
        // What the last reading found: a file read shorter than that may be one half edited.
        const FileStamp last = LastProfileStamp();
        const std::int64_t lastSize = last.error == 0 ? last.size : 0;
        const std::int64_t lastNs = last.error == 0 ? last.modifiedNs : 0;
        // A link to the profile is kept: its target is written.
        if (const QFileInfo info(target); info.isSymLink() && !info.canonicalFilePath().isEmpty())
            target = info.canonicalFilePath();
        QDir().mkpath(QFileInfo(target).absolutePath());
        // As QSettings' own writes do, so that they take their turns with this one.
        QLockFile lockFile(target + QStringLiteral(".lock"));
        const QByteArray path = QFile::encodeName(target);
        if (lockFile.lock())
            for (int attempt = 1; attempt <= MergeAttempts; ++attempt)
            {
                const FileBytes read = ReadWhole(path, lastSize);
                bool stored = false;
                const QString merged =
                    read.error == 0 ? Merge(target, read, section, entry, value, stored) : QString();
                if (merged.isEmpty())
                    break;
                const QByteArray mergedPath = QFile::encodeName(merged);
                const FileBytes now = ReadBytes(path);
                if (attempt < MergeAttempts &&
                    (now.there != read.there || now.error != 0 || now.bytes != read.bytes))
                {
                    ::unlink(mergedPath.constData());
                    continue;
                }
                PastTheReadFiles(merged, std::max(lastNs, read.stamp.modifiedNs));
                if (::rename(mergedPath.constData(), path.constData()) != 0)
                {
                    ::unlink(mergedPath.constData());
                    break;
                }
                written = stored ? TRUE : FALSE;
                break;
            }
    }
    ReadProfileAgainAfterWrite();
    return written;
}
} // namespace

BOOL WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return Write(section, entry, value);
}

BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return Write(section, entry, ToQString(value));
}
