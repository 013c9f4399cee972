// A new result is kept before its analyzer is answered: the LIS session, the program's intake and
// the print queue with its journal together. When the journal's write fails at one message, that
// message's last frame is answered not ready and nothing of it is published; the analyzer's retry
// gives each result once, in the list and on paper, and the journal then holds each once.
#include "app/ResultIntake.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "lis/FrameCodec.h"
#include "lis/LisSession.h"
#include "print/PrintJournal.h"
#include "print/PrintQueue.h"
#include "tests/print/PrintTestSupport.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Prints on the chosen printer by noting each printout's label; the test drives its rounds.
class CNotingQueue : public CPrintQueue
{
public:
    explicit CNotingQueue(const std::filesystem::path& journal) : CPrintQueue(journal, {}) {}
    ~CNotingQueue() override { Shutdown(); }
    using CPrintQueue::Journal;
    using CPrintQueue::Open;
    using CPrintQueue::Step;

    std::vector<std::string> printed;

protected:
    bool Print(const CPrintout& printout, const std::string&, std::string&) override
    {
        printed.push_back(Label(printout));
        return true;
    }
};

// One analyzer connection as the result server wires it: the session asks the intake.
class CIntakeConnection : public CParserCallback, public CLisEntrySink
{
public:
    explicit CIntakeConnection(CResultIntake& intake) : m_intake(intake) {}

    void OnLinkEvent(const std::string&, unsigned long) override {}
    void OnTimeout(unsigned long) override {}
    bool Send(const std::string& text, unsigned long) override
    {
        answers += text;
        return true;
    }
    bool MayTakeMessage(unsigned long) override { return m_intake.MayTakeMessage(); }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        if (entry.GetKind() == ZEL_LIS_EXPORT_RESULT)
            published.push_back(static_cast<const CZelLisExportDataEntry&>(entry).GetPatientId());
    }
    bool KeepResults(const CZelLisExportInstrumentEntry* instrument,
                     const std::vector<const CZelLisExportDataEntry*>& results) override
    {
        return m_intake.KeepResults(instrument, results);
    }

    // Every byte the session sent, in order: ACK, NAK.
    std::string answers;
    std::vector<std::string> published;

private:
    CResultIntake& m_intake;
};

const std::string IntakeHeader = "H|\\^&|||Tolvane Analyzer^2.0^^A7|Dr Vet^Clinic||||||USA^English\r";

// The sample is "S-" and the patient unless given.
std::vector<std::string> ResultRecords(const std::string& patient, char status = 'F',
                                       const std::string& sample = {})
{
    return {"P|1|" + patient + "||||||||||||" + (sample.empty() ? "S-" + patient : sample) + "\r",
            std::string("R|1|^^^PT|12.3|s|10.0-14.0|||") + status + "|||20240305070809\r", "C|1||C^X9\r"};
}

std::string Records(const std::vector<std::string>& records)
{
    std::string text;
    for (const std::string& record : records)
        text += record;
    return text;
}

class ResultIntakeTest : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        m_store = std::make_unique<CSettingsRegistry>();
        m_data = CSingleton<CScribentMasterData>::Instance();
        m_data->SetSelectedPrinter("Lab printer");
        m_data->SetAutoPrint(true);
        m_journalFile = m_folder / "print-journal";
        m_queue.emplace(m_journalFile);
        m_queue->Open();
        m_intake.emplace(*m_queue);
        m_connection.emplace(*m_intake);
        m_session.emplace(1, &*m_connection, &*m_connection, m_log);
    }

    void TearDown() override
    {
        m_session.reset();
        m_queue.reset();
        m_store.reset();
        TempProfileTest::TearDown();
    }

    // Each message is one frame, the last part of its message; the answer to it.
    char SendMessage(const std::string& text)
    {
        const std::size_t before = m_connection->answers.size();
        m_session->Receive(FrameCodec::Build(m_frameNumber, text, true));
        if (m_connection->answers.size() != before + 1)
            return '?';
        const char answer = m_connection->answers.back();
        if (answer == FrameCodec::ACK)
            m_frameNumber = FrameCodec::NextNumber(m_frameNumber);
        return answer;
    }
    void Start()
    {
        m_session->Receive(std::string(1, FrameCodec::ENQ));
        m_frameNumber = '1';
    }
    void End() { m_session->Receive(std::string(1, FrameCodec::EOT)); }

    std::vector<std::string> Journaled() const
    {
        const CPrintJournalContents contents = ReadPrintJournal(m_journalFile);
        EXPECT_EQ(contents.damage, "");
        std::vector<std::string> labels;
        for (const CPrintJournal::CEntry& entry : contents.entries)
            labels.push_back(Label(entry.printout));
        return labels;
    }

    RecordingLogSink m_sink;
    CLogClient m_log{"LIS System"};
    std::unique_ptr<CSettingsRegistry> m_store;
    CScribentMasterData* m_data = nullptr;
    std::filesystem::path m_journalFile;
    std::optional<CNotingQueue> m_queue;
    std::optional<CResultIntake> m_intake;
    std::optional<CIntakeConnection> m_connection;
    std::optional<CLisSession> m_session;
    char m_frameNumber = '1';
};

TEST_F(ResultIntakeTest, AMessageWhoseJournalWriteFailsIsRefusedAndItsRetryKeepsEachResultOnce)
{
    struct Case
    {
        std::string what;
        std::vector<std::string> messages;
        // The message at which the journal's write fails, and how much of it the file takes: whole
        // entries and bytes more (or less).
        std::size_t failing;
        int wholeEntries;
        int bytes;
    };
    const auto record = [](const std::string& patient, int index) { return ResultRecords(patient)[index]; };
    std::vector<std::string> perRecord = {IntakeHeader};
    for (const char* patient : {"P1", "P2", "P3"})
        for (int index = 0; index < 3; ++index)
            perRecord.push_back(record(patient, index));
    perRecord.push_back("L|1|N\r");
    const std::vector<Case> cases = {
        {"a record a message, the second result's comment fails", perRecord, 6, 0, 0},
        {"a record a message, the first result's comment fails, part of it written", perRecord, 3, 0, 10},
        {"the third result fails, all but its last byte written", perRecord, 9, 1, -1},
        {"two results in one message fail together, the first of them written whole",
         {IntakeHeader, Records(ResultRecords("P1")),
          Records(ResultRecords("P2")) + Records(ResultRecords("P3")), "L|1|N\r"},
         2,
         1,
         10},
        {"the whole transfer in one message",
         {IntakeHeader + Records(ResultRecords("P1")) + Records(ResultRecords("P2")) +
          Records(ResultRecords("P3")) + "L|1|N\r"},
         0,
         0,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Start();
        // What the last result kept added to the journal: the entries here are all alike.
        std::size_t entryBytes = 0;
        for (std::size_t message = 0; message < c.messages.size(); ++message)
        {
            const std::size_t bytes = std::filesystem::file_size(m_journalFile);
            if (message != c.failing)
            {
                ASSERT_EQ(SendMessage(c.messages[message]), FrameCodec::ACK) << message;
                if (std::filesystem::file_size(m_journalFile) > bytes)
                    entryBytes = std::filesystem::file_size(m_journalFile) - bytes;
                continue;
            }
            const std::vector<std::string> publishedBefore = m_connection->published;
            {
                ASSERT_TRUE(c.wholeEntries == 0 || entryBytes > 0);
                FileSizeLimit limit(bytes + c.wholeEntries * entryBytes + c.bytes);
                EXPECT_EQ(SendMessage(c.messages[message]), FrameCodec::NAK);
                EXPECT_EQ(m_connection->published, publishedBefore);
                EXPECT_TRUE(m_queue->IsJournalFailing());
                // Refused again while the journal cannot be written.
                EXPECT_EQ(SendMessage(c.messages[message]), FrameCodec::NAK);
            }
            // What the failed write left is gone: a restart now prints only what was acknowledged.
            EXPECT_EQ(Journaled(), publishedBefore);
            ASSERT_TRUE(m_queue->Journal().Commit());
            // Written anew, the journal lets messages in again, and Home still says why results
            // were refused until one was written.
            EXPECT_TRUE(m_intake->MayTakeMessage());
            EXPECT_EQ(m_intake->Refusal(), CResultIntake::eRefusal::JournalCannotKeep);
            ASSERT_EQ(SendMessage(c.messages[message]), FrameCodec::ACK);
            EXPECT_EQ(m_intake->Refusal(), CResultIntake::eRefusal::None);
        }
        End();
        const std::vector<std::string> all = {"P1", "P2", "P3"};
        EXPECT_EQ(m_connection->published, all);
        EXPECT_EQ(Journaled(), all);
        m_queue->Step();
        EXPECT_EQ(m_queue->printed, all);
        EXPECT_TRUE(Journaled().empty());
    }
}

// Only new results of a known analyzer print while printing is on, and only they can be refused: a
// failing journal refuses nothing while no printer is chosen or printing is off.
TEST_F(ResultIntakeTest, WhatPrintsAndWhatAFailingJournalRefusesFollowTheSettings)
{
    struct Case
    {
        std::string what;
        bool autoPrint;
        std::string printer;
        bool header;
        char status;
        char answerWhileFailing;
        std::vector<std::string> printed;
    };
    const std::vector<Case> cases = {
        {"printing", true, "Lab printer", true, 'F', FrameCodec::NAK, {"P1"}},
        {"printing off", false, "Lab printer", true, 'F', FrameCodec::ACK, {}},
        {"no printer chosen", true, "", true, 'F', FrameCodec::ACK, {}},
        {"a repeat is listed, not printed", true, "Lab printer", true, 'R', FrameCodec::ACK, {}},
        {"no header before the result", true, "Lab printer", false, 'F', FrameCodec::ACK, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const bool failing : {false, true})
        {
            TearDown();
            SetUp();
            m_data->SetAutoPrint(c.autoPrint);
            m_data->SetSelectedPrinter(c.printer);
            Start();
            if (c.header)
            {
                ASSERT_EQ(SendMessage(IntakeHeader), FrameCodec::ACK);
            }
            const std::string message = Records(ResultRecords("P1", c.status));
            if (failing)
            {
                FileSizeLimit limit(std::filesystem::file_size(m_journalFile));
                EXPECT_EQ(SendMessage(message), c.answerWhileFailing);
            }
            else
            {
                EXPECT_EQ(SendMessage(message), FrameCodec::ACK);
            }
            const bool kept = !failing || c.answerWhileFailing == FrameCodec::ACK;
            EXPECT_EQ(m_connection->published,
                      kept ? std::vector<std::string>{"P1"} : std::vector<std::string>{});
            m_queue->Step();
            EXPECT_EQ(m_queue->printed, failing ? std::vector<std::string>{} : c.printed);
        }
    }
}
} // namespace

namespace
{
// Once a result is refused for the memory of the waiting printouts, the link says so from the next
// link request on, not only at the last frame of each transfer, and Home says why, until a printout
// leaves memory. Here a result alone never fills the bound; the one refused would pass it.
TEST_F(ResultIntakeTest, AResultRefusedForMemoryRefusesEveryTransferUntilAPrintoutPrints)
{
    m_queue->SetMaxWaitingBytes(20000);
    const std::string big = Records(ResultRecords("P2", 'F', std::string(30000, 'S')));
    Start();
    ASSERT_EQ(SendMessage(IntakeHeader), FrameCodec::ACK);
    ASSERT_EQ(SendMessage(Records(ResultRecords("P1"))), FrameCodec::ACK);
    EXPECT_EQ(m_intake->Refusal(), CResultIntake::eRefusal::None);
    EXPECT_EQ(SendMessage(big), FrameCodec::NAK);
    End();
    EXPECT_EQ(m_intake->Refusal(), CResultIntake::eRefusal::PrintoutsFillMemory);

    // Every transfer is answered not ready at its link request.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const std::size_t before = m_connection->answers.size();
        Start();
        EXPECT_EQ(m_connection->answers.substr(before), std::string(1, FrameCodec::NAK)) << attempt;
    }
    EXPECT_FALSE(m_intake->MayTakeMessage());
    EXPECT_EQ(m_connection->published, std::vector<std::string>{"P1"});

    m_queue->Step();
    EXPECT_EQ(m_queue->printed, std::vector<std::string>{"P1"});
    EXPECT_EQ(m_intake->Refusal(), CResultIntake::eRefusal::None);
    const std::size_t before = m_connection->answers.size();
    Start();
    EXPECT_EQ(m_connection->answers.substr(before), std::string(1, FrameCodec::ACK));
    ASSERT_EQ(SendMessage(IntakeHeader), FrameCodec::ACK);
    EXPECT_EQ(SendMessage(big), FrameCodec::ACK);
    End();
    EXPECT_EQ(m_connection->published, (std::vector<std::string>{"P1", "P2"}));
}
} // namespace
