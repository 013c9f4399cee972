#pragma once
// The whole program printing on "lab" of a private scheduler and serving analyzers on a free port of
// its own: started and ended as often as a test needs, with one profile and one state folder
// throughout.
#include "print/PrintJournal.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

class LabProgramTest : public PrivateCupsLabTest
{
protected:
    void SetUp() override
    {
        PrivateCupsLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        port = FreeTcpPort();
        ASSERT_NE(port, 0);
        program.WriteSettings(
            {{"SelectedPrinter", "lab"}, {"AutoPrint", "1"}, {"PortNumberIP", std::to_string(port)}});
    }

    std::filesystem::path LogFile() const { return program.StateFolder() / "scribent" / "scribent.log"; }
    std::filesystem::path Journal() const { return program.StateFolder() / "scribent" / "print-journal"; }
    // What earlier versions kept of the printouts that waited.
    std::filesystem::path WaitFile() const
    {
        return program.StateFolder() / "scribent" / "waiting-printouts";
    }

    // Starts the program with its standard output and error captured (Output, Errors) and waits until
    // it is ready: a start that waits fails the test, with what the program said.
    void StartCaptured()
    {
        program.CaptureOutput();
        program.CaptureErrors();
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(program.WaitUntilReady()) << "the start waits\n" << program.Output() << program.Errors();
    }

    // Ends a copy as a logout does: it must end cleanly.
    void End(ScribentProcess& copy)
    {
        ASSERT_TRUE(copy.Signal(SIGTERM));
        EXPECT_EQ(copy.WaitForExit(HangBound), 0);
    }
    void End() { End(program); }

    // How often the printer received each patient's result, over every start: the jobs its device
    // received until each acknowledged result has come and the print system has nothing left to
    // send ("?" for a job that names none). A job the print system took from a program killed while
    // handing it over reaches no printer, or only cut short, so the print system's own count of jobs
    // is no measure.
    std::map<std::string, int> PrintedPatients(const std::vector<std::string>& acknowledged)
    {
        std::map<std::string, int> printed;
        const std::regex patientLine(R"(Patient ID:\s+(\S+))");
        const bool complete = Cups().TakeJobs(
            "lab",
            [&](const std::string& job)
            {
                const auto text = PdfText(job);
                std::smatch match;
                if (text && std::regex_search(*text, match, patientLine))
                    ++printed[match[1].str()];
                else
                    ++printed["?"];
            },
            [&]
            {
                return std::all_of(acknowledged.begin(), acknowledged.end(),
                                   [&](const std::string& patient) { return printed.count(patient) > 0; });
            });
        EXPECT_TRUE(complete) << "the printer received nothing more\n" << Cups().LogTail();
        return printed;
    }

    // Whether the running program hands everything its journal keeps to the print system, waiting as
    // long as it goes on handing over.
    bool PrintsAllKept()
    {
        return WhileProgressing([&] { return ReadPrintJournal(Journal()).entries.empty(); },
                                [&] { return ReadPrintJournal(Journal()).entries.size(); });
    }

    ScribentProcess program;
    std::uint16_t port = 0;
};
