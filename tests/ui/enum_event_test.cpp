#include "tests/tools/HangWatch.h"
#include "ui/EnumEvent.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// Opens the queue's insides to the tests.
template <typename T> class TestQueue : public CEnumEvent<T>
{
public:
    void SignalWithoutValue() { this->m_event.SetEvent(); }
};

// Records what the loop hands over; optionally holds the first value until released, for HangBound at
// most: a test that never releases it fails rather than hangs.
template <typename T> class RecordingHandler : public CEnumEventThreadHandler<T>
{
public:
    RecordingHandler(DWORD waitTimeout, T stopValue, std::vector<T>& handled)
        : CEnumEventThreadHandler<T>(waitTimeout, stopValue), handled(handled)
    {
    }
    ~RecordingHandler() override { this->StopThread(); }

    // StopThread, whose wait for the thread has no bound of its own once its 1000 ms are over.
    // Whether the loop ended within those 1000 ms is the machine's pace, so it is not returned.
    void StopUnlessHung()
    {
        UnlessHung("the stop value to end the loop", [this] { return this->StopThread(); });
    }

    bool LoopEnded(DWORD timeout = 0)
    {
        return WaitForSingleObject(this->m_endEvent, timeout) == WAIT_OBJECT_0;
    }
    // Takes what the loop left behind, without waiting.
    std::vector<T> Remaining()
    {
        std::vector<T> values;
        Critical lock(&this->m_mutex);
        values.assign(this->m_queue.begin(), this->m_queue.end());
        return values;
    }

    std::vector<T>& handled; // written by the loop only; read after it has ended
    CEvent sawTimeoutValue{FALSE, TRUE};
    CEvent entered{FALSE, TRUE};
    CEvent release{TRUE, TRUE};

protected:
    void OnEvent(T value) override
    {
        entered.SetEvent();
        EXPECT_EQ(WaitForSingleObject(release, HangBoundMs), WAIT_OBJECT_0) << "OnEvent was not released";
        if (value == T{})
            sawTimeoutValue.SetEvent();
        else
            handled.push_back(value);
    }
};

using Handler = RecordingHandler<unsigned long>;
constexpr unsigned long StopValue = 1;

} // namespace

TEST(EnumEventQueue, HandsOutValuesInOrderOfPosting)
{
    TestQueue<unsigned long> queue;
    for (unsigned long value : {7ul, 3ul, 9ul, 3ul})
        queue.Post(value);
    EXPECT_EQ(UnlessHung("the first value", [&] { return queue.Wait(INFINITE); }), 7ul);
    EXPECT_EQ(queue.Wait(0), 3ul);
    EXPECT_EQ(queue.Wait(0), 9ul);
    EXPECT_EQ(queue.Wait(0), 3ul);
    EXPECT_EQ(queue.Wait(0), 0ul);
}

TEST(EnumEventQueue, TimeOutYieldsTheTimeoutValue)
{
    TestQueue<unsigned long> numbers;
    EXPECT_EQ(numbers.Wait(10), 0ul);

    TestQueue<const int*> pointers;
    EXPECT_EQ(pointers.Wait(10), nullptr);
}

TEST(EnumEventQueue, WakeWithoutValueWaitsAgain)
{
    // As when another waiter took the value this one was woken for.
    TestQueue<unsigned long> queue;
    queue.SignalWithoutValue();
    EXPECT_EQ(queue.Wait(10), 0ul);

    queue.SignalWithoutValue();
    std::thread late([&] { queue.Post(5); });
    EXPECT_EQ(UnlessHung("the value posted late", [&] { return queue.Wait(INFINITE); }), 5ul);
    late.join();
}

TEST(EnumEventLoop, StopValueEndsTheLoopAfterTheValuesBeforeIt)
{
    std::vector<unsigned long> handled;
    Handler handler(INFINITE, StopValue, handled);
    for (unsigned long value : {2ul, 3ul, 4ul, StopValue, 5ul, 6ul})
        handler.Post(value);

    EXPECT_EQ(UnlessHung("the stop value to end the loop", [&] { return Handler::Run(&handler); }), 0u);
    EXPECT_EQ(handled, (std::vector<unsigned long>{2, 3, 4}));
    EXPECT_TRUE(handler.LoopEnded());
    EXPECT_EQ(handler.Remaining(), (std::vector<unsigned long>{5, 6}));
}

TEST(EnumEventLoop, WithoutHandlerEndsWithExitCodeOne)
{
    EXPECT_EQ(Handler::Run(nullptr), 1u);
}

TEST(EnumEventLoop, TimeOutsReachOnEventAsTheTimeoutValue)
{
    std::vector<unsigned long> handled;
    Handler handler(5, StopValue, handled);
    handler.StartThread();
    EXPECT_EQ(WaitForSingleObject(handler.sawTimeoutValue, HangBoundMs), WAIT_OBJECT_0)
        << "no time-out reached OnEvent";
    handler.StopUnlessHung();
    EXPECT_TRUE(handler.LoopEnded());
    EXPECT_TRUE(handled.empty());
}

// A loop whose thread cannot start says so; what is posted meanwhile waits for a start that works.
TEST(EnumEventLoop, AThreadThatCannotStartIsToldAndALaterStartHandlesWhatWaited)
{
    std::vector<unsigned long> handled;
    Handler handler(INFINITE, StopValue, handled);
    {
        const CThreadStartLimit none(0);
        EXPECT_FALSE(handler.StartThread());
    }
    handler.Post(2);
    handler.Post(3);
    EXPECT_TRUE(handler.StopThread());
    EXPECT_TRUE(handler.StartThread());
    EXPECT_TRUE(handler.StartThread());
    handler.StopUnlessHung();
    EXPECT_EQ(handled, (std::vector<unsigned long>{2, 3}));
}

TEST(EnumEventLoop, ManyProducersLoseNothingAndKeepTheirOrder)
{
    constexpr unsigned long Producers = 8;
    constexpr unsigned long PerProducer = 2000;
    std::vector<unsigned long> handled;
    Handler handler(INFINITE, StopValue, handled);
    handler.StartThread();

    std::vector<std::thread> producers;
    for (unsigned long p = 0; p < Producers; ++p)
        producers.emplace_back(
            [&handler, p]
            {
                for (unsigned long n = 0; n < PerProducer; ++n)
                    handler.Post((p + 1) << 20 | n);
            });
    for (auto& producer : producers)
        producer.join();
    handler.StopUnlessHung();

    ASSERT_EQ(handled.size(), Producers * PerProducer);
    std::map<unsigned long, unsigned long> next;
    for (unsigned long value : handled)
    {
        const unsigned long producer = value >> 20;
        EXPECT_EQ(value & 0xFFFFF, next[producer]++) << "producer " << producer;
    }
    EXPECT_EQ(next.size(), Producers);
}

TEST(EnumEventLoop, StoppingWhileBusyHandlesWhatWasQueuedFirst)
{
    std::vector<unsigned long> handled;
    Handler handler(INFINITE, StopValue, handled);
    handler.release.ResetEvent();
    handler.StartThread();
    handler.Post(10);
    ASSERT_EQ(WaitForSingleObject(handler.entered, HangBoundMs), WAIT_OBJECT_0) << "OnEvent was not entered";
    for (unsigned long value : {11ul, 12ul, 13ul})
        handler.Post(value);

    handler.release.SetEvent();
    handler.StopUnlessHung();
    EXPECT_EQ(handled, (std::vector<unsigned long>{10, 11, 12, 13}));

    // Nothing takes values posted once the loop has ended.
    handler.Post(14);
    EXPECT_EQ(handler.Remaining(), (std::vector<unsigned long>{14}));
}

TEST(EnumEventLoop, DestroyingDropsValuesQueuedBehindTheStopValue)
{
    auto stop = std::make_shared<int>(0);
    auto before = std::make_shared<int>(1);
    auto behind = std::make_shared<int>(2);
    const int* beforeAddress = before.get();
    std::weak_ptr<int> droppedValue = behind;
    std::vector<std::shared_ptr<int>> handled;
    {
        RecordingHandler<std::shared_ptr<int>> handler(INFINITE, stop, handled);
        handler.Post(std::move(before));
        handler.Post(stop);
        handler.Post(std::move(behind));
        handler.StartThread();
        ASSERT_TRUE(handler.LoopEnded(HangBoundMs)) << "the loop did not end";
        EXPECT_FALSE(droppedValue.expired());
    }
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].get(), beforeAddress);
    EXPECT_TRUE(droppedValue.expired());
}

TEST(EnumEventLoop, DestroyingARunningHandlerHandlesWhatWasQueuedAndStopsItsThread)
{
    std::vector<unsigned long> handled;
    auto handler = std::make_unique<Handler>(INFINITE, StopValue, handled);
    handler->release.ResetEvent();
    handler->StartThread();
    for (unsigned long value : {20ul, 21ul, 22ul})
        handler->Post(value);
    ASSERT_EQ(WaitForSingleObject(handler->entered, HangBoundMs), WAIT_OBJECT_0) << "OnEvent was not entered";
    handler->release.SetEvent();
    // Going, it waits for its thread with no bound of its own once the stop's 1000 ms are over.
    UnlessHung("the handler's thread to end as the handler goes", [&] { handler.reset(); });
    EXPECT_EQ(handled, (std::vector<unsigned long>{20, 21, 22}));
}
