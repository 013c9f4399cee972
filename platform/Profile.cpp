#include "platform/Profile.h"

#include "platform/QtText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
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
// it. Profiles are read setting by setting, so the answer is kept until the file changes.
bool HoldsGarbage(const std::string& path)
{
    struct Seen
    {
        std::string path;
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        bool garbage = false;
    };
    static std::mutex mutex;
    static Seen seen;

    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    const std::uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
    if (error)
        return false;
    std::lock_guard lock(mutex);
    if (seen.path == path && seen.written == written && seen.size == size)
        return seen.garbage;
    std::ifstream file(path, std::ios::binary);
    bool garbage = false;
    char buffer[4096];
    while (!garbage && file.read(buffer, sizeof buffer).gcount() > 0)
        garbage = std::any_of(buffer, buffer + file.gcount(),
                              [](char c)
                              {
                                  const auto byte = static_cast<unsigned char>(c);
                                  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
                              });
    seen = Seen{path, written, size, garbage};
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

// QSettings objects are cheap and may be used on any thread, one per call. None is made for a
// profile's file that is not a regular file.
class Profile
{
public:
    explicit Profile(const std::string& section)
    {
        const QString organisation = Organisation();
        if (HoldsNoRegularFile(ProfileFile(organisation)))
            return;
        m_settings.emplace(QSettings::NativeFormat, QSettings::UserScope, organisation,
                           ToQString(GetProfileApplicationName()));
        m_settings->beginGroup(ToQString(section));
    }
    bool NotAFile() const { return !m_settings; }
    QSettings* operator->() { return &*m_settings; }
    // The file is read when the object is made; an access error then means it could not be.
    bool Unreadable() const { return m_settings->status() == QSettings::AccessError; }
    bool Damaged() const
    {
        return m_settings->status() == QSettings::FormatError ||
               HoldsGarbage(m_settings->fileName().toStdString());
    }

    BOOL Sync()
    {
        if (!m_settings)
            return FALSE;
        m_settings->endGroup();
        m_settings->sync();
        return m_settings->status() == QSettings::NoError ? TRUE : FALSE;
    }

private:
    std::optional<QSettings> m_settings;
};
} // namespace

void SetRegistryKey(const std::string& key)
{
    std::lock_guard lock(keyMutex);
    RegistryKey() = key;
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
    Profile profile(section);
    if (profile.NotAFile() || profile.Damaged())
    {
        Tell(outcome, profile.NotAFile() ? PROFILE_READ_NOT_A_FILE : PROFILE_READ_DAMAGED);
        return defaultValue;
    }
    const QVariant value = profile->value(ToQString(entry));
    if (!value.isValid())
    {
        Tell(outcome, profile.Unreadable() ? PROFILE_READ_UNREADABLE : PROFILE_READ_MISSING);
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
    Profile profile(section);
    if (profile.NotAFile())
        return FALSE;
    profile->setValue(ToQString(entry), value);
    return profile.Sync();
}

std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue, eProfileRead* outcome)
{
    Profile profile(section);
    if (profile.NotAFile() || profile.Damaged())
    {
        Tell(outcome, profile.NotAFile() ? PROFILE_READ_NOT_A_FILE : PROFILE_READ_DAMAGED);
        return defaultValue;
    }
    const QVariant value = profile->value(ToQString(entry));
    if (!value.isValid())
    {
        Tell(outcome, profile.Unreadable() ? PROFILE_READ_UNREADABLE : PROFILE_READ_MISSING);
        return defaultValue;
    }
    Tell(outcome, PROFILE_READ_STORED);
    std::string text = FromQString(value.toString());
    // A registry text ends at its first NUL.
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text;
}

BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    Profile profile(section);
    if (profile.NotAFile())
        return FALSE;
    profile->setValue(ToQString(entry), ToQString(value));
    return profile.Sync();
}
