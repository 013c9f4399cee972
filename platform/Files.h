#pragma once
// File searches and the shell's delete of a file or folder tree, on program paths
// (drive paths are mapped, '\' and '/' both separate).
#include "platform/Sync.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>

constexpr int MAX_PATH = 260;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    char cFileName[MAX_PATH] = {};
};

// The first match of a path whose last part may hold the wildcards * and ?;
// INVALID_HANDLE_VALUE when nothing matches.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);

constexpr UINT FO_DELETE = 3;
constexpr WORD FOF_SILENT = 0x0004;
constexpr WORD FOF_NOCONFIRMATION = 0x0010;
constexpr WORD FOF_NOERRORUI = 0x0400;

struct SHFILEOPSTRUCTA
{
    void* hwnd = nullptr;
    UINT wFunc = 0;
    const char* pFrom = nullptr; // names, each ended by NUL, the list ended by a second NUL
    const char* pTo = nullptr;
    WORD fFlags = 0;
    BOOL fAnyOperationsAborted = FALSE;
};

// Deletes each named file or folder tree permanently, without dialogs. 0 on success;
// non-zero when a name does not exist or cannot be deleted.
int SHFileOperationA(SHFILEOPSTRUCTA* operation);

// Whether `fd` is open on what stands at `path` now: false once that was moved, replaced or
// removed, or `fd` is not open. Two system calls, no open.
bool IsOpenAt(int fd, const std::string& path);
// Where what `fd` is open on stands now, after a move; empty where it stands nowhere (removed), or
// that cannot be told.
std::string WhereOpen(int fd);

// What an open of a state file found at its path.
enum class eFileOpen
{
    Opened,
    // Nothing there, and nothing made.
    Missing,
    // Something else than a regular file stands there (a FIFO, a folder, a device, a socket): it was
    // not opened, or closed again at once.
    NotRegular,
    // The system refused the open; Failure() tells its reason.
    Refused,
};

// The one way the program opens a file it keeps state in, and the files it writes beside one: only
// where a regular file stands or is made there. A FIFO or a device would hold the opener until a
// peer or a carrier comes, or forever, and a serial line drops its lines at an open; so nothing is
// waited on, and what stands there instead is told. The descriptor is its own: closed when it goes,
// closed on exec, never a controlling terminal.
class CRegularFile
{
public:
    CRegularFile() = default;
    CRegularFile(const std::string& path, int flags, unsigned int mode = 0) { Open(path, flags, mode); }
    ~CRegularFile() { Close(); }
    CRegularFile(CRegularFile&& other) noexcept;
    CRegularFile& operator=(CRegularFile&& other) noexcept;
    CRegularFile(const CRegularFile&) = delete;
    CRegularFile& operator=(const CRegularFile&) = delete;

    // Opens `path` as ::open does with `flags` and `mode`, returning at once whatever stands there.
    eFileOpen Open(const std::string& path, int flags, unsigned int mode = 0);
    eFileOpen Outcome() const { return m_outcome; }
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The file's status as it was opened.
    const struct stat& Status() const { return m_status; }
    // Why it is not open: "it is no regular file but a FIFO" (a folder, a device, a socket) or the
    // system's reason; empty while open.
    const std::string& Failure() const { return m_failure; }
    // The errno of a refusal, ENOENT where missing, 0 otherwise.
    int Error() const { return m_error; }
    // Hands the descriptor over to the caller, who closes it; -1 where none is open.
    int Release();
    void Close();

private:
    void Refuse(eFileOpen outcome, int error, std::string failure);

    int m_fd = -1;
    eFileOpen m_outcome = eFileOpen::Missing;
    int m_error = 0;
    std::string m_failure;
    struct stat m_status = {};
};

// A file for a journal: each Append is one write at its end, which a killed process no longer
// takes back; WriteAt overwrites bytes it already holds, in place, which takes no new room on the
// disk; Sync makes what was written last through a power cut too. One writer at a time.
class CAppendFile
{
public:
    CAppendFile() = default;
    ~CAppendFile() { Close(); }
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    // Creates the file when missing; an existing one is emptied when truncate is set. False, with
    // what failed, otherwise: Outcome() then tells whether something else than a regular file
    // stands there, which is never waited on.
    bool Open(const std::string& path, bool truncate, std::string& failure);
    bool IsOpen() const { return m_file.IsOpen(); }
    eFileOpen Outcome() const { return m_file.Outcome(); }
    bool Append(const std::string& bytes, std::string& failure);
    // Only within what the file holds.
    bool WriteAt(std::uint64_t offset, const std::string& bytes, std::string& failure);
    bool Sync(std::string& failure);
    // Cuts the file back to its first `size` bytes: what a failed Append left of itself goes.
    bool TruncateTo(std::uint64_t size, std::string& failure);
    // The errno of the last write, sync or cut that failed, ENOSPC where the disk took nothing of a
    // write: a full disk is told from one that takes no write at all. Any thread.
    int Error() const { return m_error.load(std::memory_order_relaxed); }
    void Close() { m_file.Close(); }
    // Whether the file open is still the one at `path` (IsOpenAt).
    bool IsAt(const std::string& path) const { return IsOpenAt(m_file.Fd(), path); }
    // Where the file open stands now (WhereOpen).
    std::string Where() const { return WhereOpen(m_file.Fd()); }

private:
    bool Write(std::uint64_t offset, const std::string& bytes, std::string& failure);
    bool Refused(int error, std::string& failure);

    CRegularFile m_file;
    // Where the next Append writes.
    std::uint64_t m_end = 0;
    // Written only by what fails, so an append pays nothing for it; read by a sync's caller while
    // appends go on.
    std::atomic<int> m_error{0};
};

// Whether a write's errno tells a full disk: no room on it (ENOSPC), the user's quota used up
// (EDQUOT), or the file at the process's size bound (EFBIG). What takes no new room, as bytes a
// file holds written over, still goes then; on a disk turned read-only or failing, nothing may.
bool IsFullDiskError(int error);

// For tests: while one lives, CAppendFile's writes, syncs and cuts in the whole process fail with
// `error`, as on a disk turned read-only (EROFS) or failing (EIO); a full disk's error
// (IsFullDiskError) fails only the writes that take new room. Any thread; not nested.
class CAppendFileFault
{
public:
    explicit CAppendFileFault(int error);
    ~CAppendFileFault();
    CAppendFileFault(const CAppendFileFault&) = delete;
    CAppendFileFault& operator=(const CAppendFileFault&) = delete;
};

// The rest of an open file, appended to `text`; false, with errno, when a read fails.
bool ReadAll(int fd, std::string& text);
// All of `text`, written at the file's offset; false, with errno, when a write fails.
bool WriteAll(int fd, const std::string& text);

// Syncs a folder, so that a file created, renamed or removed in it stays so through a power cut.
bool SyncFolder(const std::string& folder, std::string& failure);

// Renames a file to `name`, or, where a file of that name is there already, to the first of
// "<name>.2", "<name>.3", ... that is free: it never replaces another file, also when another
// process takes a name meanwhile. The name it took; empty, with what failed, when it cannot.
std::string RenameToFreeName(const std::string& file, const std::string& name, std::string& failure);
