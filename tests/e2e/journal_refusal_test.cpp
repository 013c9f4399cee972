// The whole program under a file-size limit while the printer refuses jobs, as on a full disk during
// a printer outage: once the print journal cannot keep what it is handed, analyzers are answered
// "not ready" and keep their results; with the limit lifted the journal is written again by itself
// and results are taken again; after a restart every acknowledged result prints once, and no other.
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/LabProgramTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
// As a shell's `ulimit -f 32` sets it: the journal fills with a few hundred results, fewer jobs than
// the scheduler keeps, while the log stays below it.
constexpr rlim_t JournalFileLimit = 32 * 1024;

using JournalRefusalTest = LabProgramTest;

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
    // The journal's commit after the last hand-over fails under the limit too; should it come
    // later, the test shows less, and never fails for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * CPrintJournal::CommitInterval));
    EXPECT_NE(send(), AnalyzerSimulator::Delivery::Acknowledged);
    const std::string failing = FileText(LogFile());
    EXPECT_EQ(TimesIn(failing, "analyzers are answered not ready"), 1u) << failing;

    // Without a new result the journal is written again, with everything acknowledged, and the
    // patient refused is taken then.
    ASSERT_TRUE(program.ChangeSoftLimit(RLIMIT_FSIZE, RLIM_INFINITY));
    EXPECT_TRUE(Eventually([&] { return ReadPrintJournal(Journal()).entries.size() == acknowledged.size(); },
                           std::chrono::seconds(30)))
        << ReadPrintJournal(Journal()).entries.size() << " of " << acknowledged.size() << " on disk";
    const int refused = patient;
    EXPECT_TRUE(Eventually([&] { return send() == AnalyzerSimulator::Delivery::Acknowledged; },
                           std::chrono::seconds(30)));
    EXPECT_EQ(acknowledged.back(), "F" + std::to_string(refused));
    for (int more = 0; more < 3; ++more)
        EXPECT_EQ(send(), AnalyzerSimulator::Delivery::Acknowledged);
    const std::string log = FileText(LogFile());
    EXPECT_EQ(TimesIn(log, "analyzers are answered not ready"), 1u) << log;
    EXPECT_EQ(TimesIn(log, "print-journal is written again"), 1u) << log;
    analyzer.Disconnect();
    End();

    ASSERT_TRUE(Cups().Admin({"cupsaccept", "lab"}));
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitUntilReady());
    EXPECT_TRUE(PrintsAllKept()) << ReadPrintJournal(Journal()).entries.size() << " left";
    End();
    const std::map<std::string, int> printed = PrintedPatients(acknowledged);
    for (const std::string& id : acknowledged)
    {
        const auto found = printed.find(id);
        EXPECT_TRUE(found != printed.end() && found->second == 1)
            << id << " printed " << (found == printed.end() ? 0 : found->second) << " times";
    }
    EXPECT_EQ(printed.size(), acknowledged.size()) << "printed what was never acknowledged";
}
} // namespace
