#pragma once
// The per-user profile of the application: values by section and entry, kept with
// QSettings in the native format under the organisation set by SetRegistryKey and the
// application's name (the executable's file name without extension). Section and entry
// names and texts are Windows-1252. The file is read at the first access after SetRegistryKey and
// again after each write through these calls, so a read sees every write made before it. A read
// looks at the file's status at most once a ProfileCheckInterval and reads the file anew when it
// changed: a change made by hand or by another program is seen by the reads from about an
// interval after it on, and reads in between cost no file access.
// That file is the one source of the settings: the files QSettings falls back on (the
// organisation's own, the system-wide ones) are never opened.
// How a write merges its entry and puts the file in place, when it waits for a file that looks cut
// short, when it fails and what it cannot promise is told in full in docs/architecture.md, "Profile".
#include "platform/WinTypes.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

// How long reads trust what was read before they look at the file's status again.
inline constexpr std::chrono::milliseconds ProfileCheckInterval{1000};
// For tests only: sets that time (0: every read looks). Set it back to ProfileCheckInterval after.
void SetProfileCheckInterval(std::chrono::milliseconds interval);
// How long, in all, a write waits for a file it is the first to find cut short against a longer one.
inline constexpr std::chrono::milliseconds ProfileCutShortWait{158};
// How long a write waits for the profile's lock while another program holds it (a QSettings of its
// own writing): the press that wrote waits as long, then is refused.
inline constexpr std::chrono::milliseconds ProfileLockWait{2000};

// The organisation under which the profile lives ("Zel"); set before any profile access. The
// profile is read anew at the next access.
void SetRegistryKey(const std::string& key);
// The application's name: the executable's file name without its extension.
std::string GetProfileApplicationName();
// For tests only: the folder that holds the organisations' folders, in place of the user's
// configuration folder ($XDG_CONFIG_HOME, or ~/.config); empty: that one again. Read at the next
// SetRegistryKey.
void SetProfileRoot(const std::filesystem::path& folder);

// How a read of the profile went.
enum eProfileRead : int
{
    PROFILE_READ_STORED = 0,
    PROFILE_READ_MISSING = 1,
    // The entry holds a text that is no number of the kind asked for.
    PROFILE_READ_NOT_A_NUMBER = 2,
    // The profile's file is there but cannot be read (no permission, also on a folder on the way).
    PROFILE_READ_UNREADABLE = 3,
    // The profile's file holds bytes no profile has (binary garbage): every entry reads as its
    // default, as from an unreadable one.
    PROFILE_READ_DAMAGED = 4,
    // Something else than a regular file lies where the profile's file belongs (a FIFO, a socket, a
    // device, a folder): it is not opened, every entry reads as its default and nothing is written
    // there.
    PROFILE_READ_NOT_A_FILE = 5,
};

// The file the profile is kept in.
std::string GetProfileFileName();
// Changes whenever the contents that reads give change (a write, or the file read anew once it
// changed, looked at as a read looks); 0 before the first read. Lets a caller keep what it derived
// from an entry until then.
std::uint64_t ProfileContentsVersion();

// What a reading found at the profile's path.
enum eProfileState : int
{
    PROFILE_STATE_READABLE = 0,
    // No file there (none yet, or removed): every entry reads as its default.
    PROFILE_STATE_NONE = 1,
    PROFILE_STATE_UNREADABLE = 2,
    PROFILE_STATE_DAMAGED = 3,
    PROFILE_STATE_NOT_A_FILE = 4,
};

// Whether the readings found the profile's file in another state since this was last asked, and
// which: each change goes to one caller only, so that it is told once. A start (SetRegistryKey)
// counts as readable, and so does no file until one was there: a first start has no profile yet.
// `why`, when given, tells why the file was not read, in CRegularFile's words ("it is no regular
// file but a socket"), where it is no regular file.
bool TakeProfileStateChange(eProfileState& state, std::string* why = nullptr);

// The stored integer, or the default when the entry is missing, holds no number or the profile
// cannot be read; `outcome`, when given, tells which. The writes may fail (see the top).
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue,
                  eProfileRead* outcome = nullptr);
BOOL WriteProfileInt(const std::string& section, const std::string& entry, int value);
// The stored text, or the default when the entry is missing or the profile cannot be read;
// `outcome`, when given, tells which.
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue, eProfileRead* outcome = nullptr);
BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
// Why the last write on this thread failed, in words that follow the file's name in a
// sentence ("it is no regular file ..."); empty where it wrote.
std::string GetProfileWriteFailure();
