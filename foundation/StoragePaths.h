#pragma once
// The analyzer model's storage root "d:" and the fixed paths below it.
#include <string>

// Inline, so that it is made before any static object of a file that includes this header.
inline const std::string PathSeparator(1, '/');

std::string GetStorageRoot();
std::string GetDataDirectoryName();
std::string GetDataDirectory();
std::string GetHistoryFilePath();
std::string GetCalibLogFilePath();

// Deletes a file or a folder with everything in it, permanently and without any dialog.
// False for an empty path, one longer than 260 characters, or a failed deletion.
bool DeletePath(const std::string& path);
