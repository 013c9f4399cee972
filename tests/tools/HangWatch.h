#pragma once
// A bound on a call that waits without end itself (the code under test called with INFINITE): a
// fault there ends the test program with a message saying what did not happen, instead of holding
// it until ctest's time-out.
#include "tests/tools/HangBound.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// While it lives, a thread of its own watches the time. Nothing can cut the watched call short, so
// when the bound passes first the process ends (SIGABRT), which fails the test.
class CHangWatch
{
public:
    explicit CHangWatch(std::string what, std::chrono::milliseconds bound = HangBound)
        : m_watcher(
              [this, what = std::move(what), bound]
              {
                  std::unique_lock lock(m_mutex);
                  if (m_wake.wait_for(lock, bound, [this] { return m_returned; }))
                      return;
                  std::fprintf(stderr, "Failure: waited %lld ms for %s in vain; ending the test program\n",
                               static_cast<long long>(bound.count()), what.c_str());
                  std::fflush(nullptr);
                  std::abort();
              })
    {
    }

    ~CHangWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_returned = true;
        }
        m_wake.notify_one();
        m_watcher.join();
    }

    CHangWatch(const CHangWatch&) = delete;
    CHangWatch& operator=(const CHangWatch&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_returned = false;
    // Last: it starts once the members it reads are made.
    std::thread m_watcher;
};

// The call's result, made on the calling thread (a wait that serves sends to its windows must stay
// there) under a CHangWatch.
template <class Call> decltype(auto) UnlessHung(std::string what, Call&& call)
{
    const CHangWatch watch(std::move(what));
    return std::forward<Call>(call)();
}
