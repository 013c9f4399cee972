#include "platform/Sync.h"
#include "platform/System.h"
#include "platform/Thread.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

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
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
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
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(thread->GetExitCode(), 42u);
}

namespace
{
std::atomic<bool> OwnerSawTheEnd{false};
std::atomic<bool> ThreadLocalsGone{false};

// Stands for the thread-local state a library keeps per thread and cleans up as the thread exits,
// after the thread function has returned.
struct CThreadExitWork
{
    ~CThreadExitWork()
    {
        while (!OwnerSawTheEnd)
            std::this_thread::yield();
        // Some more clean-up, so that an owner that does not wait checks long before it ends.
        for (int i = 0; i < 10000; ++i)
            std::this_thread::yield();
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
    std::unique_ptr<CWinThread> thread = BeginOwnedThread(UseThreadLocal, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 5000), WAIT_OBJECT_0);
    OwnerSawTheEnd = true;
    thread.reset();
    EXPECT_TRUE(ThreadLocalsGone);
}

TEST(Thread, BelowNormalLowersOnlyTheCallingThread)
{
    const int before = getpriority(PRIO_PROCESS, id_t(gettid()));
    int lowered = 0;
    std::thread other(
        [&]
        {
            EXPECT_TRUE(SetCurrentThreadPriority(THREAD_PRIORITY_BELOW_NORMAL));
            lowered = getpriority(PRIO_PROCESS, id_t(gettid()));
            EXPECT_FALSE(SetCurrentThreadPriority(THREAD_PRIORITY_BELOW_NORMAL - 1));
        });
    other.join();
    EXPECT_EQ(lowered, before + 3);
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(gettid())), before);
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
