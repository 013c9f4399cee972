#include "foundation/Collections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
struct Item
{
    int id;
};

using Collector = CObjectCollectorHandler<Item>;

struct Event
{
    int number;
};

class Observer;
using Informer = CInformer<Observer, const Event>;

class Observer : public CObserver<Observer, const Event>
{
public:
    Observer(Informer* informer, std::vector<std::pair<Observer*, int>>* calls)
        : CObserver(informer), m_calls(calls)
    {
    }
    void Update(const Event& event) override { m_calls->emplace_back(this, event.number); }

private:
    std::vector<std::pair<Observer*, int>>* m_calls;
};

// A collector made on first use, as the program's collections are.
struct Counted
{
    Counted() { ++constructed; }
    virtual ~Counted() = default;
    static inline std::atomic<int> constructed{0};
};
} // namespace

TEST(ObjectCollector, AddAppendsAndRemoveTakesFirstMatchOnly)
{
    Item a{1}, b{2}, c{3};
    Collector collector;
    collector.Add(&a);
    collector.Add(&b);
    collector.Add(&a);
    collector.Remove(&a);
    EXPECT_EQ(collector.GetMembers(), (std::vector<Item*>{&b, &a}));
    collector.Remove(&c);
    EXPECT_EQ(collector.GetMembers(), (std::vector<Item*>{&b, &a}));
}

TEST(CollectorsItem, RegistersForItsLifetimeAndToleratesNoCollector)
{
    struct Member : CCollectorsItem<Member>
    {
        using CCollectorsItem::CCollectorsItem;
    };
    CObjectCollector<Member> collector;
    {
        Member first(&collector);
        Member second(&collector);
        EXPECT_EQ(collector.GetMembers(), (std::vector<Member*>{&first, &second}));
    }
    EXPECT_TRUE(collector.GetMembers().empty());
    {
        Member early(&collector);
        Member kept(&collector);
        early.Detach(); // leaves at once; its destructor then leaves the list alone
        EXPECT_EQ(collector.GetMembers(), (std::vector<Member*>{&kept}));
    }
    EXPECT_TRUE(collector.GetMembers().empty());
    Member orphan(nullptr); // a collector already gone at exit: neither adds nor removes
    EXPECT_TRUE(collector.GetMembers().empty());
}

TEST(Informer, CallsObserversInRegistrationOrderWithTheSameEvent)
{
    Informer informer;
    std::vector<std::pair<Observer*, int>> calls;
    Observer x(&informer, &calls), y(&informer, &calls), z(&informer, &calls);
    informer.Inform(Event{7});
    EXPECT_EQ(calls, (std::vector<std::pair<Observer*, int>>{{&x, 7}, {&y, 7}, {&z, 7}}));
}

TEST(Informer, RemovalWaitsForRunningInformAndIsFinal)
{
    Informer informer;
    std::atomic<int> slowCalls{0};
    std::atomic<bool> inside{false};
    struct Slow : Observer
    {
        Slow(Informer* i, std::vector<std::pair<Observer*, int>>* c, std::atomic<bool>* in,
             std::atomic<int>* n)
            : Observer(i, c), inside(in), count(n)
        {
        }
        void Update(const Event&) override
        {
            ++*count;
            *inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::atomic<bool>* inside;
        std::atomic<int>* count;
    };
    std::vector<std::pair<Observer*, int>> calls;
    auto slow = std::make_unique<Slow>(&informer, &calls, &inside, &slowCalls);
    std::thread informing([&] { informer.Inform(Event{1}); });
    while (!inside)
        std::this_thread::yield();
    informer.Remove(slow.get()); // blocks until the walk has ended
    EXPECT_EQ(slowCalls, 1);
    informing.join();
    informer.Inform(Event{2});
    EXPECT_EQ(slowCalls, 1);
}

TEST(Informer, ConcurrentAddNeverCallsAnObserverTwice)
{
    Informer informer;
    std::vector<std::pair<Observer*, int>> calls;
    // Made complete first: an observer is published only once it is whole.
    std::vector<std::unique_ptr<Observer>> observers;
    for (int i = 0; i < 200; ++i)
        observers.push_back(std::make_unique<Observer>(nullptr, &calls));
    std::thread adder(
        [&]
        {
            for (auto& observer : observers)
                informer.Add(observer.get());
        });
    for (int run = 0; run < 50; ++run)
        informer.Inform(Event{run});
    adder.join();
    std::set<std::pair<Observer*, int>> unique(calls.begin(), calls.end());
    EXPECT_EQ(unique.size(), calls.size());
}

TEST(Singleton, ConcurrentFirstUseMakesOneInstance)
{
    std::vector<CSingleton<Counted>*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back([&slot] { slot = CSingleton<Counted>::Instance(); });
    for (auto& t : threads)
        t.join();
    for (auto* instance : seen)
        EXPECT_EQ(instance, seen.front());
    EXPECT_NE(seen.front(), nullptr);
    EXPECT_EQ(Counted::constructed, 1);
}
