// The session of one connection without socket or clock: frames in, entries, sends and link
// events out, in the order they happen.
#include "lis/LisSession.h"

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "lis/FrameCodec.h"
#include "lis/PeerFaultLog.h"

#include "tests/tools/EntryText.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Journal = std::vector<std::string>;

constexpr unsigned long SessionConnectionId = 7;
const std::string Enq(1, FrameCodec::ENQ);
const std::string Eot(1, FrameCodec::EOT);

// Everything the session does, in order.
class SessionRecorder : public CParserCallback, public CLisEntrySink
{
public:
    void OnLinkEvent(const std::string& text, unsigned long id) override { Add(id, "event " + text); }
    void OnTimeout(unsigned long id) override { Add(id, "timeout"); }
    bool Send(const std::string& text, unsigned long id) override
    {
        Add(id, "send " + MakeReadableText(text));
        return true;
    }
    bool MayTakeMessage(unsigned long id) override
    {
        EXPECT_EQ(id, SessionConnectionId);
        return m_ready;
    }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        Add(entry.GetConnectionId(), "entry " + DescribeEntry(entry));
    }
    bool KeepResults(const CZelLisExportInstrumentEntry*,
                     const std::vector<const CZelLisExportDataEntry*>&) override
    {
        return m_refusalsToKeep == 0 || m_refusalsToKeep-- == 0;
    }

    Journal m_journal;
    // Whether the program can keep a message now.
    bool m_ready = true;
    // How many messages that complete results are refused before they are kept.
    int m_refusalsToKeep = 0;

private:
    void Add(unsigned long id, std::string line)
    {
        EXPECT_EQ(id, SessionConnectionId);
        m_journal.push_back(std::move(line));
    }
};

struct Part
{
    std::string text;
    bool lastPart = true;
};

class SessionHarness
{
public:
    // With the server's fault log, or with none: faults straight to the log.
    explicit SessionHarness(bool faultLog = false) : m_log("LIS System")
    {
        if (faultLog)
            m_faults.emplace(m_log);
        m_session.emplace(SessionConnectionId, &m_recorder, &m_recorder, m_log,
                          m_faults ? &*m_faults : nullptr);
    }

    // ENQ, the parts as numbered frames, EOT.
    void Transmit(const std::vector<Part>& parts, bool endWithEot = true)
    {
        m_session->Receive(Enq);
        char number = '1';
        for (const Part& part : parts)
        {
            m_session->Receive(FrameCodec::Build(number, part.text, part.lastPart));
            number = FrameCodec::NextNumber(number);
        }
        if (endWithEot)
            m_session->Receive(Eot);
    }

    // The published entries only.
    Journal Entries() const
    {
        Journal entries;
        for (const std::string& line : m_recorder.m_journal)
            if (line.rfind("entry ", 0) == 0)
                entries.push_back(line.substr(6));
        return entries;
    }

    RecordingLogSink m_sink;
    CLogClient m_log;
    SessionRecorder m_recorder;
    std::optional<CPeerFaultLog> m_faults;
    std::optional<CLisSession> m_session;
    ScopedTimeZone m_zone{"UTC"};
};

const std::string Header = "H|\\^&|||Tolvane Analyzer^2.0^^A7|Dr Vet^Clinic^Main St "
                           "1^^Town^^N1^555 0100^^mail^|||||USA^English\r";
const std::string Instrument =
    "instrument\t7\tTolvane Analyzer\t2.0\tA7\tUSA\tEnglish\tDr Vet\tClinic\tMain St "
    "1\t\tTown\t\tN1\t555 0100\t\tmail\t";
const std::vector<std::string> SessionRecords = {
    Header,
    "P|1|Rex||||||||||||S7\r",
    "R|1|^^^PT|12.3|s|10.0-14.0|||F|||20240305070809\r",
    "R|2|^^^aPTT|80.1|s|72-102\r",
    "C|1||C^X9\r",
    "L|1|N\r",
};
// 5 March 2024, 07:08:09 UTC.
const std::string ExampleResult =
    "result\t7\tRex\tS7\t1709622489\t1\tPT\t12.3\ts\t10.0-14.0\taPTT\t80.1\ts\t72-102\t";
const Journal ExampleEntries = {Instrument, ExampleResult, "end\t7"};

std::string Joined(const std::vector<std::string>& records)
{
    std::string text;
    for (const std::string& record : records)
        text += record;
    return text;
}

// Every record a frame of its own, the last part of its message.
std::vector<Part> RecordPerFrame(const std::vector<std::string>& records)
{
    std::vector<Part> parts;
    for (const std::string& record : records)
        parts.push_back({record, true});
    return parts;
}

// One message cut every `size` characters, wherever that falls.
std::vector<Part> CutEvery(const std::string& message, std::size_t size)
{
    std::vector<Part> parts;
    for (std::size_t offset = 0; offset < message.size(); offset += size)
        parts.push_back({message.substr(offset, size), offset + size >= message.size()});
    return parts;
}

TEST(LisSessionTest, RecordsBecomeEntries)
{
    const std::string message = Joined(SessionRecords);
    std::vector<Part> recordsInIntermediateParts;
    for (const std::string& record : SessionRecords)
        recordsInIntermediateParts.push_back({record, false});
    recordsInIntermediateParts.back().lastPart = true;

    struct Case
    {
        const char* name;
        std::vector<Part> parts;
        Journal entries; // after the connection-opened entry
    };
    const std::vector<Case> cases = {
        {"a record a frame", RecordPerFrame(SessionRecords), ExampleEntries},
        {"the whole message in one frame", {{message, true}}, ExampleEntries},
        {"whole records in intermediate parts", recordsInIntermediateParts, ExampleEntries},
        {"records cut across parts, 7 characters a part", CutEvery(message, 7), ExampleEntries},
        {"records cut across parts, 1 character a part", CutEvery(message, 1), ExampleEntries},
        {"records cut across parts, 40 characters a part", CutEvery(message, 40), ExampleEntries},
        {"two messages, each cut across parts",
         [&]
         {
             auto parts = CutEvery(message, 11);
             const auto second = CutEvery(message, 13);
             parts.insert(parts.end(), second.begin(), second.end());
             return parts;
         }(),
         {Instrument, ExampleResult, "end\t7", Instrument, ExampleResult, "end\t7"}},
        {"the second patient has no test time of its own",
         RecordPerFrame({Header, "P|1|A\r", "R|1|^^^PT|12.3|s|10.0-14.0|||F|||20240305070809\r",
                         "C|1||C^X9\r", "P|2|B\r", "R|2|^^^aPTT|80.1|s|72-102\r", "C|1||C^X9\r", "L|1|N\r"}),
         {Instrument, "result\t7\tA\t\t1709622489\t1\tPT\t12.3\ts\t10.0-14.0\t\t\t\t\t",
          "result\t7\tB\t\t0\t0\t\t\t\t\taPTT\t80.1\ts\t72-102\t", "end\t7"}},
        {"a new message starts without the last one's test time",
         RecordPerFrame({Header, "P|1|A\r", "R|1|^^^PT|12.3|s|10.0-14.0|||F|||20240305070809\r", Header,
                         "R|2|^^^aPTT|80.1|s|72-102\r", "C|1||C^X9\r", "L|1|N\r"}),
         {Instrument, Instrument, "result\t7\t\t\t0\t0\t\t\t\t\taPTT\t80.1\ts\t72-102\t", "end\t7"}},
        {"a further result of the same patient keeps its test time",
         RecordPerFrame({Header, "P|1|A\r", "R|1|^^^PT|12.3|s|10.0-14.0|||F|||20240305070809\r",
                         "C|1||C^X9\r", "R|2|^^^aPTT|80.1|s|72-102\r", "C|1||C^X9\r", "L|1|N\r"}),
         {Instrument, "result\t7\tA\t\t1709622489\t1\tPT\t12.3\ts\t10.0-14.0\t\t\t\t\t",
          "result\t7\t\t\t1709622489\t0\t\t\t\t\taPTT\t80.1\ts\t72-102\t", "end\t7"}},
        {"a query terminator ends nothing", RecordPerFrame({Header, "L|1|Q\r"}), {Instrument}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SessionHarness h;
        h.Transmit(c.parts);
        Journal expected = {"opened\t7"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(h.Entries(), expected);
    }
}

// How the analyzer's last frame of a transfer is answered not ready until the analyzer gives the
// transfer up: by the owner failing to keep its results, or by the owner not ready from the start.
enum class Refusal
{
    None,
    NotKeptThenNotReady,
    NotReady,
};

struct Transfer
{
    std::vector<std::string> records;
    Refusal refusal = Refusal::None;
};

// Every record a frame; a refused last frame is sent six times, then the analyzer ends the transfer.
void SendTransfer(SessionHarness& h, const Transfer& transfer)
{
    if (transfer.refusal == Refusal::None)
    {
        h.Transmit(RecordPerFrame(transfer.records));
        return;
    }
    auto parts = RecordPerFrame(transfer.records);
    const Part last = parts.back();
    parts.pop_back();
    h.Transmit(parts, false);
    const char number = char('0' + (1 + parts.size()) % 8);
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        const bool first = transfer.refusal == Refusal::NotKeptThenNotReady && attempt == 0;
        h.m_recorder.m_refusalsToKeep = first ? 1 : 0;
        h.m_recorder.m_ready = first;
        h.m_session->Receive(FrameCodec::Build(number, last.text, true));
    }
    h.m_recorder.m_refusalsToKeep = 0;
    h.m_recorder.m_ready = true;
    h.m_session->Receive(Eot);
}

// Every result whose frames were acknowledged but that is neither listed nor printed is named in the
// log by connection, analyzer, patient and sample: one whose records end without its cartridge
// comment (a new patient, a header, the terminator, the connection's end), which is not published,
// and one before its analyzer's first header, which is published but has no row and no page. A
// result answered not ready is neither: its analyzer keeps it. Below the server's per-minute bound
// the fault log names each as the log alone does.
TEST(LisSessionTest, AnAcknowledgedResultNeitherListedNorPrintedIsNamed)
{
    const std::string patient = "P|1|Rex||||||||||||S7\r";
    const std::string result = "R|1|^^^PT|12.3|s|10.0-14.0|||F|||20240305070809\r";
    const std::string cartridge = "C|1||C^X9\r";
    const std::string terminator = "L|1|N\r";
    const std::string noHeader = "not named (no header yet)";
    const auto dropped = [](const std::string& patientId, const std::string& sampleId,
                            const std::string& endedBy, const std::string& analyzer = "serial \"A7\"")
    {
        return "Result received without its cartridge comment, neither listed nor printed: connection 7, "
               "analyzer " +
               analyzer + ", patient \"" + patientId + "\", sample \"" + sampleId + "\", ended by " + endedBy;
    };
    const std::string withoutHeader =
        "Result received without its analyzer's header, neither listed nor printed: "
        "connection 7, analyzer not named (no header yet), patient \"Rex\", sample "
        "\"S7\"";
    const std::string resultOfRex = "result\t7\tRex\tS7\t1709622489\t1\tPT\t12.3\ts\t10.0-14.0\t\t\t\t\t";
    const std::string resultOfB = "result\t7\tB\tS8\t1709622489\t1\tPT\t12.3\ts\t10.0-14.0\t\t\t\t\t";
    const auto patientNamed = [](const std::string& id) { return "P|1|" + id + "||||||||||||S7\r"; };
    struct Case
    {
        const char* name;
        std::vector<Transfer> transfers;
        Journal entries; // between the connection's opening and its end
        std::vector<std::string> warnings;
        int naks = 0;
    };
    const std::vector<Case> cases = {
        {"with its comment",
         {{{Header, patient, result, cartridge, terminator}}},
         {Instrument, resultOfRex, "end\t7"},
         {}},
        {"a patient alone is no result", {{{Header, patient, terminator}}}, {Instrument, "end\t7"}, {}},
        {"the terminator",
         {{{Header, patient, result, terminator}}},
         {Instrument, "end\t7"},
         {dropped("Rex", "S7", "the terminator")}},
        {"a second patient, which has its comment",
         {{{Header, patient, result, "P|2|B||||||||||||S8\r", result, cartridge, terminator}}},
         {Instrument, resultOfB, "end\t7"},
         {dropped("Rex", "S7", "a patient record")}},
        {"two patients, neither with its comment",
         {{{Header, patient, result, "P|2|B||||||||||||S8\r", result, terminator}}},
         {Instrument, "end\t7"},
         {dropped("Rex", "S7", "a patient record"), dropped("B", "S8", "the terminator")}},
        {"an error comment is no cartridge comment",
         {{{Header, patient, result, "C|1||E^3^Clot\r", terminator}}},
         {Instrument, "end\t7"},
         {dropped("Rex", "S7", "the terminator")}},
        {"a further result after the comment",
         {{{Header, patient, result, cartridge, result, terminator}}},
         {Instrument, resultOfRex, "end\t7"},
         {dropped("", "", "the terminator")}},
        {"the next transfer's header",
         {{{Header, patient, result}}, {{Header, "P|2|B||||||||||||S8\r", result, cartridge, terminator}}},
         {Instrument, Instrument, resultOfB, "end\t7"},
         {dropped("Rex", "S7", "a header")}},
        {"the connection's end",
         {{{Header, patient, result}}},
         {Instrument},
         {dropped("Rex", "S7", "the connection closing")}},
        {"three transfers in a row, each without its comment",
         {{{Header, patientNamed("DROP-A"), result, terminator}},
          {{Header, patientNamed("DROP-B"), result, terminator}},
          {{Header, patientNamed("DROP-C"), result, terminator}}},
         {Instrument, "end\t7", Instrument, "end\t7", Instrument, "end\t7"},
         {dropped("DROP-A", "S7", "the terminator"), dropped("DROP-B", "S7", "the terminator"),
          dropped("DROP-C", "S7", "the terminator")}},
        {"no header before the result",
         {{{patient, result, cartridge, terminator}}},
         {resultOfRex, "end\t7"},
         {withoutHeader}},
        {"no header before a result without its comment",
         {{{patient, result, terminator}}},
         {"end\t7"},
         {dropped("Rex", "S7", "the terminator", noHeader)}},
        {"a transfer without a header after one with it is of that analyzer",
         {{{Header, terminator}}, {{patient, result, cartridge, terminator}}},
         {Instrument, "end\t7", resultOfRex, "end\t7"},
         {}},
        {"refused at its comment, not kept then not ready, until the analyzer gives up",
         {{{Header, patient, result, cartridge}, Refusal::NotKeptThenNotReady}},
         {Instrument},
         {},
         6},
        {"refused at its comment, not ready, until the analyzer gives up",
         {{{Header, patient, result, cartridge}, Refusal::NotReady}},
         {Instrument},
         {},
         6},
        {"refused at its comment until the analyzer gives up, then sent again whole",
         {{{Header, patient, result, cartridge}, Refusal::NotKeptThenNotReady},
          {{Header, patient, result, cartridge, terminator}}},
         {Instrument, Instrument, resultOfRex, "end\t7"},
         {},
         6},
        {"refused, not ready, until the analyzer gives up, then sent again whole",
         {{{Header, patient, result, cartridge}, Refusal::NotReady},
          {{Header, patient, result, cartridge, terminator}}},
         {Instrument, Instrument, resultOfRex, "end\t7"},
         {},
         6},
    };
    for (const bool faultLog : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (faultLog ? ", through the fault log" : ""));
            SessionHarness h(faultLog);
            for (const Transfer& transfer : c.transfers)
                SendTransfer(h, transfer);
            h.m_session.reset();
            if (h.m_faults)
                h.m_faults->Ended("test over");
            Journal expected = {"opened\t7"};
            expected.insert(expected.end(), c.entries.begin(), c.entries.end());
            expected.push_back("closed\t7");
            EXPECT_EQ(h.Entries(), expected);
            EXPECT_EQ(h.m_sink.TextsStartingWith(eLogWarning, "LIS System", ""), c.warnings);
            // Every other frame was acknowledged.
            EXPECT_EQ(std::count(h.m_recorder.m_journal.begin(), h.m_recorder.m_journal.end(), "send <NAK>"),
                      c.naks);
        }
}

// A message whose results cannot be kept is answered not ready and parsed again when it comes
// again: a result dropped for want of its comment is logged once, by its own patient, whether its
// records came in that message or in one acknowledged before.
TEST(LisSessionTest, AMessageRefusedAndSentAgainLogsWhatItDroppedOnce)
{
    const std::string rex = "P|1|Rex||||||||||||S7\r";
    const std::string b = "P|2|B||||||||||||S8\r";
    const std::string result = "R|1|^^^PT|12.3|s\r";
    const std::string cartridge = "C|1||C^X9\r";
    const std::string what = "Result received without its cartridge comment, neither listed nor printed: "
                             "connection 7, analyzer serial \"A7\", ";
    const std::string rexDropped = what + "patient \"Rex\", sample \"S7\", ended by a patient record";
    const struct
    {
        const char* name;
        std::vector<std::string> messages; // the last one refused once
        std::vector<std::string> warnings;
    } cases[] = {
        {"its records in the refused message",
         {Header + rex + result + b + result + cartridge + "R|2|^^^aPTT|80.1|s\r"},
         {rexDropped, what + "patient \"\", sample \"\", ended by the terminator"}},
        {"its records in a message before", {Header + rex + result, b + result + cartridge}, {rexDropped}},
    };
    // Refused when the owner tries to keep the results, or as not ready before it tries.
    for (const bool notReady : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (notReady ? ", not ready" : ", not kept"));
            SessionHarness h;
            h.m_session->Receive(Enq);
            char number = '1';
            for (std::size_t i = 0; i < c.messages.size(); ++i)
            {
                const std::string frame = FrameCodec::Build(number, c.messages[i], true);
                if (i + 1 == c.messages.size())
                {
                    h.m_recorder.m_refusalsToKeep = notReady ? 0 : 1;
                    h.m_recorder.m_ready = !notReady;
                    const std::size_t before = h.m_recorder.m_journal.size();
                    h.m_session->Receive(frame);
                    // Nothing of it is published, not even the records before its first result.
                    EXPECT_EQ(Journal(h.m_recorder.m_journal.begin() + std::ptrdiff_t(before),
                                      h.m_recorder.m_journal.end()),
                              (Journal{"event NOT READY", "send <NAK>"}));
                    h.m_recorder.m_ready = true;
                }
                h.m_session->Receive(frame);
                number = FrameCodec::NextNumber(number);
            }
            h.m_session->Receive(FrameCodec::Build(number, "L|1|N\r", true));
            h.m_session->Receive(Eot);
            EXPECT_EQ(h.m_sink.TextsStartingWith(eLogWarning, "LIS System", ""), c.warnings);
            EXPECT_EQ(std::count_if(h.m_recorder.m_journal.begin(), h.m_recorder.m_journal.end(),
                                    [](const std::string& line)
                                    { return line.rfind("entry result\t7\tB\t", 0) == 0; }),
                      1);
            EXPECT_EQ(std::count(h.m_recorder.m_journal.begin(), h.m_recorder.m_journal.end(), "send <NAK>"),
                      1);
        }
}

// The bound of dropped results, by the clock the fault log is given: each named, up to the number
// a minute; the rest of that minute counted once it is over, naming the first and the last; a later
// minute names again. Each kind has its own minute.
TEST(LisSessionTest, DroppedResultsAreNamedUpToANumberAMinuteAndTheRestCounted)
{
    const std::string comment = "Result received without its cartridge comment, neither listed nor printed: ";
    const std::string header = "Result received without its analyzer's header, neither listed nor printed: ";
    constexpr int PerMinute = int(CPeerFaultLog::NamedPerMinute);
    struct Step
    {
        char kind; // 'c' results without their comment, 'h' without their header, 't' tick, 'e' ended
        DWORD now; // of the step; the results of a step come a millisecond apart
        int count; // of results, each named "r<n>", numbered on through the case
        std::vector<std::string> lines; // what the step adds to the log
    };
    const auto named = [](const std::string& what, int from, int to)
    {
        std::vector<std::string> lines;
        for (int n = from; n <= to; ++n)
            lines.push_back(what + "r" + std::to_string(n));
        return lines;
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the first of a minute named, the rest counted when the minute is over",
         {{'c', 1000, PerMinute + 5, named(comment, 1, PerMinute)},
          {'t', 60999, 0, {}},
          {'t', 61000, 0, {comment + "5 more times in the last 60 s; first: r21; last: r25"}},
          {'t', 200000, 0, {}}}},
        {"a later minute names again, after the count of the one before",
         {{'c', 0, PerMinute + 2, named(comment, 1, PerMinute)},
          {'c',
           60000,
           2,
           {comment + "2 more times in the last 60 s; first: r21; last: r22", comment + "r23",
            comment + "r24"}}}},
        {"a minute begins with its first result, not on the clock",
         {{'c', 30000, 1, {comment + "r1"}},
          {'c', 59999, PerMinute, named(comment, 2, PerMinute)},
          {'t', 89999, 0, {}},
          {'t', 90000, 0, {comment + "1 more time in the last 60 s; last: r21"}},
          {'c', 90001, 1, {comment + "r22"}}}},
        {"the end writes the count at once, and no line of its own",
         {{'c', 0, PerMinute + 1, named(comment, 1, PerMinute)},
          {'e', 5000, 0, {comment + "1 more time in the last 5 s; last: r21"}},
          {'e', 6000, 0, {}},
          {'c', 7000, 1, {comment + "r22"}}}},
        {"each kind has its own minute",
         {{'c', 0, PerMinute + 1, named(comment, 1, PerMinute)},
          {'h', 10, 2, {header + "r22", header + "r23"}},
          {'t', 60010, 0, {comment + "1 more time in the last 60 s; last: r21"}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingLogSink sink;
        CLogClient log("LIS System");
        CPeerFaultLog faults(log);
        int number = 0;
        std::size_t seen = 0;
        for (const Step& step : c.steps)
        {
            for (int i = 0; i < step.count; ++i)
                faults.Failed(step.kind == 'h' ? CPeerFaultLog::eResultWithoutHeader
                                               : CPeerFaultLog::eResultWithoutComment,
                              "r" + std::to_string(++number), step.now + DWORD(i));
            if (step.kind == 't')
                faults.Tick(step.now);
            else if (step.kind == 'e')
                faults.Ended("test over", step.now);
            const auto entries = sink.Entries();
            std::vector<std::string> added;
            for (std::size_t i = seen; i < entries.size(); ++i)
                added.push_back(entries[i].text);
            seen = entries.size();
            EXPECT_EQ(added, step.lines) << "at " << step.now;
        }
    }
}

// An analyzer that never sends the comment cannot flood the log, and leaves no result unnamed: the
// session's results go to the server's fault log, whatever the minutes fall on.
TEST(LisSessionTest, ResultsWithoutTheirCommentAreLoggedAsARunOfPeerFaults)
{
    SessionHarness h(true);
    constexpr int Results = 200;
    const DWORD start = GetTickCount();
    for (int i = 1; i <= Results; ++i)
    {
        std::vector<std::string> records = ExampleRecordsFor("P" + std::to_string(i));
        records.erase(records.begin() + 4);
        h.Transmit(RecordPerFrame(records));
    }
    h.m_session.reset();
    h.m_faults->Ended("connection closed");
    const DWORD minutes = (GetTickCount() - start) / CRepeatedFailureLog::SummaryInterval + 1;
    const std::string what = "Result received without its cartridge comment, neither listed nor printed: ";
    const std::vector<std::string> lines = h.m_sink.TextsStartingWith(eLogWarning, "LIS System", what);
    const auto result = [](int n)
    {
        return "connection 7, analyzer serial \"A7\", patient \"P" + std::to_string(n) +
               "\", sample \"S7\", ended by the terminator";
    };
    // Each result in turn, by its own line or in a count that names the first and the last.
    int next = 1;
    for (const std::string& line : lines)
    {
        const std::string text = line.substr(what.size());
        if (text.rfind("connection ", 0) == 0)
        {
            EXPECT_EQ(text, result(next));
            ++next;
            continue;
        }
        const int counted = std::stoi(text);
        EXPECT_EQ(text.substr(text.find(';')),
                  counted == 1 ? "; last: " + result(next)
                               : "; first: " + result(next) + "; last: " + result(next + counted - 1));
        next += counted;
    }
    EXPECT_EQ(next, Results + 1);
    ASSERT_GE(lines.size(), CPeerFaultLog::NamedPerMinute);
    for (std::size_t i = 0; i < CPeerFaultLog::NamedPerMinute; ++i)
        EXPECT_EQ(lines[i], what + result(int(i) + 1));
    // At most the named and a count a minute.
    EXPECT_LE(lines.size(), minutes * (CPeerFaultLog::NamedPerMinute + 1));
}

TEST(LisSessionTest, EntriesOfAMessageComeBeforeTheAckOfItsLastFrame)
{
    SessionHarness h;
    const auto parts = CutEvery(Joined(SessionRecords), 60);
    ASSERT_GE(parts.size(), 3u);
    h.Transmit(parts, false);
    Journal expected = {"entry opened\t7", "event ACCEPT LINK", "send <ACK>"};
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        expected.push_back("send <ACK>");
    for (const std::string& entry : ExampleEntries)
        expected.push_back("entry " + entry);
    expected.push_back("send <ACK>");
    EXPECT_EQ(h.m_recorder.m_journal, expected);
}

TEST(LisSessionTest, MessageLeftUnfinishedIsDroppedAndSentAgainWhole)
{
    SessionHarness h;
    const std::string message = Joined(SessionRecords);
    auto unfinished = CutEvery(message, 25);
    unfinished.pop_back();
    h.Transmit(unfinished);
    EXPECT_EQ(h.Entries(), (Journal{"opened\t7"}));
    h.Transmit(CutEvery(message, 25));
    Journal expected = {"opened\t7"};
    expected.insert(expected.end(), ExampleEntries.begin(), ExampleEntries.end());
    EXPECT_EQ(h.Entries(), expected);
}

// A record past the message limit is dropped, and with it every record after it in the
// transfer: a result must never stand without its patient. The analyzer is told by NAKs, the log
// names it, and its next transfer is taken as any other.
TEST(LisSessionTest, ARecordPastTheLimitDropsTheRestOfItsTransfer)
{
    const std::size_t partSize = FrameCodec::MaxFrameTextSize;
    struct Case
    {
        const char* name;
        std::size_t patientIdSize;
        std::size_t recordBefore; // index of the record cut past the limit: the patient or a result
    };
    const std::vector<Case> cases = {
        {"a patient record past the limit", CLisSession::MaxMessageSize, 1},
        {"a patient record far past the limit", 3 * CLisSession::MaxMessageSize, 1},
        {"a result record past the limit", CLisSession::MaxMessageSize, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SessionHarness h;
        std::vector<std::string> records = ExampleRecords;
        const std::string longText(c.patientIdSize, 'A');
        if (c.recordBefore == 1)
            records[1] = "P|1|" + longText + "||||||||||||S7\r";
        else
            records[2] = "R|1|^^^PT|" + longText + "|s|10.0-14.0|||F|||20240305070809\r";
        std::vector<Part> parts;
        for (const std::string& record : records)
            for (std::size_t at = 0; at < record.size(); at += partSize)
                parts.push_back({record.substr(at, partSize), at + partSize >= record.size()});
        h.Transmit(parts);

        // The header was taken; nothing after the record cut.
        EXPECT_EQ(h.Entries(), (Journal{"opened\t7", Instrument}));
        const Journal& journal = h.m_recorder.m_journal;
        const auto firstNak = std::find(journal.begin(), journal.end(), "send <NAK>");
        ASSERT_NE(firstNak, journal.end());
        EXPECT_EQ(std::count(firstNak, journal.end(), "send <ACK>"), 0) << "a frame after the cut was taken";
        const auto errors = h.m_sink.TextsStartingWith(eLogError, "LIS System", "Message too long, dropped");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("connection 7, analyzer Tolvane Analyzer serial A7"), std::string::npos)
            << errors[0];
        EXPECT_NE(errors[0].find(c.recordBefore == 1 ? "\"P|1|AAAA" : "\"R|1|^^^PT|AAAA"), std::string::npos)
            << errors[0];

        // The next transfer is taken whole.
        h.Transmit(RecordPerFrame(ExampleRecords));
        Journal expected = {"opened\t7", Instrument};
        expected.insert(expected.end(), ExampleEntries.begin(), ExampleEntries.end());
        EXPECT_EQ(h.Entries(), expected);
    }
}

// While the program cannot keep a message, the analyzer is told "not ready" and no record of it
// becomes an entry; what it sends again once the program can is taken once.
TEST(LisSessionTest, AMessageThatCannotBeKeptIsNeitherTakenNorAcknowledged)
{
    const std::string message = Joined(SessionRecords);
    const std::string nak = "send <NAK>";
    struct Step
    {
        bool ready;
        std::string bytes;
        Journal answer;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const std::string firstPart = FrameCodec::Build('1', message.substr(0, 30), false);
    const std::string lastPart = FrameCodec::Build('2', message.substr(30), true);
    Journal taken = {"event ACCEPT LINK", "send <ACK>"};
    for (const std::string& entry : ExampleEntries)
        taken.push_back("entry " + entry);
    taken.push_back("send <ACK>");
    taken.push_back("event LINK DONE");
    const std::vector<Case> cases = {
        {"at the link request",
         {{false, Enq, {"event NOT READY", nak}},
          {true, Enq + FrameCodec::Build('1', message, true) + Eot, taken}}},
        {"at the last frame, taken when it comes again",
         {{true, Enq + firstPart, {"event ACCEPT LINK", "send <ACK>", "send <ACK>"}},
          {false, lastPart, {"event NOT READY", nak}},
          {true, lastPart + Eot, Journal(taken.begin() + 2, taken.end())}}},
        {"at the last frame until the analyzer gives up; it sends the message again",
         {{true, Enq + firstPart, {"event ACCEPT LINK", "send <ACK>", "send <ACK>"}},
          {false,
           lastPart + lastPart + lastPart + lastPart + lastPart + lastPart,
           {"event NOT READY", nak, "event NOT READY", nak, "event NOT READY", nak, "event NOT READY", nak,
            "event NOT READY", nak, "event NOT READY", nak}},
          {false, Eot, {"event LINK DONE"}},
          {true, Enq + firstPart + lastPart + Eot,
           [&]
           {
               Journal again = taken;
               again.insert(again.begin() + 2, "send <ACK>");
               return again;
           }()}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SessionHarness h;
        h.m_recorder.m_journal.clear();
        for (const Step& step : c.steps)
        {
            h.m_recorder.m_ready = step.ready;
            h.m_session->Receive(step.bytes);
            EXPECT_EQ(std::exchange(h.m_recorder.m_journal, {}), step.answer);
        }
    }
}

TEST(LisSessionTest, RepeatedFrameIsAnsweredNakAndItsRecordsCountOnce)
{
    SessionHarness h;
    h.m_session->Receive(Enq);
    h.m_session->Receive(FrameCodec::Build('1', Header, true));
    h.m_session->Receive(FrameCodec::Build('1', Header, true));
    EXPECT_EQ(h.m_recorder.m_journal, (Journal{"entry opened\t7", "event ACCEPT LINK", "send <ACK>",
                                               "entry " + Instrument, "send <ACK>", "send <NAK>"}));
}

TEST(LisSessionTest, OwnExchangeGoesOutAtTheTickAndTheEntriesEndWithTheSession)
{
    SessionHarness h;
    h.m_session->QueueQuery();
    h.m_session->Tick();
    h.m_session->Receive(std::string(1, FrameCodec::ACK));
    h.m_session->Receive(std::string(1, FrameCodec::ACK));
    h.m_session->Receive(std::string(1, FrameCodec::ACK));
    h.m_session->Receive(std::string(1, FrameCodec::ACK));
    h.m_session.reset();
    EXPECT_EQ(
        h.m_recorder.m_journal,
        (Journal{"entry opened\t7", "event ATTEMPT LINK UP", "send <ENQ>", "event LINK UP ACCEPTED",
                 "send <STX>1H|\\^&<CR><ETX>E5<CR><LF>", "send <STX>2Q|1|^^|||||<CR><ETX>E4<CR><LF>",
                 "send <STX>3L|1|N<CR><ETX>06<CR><LF>", "event LINK DONE", "send <EOT>", "entry closed\t7"}));
}
} // namespace
