#pragma once
// A file's name, times and size as the file system reports them, and a small owning list of them.
#include "platform/Files.h"
#include "platform/Time.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileInfo;

class CFileInfoArray
{
public:
    class CFileInfoBase
    {
    public:
        virtual ~CFileInfoBase() = default;
        // The name with its directory, as program text.
        virtual const std::string& GetName() const = 0;
        virtual const CTime& GetCreationTime() const = 0;
        virtual const CTime& GetLastAccessTime() const = 0;
        virtual const CTime& GetLastWriteTime() const = 0;
        virtual const std::uint64_t& GetSize() const = 0;
    };

    CFileInfoArray();
    virtual ~CFileInfoArray();
    CFileInfoArray(const CFileInfoArray&) = delete;
    CFileInfoArray& operator=(const CFileInfoArray&) = delete;

    // Stores a copy; the index of the new entry.
    virtual int Add(const CFileInfoBase& info);
    // The index of the new entry, or -1 (nothing added) when the path names no existing file.
    int AddPath(const std::string& path);

    // Out of range: a shared empty entry, or a shared time of 0.
    const CFileInfo& GetAt(unsigned int index) const;
    const CTime& GetLastWriteTime(unsigned int index) const;

private:
    std::vector<std::unique_ptr<CFileInfo>> m_entries;
};

class CFileInfo : public CFileInfoArray::CFileInfoBase
{
public:
    CFileInfo() = default;
    CFileInfo(const CFileInfo& other) = default;
    CFileInfo(const CFileInfoBase& other);
    CFileInfo& operator=(const CFileInfo&) = default;

    const std::string& GetName() const override { return m_name; }
    const CTime& GetCreationTime() const override { return m_creationTime; }
    const CTime& GetLastAccessTime() const override { return m_lastAccessTime; }
    const CTime& GetLastWriteTime() const override { return m_lastWriteTime; }
    const std::uint64_t& GetSize() const override { return m_size; }

    // The first match of the path (its last part may hold wildcards); false leaves the record as it was.
    bool ReadFromPath(const std::string& path);
    void SetFromFindData(const WIN32_FIND_DATAA& data, const std::string& directory);

private:
    std::string m_name;
    CTime m_creationTime;
    CTime m_lastAccessTime;
    CTime m_lastWriteTime;
    std::uint64_t m_size = 0;
};

// The path up to and including its last '\' or '/'; a path without either comes back whole.
std::string DirectoryOfPath(const std::string& path);
