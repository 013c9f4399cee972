#include "tests/tools/CupsFixture.h"
#include "tests/tools/TestEnvironment.h"

#include <cups/cups.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
// PATH first, then the sbin folders a plain user's PATH often lacks (cupsd, lpadmin).
std::string FindProgram(const std::string& name)
{
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream in(dirs);
    for (std::string dir; std::getline(in, dir, ':');)
    {
        if (dir.empty())
            continue;
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// Where the installed CUPS keeps its helpers (cups-exec, filters, backends).
std::string FindServerBin()
{
    for (const char* dir : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"})
        if (::access((fs::path(dir) / "daemon" / "cups-exec").c_str(), X_OK) == 0)
            return dir;
    return {};
}

// Runs a program to its end; its standard output (and standard error when asked) lands in
// output. Returns the exit status, or -1 when it could not run or died of a signal.
int RunProgram(const std::vector<std::string>& args, std::string& output, bool withErrors)
{
    output.clear();
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0)
    {
        ::close(out[0]);
        return -1;
    }
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The PDF tools read files, so the bytes go to a temporary one for the length of a call.
class TempFile
{
public:
    explicit TempFile(const std::string& bytes)
    {
        std::string pattern = (fs::temp_directory_path() / "scribent-pdf-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return;
        ::close(fd);
        m_path = pattern;
        std::ofstream(m_path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove(m_path, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

// Used where no AppSocket backend is installed (Debian ships it in the "cups" package, which
// drags in the filters we do not want). It sends the job as the real one does: one connection,
// the document once per copy, then close. Loopback only, so a typo cannot reach a real printer.
constexpr const char* kSocketBackend = R"sh(#!/bin/bash
if [ $# -eq 0 ]; then
    echo 'network socket "Unknown" "AppSocket (test)"'
    exit 0
fi
hostport=${DEVICE_URI#socket://}
hostport=${hostport%%/*}
hostport=${hostport%%\?*}
host=${hostport%%:*}
port=${hostport##*:}
if [ "$host" != 127.0.0.1 ]; then
    echo "ERROR: test backend sends to 127.0.0.1 only, not $host" >&2
    exit 1
fi
exec 3<>"/dev/tcp/$host/$port" || exit 1
if [ -n "$6" ]; then
    for ((i = 0; i < ${4:-1}; i++)); do cat -- "$6" >&3 || exit 1; done
else
    cat >&3 || exit 1
fi
exec 3>&-
exit 0
)sh";
} // namespace

std::optional<std::string> PdfText(const std::string& pdf)
{
    TempFile file(pdf);
    if (file.Path().empty())
        return std::nullopt;
    std::string text;
    if (RunProgram({FindProgram("pdftotext"), "-layout", "-enc", "UTF-8", file.Path().string(), "-"}, text,
                   false) != 0)
        return std::nullopt;
    return text;
}

std::vector<std::string> SqueezedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
    {
        std::istringstream words(line);
        std::string squeezed;
        for (std::string word; words >> word;)
            squeezed += (squeezed.empty() ? "" : " ") + word;
        if (!squeezed.empty())
            lines.push_back(squeezed);
    }
    return lines;
}

std::optional<PdfDocumentInfo> PdfInfo(const std::string& pdf)
{
    TempFile file(pdf);
    if (file.Path().empty())
        return std::nullopt;
    std::string report;
    // A last page beyond the end is clamped, and asking for a range lists every page's size.
    if (RunProgram({FindProgram("pdfinfo"), "-f", "1", "-l", "100000", file.Path().string()}, report,
                   false) != 0)
        return std::nullopt;

    PdfDocumentInfo info;
    std::istringstream lines(report);
    bool sawPages = false;
    for (std::string line; std::getline(lines, line);)
    {
        int number = 0;
        PdfPageSize size;
        if (std::sscanf(line.c_str(), "Pages: %d", &number) == 1)
        {
            info.pages = number;
            sawPages = true;
        }
        else if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &number, &size.width,
                             &size.height) == 3)
            info.pageSizes.push_back(size);
    }
    if (!sawPages)
        return std::nullopt;
    return info;
}

CaptureServer::CaptureServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return;
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 8) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
    {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

CaptureServer::~CaptureServer()
{
    if (m_thread.joinable())
    {
        const char stop = 'x';
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

std::optional<std::string> CaptureServer::WaitForJob(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_for(lock, timeout, [this] { return !m_jobs.empty(); }))
        return std::nullopt;
    std::string job = std::move(m_jobs.front());
    m_jobs.pop_front();
    return job;
}

void CaptureServer::Serve()
{
    for (;;)
    {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const int connection = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::string bytes;
        const bool complete = ReadConnection(connection, bytes);
        ::close(connection);
        if (!complete)
            return;
        // A printer sees the odd empty connection (a status probe); it is no job.
        if (bytes.empty())
            continue;
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(bytes));
        }
        m_arrived.notify_all();
    }
}

// False when asked to stop before the sender closed.
bool CaptureServer::ReadConnection(int connection, std::string& bytes)
{
    char buffer[65536];
    for (;;)
    {
        pollfd fds[2] = {{connection, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents != 0)
            return false;
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return true;
    }
}

std::string PrivateCups::Unavailable()
{
    std::string missing;
    for (const char* program : {"cupsd", "lpadmin", "pdftotext", "pdfinfo"})
        if (FindProgram(program).empty())
            missing += std::string(missing.empty() ? "" : ", ") + program + " not found";
    if (FindServerBin().empty())
        missing += std::string(missing.empty() ? "" : ", ") + "no CUPS helper folder with daemon/cups-exec";
    if (!fs::exists(fs::path(FindServerBin()) / "backend" / "socket") && ::access("/bin/bash", X_OK) != 0)
        missing += std::string(missing.empty() ? "" : ", ") + "neither an AppSocket backend nor /bin/bash";
    return missing;
}

PrivateCups::PrivateCups()
{
    // The socket path must fit into sockaddr_un, so a long TMPDIR is passed over.
    fs::path base = fs::temp_directory_path();
    if (base.string().size() > 60)
        base = "/tmp";
    std::string pattern = (base / "scribent-cups-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        m_error = "cannot create a folder for the scheduler: " + std::string(std::strerror(errno));
        return;
    }
    m_folder = pattern;
    // The scheduler's user (lp) runs the backend from inside this folder.
    ::chmod(m_folder.c_str(), 0755);

    SetEnvironment("CUPS_SERVER", ServerSocket());
    // libcups keeps the server name per thread once asked; make it read the new one.
    cupsSetServer(nullptr);

    if (WriteConfiguration() && WriteBackend())
        Start();
    // Printer defaults that jobs store go to this folder too, for root and for other users, never
    // to the machine's or the user's own.
    const fs::path home = m_folder / "home";
    fs::create_directories(home);
    SetEnvironment("HOME", home.string());
    SetEnvironment("CUPS_SERVERROOT", m_folder.string());
}

void PrivateCups::SetEnvironment(const char* name, const std::string& value)
{
    const char* old = std::getenv(name);
    m_oldEnvironment.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
}

PrivateCups::~PrivateCups()
{
    Stop();
    m_queues.clear();
    for (auto variable = m_oldEnvironment.rbegin(); variable != m_oldEnvironment.rend(); ++variable)
    {
        if (variable->second)
            ::setenv(variable->first.c_str(), variable->second->c_str(), 1);
        else
            ::unsetenv(variable->first.c_str());
    }
    cupsSetServer(nullptr);
    if (!m_folder.empty())
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

bool PrivateCups::WriteConfiguration()
{
    std::error_code error;
    for (const char* sub : {"bin/backend", "spool", "cache", "state", "tmp", "log"})
        fs::create_directories(m_folder / sub, error);
    if (error)
    {
        m_error = "cannot create the scheduler's folders: " + error.message();
        return false;
    }

    const std::string folder = m_folder.string();
    std::ostringstream server;
    // Only the socket: no port, no browsing, no sharing, nothing another machine could see.
    server << "LogLevel info\n"
           << "MaxLogSize 0\n"
           << "Listen " << ServerSocket() << "\n"
           << "Browsing No\n"
           << "BrowseLocalProtocols none\n"
           << "DefaultShared No\n"
           << "WebInterface No\n"
           // A failed job must not stop the queue for the jobs that follow in the same test.
           << "ErrorPolicy abort-job\n"
           << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";

    std::ostringstream files;
    // As root the scheduler drops to lp as a packaged one does; as anyone else it keeps the
    // caller's user, whose group must then count as administrators for lpadmin.
    if (::geteuid() == 0)
        files << "User lp\nGroup lp\nSystemGroup root\n";
    else if (const group* own = ::getgrgid(::getegid()))
        files << "SystemGroup " << own->gr_name << "\n";
    files << "ServerRoot " << folder << "\n"
          << "ServerBin " << folder << "/bin\n"
          << "RequestRoot " << folder << "/spool\n"
          << "CacheDir " << folder << "/cache\n"
          << "StateDir " << folder << "/state\n"
          << "TempDir " << folder << "/tmp\n"
          << "AccessLog " << folder << "/log/access_log\n"
          << "ErrorLog " << folder << "/log/error_log\n"
          << "PageLog " << folder << "/log/page_log\n"
          << "FileDevice No\n";

    if (!WriteText(m_folder / "cupsd.conf", server.str()) ||
        !WriteText(m_folder / "cups-files.conf", files.str()))
    {
        m_error = "cannot write the scheduler's configuration";
        return false;
    }
    return true;
}

// The scheduler finds every helper under ServerBin, so ours is the installed one with the
// backend folder swapped for one that holds only the AppSocket backend.
bool PrivateCups::WriteBackend()
{
    const fs::path installed = FindServerBin();
    std::error_code error;
    for (const char* sub : {"daemon", "filter", "notifier", "driver", "monitor", "cgi-bin"})
        if (fs::exists(installed / sub))
            fs::create_directory_symlink(installed / sub, m_folder / "bin" / sub, error);

    const fs::path backend = m_folder / "bin" / "backend" / "socket";
    if (fs::exists(installed / "backend" / "socket"))
        fs::create_symlink(installed / "backend" / "socket", backend, error);
    else if (WriteText(backend, kSocketBackend))
        fs::permissions(backend, fs::perms(0755), error);
    else
        m_error = "cannot write the AppSocket backend";
    if (error)
        m_error = "cannot lay out the scheduler's helpers: " + error.message();
    return m_error.empty();
}

bool PrivateCups::Start()
{
    const std::string cupsd = FindProgram("cupsd");
    const std::string serverConf = (m_folder / "cupsd.conf").string();
    const std::string filesConf = (m_folder / "cups-files.conf").string();
    const std::string output = (m_folder / "log" / "cupsd.out").string();
    std::vector<char*> argv = {const_cast<char*>(cupsd.c_str()),
                               const_cast<char*>("-f"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(serverConf.c_str()),
                               const_cast<char*>("-s"),
                               const_cast<char*>(filesConf.c_str()),
                               nullptr};

    // Started by systemd's socket activation the scheduler would take over those sockets.
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "LISTEN_", 7) != 0)
            env.push_back(*entry);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int spawned = posix_spawn(&m_pid, cupsd.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        m_pid = -1;
        m_error = "cannot start " + cupsd + ": " + std::strerror(spawned);
        return false;
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, ServerSocket().c_str(), sizeof address.sun_path - 1);
    const auto deadline = std::chrono::steady_clock::now() + HangBound;
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            std::ifstream in(output);
            const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            m_error = "cupsd ended at start-up (status " + std::to_string(status) + "): " + said;
            return false;
        }
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool answered =
            probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0)
            ::close(probe);
        if (answered)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_error = "cupsd did not answer on " + ServerSocket() + " in time";
    return false;
}

void PrivateCups::Stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // A frozen scheduler takes the signal only once it runs again.
    ::kill(m_pid, SIGCONT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = -1;
}

bool PrivateCups::AddQueue(const std::string& name)
{
    if (!IsRunning())
        return false;
    auto capture = std::make_unique<CaptureServer>();
    if (!capture->IsListening())
    {
        m_error = "cannot listen on 127.0.0.1 for queue " + name;
        return false;
    }
    const std::string uri = "socket://127.0.0.1:" + std::to_string(capture->Port());
    std::string said;
    // No -m: a queue without a driver is raw and hands the document to the device untouched.
    if (RunProgram({FindProgram("lpadmin"), "-p", name, "-v", uri, "-E"}, said, true) != 0)
    {
        m_error = "lpadmin refused queue " + name + ": " + said;
        return false;
    }
    m_queues[name] = std::move(capture);
    return true;
}

bool PrivateCups::SetDefault(const std::string& name)
{
    if (!IsRunning())
        return false;
    std::string said;
    if (RunProgram({FindProgram("lpadmin"), "-d", name}, said, true) != 0)
    {
        m_error = "lpadmin refused the default " + name + ": " + said;
        return false;
    }
    return true;
}

bool PrivateCups::Admin(const std::vector<std::string>& args)
{
    if (!IsRunning() || args.empty())
        return false;
    std::vector<std::string> command = args;
    command[0] = FindProgram(args[0]);
    std::string said;
    if (RunProgram(command, said, true) == 0)
        return true;
    m_error = args[0] + " failed: " + said;
    return false;
}

void PrivateCups::Freeze(bool frozen)
{
    if (m_pid > 0)
        ::kill(m_pid, frozen ? SIGSTOP : SIGCONT);
}

int PrivateCups::WaitingConnections() const
{
    // /proc/net/unix: "Num RefCount Protocol Flags Type St Inode Path"; a connection the listener
    // has not accepted yet carries the listener's path and the state 02 (connecting).
    std::ifstream table("/proc/net/unix");
    const std::string path = ServerSocket();
    int waiting = 0;
    std::string line;
    while (std::getline(table, line))
    {
        std::istringstream fields(line);
        std::string num, refCount, protocol, flags, type, state, inode, socketPath;
        if (fields >> num >> refCount >> protocol >> flags >> type >> state >> inode >> socketPath &&
            socketPath == path && state == "02")
            ++waiting;
    }
    return waiting;
}

std::uint16_t PrivateCups::QueuePort(const std::string& name) const
{
    const auto found = m_queues.find(name);
    return found == m_queues.end() ? 0 : found->second->Port();
}

std::optional<std::string> PrivateCups::WaitForJob(const std::string& queue,
                                                   std::chrono::milliseconds timeout)
{
    const auto found = m_queues.find(queue);
    if (found == m_queues.end())
        return std::nullopt;
    return found->second->WaitForJob(timeout);
}

int PrivateCups::JobCount(const std::string& queue) const
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(std::max(count, 0), jobs);
    return count;
}

int PrivateCups::UnfinishedJobCount(const std::string& queue) const
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    if (count < 0)
        return count;
    // A job created without a document yet is held; with nobody left to send it, it stays so.
    const int incoming = int(std::count_if(jobs, jobs + count,
                                           [](const cups_job_t& job)
                                           { return job.state == IPP_JSTATE_HELD && job.size == 0; }));
    cupsFreeJobs(count, jobs);
    return count - incoming;
}

bool PrivateCups::TakeJobs(const std::string& queue, const std::function<void(const std::string&)>& take,
                           const std::function<bool()>& enough)
{
    int taken = 0;
    return WhileProgressing(
        [&]
        {
            // Waits a moment for the next job between questions to the scheduler, which polling
            // alone would ask hundreds of times a second while it prints.
            for (std::chrono::milliseconds wait(100);
                 const std::optional<std::string> job = WaitForJob(queue, wait);
                 wait = std::chrono::milliseconds(0))
            {
                take(*job);
                ++taken;
            }
            return enough() && UnfinishedJobCount(queue) == 0;
        },
        [&] { return std::make_pair(taken, UnfinishedJobCount(queue)); });
}

std::string PrivateCups::LogTail(std::size_t lines) const
{
    std::ifstream in(m_folder / "log" / "error_log");
    std::deque<std::string> tail;
    for (std::string line; std::getline(in, line);)
    {
        tail.push_back(line);
        if (tail.size() > lines)
            tail.pop_front();
    }
    std::string text;
    for (const std::string& line : tail)
        text += line + "\n";
    return text;
}
