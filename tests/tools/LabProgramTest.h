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

    ScribentProcess program;
    std::uint16_t port = 0;
};
