// The whole program under a file-size limit while the printer refuses jobs, as on a full disk during
// a printer outage: once the print journal cannot keep what it is handed, analyzers are answered
// "not ready" and keep their results; with the limit lifted the journal is written again by itself
// and results are taken again; after a restart every acknowledged result prints once, and no other.
// So too for analyzers that send while the journal fills: a result is acknowledged only once its
// journal entry is written in full.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"
#include "tests/tools/SmallDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// As a shell's `ulimit -f 32` sets it: the journal fills with a few hundred results, fewer jobs than
// the scheduler keeps, while the log stays below it.
constexpr rlim_t JournalFileLimit = 32 * 1024;

class JournalTest : public LabProgramTest
{
protected:
    // Starts the program again, lets it print what its journal keeps and ends it; each acknowledged
    // result must print once. How many results printed in all.
    std::size_t PrintsEachOnceAfterARestart(const std::vector<std::string>& acknowledged)
    {
        if (!program.Start() || !program.WaitUntilReady())
        {
            ADD_FAILURE() << "the program did not start again";
            return 0;
        }
        EXPECT_TRUE(PrintsAllKept()) << ReadPrintJournal(Journal()).entries.size() << " left";
        End();
        return ExpectEachPrintedOnce(acknowledged);
    }

    // Each printed once so far; how many printed in all.
    std::size_t ExpectEachPrintedOnce(const std::vector<std::string>& acknowledged)
    {
        const std::map<std::string, int> printed = PrintedPatients(acknowledged);
        for (const std::string& id : acknowledged)
        {
            const auto found = printed.find(id);
            EXPECT_TRUE(found != printed.end() && found->second == 1)
                << id << " printed " << (found == printed.end() ? 0 : found->second) << " times";
        }
        return printed.size();
    }

    // Ten results for patients <prefix>1 ... <prefix>10, sent while the printer refuses jobs, kept
    // in the journal by a run that ends; the printer takes jobs again.
    std::vector<std::string> TenKeptWhileThePrinterRefused(const std::string& prefix)
    {
        std::vector<std::string> patients;
        for (int i = 1; i <= 10; ++i)
            patients.push_back(prefix + std::to_string(i));
        EXPECT_TRUE(Cups().Admin({"cupsreject", "lab"}));
        EXPECT_TRUE(program.Start());
        AnalyzerSimulator analyzer;
        EXPECT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));
        for (const std::string& patient : patients)
            EXPECT_TRUE(analyzer.SendMessage(ExampleRecordsFor(patient)));
        analyzer.Disconnect();
        End();
        EXPECT_EQ(ReadPrintJournal(Journal()).entries.size(), patients.size());
        EXPECT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
        return patients;
    }
};

// What the program's end said it keeps for the next start, from its standard error: the log file may
// be on a disk that took nothing more.
std::size_t SaidKept(const std::string& errors)
{
    std::smatch kept;
    return std::regex_search(errors, kept, std::regex(R"(Printouts kept for the next start: (\d+))"))
               ? std::stoul(kept[1].str())
               : 0;
}

using JournalRefusalTest = JournalTest;

TEST_F(JournalRefusalTest, WhatTheJournalCannotKeepIsNeverAcknowledgedAndTheRestPrintsOnce)
{
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    program.SetSoftLimit(RLIMIT_FSIZE, JournalFileLimit);
    ASSERT_TRUE(program.Start());
    AnalyzerSimulator analyzer;
    ASSERT_TRUE(Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }));

    // Patients F1, F2, ... in turn, each sent until the program takes it, as an analyzer does.
    std::vector<std::string> acknowledged;
    int refusals = 0;
    int patient = 1;
    const auto send = [&]
    {
        const std::string id = "F" + std::to_string(patient);
        const AnalyzerSimulator::Delivery delivery =
            analyzer.Deliver(ExampleRecordsFor(id, "S" + std::to_string(patient)));
        if (delivery == AnalyzerSimulator::Delivery::Acknowledged)
        {
            acknowledged.push_back(id);
            ++patient;
        }
        else if (delivery != AnalyzerSimulator::Delivery::Lost)
        {
            ++refusals;
        }
        return delivery;
    };
    while (refusals < 5 && patient <= 1000)
        ASSERT_NE(send(), AnalyzerSimulator::Delivery::Lost) << "patient " << patient;
    ASSERT_EQ(refusals, 5) << "the journal never filled";
    // Link requests are answered not ready until the journal's thread has committed after the
    // refusal; then they are taken again, and the result is still refused, at its last frame: the
    // file has no room for it, and the commit did not end the run in the log.
    AnalyzerSimulator::Delivery afterCommit = AnalyzerSimulator::Delivery::NotReady;
    EXPECT_TRUE(Eventually(
        [&]
        {
            afterCommit = send();
            return afterCommit != AnalyzerSimulator::Delivery::NotReady;
        }));
    EXPECT_EQ(afterCommit, AnalyzerSimulator::Delivery::Refused);
    const std::string failing = FileText(LogFile());
    EXPECT_EQ(TimesIn(failing, "analyzers are answered not ready"), 1u) << failing;

    // Without a new result the journal is written again, with everything acknowledged, and the
    // patient refused is taken then.
    ASSERT_TRUE(program.ChangeSoftLimit(RLIMIT_FSIZE, RLIM_INFINITY));
    EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.size() == acknowledged.size(); }))
        << ReadPrintJournal(Journal()).entries.size() << " of " << acknowledged.size() << " on disk";
    const int refused = patient;
    EXPECT_TRUE(Eventually([&] { return send() == AnalyzerSimulator::Delivery::Acknowledged; }));
    EXPECT_EQ(acknowledged.back(), "F" + std::to_string(refused));
    for (int more = 0; more < 3; ++more)
        EXPECT_EQ(send(), AnalyzerSimulator::Delivery::Acknowledged);
    const std::string log = FileText(LogFile());
    EXPECT_EQ(TimesIn(log, "analyzers are answered not ready"), 1u) << log;
    EXPECT_EQ(TimesIn(log, "print-journal\" is written again"), 1u) << log;
    analyzer.Disconnect();
    End();

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    EXPECT_EQ(PrintsEachOnceAfterARestart(acknowledged), acknowledged.size())
        << "printed what was never acknowledged";
}

// Analyzers that each send results, one patient after another, until the program has refused them
// a few times, as analyzers do while a disk fills; refusals count once CountRefusals was called.
class Fillers
{
public:
    static constexpr int RefusalsEach = 3;

    Fillers(std::uint16_t port, int analyzers, std::chrono::milliseconds pause, bool counting = true)
        : m_counting(counting)
    {
        for (int a = 1; a <= analyzers; ++a)
            m_threads.emplace_back([this, a, port, pause] { Send(a, port, pause); });
    }
    ~Fillers() { Join(); }
    Fillers(const Fillers&) = delete;
    Fillers& operator=(const Fillers&) = delete;

    void CountRefusals() { m_counting = true; }
    std::size_t AcknowledgedCount()
    {
        const std::lock_guard lock(m_mutex);
        return acknowledged.size();
    }
    // Then the figures below are final.
    void Join()
    {
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }

    std::vector<std::string> acknowledged;
    int refused = 0;
    int lost = 0;

private:
    void Send(int a, std::uint16_t port, std::chrono::milliseconds pause)
    {
        AnalyzerSimulator analyzer;
        if (!Eventually([&] { return analyzer.Connect(port, std::chrono::milliseconds(200)); }))
        {
            const std::lock_guard lock(m_mutex);
            ++lost;
            return;
        }
        int refusals = 0;
        for (int n = 1; refusals < RefusalsEach && n <= 2000; ++n)
        {
            const std::string id = "A" + std::to_string(a) + "-" + std::to_string(n);
            const AnalyzerSimulator::Delivery delivery = analyzer.Deliver(ExampleRecordsFor(id, "S" + id));
            const std::lock_guard lock(m_mutex);
            if (delivery == AnalyzerSimulator::Delivery::Acknowledged)
                acknowledged.push_back(id);
            else if (delivery == AnalyzerSimulator::Delivery::Lost)
                ++lost;
            else if (m_counting)
                ++refusals, ++refused;
            if (delivery == AnalyzerSimulator::Delivery::Lost)
                return;
            std::this_thread::sleep_for(pause);
        }
    }

    std::atomic<bool> m_counting;
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

struct JournalFillers
{
    const char* what;
    int analyzers;
    std::chrono::milliseconds pause;
    rlim_t limit;
    // The program's state folder on a file system of this size (none when 0), as a full disk.
    std::size_t diskBytes = 0;
};

void PrintTo(const JournalFillers& fillers, std::ostream* out)
{
    *out << fillers.what;
}

class JournalFillTest : public JournalTest, public ::testing::WithParamInterface<JournalFillers>
{
};

// Analyzers send while the journal fills, at full speed or with pauses in which its commits run: each
// goes on until it has been refused a few times. After a restart without the limit every
// acknowledged result prints once, and none that was refused.
TEST_P(JournalFillTest, EveryAcknowledgedResultPrintsOnceAfterARestart)
{
    const JournalFillers& fillers = GetParam();
    std::optional<SmallDisk> disk;
    if (fillers.diskBytes > 0)
    {
        disk.emplace(Journal().parent_path(), fillers.diskBytes);
        if (!disk->Mounted())
            GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    }
    ASSERT_TRUE(Cups().Admin({"cupsreject", "lab"}));
    program.SetSoftLimit(RLIMIT_FSIZE, fillers.limit);
    program.CaptureErrors();
    ASSERT_TRUE(program.Start());

    Fillers senders(port, fillers.analyzers, fillers.pause);
    senders.Join();
    const std::vector<std::string>& acknowledged = senders.acknowledged;
    const int refused = senders.refused;
    EXPECT_EQ(senders.lost, 0);
    EXPECT_EQ(refused, Fillers::RefusalsEach * fillers.analyzers) << "the journal never filled";
    ASSERT_FALSE(acknowledged.empty());
    End();
    // The next start prints what the end said it keeps.
    EXPECT_EQ(SaidKept(program.Errors()), ReadPrintJournal(Journal()).entries.size()) << program.Errors();

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    program.SetSoftLimit(RLIMIT_FSIZE, RLIM_INFINITY);
    if (disk)
    {
        ASSERT_TRUE(disk->Grow(std::size_t(64) << 20));
    }
    const std::size_t printed = PrintsEachOnceAfterARestart(acknowledged);
    EXPECT_EQ(printed, acknowledged.size()) << "printed what was never acknowledged";
    std::printf("%s: %zu acknowledged, %d refused, %zu printed\n", fillers.what, acknowledged.size(), refused,
                printed);
}

// A disk that fills while the printer takes jobs: each printout the print system took is marked done
// in room its journal entry left for it, so nothing prints twice after a restart; what the program's
// end says it keeps for the next start is what the journal holds.
TEST_F(JournalTest, OnAFullDiskWhatPrintedIsMarkedDoneAndPrintsNoMore)
{
    constexpr std::size_t AcknowledgedBeforeFull = 120;
    SmallDisk disk(Journal().parent_path(), std::size_t(4) << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    program.CaptureErrors();
    ASSERT_TRUE(program.Start());

    Fillers senders(port, 4, std::chrono::milliseconds(0), false);
    EXPECT_TRUE(WhileProgressing([&] { return senders.AcknowledgedCount() >= AcknowledgedBeforeFull; },
                                 [&] { return senders.AcknowledgedCount(); }));
    ASSERT_NO_FATAL_FAILURE(disk.Fill());
    senders.CountRefusals();
    senders.Join();
    const std::vector<std::string>& acknowledged = senders.acknowledged;
    EXPECT_EQ(senders.lost, 0);
    EXPECT_EQ(senders.refused, Fillers::RefusalsEach * 4) << "the disk never refused a result";
    End();

    // What the end said it keeps is what the next start reads.
    const CPrintJournalContents left = ReadPrintJournal(Journal());
    EXPECT_EQ(left.damage, "");
    EXPECT_EQ(SaidKept(program.Errors()), left.entries.size()) << program.Errors();
    ASSERT_TRUE(disk.Grow(std::size_t(64) << 20));
    const std::size_t printed = PrintsEachOnceAfterARestart(acknowledged);
    EXPECT_EQ(printed, acknowledged.size()) << "printed what was never acknowledged";
    std::printf("%zu acknowledged, %d refused, %zu kept for the restart, %zu printed\n", acknowledged.size(),
                senders.refused, left.entries.size(), printed);
}

// A full state folder that is read-only at a start holds what waits, since no done mark could be
// written; made writable again while still full, the journal's file takes marks in its slots, as on
// a full disk: what waited prints once, the reason told is the full disk's, and a start with room
// prints none again.
TEST_F(JournalTest, AFullStateFolderMadeWritableAgainPrintsWhatWaitedOnce)
{
    SmallDisk disk(Journal().parent_path(), std::size_t(1) << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    const std::vector<std::string> patients = TenKeptWhileThePrinterRefused("Full");
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(disk.Fill());
    ASSERT_TRUE(disk.ReadOnly(true)) << std::strerror(errno);
    program.CaptureErrors();
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    const std::string journal = "\"" + Journal().string() + "\"";
    EXPECT_TRUE(Eventually(
        [&]
        {
            return program.Errors().find("10 printouts wait until the print journal " + journal +
                                         " can be written, since printed now they would print again at the "
                                         "next start: Read-only file system") != std::string::npos;
        }))
        << program.Errors();

    ASSERT_TRUE(disk.ReadOnly(false)) << std::strerror(errno);
    EXPECT_TRUE(Eventually(
        [&]
        {
            return program.Errors().find(
                       "The print journal " + journal +
                       " takes done marks again, though it cannot be written anew (No space left "
                       "on device): the 10 printouts that waited for it print") != std::string::npos;
        }))
        << program.Errors();
    EXPECT_TRUE(PrintsAllKept()) << ReadPrintJournal(Journal()).entries.size() << " left";
    End();
    ASSERT_TRUE(disk.Grow(std::size_t(64) << 20));
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    End();
    EXPECT_EQ(ExpectEachPrintedOnce(patients), patients.size()) << "printed what was never sent";
}

// A state folder that stays read-only, its journal too, across restarts: no copy could mark a
// printout done, so none hands the waiting ones to the printer that takes jobs; each says why and
// what it keeps for the next start. Once the folder takes writes, the copy that runs prints each
// once without a restart, and the next start prints none again.
TEST_F(JournalTest, AJournalThatCannotBeWrittenPrintsNothingTwiceAcrossRestarts)
{
    if (!FileRightsHoldForPrograms())
        GTEST_SKIP() << "a folder's permissions must hold for the program, and the superuser's right to "
                        "override them cannot be taken from it here";
    const std::filesystem::path folder = Journal().parent_path();
    const std::vector<std::string> patients = TenKeptWhileThePrinterRefused("Held");
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(::chmod(Journal().c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    program.WithoutFileRightsOverride();
    program.CaptureOutput();
    program.CaptureErrors();

    const std::string journal = "\"" + Journal().string() + "\"";
    const std::string held = "10 printouts wait until the print journal " + journal +
                             " can be written, since printed now they would print again at the next start: "
                             "Permission denied";
    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(program.WaitUntilReady()) << program.Output();
        EXPECT_TRUE(Eventually([&] { return program.Errors().find(held) != std::string::npos; }))
            << program.Errors();
        EXPECT_NE(program.Output().find("Scribent: new results are refused, and analyzers keep them, until "
                                        "the print journal can be written: Permission denied."),
                  std::string::npos)
            << program.Output();
        EXPECT_NE(program.Output().find("Scribent: 10 results wait until the print journal can be written "
                                        "(Permission denied): printed now, they would print again at the "
                                        "next start."),
                  std::string::npos)
            << program.Output();
        if (start == 2)
            break;
        End();
        EXPECT_NE(program.Errors().find("Printouts kept for the next start: 10, waiting until the print "
                                        "journal can be written (Permission denied), in " +
                                        journal + "\n"),
                  std::string::npos)
            << program.Errors();
        EXPECT_EQ(program.Errors().find("could not mark"), std::string::npos) << program.Errors();
    }

    // The copy that runs writes its journal anew once it can, and prints what waited.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(Eventually(
        [&]
        {
            return program.Errors().find("The print journal " + journal +
                                         " is written again: the 10 printouts that waited for it print") !=
                   std::string::npos;
        }))
        << program.Errors();
    EXPECT_TRUE(PrintsAllKept()) << ReadPrintJournal(Journal()).entries.size() << " left";
    End();
    EXPECT_EQ(program.Errors().find("kept for the next start"), std::string::npos) << program.Errors();
    // Nothing is left for another start to print.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady()) << program.Output();
    End();
    EXPECT_EQ(program.Errors().find("kept for the next start"), std::string::npos) << program.Errors();
    EXPECT_EQ(ExpectEachPrintedOnce(patients), patients.size()) << "printed what was never sent";
}

INSTANTIATE_TEST_SUITE_P(
    Senders, JournalFillTest,
    ::testing::Values(JournalFillers{"FourAtFullSpeed", 4, std::chrono::milliseconds(0), JournalFileLimit},
                      JournalFillers{"OneWithPauses", 1, std::chrono::milliseconds(250), 8 * 1024},
                      JournalFillers{"FourOnAFullDisk", 4, std::chrono::milliseconds(0), RLIM_INFINITY,
                                     48 * 1024}),
    [](const auto& info) { return std::string(info.param.what); });
} // namespace
