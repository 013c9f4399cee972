#pragma once
// Test fixtures that keep the program's files and local time away from the machine's own.
#include "platform/Profile.h"
#include "tests/tools/HangBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The session bus address of the programs the tests start: a socket that is not there, which fails
// at once. Without an address the D-Bus library that Qt asks (accessibility, on X) forks a helper to
// start a bus; a child forked from a program whose other threads hold a lock (a sanitizer's
// allocator) can hang before it runs the helper, and keeps what the program held open.
inline constexpr const char* NoSessionBus = "unix:path=/nonexistent/scribent-tests-have-no-session-bus";

// A file's whole content; empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often `part` stands in `text`, overlapping ones counted ("aa" twice in "aaa").
inline std::size_t TimesIn(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The standard output of a shell command.
inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        pclose(pipe);
    }
    return out;
}

// Runs the work on a thread of its own and waits for it, as printing on a worker thread does.
inline void OnWorker(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

// The pauses between a poll's looks: short at first, for what comes at once, then longer. A wait
// of seconds that looked every few milliseconds, reading a journal or a log each time, took a good
// part of a small machine from the program it waits on.
class PollPause
{
public:
    void Sleep()
    {
        std::this_thread::sleep_for(m_pause);
        m_pause = std::min(m_pause * 2, std::chrono::milliseconds(40));
    }

private:
    std::chrono::milliseconds m_pause{5};
};

// Polls until the condition holds; false when it still does not after the time given.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = HangBound)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    PollPause pause;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pause.Sleep();
    }
    return true;
}

// Polls until the condition holds for as long as what it waits for moves on: false once it still
// does not hold and `progress` (any value that compares, such as a count or a tuple of counts) has
// stayed the same for the time given. A small or busy machine makes the work slower; only a
// program that has stopped working runs out of it.
template <typename Progress>
bool WhileProgressing(const std::function<bool()>& condition, Progress progress,
                      std::chrono::milliseconds quiet = std::chrono::seconds(60))
{
    auto last = progress();
    auto changed = std::chrono::steady_clock::now();
    PollPause pause;
    while (!condition())
    {
        const auto now = std::chrono::steady_clock::now();
        if (auto current = progress(); current != last)
        {
            last = std::move(current);
            changed = now;
        }
        else if (now - changed > quiet)
            return false;
        pause.Sleep();
    }
    return true;
}

// Whether a thread of this process (a gettid() value) is asleep in the kernel, as a thread that
// waits for a lock or a condition is.
inline bool ThreadSleeps(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    // "<tid> (<name>) <state> ...": the name may hold anything, so look after its last ')'.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Whether a thread of this process is asleep in poll(), as a thread that waits for a socket is.
inline bool ThreadWaitsInPoll(pid_t thread)
{
    // The number of the system call the thread is in, or "running".
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    if (!(call >> number))
        return false;
#ifdef SYS_poll
    if (number == SYS_poll)
        return ThreadSleeps(thread);
#endif
    return number == SYS_ppoll && ThreadSleeps(thread);
}

// The threads of this process just now, as gettid() values.
inline std::set<pid_t> ThreadsOfThisProcess()
{
    std::set<pid_t> threads;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ignored))
        threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return threads;
}

// A TCP port that nothing listens on just now, on any address; 0 when none could be found. It lies
// below the system's range of ephemeral ports: a port from that range, once let go of here, may be
// handed to any other socket on the machine that binds port 0 (another test's server, a capture
// server), which an analyzer of this test would then reach before the program listens.
inline std::uint16_t FreeTcpPort()
{
    const auto bindable = [](std::uint16_t port)
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return std::uint16_t(0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_ANY);
        where.sin_port = htons(port);
        socklen_t size = sizeof where;
        std::uint16_t bound = 0;
        if (::bind(probe, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&where), &size) == 0)
            bound = ntohs(where.sin_port);
        ::close(probe);
        return bound;
    };
    unsigned first = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first;
    // Above the ports that services and the program's default (3842) use.
    constexpr unsigned lowest = 10000;
    if (first > lowest + 1000)
    {
        std::random_device entropy;
        std::uniform_int_distribution<unsigned> belowEphemeral(lowest, first - 1);
        for (int attempt = 0; attempt < 100; ++attempt)
            if (const std::uint16_t port = bindable(static_cast<std::uint16_t>(belowEphemeral(entropy)));
                port != 0)
                return port;
    }
    return bindable(0);
}

// A new, empty folder under the temporary folder; empty when none could be made.
inline std::filesystem::path MakeTemporaryFolder(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// The program's profile in a folder of the test's own, under the organisation "Zel".
inline void PointProfileAt(const std::filesystem::path& folder)
{
    SetProfileRoot(folder);
    SetRegistryKey("Zel");
}

// Each test gets its own drives folder, so "d:/..." paths land in a temporary place.
class TempDrivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = MakeTemporaryFolder("scribent-drives-");
        ASSERT_FALSE(m_root.empty());
        if (const char* old = std::getenv("SCRIBENT_DRIVES"))
            m_oldDrives = old;
        setenv("SCRIBENT_DRIVES", m_root.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_oldDrives)
            setenv("SCRIBENT_DRIVES", m_oldDrives->c_str(), 1);
        else
            unsetenv("SCRIBENT_DRIVES");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Where "d:/<rest>" lies on disk.
    std::filesystem::path OnDrive(const std::string& rest) const { return m_root / "d" / rest; }

    void WriteFile(const std::string& rest, const std::string& bytes) const
    {
        std::filesystem::create_directories(OnDrive(rest).parent_path());
        std::ofstream(OnDrive(rest), std::ios::binary) << bytes;
    }

    std::filesystem::path m_root;

private:
    std::optional<std::string> m_oldDrives;
};

// Each test gets its own profile folder: the user's real profile is never touched.
class TempProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "scribent-profile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        SetProfileRoot(m_folder);
        SetRegistryKey("Zel");
        // The state folder too (the log, the printouts left waiting): what one test leaves
        // waiting must not print in another.
        if (const char* old = std::getenv("XDG_STATE_HOME"))
            m_oldStateHome = old;
        setenv("XDG_STATE_HOME", (m_folder / "state").c_str(), 1);
    }

    void TearDown() override
    {
        if (m_oldStateHome)
            setenv("XDG_STATE_HOME", m_oldStateHome->c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        // The profile keeps what it read: the next test reads its own.
        SetRegistryKey("Zel");
    }

    // The profile file as the native format writes it.
    std::filesystem::path ProfileFile() const
    {
        return m_folder / "Zel" / (GetProfileApplicationName() + ".conf");
    }

    std::string ProfileText() const
    {
        std::ifstream in(ProfileFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_folder;

private:
    std::optional<std::string> m_oldStateHome;
};

// Sets an environment variable for its lifetime.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Sets TZ for its lifetime.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// For the calling thread only: the superuser's right to read, write and search any file is set aside,
// so that a file's or a folder's permissions hold for it as for anyone else.
class WithoutFileRightsOverride
{
public:
    WithoutFileRightsOverride()
    {
        if (::geteuid() != 0)
        {
            m_hold = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
        m_hold = m_lowered;
    }
    ~WithoutFileRightsOverride()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutFileRightsOverride(const WithoutFileRightsOverride&) = delete;
    WithoutFileRightsOverride& operator=(const WithoutFileRightsOverride&) = delete;

    // Whether permissions hold for this thread: a file without read permission is unreadable to it,
    // and it cannot create, rename or remove files in a folder without write permission.
    bool FileRightsHold() const { return m_hold; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
    bool m_hold = false;
};

// In a child forked to start a program, before the exec: the program is started without the
// superuser's right to read, write and search any file, so that permissions hold for it as for
// anyone else. False when that right cannot be taken from it here.
inline bool DropFileRightsOverrideForProgram()
{
    return ::geteuid() != 0 || (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
                                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0);
}

// Whether a program started after DropFileRightsOverrideForProgram finds a folder's permissions hold:
// one it may not search keeps its files from it.
inline bool FileRightsHoldForPrograms()
{
    const std::filesystem::path folder = MakeTemporaryFolder("scribent-rights-");
    std::ofstream(folder / "file") << "x";
    ::chmod(folder.c_str(), 0);
    const pid_t child = ::fork();
    if (child == 0)
    {
        if (!DropFileRightsOverrideForProgram())
            ::_exit(2);
        const std::string file = (folder / "file").string();
        ::execl("/bin/cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(2);
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    ::chmod(folder.c_str(), 0700);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// While it lives, no file of the process grows past the given size; a write that would fails
// instead of raising a signal.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(size_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};
