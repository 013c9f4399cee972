#include "platform/InstanceLock.h"

#include "platform/Files.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sstream>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
std::string Reason(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// The id the holder wrote, once it has written all of it ("1234\n") and while that process lives:
// a holder killed a moment ago leaves its id until the next holder has written its own.
long WrittenHolder(int file)
{
    char text[32];
    const ssize_t got = ::pread(file, text, sizeof text - 1, 0);
    if (got < 2 || text[got - 1] != '\n')
        return 0;
    long id = 0;
    for (ssize_t i = 0; i + 1 < got; ++i)
    {
        if (text[i] < '0' || text[i] > '9' || id > 100000000)
            return 0;
        id = id * 10 + (text[i] - '0');
    }
    if (id <= 0 || (::kill(static_cast<pid_t>(id), 0) != 0 && errno != EPERM))
        return 0;
    return id;
}

// The process the system's table of locks names as holding a whole-file lock on what `opened` is
// open on; 0 when it names none. A holder that could not write its id (a read-only folder) has an
// older copy's id in the file, or none: only the table tells it for sure.
long TabledHolder(int opened)
{
    struct stat status = {};
    if (::fstat(opened, &status) != 0)
        return 0;
    char where[64];
    std::snprintf(where, sizeof where, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line))
    {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953201 0 EOF"; a waiter's line has "->" second.
        std::istringstream fields(line);
        std::string number, kind, mode, access, at;
        long holder = 0;
        if ((fields >> number >> kind >> mode >> access >> holder >> at) && kind == "FLOCK" && at == where)
            return holder > 0 ? holder : 0;
    }
    return 0;
}

long Holder(int opened)
{
    const long tabled = TabledHolder(opened);
    return tabled > 0 ? tabled : WrittenHolder(opened);
}

// Without waiting: 0 once locked, else why not (EWOULDBLOCK: another open holds it).
int Lock(int opened)
{
    while (::flock(opened, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

void Close(int& opened)
{
    if (opened >= 0)
        ::close(opened);
    opened = -1;
}

// One of the two locks, on the lock file or on its folder.
struct CLockTry
{
    // Open and locked; -1 otherwise.
    int locked = -1;
    // Another open holds it, and which process, where that can be told.
    bool heldElsewhere = false;
    long holder = 0;
    // Why it is neither locked nor held elsewhere.
    std::string failure;
};

// Locks `opened`, which it takes over: `what` names it in the failure.
void LockOpened(int opened, const std::string& what, CLockTry& result)
{
    if (const int error = Lock(opened); error == EWOULDBLOCK)
    {
        result.heldElsewhere = true;
        result.holder = Holder(opened);
    }
    else if (error != 0)
        result.failure = "cannot lock " + what + ": " + Reason(error);
    else
        std::swap(result.locked, opened);
    Close(opened);
}

// Neither is handed to programs this one starts: they would hold the lock after it ended. No FIFO
// or device in the file's place is opened (`refusal` says what stands there): the start would wait
// in the open, or write into a device. A folder that takes no writes: the file, where it is, is
// locked as it is (`writable` false).
CLockTry LockFile(const std::filesystem::path& file, int folderError, bool& writable, std::string& refusal)
{
    CLockTry result;
    CRegularFile lockFile(file.string(), O_RDWR | O_CREAT, 0644);
    const int openError = lockFile.Error();
    refusal = lockFile.Outcome() == eFileOpen::NotRegular ? lockFile.Failure() : std::string();
    writable = lockFile.IsOpen();
    if (!writable && refusal.empty())
        lockFile.Open(file.string(), O_RDONLY);
    if (lockFile.IsOpen())
        LockOpened(lockFile.Release(), file.string(), result);
    else
        result.failure = "cannot open " + file.string() + ": " +
                         (!refusal.empty() ? refusal : Reason(folderError ? folderError : openError));
    return result;
}

// The folder is locked too, and needs neither the file nor a write: a copy that could make the file
// finds one that could not, and the other way round.
CLockTry LockFolder(const std::filesystem::path& folder)
{
    CLockTry result;
    const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        result.failure = "cannot open its folder: " + Reason(errno);
    else
        LockOpened(opened, "its folder", result);
    return result;
}

// The guard's address: a name in the abstract namespace (no file, so nothing done to a folder takes
// it), of the user and the folder's absolute path made plain, hashed where the path would not fit.
struct CGuardAddress
{
    sockaddr_un at = {};
    socklen_t length = 0;
};

CGuardAddress GuardAddress(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
    std::string path = (absolute.empty() ? folder : absolute).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string name = "scribent-lock " + std::to_string(::getuid()) + " ";
    CGuardAddress address;
    // The first byte stays 0: that makes the name abstract.
    if (1 + name.size() + path.size() <= sizeof address.at.sun_path)
        name += path;
    else
        name += "#" + QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha256)
                          .toHex()
                          .toStdString();
    address.at.sun_family = AF_UNIX;
    std::memcpy(address.at.sun_path + 1, name.data(), name.size());
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// 0 once bound and listening, into `guard`; else why not (EADDRINUSE: another holds the name). Never
// waits for a copy to take: the holder takes what queued when it looks.
int BindGuard(const CGuardAddress& address, int& guard)
{
    const int opened = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (opened < 0)
        return errno;
    if (::bind(opened, reinterpret_cast<const sockaddr*>(&address.at), address.length) != 0 ||
        ::listen(opened, CInstanceLock::GuardBacklog) != 0)
    {
        const int error = errno;
        ::close(opened);
        return error;
    }
    guard = opened;
    return 0;
}

// The user whose socket listens on `address`, as the kernel's socket diagnostics tell it without a
// connection; -1 where they cannot tell.
long ListeningUser(const CGuardAddress& address)
{
    const int diagnostics = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagnostics < 0)
        return -1;
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } ask = {};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = 1u << TCP_LISTEN;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    long user = -1;
    const std::string_view name(address.at.sun_path, address.length - offsetof(sockaddr_un, sun_path));
    bool done = ::sendto(diagnostics, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel),
                         sizeof kernel) != static_cast<ssize_t>(sizeof ask);
    alignas(nlmsghdr) char answer[16384];
    while (!done)
    {
        const ssize_t got = ::recv(diagnostics, answer, sizeof answer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        int left = static_cast<int>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(answer); !done && NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left))
        {
            done = message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR;
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                message->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
                continue;
            const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
            if (socket->udiag_type != SOCK_STREAM)
                continue;
            std::string_view bound;
            long owner = -1;
            int attributesLeft = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            for (auto* attribute = reinterpret_cast<rtattr*>(static_cast<char*>(NLMSG_DATA(message)) +
                                                             NLMSG_ALIGN(sizeof *socket));
                 RTA_OK(attribute, attributesLeft); attribute = RTA_NEXT(attribute, attributesLeft))
            {
                if (attribute->rta_type == UNIX_DIAG_NAME)
                    bound = std::string_view(static_cast<const char*>(RTA_DATA(attribute)),
                                             RTA_PAYLOAD(attribute));
                else if (attribute->rta_type == UNIX_DIAG_UID && RTA_PAYLOAD(attribute) >= sizeof(uint32_t))
                {
                    uint32_t id = 0;
                    std::memcpy(&id, RTA_DATA(attribute), sizeof id);
                    owner = id;
                }
            }
            if (bound == name)
            {
                user = owner;
                done = true;
            }
        }
    }
    ::close(diagnostics);
    return user;
}

// Who holds the name, as the system tells the one that connects: the process that listens on it.
struct CGuardHolder
{
    long pid = 0;
    // -1 where it could not be told.
    long user = -1;
    // Why the holder's process could not be told: ECONNREFUSED where it does not listen (yet, or any
    // more); EAGAIN where its queue is full, when `user` may still tell whose it is.
    int error = 0;
};

CGuardHolder GuardHolder(const CGuardAddress& address)
{
    CGuardHolder holder;
    const int opened = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (opened < 0)
    {
        holder.error = errno;
        return holder;
    }
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::connect(opened, reinterpret_cast<const sockaddr*>(&address.at), address.length) != 0 ||
        ::getsockopt(opened, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        holder.error = errno;
    else
    {
        holder.pid = credentials.pid;
        holder.user = credentials.uid;
    }
    ::close(opened);
    // Anyone can fill a name's queue: whose name it is must be learnt another way.
    if (holder.error == EAGAIN)
        holder.user = ListeningUser(address);
    return holder;
}

// Without the id the lock still holds; the table of locks names the holder all the same. Empty, or
// why it could not be written.
std::string WriteOwnId(int locked, const std::filesystem::path& file)
{
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(locked, 0) == 0 &&
        ::pwrite(locked, id.data(), id.size(), 0) == static_cast<ssize_t>(id.size()))
        return {};
    return "cannot write the process id into " + file.string() + ": " + Reason(errno);
}
} // namespace

CInstanceLock::~CInstanceLock()
{
    Release();
}

bool CInstanceLock::TakeGuard(const std::filesystem::path& folder)
{
    if (m_guard >= 0)
        return true;
    m_guardFailure.clear();
    const CGuardAddress address = GuardAddress(folder);
    // A holder names itself once it listens, a moment after it took the name; one that ended a
    // moment ago lets go of it. What holds the name and does not answer for longer is no copy.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;)
    {
        int bound = -1;
        const int error = BindGuard(address, bound);
        if (error == 0)
        {
            const std::lock_guard guard(m_guardMutex);
            m_guard = bound;
            return true;
        }
        if (error != EADDRINUSE)
        {
            m_guardFailure = "the system refuses the name it would take (" + Reason(error) + ")";
            return true;
        }
        const CGuardHolder holder = GuardHolder(address);
        // Anyone may take a name: another user's process that took this user's keeps no copy off.
        if (holder.user >= 0 && holder.user != static_cast<long>(::getuid()))
        {
            m_guardFailure =
                "a process of another user" +
                (holder.pid > 0 ? " (process " + std::to_string(holder.pid) + ")" : std::string()) +
                " holds its name";
            return true;
        }
        // This user's copy; one whose queue of refused copies is full no longer names itself.
        if (holder.user >= 0)
        {
            m_holder = holder.pid;
            return false;
        }
        // Whose a full queue is, where the system cannot tell, is no reason to refuse a start: it
        // may be a copy that has yet to take what queued.
        if ((holder.error != ECONNREFUSED && holder.error != EAGAIN) ||
            std::chrono::steady_clock::now() >= giveUp)
        {
            m_guardFailure = "what holds its name does not answer (" + Reason(holder.error) + ")";
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CInstanceLock::EResult CInstanceLock::Take(const std::filesystem::path& file)
{
    if (m_file >= 0 || m_folder >= 0)
        return Taken;
    m_holder = 0;
    m_error.clear();
    m_fileRefusal.clear();
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // First, and before the folder is made: a copy it refuses leaves the folder as it finds it, and
    // one whose folder was moved or replaced under it is found all the same.
    if (!TakeGuard(folder))
        return HeldElsewhere;
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    // The holder of the file writes its id just after it took the lock, and a holder the table
    // names may have let go a moment ago: a copy that cannot name the holder looks again for a
    // moment, and takes the lock itself if it is let go meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;)
    {
        bool writable = true;
        std::string noRegularFile;
        const CLockTry fileLock = LockFile(file, folderError.value(), writable, noRegularFile);
        m_file = fileLock.locked;
        bool heldElsewhere = fileLock.heldElsewhere;
        m_holder = fileLock.holder;
        std::string folderFailure;
        if (!heldElsewhere)
        {
            const CLockTry folderLock = LockFolder(folder);
            m_folder = folderLock.locked;
            heldElsewhere = folderLock.heldElsewhere;
            m_holder = folderLock.holder;
            folderFailure = folderLock.failure;
        }
        if (heldElsewhere)
        {
            Close(m_file);
            Close(m_folder);
            if (m_holder > 0 || std::chrono::steady_clock::now() >= giveUp)
            {
                Release();
                return HeldElsewhere;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // The guard stays: a copy started meanwhile is refused while this one cannot tell.
        if (m_file < 0 && m_folder < 0)
        {
            m_error = fileLock.failure + "; " + folderFailure;
            return Failed;
        }
        m_fileRefusal = noRegularFile;
        if (writable && m_file >= 0)
            m_error = WriteOwnId(m_file, file);
        return Taken;
    }
}

int CInstanceLock::TakeQueuedCopies()
{
    const std::lock_guard guard(m_guardMutex);
    int taken = 0;
    while (m_guard >= 0 && taken <= GuardBacklog)
    {
        const int copy = ::accept4(m_guard, nullptr, nullptr, SOCK_CLOEXEC);
        if (copy >= 0)
        {
            ::close(copy);
            ++taken;
        }
        else if (errno != EINTR)
            break;
    }
    return taken;
}

void CInstanceLock::Release()
{
    // The file stays: a copy that opened it a moment ago must lock the same file as the next one.
    Close(m_file);
    Close(m_folder);
    const std::lock_guard guard(m_guardMutex);
    Close(m_guard);
}

bool CInstanceLock::InPlace(const std::filesystem::path& file) const
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    return (m_file >= 0 || m_folder >= 0) && (m_file < 0 || IsOpenAt(m_file, file.string())) &&
           (m_folder < 0 || IsOpenAt(m_folder, folder.string()));
}

CInstanceLock::EResult CInstanceLock::TakeAgain(const std::filesystem::path& file)
{
    if (m_file < 0 && m_folder < 0)
        return Take(file);
    m_holder = 0;
    m_error.clear();
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    bool heldElsewhere = false;
    // Another copy started meanwhile takes the file first, then the folder: so does this one.
    bool fileInPlace = m_file >= 0 && IsOpenAt(m_file, file.string());
    std::string fileFailure;
    if (!fileInPlace)
    {
        bool writable = true;
        std::string refusal;
        const CLockTry fileLock = LockFile(file, folderError.value(), writable, refusal);
        heldElsewhere = fileLock.heldElsewhere;
        m_holder = fileLock.holder;
        fileFailure = fileLock.failure;
        m_fileRefusal = refusal;
        if (fileLock.locked >= 0)
        {
            Close(m_file);
            m_file = fileLock.locked;
            fileInPlace = true;
            if (writable)
                m_error = WriteOwnId(m_file, file);
        }
    }
    bool folderInPlace = m_folder >= 0 && IsOpenAt(m_folder, folder.string());
    std::string folderFailure;
    if (!folderInPlace && !heldElsewhere)
    {
        const CLockTry folderLock = LockFolder(folder);
        heldElsewhere = folderLock.heldElsewhere;
        m_holder = folderLock.holder;
        folderFailure = folderLock.failure;
        if (folderLock.locked >= 0)
        {
            Close(m_folder);
            m_folder = folderLock.locked;
            folderInPlace = true;
        }
    }
    // What was moved stays held until its place is: should it come back, it guards it again.
    if (heldElsewhere)
        return HeldElsewhere;
    if (!fileInPlace && !folderInPlace)
    {
        m_error = fileFailure + "; " + folderFailure;
        return Failed;
    }
    // What was moved away guards nothing where another copy looks.
    if (!fileInPlace)
        Close(m_file);
    if (!folderInPlace)
        Close(m_folder);
    return Taken;
}
