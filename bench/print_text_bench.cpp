// What a long field costs a printout: breaking texts of 64 KB to 1 MB into the lines of the A4
// layout's value column (one unbroken word as patient IDs are, and words), and a whole result page
// with a 1 MB patient ID printed to a PDF file. Offscreen, fonts of the A4 layout.
//   print_text_bench [Google Benchmark options]
#include "platform/Printing.h"
#include "print/PrivatePrint.h"
#include "print/ResultPrintout.h"
#include "texts/TextSources.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
const std::string PdfPath =
    std::filesystem::temp_directory_path() / ("print_text_bench_" + std::to_string(::getpid()) + ".pdf");

// Nothing to run inside the document: the benchmarks draw on it themselves.
class NoScript : public CPrinterScriptInterface
{
public:
    int Run() override { return 0; }
};

// A print job with its document started and the A4 layout's normal font selected.
struct OpenJob
{
    OpenJob()
    {
        ok = job.SelectPrinter("bench", PdfPath.c_str()) == CPrivatePrint::PrintOk &&
             job.StartPrinting(script) == CPrivatePrint::PrintOk;
        job.SetMargins(0, 0, 0, 0);
        slot = job.CreateFontSet("Verdana", 14, 18);
        ok = ok && slot >= 0 && job.SelectFontVariant(slot, 0);
    }
    ~OpenJob() { job.EndPrinting(); }

    NoScript script;
    CPrivatePrint job;
    int slot = -1;
    bool ok = false;
};

std::string Field(std::size_t length, bool words)
{
    std::string text(length, 'x');
    for (std::size_t at = 0; at < length; ++at)
        text[at] = words && at % 8 == 7 ? ' ' : char('A' + at % 26);
    return text;
}

// BreakTextToWidth itself, unbounded: its time per byte stays flat as the text grows.
void BreakField(benchmark::State& state, bool words)
{
    OpenJob open;
    if (!open.ok)
    {
        state.SkipWithError("the print job cannot be opened");
        return;
    }
    const std::string text = Field(std::size_t(state.range(0)), words);
    // The value column of the A4 layout: from 220 points to the right margin.
    const int width = open.job.GetPageWidth() - open.job.GetPageWidth() * 225 / 595;
    std::size_t lines = 0;
    for (auto _ : state)
    {
        const auto broken = BreakTextToWidth(open.job.GetPrintingDC(), text, width);
        lines = broken.size();
        benchmark::DoNotOptimize(broken.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
    state.counters["lines"] = double(lines);
}

void BM_BreakOneWord(benchmark::State& state)
{
    BreakField(state, false);
}

void BM_BreakWords(benchmark::State& state)
{
    BreakField(state, true);
}

// A whole result page whose patient ID is 1 MB, drawn and written to a PDF file (no print
// system): the field is cut to its printed bound first.
void BM_PrintResultWithLongPatientId(benchmark::State& state)
{
    CResultPrintInputs inputs;
    inputs.testType = static_cast<eTestType>(3);
    inputs.patientId = Field(std::size_t(state.range(0)), false);
    inputs.sampleId = "S7";
    inputs.testDate = "03/05/2024 07:08 AM";
    inputs.softwareVersion = "2.0";
    inputs.values = {"12.3 s", "80.1 s"};
    const std::array<std::string, 2> ranges = {"10.0-14.0", "72-102"};
    const CInstrumentLanguageHandler textSource(EN);
    for (auto _ : state)
    {
        if (!PrintResult(textSource, inputs.instrumentType, inputs, ranges, 0, "bench", PdfPath.c_str()))
        {
            state.SkipWithError("the result was not printed");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_BreakOneWord)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakWords)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintResultWithLongPatientId)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!EnsureGuiApplication())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(PdfPath);
    return 0;
}
