#pragma once
// The per-user profile of the application: values by section and entry, kept with
// QSettings in the native format under the organisation set by SetRegistryKey and the
// application's name (the executable's file name without extension). Section and entry
// names and texts are Windows-1252. The file is read at the first access after SetRegistryKey and
// again after each write through these calls, so a read sees every write made before it. A read
// looks at the file's status at most once a ProfileCheckInterval and reads the file anew when it
// changed: a change made by hand or by another program is seen by the reads from about an
// interval after it on, and reads in between cost no file access.
#include "platform/WinTypes.h"

#include <chrono>
#include <string>

// How long reads trust what was read before they look at the file's status again.
inline constexpr std::chrono::milliseconds ProfileCheckInterval{1000};
// For tests only: sets that time (0: every read looks). Set it back to ProfileCheckInterval after.
void SetProfileCheckInterval(std::chrono::milliseconds interval);

// The organisation under which the profile lives ("Zel"); set before any profile access. The
// profile is read anew at the next access.
void SetRegistryKey(const std::string& key);
// The application's name: the executable's file name without its extension.
std::string GetProfileApplicationName();

// How a read of the profile went.
enum eProfileRead : int
{
    PROFILE_READ_STORED = 0,
    PROFILE_READ_MISSING = 1,
    // The entry holds a text that is no number of the kind asked for.
    PROFILE_READ_NOT_A_NUMBER = 2,
    // The profile's file is there but cannot be read (no permission, a folder in its place).
    PROFILE_READ_UNREADABLE = 3,
    // The profile's file holds bytes no profile has (binary garbage): every entry reads as its
    // default, as from an unreadable one.
    PROFILE_READ_DAMAGED = 4,
    // Something else than a regular file lies where the profile's file belongs (a FIFO, a device, a
    // folder): it is not opened, every entry reads as its default and nothing is written there.
    PROFILE_READ_NOT_A_FILE = 5,
};

// The file the profile is kept in.
std::string GetProfileFileName();

// The stored integer, or the default when the entry is missing, holds no number or the profile
// cannot be read; `outcome`, when given, tells which. The writes fail where the profile's file is
// not a regular file.
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue,
                  eProfileRead* outcome = nullptr);
BOOL WriteProfileInt(const std::string& section, const std::string& entry, int value);
// The stored text, or the default when the entry is missing or the profile cannot be read;
// `outcome`, when given, tells which.
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue, eProfileRead* outcome = nullptr);
BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
