/*
 * Tests the broadcast of LIS communication events: CInformerLisCom::Notify builds one CLisCom and
 * hands it to each observer attached to the public singleton informer. ComRecorder observers
 * attach when constructed and detach when destroyed, so a recorder's scope bounds what it hears.
 * The recorders keep copies of the events so the tests can check kind, text, connection id and
 * time stamp. The tests cover fan-out, double detaching, a separately built informer, the readable
 * form of control bytes, and notifications from many threads while observers are destroyed.
 */
#include "lis/LisCom.h"

#include "platform/Time.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps copies of what it is told, as the LIS log view does.
class ComRecorder : public CObserverLisCom
{
public:
    // A recorder built without an informer hears the public singleton, as every default-built
    // recorder in these tests shows.
    ComRecorder() { Attach(); }
    explicit ComRecorder(CInformerLisCom* informer) : CObserverLisCom(informer) { Attach(); }
    // Detaching here is what stops a destroyed recorder from still being called; the member count
    // check in the second test depends on it.
    ~ComRecorder() override { Detach(); }

    // Connection threads may call this at the same time, so the push happens under the mutex.
    void Update(const CLisCom& event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.push_back(event);
    }

    // Returns a copy taken under the lock, for the threaded test; single-threaded tests read the
    // field directly after Notify has returned.
    std::vector<CLisCom> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return events;
    }

    std::vector<CLisCom> events;

private:
    std::mutex m_mutex;
};

CInformerLisCom& Informer()
{
    // The public informer; tests read its member list to count the attached observers.
    return *CSingleton<CInformerLisCom>::Instance();
}
} // namespace

TEST(LisCom, NotifyReachesEveryObserverInOrderWithACopyStampedNow)
{
    ComRecorder first;
    ComRecorder second;
    // The literal is split after each hex escape because an escape such as \x03 would otherwise
    // swallow the following hex digits E5. The text is overwritten after Notify to prove that the
    // event kept its own copy.
    std::string text = "\x02"
                       "1H|\\^&\r\x03"
                       "E5\r\n";
    // The two readings bracket the event's stamp, so it must have been taken during the Notify
    // call.
    const std::int64_t before = CTime::GetCurrentTime().GetTime();
    CInformerLisCom::Notify(LISCOM_SENT, text, 7);
    const std::int64_t after = CTime::GetCurrentTime().GetTime();
    text = "changed";

    ASSERT_EQ(first.events.size(), 1u);
    ASSERT_EQ(second.events.size(), 1u);
    const CLisCom& event = first.events[0];
    EXPECT_TRUE(event.GetStatus());
    EXPECT_EQ(event.GetKind(), LISCOM_SENT);
    EXPECT_EQ(event.GetText(), "\x02"
                               "1H|\\^&\r\x03"
                               "E5\r\n");
    EXPECT_GE(event.GetTime(), before);
    EXPECT_LE(event.GetTime(), after);
    EXPECT_EQ(event.GetConnectionId(), 7u);
    EXPECT_EQ(second.events[0].GetText(), event.GetText());
}

TEST(LisCom, ObserversThatAreGoneOrDetachedHearNothingMore)
{
    // Other observers may already be attached, so the count is only compared to this starting
    // value.
    const std::size_t before = Informer().GetMembers().size();
    ComRecorder staying;
    {
        ComRecorder leaving;
        CInformerLisCom::Notify(LISCOM_STATUS, "CONNECTED TO INSTRUMENT", 1);
        EXPECT_EQ(leaving.events.size(), 1u);
    }
    ComRecorder detached;
    detached.Detach();
    // A second Detach must be harmless and must not remove any other member.
    detached.Detach();
    CInformerLisCom::Notify(LISCOM_TIMEOUT, "TIME OUT", 1);
    EXPECT_TRUE(detached.events.empty());
    ASSERT_EQ(staying.events.size(), 2u);
    EXPECT_EQ(staying.events[1].GetKind(), LISCOM_TIMEOUT);
    // Only staying remains: leaving is destroyed and detached has left, though it is still in
    // scope.
    EXPECT_EQ(Informer().GetMembers().size(), before + 1);
}

TEST(LisCom, AnInformerOfItsOwnIsNotThePublicOne)
{
    // The result server is an informer too; what it raises must still reach the public observers.
    CInformerLisCom own;
    ComRecorder onOwn(&own);
    ComRecorder onPublic;
    // Notify is called through the instance here but, as this test checks, it reaches the public
    // observers and not the ones attached to own.
    own.Notify(LISCOM_RECEIVED, "\x05", 3);
    EXPECT_TRUE(onOwn.events.empty());
    ASSERT_EQ(onPublic.events.size(), 1u);
    EXPECT_EQ(onPublic.events[0].GetConnectionId(), 3u);
}

TEST(LisCom, ReadableTextNamesControlCharactersOnly)
{
    // The length of 18 is given so that the embedded NUL and the bytes after it are kept; a string
    // built from the pointer alone would stop at the NUL.
    const CLisCom frame(true, LISCOM_RECEIVED,
                        std::string("\x02"
                                    "1H|\\^&\r\x03"
                                    "E5\r\n\x00\xC6 ok",
                                    18),
                        0, 1);
    // Each byte below 32 becomes its name in angle brackets, while the byte above 127 passes
    // through unchanged.
    EXPECT_EQ(frame.GetReadableText(), "<STX>1H|\\^&<CR><ETX>E5<CR><LF><NUL>\xC6 ok");

    const CLisCom copy(frame);
    EXPECT_EQ(copy.GetText(), frame.GetText());
    EXPECT_EQ(copy.GetKind(), LISCOM_RECEIVED);
    EXPECT_EQ(copy.GetConnectionId(), 1u);
}

// Connection threads raise events while observers leave; run under the thread sanitizer.
// Observers are made before events flow, as the views are made before the server listens.
TEST(LisCom, EventsFromManyThreadsWhileObserversLeave)
{
    // All observers exist before any thread starts, so only removals race with the notifications.
    ComRecorder steady;
    std::vector<std::unique_ptr<ComRecorder>> leaving;
    for (int i = 0; i < 50; ++i)
        leaving.push_back(std::make_unique<ComRecorder>());
    constexpr int Threads = 4;
    constexpr int EventsPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < EventsPerThread; ++i)
                    CInformerLisCom::Notify(LISCOM_RECEIVED, std::to_string(i),
                                            static_cast<std::uint32_t>(t + 1));
            });
    threads.emplace_back(
        [&leaving]
        {
            for (auto& recorder : leaving)
                recorder.reset();
        });
    for (auto& thread : threads)
        thread.join();

    const auto events = steady.Events();
    // The steady recorder must hear all 4 × 200 = 800 events.
    ASSERT_EQ(events.size(), static_cast<std::size_t>(Threads * EventsPerThread));
    // Each connection's events arrive in the order they were raised.
    std::vector<int> next(Threads + 1, 0);
    // next is indexed by connection id 1 to 4, so it has Threads + 1 slots and slot 0 stays
    // unused.
    for (const auto& event : events)
        EXPECT_EQ(event.GetText(), std::to_string(next[event.GetConnectionId()]++));
}
