/*
 * Turns the program's drive-letter paths into folders under a per-user data directory, and finds
 * the per-user state folder. Both read environment variables and fall back as far as the temp
 * directory.
 */
#include "platform/Drives.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

// A non-empty override wins outright. Otherwise XDG_DATA_HOME, then ~/.local/share, then the temp
// directory is used, with Scribent/drives added; HOME=/home/u gives
// /home/u/.local/share/Scribent/drives.
std::filesystem::path DrivesRoot()
{
    if (const char* drives = std::getenv("SCRIBENT_DRIVES"); drives && *drives)
        return drives;
    std::filesystem::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::filesystem::path(home) / ".local" / "share";
    else
        data = std::filesystem::temp_directory_path();
    return data / "Scribent" / "drives";
}

std::filesystem::path UserStateFolder()
{
    // An empty or relative value is not absolute, so it counts as unset.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && std::filesystem::path(xdg).is_absolute())
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state";
    return std::filesystem::temp_directory_path();
}

std::filesystem::path MapProgramPath(const std::string& programPath)
{
    std::string path = Cp1252ToUtf8(programPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    const bool hasDrive =
        path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    if (!hasDrive)
        return path;

    // Lowercased, so "D:" and "d:" share one folder.
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    const std::filesystem::path drive = DrivesRoot() / std::string(1, letter);
    std::error_code ignored;
    // Errors are ignored; the path is returned even when the folder could not be made.
    std::filesystem::create_directories(drive, ignored);

    std::string rest = path.substr(2);
    // Leading slashes are stripped because joining an absolute path would replace the drive
    // folder. Example: "D:\data\x.txt" becomes "d:/data/x.txt", then "data/x.txt", giving
    // <root>/d/data/x.txt; "d:" on its own gives the drive folder.
    rest.erase(0, rest.find_first_not_of('/'));
    return rest.empty() ? drive : drive / rest;
}
