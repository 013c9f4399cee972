#include "platform/Profile.h"

#include "platform/QtText.h"

#include <QSettings>
#include <QString>

#include <climits>
#include <filesystem>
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
