#pragma once
// For readers that take a path: the input in a file of this process's own, while the object lives
// (libFuzzer ends a run without the exit handlers).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

class CFuzzFile
{
public:
    explicit CFuzzFile(std::string_view bytes)
    {
        std::ofstream(Path(), std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~CFuzzFile()
    {
        std::error_code ignored;
        std::filesystem::remove(Path(), ignored);
    }
    CFuzzFile(const CFuzzFile&) = delete;
    CFuzzFile& operator=(const CFuzzFile&) = delete;

    static const std::filesystem::path& Path()
    {
        // In memory where there is such a folder: on disk each run takes many times longer.
        static const std::filesystem::path file =
            (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                       : std::filesystem::temp_directory_path()) /
            ("scribent-fuzz-" + std::to_string(getpid()));
        return file;
    }
};
