#include "foundation/SafeVar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// A thread that waits for the mutex and records when it got it.
class Contender
{
public:
    explicit Contender(CMutex* mutex)
        : m_thread(
              [this, mutex]
              {
                  mutex->Lock();
                  m_acquired = true;
                  mutex->Unlock();
              })
    {
    }
    ~Contender() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Acquired() const { return m_acquired; }

private:
    std::atomic<bool> m_acquired{false};
    std::thread m_thread;
};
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
    std::unique_ptr<Contender> contender;
    {
        Critical outer(value.Mutex());
        {
            Critical inner(value.Mutex());
            value.Set("y");
            EXPECT_EQ(value.Get(), "y");
        }
        contender = std::make_unique<Contender>(value.Mutex());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // One of the two nested locks still holds the mutex.
        EXPECT_FALSE(contender->Acquired());
    }
    contender->Join(); // the waiting thread proceeds once the last lock is gone
    EXPECT_TRUE(contender->Acquired());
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
