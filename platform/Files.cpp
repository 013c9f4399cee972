/*
 * Backs Windows-style file searches and the shell's delete with std::filesystem and POSIX calls,
 * after MapProgramPath turns a program path into a real one. It also gives descriptor helpers for
 * state files. CRegularFile opens only a regular file, with O_NONBLOCK so that a FIFO or device
 * never holds the caller. CAppendFile builds a journal on one: Open sets m_end, which Append and
 * WriteAt measure against, and each failed write, sync or cut records its errno in m_error. A
 * process-wide atomic, set while a CAppendFileFault lives, makes those calls fail as a broken disk
 * would. Rename and folder-sync helpers round it off.
 */
#include "platform/Files.h"

#include "platform/CodePage.h"
#include "platform/Drives.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace
{
// The errno a CAppendFileFault makes CAppendFile's writes fail with; 0 while none lives.
std::atomic<int> appendFault{0};

// The errno a write, sync or cut fails with while a CAppendFileFault lives, 0 otherwise: a full
// disk's fails only what takes new room.
int AppendFault(bool takesRoom)
{
    // Example: with ENOSPC set, an overwrite inside the file asks with takesRoom false and gets 0,
    // so it goes on; with EROFS set, the same overwrite gets EROFS.
    const int fault = appendFault.load(std::memory_order_relaxed);
    return fault != 0 && (takesRoom || !IsFullDiskError(fault)) ? fault : 0;
}

// Adds nothing to CKernelObject: it only gives FindFirstFileA a handle to return and FindClose one
// to delete; no listing state is kept for later matches.
class CFindSearch : public CKernelObject
{
};

FILETIME ToFileTime(const struct statx_timestamp& ts)
{
    // FILETIME counts 100-nanosecond ticks from 1601, so the seconds between 1601 and the Unix
    // epoch are added first: Unix time 0 with 0 ns gives 116444736000000000 ticks, split below
    // into low and high 32 bits.
    constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;
    const std::uint64_t ticks =
        std::uint64_t(ts.tv_sec + SecondsFrom1601To1970) * 10000000 + ts.tv_nsec / 100;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Follows symbolic links (flags 0) and returns false leaving `data` untouched when statx fails;
// otherwise only the folder or normal attribute is set, and the name, converted to code page 1252,
// is cut to MAX_PATH - 1 bytes so the zeroed last byte still ends it.
bool Describe(const fs::path& file, WIN32_FIND_DATAA& data)
{
    struct statx st
    {
    };
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    data = WIN32_FIND_DATAA();
    data.dwFileAttributes = S_ISDIR(st.stx_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // Without a recorded birth time the last status change stands in for the creation.
    data.ftCreationTime = ToFileTime((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    data.ftLastAccessTime = ToFileTime(st.stx_atime);
    data.ftLastWriteTime = ToFileTime(st.stx_mtime);
    data.nFileSizeHigh = static_cast<DWORD>(st.stx_size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(st.stx_size & 0xFFFFFFFFu);
    const std::string name = Utf8ToCp1252(file.filename().string());
    std::strncpy(data.cFileName, name.c_str(), MAX_PATH - 1);
    return true;
}

// Where a regular file belongs: what stands there instead.
std::string NoRegularFile(mode_t mode)
{
    // Any type none of these tests matches gives the phrase with nothing after it.
    const char* what = S_ISFIFO(mode)                   ? "a FIFO"
                       : S_ISDIR(mode)                  ? "a folder"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : nullptr;
    return what ? std::string("it is no regular file but ") + what : std::string("it is no regular file");
}

// 0, or the errno of the rename; EEXIST when `to` is taken.
int RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE makes the kernel itself refuse a taken name with EEXIST, so no
    // check-then-rename gap exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only "not supported here" errors take the fallback; EEXIST and every other failure go
    // straight back to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot rename so: a second link, which is never made over a file, and the
    // first one removed.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    // Once the old name is gone, the file stands only at `to`.
    if (::unlink(from.c_str()) == 0)
        return 0;
    // The old name could not be dropped, so the new link is taken back and the file keeps its one
    // old name; the unlink's errno is what is returned.
    const int error = errno;
    ::unlink(to.c_str());
    return error;
}
} // namespace

// Only the last part of the path is a pattern. Without * or ? the path itself is described. With
// them, the folder is listed and the first entry fnmatch accepts is taken. FNM_PERIOD keeps a
// leading dot literal, so "*.txt" passes over ".a.txt". The order is the file system's listing
// order. An unreadable folder sets `error` and ends the loop at once, giving INVALID_HANDLE_VALUE.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data || !*pattern)
        return INVALID_HANDLE_VALUE;
    const fs::path mapped = MapProgramPath(pattern);
    const std::string last = mapped.filename().string();
    if (last.find_first_of("*?") == std::string::npos)
        return Describe(mapped, *data) ? new CFindSearch : INVALID_HANDLE_VALUE;

    // A bare pattern searches the current folder, as it does on Windows.
    const fs::path folder = mapped.has_parent_path() ? mapped.parent_path() : fs::path(".");
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
    {
        if (fnmatch(last.c_str(), entry.path().filename().c_str(), FNM_PERIOD) == 0 &&
            Describe(entry.path(), *data))
            return new CFindSearch;
    }
    return INVALID_HANDLE_VALUE;
}

BOOL FindClose(HANDLE search)
{
    // Null and INVALID_HANDLE_VALUE are refused, so a failed search's result is never deleted.
    if (!search || search == INVALID_HANDLE_VALUE)
        return FALSE;
    delete search;
    return TRUE;
}

int SHFileOperationA(SHFILEOPSTRUCTA* operation)
{
    // The Windows error numbers for a missing file and an invalid parameter.
    constexpr int ErrorNotFound = 2;
    constexpr int ErrorInvalid = 87;
    if (!operation || operation->wFunc != FO_DELETE || !operation->pFrom)
        return ErrorInvalid;
    // Walks the NUL-separated list until the empty name that the second NUL makes.
    for (const char* name = operation->pFrom; *name; name += std::strlen(name) + 1)
    {
        const fs::path target = MapProgramPath(name);
        std::error_code error;
        // symlink_status does not follow links, so a dangling link counts as present and
        // remove_all removes the link itself, not its target. A missing name stops the walk with
        // ErrorNotFound, while names earlier in the list stay deleted.
        if (!fs::exists(fs::symlink_status(target, error)))
            return ErrorNotFound;
        fs::remove_all(target, error);
        if (error)
            return error.value();
    }
    return 0;
}

bool IsOpenAt(int fd, const std::string& path)
{
    struct stat open = {};
    struct stat there = {};
    // Same device and inode means the same file; stat follows a symbolic link at `path`, so a link
    // to the open file also counts.
    return fd >= 0 && ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &there) == 0 &&
           open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

std::string WhereOpen(int fd)
{
    if (fd < 0)
        return {};
    std::error_code error;
    // Each /proc/self/fd entry is a link naming the path the descriptor's file had at its last
    // known place.
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    // A removed file's link names where it was: the file must still stand there.
    return !error && IsOpenAt(fd, path.string()) ? path.string() : std::string();
}

// lseek to the end gives the size m_end starts from: an existing 120-byte file opened without
// truncate appends at 120, and with truncate at 0.
bool CAppendFile::Open(const std::string& path, bool truncate, std::string& failure)
{
    // Not O_APPEND: Linux would append what WriteAt writes.
    const off_t end =
        m_file.Open(path, O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0644) == eFileOpen::Opened
            ? ::lseek(m_file.Fd(), 0, SEEK_END)
            : -1;
    if (end < 0)
    {
        // With the file open, only lseek can have failed, so errno tells why; otherwise
        // CRegularFile's own failure text does.
        failure = m_file.IsOpen() ? std::strerror(errno) : m_file.Failure();
        m_file.Close();
        return false;
    }
    m_end = std::uint64_t(end);
    return true;
}

bool CAppendFile::Write(std::uint64_t offset, const std::string& bytes, std::string& failure)
{
    // A write takes new room when it ends past m_end: with m_end 100, 20 bytes at offset 90 end at
    // 110 and are failed by an injected full disk, while 10 bytes at 90 are not.
    if (const int fault = AppendFault(offset + bytes.size() > m_end))
        return Refused(fault, failure);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t written =
            ::pwrite(m_file.Fd(), bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // m_end moves to the furthest byte that did land, so TruncateTo can cut off what a
            // broken Append left.
            m_end = std::max(m_end, offset + done);
            if (written < 0)
                return Refused(errno, failure);
            // It took no byte: a full disk.
            m_error.store(ENOSPC, std::memory_order_relaxed);
            failure = "the disk takes nothing";
            return false;
        }
        done += std::size_t(written);
    }
    // An overwrite inside the file keeps m_end; an append pushes it to its last byte.
    m_end = std::max(m_end, offset + done);
    return true;
}

bool CAppendFile::Refused(int error, std::string& failure)
{
    m_error.store(error, std::memory_order_relaxed);
    failure = std::strerror(error);
    return false;
}

bool CAppendFile::Append(const std::string& bytes, std::string& failure)
{
    return Write(m_end, bytes, failure);
}

bool CAppendFile::WriteAt(std::uint64_t offset, const std::string& bytes, std::string& failure)
{
    // Compared as a difference so a huge offset cannot wrap the sum: with m_end 100, 10 bytes at
    // offset 95 are refused since 10 exceeds 5.
    if (offset > m_end || bytes.size() > m_end - offset)
    {
        m_error.store(EINVAL, std::memory_order_relaxed);
        failure = "no such place in the file";
        return false;
    }
    return Write(offset, bytes, failure);
}

bool CAppendFile::Sync(std::string& failure)
{
    // A sync takes no new room, so an injected full disk lets it through.
    if (const int fault = AppendFault(false))
        return Refused(fault, failure);
    // fdatasync flushes the data and only the metadata needed to read it back.
    if (::fdatasync(m_file.Fd()) == 0)
        return true;
    return Refused(errno, failure);
}

bool CAppendFile::TruncateTo(std::uint64_t size, std::string& failure)
{
    if (const int fault = AppendFault(false))
        return Refused(fault, failure);
    int result = 0;
    do
        result = ::ftruncate(m_file.Fd(), off_t(size));
    while (result < 0 && errno == EINTR);
    if (result == 0)
    {
        // The next Append starts at the cut.
        m_end = size;
        return true;
    }
    return Refused(errno, failure);
}

bool IsFullDiskError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

CAppendFileFault::CAppendFileFault(int error)
{
    appendFault.store(error);
}

CAppendFileFault::~CAppendFileFault()
{
    appendFault.store(0);
}

// The source is left with -1, so only one of the two ever closes the descriptor.
CRegularFile::CRegularFile(CRegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_outcome(other.m_outcome), m_error(other.m_error),
      m_failure(std::move(other.m_failure)), m_status(other.m_status)
{
}

CRegularFile& CRegularFile::operator=(CRegularFile&& other) noexcept
{
    if (this != &other)
    {
        // The descriptor held so far is closed before another is taken over.
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_outcome = other.m_outcome;
        m_error = other.m_error;
        m_failure = std::move(other.m_failure);
        m_status = other.m_status;
    }
    return *this;
}

eFileOpen CRegularFile::Open(const std::string& path, int flags, unsigned int mode)
{
    // The status is taken from the path before any open, and a non-regular file returns NotRegular
    // without being opened. A failed stat, such as a missing path, falls through to the open,
    // which may create the file. O_NONBLOCK keeps a FIFO or device from holding the caller,
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC closes the
    // descriptor on exec.
    Close();
    m_failure.clear();
    m_error = 0;
    // Looked at first, so that no device is opened at all (a serial line drops its lines at an open);
    // looked at again once open, since something else may have taken the name meanwhile.
    if (::stat(path.c_str(), &m_status) == 0 && !S_ISREG(m_status.st_mode))
    {
        Refuse(eFileOpen::NotRegular, 0, NoRegularFile(m_status.st_mode));
        return m_outcome;
    }
    int fd = -1;
    do
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t(mode));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        const int error = errno;
        // Made meanwhile: a FIFO without a reader refuses a write open without waiting (ENXIO).
        if (error != ENOENT && ::stat(path.c_str(), &m_status) == 0 && !S_ISREG(m_status.st_mode))
            Refuse(eFileOpen::NotRegular, 0, NoRegularFile(m_status.st_mode));
        else
            Refuse(error == ENOENT ? eFileOpen::Missing : eFileOpen::Refused, error, std::strerror(error));
        return m_outcome;
    }
    m_fd = fd;
    // The open descriptor's own status is the one kept, since the name may have changed hands
    // since the first stat.
    if (::fstat(fd, &m_status) != 0)
    {
        const int error = errno;
        Close();
        Refuse(eFileOpen::Refused, error, std::strerror(error));
        return m_outcome;
    }
    if (!S_ISREG(m_status.st_mode))
    {
        Close();
        Refuse(eFileOpen::NotRegular, 0, NoRegularFile(m_status.st_mode));
        return m_outcome;
    }
    // A regular file reads and writes alike without it; the descriptor is left as a plain open gives it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_outcome = eFileOpen::Opened;
    return m_outcome;
}

// Only a NotRegular refusal keeps m_status, so Status() still tells what stands there; every other
// refusal clears it.
void CRegularFile::Refuse(eFileOpen outcome, int error, std::string failure)
{
    m_outcome = outcome;
    m_error = error;
    m_failure = std::move(failure);
    if (outcome != eFileOpen::NotRegular)
        m_status = {};
    // As a failed open leaves it, for callers that tell errno.
    errno = error;
}

// Ownership passes to the caller, so this object's destructor no longer closes it.
int CRegularFile::Release()
{
    return std::exchange(m_fd, -1);
}

void CRegularFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting to -1 makes a second Close harmless.
    m_fd = -1;
}

bool ReadAll(int fd, std::string& text)
{
    // Reads 64 KiB at a time. EINTR retries; end of file (0) ends with true. On a failure, what
    // was read before stays appended.
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (got > 0)
            text.append(buffer, std::size_t(got));
    }
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write that takes no byte would loop forever, so it is ended as a full disk.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += std::size_t(written);
    }
    return true;
}

bool SyncFolder(const std::string& folder, std::string& failure)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fsync on a folder's descriptor makes its entries durable; errno is read below before close
    // can change it.
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (!synced)
        failure = std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    return synced;
}

std::string RenameToFreeName(const std::string& file, const std::string& name, std::string& failure)
{
    for (int number = 1;; ++number)
    {
        // "log" goes to "log", then "log.2", "log.3" and on: with the first two taken it lands on
        // "log.3". The loop ends only on success or an error other than EEXIST.
        const std::string to = number == 1 ? name : name + "." + std::to_string(number);
        const int error = RenameWithoutReplacing(file, to);
        if (error == 0)
            return to;
        if (error != EEXIST)
        {
            failure = std::strerror(error);
            return {};
        }
    }
}
