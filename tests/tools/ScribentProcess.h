#pragma once
// The whole program as a separate process for the whole-program tests: started with its profile
// in a folder of the test's own, offscreen or on a private X display, and ended by a signal.
#include "tests/tools/HangBound.h"
#include "tests/tools/TestEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <regex>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class ScribentProcess
{
public:
    ScribentProcess() : m_config(MakeTemporaryFolder("scribent-config-"))
    {
        if (const char* state = std::getenv("XDG_STATE_HOME"))
            m_inheritedState = state;
    }
    // Another copy on the profile and state folder of `first`, which keeps them.
    struct OnProfileOf
    {
        const ScribentProcess& first;
    };
    explicit ScribentProcess(OnProfileOf profile)
        : m_config(profile.first.m_config), m_program(profile.first.m_program),
          m_inheritedState(profile.first.m_inheritedState), m_ownsConfig(false),
          m_name("copy" + std::to_string(++profile.first.m_copies))
    {
    }
    ~ScribentProcess()
    {
        if (m_pid > 0)
            WaitForExit(std::chrono::seconds(0));
        std::error_code ignored;
        if (m_ownsConfig)
            std::filesystem::remove_all(m_config, ignored);
    }
    ScribentProcess(const ScribentProcess&) = delete;
    ScribentProcess& operator=(const ScribentProcess&) = delete;

    bool Ready() const { return !m_config.empty(); }

    // The program's own section of its profile ("Scribent"), as the profile file holds it.
    void WriteSettings(const std::map<std::string, std::string>& values) const
    {
        std::filesystem::create_directories(m_config / "Zel");
        std::ofstream file(m_config / "Zel" / "scribent.conf");
        file << "[Scribent]\n";
        for (const auto& [key, value] : values)
            file << key << "=" << value << "\n";
    }

    // The profile file as the program left it; empty when there is none.
    std::string SettingsText() const
    {
        std::ifstream file(m_config / "Zel" / "scribent.conf");
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // A soft limit the program starts under, as a shell's ulimit sets it; the hard limit stays.
    void SetSoftLimit(int resource, rlim_t soft) { m_limits.emplace_back(resource, soft); }
    // Changes a soft limit of the running program, as prlimit does, and of its next starts.
    bool ChangeSoftLimit(int resource, rlim_t soft)
    {
        m_limits.emplace_back(resource, soft);
        const auto which = static_cast<__rlimit_resource>(resource);
        rlimit limit{};
        if (m_pid <= 0 || ::prlimit(m_pid, which, nullptr, &limit) != 0)
            return false;
        limit.rlim_cur = std::min(soft, limit.rlim_max);
        return ::prlimit(m_pid, which, &limit, nullptr) == 0;
    }

    // From the next start on it runs without the superuser's right to override file permissions
    // (see FileRightsHoldForPrograms).
    void WithoutFileRightsOverride() { m_withoutRightsOverride = true; }

    // Its standard output goes to a file from the next start on (Output), not to the test's.
    void CaptureOutput() { m_capturing = true; }
    std::string Output() const { return FileText(OutputFile()); }
    // Its standard error, the log's lines, goes to a file from the next start on (Errors): the log
    // file may be on a disk that takes nothing.
    void CaptureErrors() { m_capturingErrors = true; }
    std::string Errors() const { return FileText(ErrorsFile()); }

    // At its next start only, its standard input, output or error (`stream`) is `fd`, which the test
    // keeps open until then: a pipe whose reader has gone, say; -1 starts it with the stream closed.
    void StreamTo(int stream, int fd) { m_streams.emplace_back(stream, fd); }
    // At its next start only, it runs as a terminal's program does: in a session of its own whose
    // controlling terminal is `terminal` (a pseudo-terminal's name), on its standard input, output
    // and error. Closing the terminal's other end hangs it up.
    void OnTerminal(std::string terminal) { m_terminal = std::move(terminal); }

    // At its next start only, it starts with SIGTERM, SIGINT and SIGHUP blocked, as a starter that
    // blocked them leaves them: one sent at once waits and comes the moment the program takes them,
    // its earliest, whatever the machine's speed.
    void WithEndSignalsBlocked() { m_endSignalsBlocked = true; }

    // Another build of the program (an older version's, to measure against) from the next start on.
    void SetProgram(std::string path) { m_program = std::move(path); }

    // Starts the program on the X display given, or offscreen; false when it cannot start.
    bool Start(const std::string& display = "")
    {
        std::filesystem::remove(ReadyFile());
        std::filesystem::remove(OutputFile());
        std::filesystem::remove(ErrorsFile());
        m_status = -1;
        // Blocked from before the fork, so that a signal sent as soon as it returns finds them so.
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&ending, signal);
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, &ending, &before);
        m_pid = ::fork();
        if (m_pid == 0)
        {
            // As a shell starts it: a hang-up and a reader that went away end it unless it says
            // otherwise, whatever this process does with them.
            std::signal(SIGHUP, SIG_DFL);
            std::signal(SIGPIPE, SIG_DFL);
            if (!m_endSignalsBlocked)
                ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
            if (!m_terminal.empty())
            {
                // A session leader without a controlling terminal gets the first one it opens.
                const int terminal = ::setsid() < 0 ? -1 : ::open(m_terminal.c_str(), O_RDWR);
                if (terminal < 0 || ::dup2(terminal, STDIN_FILENO) < 0 ||
                    ::dup2(terminal, STDOUT_FILENO) < 0 || ::dup2(terminal, STDERR_FILENO) < 0)
                    ::_exit(126);
            }
            for (const auto& [stream, fd] : m_streams)
                if (fd < 0 ? ::close(stream) != 0 && errno != EBADF : ::dup2(fd, stream) < 0)
                    ::_exit(126);
            if (m_capturing)
            {
                const int output = ::open(OutputFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (output < 0 || ::dup2(output, STDOUT_FILENO) < 0)
                    ::_exit(126);
            }
            if (m_capturingErrors)
            {
                const int errors = ::open(ErrorsFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (errors < 0 || ::dup2(errors, STDERR_FILENO) < 0)
                    ::_exit(126);
            }
            for (const auto& [resource, soft] : m_limits)
            {
                rlimit limit{};
                ::getrlimit(resource, &limit);
                limit.rlim_cur = std::min(soft, limit.rlim_max);
                ::setrlimit(resource, &limit);
            }
            if (m_withoutRightsOverride && !DropFileRightsOverrideForProgram())
                ::_exit(125);
            if (display.empty())
                ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            else
            {
                ::unsetenv("QT_QPA_PLATFORM");
                ::setenv("DISPLAY", display.c_str(), 1);
            }
            ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", NoSessionBus, 1);
            // A state folder of its own (log, waiting printouts), kept across restarts of this
            // program, unless the test has set one since: programs run side by side must not print
            // what another left waiting.
            const char* state = std::getenv("XDG_STATE_HOME");
            if (std::string(state ? state : "") == m_inheritedState)
                ::setenv("XDG_STATE_HOME", StateFolder().c_str(), 1);
            ::setenv("SCRIBENT_READY_FILE", ReadyFile().c_str(), 1);
            ::execl(m_program.c_str(), m_program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        m_streams.clear();
        m_terminal.clear();
        m_endSignalsBlocked = false;
        return m_pid > 0;
    }

    // True once the program's message loop runs; false when it stops working before (it has ended
    // or hangs), or has not got there within HangBound: a start held in one thread (an open that
    // waits for a FIFO's other end) still uses processor time in its others.
    bool WaitUntilReady() const
    {
        const auto giveUp = std::chrono::steady_clock::now() + HangBound;
        bool ready = false;
        WhileProgressing(
            [&]
            {
                ready = std::filesystem::exists(ReadyFile());
                return ready || std::chrono::steady_clock::now() > giveUp;
            },
            [&] { return CpuTicks(); });
        return ready;
    }

    // The processor time the running program has used, in clock ticks; -1 when it does not run. It
    // grows while the program works, however busy the machine is.
    long CpuTicks() const
    {
        if (m_pid <= 0)
            return -1;
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
        // "<pid> (<name>) <state> ...": the name may hold anything, so count after its last ')';
        // user and system time are the 12th and 13th fields there.
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(text.substr(close + 1));
        std::string skipped;
        for (int i = 0; i < 11; ++i)
            fields >> skipped;
        long user = 0;
        long system = 0;
        fields >> user >> system;
        return fields ? user + system : -1;
    }

    // Every thread of the running program, and those it starts from then on, runs on processor `cpu`
    // alone; false where one could not be moved.
    bool PinTo(int cpu) const
    {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(cpu, &only);
        // A thread started meanwhile may have its starter's processors from before: the threads are
        // listed again until none is new.
        std::set<long> pinned;
        for (bool more = m_pid > 0; more;)
        {
            more = false;
            std::error_code error;
            for (const auto& task :
                 std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error))
            {
                const long thread = std::atol(task.path().filename().c_str());
                if (!pinned.insert(thread).second)
                    continue;
                more = true;
                if (::sched_setaffinity(pid_t(thread), sizeof only, &only) != 0 && errno != ESRCH)
                    return false;
            }
            if (error)
                return false;
        }
        return !pinned.empty();
    }

    bool Signal(int signal) const { return m_pid > 0 && ::kill(m_pid, signal) == 0; }

    long Pid() const { return m_pid; }
    // True once the program has ended; its status is then WaitForExit's.
    bool HasEnded()
    {
        int status = 0;
        if (m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return m_pid <= 0;
    }

    // The exit status, or -1 when the program has not ended within the time (it is killed then);
    // the status it ended with when it already has (nothing is signalled then).
    int WaitForExit(std::chrono::seconds within)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;)
        {
            if (HasEnded())
                return m_status;
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return -1;
    }

    const std::filesystem::path& ConfigFolder() const { return m_config; }
    // The state folder the program gets unless the test set XDG_STATE_HOME after making this.
    std::filesystem::path StateFolder() const { return m_config / "state"; }

    // What the running program holds, from /proc; -1 when it does not run.
    long ResidentKilobytes() const { return StatusKilobytes("VmRSS:"); }
    // The most it has held since it started.
    long PeakResidentKilobytes() const { return StatusKilobytes("VmHWM:"); }
    // Its address space, which an address-space limit bounds.
    long VirtualKilobytes() const { return StatusKilobytes("VmSize:"); }
    long Threads() const { return Entries("task"); }
    long Descriptors() const { return Entries("fd"); }
    // The soft limit on open files the program runs under, as /proc shows it.
    long DescriptorLimit() const
    {
        std::ifstream limits("/proc/" + std::to_string(m_pid) + "/limits");
        std::string line;
        while (std::getline(limits, line))
            if (line.rfind("Max open files", 0) == 0)
                return std::atol(line.c_str() + std::string("Max open files").size());
        return -1;
    }
    // Made by the program once its message loop runs.
    std::filesystem::path ReadyFile() const { return m_config / (m_name + ".ready"); }
    std::filesystem::path OutputFile() const { return m_config / (m_name + ".output"); }
    std::filesystem::path ErrorsFile() const { return m_config / (m_name + ".errors"); }

private:
    long StatusKilobytes(const std::string& field) const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::atol(line.c_str() + field.size());
        return -1;
    }

    long Entries(const std::string& folder) const
    {
        std::error_code error;
        long count = 0;
        for (auto it =
                 std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/" + folder, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
            ++count;
        return error ? -1 : count;
    }

    std::filesystem::path m_config;
    std::string m_program = SCRIBENT_PROGRAM;
    std::string m_inheritedState;
    bool m_ownsConfig = true;
    // Names its files in the shared folder; the copies on its profile made so far.
    std::string m_name = "first";
    mutable int m_copies = 0;
    bool m_capturing = false;
    bool m_capturingErrors = false;
    bool m_withoutRightsOverride = false;
    std::vector<std::pair<int, int>> m_streams;
    std::string m_terminal;
    bool m_endSignalsBlocked = false;
    pid_t m_pid = -1;
    int m_status = -1;
    std::vector<std::pair<int, rlim_t>> m_limits;
};

#if defined(__SANITIZE_THREAD__)
constexpr bool UnderThreadSanitizer = true;
#else
constexpr bool UnderThreadSanitizer = false;
#endif

// A virtual X server for one test.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        // A display number of this test process's own, so that tests run side by side do not race
        // for the lowest free one. A number in use makes Xvfb end at once, and the next is tried.
        for (int attempt = 0; attempt < 20 && !m_ready; ++attempt)
            Start(1000 + (int(::getpid()) * 20 + attempt) % 60000);
    }
    ~VirtualDisplay()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Why no virtual display can run here, or empty.
    static std::string Unavailable()
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || Shell("command -v xwininfo").empty())
            return "Xvfb or xwininfo is missing (tools/bootstrap installs them)";
        return {};
    }

    // Why no test can click the program on a virtual display here, or empty.
    static std::string UnavailableForClicks()
    {
        if (UnderThreadSanitizer)
            return "Qt's X11 event thread is not built with ThreadSanitizer, which reports Qt's own "
                   "hand-over of events";
        if (std::string missing = Unavailable(); !missing.empty())
            return missing;
        if (Shell("command -v xdotool").empty())
            return "xdotool is missing (tools/bootstrap installs it)";
        return {};
    }

    const std::string& Name() const { return m_name; }
    bool Ready() const { return m_ready; }
    std::string Run(const std::string& command) const
    {
        return Shell("env -u QT_QPA_PLATFORM DISPLAY=" + m_name +
                     " DBUS_SESSION_BUS_ADDRESS=" + NoSessionBus + " " + command + " 2>/dev/null");
    }
    // Where the client area of the program's 800x600 frame lies on the screen, once it shows; false
    // when it does not.
    bool FindProgramFrame(int& left, int& top) const
    {
        const std::regex frame(R"rx("Tolvane - Scribent":.*\s800x600\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))rx");
        std::smatch at;
        std::string tree;
        if (!Eventually([&] { return std::regex_search(tree = Run("xwininfo -root -tree"), at, frame); }))
            return false;
        left = std::stoi(at[1].str());
        top = std::stoi(at[2].str());
        return true;
    }

private:
    // Starts Xvfb on display `number` and waits until it accepts clients. Without -noreset the
    // server resets whenever its last client leaves and drops a client still connecting then: a
    // program starting while the test polls the display with xwininfo could not connect.
    void Start(int number)
    {
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            const int fd = ::dup(told[1]); // without close-on-exec
            const std::string fdText = std::to_string(fd);
            const std::string display = ":" + std::to_string(number);
            ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-displayfd", fdText.c_str(), "-screen", "0",
                    "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(told[1]);
        std::string toldNumber;
        pollfd readable{told[0], POLLIN, 0};
        char c;
        while (m_pid > 0 && ::poll(&readable, 1, 10000) > 0 && ::read(told[0], &c, 1) == 1 && c != '\n')
            toldNumber += c;
        ::close(told[0]);
        if (toldNumber == std::to_string(number))
        {
            m_name = ":" + toldNumber;
            m_ready = true;
            return;
        }
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    std::string m_name;
    pid_t m_pid = -1;
    bool m_ready = false;
};
