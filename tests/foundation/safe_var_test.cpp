#include "foundation/SafeVar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
// Exposes the mutex the way derived holders use it.
struct Holder : CSafeVar<std::string>
{
    using CSafeVar::CSafeVar;
    CMutex* Mutex() { return &m_mutex; }
};

// Whether another thread gets the mutex at once, without waiting for it.
bool FreeForAnotherThread(CMutex* mutex)
{
    bool taken = false;
    std::thread([&] { taken = mutex->Lock(0) && mutex->Unlock(); }).join();
    return taken;
}
} // namespace

TEST(SafeVar, GetSeesWholeOldOrWholeNewValue)
{
    const std::string a(4096, 'a');
    const std::string b(4096, 'b');
    CSafeVar<std::string> text(a);
    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                text.Set(i % 2 ? a : b);
            stop = true;
        });
    while (!stop)
    {
        const std::string seen = text.Get();
        ASSERT_TRUE(seen == a || seen == b);
    }
    writer.join();
}

TEST(SafeVar, HolderOfCriticalUsesValueWithoutBlocking)
{
    Holder value("x");
    {
        Critical outer(value.Mutex());
        {
            Critical inner(value.Mutex());
            value.Set("y");
            EXPECT_EQ(value.Get(), "y");
        }
        // One of the two nested locks still holds the mutex.
        EXPECT_FALSE(FreeForAnotherThread(value.Mutex()));
    }
    // Free once the last lock is gone.
    EXPECT_TRUE(FreeForAnotherThread(value.Mutex()));
}

TEST(SafeVector, CopiesAreIndependentAndPointeesOutliveIt)
{
    int a = 1, b = 2;
    auto* vector = new CSafeVector<int*>;
    vector->Set({&a});
    auto copy = vector->Get();
    copy.push_back(&b);
    EXPECT_EQ(vector->Get().size(), 1u);
    delete vector;
    EXPECT_EQ(a, 1);
}
