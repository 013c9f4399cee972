#pragma once
// A small file system of its own over a folder, as a full or read-only disk.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/mount.h>

// Mounted over the folder while it lives; where mounting is not permitted, Mounted() says so and the
// test skips what needs it.
class SmallDisk
{
public:
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes) : m_folder(folder), m_bytes(bytes)
    {
        std::filesystem::create_directories(folder);
        m_mounted =
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }
    bool Grow(std::size_t bytes)
    {
        m_bytes = bytes;
        return ReadOnly(false);
    }
    bool ReadOnly(bool readOnly)
    {
        return ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                       ("size=" + std::to_string(m_bytes)).c_str()) == 0;
    }
    // Whatever room is left goes to a file of its own, as another program fills a disk.
    void Fill() const
    {
        std::FILE* out = std::fopen(Ballast().c_str(), "ab");
        ASSERT_NE(out, nullptr);
        const std::string block(4096, 'b');
        while (std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0)
        {
        }
        std::fclose(out);
    }
    // The file Fill writes; removed, the room is back.
    std::filesystem::path Ballast() const { return m_folder / "ballast"; }

private:
    std::filesystem::path m_folder;
    std::size_t m_bytes;
    bool m_mounted = false;
};
