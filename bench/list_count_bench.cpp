// The History result list as an owner-data list of 100,000 rows, 760 x 440 and shown, offscreen:
// what setting its row count costs (on the user-interface thread, and sent from a worker as the
// History worker does), how many cell texts scrolling far down asks the owner for, and what
// taking one analyzer's rows out of those of five, and a burst of rows in, costs.
//   list_count_bench [Google Benchmark options]
#include "platform/Printing.h"
#include "ui/ViewListCtrl.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int Rows = 100000;

// Counts the texts it is asked for and the rows they were for.
class CountingRows : public CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack
{
public:
    void GetCellText(std::string& text, int column, int row) override
    {
        ++calls;
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        text = "result " + std::to_string(row) + " / " + std::to_string(column);
    }
    void OnSelectionCount(int) override {}

    void Reset()
    {
        calls = 0;
        firstRow = INT_MAX;
        lastRow = -1;
    }

    long calls = 0;
    int firstRow = INT_MAX;
    int lastRow = -1;
};

class Host : public CWnd
{
public:
    CViewItemBase* item = nullptr;

protected:
    BOOL OnNotify(WPARAM /*wParam*/, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        return item && item->OnNotify(int(header->idFrom), header, result);
    }
};

// The view, its font and the list with the result list's twelve columns.
struct Bench
{
    Bench() : base(&font, RECT{0, 0, 800, 600}, &host)
    {
        font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
        host.Create(nullptr, "", 0, RECT{0, 0, 800, 600}, nullptr, 0);
        host.ShowWindow(SW_SHOW);
        host.item = &list;
        list.CreateWithCallback(&host, &base, RECT{20, 80, 780, 520}, &rows);
        const unsigned widths[] = {6, 9, 7, 7, 10, 5, 5, 7, 16, 7, 16, 9};
        for (int column = 0; column < 12; ++column)
            list.InsertColumn(column, "Column " + std::to_string(column), widths[column]);
        Settle();
    }

    QTableView* View() const { return static_cast<QTableView*>(list.list.GetWidget()); }

    // Lays out and paints whatever is pending.
    void Settle()
    {
        QCoreApplication::processEvents();
        View()->viewport()->repaint();
    }

    int RowsInView() const
    {
        const int height = View()->rowHeight(0);
        return height > 0 ? (View()->viewport()->height() + height - 1) / height : 0;
    }

    CFont font;
    Host host;
    CInstrumentBase base;
    CountingRows rows;
    CViewListCtrlOwnerData list{ViewListCtrlStyle};
};

Bench* bench = nullptr;

// From none to 100,000 rows on the user-interface thread; the paints between runs are not timed.
void BM_SetItemCountTo100000(benchmark::State& state)
{
    long fetched = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench->list.list.SetItemCount(0);
        bench->Settle();
        bench->rows.Reset();
        state.ResumeTiming();

        bench->list.list.SetItemCount(Rows);

        state.PauseTiming();
        fetched += bench->rows.calls;
        state.ResumeTiming();
    }
    state.counters["texts_asked"] = benchmark::Counter(double(fetched));
    if (fetched != 0)
        state.SkipWithError("setting the count asked for cell texts");
}

// One more row at a time at 100,000, as each new result adds one.
void BM_SetItemCountGrowByOne(benchmark::State& state)
{
    bench->list.list.SetItemCount(Rows);
    bench->Settle();
    bench->rows.Reset();
    int count = Rows;
    for (auto _ : state)
        bench->list.list.SetItemCount(++count);
    state.counters["texts_asked"] = benchmark::Counter(double(bench->rows.calls));
    if (bench->rows.calls != 0)
        state.SkipWithError("setting the count asked for cell texts");
}

// The same, sent from a worker thread that waits until the user-interface thread has taken it:
// the History worker's path, hand-over between the threads included.
void BM_SetItemCountFromWorker(benchmark::State& state)
{
    bench->list.list.SetItemCount(Rows);
    bench->Settle();
    bench->rows.Reset();
    std::atomic<long> asked{0};
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::thread worker(
        [&]
        {
            long served = 0;
            while (!stop)
            {
                if (asked.load() == served)
                {
                    std::this_thread::yield();
                    continue;
                }
                ++served;
                bench->list.list.SetItemCountEx(Rows + int(served % 2), LVSICF_NOSCROLL);
                done = served;
            }
        });
    long round = 0;
    for (auto _ : state)
    {
        asked = ++round;
        while (done.load() != round)
            ServePendingSends();
    }
    stop = true;
    worker.join();
    state.counters["texts_asked"] = benchmark::Counter(double(bench->rows.calls));
    if (bench->rows.calls != 0)
        state.SkipWithError("setting the count asked for cell texts");
}

// Ensure-visible of a row far down, then the paint: the texts asked for are those in view.
void BM_ScrollFarDownAndPaint(benchmark::State& state)
{
    bench->list.list.SetItemCount(Rows);
    bench->list.EnsureVisible(0);
    bench->Settle();
    bench->rows.Reset();
    long iterations = 0;
    bool outside = false;
    for (auto _ : state)
    {
        // Alternately far down and near the top, so that every run scrolls a long way.
        const int row =
            (iterations % 2) ? 1000 + int(iterations % 97) : Rows - 1 - int(iterations % 89) * 500;
        bench->list.EnsureVisible(unsigned(row));
        bench->View()->viewport()->repaint();
        state.PauseTiming();
        // Shown at the bottom going down, at the top going up: either way within a screen of it.
        const int inView = bench->RowsInView();
        if (bench->rows.firstRow < row - inView || bench->rows.lastRow > row + inView)
            outside = true;
        bench->rows.firstRow = INT_MAX;
        bench->rows.lastRow = -1;
        ++iterations;
        state.ResumeTiming();
    }
    state.counters["texts_per_scroll"] =
        benchmark::Counter(double(bench->rows.calls), benchmark::Counter::kAvgIterations);
    state.counters["rows_in_view"] = bench->RowsInView();
    state.counters["columns"] = bench->list.list.GetHeaderCtrl()->GetItemCount();
    if (outside)
        state.SkipWithError("a paint asked for rows out of view");
}

// 100,000 rows of five analyzers in turn, a few selected, shown; the rows of the one that leaves
// (every fifth, 20,000) from the last up, as the History lists note them.
std::vector<LVITEMRUN> PrepareAnalyzerLeaving()
{
    bench->list.list.SetItemCount(0);
    bench->list.list.SetItemCount(Rows);
    for (const int row : {3, 4, 5, 6, 7, 500, 50000})
        bench->list.list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    bench->Settle();
    std::vector<LVITEMRUN> runs;
    for (int row = Rows - 1; row >= 0; --row)
        if (row % 5 == 2)
            runs.push_back({false, row, 1});
    return runs;
}

void CheckAnalyzerLeft(benchmark::State& state)
{
    // 3, 4, 5, 6, 500 and 50000 remain of the selected rows, moved up by the rows gone above them.
    if (bench->list.list.GetItemCount() != Rows - Rows / 5 || bench->list.list.GetSelectedCount() != 6 ||
        bench->list.list.GetNextItem(-1, LVNI_SELECTED) != 2)
        state.SkipWithError("the rows or the selection are not those left");
}

// Row by row, as the History view told the list before, and the same runs as one change.
void BM_RemoveAnalyzerRows(benchmark::State& state)
{
    const bool atOnce = state.range(0) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<LVITEMRUN> runs = PrepareAnalyzerLeaving();
        state.ResumeTiming();
        if (atOnce)
            bench->list.list.ChangeItems(runs);
        else
            for (const LVITEMRUN& run : runs)
                bench->list.list.DeleteItem(run.first);
        bench->list.list.SetItemCountEx(Rows - Rows / 5, LVSICF_NOSCROLL);
        state.PauseTiming();
        CheckAnalyzerLeft(state);
        state.ResumeTiming();
    }
    state.counters["rows_removed"] = Rows / 5;
}

// 20,000 new rows at the top of 100,000, one at a time and as one run.
void BM_InsertBurst(benchmark::State& state)
{
    const bool atOnce = state.range(0) != 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench->list.list.SetItemCount(0);
        bench->list.list.SetItemCount(Rows);
        bench->list.list.SetItemState(10, LVIS_SELECTED, LVIS_SELECTED);
        bench->Settle();
        state.ResumeTiming();
        if (atOnce)
            bench->list.list.ChangeItems({{true, 0, Rows / 5}});
        else
            for (int i = 0; i < Rows / 5; ++i)
            {
                LVITEM item;
                bench->list.list.InsertItem(&item);
            }
        bench->list.list.SetItemCountEx(Rows + Rows / 5, LVSICF_NOSCROLL);
        state.PauseTiming();
        if (bench->list.list.GetNextItem(-1, LVNI_SELECTED) != 10 + Rows / 5)
            state.SkipWithError("the selected row did not move with the burst");
        state.ResumeTiming();
    }
    state.counters["rows_inserted"] = Rows / 5;
}

BENCHMARK(BM_SetItemCountTo100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetItemCountGrowByOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetItemCountFromWorker)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFarDownAndPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveAnalyzerRows)->Arg(0)->Arg(1)->ArgName("at_once")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertBurst)->Arg(0)->Arg(1)->ArgName("at_once")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Runs without a display, as the tests do.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!EnsureGuiApplication())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    auto fixture = std::make_unique<Bench>();
    bench = fixture.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
