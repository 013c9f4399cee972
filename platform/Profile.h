#pragma once
// The per-user profile of the application: values by section and entry, kept with
// QSettings in the native format under the organisation set by SetRegistryKey and the
// application's name (the executable's file name without extension). Section and entry
// names and texts are Windows-1252.
#include "platform/WinTypes.h"

#include <string>

// The organisation under which the profile lives ("Zel"); set before any profile access.
void SetRegistryKey(const std::string& key);
// The application's name: the executable's file name without its extension.
std::string GetProfileApplicationName();

// The stored integer, or the default when the entry is missing or holds no number.
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
BOOL WriteProfileInt(const std::string& section, const std::string& entry, int value);
// The stored text, or the default when the entry is missing.
std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue);
BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
