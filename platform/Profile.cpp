// The reading of the profile: the contents read last, the looks at the file's status, the news of
// its state. Its writing is in ProfileWrite.cpp.
#include "platform/Profile.h"

#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/QtText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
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
#include <memory>
#include <mutex>
#include <system_error>

namespace
{
std::mutex keyMutex;
std::string& RegistryKey()
{
    static std::string key;
    return key;
}
// Set by tests only; empty: the user's configuration folder.
std::filesystem::path& ProfileRoot()
{
    static std::filesystem::path root;
    return root;
}

// A profile written by QSettings is text with its control characters escaped: a file holding any
// control byte but a tab or a line end is not a profile but garbage, whatever QSettings makes of
// it.
bool HoldsGarbage(const QString& file)
{
    const CRegularFile in(QFile::encodeName(file).toStdString(), O_RDONLY);
    if (!in.IsOpen())
        return false;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(in.Fd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (std::any_of(buffer, buffer + got,
                        [](char c)
                        {
                            const auto byte = static_cast<unsigned char>(c);
                            return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
                        }))
            return true;
    }
}
} // namespace

QString ProfileOrganisation()
{
    std::lock_guard lock(keyMutex);
    return ToQString(RegistryKey());
}

// Where QSettings keeps an application's file in the native format for the user: in a folder named
// after the organisation, beside the organisation's own file. Worked out here, never asked of a
// QSettings made for the organisation: that one opens the organisation's own file and the
// system-wide ones at once, and a FIFO at any of them would hold it for good.
QString ProfileFile(const QString& organisation)
{
    QString root;
    {
        std::lock_guard lock(keyMutex);
        root = QFile::decodeName(QByteArray::fromStdString(ProfileRoot().string()));
    }
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/.config");
    // As QSettings names them, also without an organisation.
    const QString name = organisation.isEmpty() ? QStringLiteral("Unknown Organization") : organisation;
    return QFileInfo(root + '/' + name).absoluteFilePath() + '/' + ToQString(GetProfileApplicationName()) +
           QStringLiteral(".conf");
}

eProfileFile LookAtFile(const QString& file, std::string& why)
{
    const CRegularFile look(QFile::encodeName(file).toStdString(), O_RDONLY);
    why.clear();
    switch (look.Outcome())
    {
    case eFileOpen::Opened:
    case eFileOpen::Missing:
        return eProfileFile::Readable;
    case eFileOpen::NotRegular:
        why = look.Failure();
        return eProfileFile::NotRegular;
    case eFileOpen::Refused:
        break;
    }
    // A part of the way that is no folder leaves no file there. Any other refusal on the way (a
    // folder that cannot be searched, a link into one) keeps a file from the reading as a file
    // without permission does: its settings must not silently turn into their defaults.
    if (look.Error() == ENOTDIR)
        return eProfileFile::Readable;
    why = look.Failure();
    return eProfileFile::Unreadable;
}

namespace
{
std::int64_t Nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}
} // namespace

FileStamp StampOfStatus(const struct stat& status)
{
    FileStamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.mode = status.st_mode;
    stamp.size = status.st_size;
    stamp.modifiedNs = Nanoseconds(status.st_mtim);
    stamp.changedNs = Nanoseconds(status.st_ctim);
    return stamp;
}

FileStamp StampOf(const QString& file)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
    {
        FileStamp stamp;
        stamp.error = errno;
        return stamp;
    }
    return StampOfStatus(status);
}

namespace
{
using Clock = std::chrono::steady_clock;

// For the profile's file alone: QSettings made for an organisation and an application would read
// the organisation's own file and the system-wide ones as well, and take their entries for those
// the profile lacks.
QSettings* MakeSettings(const QString& file)
{
    return new QSettings(file, QSettings::NativeFormat);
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
    Clock::time_point stamped;
    // Null where the profile's file is not a regular file, or cannot be opened to read: QSettings
    // would serve what it read of the file before as long as its size and time stay.
    std::unique_ptr<QSettings> settings;
    // Taken when the file is read: a QSettings' status also tells of later failures.
    bool unreadable = false;
    bool damaged = false;
    // Why it was not read, in CRegularFile's words ("it is no regular file but a socket").
    std::string failure;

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
    contents->file = ProfileFile(ProfileOrganisation());
    contents->stamped = Clock::now();
    contents->stamp = StampOf(contents->file);
    switch (LookAtFile(contents->file, contents->failure))
    {
    case eProfileFile::NotRegular:
        return contents;
    case eProfileFile::Unreadable:
        contents->unreadable = true;
        return contents;
    case eProfileFile::Readable:
        break;
    }
    contents->settings.reset(MakeSettings(contents->file));
    // Used from every thread under the lock below, never with events: tied to none, so that the
    // thread that happened to read first may end.
    contents->settings->moveToThread(nullptr);
    const QSettings::Status status = contents->settings->status();
    contents->unreadable = status == QSettings::AccessError;
    contents->damaged = status == QSettings::FormatError || HoldsGarbage(contents->settings->fileName());
    return contents;
}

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
    // Since when the readings have found the file with the stamp of the contents in place.
    Clock::time_point stampSince;
    // The largest size read since the last write, which a write compares the file it reads against
    // (see LastProfileReading), and the number of the last reading begun before a write put its file
    // in place: such a reading may have found the file that went.
    std::int64_t largestSize = 0;
    std::uint64_t readingsBeforeWrite = 0;
    // Counts the contents put in place, for ProfileContentsVersion.
    std::uint64_t installs = 0;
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
    const bool sameStamp = cache.contents && cache.contents->stamp == contents->stamp;
    cache.contents.swap(contents);
    cache.installed = reading.number;
    ++cache.installs;
    cache.lastLook = Clock::now();
    const FileStamp& stamp = cache.contents->stamp;
    if (!sameStamp)
        cache.stampSince = cache.contents->stamped;
    // A reading that looks cut short (shorter, or gone) may have come upon an edit in place half
    // done, and one begun before the last write may have found the file that went: neither changes
    // the size a write compares against. Something else than a regular file in the file's place
    // leaves nothing to compare against.
    if (reading.number > cache.readingsBeforeWrite && stamp.error == 0)
        cache.largestSize = S_ISREG(stamp.mode) ? std::max(cache.largestSize, stamp.size) : 0;
    const eProfileState state = cache.contents->State();
    cache.sawFile = cache.sawFile || state != PROFILE_STATE_NONE;
    // A first start has no file yet: no news until one was there.
    cache.state = state == PROFILE_STATE_NONE && !cache.sawFile ? PROFILE_STATE_READABLE : state;
    cache.news.store(cache.state != cache.toldState);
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

} // namespace

std::uint64_t ProfileContentsVersion()
{
    ProfileCache& cache = Cache();
    std::unique_ptr<ProfileContents> replaced;
    std::unique_lock lock(cache.mutex);
    ReadAgainWhenChanged(cache, lock, replaced);
    return cache.contents ? cache.installs : 0;
}

void SetProfileRoot(const std::filesystem::path& folder)
{
    std::lock_guard lock(keyMutex);
    ProfileRoot() = folder;
}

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
    cache.largestSize = 0;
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

// Reads the file anew, so that what is read is what the file now holds (also whatever someone else
// wrote there meanwhile, which the write merged), and swaps it in without holding the readers up
// while the file is read.
void ReadProfileAgainAfterWrite()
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

LastProfileReading GetLastProfileReading()
{
    ProfileCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    LastProfileReading last;
    last.generation = cache.generation;
    last.largestSize = cache.largestSize;
    last.checkInterval = std::chrono::milliseconds(checkInterval.load(std::memory_order_relaxed));
    if (cache.contents)
    {
        last.read = true;
        last.stamp = cache.contents->stamp;
        last.stampSince = cache.stampSince;
    }
    return last;
}

void NoteProfileWritten(std::uint64_t generation, std::int64_t size)
{
    ProfileCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    if (generation != cache.generation)
        return;
    cache.largestSize = size;
    cache.readingsBeforeWrite = cache.readings;
}

void SetProfileCheckInterval(std::chrono::milliseconds interval)
{
    checkInterval.store(interval.count());
}

std::string GetProfileFileName()
{
    return FromQString(ProfileFile(ProfileOrganisation()));
}

bool TakeProfileStateChange(eProfileState& state, std::string* why)
{
    ProfileCache& cache = Cache();
    if (!cache.news.load())
        return false;
    std::lock_guard lock(cache.mutex);
    cache.news.store(false);
    if (cache.state == cache.toldState)
        return false;
    cache.toldState = state = cache.state;
    if (why)
        *why = cache.contents ? cache.contents->failure : std::string();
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
