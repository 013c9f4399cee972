// The writing of the profile, by the rules docs/architecture.md ("Profile") gives. Its reading is in
// Profile.cpp.
#include "platform/Profile.h"

#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/QtText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QSysInfo>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

// An edit in place by another program empties the file before it writes it (docs/architecture.md,
// "Profile", Writing, step 1).
bool LooksCutShort(const LastProfileReading& readings, const FileStamp& found, std::int64_t size,
                   bool folderThere, std::chrono::steady_clock::time_point now)
{
    if (found.error == 0 && size > 0 && size >= readings.largestSize)
        return false;
    if (found.error != 0 && !folderThere)
        return false;
    return !readings.read || readings.stamp != found || now - readings.stampSince < readings.checkInterval;
}

namespace
{
// Why the last write of this thread failed; empty after one that wrote.
thread_local std::string writeFailure;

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
    const CRegularFile opened(path.toStdString(), O_RDONLY);
    switch (opened.Outcome())
    {
    case eFileOpen::Opened:
        break;
    case eFileOpen::NotRegular:
        read.there = true;
        read.error = EINVAL;
        read.stamp = StampOfStatus(opened.Status());
        return read;
    case eFileOpen::Missing:
    case eFileOpen::Refused:
        read.there = opened.Error() != ENOENT && opened.Error() != ENOTDIR;
        read.error = read.there ? opened.Error() : 0;
        read.stamp.error = opened.Error();
        return read;
    }
    read.there = true;
    read.stamp = StampOfStatus(opened.Status());
    if (!ReadAll(opened.Fd(), read.bytes))
        read.error = errno;
    return read;
}

// How often a write merges anew a file that changed while it merged it.
constexpr int MergeAttempts = 3;
// The pauses before a reading again of a file that looks cut short: an edit in place ends soon
// after it began.
constexpr std::chrono::milliseconds CutShortPauses[] = {
    std::chrono::milliseconds(1),  std::chrono::milliseconds(2),  std::chrono::milliseconds(5),
    std::chrono::milliseconds(10), std::chrono::milliseconds(20), std::chrono::milliseconds(40),
    std::chrono::milliseconds(80),
};
// The wait Profile.h tells.
static_assert(std::accumulate(std::begin(CutShortPauses), std::end(CutShortPauses),
                              std::chrono::milliseconds(0)) == ProfileCutShortWait);

using Clock = std::chrono::steady_clock;

// A file read by a write, whether it still looks cut short after the write's pauses, and how long
// they took in all.
struct WholeRead
{
    FileBytes read;
    bool cutShort = false;
    std::chrono::milliseconds waited{0};
};

// Reads the file, again after a pause while it looks cut short, for as long as docs/architecture.md
// ("Profile", Writing, step 1) tells: the pauses alone, or up to a check interval.
WholeRead ReadWhole(const QByteArray& path, bool folderThere, LastProfileReading& readings)
{
    const bool nothingHeld = readings.largestSize == 0;
    WholeRead whole;
    for (std::size_t turn = 0;; ++turn)
    {
        const Clock::time_point at = Clock::now();
        whole.read = ReadBytes(path);
        if (nothingHeld && (!readings.read || readings.stamp != whole.read.stamp))
        {
            readings.read = true;
            readings.stamp = whole.read.stamp;
            readings.stampSince = at;
        }
        whole.cutShort = whole.read.error == 0 &&
                         LooksCutShort(readings, whole.read.stamp, std::int64_t(whole.read.bytes.size()),
                                       folderThere, Clock::now());
        if (!whole.cutShort)
            break;
        const bool foundSoBefore = readings.read && readings.stamp == whole.read.stamp;
        std::chrono::milliseconds pause(0);
        if (turn < std::size(CutShortPauses))
            pause = CutShortPauses[turn];
        else if (foundSoBefore && whole.waited < ProfileCheckInterval)
            pause = CutShortPauses[std::size(CutShortPauses) - 1];
        else
            break;
        std::this_thread::sleep_for(pause);
        whole.waited += pause;
    }
    return whole;
}

std::string CutShortFailure(const WholeRead& whole, const LastProfileReading& readings)
{
    const FileBytes& read = whole.read;
    const std::string found = !read.there          ? "was gone"
                              : read.bytes.empty() ? "was empty"
                                                   : "held " + std::to_string(read.bytes.size()) + " bytes";
    const std::string against =
        readings.largestSize > 0
            ? " where the largest size read or written was " + std::to_string(readings.largestSize) + " bytes"
            : " and had not stayed so for " + std::to_string(readings.checkInterval.count()) + " ms";
    return "it " + found + against + ", also after a wait of " + std::to_string(whole.waited.count()) +
           " ms: another program may be writing it; nothing was written";
}

// What stands at `file` where that is no regular file, in CRegularFile's words ("it is no regular
// file but a FIFO"); empty where a regular file or nothing stands there.
std::string NoRegularFileAt(const QString& file)
{
    const CRegularFile look(QFile::encodeName(file).toStdString(), O_RDONLY);
    return look.Outcome() == eFileOpen::NotRegular ? look.Failure() : std::string();
}

// Why a lock file that QLockFile would wait on for good cannot be taken: QLockFile opens one it
// finds to read who holds it, and the one beside it that it takes to remove a stale lock. Empty
// where both are regular files or not there.
std::string LockFileRefusal(const QString& lockFile)
{
    for (const QString& file : {lockFile, lockFile + QStringLiteral(".rmlock")})
        if (const std::string why = NoRegularFileAt(file); !why.empty())
            return "its lock file \"" + FromQString(file) + "\" cannot be taken (" + why + ")";
    return {};
}

// The entry merged into what was read, in a file of its own beside the profile's, written through
// QSettings as the profile is read; empty, with why, when it cannot be written.
QString Merge(const QString& target, const FileBytes& read, const std::string& section,
              const std::string& entry, const QVariant& value, bool& stored, std::string& failure)
{
    static std::atomic<unsigned> merges{0};
    const QString merged =
        target + QStringLiteral(".merge-%1-%2").arg(::getpid()).arg(merges.fetch_add(1) + 1);
    const QByteArray path = QFile::encodeName(merged);
    // QSettings takes the copy's own lock as it writes the copy, as QLockFile takes any.
    if (const std::string refusal = LockFileRefusal(merged + QStringLiteral(".lock")); !refusal.empty())
    {
        failure = "a copy beside it cannot be written: " + refusal;
        return {};
    }
    CRegularFile copy(path.toStdString(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!copy.IsOpen())
    {
        failure = "a copy beside it cannot be made (" + copy.Failure() + ")";
        return {};
    }
    bool ok =
        (!read.there || ::fchmod(copy.Fd(), read.stamp.mode & 07777) == 0) && WriteAll(copy.Fd(), read.bytes);
    const int error = errno;
    // Closed here: a close that fails may be a write that failed.
    ok = ::close(copy.Release()) == 0 && ok;
    if (!ok)
        failure = "a copy beside it cannot be written (" + std::string(std::strerror(error)) + ")";
    else
    {
        QSettings settings(merged, QSettings::NativeFormat);
        settings.beginGroup(ToQString(section));
        settings.setValue(ToQString(entry), value);
        settings.endGroup();
        settings.sync();
        ok = settings.status() != QSettings::AccessError;
        stored = settings.status() == QSettings::NoError;
        if (!ok)
            failure = "a copy beside it cannot be written";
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
// parses it. Its size, -1 where it cannot be looked at.
std::int64_t PastTheReadFiles(const QString& merged, std::int64_t readNs)
{
    const QByteArray path = QFile::encodeName(merged);
    struct stat status = {};
    if (::stat(path.constData(), &status) != 0)
        return -1;
    constexpr std::int64_t Millisecond = 1000000;
    const std::int64_t own = StampOfStatus(status).modifiedNs;
    if (own / Millisecond > readNs / Millisecond)
        return status.st_size;
    const std::int64_t later = (readNs / Millisecond + 1) * Millisecond;
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000000000), long(later % 1000000000)}};
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
    return status.st_size;
}

// Steps 1 to 4 of the writing in docs/architecture.md ("Profile"), under the file's lock: empty, or
// why the entry was not put in place.
std::string MergeIntoPlace(const QString& target, const LastProfileReading& last, bool folderThere,
                           const std::string& section, const std::string& entry, const QVariant& value)
{
    const QByteArray path = QFile::encodeName(target);
    const std::int64_t lastNs = last.stamp.error == 0 ? last.stamp.modifiedNs : 0;
    LastProfileReading readings = last;
    for (int attempt = 1; attempt <= MergeAttempts; ++attempt)
    {
        const WholeRead whole = ReadWhole(path, folderThere, readings);
        const FileBytes& read = whole.read;
        if (read.error != 0)
            return "it cannot be read (" + std::string(std::strerror(read.error)) + ")";
        if (whole.cutShort)
            return CutShortFailure(whole, readings);
        bool stored = false;
        std::string failure;
        const QString merged = Merge(target, read, section, entry, value, stored, failure);
        if (merged.isEmpty())
            return failure;
        const QByteArray mergedPath = QFile::encodeName(merged);
        // The second look: another program may have written the file since it was read.
        const FileBytes now = ReadBytes(path);
        if (now.there != read.there || now.error != 0 || now.bytes != read.bytes)
        {
            ::unlink(mergedPath.constData());
            continue;
        }
        const std::int64_t size = PastTheReadFiles(merged, std::max(lastNs, read.stamp.modifiedNs));
        if (::rename(mergedPath.constData(), path.constData()) != 0)
        {
            failure = "the merged copy cannot take its place (" + std::string(std::strerror(errno)) + ")";
            ::unlink(mergedPath.constData());
            return failure;
        }
        if (size >= 0)
            NoteProfileWritten(last.generation, size);
        return stored ? std::string()
                      : "what it holds cannot be parsed as settings: the entry was not stored";
    }
    return "it changed while the entry was merged into it, " + std::to_string(MergeAttempts) +
           " times: another program keeps writing it; nothing was written";
}

// Makes the profile's folder where it is not there yet; why it cannot take the write's files (it
// cannot be made, is no folder, or takes no writes), or empty. The lock would fail there too, but
// could not tell the folder's reason.
std::string FolderRefusal(const QString& folder)
{
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error && ::access(path.c_str(), W_OK) != 0)
        error.assign(errno, std::generic_category());
    if (!error)
        return {};
    return "its folder \"" + FromQString(folder) + "\" cannot be written (" + std::strerror(error.value()) +
           ")";
}

// Takes the lock QSettings' own writes take, so that they take their turns with this one; waits
// for a holder ProfileLockWait at most, since the window waits as long. Empty, or why it was not
// taken.
std::string TakeLock(QLockFile& lockFile)
{
    const QString name = lockFile.fileName();
    if (std::string refusal = LockFileRefusal(name); !refusal.empty())
        return refusal;
    // A lock that fails but for its holder returns right after the call that failed, which set errno.
    errno = 0;
    if (lockFile.tryLock(ProfileLockWait))
        return {};
    const int error = errno;
    const std::string taken = "its lock file \"" + FromQString(name) + "\" cannot be taken";
    if (lockFile.error() != QLockFile::LockFailedError)
        return taken + (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : std::string());
    // Read once more: something else may stand there by now.
    if (std::string refusal = LockFileRefusal(name); !refusal.empty())
        return refusal;
    std::string holder = "another program";
    qint64 pid = 0;
    QString host;
    QString application;
    if (lockFile.getLockInfo(&pid, &host, &application))
    {
        holder = "process " + std::to_string(pid);
        if (!application.isEmpty())
            holder += " (" + FromQString(application) + ")";
        if (!host.isEmpty() && host != QSysInfo::machineHostName())
            holder += " on " + FromQString(host);
    }
    return taken + " (" + holder + " holds it and did not let it go within " +
           std::to_string(ProfileLockWait.count()) + " ms)";
}

// Writes the entry as docs/architecture.md ("Profile") tells; then reads the file anew, written or
// not.
BOOL Write(const std::string& section, const std::string& entry, const QVariant& value)
{
    // One write, with the reading after it, at a time. Never destroyed: writes may come from static
    // destructors.
    static auto* writing = new std::mutex;
    std::lock_guard lock(*writing);
    QString target = ProfileFile(ProfileOrganisation());
    std::string failure = NoRegularFileAt(target);
    if (failure.empty())
    {
        const LastProfileReading last = GetLastProfileReading();
        // A link to the profile is kept: its target is written.
        if (const QFileInfo info(target); info.isSymLink() && !info.canonicalFilePath().isEmpty())
            target = info.canonicalFilePath();
        // Whether this is a first start's write (see LooksCutShort).
        const QString folder = QFileInfo(target).absolutePath();
        const bool folderThere = QFileInfo::exists(folder);
        failure = FolderRefusal(folder);
        if (failure.empty())
        {
            QLockFile lockFile(target + QStringLiteral(".lock"));
            failure = TakeLock(lockFile);
            if (failure.empty())
                failure = MergeIntoPlace(target, last, folderThere, section, entry, value);
        }
    }
    ReadProfileAgainAfterWrite();
    writeFailure = failure;
    return failure.empty() ? TRUE : FALSE;
}
} // namespace

std::string GetProfileWriteFailure()
{
    return writeFailure;
}

BOOL WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return Write(section, entry, value);
}

BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return Write(section, entry, ToQString(value));
}
