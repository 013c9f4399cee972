#include "foundation/Collections.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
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
        Attach();
    }
    void Update(const Event& event) override { m_calls->emplace_back(this, event.number); }

private:
    std::vector<std::pair<Observer*, int>>* m_calls;
};

// An observer whose constructor goes on for a while after its base part exists: it waits until
// the informer has published twice more, then sets its members and joins.
class SlowlyMade : public CObserver<Observer, const Event>
{
public:
    SlowlyMade(Informer* informer, const std::atomic<int>& published) : CObserver(informer)
    {
        const int before = published;
        for (int now = before; now < before + 2; now = published)
            published.wait(now);
        m_whole = true;
        m_name = "whole";
        Attach();
    }
    ~SlowlyMade() override { Detach(); }

    // Plain members: a call while they are written is a race that ThreadSanitizer reports.
    void Update(const Event&) override
    {
        if (!m_whole || m_name != "whole")
            ++halfBuiltCalls;
        ++calls;
    }

    std::atomic<int> calls{0};
    static inline std::atomic<int> halfBuiltCalls{0};

private:
    bool m_whole = false;
    std::string m_name;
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
        explicit Member(CObjectCollector<Member>* collector) : CCollectorsItem(this, collector) {}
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
    std::atomic<int> calls{0};
    std::atomic<bool> removing{false};
    std::atomic<bool> removed{false};
    std::atomic<bool> removedWhileRunning{false};
    const pid_t remover = gettid();
    struct Held : CObserver<Observer, const Event>
    {
        Held(Informer* i, std::function<void()> call) : CObserver(i), onUpdate(std::move(call)) { Attach(); }
        void Update(const Event&) override { onUpdate(); }
        std::function<void()> onUpdate;
    };
    // The call runs until Remove has returned or sleeps waiting for it: a Remove that does not wait
    // returns while the call runs, every time.
    Held held(&informer,
              [&]
              {
                  ++calls;
                  Eventually([&] { return removed || (removing && ThreadSleeps(remover)); });
                  removedWhileRunning = removed.load();
              });
    std::thread informing([&] { informer.Inform(Event{1}); });
    const bool called = Eventually([&] { return calls > 0; });
    removing = true;
    informer.Remove(&held);
    removed = true;
    informing.join();
    ASSERT_TRUE(called);
    EXPECT_FALSE(removedWhileRunning) << "Remove returned while the call ran";
    informer.Inform(Event{2});
    EXPECT_EQ(calls, 1);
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

TEST(Informer, AnObserverUnderConstructionIsNotInformed)
{
    Informer informer;
    std::atomic<int> published{0};
    std::atomic<bool> stop{false};
    std::thread publisher(
        [&]
        {
            while (!stop)
            {
                informer.Inform(Event{published});
                ++published;
                published.notify_all();
            }
        });
    std::vector<std::unique_ptr<SlowlyMade>> observers;
    for (int i = 0; i < 8; ++i)
        observers.push_back(std::make_unique<SlowlyMade>(&informer, published));
    // Once whole, each is informed; then they leave while the informer goes on publishing.
    EXPECT_TRUE(Eventually(
        [&]
        {
            return std::all_of(observers.begin(), observers.end(),
                               [](const auto& observer) { return observer->calls > 0; });
        }));
    observers.clear();
    stop = true;
    publisher.join();
    EXPECT_EQ(SlowlyMade::halfBuiltCalls, 0);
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
