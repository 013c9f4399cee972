#include "platform/Profile.h"

#include "platform/Files.h"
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
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
std::mutex keyMutex;
std::string& RegistryKey()
{
    static std::string key;
    return key;
}

// A profile written by QSettings is text with its control characters escaped: a file holding any
// control byte but a tab or a line end is not a profile but garbage, whatever QSettings makes of
// it.
bool HoldsGarbage(const QString& file)
{
    std::ifstream in(QFile::encodeName(file).toStdString(), std::ios::binary);
    bool garbage = false;
    char buffer[4096];
    while (!garbage && in.read(buffer, sizeof buffer).gcount() > 0)
        garbage = std::any_of(buffer, buffer + in.gcount(),
                              [](char c)
                              {
                                  const auto byte = static_cast<unsigned char>(c);
                                  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
                              });
    return garbage;
}

QString Organisation()
{
    std::lock_guard lock(keyMutex);
    return ToQString(RegistryKey());
}

// Where QSettings keeps the application's file: in a folder named after the organisation, beside
// the organisation's own file. That file is asked for, since QSettings reads the file it is made
// for at once.
QString ProfileFile(const QString& organisation)
{
    const QFileInfo organisationFile(
        QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation).fileName());
    return organisationFile.path() + '/' + organisationFile.completeBaseName() + '/' +
           ToQString(GetProfileApplicationName()) + '.' + organisationFile.suffix();
}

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

eProfileFile LookAtFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat status = {};
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        if (::stat(path.constData(), &status) != 0)
            return eProfileFile::Readable;
        return S_ISREG(status.st_mode) ? eProfileFile::Unreadable : eProfileFile::NotRegular;
    }
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular ? eProfileFile::Readable : eProfileFile::NotRegular;
}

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

std::int64_t Nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp StampOf(const QString& file)
{
    FileStamp stamp;
    struct stat status = {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
    {
        stamp.error = errno;
        return stamp;
    }
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.mode = status.st_mode;
    stamp.size = status.st_size;
    stamp.modifiedNs = Nanoseconds(status.st_mtim);
    stamp.changedNs = Nanoseconds(status.st_ctim);
    return stamp;
}

QSettings* MakeSettings(const QString& organisation)
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation,
                         ToQString(GetProfileApplicationName()));
}

// The profile as its file held it when it was read. Some settings are read for every result, and
// a profile may have grown to megabytes: reading the file, or only looking at it, for each would
// cost every result file system calls and a damaged profile a parse each. So the file is read at
// the first access after the organisation is set and again after each write of this program, and
// a read looks at the file's status at most once a check interval: only a file changed since it
// was read is read anew, so that a change made by hand or by another program shows about an
// interval later. QSettings keeps what it parsed of a file for the whole process and parses it
// anew only when its size or time of change (in milliseconds) differ: a file replaced by one of
// the same size and time keeps reading as before.
struct ProfileContents
{
    QString file;
    // Taken before the file is read: a change while it is read shows at the next look.
    FileStamp stamp;
    // Null where the profile's file is not a regular file, or cannot be opened to read: QSettings
    // would serve what it read of the file before as long as its size and time stay.
    std::unique_ptr<QSettings> settings;
    // Taken when the file is read: a QSettings' status also tells of later failures.
    bool unreadable = false;
    bool damaged = false;

    eProfileState State() const
    {
        if (!settings)
            return unreadable ? PROFILE_STATE_UNREADABLE : PROFILE_STATE_NOT_A_FILE;
        if (unreadable)
            return PROFILE_STATE_UNREADABLE;
        if (damaged)
            return PROFILE_STATE_DAMAGED;
        return stamp.error == ENOENT || stamp.error == ENOTDIR ? PROFILE_STATE_NONE : PROFILE_STATE_READABLE;
    }
};

std::unique_ptr<ProfileContents> ReadProfile()
{
    auto contents = std::make_unique<ProfileContents>();
    const QString organisation = Organisation();
    contents->file = ProfileFile(organisation);
    contents->stamp = StampOf(contents->file);
    switch (LookAtFile(contents->file))
    {
    case eProfileFile::NotRegular:
        return contents;
    case eProfileFile::Unreadable:
        contents->unreadable = true;
        return contents;
    case eProfileFile::Readable:
        break;
    }
    contents->settings.reset(MakeSettings(organisation));
    // Used from every thread under the lock below, never with events: tied to none, so that the
    // thread that happened to read first may end.
    contents->settings->moveToThread(nullptr);
    const QSettings::Status status = contents->settings->status();
    contents->unreadable = status == QSettings::AccessError;
    contents->damaged = status == QSettings::FormatError || HoldsGarbage(contents->settings->fileName());
    return contents;
}

using Clock = std::chrono::steady_clock;
std::atomic<std::int64_t> checkInterval{ProfileCheckInterval.count()};

// The contents read last, null until the first access; readers take the lock for a lookup only.
// Never destroyed: readers may come from static destructors.
struct ProfileCache
{
    std::mutex mutex;
    std::unique_ptr<ProfileContents> contents;
    // Counts the organisations set, so that a reading does not put back what was read for another.
    std::uint64_t generation = 0;
    // Counts the readings of the file in the order they began, and names the one in place: one
    // begun earlier never replaces it, since it may miss a write that one saw.
    std::uint64_t readings = 0;
    std::uint64_t installed = 0;
    // When the file was last read or looked at, and whether a reader looks at it now.
    Clock::time_point lastLook;
    bool looking = false;
    // The state of the file the contents in place found, and the one last taken to be told; `news`
    // is set while they differ, so that the readers ask under the lock only then.
    eProfileState state = PROFILE_STATE_READABLE;
    eProfileState toldState = PROFILE_STATE_READABLE;
    std::atomic<bool> news{false};
    // Whether a reading since the organisation was set found anything at the file's path.
    bool sawFile = false;
    // One write, with the reading after it, at a time.
    std::mutex writeMutex;
};

ProfileCache& Cache()
{
    static auto* cache = new ProfileCache;
    return *cache;
}

struct Reading
{
    std::uint64_t generation = 0;
    std::uint64_t number = 0;
};

// Under the cache's lock, before the file is read.
Reading BeginReading(ProfileCache& cache)
{
    return {cache.generation, ++cache.readings};
}

// Under the cache's lock: the contents read take their place unless the organisation changed or a
// reading begun later is there; `contents` holds what goes, for the caller to drop after the lock.
void Install(ProfileCache& cache, const Reading& reading, std::unique_ptr<ProfileContents>& contents)
{
    if (reading.generation != cache.generation || reading.number <= cache.installed)
        return;
    cache.contents.swap(contents);
    cache.installed = reading.number;
    cache.lastLook = Clock::now();
    const eProfileState state = cache.contents->State();
    cache.sawFile = cache.sawFile || state != PROFILE_STATE_NONE;
    // A first start has no file yet: no news until one was there.
    cache.state = state == PROFILE_STATE_NONE && !cache.sawFile ? PROFILE_STATE_READABLE : state;
    cache.news.store(cache.state != cache.toldState);
}

// Reads the file anew after a write, so that what is read is what the file now holds (also
// whatever someone else wrote there meanwhile, which the write merged), and swaps it in without
// holding the readers up while the file is read.
void ReadAgainAfterWrite()
{
    ProfileCache& cache = Cache();
    Reading reading;
    {
        std::lock_guard lock(cache.mutex);
        reading = BeginReading(cache);
    }
    std::unique_ptr<ProfileContents> contents = ReadProfile();
    std::lock_guard lock(cache.mutex);
    Install(cache, reading, contents);
    // The old contents go here, after the lock: a reader never waits for them.
}

// Once a check interval, the reader whose turn it is looks at the file's status, and reads the file
// anew when it changed since it was read. It lets the lock go meanwhile: the other readers go on with
// what was read before. What goes is left in `replaced`, to be dropped after the lock.
void ReadAgainWhenChanged(ProfileCache& cache, std::unique_lock<std::mutex>& lock,
                          std::unique_ptr<ProfileContents>& replaced)
{
    const Clock::time_point now = Clock::now();
    if (!cache.contents || cache.looking ||
        now - cache.lastLook < std::chrono::milliseconds(checkInterval.load(std::memory_order_relaxed)))
        return;
    cache.looking = true;
    cache.lastLook = now;
    const Reading reading = BeginReading(cache);
    const QString file = cache.contents->file;
    const FileStamp seen = cache.contents->stamp;
    // However the look ends, also by an exception, the next one may begin.
    struct LookEnds
    {
        ProfileCache& cache;
        std::unique_lock<std::mutex>& lock;
        ~LookEnds()
        {
            if (!lock.owns_lock())
                lock.lock();
            cache.looking = false;
        }
    } const ends{cache, lock};
    lock.unlock();
    if (StampOf(file) != seen)
        replaced = ReadProfile();
    lock.lock();
    if (replaced)
        Install(cache, reading, replaced);
}

// Looks the entry up in the contents read last; the value is set only when stored.
eProfileRead Look(const std::string& section, const std::string& entry, QVariant& value)
{
    ProfileCache& cache = Cache();
    std::unique_ptr<ProfileContents> replaced;
    std::unique_lock lock(cache.mutex);
    ReadAgainWhenChanged(cache, lock, replaced);
    if (!cache.contents)
    {
        const Reading reading = BeginReading(cache);
        std::unique_ptr<ProfileContents> first = ReadProfile();
        Install(cache, reading, first);
    }
    const ProfileContents& contents = *cache.contents;
    if (!contents.settings)
        return contents.unreadable ? PROFILE_READ_UNREADABLE : PROFILE_READ_NOT_A_FILE;
    if (contents.damaged)
        return PROFILE_READ_DAMAGED;
    // As QSettings reads an entry in a group: an empty entry names none.
    if (!entry.empty())
        value = contents.settings->value(ToQString(section) + '/' + ToQString(entry));
    if (!value.isValid())
        return contents.unreadable ? PROFILE_READ_UNREADABLE : PROFILE_READ_MISSING;
    return PROFILE_READ_STORED;
}

// The whole of a file as one opening read it.
struct FileBytes
{
    bool there = false;
    // Set where it is there but cannot be read.
    int error = 0;
    std::string bytes;
    mode_t mode = 0;
    std::int64_t modifiedNs = 0;
};

FileBytes ReadBytes(const QByteArray& path)
{
    FileBytes read;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        read.there = errno != ENOENT && errno != ENOTDIR;
        read.error = read.there ? errno : 0;
        return read;
    }
    read.there = true;
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        read.error = errno;
    else if (!S_ISREG(status.st_mode))
        read.error = EINVAL;
    read.mode = status.st_mode;
    read.modifiedNs = Nanoseconds(status.st_mtim);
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
    bool ok = (!read.there || ::fchmod(fd, read.mode & 07777) == 0) && WriteAll(fd, read.bytes);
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
    const std::int64_t own = Nanoseconds(status.st_mtim);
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
    ProfileCache& cache = Cache();
    std::lock_guard writing(cache.writeMutex);
    BOOL written = FALSE;
    const QString organisation = Organisation();
    QString target = ProfileFile(organisation);
    if (LookAtFile(target) != eProfileFile::NotRegular)
    {
        // What the last reading found: a file read shorter than that may be one half edited.
        std::int64_t lastSize = 0;
        std::int64_t lastNs = 0;
        {
            std::lock_guard lock(cache.mutex);
            if (cache.contents && cache.contents->stamp.error == 0)
            {
                lastSize = cache.contents->stamp.size;
                lastNs = cache.contents->stamp.modifiedNs;
            }
        }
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
                PastTheReadFiles(merged, std::max(lastNs, read.modifiedNs));
                if (::rename(mergedPath.constData(), path.constData()) != 0)
                {
                    ::unlink(mergedPath.constData());
                    break;
                }
                written = stored ? TRUE : FALSE;
                break;
            }
    }
    ReadAgainAfterWrite();
    return written;
}
} // namespace

void SetRegistryKey(const std::string& key)
{
    {
        std::lock_guard lock(keyMutex);
        RegistryKey() = key;
    }
    std::unique_ptr<ProfileContents> old;
    ProfileCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    ++cache.generation;
    cache.contents.swap(old);
    // As at a start: nothing told yet.
    cache.state = cache.toldState = PROFILE_STATE_READABLE;
    cache.news.store(false);
    cache.sawFile = false;
}

std::string GetProfileApplicationName()
{
    static const std::string name = []
    {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string("Scribent") : Utf8ToCp1252(exe.stem().string());
    }();
    return name;
}

void SetProfileCheckInterval(std::chrono::milliseconds interval)
{
    checkInterval.store(interval.count());
}

std::string GetProfileFileName()
{
    return FromQString(ProfileFile(Organisation()));
}

bool TakeProfileStateChange(eProfileState& state)
{
    ProfileCache& cache = Cache();
    if (!cache.news.load())
        return false;
    std::lock_guard lock(cache.mutex);
    cache.news.store(false);
    if (cache.state == cache.toldState)
        return false;
    cache.toldState = state = cache.state;
    return true;
}

namespace
{
void Tell(eProfileRead* outcome, eProfileRead what)
{
    if (outcome)
        *outcome = what;
}
} // namespace

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue,
                  eProfileRead* outcome)
{
    QVariant value;
    const eProfileRead read = Look(section, entry, value);
    if (read != PROFILE_READ_STORED)
    {
        Tell(outcome, read);
        return defaultValue;
    }
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    // A registry number is 32 bits: larger stored texts are not numbers of this kind.
    if (!ok || number < INT_MIN || number > static_cast<qlonglong>(UINT_MAX))
    {
        Tell(outcome, PROFILE_READ_NOT_A_NUMBER);
        return defaultValue;
    }
    Tell(outcome, PROFILE_READ_STORED);
    return static_cast<int>(static_cast<std::uint32_t>(number));
}

BOOL WriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return Write(section, entry, value);
}

std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue, eProfileRead* outcome)
{
    QVariant value;
    const eProfileRead read = Look(section, entry, value);
    Tell(outcome, read);
    if (read != PROFILE_READ_STORED)
        return defaultValue;
    std::string text = FromQString(value.toString());
    // A registry text ends at its first NUL.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text;
}

BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return Write(section, entry, ToQString(value));
}
