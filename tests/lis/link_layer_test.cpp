/*
 * Drives the LIS link layer from the owner's side and checks what it does: events, bytes sent,
 * frames handed up, log entries, state, and how many received bytes it keeps. A LinkHarness owns
 * one TestLink wired to a Recorder, so the layer's callbacks land in one journal that Take hands
 * back and clears. Tests feed byte blocks, call Tick to let time pass, and compare journals.
 * Receiving tests begin with the peer's ENQ, sending tests queue records and answer our ENQ and
 * frames with ACK, NAK or EOT, and time-out tests count ticks. Randomised tests cut streams at
 * random places and mix in random bytes, ticks and failing writes, then require a normal exchange
 * to work afterwards.
 */
#include "lis/FrameCodec.h"
#include "lis/LinkLayer.h"
#include "lis/LisRecords.h"

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"

#include "tests/tools/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Link = CDataExportParserLIS01A2;
using Journal = std::vector<std::string>;

// All four Recorder callbacks and TestLink::OnFrame check that they arrive with this id, and it is
// the 7 that ends the expected log texts.
constexpr unsigned long ConnectionId = 7;

// The control bytes as strings, so test streams can be joined with + and compared directly with
// the bytes sent.
const std::string ENQ = Link::ENQ;
const std::string ACK = Link::ACK;
const std::string NAK = Link::NAK;
const std::string EOT = Link::EOT;
const std::string STX = Link::STX;
const std::string ETB = Link::ETB;
const std::string ETX = Link::ETX;

// Written out by hand: the checksums the peer must see for the program's three records.
const std::string HeaderFrame = "\x02"
                                "1H|\\^&\r\x03"
                                "E5\r\n";
// Same layout as HeaderFrame but numbered 2, the number the Query takes on a link whose first
// frame is the Header.
const std::string QueryFrame = "\x02"
                               "2Q|1|^^|||||\r\x03"
                               "E4\r\n";
// Numbered 3, following the Header and the Query on the same link.
const std::string TerminatorFrame = "\x02"
                                    "3L|1|N\r\x03"
                                    "06\r\n";

// The peer's side of framing, for frames whose checksum is not the point of a test.
std::string Frame(char number, const std::string& text, const std::string& end = ETX)
{
    // Any end other than ETX builds an intermediate part, which is how the tests make ETB frames.
    return FrameCodec::Build(number, text, end == ETX);
}

std::string Readable(const std::string& bytes)
{
    // The journal form: control bytes appear by name in angle brackets, as in <ACK> or <CR>, so
    // expected journals can be written as plain text.
    return MakeReadableText(bytes);
}

using RecordingSink = RecordingLogSink;

// Everything the layer does, in order and in readable form.
class Recorder : public CParserCallback
{
public:
    // Journal entries read "event " plus the layer's text, for example "event ACCEPT LINK".
    void OnLinkEvent(const std::string& text, unsigned long connectionId) override
    {
        EXPECT_EQ(connectionId, ConnectionId);
        m_journal.push_back("event " + text);
    }
    // A time-out has no text, so tests find it as the bare entry "timeout" and can count such
    // entries.
    void OnTimeout(unsigned long connectionId) override
    {
        EXPECT_EQ(connectionId, ConnectionId);
        m_journal.push_back("timeout");
    }
    // The journal gets the readable form and m_sent the exact bytes, for checks on framing and
    // checksums; the return value lets a test make the write fail.
    bool Send(const std::string& text, unsigned long connectionId) override
    {
        EXPECT_EQ(connectionId, ConnectionId);
        m_journal.push_back("send " + Readable(text));
        m_sent.push_back(text);
        return m_sendWorks;
    }
    // A test sets m_ready to false to have the peer's ENQ answered with "event NOT READY" and a
    // NAK.
    bool MayTakeMessage(unsigned long connectionId) override
    {
        EXPECT_EQ(connectionId, ConnectionId);
        return m_ready;
    }

    // Entries from the recorder and from TestLink::OnFrame, in call order; Take empties it.
    Journal m_journal;
    // Unlike the journal, never cleared by Take, so back() is the last thing written.
    std::vector<std::string> m_sent;
    // False makes each Send report a failed write to the layer.
    bool m_sendWorks = true;
    // Whether the owner can keep a message now.
    bool m_ready = true;
};

// Overrides OnFrame, where the layer hands up a received frame's text, so frames appear in the
// same journal as events and sends and a test can refuse them.
class TestLink : public Link
{
public:
    TestLink(CLogClient* log, Recorder* recorder) : Link(log, recorder, ConnectionId), m_recorder(recorder) {}

    // The entry says "last" for a final part and "more" for an intermediate one, and "refused"
    // when m_refuse is set; returning false gets the frame answered NAK, as the refusal test
    // expects.
    bool OnFrame(const std::string& text, bool lastPart, unsigned long connectionId) override
    {
        EXPECT_EQ(connectionId, ConnectionId);
        m_recorder->m_journal.push_back("frame " + Readable(text) + (lastPart ? " last" : " more") +
                                        (m_refuse ? " refused" : ""));
        m_frames.push_back(text);
        return !m_refuse;
    }

    // The text of each frame handed up, refused ones included, without STX, number, end byte or
    // checksum.
    std::vector<std::string> m_frames;
    // The owner refuses every frame while set.
    bool m_refuse = false;

private:
    // Points at the harness's recorder; not owned.
    Recorder* m_recorder;
};

// One link with its owner's side.
class LinkHarness
{
public:
    // Members are built in declaration order, so the log client and the recorder exist before the
    // link gets their addresses. At trace level 0 the log test sees no trace entries; at 2 it sees
    // both trace kinds.
    explicit LinkHarness(int traceLevel = 0)
        : m_sink(traceLevel), m_log("LIS System"), m_link(&m_log, &m_recorder)
    {
    }

    // Hands over a received block; the answer is how many of the kept bytes the layer used.
    std::size_t Feed(const std::string& bytes)
    {
        // Bytes kept from earlier blocks plus the new block; after Receive the difference is what
        // the layer took or dropped. Example: 6 kept bytes and a 1-byte ENQ give 7, and if nothing
        // is kept afterwards Feed returns 7.
        const std::size_t before = m_link.GetPendingSize() + bytes.size();
        m_link.Receive(bytes);
        // The layer must never keep more than it had plus what came in, or the subtraction below
        // would wrap.
        EXPECT_LE(m_link.GetPendingSize(), before);
        return before - m_link.GetPendingSize();
    }

    std::size_t Pending() const { return m_link.GetPendingSize(); }

    // substr clamps the last block, so the stream length need not be a multiple of blockSize.
    void FeedInBlocks(const std::string& bytes, std::size_t blockSize)
    {
        for (std::size_t offset = 0; offset < bytes.size(); offset += blockSize)
            Feed(bytes.substr(offset, blockSize));
    }

    // The time-out tests show that the third tick without progress ends a link.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            m_link.Tick();
    }

    // std::exchange leaves the journal empty, so the next Take holds only what happened since this
    // one.
    Journal Take() { return std::exchange(m_recorder.m_journal, {}); }

    // Compared with the Link::eLink* values.
    int State() const { return m_link.GetState(); }

    RecordingSink m_sink;
    CLogClient m_log;
    Recorder m_recorder;
    TestLink m_link;
};

// Queued in this order, these are the texts the sending tests expect to go out as HeaderFrame,
// QueryFrame and TerminatorFrame.
void QueueHeaderQueryTerminator(Link& link)
{
    link.QueueMessage(CLisRecordHead::Instance().ToText());
    link.QueueMessage(CLisRecordQuery().ToText());
    link.QueueMessage(CLisRecordTerminator::Instance().ToText());
}

// ---- The analyzer's transmission ----

TEST(LinkLayerReceiveTest, AcceptsAWholeTransmissionInAnyBlockSize)
{
    // An ENQ, one complete last frame, and an EOT.
    const std::string stream = ENQ + HeaderFrame + EOT;
    // The whole stream in one block, then in blocks of 1, 2 and 5 bytes; each size must give the
    // same journal and leave nothing kept.
    for (const std::size_t blockSize : {stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{5}})
    {
        SCOPED_TRACE(blockSize);
        LinkHarness h;
        h.FeedInBlocks(stream, blockSize);
        EXPECT_EQ(h.Take(), (Journal{"event ACCEPT LINK", "send <ACK>", "frame H|\\^&<CR> last", "send <ACK>",
                                     "event LINK DONE"}));
        EXPECT_TRUE(h.Pending() == 0u);
        EXPECT_EQ(h.State(), Link::eLinkIdle);
    }
}

TEST(LinkLayerReceiveTest, FrameNumbersWrapAndEtbMarksAnIntermediatePart)
{
    LinkHarness h;
    // Take drops the ENQ's answer, so only the frames' answers are compared.
    h.Feed(ENQ);
    h.Take();
    // Nine frames: numbers 1 to 7, then a wrap to 0, and after 0 the layer expects 1 again, which
    // the closing L frame carries.
    const std::string numbers = "12345670";
    for (const char number : numbers)
        h.Feed(Frame(number, std::string("R|") + number + "\r", ETB));
    h.Feed(Frame('1', "L|1|N\r"));
    Journal expected;
    for (const char number : numbers)
    {
        expected.push_back(std::string("frame R|") + number + "<CR> more");
        expected.push_back("send <ACK>");
    }
    expected.push_back("frame L|1|N<CR> last");
    expected.push_back("send <ACK>");
    EXPECT_EQ(h.Take(), expected);
}

TEST(LinkLayerReceiveTest, ChecksumSumsBytesAsUnsigned)
{
    // 0xC6 is the maker's cartridge-QC record type; a signed sum would give another checksum.
    LinkHarness h;
    h.Feed(ENQ + "\x02"
                 "1\xC6|x\r\x03"
                 "FB\r\n");
    EXPECT_EQ(h.Take(), (Journal{"event ACCEPT LINK", "send <ACK>", "frame \xC6|x<CR> last", "send <ACK>"}));
}

TEST(LinkLayerReceiveTest, RejectedFramesAreAnsweredNakAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::string acceptedBefore; // frames that go through first
        std::string bad;
        // In "number 1 sent twice" frame 1 is accepted first, so 2 is still what the layer expects
        // after the repeat is refused.
        char nextNumber; // the number the layer still expects afterwards
    };
    const std::vector<Case> cases = {
        {"lower-case checksum", "",
         "\x02"
         "1H|\\^&\r\x03"
         "e5\r\n",
         '1'},
        {"wrong checksum", "",
         "\x02"
         "1H|\\^&\r\x03"
         "E6\r\n",
         '1'},
        {"number 2 when 1 is expected", "", Frame('2', "H|\\^&\r"), '1'},
        {"number 1 sent twice", Frame('1', "P|1\r"), Frame('1', "P|1\r"), '2'},
        {"ETX inside the text", "", Frame('1', "P|1\x03x\r"), '1'},
        {"ETB inside a last part", "",
         Frame('1', "P|\x17"
                    "1\r"),
         '1'},
        {"neither ETX nor ETB", "",
         "\x02"
         "1P|1\rAB\r\n",
         '1'},
        {"checksum missing", "",
         "\x02"
         "1P|1\r\x03\r\n",
         '1'},
        {"shorter than four characters", "",
         "\x02"
         "1\x03"
         "3\r\n",
         '1'},
        {"empty frame", "", "\x02\r\n", '1'},
    };
    // For each case the bad frame is answered NAK, nothing is kept, and the expected number does
    // not move, shown by a frame carrying nextNumber being accepted.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinkHarness h;
        h.Feed(ENQ + c.acceptedBefore);
        h.Take();
        h.Feed(c.bad);
        EXPECT_EQ(h.Take(), (Journal{"send <NAK>"}));
        EXPECT_TRUE(h.Pending() == 0u);
        h.Feed(Frame(c.nextNumber, "L|1|N\r"));
        EXPECT_EQ(h.Take(), (Journal{"frame L|1|N<CR> last", "send <ACK>"}));
    }
}

// A frame the owner cannot take is answered as not received: the sender repeats it, gives up
// after six NAKs and ends the transfer, and the next transfer starts afresh.
TEST(LinkLayerReceiveTest, AFrameTheOwnerRefusesIsAnsweredNakUntilTheSenderGivesUp)
{
    // The Header is taken as frame 1, so the refused frame is numbered 2.
    LinkHarness h;
    h.Feed(ENQ + Frame('1', "H|\\^&\r"));
    h.Take();
    h.m_link.m_refuse = true;
    Journal expected;
    // Each repeat reaches the owner and is refused again; since none is accepted, number 2 stays
    // expected for all six.
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        h.Feed(Frame('2', "P|1|" + std::string(10, 'x'), ETB));
        expected.push_back("frame P|1|xxxxxxxxxx more refused");
        expected.push_back("send <NAK>");
    }
    h.Feed(EOT);
    expected.push_back("event LINK DONE");
    EXPECT_EQ(h.Take(), expected);

    // After the EOT a new ENQ starts over, and frame 1 is accepted again.
    h.m_link.m_refuse = false;
    h.Feed(ENQ + Frame('1', "H|\\^&\r"));
    EXPECT_EQ(h.Take(), (Journal{"event ACCEPT LINK", "send <ACK>", "frame H|\\^&<CR> last", "send <ACK>"}));
}

// While the owner cannot keep a message, the peer's link request is answered NAK ("not ready") and
// the link stays as it was; a transfer already taken goes on, its frames left to the owner, and a
// link request of our own goes on as well.
TEST(LinkLayerReceiveTest, WhileTheOwnerCannotKeepAMessageALinkRequestIsAnsweredNotReady)
{
    // The readiness to set, the bytes to feed, and the journal and state expected afterwards.
    struct Step
    {
        bool ready;
        std::string bytes;
        Journal answer;
        int state;
    };
    struct Case
    {
        const char* name;
        bool ownRequest; // our Header, Query and Terminator wait, their ENQ sent
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"the peer's request, taken once ready",
         false,
         {{false, ENQ, {"event NOT READY", "send <NAK>"}, Link::eLinkIdle},
          {false, ENQ, {"event NOT READY", "send <NAK>"}, Link::eLinkIdle},
          {true,
           ENQ + Frame('1', "H|\\^&\r"),
           {"event ACCEPT LINK", "send <ACK>", "frame H|\\^&<CR> last", "send <ACK>"},
           Link::eLinkReceiving}}},
        {"a transfer already taken",
         false,
         {{true, ENQ, {"event ACCEPT LINK", "send <ACK>"}, Link::eLinkReceiving},
          {false, Frame('1', "H|\\^&\r", ETB), {"frame H|\\^&<CR> more", "send <ACK>"}, Link::eLinkReceiving},
          {false, Frame('2', "L|1|N\r"), {"frame L|1|N<CR> last", "send <ACK>"}, Link::eLinkReceiving},
          {false, EOT + ENQ, {"event LINK DONE", "event NOT READY", "send <NAK>"}, Link::eLinkIdle}}},
        {"the peer's request in contention; ours goes on",
         true,
         {{false, ENQ, {"event NOT READY", "send <NAK>"}, Link::eLinkUpRequested},
          {false, ACK, {"event LINK UP ACCEPTED", "send " + Readable(HeaderFrame)}, Link::eLinkSending}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinkHarness h;
        // One tick sends our ENQ, leaving the state eLinkUpRequested, as the case's first step
        // expects.
        if (c.ownRequest)
        {
            QueueHeaderQueryTerminator(h.m_link);
            h.Ticks(1);
            h.Take();
        }
        for (const Step& step : c.steps)
        {
            SCOPED_TRACE(Readable(step.bytes));
            // Set before each feed, so readiness can change between steps.
            h.m_recorder.m_ready = step.ready;
            h.Feed(step.bytes);
            EXPECT_EQ(h.Take(), step.answer);
            EXPECT_EQ(h.State(), step.state);
            EXPECT_TRUE(h.Pending() == 0u);
        }
    }
}

TEST(LinkLayerReceiveTest, IdleBytesWithoutEnqWaitForOne)
{
    LinkHarness h;
    // "abc", STX, "1x" make six bytes; while idle none is taken and all six are kept.
    EXPECT_EQ(h.Feed("abc" + STX + "1x"), 0u);
    EXPECT_TRUE(h.Take().empty());
    EXPECT_EQ(h.Pending(), 6u);
    // The ENQ takes the garbage before it along.
    EXPECT_EQ(h.Feed(ENQ), 7u);
    EXPECT_EQ(h.Take(), (Journal{"event ACCEPT LINK", "send <ACK>"}));
}

TEST(LinkLayerReceiveTest, EotInsideAnUnfinishedFrameEndsTheLink)
{
    LinkHarness h;
    h.Feed(ENQ);
    h.Take();
    // The EOT ends the link before the frame is complete; the four bytes after it stay kept
    // because an idle link waits for an ENQ.
    h.Feed(STX + "1H|" + EOT + "rest");
    EXPECT_EQ(h.Take(), (Journal{"event LINK DONE"}));
    EXPECT_EQ(h.Pending(), 4u); // "rest"
}

TEST(LinkLayerReceiveTest, HugeFrameInOneByteBlocksAndGarbageBeforeTheEnq)
{
    LinkHarness h;
    // 200000 bytes fed one at a time are all kept while idle, and the ENQ that follows clears
    // them.
    const std::string garbage(200000, 'g');
    h.FeedInBlocks(garbage, 1);
    EXPECT_EQ(h.Pending(), garbage.size());
    h.Feed(ENQ);
    EXPECT_TRUE(h.Pending() == 0u);
    h.Take();

    // Text of exactly MaxFrameTextSize bytes ending in CR, so the framed result is exactly
    // MaxFrameSize, the largest frame still accepted.
    const std::string text = std::string(Link::MaxFrameTextSize - 1, 'A') + "\r";
    const std::string frame = Frame('1', text);
    ASSERT_EQ(frame.size(), Link::MaxFrameSize);
    // One byte per Receive call, so the layer has to put the frame together across MaxFrameSize
    // calls.
    h.FeedInBlocks(frame, 1);
    EXPECT_EQ(h.Take(), (Journal{"frame " + Readable(text) + " last", "send <ACK>"}));
    ASSERT_EQ(h.m_link.m_frames.size(), 1u);
    EXPECT_EQ(h.m_link.m_frames[0], text);
}

TEST(LinkLayerReceiveTest, OversizeFrameIsAnsweredNakAndLogged)
{
    struct Case
    {
        const char* name;
        std::size_t textSize;
        std::size_t blockSize;
    };
    // blockSize 0 means the whole frame in one Feed.
    const std::vector<Case> cases = {
        {"one byte over, in one block", Link::MaxFrameTextSize + 1, 0},
        {"one byte over, in small blocks", Link::MaxFrameTextSize + 1, 1000},
        {"past the receive buffer, in blocks", Link::MaxReceiveBuffer + 5000, 16384},
        {"past the receive buffer, in one block", Link::MaxReceiveBuffer + 5000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinkHarness h;
        h.Feed(ENQ);
        h.Take();
        const std::string frame = Frame('1', std::string(c.textSize - 1, 'A') + "\r");
        if (c.blockSize == 0)
            h.Feed(frame);
        else
            h.FeedInBlocks(frame, c.blockSize);
        EXPECT_EQ(h.Take(), (Journal{"send <NAK>"}));
        EXPECT_EQ(h.Pending(), 0u);
        // Each case expects exactly one warning, even when the frame arrives in many blocks, and
        // no overrun error.
        EXPECT_EQ(h.m_sink.Count(eLogWarning, "LIS System", "Frame too long, answered NAK: 7"), 1);
        EXPECT_EQ(h.m_sink.Count(eLogError, "LIS System", "Buffer is overrunning!"), 0);
        // The frame number stays expected, and the next frame goes through.
        h.Feed(Frame('1', "L|1|N\r"));
        EXPECT_EQ(h.Take(), (Journal{"frame L|1|N<CR> last", "send <ACK>"}));
    }
}

TEST(LinkLayerReceiveTest, GarbageBeforeAFrameNeverPushesTheFrameOut)
{
    LinkHarness h;
    h.Feed(ENQ);
    h.Take();
    // Nearly the whole buffer of garbage, then a frame whose blocks would take it past the bound.
    h.FeedInBlocks(std::string(Link::MaxReceiveBuffer - 100, 'g'), 16384);
    // The frame's blocks would push what is kept past MaxReceiveBuffer; the test expects the frame
    // to be taken whole and no overrun error logged.
    h.FeedInBlocks(Frame('1', std::string(5000, 'A') + "\r"), 1000);
    EXPECT_EQ(h.Take(), (Journal{"frame " + std::string(5000, 'A') + "<CR> last", "send <ACK>"}));
    EXPECT_EQ(h.m_sink.Count(eLogError, "LIS System", "Buffer is overrunning!"), 0);
}

TEST(LinkLayerReceiveTest, OversizeFrameCutShortByEotEndsTheLink)
{
    LinkHarness h;
    h.Feed(ENQ);
    h.Take();
    // STX, a number and MaxFrameSize bytes, already longer than any accepted frame and with no end
    // byte yet.
    h.Feed(STX + "1" + std::string(Link::MaxFrameSize, 'A'));
    // The EOT still ends the link, and afterwards a new ENQ and frame 1 are taken normally.
    h.Feed("AAAA" + EOT);
    EXPECT_EQ(h.Take(), (Journal{"event LINK DONE"}));
    EXPECT_EQ(h.State(), Link::eLinkIdle);
    h.Feed(ENQ + Frame('1', "L|1|N\r"));
    EXPECT_EQ(h.Take(), (Journal{"event ACCEPT LINK", "send <ACK>", "frame L|1|N<CR> last", "send <ACK>"}));
}

// Frames of random text with random garbage between them, cut at random places: every
// frame must be answered as if it had arrived whole.
TEST(LinkLayerReceiveTest, RandomBlockBoundariesChangeNoAnswer)
{
    // A fixed seed gives the same streams on every run.
    std::mt19937 random(20240305);
    // Both bounds are inclusive.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Bytes that cannot start, end or break a frame in the receiving state.
    auto harmless = [&]()
    {
        char c;
        do
            c = static_cast<char>(pick(0, 255));
        while (c == STX[0] || c == EOT[0] || c == '\n' || c == ETX[0] || c == ETB[0]);
        return c;
    };

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        LinkHarness h;
        Journal expected;
        for (int link = 0; link < 3; ++link)
        {
            std::string stream;
            for (int i = pick(0, 20); i > 0; --i)
            {
                char c = harmless();
                // Before the ENQ the link is idle, where an ENQ in the garbage would start the
                // link early, so it becomes 'x'.
                stream += c == ENQ[0] ? 'x' : c;
            }
            stream += ENQ;
            expected.push_back("event ACCEPT LINK");
            expected.push_back("send <ACK>");
            char number = '1';
            for (int frame = pick(0, 12); frame > 0; --frame)
            {
                // Up to five stray bytes between frames.
                for (int i = pick(0, 5); i > 0; --i)
                    stream += harmless();
                std::string text;
                for (int i = pick(0, 300); i > 0; --i)
                    text += harmless();
                std::string bytes = Frame(number, text);
                switch (pick(0, 3))
                {
                case 0: // a wrong checksum
                    // A frame ends with two checksum characters, CR and LF, so size - 3 is the
                    // second checksum character; switching it between '0' and '1' always changes
                    // it.
                    bytes[bytes.size() - 3] = bytes[bytes.size() - 3] == '0' ? '1' : '0';
                    expected.push_back("send <NAK>");
                    break;
                case 1: // a wrong number
                    // One ahead of the expected number, wrapping 7 to 0.
                    bytes = Frame(number == '7' ? '0' : static_cast<char>(number + 1), text);
                    expected.push_back("send <NAK>");
                    break;
                // Cases 2 and 3 accept the frame, so about half of the frames go through, and only
                // these move the expected number on.
                default:
                    expected.push_back("frame " + Readable(text) + " last");
                    expected.push_back("send <ACK>");
                    number = number == '7' ? '0' : static_cast<char>(number + 1);
                    break;
                }
                stream += bytes;
            }
            stream += EOT;
            expected.push_back("event LINK DONE");

            // The EOT ends its block: a whole frame behind an EOT in one block is taken before
            // the EOT, and an analyzer never sends one without waiting for our ACK anyway.
            for (std::size_t offset = 0; offset < stream.size();)
            {
                // One block in four is 1 to 400 bytes long, the rest 1 to 3 bytes.
                const std::size_t block = pick(0, 3) == 0 ? pick(1, 400) : pick(1, 3);
                h.Feed(stream.substr(offset, block));
                offset += block;
            }
        }
        // One journal covers three links in the same harness, so each link starting again at frame
        // 1 is checked as well.
        EXPECT_EQ(h.Take(), expected);
        EXPECT_TRUE(h.Pending() == 0u);
    }
}

// ---- The program's own link ----

TEST(LinkLayerSendTest, SendsHeaderQueryAndTerminatorOnceTheLinkIsUp)
{
    LinkHarness h;
    QueueHeaderQueryTerminator(h.m_link);
    EXPECT_TRUE(h.Take().empty()) << "nothing goes out before a tick";

    // The first tick sends our ENQ.
    h.Ticks(1);
    EXPECT_EQ(h.Take(), (Journal{"event ATTEMPT LINK UP", "send <ENQ>"}));
    h.Feed(ACK);
    EXPECT_EQ(h.Take(), (Journal{"event LINK UP ACCEPTED", "send " + Readable(HeaderFrame)}));
    h.Feed(ACK);
    EXPECT_EQ(h.Take(), (Journal{"send " + Readable(QueryFrame)}));
    h.Feed(ACK);
    EXPECT_EQ(h.Take(), (Journal{"send " + Readable(TerminatorFrame)}));
    h.Feed(ACK);
    // Once the Terminator is acknowledged and the queue is empty, the link ends with an EOT.
    EXPECT_EQ(h.Take(), (Journal{"event LINK DONE", "send <EOT>"}));
    EXPECT_EQ(h.State(), Link::eLinkIdle);

    EXPECT_EQ(h.m_recorder.m_sent,
              (std::vector<std::string>{ENQ, HeaderFrame, QueryFrame, TerminatorFrame, EOT}));
    // While idle with an empty queue, ticks send nothing.
    h.Ticks(5);
    EXPECT_TRUE(h.Take().empty()) << "the queue is empty now";
}

TEST(LinkLayerSendTest, OutgoingChecksumSumsBytesAsUnsigned)
{
    LinkHarness h;
    // Sent as frame 1 ending in ETX; the expected checksum counts the byte as 0xD8, that is 216,
    // not as a negative char.
    h.m_link.QueueMessage("\xD8|1\r");
    h.Ticks(1);
    h.Feed(ACK);
    EXPECT_EQ(h.m_recorder.m_sent.back(), "\x02"
                                          "1\xD8|1\r\x03"
                                          "C6\r\n");
}

TEST(LinkLayerSendTest, AckWinsOverANakBeforeIt)
{
    LinkHarness h;
    QueueHeaderQueryTerminator(h.m_link);
    h.Ticks(1);
    h.Take();
    // NAK and ACK in one block: the ACK decides, and the link goes up.
    h.Feed(NAK + ACK);
    EXPECT_EQ(h.Take(), (Journal{"event LINK UP ACCEPTED", "send " + Readable(HeaderFrame)}));
    // A stray byte between them changes nothing either, and nothing is left kept.
    h.Feed(NAK + "x" + ACK);
    EXPECT_EQ(h.Take(), (Journal{"send " + Readable(QueryFrame)}));
    EXPECT_TRUE(h.Pending() == 0u);
}

TEST(LinkLayerSendTest, RefusedOrDeniedLinkKeepsTheQueue)
{
    struct Case
    {
        std::string reply;
        const char* event;
    };
    // A NAK to our ENQ gives LINK UP DENIED and an EOT gives LINK UP REFUSED; both return to idle
    // with the queue intact, so the next tick asks again.
    for (const Case& c : {Case{NAK, "event LINK UP DENIED"}, Case{EOT, "event LINK UP REFUSED"}})
    {
        SCOPED_TRACE(c.event);
        LinkHarness h;
        QueueHeaderQueryTerminator(h.m_link);
        h.Ticks(1);
        h.Take();
        h.Feed(c.reply);
        EXPECT_EQ(h.Take(), (Journal{c.event}));
        EXPECT_EQ(h.State(), Link::eLinkIdle);
        h.Ticks(1);
        h.Feed(ACK);
        EXPECT_EQ(h.Take(), (Journal{"event ATTEMPT LINK UP", "send <ENQ>", "event LINK UP ACCEPTED",
                                     "send " + Readable(HeaderFrame)}));
    }
}

TEST(LinkLayerSendTest, FailedEnqWriteResetsTheLink)
{
    LinkHarness h;
    QueueHeaderQueryTerminator(h.m_link);
    // The ENQ write fails: the link reports LINK UP FAILED and returns to idle, and the next tick
    // with working writes tries again.
    h.m_recorder.m_sendWorks = false;
    h.Ticks(1);
    EXPECT_EQ(h.Take(), (Journal{"event ATTEMPT LINK UP", "send <ENQ>", "event LINK UP FAILED"}));
    EXPECT_EQ(h.State(), Link::eLinkIdle);
    h.m_recorder.m_sendWorks = true;
    h.Ticks(1);
    EXPECT_EQ(h.Take(), (Journal{"event ATTEMPT LINK UP", "send <ENQ>"}));
}

TEST(LinkLayerSendTest, PeerEnqWinsContentionAndOurFrameFollowsLater)
{
    LinkHarness h;
    QueueHeaderQueryTerminator(h.m_link);
    h.Ticks(1);
    h.Feed(ACK);
    h.Take();
    // Frame 1 waits for its ACK when the analyzer starts a transmission of its own.
    h.Feed("x" + ENQ);
    EXPECT_EQ(h.Take(), (Journal{"event ACCEPT LINK", "send <ACK>"}));
    EXPECT_EQ(h.State(), Link::eLinkReceiving);
    h.Feed(Frame('1', "P|1\r") + EOT);
    EXPECT_EQ(h.Take(), (Journal{"frame P|1<CR> last", "send <ACK>", "event LINK DONE"}));

    // The unacknowledged Header goes again, numbered 1 on the new link.
    h.Ticks(1);
    h.Feed(ACK);
    EXPECT_EQ(h.Take(), (Journal{"event ATTEMPT LINK UP", "send <ENQ>", "event LINK UP ACCEPTED",
                                 "send " + Readable(HeaderFrame)}));
}

TEST(LinkLayerSendTest, SixContinuousNaksAbortTheLink)
{
    LinkHarness h;
    QueueHeaderQueryTerminator(h.m_link);
    h.Ticks(1);
    h.Feed(ACK);
    h.Take();
    // Each of the first five NAKs makes the same Header frame go again.
    for (int i = 0; i < 5; ++i)
    {
        h.Feed(NAK);
        EXPECT_EQ(h.Take(), (Journal{"send " + Readable(HeaderFrame)})) << "NAK " << i + 1;
    }
    h.Feed(NAK);
    EXPECT_EQ(h.Take(), (Journal{"event ABORTING - TOO MANY CONTINOUS NAKS"}));
    EXPECT_EQ(h.State(), Link::eLinkIdle);

    // Without an ACK in between, the next NAK aborts at once.
    h.Ticks(1);
    h.Feed(NAK);
    EXPECT_EQ(h.Take(),
              (Journal{"event ATTEMPT LINK UP", "send <ENQ>", "event ABORTING - TOO MANY CONTINOUS NAKS"}));

    // An ACK clears the count: a NAK makes the frame go again.
    h.Ticks(1);
    h.Feed(ACK);
    h.Feed(NAK);
    EXPECT_EQ(h.Take(), (Journal{"event ATTEMPT LINK UP", "send <ENQ>", "event LINK UP ACCEPTED",
                                 "send " + Readable(HeaderFrame), "send " + Readable(HeaderFrame)}));
}

TEST(LinkLayerSendTest, LongMessageIsSentInTwoParts)
{
    LinkHarness h;
    // 70000 bytes do not fit one frame. The first part holds 63993 bytes after STX and number at
    // indexes 0 and 1, so ETB sits at index 63995; the second part holds the remaining 70000 -
    // 63993 = 6007.
    h.m_link.QueueMessage(std::string(70000, 'x'));
    h.Ticks(1);
    h.Feed(ACK);
    const std::string first = h.m_recorder.m_sent.back();
    ASSERT_EQ(first.size(), Link::MaxFrameSize);
    EXPECT_EQ(first.substr(0, 2), STX + "1");
    EXPECT_EQ(first.substr(2, 63993), std::string(63993, 'x'));
    EXPECT_EQ(first.substr(63995, 1), ETB);

    h.Feed(ACK);
    const std::string second = h.m_recorder.m_sent.back();
    // The second part is numbered 2 and ends with ETX.
    EXPECT_EQ(second, Frame('2', std::string(6007, 'x')));

    h.Feed(ACK);
    EXPECT_EQ(h.m_recorder.m_sent.back(), EOT);
}

TEST(LinkLayerSendTest, EmptyMessageQueuesNothing)
{
    LinkHarness h;
    // An empty message adds no entry, so the ticks start no link.
    h.m_link.QueueMessage("");
    h.Ticks(2);
    EXPECT_TRUE(h.Take().empty());
}

TEST(LinkLayerSendTest, FloodedQueueIsEmptiedWithoutLosingTheNextMessage)
{
    LinkHarness h;
    h.m_link.QueueMessage("A");
    h.Ticks(1);
    h.Feed(ACK); // frame 1 "A" waits for its ACK
    // Fills the queue up to MaxQueuedEntries behind "A".
    for (std::size_t i = 0; i < Link::MaxQueuedEntries; ++i)
        h.m_link.QueueMessage("B");
    h.m_link.QueueMessage("Z"); // empties the flood first
    h.Take();
    // The ACK belongs to "A", which is gone; it must not take "Z" with it.
    h.Feed(ACK);
    EXPECT_EQ(h.m_recorder.m_sent.back(), Frame('2', "Z"));
    h.Feed(ACK);
    EXPECT_EQ(h.m_recorder.m_sent.back(), EOT);
}

// ---- Time-outs ----

TEST(LinkLayerTimeoutTest, SilentPeerAfterOurEnqTimesOutAndTheQueueStays)
{
    LinkHarness h;
    QueueHeaderQueryTerminator(h.m_link);
    h.Ticks(1);
    h.Take();
    // The ENQ went out on the first tick; two silent ticks bring no time-out, and the third does,
    // leaving the state idle and the queue intact.
    h.Ticks(2);
    EXPECT_TRUE(h.Take().empty());
    h.Ticks(1);
    EXPECT_EQ(h.Take(), (Journal{"timeout"}));
    EXPECT_EQ(h.State(), Link::eLinkIdle);

    h.Ticks(1);
    h.Feed(ACK);
    EXPECT_EQ(h.Take(), (Journal{"event ATTEMPT LINK UP", "send <ENQ>", "event LINK UP ACCEPTED",
                                 "send " + Readable(HeaderFrame)}));
}

TEST(LinkLayerTimeoutTest, SendingStartsOverAtFrameOneWithTheUnacknowledgedRecord)
{
    LinkHarness h;
    QueueHeaderQueryTerminator(h.m_link);
    h.Ticks(1);
    h.Feed(ACK);
    h.Feed(ACK); // the Header is through, the Query waits
    h.Take();
    // Three ticks without an answer to the Query.
    h.Ticks(3);
    EXPECT_EQ(h.Take(), (Journal{"timeout"}));
    h.Ticks(1);
    h.Feed(ACK);
    // The Query goes again as frame 1, so both its number and its checksum differ from QueryFrame.
    EXPECT_EQ(h.m_recorder.m_sent.back(), "\x02"
                                          "1Q|1|^^|||||\r\x03"
                                          "E3\r\n");
}

TEST(LinkLayerTimeoutTest, EachFrameReArmsTheReceivingLink)
{
    LinkHarness h;
    h.Feed(ENQ);
    // Two ticks after the ENQ; the frame resets the count, so two more ticks still do not end the
    // link.
    h.Ticks(2);
    h.Feed(Frame('1', "P|1\r"));
    h.Ticks(2);
    h.Take();
    h.Ticks(1);
    EXPECT_EQ(h.Take(), (Journal{"timeout"}));
    EXPECT_EQ(h.State(), Link::eLinkIdle);
    // A frame without a new ENQ is no longer taken.
    EXPECT_EQ(h.Feed(Frame('2', "P|2\r")), 0u);
    EXPECT_TRUE(h.Take().empty());
}

TEST(LinkLayerTimeoutTest, OnlyWhatTheLinkTakesReArmsItAndCountsAsProgress)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool taken;
        bool refusedByOwner = false;
    };
    // Only the next expected frame and the EOT count; garbage, a refused frame, a bad checksum, a
    // repeated frame and the start of an overlong one neither re-arm the link nor add progress.
    const std::vector<Case> cases = {
        {"garbage", "abc", false},
        {"the next frame, refused by the owner", Frame('2', "P|2\r"), false, true},
        {"a frame with a wrong checksum",
         "\x02"
         "2P|2\r\x03"
         "00\r\n",
         false},
        {"the accepted frame again", Frame('1', "P|1\r"), false},
        {"the first part of an overlong frame", STX + "2" + std::string(Link::MaxFrameSize, 'A'), false},
        {"the next frame", Frame('2', "P|2\r"), true},
        {"the end of the transmission", EOT, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinkHarness h;
        // The taken ENQ and frame 1 leave the progress count at 2.
        h.Feed(ENQ + Frame('1', "P|1\r"));
        const unsigned long long progress = h.m_link.GetProgress();
        EXPECT_EQ(progress, 2u);
        h.Ticks(2);
        h.m_link.m_refuse = c.refusedByOwner;
        h.Feed(c.bytes);
        // Bytes the link takes raise the count by exactly one.
        EXPECT_EQ(h.m_link.GetProgress(), progress + (c.taken ? 1 : 0));
        h.Take();
        // The third tick since the last frame taken ends a link the peer no longer drives.
        h.Ticks(1);
        const Journal journal = h.Take();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "timeout"), c.taken ? 0 : 1);
    }
}

// ---- Log entries ----

TEST(LinkLayerLogTest, TraceEntriesFollowTheTraceLevel)
{
    // The texts of one entry type, in the order they were logged.
    auto texts = [](const RecordingSink& sink, int type)
    {
        std::vector<std::string> found;
        for (const auto& entry : sink.Entries())
            if (entry.type == type)
                found.push_back(entry.text);
        return found;
    };
    {
        LinkHarness h(2);
        h.Feed(ENQ);
        h.Feed(HeaderFrame);
        // Three ticks with no progress end the link: a trace entry "Reset!7" and a "Time out!"
        // warning.
        h.Ticks(3);
        EXPECT_EQ(texts(h.m_sink, eLogTrace1),
                  (std::vector<std::string>{
                      "Received from 7: <ENQ>", "Accept Link with: 7", "Sending: <ACK>, to 7",
                      "Received from 7: " + Readable(HeaderFrame), "Sending: <ACK>, to 7", "Reset!7"}));
        EXPECT_EQ(texts(h.m_sink, eLogTrace2), (std::vector<std::string>{"Parcing: 1H|\\^&\r\x03"
                                                                         "E5, from 7"}));
        EXPECT_EQ(texts(h.m_sink, eLogWarning), (std::vector<std::string>{"Time out!: 7"}));
    }
    {
        LinkHarness h(0);
        QueueHeaderQueryTerminator(h.m_link);
        h.Ticks(1);
        h.Feed(ACK);
        h.Feed(NAK);
        // With trace level 0 the NAK to the Header leaves only its warning.
        ASSERT_EQ(h.m_sink.Entries().size(), 1u) << "no trace entry at level 0";
        EXPECT_EQ(h.m_sink.Entries()[0].type, eLogWarning);
        EXPECT_EQ(h.m_sink.Entries()[0].text, "NAK: 7");
    }
}

// ---- Arbitrary input ----

// Random bytes, rich in control characters and frames of either kind, with random ticks,
// queued messages and failing writes: nothing may break, and a clean exchange works after.
TEST(LinkLayerRobustnessTest, RandomStreamsAndTicksLeaveAWorkingLink)
{
    // A fixed seed makes each round reproducible.
    std::mt19937 random(4711);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // Control bytes, frame-number digits, hex letters, a pipe, and two bytes with the high bit
    // set.
    const std::string alphabet = ENQ + ACK + NAK + EOT + STX + ETB + ETX + "\r\n1234567089AEFH|\xC6\xFF";

    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        // Trace levels 0 to 3 take turns across the rounds.
        LinkHarness h(round % 4);
        for (int op = pick(1, 200); op > 0; --op)
        {
            // One op in ten ticks, one queues a message, one flips write failure, one feeds a
            // framed record, and the other six feed random blocks.
            switch (pick(0, 9))
            {
            case 0:
                h.Ticks(1);
                break;
            case 1:
                // Lengths include 0, so empty messages are queued too.
                h.m_link.QueueMessage(std::string(pick(0, 100), 'q'));
                break;
            case 2:
                h.m_recorder.m_sendWorks = !h.m_recorder.m_sendWorks;
                break;
            case 3:
                // The number is random from 0 to 7, so most of these frames do not carry the
                // expected number.
                h.Feed(Frame(static_cast<char>('0' + pick(0, 7)), "R|" + std::to_string(op) + "\r",
                             pick(0, 1) ? ETX : ETB));
                break;
            default:
            {
                std::string block;
                for (int i = pick(1, 40); i > 0; --i)
                    block += pick(0, 3) ? alphabet[pick(0, static_cast<int>(alphabet.size()) - 1)]
                                        : static_cast<char>(pick(0, 255));
                h.Feed(block);
                break;
            }
            }
        }

        // An EOT ends whatever link is open.
        h.m_recorder.m_sendWorks = true;
        h.Feed(EOT);
        ASSERT_EQ(h.State(), Link::eLinkIdle);
        h.m_link.m_frames.clear();
        // m_frames was cleared just before, so only this transfer's two frames are compared.
        h.Feed(ENQ + Frame('1', "H|\\^&\r") + Frame('2', "L|1|N\r") + EOT);
        EXPECT_EQ(h.m_link.m_frames, (std::vector<std::string>{"H|\\^&\r", "L|1|N\r"}));

        QueueHeaderQueryTerminator(h.m_link);
        h.Take();
        h.Ticks(1);
        // Random ops may have left 'q' messages queued ahead of the three records, so ACKs are fed
        // until the link is idle, up to 100 of them.
        for (int replies = 0; replies < 100 && h.State() != Link::eLinkIdle; ++replies)
            h.Feed(ACK);
        const Journal journal = h.Take();
        // However many messages went out, the exchange must end with LINK DONE followed by an EOT.
        ASSERT_GE(journal.size(), 2u);
        EXPECT_EQ(journal.back(), "send <EOT>");
        EXPECT_EQ(journal[journal.size() - 2], "event LINK DONE");
    }
}
} // namespace
