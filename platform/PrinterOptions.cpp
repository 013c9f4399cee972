#include "platform/PrinterOptions.h"

#include "platform/Files.h"
#include "platform/PrintSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// The lpoptions files, where CUPS keeps printer defaults: everyone's in its server root, then
// the user's own, which win. Root's own defaults are everyone's, as CUPS has it.
std::filesystem::path SystemOptionsFile()
{
    const char* serverRoot = std::getenv("CUPS_SERVERROOT");
    return std::filesystem::path(serverRoot && *serverRoot ? serverRoot : "/etc/cups") / "lpoptions";
}

std::filesystem::path UserOptionsFile()
{
    if (::getuid() == 0)
        return SystemOptionsFile();
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) / ".cups" / "lpoptions" : std::filesystem::path();
}

// Whether an lpoptions line holds the defaults of the printer (not of one of its instances).
bool IsOptionsLineOf(const std::string& line, const std::string& utf8Name)
{
    std::istringstream words(line);
    std::string kind;
    std::string name;
    words >> kind >> name;
    return (kind == "Dest" || kind == "Default") && name == utf8Name;
}

const std::regex& MediaOption()
{
    static const std::regex option(R"((^|\s)media=(\S*))");
    return option;
}

// How long a writer waits for its turn on the file. A turn reads and writes a few lines; a writer
// that holds the file longer has stopped, and must not cost a job its paper: the file is then
// written without the turn, still whole, at worst without what a writer of the same moment added.
constexpr std::chrono::seconds TurnWait{5};

// The defaults file, opened (made empty when missing) and locked against writers in other
// processes, who replace it: a lock taken on a file replaced meanwhile is taken again on the new
// one. Not open, with why, when the file cannot be opened.
CRegularFile OpenLocked(const std::filesystem::path& file)
{
    const auto giveUp = std::chrono::steady_clock::now() + TurnWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;)
    {
        CRegularFile opened(file.string(), O_RDONLY | O_CREAT, 0644);
        if (!opened.IsOpen())
            return opened;
        while (::flock(opened.Fd(), LOCK_EX | LOCK_NB) != 0)
        {
            if (errno == EINTR)
                continue;
            // A file system without locks, or a writer that stopped.
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= giveUp)
                return opened;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        struct stat named = {};
        if (::stat(file.c_str(), &named) == 0 && opened.Status().st_dev == named.st_dev &&
            opened.Status().st_ino == named.st_ino)
            return opened;
    }
}

// Whether the line's only paper is this one.
bool HoldsOnlyMedia(const std::string& line, const std::string& media)
{
    bool held = false;
    for (std::sregex_iterator option(line.begin(), line.end(), MediaOption()), end; option != end; ++option)
    {
        if ((*option)[2] != media)
            return false;
        held = true;
    }
    return held;
}

// Makes the paper the default on the printer's lines, or adds a line for it; false when the lines
// hold it already.
bool PutMedia(std::vector<std::string>& lines, const std::string& utf8Name, const std::string& media)
{
    bool found = false;
    bool changed = false;
    for (std::string& line : lines)
    {
        if (!IsOptionsLineOf(line, utf8Name))
            continue;
        found = true;
        if (HoldsOnlyMedia(line, media))
            continue;
        line = std::regex_replace(line, MediaOption(), "") + " media=" + media;
        changed = true;
    }
    if (!found)
        lines.push_back("Dest " + utf8Name + " media=" + media);
    return changed || !found;
}

// Replaces the file whole, so that a reader never sees half of it: a copy of a name of its own
// beside it, renamed over it once it is on the disk. Another writer's copy is never touched.
bool Replace(const std::filesystem::path& file, const std::string& text, mode_t mode)
{
    std::string copy = file.string() + ".XXXXXX";
    const int fd = ::mkostemp(copy.data(), O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        SetLastPrintError("the printer defaults cannot be written beside " + file.string() + ": " +
                          std::strerror(error));
        return false;
    }
    bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (written && ::rename(copy.c_str(), file.c_str()) == 0)
        return true;
    if (written)
        error = errno;
    SetLastPrintError(
        written ? "the printer defaults cannot be stored in " + file.string() + ": " + std::strerror(error)
                : "the printer defaults cannot be written to " + copy + ": " + std::strerror(error));
    ::unlink(copy.c_str());
    return false;
}
} // namespace

std::string UserMediaOf(const std::string& utf8Name)
{
    std::string media;
    std::vector<std::filesystem::path> files = {SystemOptionsFile()};
    if (const std::filesystem::path user = UserOptionsFile(); !user.empty() && user != files.front())
        files.push_back(user);
    for (const std::filesystem::path& file : files)
    {
        // A FIFO in the user's place would hold the print thread.
        const CRegularFile opened(file.string(), O_RDONLY);
        std::string text;
        if (opened.IsOpen())
            ReadAll(opened.Fd(), text);
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
        {
            std::smatch found;
            if (IsOptionsLineOf(line, utf8Name) && std::regex_search(line, found, MediaOption()))
                media = found[2];
        }
    }
    return media;
}

bool StoreUserMedia(const std::string& utf8Name, const std::string& media)
{
    const std::filesystem::path file = UserOptionsFile();
    if (file.empty())
    {
        SetLastPrintError("the user has no home folder for printer defaults");
        return false;
    }
    // Print threads of this process store one after the other; other processes wait on the file.
    static std::mutex storing;
    const std::lock_guard<std::mutex> lock(storing);
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    const CRegularFile locked = OpenLocked(file);
    std::string text;
    if (!locked.IsOpen() || !ReadAll(locked.Fd(), text))
    {
        const std::string why = locked.IsOpen() ? std::strerror(errno) : locked.Failure();
        SetLastPrintError("the printer defaults cannot be read from " + file.string() + ": " + why);
        return false;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Every job sets its paper, and most find it set already: the file then stays as it is.
    if (!PutMedia(lines, utf8Name, media))
        return true;
    std::string replacement;
    for (const std::string& line : lines)
        replacement += line + '\n';
    return Replace(file, replacement, locked.Status().st_mode & 07777);
}
