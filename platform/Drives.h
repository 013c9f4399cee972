#pragma once
// The program names its files with drive paths ("d:/data"). Here a drive is a folder:
// $SCRIBENT_DRIVES/<letter>, by default $XDG_DATA_HOME/Scribent/drives/<letter>.
#include <filesystem>
#include <string>

// The folder that holds the drive folders.
std::filesystem::path DrivesRoot();

// The user's folder for what the program keeps between runs but nobody edits, such as its log:
// $XDG_STATE_HOME, else ~/.local/state (a relative value counts as unset). Not made here.
std::filesystem::path UserStateFolder();

// The file-system path of a program path (Windows-1252 text). "d:/a\b" becomes
// <drives>/d/a/b, and the drive's folder is made when missing, as a present drive would be.
// A path without a drive is used as it stands, '\' taken as '/'.
std::filesystem::path MapProgramPath(const std::string& programPath);
