// The print journal on its own, driven by hand: what a restart reads back of appends and done marks,
// what a power cut may leave at its end, damage in its middle, and its rewrite when it grows, which
// holds up no append.
#include "print/JournalFormat.h"
#include "print/PrintJournal.h"
#include "print/Printout.h"

#include "tests/print/PrintTestSupport.h"
#include "tests/tools/HangWatch.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace
{
CPrintout ResultPrintout(const std::string& patient)
{
    CResultPrintInputs inputs;
    inputs.patientId = patient;
    inputs.sampleId = "S\n7\\";
    inputs.values = {"12.5", "30.1"};
    return CPrintout(inputs);
}

std::vector<std::string> Labels(const std::vector<CPrintJournal::CEntry>& entries)
{
    std::vector<std::string> labels;
    for (const CPrintJournal::CEntry& entry : entries)
        labels.push_back(Label(entry.printout));
    return labels;
}

// Holds its next rewrite once the new file is written and synced, until the test lets it go.
class CHeldRewriteJournal : public CPrintJournal
{
public:
    using CPrintJournal::CPrintJournal;
    // Its thread calls Rewriting: it ends before this part of the journal goes.
    ~CHeldRewriteJournal() { Close(); }
    void HoldTheNextRewrite()
    {
        std::lock_guard lock(m_heldMutex);
        m_holding = true;
    }
    bool Held()
    {
        std::lock_guard lock(m_heldMutex);
        return m_held;
    }
    void Release()
    {
        std::lock_guard lock(m_heldMutex);
        m_released = true;
        m_heldChanged.notify_all();
    }

protected:
    void Rewriting() override
    {
        std::unique_lock lock(m_heldMutex);
        if (!m_holding)
            return;
        m_held = true;
        m_heldChanged.wait(lock, [&] { return m_released; });
    }

private:
    std::mutex m_heldMutex;
    std::condition_variable m_heldChanged;
    bool m_holding = false;
    bool m_held = false;
    bool m_released = false;
};

class PrintJournalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = MakeTemporaryFolder("scribent-journal");
        m_file = m_folder / "print-journal";
        m_log = std::make_unique<RecordingLogSink>();
    }
    void TearDown() override
    {
        m_log.reset();
        std::filesystem::remove_all(m_folder);
    }

    // An empty folder again, but for a journal that holds one printout, "A".
    void StartAgainWithA()
    {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        CPrintJournal journal(m_file);
        journal.Open();
        journal.Append(ResultPrintout("A"));
        journal.Close();
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> lines;
        for (const RecordingLogSink::Entry& entry : m_log->Entries())
            if (entry.type == eLogMessage)
                lines.push_back(entry.text);
        return lines;
    }

    // Opens the journal `text`, with the older file of waiting printouts `older` beside it when
    // given, while the folder takes no writes, and goes on: a result refused, a printout taken and
    // one marked done, a commit. Neither file changes meanwhile; once the folder takes writes again
    // the journal's own thread writes it, and results are kept. False where a folder's permissions
    // do not hold for this thread.
    bool RunsOnInAReadOnlyFolder(const std::string& text, const std::string& older,
                                 const std::vector<std::string>& kept, const std::string& damage)
    {
        namespace fs = std::filesystem;
        const fs::path olderFile = m_folder / "waiting-printouts";
        WriteText(m_file, text);
        if (!older.empty())
            WriteText(olderFile, older);
        const std::size_t errors = Errors().size();
        std::vector<std::string> expected = kept;
        CPrintJournal journal(m_file);
        {
            fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
            const WithoutFileRightsOverride rights;
            if (!rights.FileRightsHold())
            {
                fs::permissions(m_folder, fs::perms::owner_all);
                return false;
            }
            const std::vector<CPrintJournal::CEntry> entries = journal.Open(olderFile);
            EXPECT_EQ(Labels(entries), kept);
            EXPECT_TRUE(journal.IsFailing());
            EXPECT_THAT(journal.AppendWritten({ResultPrintout("refused")}), IsEmpty());
            journal.Append(ResultPrintout("F"));
            expected.push_back("F");
            if (!entries.empty())
            {
                journal.MarkDone(entries.front().id);
                expected.erase(expected.begin());
            }
            EXPECT_FALSE(journal.Commit());
            EXPECT_THAT(journal.AppendWritten({ResultPrintout("refused")}), IsEmpty());
            if (!damage.empty())
            {
                EXPECT_EQ(FileText(m_file), text);
                EXPECT_EQ(FileText(olderFile), older);
            }
        }
        fs::permissions(m_folder, fs::perms::owner_all);
        // Back in service without a restart.
        journal.StartCommitting();
        EXPECT_TRUE(Eventually([&] { return !journal.IsFailing(); }));
        EXPECT_THAT(journal.AppendWritten({ResultPrintout("G")}), ::testing::SizeIs(1));
        expected.push_back("G");
        journal.Close();
        // The older file goes only once its printouts are in the journal, and a damaged one only
        // by being set aside.
        EXPECT_FALSE(fs::exists(olderFile));
        const CPrintJournalContents contents = ReadPrintJournal(m_file);
        EXPECT_EQ(contents.damage, "");
        EXPECT_EQ(Labels(contents.entries), expected);
        // What could not be set aside, then one run of the journal's failure.
        const std::vector<std::string> lines = Errors();
        const std::size_t runStart = errors + (damage.empty() ? 0 : 1);
        EXPECT_GT(lines.size(), runStart);
        if (lines.size() <= runStart)
            return true;
        if (!damage.empty())
        {
            EXPECT_THAT(lines[errors], HasSubstr(damage));
            EXPECT_THAT(lines[errors], HasSubstr("), and stays untouched until it can be"));
            EXPECT_THAT(lines[runStart], HasSubstr(" must first be set aside, which fails ("));
        }
        for (std::size_t n = runStart; n < lines.size(); ++n)
            EXPECT_THAT(lines[n], ::testing::StartsWith("The print journal \"" + m_file.string() +
                                                        "\" cannot be written: "));
        return true;
    }

    // How many entries of the type hold `part`.
    std::size_t Logged(int type, const std::string& part) const
    {
        std::size_t count = 0;
        for (const RecordingLogSink::Entry& entry : m_log->Entries())
            count += entry.type == type && entry.text.find(part) != std::string::npos;
        return count;
    }

    std::vector<std::string> Errors() const
    {
        std::vector<std::string> lines;
        for (const RecordingLogSink::Entry& entry : m_log->Entries())
            if (entry.type == eLogError)
                lines.push_back(entry.text);
        return lines;
    }

    // A journal of A, B, C, the done mark of B and D, with done marks appended as files before done
    // slots hold them, and the offsets where each of its entries starts, then its end.
    static std::string FiveEntries(std::vector<std::size_t>& starts)
    {
        std::string text = PrintJournalFormat::Heading;
        std::uint64_t id = 0;
        for (const char* patient : {"A", "B", "C", "-", "D"})
        {
            starts.push_back(text.size());
            text += patient == std::string("-")
                        ? PrintJournalFormat::DoneEntry(2)
                        : PrintJournalFormat::AddEntry(++id, PrintoutText(ResultPrintout(patient)));
        }
        starts.push_back(text.size());
        return text;
    }

    // Printout "A", then "B" when given, then enough done ones that the next commit writes it anew.
    static void MostlyDone(CPrintJournal& journal, bool withB)
    {
        journal.Append(ResultPrintout("A"));
        if (withB)
            journal.Append(ResultPrintout("B"));
        const std::string big(4000, 'x');
        while (journal.FileBytes() <= CPrintJournal::CompactBytes)
            journal.MarkDone(journal.Append(ResultPrintout(big)));
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_file;
    std::unique_ptr<RecordingLogSink> m_log;
};

TEST_F(PrintJournalTest, WhatIsNotDoneComesBackInOrderWithItsFieldsAndIds)
{
    {
        CPrintJournal journal(m_file);
        EXPECT_THAT(journal.Open(), IsEmpty());
        EXPECT_EQ(journal.Append(ResultPrintout("A")), 1u);
        EXPECT_EQ(journal.Append(CPrintout(CBloodTypeCertificateData(1, "Rex", {{"Owner:", "Berg\r\n"}},
                                                                     {"Main St 1"}, "lab", 0, 3))),
                  2u);
        EXPECT_EQ(journal.Append(ResultPrintout("C")), 3u);
        journal.MarkDone(1);
        // Marking twice, or what was never there, changes nothing.
        journal.MarkDone(1);
        journal.MarkDone(17);
        EXPECT_EQ(journal.LiveCount(), 2u);
        journal.Close();
    }
    CPrintJournal journal(m_file);
    const std::vector<CPrintJournal::CEntry> entries = journal.Open();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, 2u);
    EXPECT_EQ(entries[1].id, 3u);
    const CBloodTypeCertificateData* certificate = entries[0].printout.Certificate();
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(certificate->rows, (std::vector<std::pair<std::string, std::string>>{{"Owner:", "Berg\r\n"}}));
    EXPECT_EQ(certificate->language, 3);
    EXPECT_EQ(entries[1].printout.Result()->sampleId, "S\n7\\");
    // Ids go on from the last one, also past those done.
    EXPECT_EQ(journal.Append(ResultPrintout("D")), 4u);
    EXPECT_THAT(Errors(), IsEmpty());
}

// A done mark reaches the file before MarkDone returns, without a commit: a kill just after the
// print system took a job does not print it again.
TEST_F(PrintJournalTest, ADoneMarkIsInTheFileAtOnce)
{
    CPrintJournal journal(m_file);
    journal.Open();
    journal.Append(ResultPrintout("A"));
    journal.Append(ResultPrintout("B"));
    ASSERT_TRUE(journal.Commit());
    ASSERT_EQ(ReadPrintJournal(m_file).entries.size(), 2u);
    journal.MarkDone(1);
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("B"));
}

// An append is in the file when Append returns, before any commit: a killed process loses nothing
// that was handed over, whatever the print thread was doing.
TEST_F(PrintJournalTest, AnAppendIsInTheFileWhenItReturns)
{
    CPrintJournal journal(m_file);
    journal.Open();
    journal.Append(ResultPrintout("A"));
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("A"));
    // Also while the journal's own thread commits.
    journal.StartCommitting();
    for (int i = 0; i < 50; ++i)
    {
        journal.Append(ResultPrintout("B" + std::to_string(i)));
        ASSERT_EQ(ReadPrintJournal(m_file).entries.size(), std::size_t(i + 2));
    }
}

// The same journal as the previous version wrote it: "+ <id> <length> <FNV-1a of the text>" and
// "- <id>" lines.
std::string PreviousVersionJournal(const std::vector<std::string>& patients, std::uint64_t done)
{
    std::string text = "Scribent print journal 1\n";
    std::uint64_t id = 0;
    for (const std::string& patient : patients)
    {
        const std::string printout = PrintoutText(ResultPrintout(patient));
        std::uint32_t sum = 2166136261u;
        for (const char c : printout)
            sum = (sum ^ std::uint8_t(c)) * 16777619u;
        char line[80];
        std::snprintf(line, sizeof line, "+ %llu %zu %08x\n", static_cast<unsigned long long>(++id),
                      printout.size(), sum);
        text += line + printout;
        if (id == done + 1)
            text += "- " + std::to_string(done) + "\n";
    }
    return text;
}

// What a power cut or a fault may leave: an end cut short is normal and nothing is lost of what
// came before it; damage with whole entries after it sets the file aside, logged with what was
// dropped and where, and loses only the entries it touched; a damaged done mark prints its printout
// again. Either way the next start finds a whole journal of what was kept.
TEST_F(PrintJournalTest, AnEndCutShortIsNormalAndDamageLosesOnlyWhatItTouched)
{
    std::vector<std::size_t> at;
    const std::string good = FiveEntries(at);
    const std::string heading = good.substr(0, at[0]);
    // Entry C, the done mark of B, D and the end. An entry starts "\rPJ <8 digits> <kind> <id> ".
    const std::size_t entryC = at[2];
    const std::size_t doneB = at[3];
    const std::size_t entryD = at[4];
    const std::size_t end = at[5];
    const std::size_t kindOffset = 13;
    const std::size_t idOffset = 15;
    const auto edited = [&](std::size_t position, std::size_t count, const std::string& with)
    {
        std::string text = good;
        text.replace(position, count, with);
        return text;
    };
    const auto flipped = [&](std::size_t position)
    { return edited(position, 1, std::string(1, char(good[position] ^ 1))); };
    // The length of the entry at `start`, in place: "<id> <length>\n".
    const auto withLength = [&](std::size_t start, std::size_t length)
    {
        const std::size_t digits = good.find(' ', start + idOffset) + 1;
        return edited(digits, good.find('\n', digits) - digits, std::to_string(length));
    };
    const std::size_t lengthOfC = doneB - good.find('\n', entryC) - 1;
    const auto dropped = [](int entries, std::size_t from, std::size_t to)
    {
        return std::to_string(to - from) + " bytes at offset " + std::to_string(from) +
               " dropped, at least " + std::to_string(entries) + (entries == 1 ? " entry" : " entries");
    };
    // The heading and what follows it up to `to` dropped.
    const auto headingDropped = [](std::size_t to, int entries)
    {
        return std::to_string(to) + " bytes at offset 0 dropped, the heading" +
               (entries == 0
                    ? std::string()
                    : " and at least " + std::to_string(entries) + (entries == 1 ? " entry" : " entries")) +
               ": the file does not start with \"Scribent print journal 2\"";
    };
    const std::string pastTheEnd = withLength(entryC, end);
    const std::string lastPastTheEnd = withLength(entryD, end);
    // D with its done slot behind it, as this version writes it.
    const std::string withSlot = good + PrintJournalFormat::DoneSlot(4);
    const auto slotFlipped = [&](std::size_t position)
    {
        std::string text = withSlot;
        text[position] = char(text[position] ^ 1);
        return text;
    };
    // D's stated length with its first digit turned 9, the file's length unchanged: it runs past the
    // end, over the marker of D's done slot.
    const auto slotInsideDsLength = [&]
    {
        std::string text = withSlot;
        const std::size_t digit = text.find(' ', entryD + idOffset) + 1;
        EXPECT_NE(text[digit], '9');
        text[digit] = '9';
        return text;
    };
    const std::string previous = PreviousVersionJournal({"A", "B", "C", "D"}, 2);
    const struct
    {
        const char* what;
        std::string text;
        std::vector<std::string> kept;
        std::string damage;
        // Where a file with damage is set aside.
        std::string aside = ".damaged";
        // Files that starts before this one set aside there, each at the next free name.
        std::vector<std::string> earlier = {};
        // Opened while the folder takes no writes, then run on until it takes them again.
        bool readOnly = false;
        // An older version's file of waiting printouts beside it; where it is damaged, it is the
        // file set aside.
        std::string older = {};
    } cases[] = {
        {"whole", good, {"A", "C", "D"}, ""},
        {"empty", "", {}, ""},
        {"heading cut short", heading.substr(0, 5), {}, ""},
        {"last entry's line cut short", good.substr(0, entryD + 4), {"A", "C"}, ""},
        {"last entry's text cut short", good.substr(0, end - 3), {"A", "C"}, ""},
        {"zeros after the last entry", good + std::string(300, '\0'), {"A", "C", "D"}, ""},
        {"zeros in place of the last entry",
         good.substr(0, entryD) + std::string(end - entryD, '\0'),
         {"A", "C"},
         ""},
        {"last entry's heading line cut short", good.substr(0, entryD + 20), {"A", "C"}, ""},
        {"last entry cut short, the rest of its room zeros",
         good.substr(0, end - 10) + std::string(10, '\0'),
         {"A", "C"},
         ""},
        {"last entry's length past the end", lastPastTheEnd, {"A", "C"}, ""},
        // A marker inside what such a length claims is another entry's: the length is damage.
        {"last entry's length past the end over its done slot",
         slotInsideDsLength(),
         {"A", "C"},
         dropped(1, entryD, end)},
        {"last entry's length past the end over its done slot, the slot damaged",
         slotInsideDsLength().replace(end + 5, 1, "x"),
         {"A", "C"},
         dropped(2, entryD, withSlot.size())},
        {"last entry's length past the end over the start of a marker",
         lastPastTheEnd + "\rP",
         {"A", "C"},
         dropped(1, entryD, lastPastTheEnd.size() + 2)},
        // Only the bytes written count: zeros behind a marker's start leave it one.
        {"last entry's length past the end over the start of a marker, the rest of its room zeros",
         lastPastTheEnd + "\rP" + std::string(10, '\0'),
         {"A", "C"},
         dropped(1, entryD, lastPastTheEnd.size() + 12)},
        // The whole of an entry that does not check out, at the end too, is no write cut short.
        {"last entry's text changed", flipped(end - 3), {"A", "C"}, dropped(1, entryD, end)},
        {"last entry's text and the checksum of its done slot changed",
         slotFlipped(end - 3).replace(end + 5, 1, "x"),
         {"A", "C"},
         dropped(2, entryD, withSlot.size())},
        {"a few bytes after the last entry that start none",
         good + "xyz",
         {"A", "C", "D"},
         dropped(1, end, end + 3)},
        {"a tail longer than any entry",
         good + std::string(PrintJournalFormat::LargestEntryBytes + 1, 'x'),
         {"A", "C", "D"},
         dropped(1, end, end + PrintJournalFormat::LargestEntryBytes + 1)},
        {"zeros longer than any entry after the last one",
         good + std::string(PrintJournalFormat::LargestEntryBytes + 1, '\0'),
         {"A", "C", "D"},
         dropped(1, end, end + PrintJournalFormat::LargestEntryBytes + 1)},
        {"a length past the end",
         pastTheEnd,
         {"A", "D"},
         dropped(1, entryC, doneB + pastTheEnd.size() - good.size())},
        {"a length too long", withLength(entryC, lengthOfC + 1), {"A", "D"}, dropped(1, entryC, doneB)},
        {"a length too short", withLength(entryC, lengthOfC - 1), {"A", "D"}, dropped(1, entryC, doneB)},
        {"a damaged id", flipped(entryC + idOffset), {"A", "D"}, dropped(1, entryC, doneB)},
        {"a damaged kind", edited(entryC + kindOffset, 1, "-"), {"A", "D"}, dropped(1, entryC, doneB)},
        {"a damaged marker", flipped(entryC), {"A", "D"}, dropped(1, entryC, doneB)},
        {"an entry's text changed", flipped(doneB - 3), {"A", "D"}, dropped(1, entryC, doneB)},
        // Its id turned into C's: C still prints, and so does B.
        {"a damaged done mark", flipped(doneB + idOffset), {"A", "B", "C", "D"}, dropped(1, doneB, entryD)},
        // The marker of C is gone: only B is seen to start in them.
        {"sixteen bytes across two entries",
         edited(entryC - 8, 16, std::string(16, 'x')),
         {"A", "D"},
         dropped(1, at[1], doneB)},
        {"damage in two places",
         flipped(at[1] - 3).replace(doneB - 3, 1, "x"),
         {"D"},
         std::to_string(at[1] - at[0] + doneB - entryC) + " bytes in 2 places from offset " +
             std::to_string(at[0]) + " dropped, at least 2 entries"},
        // A damaged heading loses only itself; "Scribent print journal 2\n", its version at 23.
        {"the heading's first byte changed", flipped(0), {"A", "C", "D"}, headingDropped(at[0], 0)},
        {"a word of the heading changed", flipped(9), {"A", "C", "D"}, headingDropped(at[0], 0)},
        {"the heading's line end changed", flipped(24), {"A", "C", "D"}, headingDropped(at[0], 0)},
        {"the heading's version not a number", edited(23, 1, "x"), {"A", "C", "D"}, headingDropped(at[0], 0)},
        {"the heading's version an older one", edited(23, 1, "0"), {"A", "C", "D"}, headingDropped(at[0], 0)},
        {"the previous version's heading over entries of this one",
         edited(23, 1, "1"),
         {"A", "C", "D"},
         headingDropped(at[0], 0)},
        {"the heading and the first entry damaged",
         flipped(9).replace(at[0] + idOffset, 1, "x"),
         {"C", "D"},
         headingDropped(at[1], 1)},
        {"the heading cut into", edited(0, at[0], "Scribent pr"), {"A", "C", "D"}, headingDropped(11, 0)},
        {"only a damaged heading", flipped(9).substr(0, at[0]), {}, headingDropped(at[0], 0)},
        // A newer version's file is kept whole for it; a version digit damaged into a newer one
        // cannot be told from it.
        {"a newer version's heading",
         "Scribent print journal 3\n" + good.substr(at[0]),
         {},
         "was written by a newer version of the program: this version prints none of its printouts; it "
         "was set aside whole as ",
         ".newer"},
        {"a version digit damaged into a newer one",
         flipped(23),
         {},
         "was written by a newer version of the program",
         ".newer"},
        // A file set aside never replaces one set aside before.
        {"a newer version's heading after another newer one",
         "Scribent print journal 3\n" + good.substr(at[0]),
         {},
         "was written by a newer version of the program",
         ".newer",
         {"Scribent print journal 4\n" + good.substr(at[1])}},
        {"an entry's text changed after two damaged journals",
         flipped(doneB - 3),
         {"A", "D"},
         dropped(1, entryC, doneB),
         ".damaged",
         {flipped(at[1] - 3), flipped(9)}},
        {"garbage", std::string("\x7f\x45\x4c\x46\x00\x01\xff\n", 8), {}, headingDropped(8, 0)},
        {"the previous version's", previous, {"A", "C", "D"}, ""},
        {"the previous version's cut short", previous.substr(0, previous.size() - 3), {"A", "C"}, ""},
        // A file that cannot be set aside, as in a read-only folder, is never written over, cut or
        // removed: nothing is acknowledged meanwhile, and it is set aside once the folder takes writes.
        {"a newer version's heading in a read-only folder",
         "Scribent print journal 3\n" + good.substr(at[0]),
         {},
         "was written by a newer version of the program: this version prints none of its printouts; it "
         "cannot be set aside (",
         ".newer",
         {},
         true},
        {"an entry's text changed in a read-only folder",
         flipped(doneB - 3),
         {"A", "D"},
         dropped(1, entryC, doneB),
         ".damaged",
         {},
         true},
        {"a damaged older file of waiting printouts in a read-only folder",
         good,
         {"A", "C", "D"},
         "is damaged (it does not start with ",
         ".damaged",
         {},
         true,
         std::string("\x00\x01garbage\xff", 10)},
        // Its printouts are in the journal once it is written anew: only then it goes.
        {"an older file of waiting printouts in a read-only folder",
         good,
         {"A", "C", "D", "W"},
         "",
         "",
         {},
         true,
         WaitingPrintoutsText({ResultPrintout("W")})},
    };
    const std::filesystem::path olderFile = m_folder / "waiting-printouts";
    bool readOnlyLeftOut = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Nothing that another case set aside.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        // Where the file of the n-th start is set aside, from 0.
        const auto asideAt = [&](std::size_t n)
        { return m_file.string() + c.aside + (n == 0 ? "" : "." + std::to_string(n + 1)); };
        if (c.readOnly)
        {
            if (!RunsOnInAReadOnlyFolder(c.text, c.older, c.kept, c.damage))
                readOnlyLeftOut = true;
            if (readOnlyLeftOut || c.damage.empty())
                continue;
            // Set aside byte for byte, and nothing else there.
            const std::filesystem::path aside = (c.older.empty() ? m_file : olderFile).string() + c.aside;
            EXPECT_EQ(FileText(aside), c.older.empty() ? c.text : c.older);
            EXPECT_FALSE(std::filesystem::exists(aside.string() + ".2"));
            const std::vector<std::string> lines = Messages();
            EXPECT_THAT(lines, ::testing::Contains(HasSubstr(
                                   " was set aside " + std::string(c.aside == ".newer" ? "whole " : "") +
                                   "as \"" + aside.string() + "\"")));
            continue;
        }
        for (std::size_t n = 0; n < c.earlier.size(); ++n)
        {
            WriteText(m_file, c.earlier[n]);
            const std::size_t errors = Errors().size();
            CPrintJournal journal(m_file);
            journal.Open();
            ASSERT_EQ(Errors().size(), errors + 1);
            EXPECT_THAT(Errors().back(), HasSubstr(" as \"" + asideAt(n) + "\","));
        }
        WriteText(m_file, c.text);
        const std::string aside = asideAt(c.earlier.size());
        const std::size_t errors = Errors().size();
        {
            CPrintJournal journal(m_file);
            EXPECT_EQ(Labels(journal.Open()), c.kept);
        }
        if (!c.damage.empty())
        {
            // The rows after it still run: each shows a fault of its own.
            EXPECT_EQ(Errors().size(), errors + 1);
            if (Errors().size() != errors + 1)
                continue;
            EXPECT_THAT(Errors().back(), HasSubstr(c.damage));
            EXPECT_THAT(Errors().back(), HasSubstr(m_file.string()));
            EXPECT_THAT(Errors().back(), HasSubstr(" as \"" + aside + "\","));
            // What it still holds is kept; what becomes of it the print queue tells once it knows.
            if (c.aside == ".damaged")
            {
                EXPECT_THAT(
                    Errors().back(),
                    ::testing::EndsWith(", and the " + std::to_string(c.kept.size()) + " printout" +
                                        (c.kept.size() == 1 ? " it still held is kept until it prints"
                                                            : "s it still held are kept until they print")));
            }
            EXPECT_EQ(FileText(aside), c.text);
            for (std::size_t n = 0; n < c.earlier.size(); ++n)
                EXPECT_EQ(FileText(asideAt(n)), c.earlier[n]) << asideAt(n);
        }
        else
        {
            EXPECT_EQ(Errors().size(), errors);
            EXPECT_FALSE(std::filesystem::exists(DamagedFile(m_file)));
        }
        // Written anew, in this version: the next start reads the same, whole.
        EXPECT_EQ(FileText(m_file).substr(0, heading.size()), heading);
        const CPrintJournalContents again = ReadPrintJournal(m_file);
        EXPECT_EQ(again.damage, "");
        EXPECT_EQ(Labels(again.entries), c.kept);
    }
    if (readOnlyLeftOut)
        GTEST_SKIP()
            << "the rows in a read-only folder need a folder's permissions to hold for the superuser";
}

// A journal there that cannot be read (its permissions, a disk error) is no empty journal: written
// anew, it would be written over with nothing. It is kept whole and set aside, or, while its folder
// takes no writes, left untouched and nothing written, until it can be.
TEST_F(PrintJournalTest, AJournalThatCannotBeReadIsKeptWhole)
{
    namespace fs = std::filesystem;
    for (const bool folderTakesWrites : {true, false})
    {
        SCOPED_TRACE(folderTakesWrites ? "writable folder" : "read-only folder");
        StartAgainWithA();
        const std::string text = FileText(m_file);
        fs::permissions(m_file, fs::perms::none);
        if (!folderTakesWrites)
            fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
        const std::size_t errors = Errors().size();
        CPrintJournal journal(m_file);
        {
            const WithoutFileRightsOverride rights;
            if (!rights.FileRightsHold())
            {
                fs::permissions(m_folder, fs::perms::owner_all);
                GTEST_SKIP() << "a file's permissions must hold for this thread";
            }
            EXPECT_THAT(journal.Open(), IsEmpty());
            ASSERT_GT(Errors().size(), errors);
            EXPECT_THAT(Errors()[errors], HasSubstr("The print journal \"" + m_file.string() +
                                                    "\" cannot be read (Permission denied): none of its "
                                                    "printouts prints; it "));
            EXPECT_EQ(journal.IsFailing(), !folderTakesWrites);
            EXPECT_EQ(journal.AppendWritten({ResultPrintout("B")}).empty(), !folderTakesWrites);
            if (!folderTakesWrites)
            {
                EXPECT_FALSE(journal.Commit());
                EXPECT_TRUE(fs::exists(m_file));
                EXPECT_FALSE(fs::exists(m_file.string() + ".unreadable"));
                fs::permissions(m_folder, fs::perms::owner_all);
                EXPECT_TRUE(journal.Commit());
                EXPECT_THAT(journal.AppendWritten({ResultPrintout("B")}), ::testing::SizeIs(1));
            }
        }
        journal.Close();
        const fs::path aside = m_file.string() + ".unreadable";
        fs::permissions(aside, fs::perms::owner_read);
        EXPECT_EQ(FileText(aside), text);
        EXPECT_EQ(Labels(ReadPrintJournal(m_file).entries), std::vector<std::string>{"B"});
        const std::string setAside = "was set aside whole as \"" + aside.string() + "\"";
        if (folderTakesWrites)
        {
            EXPECT_THAT(Errors()[errors], HasSubstr(setAside));
        }
        else
        {
            EXPECT_THAT(Errors()[errors],
                        HasSubstr("cannot be set aside (Permission denied), and stays untouched"));
            EXPECT_THAT(Messages(), ::testing::Contains(HasSubstr(setAside)));
        }
    }
}

// Something else in the journal's place cannot be read as a journal is: it is never opened so that
// the start waits (a FIFO without a writer), but set aside whole as a journal that cannot be read,
// and a journal is written anew.
TEST_F(PrintJournalTest, SomethingElseInItsPlaceIsSetAsideWholeAndNeverWaitedOn)
{
    namespace fs = std::filesystem;
    for (const CNoRegularFile& kind : NoRegularFiles())
    {
        SCOPED_TRACE(kind.name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        ASSERT_TRUE(kind.make(m_file));
        const std::size_t errors = Errors().size();
        CPrintJournal journal(m_file);
        EXPECT_THAT(UnlessHung("the journal's open", [&] { return journal.Open(); }), IsEmpty());
        const fs::path aside = m_file.string() + ".unreadable";
        ASSERT_GT(Errors().size(), errors);
        EXPECT_EQ(Errors()[errors], "The print journal \"" + m_file.string() +
                                        "\" cannot be read (it is no regular file but " + kind.name +
                                        "): none of its printouts prints; it was set aside whole as \"" +
                                        aside.string() + "\"");
        EXPECT_EQ(fs::status(aside).type(), kind.type);
        EXPECT_FALSE(journal.IsFailing());
        EXPECT_THAT(journal.AppendWritten({ResultPrintout("A")}), ::testing::SizeIs(1));
        journal.Close();
        EXPECT_EQ(Labels(ReadPrintJournal(m_file).entries), std::vector<std::string>{"A"});
    }
}

// Something else in the place of the file the journal is written anew in (print-journal.new) is
// never opened so that the start waits: it is told, set aside whole as the journal's own would be,
// and the journal is written, with every printout it held. (A folder there stays: see
// ARewriteThatCannotWriteLeavesTheOldFileInUse.)
TEST_F(PrintJournalTest, SomethingElseInItsRewriteFilesPlaceIsSetAsideAndNeverWaitedOn)
{
    namespace fs = std::filesystem;
    const fs::path partial = m_file.string() + ".new";
    const fs::path aside = partial.string() + ".unreadable";
    for (const CNoRegularFile& kind : NoRegularFiles())
    {
        if (kind.type == fs::file_type::directory)
            continue;
        SCOPED_TRACE(kind.name);
        StartAgainWithA();
        ASSERT_TRUE(kind.make(partial));
        const std::size_t errors = Errors().size();
        CPrintJournal journal(m_file);
        EXPECT_THAT(Labels(UnlessHung("the journal's open", [&] { return journal.Open(); })),
                    ElementsAre("A"));
        ASSERT_GT(Errors().size(), errors);
        EXPECT_EQ(Errors()[errors], "The print journal's rewrite file \"" + partial.string() +
                                        "\" cannot be written (it is no regular file but " + kind.name +
                                        "): it was set aside whole as \"" + aside.string() + "\"");
        EXPECT_EQ(Errors().size(), errors + 1);
        EXPECT_EQ(fs::status(aside).type(), kind.type);
        EXPECT_FALSE(fs::exists(fs::symlink_status(partial)));
        EXPECT_FALSE(journal.IsFailing());
        EXPECT_THAT(journal.AppendWritten({ResultPrintout("B")}), ::testing::SizeIs(1));
        journal.Close();
        EXPECT_EQ(Labels(ReadPrintJournal(m_file).entries), (std::vector<std::string>{"A", "B"}));
    }
}

// A done mark is written over the slot its entry left for it. One that a power cut wrote only in
// part, each byte the slot's or the mark's, is no mark and no damage: its printout prints again, and
// nothing else is lost. A slot damaged otherwise is damage as any other.
TEST_F(PrintJournalTest, ADoneMarkWrittenInPartLetsItsPrintoutPrintAgainAndLosesNothingElse)
{
    {
        CPrintJournal journal(m_file);
        journal.Open();
        for (const char* patient : {"A", "B", "C"})
            journal.Append(ResultPrintout(patient));
        journal.Close();
    }
    const std::string blank = FileText(m_file);
    const std::string mark = PrintJournalFormat::DoneEntry(2);
    const std::size_t slotAt =
        blank.find(PrintJournalFormat::AddEntry(2, PrintoutText(ResultPrintout("B")))) +
        PrintJournalFormat::AddEntry(2, PrintoutText(ResultPrintout("B"))).size();
    ASSERT_EQ(blank.substr(slotAt, mark.size()), PrintJournalFormat::DoneSlot(2));
    // The mark's bytes from `from` to `to` written over the slot.
    const auto written = [&](std::size_t from, std::size_t to)
    {
        std::string text = blank;
        text.replace(slotAt + from, to - from, mark.substr(from, to - from));
        return text;
    };
    struct Case
    {
        std::string what;
        std::string text;
        std::vector<std::string> kept;
        bool damaged = false;
    };
    std::vector<Case> cases = {
        {"the slot blank", blank, {"A", "B", "C"}},
        {"the whole mark", written(0, mark.size()), {"A", "C"}},
        {"its checksum only", written(4, 12), {"A", "B", "C"}},
        {"its id only", written(15, 16), {"A", "B", "C"}},
        {"all but its first checksum digit", written(5, mark.size()), {"A", "B", "C"}},
        {"a slot with a damaged marker",
         written(0, mark.size()).replace(slotAt, 1, "x"),
         {"A", "B", "C"},
         true},
        {"a slot with a damaged line end",
         written(0, 8).replace(slotAt + mark.size() - 1, 1, "x"),
         {"A", "B", "C"},
         true},
    };
    // Written from its start, as a write cut short leaves it: a mark once its bytes that differ from
    // the slot's are all written.
    for (std::size_t bytes = 1; bytes < mark.size(); ++bytes)
        cases.push_back({"its first " + std::to_string(bytes) + " bytes", written(0, bytes),
                         written(0, bytes) == written(0, mark.size())
                             ? std::vector<std::string>{"A", "C"}
                             : std::vector<std::string>{"A", "B", "C"}});
    // The same in the file's last entry.
    std::string lastTorn = blank;
    lastTorn.replace(blank.size() - mark.size(), 8, PrintJournalFormat::DoneEntry(3).substr(0, 8));
    cases.push_back({"the last entry's first 8 bytes", lastTorn, {"A", "B", "C"}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteText(m_file, c.text);
        std::filesystem::remove(DamagedFile(m_file));
        const std::size_t errors = Errors().size();
        {
            CPrintJournal journal(m_file);
            EXPECT_EQ(Labels(journal.Open()), c.kept);
        }
        EXPECT_EQ(Errors().size(), errors + (c.damaged ? 1 : 0));
        EXPECT_EQ(std::filesystem::exists(DamagedFile(m_file)), c.damaged);
        EXPECT_EQ(Labels(ReadPrintJournal(m_file).entries), c.kept);
    }
}

// Marking a printout done takes no new room: on a disk that takes no byte more, every printout the
// print system took is marked done, also after a result was refused, and also in a file that could
// not be written anew at start.
TEST_F(PrintJournalTest, ADoneMarkNeedsNoNewRoom)
{
    {
        CPrintJournal journal(m_file);
        journal.Open();
        for (const char* patient : {"A", "B", "C", "D"})
            journal.Append(ResultPrintout(patient));
        ASSERT_TRUE(journal.Commit());
        const std::uintmax_t size = std::filesystem::file_size(m_file);
        FileSizeLimit limit(size);
        journal.MarkDone(1);
        EXPECT_THAT(journal.AppendWritten({ResultPrintout("E")}), IsEmpty());
        journal.MarkDone(3);
        EXPECT_EQ(std::filesystem::file_size(m_file), size);
        EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("B", "D"));
        // What is done makes room for what comes: the next commit writes the file anew without it.
        EXPECT_TRUE(journal.Commit());
        EXPECT_LT(std::filesystem::file_size(m_file), size);
        journal.Close();
    }
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("B", "D"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], HasSubstr("cannot be written"));

    // A start that cannot write the file anew, as on a full disk, marks done in the file it read.
    const std::filesystem::path blocker = m_file.string() + ".new";
    std::filesystem::create_directories(blocker / "in-the-way");
    CPrintJournal journal(m_file);
    EXPECT_THAT(Labels(journal.Open()), ElementsAre("B", "D"));
    EXPECT_TRUE(journal.IsFailing());
    journal.MarkDone(4);
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("B"));
    journal.Close();
    EXPECT_EQ(ReadPrintJournal(m_file).damage, "");
}

// A journal that mostly holds done entries is written anew with what lives, so a day of printing
// does not grow it without end; what lives and what is appended meanwhile stay.
TEST_F(PrintJournalTest, ItIsWrittenAnewWhenItHoldsMostlyDoneEntries)
{
    CPrintJournal journal(m_file);
    journal.Open();
    const std::string big(4000, 'x');
    std::uint64_t id = 0;
    for (int i = 0; i < 1000; ++i)
    {
        id = journal.Append(ResultPrintout(big + std::to_string(i)));
        if (i % 100 != 0)
            journal.MarkDone(id);
        if (i % 10 == 9)
        {
            ASSERT_TRUE(journal.Commit());
        }
        ASSERT_LE(journal.FileBytes(), 2 * CPrintJournal::CompactBytes + 2 * 10 * (big.size() + 200));
    }
    journal.Append(ResultPrintout("last"));
    ASSERT_TRUE(journal.Commit());
    EXPECT_LT(std::filesystem::file_size(m_file), 2 * CPrintJournal::CompactBytes);
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; i += 100)
        expected.push_back(big + std::to_string(i));
    expected.push_back("last");
    EXPECT_EQ(Labels(ReadPrintJournal(m_file).entries), expected);
    EXPECT_FALSE(std::filesystem::exists(m_file.string() + ".new"));
}

// A disk that takes only part of a write: logged once, and the journal is written whole again,
// with everything, once it takes writes again; a partial entry in its middle never stays.
TEST_F(PrintJournalTest, AWriteTheDiskRefusesIsLoggedOnceAndTheJournalIsWrittenWholeLater)
{
    CPrintJournal journal(m_file);
    journal.Open();
    journal.Append(ResultPrintout("A"));
    ASSERT_TRUE(journal.Commit());
    {
        FileSizeLimit limit(std::filesystem::file_size(m_file) + 100);
        journal.Append(ResultPrintout("B" + std::string(1000, 'b')));
        EXPECT_FALSE(journal.Commit());
        journal.Append(ResultPrintout("C"));
        journal.MarkDone(1);
        EXPECT_FALSE(journal.Commit());
        EXPECT_TRUE(journal.IsFailing());
    }
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], HasSubstr("cannot be written"));
    ASSERT_TRUE(journal.Commit());
    EXPECT_FALSE(journal.IsFailing());
    const CPrintJournalContents contents = ReadPrintJournal(m_file);
    EXPECT_EQ(contents.damage, "");
    EXPECT_EQ(Labels(contents.entries), (std::vector<std::string>{"B" + std::string(1000, 'b'), "C"}));
}

// A journal that could not be written is written again by its own thread once the disk takes it,
// from what it holds in memory, without waiting for the next hand-over; the log holds one run.
TEST_F(PrintJournalTest, ItsThreadWritesAFailedJournalAgainWithoutANewAppend)
{
    CPrintJournal journal(m_file);
    journal.Open();
    journal.StartCommitting();
    journal.Append(ResultPrintout("A"));
    {
        FileSizeLimit limit(std::filesystem::file_size(m_file) + 100);
        journal.Append(ResultPrintout("B" + std::string(1000, 'b')));
        EXPECT_TRUE(journal.IsFailing());
        // The thread's commits fail under the limit as well. Of two that end from now on the second
        // began after the append, whatever the first did: they run one at a time.
        const std::size_t commits = journal.CommitCount();
        EXPECT_TRUE(Eventually([&] { return journal.CommitCount() >= commits + 2; }));
        EXPECT_TRUE(journal.IsFailing());
    }
    EXPECT_TRUE(Eventually([&] { return !journal.IsFailing(); }));
    const CPrintJournalContents contents = ReadPrintJournal(m_file);
    EXPECT_EQ(contents.damage, "");
    EXPECT_EQ(Labels(contents.entries), (std::vector<std::string>{"A", "B" + std::string(1000, 'b')}));
    const std::vector<RecordingLogSink::Entry> entries = m_log->Entries();
    ASSERT_GE(entries.size(), 2u);
    for (const RecordingLogSink::Entry& entry : entries)
        EXPECT_THAT(entry.text, HasSubstr("The print journal \"" + m_file.string() + "\" "));
    EXPECT_EQ(entries.front().type, eLogError);
    EXPECT_THAT(entries.front().text, HasSubstr("cannot be written: "));
    EXPECT_EQ(entries.back().type, eLogMessage);
    EXPECT_EQ(entries.back().text, "The print journal \"" + m_file.string() + "\" is written again");
}

// A write or sync the disk refuses otherwise than for want of room (turned read-only, failing) may
// have left anything in the file, and the next mark may fail alike: from it on the journal tells
// that it takes no done marks, also while commits go on failing, until it is written anew. A full
// disk takes marks in their slots. What the journal holds stays kept either way.
TEST_F(PrintJournalTest, AWriteRefusedButForAFullDiskTakesDoneMarksAwayUntilTheJournalIsWrittenAnew)
{
    enum class eWrite
    {
        Append,
        KeptAppend,
        Sync,
    };
    struct Case
    {
        std::string what;
        eWrite write;
        int error;
    };
    std::vector<Case> cases;
    for (const int error : {EROFS, EIO, ENOSPC})
    {
        const std::string name = std::string(" (") + std::strerror(error) + ")";
        cases.push_back({"an append" + name, eWrite::Append, error});
        cases.push_back({"a kept result's append" + name, eWrite::KeptAppend, error});
        // A full disk has taken the bytes a sync finds.
        if (error != ENOSPC)
            cases.push_back({"a commit's sync" + name, eWrite::Sync, error});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        const bool full = c.error == ENOSPC;
        std::vector<std::string> kept = {"A", "B"};
        {
            CPrintJournal journal(m_file);
            journal.Open();
            journal.Append(ResultPrintout("A"));
            ASSERT_TRUE(journal.Commit());
            journal.Append(ResultPrintout("B"));
            {
                const CAppendFileFault fault(c.error);
                switch (c.write)
                {
                case eWrite::Append:
                    journal.Append(ResultPrintout("C"));
                    kept.push_back("C");
                    break;
                case eWrite::KeptAppend:
                    EXPECT_THAT(journal.AppendWritten({ResultPrintout("C")}), IsEmpty());
                    break;
                case eWrite::Sync:
                    EXPECT_FALSE(journal.Commit());
                    break;
                }
                EXPECT_TRUE(journal.IsFailing());
                EXPECT_EQ(journal.GetFailure(), std::strerror(c.error));
                EXPECT_EQ(journal.TakesDoneMarks(), full);
                journal.Commit();
                EXPECT_EQ(journal.TakesDoneMarks(), full);
                EXPECT_THAT(journal.AppendWritten({ResultPrintout("refused")}), IsEmpty());
                EXPECT_EQ(journal.TakesDoneMarks(), full);
            }
            // Written anew: marks reach the file again, as results do.
            ASSERT_TRUE(journal.Commit());
            EXPECT_TRUE(journal.TakesDoneMarks());
            EXPECT_FALSE(journal.IsFailing());
            EXPECT_THAT(journal.AppendWritten({ResultPrintout("D")}), ::testing::SizeIs(1));
            kept.push_back("D");
            journal.MarkDone(1);
            kept.erase(kept.begin());
            journal.Close();
        }
        CPrintJournal again(m_file);
        EXPECT_EQ(Labels(again.Open()), kept);
    }
}

// Appends and done marks made while the file is written anew wait for none of it: they reach the
// old file at once, and follow into the new one, which then holds everything.
TEST_F(PrintJournalTest, AppendsAndDoneMarksDoNotWaitForARewriteAndFollowIntoTheNewFile)
{
    CHeldRewriteJournal journal(m_file);
    journal.Open();
    MostlyDone(journal, true);
    journal.HoldTheNextRewrite();
    std::atomic<bool> committed{false};
    std::thread commit([&] { committed = journal.Commit(); });
    ASSERT_TRUE(Eventually([&] { return journal.Held(); }));
    std::atomic<bool> handedOver{false};
    std::thread handOver(
        [&]
        {
            journal.Append(ResultPrintout("C"));
            journal.MarkDone(2);
            handedOver = true;
        });
    const bool handedOverMeanwhile = Eventually([&] { return handedOver.load(); });
    EXPECT_TRUE(handedOverMeanwhile) << "an append waited for the rewrite";
    if (handedOverMeanwhile)
    {
        EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("A", "C"));
    }
    journal.Release();
    handOver.join();
    commit.join();
    EXPECT_TRUE(committed);
    EXPECT_LT(std::filesystem::file_size(m_file), CPrintJournal::CompactBytes / 10);
    EXPECT_FALSE(std::filesystem::exists(m_file.string() + ".new"));
    // Written at once into the new file, too.
    journal.Append(ResultPrintout("D"));
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("A", "C", "D"));
    journal.Close();
    CPrintJournal again(m_file);
    EXPECT_THAT(Labels(again.Open()), ElementsAre("A", "C", "D"));
    EXPECT_THAT(Errors(), IsEmpty());
}

// A done mark and a refused append whose writes fail while a rewrite runs reach neither file: that
// rewrite leaves the old file, and the next one writes what lives, without either printout.
TEST_F(PrintJournalTest, WritesThatFailDuringARewriteLeaveNeitherFileWithWhatTheyUndid)
{
    CHeldRewriteJournal journal(m_file);
    journal.Open();
    MostlyDone(journal, true);
    journal.HoldTheNextRewrite();
    std::atomic<bool> committed{true};
    std::thread commit([&] { committed = journal.Commit(); });
    ASSERT_TRUE(Eventually([&] { return journal.Held(); }));
    {
        FileSizeLimit limit(std::filesystem::file_size(m_file));
        journal.MarkDone(1);
        EXPECT_THAT(journal.AppendWritten({ResultPrintout("C")}), IsEmpty());
        EXPECT_TRUE(journal.IsFailing());
    }
    journal.Release();
    commit.join();
    EXPECT_FALSE(committed);
    EXPECT_TRUE(journal.IsFailing());
    ASSERT_TRUE(journal.Commit());
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("B"));
    EXPECT_THAT(journal.AppendWritten({ResultPrintout("D")}), ::testing::SizeIs(1));
    journal.Close();
    CPrintJournal again(m_file);
    EXPECT_THAT(Labels(again.Open()), ElementsAre("B", "D"));
}

// A rewrite that cannot write its new file leaves the old one whole and in use: appends and done
// marks still reach it at once. Logged once; a later commit writes it anew.
TEST_F(PrintJournalTest, ARewriteThatCannotWriteLeavesTheOldFileInUse)
{
    CPrintJournal journal(m_file);
    journal.Open();
    MostlyDone(journal, false);
    // A folder in the new file's place, which the rewrite cannot remove.
    const std::filesystem::path blocker = m_file.string() + ".new";
    std::filesystem::create_directories(blocker / "in-the-way");
    EXPECT_FALSE(journal.Commit());
    journal.Append(ResultPrintout("B"));
    journal.MarkDone(1);
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("B"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], HasSubstr("cannot be written: it is no regular file but a folder"));

    std::filesystem::remove_all(blocker);
    EXPECT_TRUE(journal.Commit());
    EXPECT_LT(std::filesystem::file_size(m_file), CPrintJournal::CompactBytes / 10);
    EXPECT_THAT(Labels(ReadPrintJournal(m_file).entries), ElementsAre("B"));
    EXPECT_EQ(Errors().size(), 1u);
}
} // namespace

namespace
{
// What a user or a clean-up tool does to the journal's folder while the program runs; the place
// keeper's answer stands for the profile's lock beside it.
struct JournalPlaceCase
{
    const char* name;
    void (*change)(const std::filesystem::path& folder);
    // The folder's parent takes no writes until the journal is to be put back.
    bool parentReadOnly;
    // Why the lock is not held in the new place, until it is.
    const char* lockRefusal;
};

std::filesystem::path MovedJournalFolder(const std::filesystem::path& folder)
{
    return folder.string() + ".moved";
}

const JournalPlaceCase JournalPlaceCases[] = {
    {"moved",
     [](const std::filesystem::path& folder) { std::filesystem::rename(folder, MovedJournalFolder(folder)); },
     false, nullptr},
    {"replaced by an empty folder",
     [](const std::filesystem::path& folder)
     {
         std::filesystem::rename(folder, MovedJournalFolder(folder));
         std::filesystem::create_directory(folder);
     },
     false, nullptr},
    {"removed", [](const std::filesystem::path& folder) { std::filesystem::remove_all(folder); }, false,
     nullptr},
    {"the file alone removed",
     [](const std::filesystem::path& folder) { std::filesystem::remove(folder / "print-journal"); }, false,
     nullptr},
    {"removed, its parent read-only",
     [](const std::filesystem::path& folder) { std::filesystem::remove_all(folder); }, true, nullptr},
    {"replaced, the lock there another copy's",
     [](const std::filesystem::path& folder)
     {
         std::filesystem::rename(folder, MovedJournalFolder(folder));
         std::filesystem::create_directory(folder);
     },
     false, "another copy (process 7) holds the lock file"},
};

// Results acknowledged before the look and after it: told once, refused until the journal is in its
// place again, written anew there from memory, so that what the next start reads is what lives,
// and the end counts what that file holds.
TEST_F(PrintJournalTest, AJournalWhoseFolderWentIsWrittenAnewInItsPlace)
{
    namespace fs = std::filesystem;
    for (const JournalPlaceCase& c : JournalPlaceCases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t errorsBefore = Errors().size();
        const fs::path folder = m_folder / "state";
        const fs::path file = folder / "print-journal";
        const std::size_t backBefore = Logged(eLogMessage, "are back in their place");
        fs::create_directories(folder);
        std::string lockRefusal;
        CPrintJournal journal(file);
        journal.SetPlaceKeeper([&] { return lockRefusal; });
        journal.Open();
        const std::vector<std::uint64_t> ids =
            journal.AppendWritten({ResultPrintout("A"), ResultPrintout("B"), ResultPrintout("C")});
        ASSERT_EQ(ids.size(), 3u);
        journal.MarkDone(ids[0]);
        ASSERT_TRUE(journal.Commit());
        EXPECT_FALSE(journal.LookAtItsPlace());

        c.change(folder);
        // Before the look it still goes where the file went.
        EXPECT_THAT(journal.AppendWritten({ResultPrintout("D")}), ::testing::SizeIs(1));
        lockRefusal = c.lockRefusal ? c.lockRefusal : "";
        bool putBack = true;
        {
            const WithoutFileRightsOverride rights;
            if (c.parentReadOnly && rights.FileRightsHold())
                fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
            EXPECT_TRUE(journal.LookAtItsPlace());
            EXPECT_THAT(journal.AppendWritten({ResultPrintout("refused")}), IsEmpty());
            if (c.lockRefusal || (c.parentReadOnly && rights.FileRightsHold()))
            {
                // Told why, results refused, and nothing written where another copy or nobody holds it.
                EXPECT_FALSE(journal.Commit());
                EXPECT_TRUE(journal.IsFailing());
                EXPECT_THAT(journal.GetFailure(), HasSubstr(c.lockRefusal ? c.lockRefusal : "No such file"));
                EXPECT_TRUE(journal.LookAtItsPlace());
                EXPECT_FALSE(journal.Commit());
                EXPECT_THAT(journal.AppendWritten({ResultPrintout("refused")}), IsEmpty());
                EXPECT_FALSE(fs::exists(file));
                putBack = false;
            }
            fs::permissions(m_folder, fs::perms::owner_all);
        }
        lockRefusal.clear();
        if (!putBack)
        {
            EXPECT_TRUE(journal.LookAtItsPlace());
        }
        ASSERT_TRUE(journal.Commit()) << journal.GetFailure();
        EXPECT_FALSE(journal.IsFailing());
        // Said once, by the look that finds it taking results in its place again, with what it holds.
        const std::string back =
            "The print journal \"" + file.string() +
            "\" and the profile's lock are back in their place with the 3 printouts that "
            "wait: analyzers are answered again";
        EXPECT_EQ(Logged(eLogMessage, back), backBefore);
        EXPECT_FALSE(journal.LookAtItsPlace());
        EXPECT_FALSE(journal.LookAtItsPlace());
        EXPECT_EQ(Logged(eLogMessage, back), backBefore + 1);
        EXPECT_THAT(Labels(ReadPrintJournal(file).entries), ElementsAre("B", "C", "D"));
        // In service there again: done marks and results reach the file the next start reads.
        journal.MarkDone(ids[1]);
        EXPECT_THAT(journal.AppendWritten({ResultPrintout("E")}), ::testing::SizeIs(1));
        journal.Close();
        EXPECT_EQ(journal.KeptForTheNextStart().size(), 3u);
        EXPECT_THAT(Labels(ReadPrintJournal(file).entries), ElementsAre("C", "D", "E"));

        std::size_t told = 0;
        const std::vector<std::string> errors = Errors();
        for (auto line = errors.begin() + std::ptrdiff_t(errorsBefore); line != errors.end(); ++line)
            told += line->find("was moved, replaced or removed while the program ran") != std::string::npos;
        EXPECT_EQ(told, 1u);
        fs::remove_all(folder);
        fs::remove_all(MovedJournalFolder(folder));
    }
}

// Both lines count what waits as every other line does: none, the one, or how many.
TEST_F(PrintJournalTest, TheLinesOfAJournalThatWentAndCameBackCountWhatWaits)
{
    namespace fs = std::filesystem;
    const fs::path folder = m_folder / "state";
    const fs::path file = folder / "print-journal";
    const struct
    {
        int waiting;
        const char* counted;
    } cases[] = {
        {0, "no printout waiting"}, {1, "the printout that waits"}, {2, "the 2 printouts that wait"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.counted);
        fs::create_directories(folder);
        CPrintJournal journal(file);
        journal.Open();
        for (int i = 0; i < c.waiting; ++i)
            journal.Append(ResultPrintout("P" + std::to_string(i)));
        fs::remove_all(folder);
        EXPECT_TRUE(journal.LookAtItsPlace());
        ASSERT_TRUE(journal.Commit()) << journal.GetFailure();
        EXPECT_FALSE(journal.LookAtItsPlace());
        const std::string named = "The print journal \"" + file.string() + "\"";
        EXPECT_EQ(
            Logged(eLogError, named +
                                  " was moved, replaced or removed while the program ran: it is written "
                                  "anew in its place with " +
                                  std::string(c.counted) + "; until it is"),
            1u);
        EXPECT_EQ(Logged(eLogMessage, named + " and the profile's lock are back in their place with " +
                                          std::string(c.counted) + ": analyzers are answered again"),
                  1u);
        journal.Close();
        fs::remove_all(folder);
    }
}

// A program that ends before its journal is back in place names the file that holds what it counts:
// where its folder went, or none where it went nowhere. The next start at its path finds nothing of it.
TEST_F(PrintJournalTest, AJournalNotBackInPlaceAtTheEndNamesWhereItsPrintoutsAreKept)
{
    const std::filesystem::path folder = m_folder / "state";
    const std::filesystem::path file = folder / "print-journal";
    const std::filesystem::path moved = MovedJournalFolder(folder) / "print-journal";
    for (const bool removed : {false, true})
    {
        SCOPED_TRACE(removed ? "removed" : "moved");
        const std::size_t errorsBefore = Errors().size();
        std::filesystem::create_directories(folder);
        std::string lockRefusal;
        CPrintJournal journal(file);
        journal.SetPlaceKeeper([&] { return lockRefusal; });
        journal.Open();
        ASSERT_THAT(journal.AppendWritten({ResultPrintout("A")}), ::testing::SizeIs(1));
        std::filesystem::rename(folder, MovedJournalFolder(folder));
        std::filesystem::create_directory(folder);
        // Another copy's journal there.
        WriteText(file, FileText(moved));
        if (removed)
            std::filesystem::remove_all(MovedJournalFolder(folder));
        lockRefusal = "another copy (process 7) holds the lock file";
        journal.Close();
        EXPECT_EQ(journal.KeptForTheNextStart().size(), removed ? 0u : 1u);
        EXPECT_EQ(journal.KeptIn(), removed ? std::filesystem::path() : moved);
        EXPECT_EQ(Errors().size(), errorsBefore + 2);
        EXPECT_EQ(Logged(eLogMessage, "are back in their place"), 0u);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(MovedJournalFolder(folder));
    }
    // Moved away before the last commit, with the lock back: the end puts it back first.
    CPrintJournal other(file);
    other.SetPlaceKeeper([] { return std::string(); });
    std::filesystem::create_directories(folder);
    other.Open();
    ASSERT_THAT(other.AppendWritten({ResultPrintout("B")}), ::testing::SizeIs(1));
    std::filesystem::remove_all(folder);
    other.Close();
    EXPECT_EQ(other.KeptForTheNextStart().size(), 1u);
    EXPECT_EQ(other.KeptIn(), file);
    EXPECT_THAT(Labels(ReadPrintJournal(file).entries), ElementsAre("B"));
}
} // namespace
