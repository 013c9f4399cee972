#include "platform/PrinterOptions.h"

#include "platform/PrintSystem.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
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
} // namespace

std::string UserMediaOf(const std::string& utf8Name)
{
    std::string media;
    std::vector<std::filesystem::path> files = {SystemOptionsFile()};
    if (const std::filesystem::path user = UserOptionsFile(); !user.empty() && user != files.front())
        files.push_back(user);
    for (const std::filesystem::path& file : files)
    {
        std::ifstream in(file);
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
    // Print threads of this process store one after the other.
    static std::mutex storing;
    const std::lock_guard<std::mutex> lock(storing);
    std::vector<std::string> lines;
    bool found = false;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
        {
            if (IsOptionsLineOf(line, utf8Name))
            {
                line = std::regex_replace(line, MediaOption(), "") + " media=" + media;
                found = true;
            }
            lines.push_back(line);
        }
    }
    if (!found)
        lines.push_back("Dest " + utf8Name + " media=" + media);
    // The file is replaced whole, so a reader never sees half of it.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const std::filesystem::path written = file.string() + ".new";
    {
        std::ofstream out(written, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        out.flush();
        if (!out)
        {
            SetLastPrintError("the printer defaults cannot be written to " + written.string());
            std::filesystem::remove(written, error);
            return false;
        }
    }
    std::filesystem::rename(written, file, error);
    if (error)
    {
        SetLastPrintError("the printer defaults cannot be stored in " + file.string() + ": " +
                          error.message());
        std::filesystem::remove(written, error);
        return false;
    }
    return true;
}
