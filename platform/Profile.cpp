#include "platform/Profile.h"

#include "platform/QtText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

// Whether something else than a regular file lies at the path: opening a FIFO to read would wait
// for a writer for ever, and a device or a folder holds no settings. Opened without waiting, and
// looked at through what was opened. Where nothing can be opened, QSettings cannot open it either.
bool HoldsNoRegularFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat status = {};
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode);
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return !regular;
}

QSettings* MakeSettings(const QString& organisation)
{
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation,
                         ToQString(GetProfileApplicationName()));
}

// The profile as its file held it when it was read. Some settings are read for every result, and
// a profile may have grown to megabytes: reading the file, or only looking at it, for each would
// cost every result file system calls and a damaged profile a parse each. So the file is read
// once, at the first access after the organisation is set, and again after each write of this
// program, which keeps what is read current; a change made behind the program's back is read at
// its next start (only one copy of the program runs on a profile).
struct ProfileContents
{
    // Null where the profile's file is not a regular file: no QSettings is made for it.
    std::unique_ptr<QSettings> settings;
    // Taken when the file is read: a QSettings' status also tells of later failures.
    bool unreadable = false;
    bool damaged = false;
};

std::unique_ptr<ProfileContents> ReadProfile()
{
    auto contents = std::make_unique<ProfileContents>();
    const QString organisation = Organisation();
    if (HoldsNoRegularFile(ProfileFile(organisation)))
        return contents;
    contents->settings.reset(MakeSettings(organisation));
    // Used from every thread under the lock below, never with events: tied to none, so that the
    // thread that happened to read first may end.
    contents->settings->moveToThread(nullptr);
    const QSettings::Status status = contents->settings->status();
    contents->unreadable = status == QSettings::AccessError;
    contents->damaged = status == QSettings::FormatError || HoldsGarbage(contents->settings->fileName());
    return contents;
}

// The contents read last, null until the first access; readers take the lock for a lookup only.
// Never destroyed: readers may come from static destructors.
struct ProfileCache
{
    std::mutex mutex;
    std::unique_ptr<ProfileContents> contents;
    // Counts the organisations set, so that a write does not put back what was read for another.
    std::uint64_t generation = 0;
    // One write, with the reading after it, at a time.
    std::mutex writeMutex;
};

ProfileCache& Cache()
{
    static auto* cache = new ProfileCache;
    return *cache;
}

// Reads the file anew after a write, so that what is read is what the file now holds (also
// whatever someone else wrote there meanwhile, which the write merged), and swaps it in without
// holding the readers up while the file is read.
void ReadAgainAfterWrite()
{
    ProfileCache& cache = Cache();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(cache.mutex);
        generation = cache.generation;
    }
    std::unique_ptr<ProfileContents> contents = ReadProfile();
    std::lock_guard lock(cache.mutex);
    if (cache.generation == generation)
        cache.contents.swap(contents);
    // The old contents go here, after the swap: a reader never waits for them.
}

// Looks the entry up in the contents read last; the value is set only when stored.
eProfileRead Look(const std::string& section, const std::string& entry, QVariant& value)
{
    ProfileCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    if (!cache.contents)
        cache.contents = ReadProfile();
    const ProfileContents& contents = *cache.contents;
    if (!contents.settings)
        return PROFILE_READ_NOT_A_FILE;
    if (contents.damaged)
        return PROFILE_READ_DAMAGED;
    // As QSettings reads an entry in a group: an empty entry names none.
    if (!entry.empty())
        value = contents.settings->value(ToQString(section) + '/' + ToQString(entry));
    if (!value.isValid())
        return contents.unreadable ? PROFILE_READ_UNREADABLE : PROFILE_READ_MISSING;
    return PROFILE_READ_STORED;
}

// Writes the entry into the file, merged with what the file holds, unless the file is not a
// regular file; then reads the file anew.
BOOL Write(const std::string& section, const std::string& entry, const QVariant& value)
{
    std::lock_guard writing(Cache().writeMutex);
    BOOL written = FALSE;
    const QString organisation = Organisation();
    if (!HoldsNoRegularFile(ProfileFile(organisation)))
    {
        const std::unique_ptr<QSettings> settings(MakeSettings(organisation));
        settings->beginGroup(ToQString(section));
        settings->setValue(ToQString(entry), value);
        settings->endGroup();
        settings->sync();
        written = settings->status() == QSettings::NoError ? TRUE : FALSE;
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

std::string GetProfileFileName()
{
    return FromQString(ProfileFile(Organisation()));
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
