// Load on the whole program in this process: the application with its main window and the GUI
// thread running its event loop, K simulated analyzers sending M results each, and a probe that
// measures how soon the GUI thread answers meanwhile. At the end the History list is exported and
// every acknowledged result must be listed and exported exactly once.
//   program_load [--analyzers K] [--results M] [--home] [--quit-on-leave]
//                [--program-cpus L --analyzer-cpus L]
// Once the list is exported the analyzers leave, and with them their rows: it prints how long
// the lists took to empty and the process to fall idle, or with --quit-on-leave how long the
// program took to end when asked to as the analyzers left (as on SIGTERM).
// CPU lists as taskset takes them ("0,1", "2-7"): the program's threads on the first, the
// simulated analyzers and the probe, which stand for other machines, on the second.
#include "app/HistoryView.h"
#include "app/ServerApp.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "platform/Profile.h"
#include "results/ExportEntries.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/TestEnvironment.h"
#include "ui/ViewFunctor.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return values[index];
}

// Latencies taken on several threads.
struct Samples
{
    void Add(double us)
    {
        std::lock_guard lock(mutex);
        values.push_back(us);
        if (Sending)
            whileSending.push_back(us);
        if (us > 50000 && spikes.size() < 10)
            spikes.push_back({std::chrono::duration<double>(Clock::now() - Origin).count(), us / 1000});
    }
    static inline Clock::time_point Origin = Clock::now();
    // While the analyzers send, as against the time the lists take to catch up afterwards.
    static inline std::atomic<bool> Sending{false};
    std::vector<double> whileSending;
    std::vector<std::pair<double, double>> spikes;
    std::vector<double> Take()
    {
        std::lock_guard lock(mutex);
        return values;
    }
    std::mutex mutex;
    std::vector<double> values;
};

class ConnectionCounter : public CObserverZelHistoryFileEntry
{
public:
    ConnectionCounter() { Attach(); }
    ~ConnectionCounter() override { Detach(); }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        if (entry.GetKind() == ZEL_LIS_EXPORT_CONNECTION_OPENED)
            ++opened;
        else if (entry.GetKind() == ZEL_LIS_EXPORT_RESULT)
            ++published;
        else if (entry.GetKind() == ZEL_LIS_EXPORT_CONNECTION_CLOSED)
            ++closed;
    }
    std::atomic<int> opened{0};
    std::atomic<long> published{0};
    std::atomic<int> closed{0};
};

std::string PatientId(int analyzer, int result)
{
    return "P" + std::to_string(analyzer) + "-" + std::to_string(result);
}

// Every result its own test time: day 1 + analyzer of March 2024, the result number as seconds.
std::string TestTime(int analyzer, int result)
{
    char text[32];
    std::snprintf(text, sizeof text, "202403%02d%02d%02d%02d", 1 + analyzer % 28, result / 3600 % 24,
                  result / 60 % 60, result % 60);
    return text;
}

std::vector<std::string> Message(int analyzer, int result)
{
    const std::string number = std::to_string(analyzer);
    return {
        "H|\\^&|||Tolvane Analyzer^2.0^^A" + number + "|Dr Vet^Clinic|||||USA^English\r",
        "P|1|" + PatientId(analyzer, result) + "||||||||||||S" + std::to_string(result) + "\r",
        "R|1|^^^PT|12.3|s|10.0-14.0|||F|||" + TestTime(analyzer, result) + "\r",
        "R|2|^^^aPTT|80.1|s|72-102\r",
        "C|1||C^X9\r",
        "L|1|N\r",
    };
}

// Notes when the main window handles a posted message. The platform's posted messages are one
// event type, learnt from the first post made while nothing else posts to the window.
class PostedMessageWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (type != QEvent::None && event->type() == type && watched != window)
            ++others;
        if (watched == window && event->type() >= QEvent::User)
        {
            if (type == QEvent::None)
                type = event->type();
            if (event->type() == type)
            {
                ++handled;
                handled.notify_all();
            }
        }
        return false;
    }
    QWidget* window = nullptr;
    QEvent::Type type = QEvent::None;
    std::atomic<long> handled{0};
    // Posted messages to the program's other windows (the LIS log's traffic rows and the like).
    std::atomic<long> others{0};
};

// Times every cell text the result list asks while it draws.
class TimedCellTexts : public CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack
{
public:
    TimedCellTexts(CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack& inner, Samples& samples)
        : inner(inner), samples(samples)
    {
    }
    void GetCellText(std::string& text, int column, int row) override
    {
        const auto before = Clock::now();
        inner.GetCellText(text, column, row);
        samples.Add(Microseconds(Clock::now() - before));
    }
    void OnSelectionCount(int count) override { inner.OnSelectionCount(count); }

private:
    CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack& inner;
    Samples& samples;
};

// Runs the work on the GUI thread and waits for it.
void OnGuiThread(const std::function<void()>& work)
{
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

struct AnalyzerRun
{
    int acknowledged = 0;
    bool ok = true;
};

// "0,1" or "2-7" or "0,4-5"; empty for a list that is no list.
std::vector<int> ParseCpuList(const std::string& text)
{
    std::vector<int> cpus;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');)
    {
        int first = -1;
        int last = -1;
        if (std::sscanf(part.c_str(), "%d-%d", &first, &last) == 2 && first >= 0 && last >= first)
            for (int cpu = first; cpu <= last; ++cpu)
                cpus.push_back(cpu);
        else if (std::sscanf(part.c_str(), "%d", &first) == 1 && first >= 0)
            cpus.push_back(first);
        else
            return {};
    }
    return cpus;
}

// Holds the calling thread, and the threads it starts from now on, to the CPUs; none: unchanged.
bool PinThisThread(const std::vector<int>& cpus)
{
    if (cpus.empty())
        return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

void PrintPercentiles(const char* name, const std::vector<double>& values)
{
    std::printf("%s: %zu samples, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", name, values.size(),
                Percentile(values, 0.50) / 1000, Percentile(values, 0.99) / 1000,
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()) / 1000);
}

void PrintLatency(const char* name, Samples& samples)
{
    const std::vector<double> values = samples.Take();
    PrintPercentiles(name, values);
    PrintPercentiles("  of which while the analyzers sent", samples.whileSending);
    for (const auto& [at, ms] : samples.spikes)
        std::printf("  %s: %.1f ms at %.2f s\n", name, ms, at);
}
} // namespace

static double ProcessCpuSeconds()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
}

// Waits until both the History result list and its control are empty, then until the process
// uses less than a tenth of a core over 200 ms; the start of that window is its idle time.
static void WaitUntilIdle(HWND listWindow, Clock::time_point left, Clock::time_point& emptyAt,
                          Clock::time_point& idleAt)
{
    const auto limit = left + std::chrono::seconds(300);
    while (Clock::now() < limit && (GetHistoryListInfoResults().GetResultCount() != 0 ||
                                    ::SendMessage(listWindow, LVM_GETITEMCOUNT, 0, 0) != 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    emptyAt = Clock::now();
    for (;;)
    {
        const auto start = Clock::now();
        const double cpu = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (ProcessCpuSeconds() - cpu < 0.02 || Clock::now() > limit)
        {
            idleAt = std::max(start, emptyAt);
            return;
        }
    }
}

int main(int argc, char** argv)
{
    int analyzers = 20;
    int results = 500;
    bool showHistory = true;
    bool quitOnLeave = false;
    std::vector<int> programCpus;
    std::vector<int> analyzerCpus;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--home") == 0)
        {
            showHistory = false;
            continue;
        }
        if (std::strcmp(argv[i], "--quit-on-leave") == 0)
        {
            quitOnLeave = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (std::strcmp(argv[i], "--analyzers") == 0)
            analyzers = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--results") == 0)
            results = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--program-cpus") == 0)
            programCpus = ParseCpuList(argv[i + 1]);
        else if (std::strcmp(argv[i], "--analyzer-cpus") == 0)
            analyzerCpus = ParseCpuList(argv[i + 1]);
        ++i;
    }
    // Before any thread of the program starts, so that they all inherit the set.
    if (!PinThisThread(programCpus))
    {
        std::fprintf(stderr, "the program's CPUs could not be set\n");
        return 2;
    }

    // The program's files in folders of this run: the user's own profile is never touched.
    const std::filesystem::path profile = MakeTemporaryFolder("scribent-load-profile-");
    const std::filesystem::path drives = MakeTemporaryFolder("scribent-load-drives-");
    if (profile.empty() || drives.empty())
        return 2;
    setenv("SCRIBENT_DRIVES", drives.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!EnsureGuiApplication())
        return 2;
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    PointProfileAt(profile);
    const std::uint16_t port = FreeTcpPort();
    WriteProfileInt("Scribent", "PortNumberIP", port);
    WriteProfileInt("Scribent", "AutoPrint", 0);
    WriteProfileString("Scribent", "SelectedPrinter", "");

    CServerApp app;
    if (!app.InitInstance() || app.m_pMainWnd == nullptr)
        return 2;
    CWnd* frame = app.m_pMainWnd;
    auto* history = dynamic_cast<CInstrumentViewScribentHistory*>(HistoryViewFunctor.GetTarget());
    if (history == nullptr)
        return 2;

    // The History view on screen, so that its lists draw while results arrive.
    if (showHistory)
        HistoryViewFunctor.Open();
    CViewListCtrlOwnerData& resultList = history->GetList(LIS_VIEW_LIST_RESULTS);
    Samples paintTexts;
    TimedCellTexts timed(*resultList.callback, paintTexts);
    resultList.callback = &timed;
    const HWND listWindow = resultList.list.m_hWnd;

    PostedMessageWatch watch;
    watch.window = frame->GetWidget();
    qApp->installEventFilter(&watch);
    frame->PostMessage(WM_USER + 0x3f0);
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    if (watch.type == QEvent::None)
    {
        std::fprintf(stderr, "the main window's posted message was not seen\n");
        return 2;
    }

    ConnectionCounter connections;
    std::vector<AnalyzerRun> runs(static_cast<size_t>(analyzers));
    std::atomic<int> connected{0};
    std::atomic<int> finished{0};
    std::atomic<bool> go{false};
    std::atomic<bool> release{false};
    std::atomic<bool> probing{true};
    Clock::time_point begin;
    Clock::time_point end;
    Clock::time_point listedAt;
    Clock::time_point leftAt;
    long listedBeforeLeaving = 0;
    Clock::time_point emptyAt;
    Clock::time_point idleAt;
    long othersAtBegin = 0;
    long othersAtEnd = 0;

    std::vector<std::thread> threads;
    for (int a = 0; a < analyzers; ++a)
    {
        threads.emplace_back(
            [&, a]
            {
                PinThisThread(analyzerCpus);
                AnalyzerRun& run = runs[static_cast<size_t>(a)];
                AnalyzerSimulator analyzer;
                run.ok = analyzer.Connect(port, std::chrono::seconds(30));
                ++connected;
                while (!go)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                for (int r = 0; r < results && run.ok; ++r)
                {
                    const auto answer = analyzer.Enquire();
                    run.ok = answer == lis::ACK;
                    int frameNumber = 1;
                    for (const auto& record : Message(a, r))
                    {
                        if (!run.ok)
                            break;
                        run.ok = analyzer.SendFrame(frameNumber, record) == lis::ACK;
                        frameNumber = (frameNumber + 1) % 8;
                    }
                    run.ok = run.ok && analyzer.SendBytes(std::string(1, lis::EOT));
                    if (run.ok)
                        ++run.acknowledged;
                    else
                        std::fprintf(stderr, "analyzer %d result %d not acknowledged\n", a, r);
                }
                ++finished;
                // Stays connected, answering the program's own link, until the export is done: a
                // closed connection takes its rows from the lists.
                while (!release && analyzer.IsConnected())
                    analyzer.ReceiveTransmission(std::chrono::milliseconds(200));
            });
    }

    // The probe: a posted no-op to the main window and a cell text asked of the result list, in
    // turn, each waited for before the next.
    Samples posted;
    Samples sentTexts;
    std::thread probe(
        [&]
        {
            PinThisThread(analyzerCpus);
            while (probing)
            {
                const long before = watch.handled.load();
                const auto start = Clock::now();
                frame->PostMessage(WM_USER + 0x3f0);
                // Waits without spinning: on two cores a spinning probe would take the GUI
                // thread's time.
                watch.handled.wait(before);
                posted.Add(Microseconds(Clock::now() - start));

                char buffer[256];
                LVITEM item;
                item.mask = LVIF_TEXT;
                item.iItem = 0;
                item.iSubItem = LIS_RESULT_PATIENT_ID;
                item.pszText = buffer;
                item.cchTextMax = sizeof buffer;
                const auto asked = Clock::now();
                ::SendMessage(listWindow, LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&item));
                sentTexts.Add(Microseconds(Clock::now() - asked));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });

    const long expected = static_cast<long>(analyzers) * results;
    const std::filesystem::path exportFile = drives / "export.txt";
    bool exportedOk = false;
    QEventLoop loop;
    std::thread controller(
        [&]
        {
            while (connected.load() < analyzers)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            begin = Clock::now();
            std::printf("load starts at %.2f s\n",
                        std::chrono::duration<double>(begin - Samples::Origin).count());
            othersAtBegin = watch.others.load();
            Samples::Sending = true;
            go = true;
            while (finished.load() < analyzers)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            end = Clock::now();
            Samples::Sending = false;
            othersAtEnd = watch.others.load();
            long acknowledged = 0;
            for (const auto& run : runs)
                acknowledged += run.acknowledged;
            // Every acknowledged result listed. The worker may lag far behind the connections, so
            // the wait lasts as long as the list still grows; a list that stops short has lost
            // results.
            int lastCount = -1;
            auto lastChange = Clock::now();
            for (;;)
            {
                const int count = GetHistoryListInfoResults().GetResultCount();
                if (count >= acknowledged)
                    break;
                if (count != lastCount)
                {
                    lastCount = count;
                    lastChange = Clock::now();
                }
                else if (Clock::now() - lastChange > std::chrono::seconds(30))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            listedAt = Clock::now();
            probing = false;
            // While the GUI thread still runs its loop: the probe may wait for its last no-op.
            probe.join();
            OnGuiThread(
                [&]
                {
                    SetFileDialogHandler(
                        [&](const CFileDialogRequest&, std::string& path)
                        {
                            path = exportFile.string();
                            return IDOK;
                        });
                    // Through the command as the user runs it.
                    WPARAM w = 0;
                    LPARAM l = 0;
                    history->OnExportToDsvFile(&w, &l);
                    exportedOk = std::filesystem::exists(exportFile);
                    SetFileDialogHandler({});
                });
            listedBeforeLeaving = GetHistoryListInfoResults().GetResultCount();
            // The analyzers leave; their connections' rows go from the lists.
            release = true;
            for (auto& t : threads)
                t.join();
            leftAt = Clock::now();
            if (!quitOnLeave)
                WaitUntilIdle(listWindow, leftAt, emptyAt, idleAt);
            QMetaObject::invokeMethod(
                &loop, [&] { loop.quit(); }, Qt::QueuedConnection);
        });

    loop.exec();
    controller.join();
    const long listed = listedBeforeLeaving;

    // The export: the result section follows the empty line and its title line.
    std::map<std::string, int> exported;
    long exportedRows = 0;
    {
        std::ifstream in(exportFile, std::ios::binary);
        std::string line;
        bool inResults = false;
        bool titleSkipped = false;
        while (std::getline(in, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!inResults)
            {
                inResults = line.empty();
                continue;
            }
            if (!titleSkipped)
            {
                titleSkipped = true;
                continue;
            }
            std::vector<std::string> cells;
            std::stringstream stream(line);
            for (std::string cell; std::getline(stream, cell, '\t');)
                cells.push_back(cell);
            if (cells.size() > LIS_RESULT_PATIENT_ID)
            {
                ++exported[cells[LIS_RESULT_PATIENT_ID]];
                ++exportedRows;
            }
        }
    }

    frame->SendMessage(WM_CLOSE);
    const Clock::time_point closedAt = Clock::now();

    long acknowledged = 0;
    long lost = 0;
    long duplicates = 0;
    for (int a = 0; a < analyzers; ++a)
    {
        acknowledged += runs[static_cast<size_t>(a)].acknowledged;
        for (int r = 0; r < runs[static_cast<size_t>(a)].acknowledged; ++r)
        {
            const auto found = exported.find(PatientId(a, r));
            if (found == exported.end())
            {
                if (lost < 20)
                    std::fprintf(stderr, "lost %s\n", PatientId(a, r).c_str());
                ++lost;
            }
            else if (found->second > 1)
                duplicates += found->second - 1;
        }
    }
    const long unknown = exportedRows - (acknowledged - lost) - duplicates;
    const double seconds = std::chrono::duration<double>(end - begin).count();

    std::printf("analyzers %d, results each %d\n", analyzers, results);
    std::printf("results sent: %ld, acknowledged: %ld, listed: %ld, exported: %ld\n", expected, acknowledged,
                listed, exportedRows);
    std::printf("lost: %ld, duplicates: %ld, exported rows of no acknowledged result: %ld\n", lost,
                duplicates, unknown);
    std::printf("published by the server: %ld, connections opened %d, closed %d\n",
                connections.published.load(), connections.opened.load(), connections.closed.load());
    std::printf("messages posted to the program's windows and handled while the analyzers sent: %ld; "
                "handled in all: %ld\n",
                othersAtEnd - othersAtBegin, watch.others.load());
    const double listedSeconds = std::chrono::duration<double>(listedAt - begin).count();
    std::printf("wall time %.2f s, %.0f results acknowledged per second\n", seconds, acknowledged / seconds);
    std::printf("listed %.2f s after the first was sent, %.0f results listed per second\n", listedSeconds,
                listed / listedSeconds);
    if (quitOnLeave)
        std::printf("asked to quit as the analyzers left: closed %.2f s later\n",
                    std::chrono::duration<double>(closedAt - leftAt).count());
    else
        std::printf("after the analyzers left: lists empty %.2f s, process idle %.2f s later\n",
                    std::chrono::duration<double>(emptyAt - leftAt).count(),
                    std::chrono::duration<double>(idleAt - leftAt).count());
    PrintLatency("GUI posted no-op", posted);
    PrintLatency("GUI cell text by SendMessage", sentTexts);
    PrintLatency("GUI cell text while drawing", paintTexts);

    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    std::filesystem::remove_all(drives, ignored);
    const bool ok = exportedOk && acknowledged == expected && listed == expected && lost == 0 &&
                    duplicates == 0 && unknown == 0;
    std::printf("%s\n", ok ? "every result listed and exported once" : "FAILED");
    return ok ? 0 : 1;
}
