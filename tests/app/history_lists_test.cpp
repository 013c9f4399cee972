// The row changes the History lists note for their list controls: in few runs, and, applied in
// order to what the control showed, giving exactly the rows the list holds.
#include "app/HistoryLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
CZelLisExportDataEntry* NewResult(std::uint32_t connection, int number)
{
    auto* result = new CZelLisExportDataEntry(connection);
    result->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID,
                          std::to_string(connection) + "-" + std::to_string(number));
    return result;
}

std::vector<std::string> Listed(CHistoryListInfoResults& results)
{
    std::vector<std::string> rows;
    for (int row = 0; row < results.GetResultCount(); ++row)
        rows.push_back(results.GetEntry(row)->GetPatientId());
    return rows;
}

// What a control that showed `shown` shows after the changes; inserted rows show as "new".
std::vector<std::string> Applied(std::vector<std::string> shown,
                                 const std::vector<CHistoryRowChange>& changes)
{
    for (const CHistoryRowChange& change : changes)
    {
        EXPECT_GE(change.row, 0);
        EXPECT_GT(change.count, 0);
        if (change.inserted)
        {
            EXPECT_LE(change.row, int(shown.size()));
            shown.insert(shown.begin() + change.row, std::size_t(change.count), "new");
        }
        else
        {
            EXPECT_LE(change.row + change.count, int(shown.size()));
            shown.erase(shown.begin() + change.row, shown.begin() + change.row + change.count);
        }
    }
    return shown;
}

// The rows of `connections` results from each of `connections` analyzers, as they arrive.
struct RowRemovalCase
{
    const char* name;
    // The connection of each result in the order they arrive; each goes to the top.
    std::vector<std::uint32_t> arrivals;
    std::uint32_t leaving;
    // Contiguous runs of the leaving connection's rows: the changes it takes.
    std::size_t runs;
};

std::vector<std::uint32_t> RoundRobin(int connections, int each)
{
    std::vector<std::uint32_t> arrivals;
    for (int i = 0; i < each; ++i)
        for (int c = 1; c <= connections; ++c)
            arrivals.push_back(std::uint32_t(c));
    return arrivals;
}

std::vector<std::uint32_t> Blocks(const std::vector<std::pair<std::uint32_t, int>>& blocks)
{
    std::vector<std::uint32_t> arrivals;
    for (const auto& [connection, count] : blocks)
        arrivals.insert(arrivals.end(), std::size_t(count), connection);
    return arrivals;
}

TEST(HistoryListsTest, AClosedConnectionsRowsGoInOneRunPerBlockAndLeaveTheOthersInOrder)
{
    const RowRemovalCase cases[] = {
        {"interleaved, the first", RoundRobin(3, 20), 1, 20},
        {"interleaved, the last", RoundRobin(3, 20), 3, 20},
        {"interleaved, the only one", RoundRobin(1, 20), 1, 1},
        {"blocks", Blocks({{1, 5}, {2, 7}, {1, 3}, {3, 1}, {1, 4}}), 1, 3},
        {"at the top", Blocks({{2, 5}, {1, 6}}), 1, 1},
        {"at the bottom", Blocks({{1, 6}, {2, 5}}), 1, 1},
        {"no rows", Blocks({{2, 5}, {3, 5}}), 1, 0},
    };
    for (const RowRemovalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CHistoryListInfoInstruments instruments;
        CHistoryListInfoResults results(instruments);
        std::vector<int> numbers(8, 0);
        for (const std::uint32_t connection : c.arrivals)
            results.InsertEntry(0, NewResult(connection, numbers[connection]++));
        // A burst of new results at the top is one run.
        EXPECT_EQ(results.TakeRowChanges(),
                  (std::vector<CHistoryRowChange>{{true, 0, int(c.arrivals.size())}}));
        const std::vector<std::string> shown = Listed(results);

        results.RemoveResultEntries(c.leaving);
        const std::vector<CHistoryRowChange> changes = results.TakeRowChanges();
        EXPECT_EQ(changes.size(), c.runs);
        std::vector<std::string> expected;
        for (const std::string& row : shown)
            if (row.rfind(std::to_string(c.leaving) + "-", 0) != 0)
                expected.push_back(row);
        EXPECT_EQ(Listed(results), expected);
        EXPECT_EQ(Applied(shown, changes), expected);
    }
}

// Inserts, removals and rows over the bound in turn: the changes, applied in order,
// always give the rows held, new ones where new results went.
TEST(HistoryListsTest, MixedChangesAppliedInOrderGiveTheRowsHeld)
{
    CHistoryListInfoInstruments instruments;
    CHistoryListInfoResults results(instruments);
    std::vector<std::string> shown;
    int number = 0;
    const auto check = [&](const char* step)
    {
        SCOPED_TRACE(step);
        const std::vector<std::string> held = Listed(results);
        const std::vector<std::string> applied = Applied(shown, results.TakeRowChanges());
        ASSERT_EQ(applied.size(), held.size());
        for (std::size_t row = 0; row < held.size(); ++row)
        {
            if (applied[row] != "new")
            {
                EXPECT_EQ(applied[row], held[row]) << row;
            }
        }
        shown = held;
    };

    for (int i = 0; i < 30; ++i)
        results.InsertEntry(0, NewResult(std::uint32_t(1 + i % 4), number++));
    check("a burst");
    results.RemoveResultEntries(2);
    for (int i = 0; i < 5; ++i)
        results.InsertEntry(0, NewResult(5, number++));
    results.InsertEntry(results.GetResultCount(), NewResult(6, number++));
    results.RemoveResultEntries(4);
    check("an analyzer left between bursts");
    results.TakeEntry(results.GetResultCount() - 1);
    results.TakeEntry(results.GetResultCount() - 1);
    results.InsertEntry(2, NewResult(8, number++));
    check("oldest rows taken, one put among others");
    results.ClearResultEntries();
    const std::vector<CHistoryRowChange> cleared = results.TakeRowChanges();
    EXPECT_EQ(cleared, (std::vector<CHistoryRowChange>{{false, 0, int(shown.size())}}));
    EXPECT_EQ(results.GetResultCount(), 0);
    EXPECT_EQ(results.GetHeldBytes(), 0u);
}
} // namespace
