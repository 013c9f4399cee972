#include "platform/Profile.h"

#include "platform/QtText.h"

#include <QSettings>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

// QSettings objects are cheap and may be used on any thread, one per call.
class Profile
{
public:
    explicit Profile(const std::string& section)
        : m_settings(QSettings::NativeFormat, QSettings::UserScope, Organisation(),
                     ToQString(GetProfileApplicationName()))
    {
        m_settings.beginGroup(ToQString(section));
    }
    QSettings* operator->() { return &m_settings; }
    // The file is read when the object is made; an access error then means it could not be.
    bool Unreadable() const { return m_settings.status() == QSettings::AccessError; }
    bool Damaged() const
    {
        return m_settings.status() == QSettings::FormatError ||
               HoldsGarbage(m_settings.fileName().toStdString());
    }

    BOOL Sync()
    {
        m_settings.endGroup();
        m_settings.sync();
        return m_settings.status() == QSettings::NoError ? TRUE : FALSE;
    }

private:
    static QString Organisation()
    {
        std::lock_guard lock(keyMutex);
        return ToQString(RegistryKey());
    }

    QSettings m_settings;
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
    if (profile.Damaged())
    {
        Tell(outcome, PROFILE_READ_DAMAGED);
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
    profile->setValue(ToQString(entry), value);
    return profile.Sync();
}

std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue, eProfileRead* outcome)
{
    Profile profile(section);
    if (profile.Damaged())
    {
        Tell(outcome, PROFILE_READ_DAMAGED);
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
    profile->setValue(ToQString(entry), ToQString(value));
    return profile.Sync();
}
