// The real program's start over a print journal of 10 waiting printouts followed by damage: random
// bytes, as much as asked. It prints the seconds from the start until the program listens, the most
// it held in memory by then, and the same for a journal of the 10 printouts alone. See
// bench/README.md.
//   journal_damage_start [--damage-mb N] [--program PATH]
#include "print/PrintJournal.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/ScribentProcess.h"
#include "tests/tools/TestEnvironment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

// One start's measurements, filled by Run. main compares the clean journal's start against the
// damaged one's.
struct CStart
{
    // Measured from just before Start until a connection to the port succeeds, so launching the
    // process counts too.
    double seconds = 0;
    // The largest resident size sampled, in kilobytes. main divides it by 1024, so 1536 prints as
    // 1 MB.
    long peakKilobytes = 0;
    // Read from the log only after the program has ended.
    bool damageTold = false;
};

// Starts the program over the journal 10 printouts leave, with `damageBytes` random bytes behind it.
bool Run(const std::string& programPath, std::uint64_t damageBytes, CStart& start)
{
    // The port is taken before the settings are written, so the simulator connects to the same
    // port the program was given.
    const std::uint16_t port = FreeTcpPort();
    ScribentProcess program;
    if (!programPath.empty())
        program.SetProgram(programPath);
    program.CaptureOutput();
    program.CaptureErrors();
    program.WriteSettings({{"AutoPrint", "1"}, {"PortNumberIP", std::to_string(port)}});
    const std::filesystem::path journalFile = program.StateFolder() / "scribent" / "print-journal";
    // The folder must exist before CPrintJournal opens its file.
    std::filesystem::create_directories(journalFile.parent_path());
    {
        // The journal object goes out of scope before the damage is appended to the same file.
        CPrintJournal journal(journalFile);
        journal.Open();
        for (int i = 1; i <= 10; ++i)
        {
            CResultPrintInputs inputs;
            inputs.patientId = "P" + std::to_string(i);
            inputs.sampleId = "S" + std::to_string(i);
            inputs.values = {"12.5", "30.1"};
            journal.Append(CPrintout(inputs));
        }
    }
    {
        // Append mode puts the random bytes after the 10 records and leaves the records as they
        // were.
        std::ofstream out(journalFile, std::ios::binary | std::ios::app);
        // The fixed seed gives the same damage on every run.
        std::mt19937_64 random(7);
        std::string block(std::size_t(1) << 20, '\0');
        // A damageBytes of 0 skips the loop and leaves the journal clean. For 1.5 MiB, the loop
        // writes 1 MiB and then min(1 MiB, 0.5 MiB) = 0.5 MiB, and stops once written reaches 2
        // MiB.
        for (std::uint64_t written = 0; written < damageBytes; written += block.size())
        {
            // Each 64-bit draw fills eight bytes, lowest byte first. The block size is a multiple
            // of 8, so i + b stays inside the block.
            for (std::size_t i = 0; i < block.size(); i += 8)
            {
                const std::uint64_t bits = random();
                for (std::size_t b = 0; b < 8; ++b)
                    block[i + b] = char(bits >> (8 * b));
            }
            out.write(block.data(),
                      std::streamsize(std::min<std::uint64_t>(block.size(), damageBytes - written)));
        }
        // A failed write leaves the stream failed, so one check after all the writes covers every
        // block.
        if (!out)
        {
            std::fprintf(stderr, "the journal could not be written\n");
            return false;
        }
    }
    const auto started = Clock::now();
    if (!program.Start())
    {
        std::fprintf(stderr, "the program did not start\n");
        return false;
    }
    AnalyzerSimulator analyzer;
    long peak = 0;
    const bool listens = WhileProgressing(
        [&]
        {
            peak = std::max(peak, program.PeakResidentKilobytes());
            return analyzer.Connect(port, std::chrono::milliseconds(50));
        },
        [&] { return program.CpuTicks(); });
    start.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The peak is read once more after the wait, because it may have grown since the last sample.
    start.peakKilobytes = std::max(peak, program.PeakResidentKilobytes());
    analyzer.Disconnect();
    program.Signal(SIGTERM);
    const int status = program.WaitForExit(std::chrono::seconds(120));
    start.damageTold = FileText(program.StateFolder() / "scribent" / "scribent.log").find(" is damaged (") !=
                       std::string::npos;
    if (!listens || status != 0)
    {
        std::fprintf(stderr, "the program %s\n", listens ? "did not end cleanly" : "never listened");
        return false;
    }
    return true;
}
} // namespace

// The defaults give 1024 MB of damage, which 1024 << 20 turns into 1073741824 bytes.
int main(int argc, char** argv)
{
    std::uint64_t damageMegabytes = 1024;
    std::string programPath;
    // An odd argc means the options come in name-value pairs. An even argc is refused before any
    // option is read.
    bool understood = argc % 2 == 1;
    for (int i = 1; understood && i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--damage-mb")
            damageMegabytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--program")
            programPath = argv[i + 1];
        else
            understood = false;
    }
    if (!understood)
    {
        std::fprintf(stderr, "journal_damage_start [--damage-mb N] [--program PATH]\n");
        return 2;
    }
    CStart whole;
    CStart damaged;
    // The clean journal runs first. If either run fails, the program returns 1 and prints nothing.
    if (!Run(programPath, 0, whole) || !Run(programPath, damageMegabytes << 20, damaged))
        return 1;
    std::printf("10 printouts alone: listens after %.2f s, at most %ld MB in memory%s\n", whole.seconds,
                whole.peakKilobytes / 1024, whole.damageTold ? ", damage told" : "");
    // The subtraction comes before the division, so a smaller peak prints as a signed negative
    // difference.
    std::printf("10 printouts and %llu MB of damage: listens after %.2f s, at most %ld MB in memory "
                "(%+ld MB)%s\n",
                static_cast<unsigned long long>(damageMegabytes), damaged.seconds,
                damaged.peakKilobytes / 1024, (damaged.peakKilobytes - whole.peakKilobytes) / 1024,
                damaged.damageTold ? ", damage told" : ", damage NOT told");
    // Success needs the damage to be reported for the damaged journal and no damage reported for
    // the clean one.
    return damaged.damageTold && !whole.damageTold ? 0 : 1;
}
