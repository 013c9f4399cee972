#pragma once
// For readers that take a path: the input written to a file of this process's own, removed at exit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

inline const std::filesystem::path& FuzzFile()
{
    // In memory where there is such a folder: on disk each run takes many times longer.
    static const std::filesystem::path file =
        (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                   : std::filesystem::temp_directory_path()) /
        ("scribent-fuzz-" + std::to_string(getpid()));
    return file;
}

inline const std::filesystem::path& WriteFuzzFile(std::string_view bytes)
{
    static const bool removedAtExit = std::atexit(
                                          []
                                          {
                                              std::error_code ignored;
                                              std::filesystem::remove(FuzzFile(), ignored);
                                          }) == 0;
    (void)removedAtExit;
    std::ofstream(FuzzFile(), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    return FuzzFile();
}
