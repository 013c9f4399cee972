#pragma once
// The whole program printing on "lab" of a private scheduler and serving analyzers on a free port of
// its own: started and ended as often as a test needs, with one profile and one state folder
// throughout.
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ScribentProcess.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>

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

    // Ends a copy as a logout does: it must end cleanly.
    void End(ScribentProcess& copy)
    {
        ASSERT_TRUE(copy.Signal(SIGTERM));
        EXPECT_EQ(copy.WaitForExit(std::chrono::seconds(30)), 0);
    }
    void End() { End(program); }

    // How often "lab" received each patient's result so far, read from its jobs' PDFs ("?" for a job
    // that names none).
    std::map<std::string, int> PrintedPatients()
    {
        std::map<std::string, int> printed;
        const int jobs = Cups().JobCount("lab");
        EXPECT_GE(jobs, 0) << Cups().LogTail();
        const std::regex patientLine(R"(Patient ID:\s+(\S+))");
        for (int i = 0; i < jobs; ++i)
        {
            const auto job = Cups().WaitForJob("lab", std::chrono::seconds(30));
            EXPECT_TRUE(job) << "job " << i + 1 << " of " << jobs << "\n" << Cups().LogTail();
            if (!job)
                break;
            const auto text = PdfText(*job);
            std::smatch match;
            if (text && std::regex_search(*text, match, patientLine))
                ++printed[match[1].str()];
            else
                ++printed["?"];
        }
        return printed;
    }

    ScribentProcess program;
    std::uint16_t port = 0;
};
