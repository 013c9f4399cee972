/*
 * Records a file's full name, three times and size from one Win32 find query, and keeps such
 * records in an owning list. AddPath fills a record through ReadFromPath and SetFromFindData, then
 * Add copies it into a new heap entry. Reads with an out-of-range index return function-local
 * static defaults instead of failing.
 */
#include "foundation/FileInfo.h"

#include <cstring>

CFileInfoArray::CFileInfoArray() = default;

CFileInfoArray::~CFileInfoArray() = default;

int CFileInfoArray::Add(const CFileInfoBase& info)
{
    m_entries.push_back(std::make_unique<CFileInfo>(info));
    // The new entry is always last, so its index is size - 1; the first Add returns 0.
    return static_cast<int>(m_entries.size()) - 1;
}

int CFileInfoArray::AddPath(const std::string& path)
{
    CFileInfo info;
    if (!info.ReadFromPath(path))
        return -1;
    return Add(info);
}

const CFileInfo& CFileInfoArray::GetAt(unsigned int index) const
{
    static const CFileInfo empty;
    // The shared empty record lives for the whole run, so the returned reference never outlives
    // its target.
    return index < m_entries.size() ? *m_entries[index] : empty;
}

const CTime& CFileInfoArray::GetLastWriteTime(unsigned int index) const
{
    static const CTime zero;
    return index < m_entries.size() ? m_entries[index]->GetLastWriteTime() : zero;
}

CFileInfo::CFileInfo(const CFileInfoBase& other)
    : m_name(other.GetName()), m_creationTime(other.GetCreationTime()),
      m_lastAccessTime(other.GetLastAccessTime()), m_lastWriteTime(other.GetLastWriteTime()),
      m_size(other.GetSize())
{
}

bool CFileInfo::ReadFromPath(const std::string& path)
{
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    // Only the first match is used, so the search handle is closed right away.
    FindClose(search);
    SetFromFindData(data, DirectoryOfPath(path));
    return true;
}

void CFileInfo::SetFromFindData(const WIN32_FIND_DATAA& data, const std::string& directory)
{
    // strnlen stops at MAX_PATH even if cFileName holds no terminator.
    m_name = directory + std::string(data.cFileName, strnlen(data.cFileName, MAX_PATH));
    m_creationTime = CTime::FromFileTime(data.ftCreationTime);
    m_lastAccessTime = CTime::FromFileTime(data.ftLastAccessTime);
    m_lastWriteTime = CTime::FromFileTime(data.ftLastWriteTime);
    // The size comes in two 32-bit halves; high 1 and low 5 give 4294967301.
    m_size = (std::uint64_t(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
}

std::string DirectoryOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}
