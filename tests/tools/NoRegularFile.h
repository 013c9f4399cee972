#pragma once
// Something else than a regular file where the program keeps a file of its own (the log, the lock,
// the print journal): a FIFO, which holds an open until its other end comes, a socket, a folder, a
// device.
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

struct CNoRegularFile
{
    // As the program names it: "it is no regular file but a FIFO".
    std::string name;
    std::filesystem::file_type type;
    // Makes one at `path`, whose folder is there; false where it cannot.
    bool (*make)(const std::filesystem::path& path);
};

inline bool MakeFifoAt(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0644) == 0;
}

// The socket's file stays once the socket is closed.
inline bool MakeSocketFileAt(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof address.sun_path)
        return false;
    std::strcpy(address.sun_path, path.c_str());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound;
}

inline bool MakeFolderAt(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::create_directory(path, error);
}

// A device by a link to one: making a device needs rights a test may not have.
inline bool MakeDeviceLinkAt(const std::filesystem::path& path)
{
    return ::symlink("/dev/null", path.c_str()) == 0;
}

inline const std::vector<CNoRegularFile>& NoRegularFiles()
{
    static const std::vector<CNoRegularFile> kinds = {
        {"a FIFO", std::filesystem::file_type::fifo, MakeFifoAt},
        {"a socket", std::filesystem::file_type::socket, MakeSocketFileAt},
        {"a folder", std::filesystem::file_type::directory, MakeFolderAt},
        {"a device", std::filesystem::file_type::character, MakeDeviceLinkAt},
    };
    return kinds;
}
