#include "foundation/StoragePaths.h"

#include "platform/Files.h"

#include <algorithm>

std::string GetStorageRoot()
{
    return "d:";
}

std::string GetDataDirectoryName()
{
    return "data";
}

std::string GetDataDirectory()
{
    return GetStorageRoot() + PathSeparator + GetDataDirectoryName();
}

std::string GetHistoryFilePath()
{
    return GetStorageRoot() + PathSeparator + "history.zel";
}

std::string GetCalibLogFilePath()
{
    return GetStorageRoot() + PathSeparator + "CalibLog.zel";
}

bool DeletePath(const std::string& path)
{
    if (path.empty() || path.size() > MAX_PATH)
        return false;
    // The shell reads a list of names, each ended by NUL, the list by a second NUL;
    // a NUL inside the path must not make a second name of what follows it.
    std::string names = path.substr(0, path.find('\0'));
    if (names.empty())
        return false;
    std::replace(names.begin(), names.end(), '/', '\\');
    names.push_back('\0');
    names.push_back('\0');

    SHFILEOPSTRUCTA operation;
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = names.c_str();
    operation.pTo = nullptr;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return SHFileOperationA(&operation) == 0;
}
