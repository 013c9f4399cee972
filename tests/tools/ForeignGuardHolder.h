#pragma once
// A process of another user (nobody) on the name that a copy's guard on a state folder's path takes
// (GuardName): it binds the name, listens with a queue of `backlog` and puts `queued` connections of
// its own in that queue, then waits until it is killed, or until the thread that made it ends (the
// test's process ended in any way). Only the superuser can start a process of another user.
#include "tests/tools/GuardFlood.h"
#include "tests/tools/HangBound.h"

#include <csignal>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

class ForeignGuardHolder
{
public:
    ForeignGuardHolder(const std::filesystem::path& folder, int backlog, int queued)
    {
        const GuardName name(folder);
        int told[2];
        if (::getuid() != 0 || ::pipe(told) != 0)
            return;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(told[0]);
            bool ready = ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0;
            // After the change of user, which clears it; a parent that ended before it was set is
            // seen in getppid.
            ready = ready && ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
            // Made as that user: the socket's owner is who made it.
            const int listening = ready ? ::socket(AF_UNIX, SOCK_STREAM, 0) : -1;
            ready = listening >= 0 && ::bind(listening, name.Address(), name.length) == 0 &&
                    ::listen(listening, backlog) == 0;
            for (int i = 0; ready && i < queued; ++i)
            {
                const int own = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ready = own >= 0 && ::connect(own, name.Address(), name.length) == 0;
            }
            if (ready && ::write(told[1], "1", 1) == 1)
                for (;;)
                    ::pause();
            ::_exit(1);
        }
        ::close(told[1]);
        pollfd readable{told[0], POLLIN, 0};
        char c = 0;
        m_ready = m_pid > 0 && ::poll(&readable, 1, static_cast<int>(HangBoundMs)) > 0 &&
                  ::read(told[0], &c, 1) == 1;
        ::close(told[0]);
    }
    ~ForeignGuardHolder()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ForeignGuardHolder(const ForeignGuardHolder&) = delete;
    ForeignGuardHolder& operator=(const ForeignGuardHolder&) = delete;

    // Why it could not be started; empty once it holds the name.
    std::string Unavailable() const
    {
        if (::getuid() != 0)
            return "only the superuser can start a process of another user";
        return m_ready ? std::string() : "the process of another user could not take the name";
    }
    long Pid() const { return m_pid; }

private:
    static constexpr uid_t Nobody = 65534;

    pid_t m_pid = -1;
    bool m_ready = false;
};
