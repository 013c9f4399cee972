#include "platform/Sync.h"
#include "platform/System.h"
#include "platform/Thread.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

TEST(Mutex, IsRecursiveAndFreeAfterLastUnlock)
{
    CMutex mutex;
    mutex.Lock();
    mutex.Lock();
    mutex.Unlock();
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> acquired{false};
    std::thread other(
        [&]
        {
            waiter = gettid();
            mutex.Lock();
            acquired = true;
            mutex.Unlock();
        });
    // Still held after one of two unlocks: the other thread goes to sleep in Lock without getting
    // it.
    EXPECT_TRUE(Eventually([&] { return acquired || (waiter != 0 && ThreadSleeps(waiter)); }));
    EXPECT_FALSE(acquired);
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(acquired);
}

TEST(Mutex, AZeroWaitOnlyTries)
{
    CMutex mutex;
    const auto tryElsewhere = [&]
    {
        BOOL taken = FALSE;
        std::thread([&] { taken = mutex.Lock(0) && mutex.Unlock(); }).join();
        return taken;
    };
    mutex.Lock();
    EXPECT_TRUE(mutex.Lock(0)); // the holder's own try takes it again
    mutex.Unlock();
    EXPECT_FALSE(tryElsewhere());
    mutex.Unlock();
    EXPECT_TRUE(tryElsewhere());
}

TEST(Event, AutoResetReleasesOneWaitAndResets)
{
    CEvent event(FALSE, FALSE);
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
    event.SetEvent();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    CEvent event(FALSE, TRUE);
    event.SetEvent();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    event.ResetEvent();
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST(Event, WakesWaiterOnAnotherThread)
{
    CEvent event;
    const pid_t waiter = gettid();
    std::thread setter(
        [&]
        {
            // Set only once the waiter sleeps in its wait, so the set has to wake it.
            Eventually([&] { return ThreadSleeps(waiter); });
            event.SetEvent();
        });
    // Bounded, so an event that is never set fails here instead of hanging until the time-out.
    EXPECT_EQ(WaitForSingleObject(event, HangBoundMs), WAIT_OBJECT_0);
    setter.join();
}

namespace
{
UINT ReturnParam(LPVOID param)
{
    return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(param));
}
} // namespace

TEST(Thread, OwnerWaitsForThreadAndReadsExitCode)
{
    std::unique_ptr<CWinThread> thread = BeginOwnedThread(ReturnParam, reinterpret_cast<LPVOID>(42));
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, HangBoundMs), WAIT_OBJECT_0);
    EXPECT_EQ(thread->GetExitCode(), 42u);
}

namespace
{
std::atomic<pid_t> Owner{0};
std::atomic<bool> OwnerSawTheEnd{false};
std::atomic<bool> OwnerLooked{false};
std::atomic<bool> ThreadLocalsGone{false};

// Stands for the thread-local state a library keeps per thread and cleans up as the thread exits,
// after the thread function has returned.
struct CThreadExitWork
{
    ~CThreadExitWork()
    {
        OwnerSawTheEnd.wait(false);
        // Done only once the owner sleeps, as it does waiting for the exit, or has looked: an owner
        // that does not wait looks first, every time.
        Eventually([] { return OwnerLooked || ThreadSleeps(Owner); });
        ThreadLocalsGone = true;
    }
};

UINT UseThreadLocal(LPVOID)
{
    thread_local CThreadExitWork work;
    (void)work;
    return 0;
}
} // namespace

// Whatever the thread still does on its way out is done once its owner has deleted it, so an
// owner that frees what the thread used afterwards frees nothing the thread still reaches.
TEST(Thread, DeletingAWaitedThreadWaitsForItsExit)
{
    Owner = gettid();
    OwnerSawTheEnd = false;
    OwnerLooked = false;
    ThreadLocalsGone = false;
    std::unique_ptr<CWinThread> thread = BeginOwnedThread(UseThreadLocal, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, HangBoundMs), WAIT_OBJECT_0);
    OwnerSawTheEnd = true;
    OwnerSawTheEnd.notify_all();
    thread.reset();
    EXPECT_TRUE(ThreadLocalsGone);
    OwnerLooked = true;
}

namespace
{
UINT Fulfil(LPVOID promise)
{
    std::unique_ptr<std::promise<void>>(static_cast<std::promise<void>*>(promise))->set_value();
    return 0;
}

// Each way the program starts a thread: true once the thread has run, false when none started or
// it has not run within the bound (a hang fails the test instead of holding it up).
using StartWay = bool (*)();
const std::pair<const char*, StartWay> StartWays[] = {
    {"AfxBeginThread, deleting itself",
     []
     {
         auto* promise = new std::promise<void>;
         std::future<void> ran = promise->get_future();
         if (AfxBeginThread(Fulfil, promise) == nullptr)
         {
             delete promise;
             return false;
         }
         return ran.wait_for(HangBound) == std::future_status::ready;
     }},
    {"AfxBeginThread suspended, then resumed",
     []
     {
         std::unique_ptr<CWinThread> thread(AfxBeginThread(ReturnParam, LPVOID(7), 0, 0, CREATE_SUSPENDED));
         thread->m_bAutoDelete = FALSE;
         if (thread->ResumeThread() == DWORD(-1))
             return false;
         return WaitForSingleObject(thread->m_hThread, HangBoundMs) == WAIT_OBJECT_0 &&
                thread->GetExitCode() == 7;
     }},
    {"BeginOwnedThread",
     []
     {
         const std::unique_ptr<CWinThread> thread = BeginOwnedThread(ReturnParam, LPVOID(7));
         return thread && WaitForSingleObject(thread->m_hThread, HangBoundMs) == WAIT_OBJECT_0 &&
                thread->GetExitCode() == 7;
     }},
    {"BeginStdThread",
     []
     {
         bool ran = false;
         std::thread thread = BeginStdThread([&ran] { ran = true; });
         if (!thread.joinable())
             return false;
         thread.join();
         return ran;
     }},
};

// Exit code 0 once released; 1 when no release came, so that a lost wake fails instead of hanging.
UINT WaitForRelease(LPVOID release)
{
    return WaitForSingleObject(static_cast<CEvent*>(release), HangBoundMs) == WAIT_OBJECT_0 ? 0 : 1;
}

// In a child process: starts threads that wait until the address space, limited as `ulimit -v`
// limits it, has no room for another stack. The exit code tells what happened.
[[noreturn]] void StartThreadsUntilTheSystemRefuses()
{
    constexpr std::size_t Most = 4096;
    std::vector<std::unique_ptr<CWinThread>> threads;
    threads.reserve(Most);
    CEvent release(FALSE, TRUE);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // Room for a few dozen stacks beyond what the process has mapped already.
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(5);
    try
    {
        while (threads.size() < Most)
        {
            std::unique_ptr<CWinThread> thread = BeginOwnedThread(WaitForRelease, &release);
            if (!thread)
                break;
            threads.push_back(std::move(thread));
        }
        if (threads.empty() || threads.size() == Most)
            std::_Exit(threads.empty() ? 2 : 1);
        // Threads that end give their room back: the next start works.
        release.SetEvent();
        for (const std::unique_ptr<CWinThread>& thread : threads)
            if (WaitForSingleObject(thread->m_hThread, HangBoundMs) != WAIT_OBJECT_0 ||
                thread->GetExitCode() != 0)
                std::_Exit(6);
        threads.clear();
        if (!BeginOwnedThread(ReturnParam, nullptr))
            std::_Exit(3);
    }
    catch (...)
    {
        std::_Exit(4);
    }
    std::_Exit(0);
}
} // namespace

// A start that finds no thread to spare answers so, whichever way it starts; every start after
// the shortage works again.
TEST(Thread, EveryWayToStartAThreadAnswersNoneWhenNoneCanStart)
{
    for (const auto& [how, start] : StartWays)
    {
        SCOPED_TRACE(how);
        {
            const CThreadStartLimit none(0);
            EXPECT_FALSE(start());
        }
        {
            const CThreadStartLimit one(1);
            EXPECT_TRUE(start());
            EXPECT_FALSE(start());
        }
        EXPECT_TRUE(start());
    }
}

// The system's own refusal: with the address space limited, starts answer null rather than throw,
// and the process goes on to start threads again once some have ended.
TEST(ThreadDeathTest, ALimitedAddressSpaceGivesNullAndTheProcessGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit a limited address space";
#endif
    // 1: never refused; 2: none started; 3: none after the shortage; 4: an exception; 5: no limit;
    // 6: a thread not released.
    EXPECT_EXIT(StartThreadsUntilTheSystemRefuses(), testing::ExitedWithCode(0), "");
}

TEST(Thread, BelowNormalLowersOnlyTheCallingThread)
{
    const int before = getpriority(PRIO_PROCESS, id_t(gettid()));
    int lowered = 0;
    int loweredAgain = 0;
    std::thread other(
        [&]
        {
            EXPECT_TRUE(SetCurrentThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
            lowered = getpriority(PRIO_PROCESS, id_t(gettid()));
            EXPECT_FALSE(SetCurrentThreadPriority(THREAD_PRIORITY_BELOW_NORMAL - 1));
            // Lowered again, from where it is now: still three steps below the process, not six.
            EXPECT_TRUE(SetCurrentThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
            loweredAgain = getpriority(PRIO_PROCESS, id_t(gettid()));
        });
    other.join();
    EXPECT_EQ(lowered, before + 3);
    EXPECT_EQ(loweredAgain, before + 3);
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), before);
}

namespace
{
// In a child process: the process runs at the nice value given, and a new thread's priorities are
// relative to it. The exit code tells what went wrong; the child's error output says how.
[[noreturn]] void SetPrioritiesInAProcessAt(int processNice)
{
    // The main thread is the process's own: its nice value is the process's, as `nice -n` sets it.
    if (setpriority(PRIO_PROCESS, 0, processNice) != 0)
        std::_Exit(5);
    const auto setOnNewThread = [](int priority)
    {
        int nice = -100;
        std::thread(
            [&]
            {
                if (SetCurrentThreadPriority(priority))
                    nice = getpriority(PRIO_PROCESS, id_t(gettid()));
            })
            .join();
        return nice;
    };
    const int belowNormal = setOnNewThread(THREAD_PRIORITY_BELOW_NORMAL);
    const int normal = setOnNewThread(THREAD_PRIORITY_NORMAL);
    std::fprintf(stderr, "below normal: nice %d, normal: nice %d\n", belowNormal, normal);
    if (belowNormal != std::min(processNice + 3, 19))
        std::_Exit(1);
    std::_Exit(normal == processNice ? 0 : 2);
}
} // namespace

// A process started nicer keeps its threads in its own range: below normal three steps nicer (as
// far as nice values go), normal its own, never the system's default.
TEST(ThreadDeathTest, PrioritiesAreRelativeToTheProcesssNiceValue)
{
    // A process of its own: the process's nice value is read once, at the first change.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int current = getpriority(PRIO_PROCESS, 0);
    for (const int processNice : {5, 17, 19})
    {
        // Making itself less nice takes a privilege the suite may not have.
        if (processNice < current)
            continue;
        SCOPED_TRACE(processNice);
        // 1: below normal wrong; 2: normal wrong; 5: the process's nice value not set.
        EXPECT_EXIT(SetPrioritiesInAProcessAt(processNice), testing::ExitedWithCode(0), "");
    }
}

TEST(System, LastErrorIsPerThread)
{
    SetLastError(1400);
    std::thread other(
        []
        {
            EXPECT_EQ(GetLastError(), 0u);
            SetLastError(5);
        });
    other.join();
    EXPECT_EQ(GetLastError(), 1400u);
}

TEST(System, TickCountAdvances)
{
    const DWORD start = GetTickCount();
    Sleep(20);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - start), 15u);
}
