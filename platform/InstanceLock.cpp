#include "platform/InstanceLock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
} // namespace

CInstanceLock::~CInstanceLock()
{
    Release();
}

CInstanceLock::EResult CInstanceLock::Take(const std::filesystem::path& file)
{
    if (m_file >= 0)
        return Taken;
    m_holder = 0;
    m_error.clear();
    std::error_code folderError;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), folderError);
    // The holder writes its id just after it took the lock: a copy that finds the lock held but no
    // id yet looks again for a moment, and takes the lock itself if it is let go meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;)
    {
        // Not handed to programs this one starts: they would hold the lock after it ended.
        const int opened = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (opened < 0)
        {
            const int error = errno;
            m_error =
                "cannot open " + file.string() + ": " + Reason(folderError ? folderError.value() : error);
            return Failed;
        }
        if (::flock(opened, LOCK_EX | LOCK_NB) == 0)
        {
            m_file = opened;
            const std::string id = std::to_string(::getpid()) + "\n";
            // Without the id the lock still holds; the refused copy then cannot name its holder.
            if (::ftruncate(opened, 0) != 0 ||
                ::pwrite(opened, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size()))
                m_error = "cannot write the process id into " + file.string() + ": " + Reason(errno);
            return Taken;
        }
        const int error = errno;
        if (error == EINTR)
        {
            ::close(opened);
            continue;
        }
        if (error != EWOULDBLOCK)
        {
            ::close(opened);
            m_error = "cannot lock " + file.string() + ": " + Reason(error);
            return Failed;
        }
        m_holder = WrittenHolder(opened);
        ::close(opened);
        if (m_holder > 0 || std::chrono::steady_clock::now() >= giveUp)
            return HeldElsewhere;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CInstanceLock::Release()
{
    // The file stays: a copy that opened it a moment ago must lock the same file as the next one.
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}
