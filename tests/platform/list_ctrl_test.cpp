/*
 * Tests a list control that shows its rows through a QTableView, both with owner data (cells
 * fetched from the parent through LVN_GETDISPINFO) and with rows it stores itself. A ListParent
 * window answers every cell request and counts LVN_ITEMCHANGED notifications. The fixture creates
 * that parent in SetUp, and each test then calls Make to create the list with three columns before
 * it adds rows. State is read back through both the list's own calls and the Qt view, so the two
 * stay in step. The tests cover lazy fetching, selection tracking through inserted and removed
 * rows, batched run changes checked against a row-by-row reference, refused input, texts,
 * scrolling, fonts, the context menu and a list without a window.
 */
#include "platform/ListCtrl.h"
#include "platform/Printing.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/tools/WidgetInput.h"

namespace
{
// Gives the text the parent returns for a cell, so tests can check what the view shows; row 5,
// column 1 gives "r5c1".
std::string CellText(int row, int column)
{
    return "r" + std::to_string(row) + "c" + std::to_string(column);
}

// The list's parent: answers every cell request with "r<row>c<column>" and records what it was
// asked and told.
class ListParent : public CWnd
{
public:
    std::vector<std::pair<int, int>> asked;
    int selectionChanges = 0;

protected:
    BOOL OnNotify(WPARAM /*wParam*/, LPARAM lParam, LRESULT* result) override
    {
        // The code in the leading header decides which larger notification struct lParam really
        // points to.
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFO)
        {
            LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(lParam)->item;
            asked.emplace_back(item.iItem, item.iSubItem);
            const std::string text = CellText(item.iItem, item.iSubItem);
            // Copies at most cchTextMax - 1 characters, so the last byte of the list's buffer is
            // never written by the copy.
            std::strncpy(item.pszText, text.c_str(), std::size_t(item.cchTextMax - 1));
            *result = 0;
            // TRUE marks the notification handled, with 0 as its result.
            return TRUE;
        }
        if (header->code == LVN_ITEMCHANGED)
        {
            // Counts every item change, whatever changed; tests compare this count before and
            // after an action rather than its absolute value.
            ++selectionChanges;
            return TRUE;
        }
        // Other notifications are reported as not handled.
        return FALSE;
    }
};

// Report view with a vertical and a horizontal scroll bar; each test adds LVS_OWNERDATA or nothing
// through Make.
constexpr DWORD ListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP |
                            LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;

class ListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parent window cannot be created before the GUI application exists, and a failed
        // ASSERT here stops the test before its body runs.
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(parent.Create(nullptr, "", 0, RECT{0, 0, 400, 300}, nullptr, 0));
        parent.ShowWindow(SW_SHOW);
    }

    // Creates the list with id 600 over the whole parent and gives it three columns, each
    // columnWidth wide. A failed ASSERT inside this helper returns only from the helper, not from
    // the calling test.
    void Make(DWORD extraStyle, int columnWidth = 100)
    {
        ASSERT_TRUE(list.Create(ListStyle | extraStyle, RECT{0, 0, 400, 300}, &parent, 600));
        list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
        for (int column = 0; column < 3; ++column)
            ASSERT_EQ(list.InsertColumn(column, "Column " + std::to_string(column), LVCFMT_LEFT, columnWidth),
                      column);
    }

    // Stored rows "row 0", "row 1", ... with their numbers as item data.
    void AddRows(int count)
    {
        // Appends rows in order, and each InsertItem must return the index it was given. Item data
        // is 1000 + row, so row 0 carries 1000.
        for (int row = 0; row < count; ++row)
        {
            std::string text = "row " + std::to_string(row);
            LVITEM item;
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = row;
            item.pszText = text.data();
            item.lParam = 1000 + row;
            ASSERT_EQ(list.InsertItem(&item), row);
        }
    }

    // The list's widget as a table view; null if the widget is of another type.
    QTableView* View() const { return qobject_cast<QTableView*>(list.GetWidget()); }

    // Rows that the viewport shows at least in part, from the top.
    int RowsInView() const
    {
        const QTableView* view = View();
        const int height = view->viewport()->height();
        const int row = view->rowHeight(0);
        // Ceiling division counts a partly shown last row: a viewport of 305 pixels with rows of
        // 30 gives 11. Row 0's height stands for every row, which TheFontSetsOneHeightForEveryRow
        // checks.
        return (height + row - 1) / row;
    }

    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        // Starting from -1 finds the first selected row; each call then finds the next one after
        // the given row, and a negative result ends the walk.
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = list.GetNextItem(row, LVNI_SELECTED))
            rows.push_back(row);
        return rows;
    }

    ListParent parent;
    CListCtrl list;
};

TEST_F(ListCtrlTest, AnOwnerDataListAsksItsParentOnlyForTheCellsItDraws)
{
    Make(LVS_OWNERDATA);
    // Setting the count alone must not fetch any cell; the parent is asked only once something
    // draws.
    list.SetItemCount(1000);
    EXPECT_EQ(list.GetItemCount(), 1000);
    EXPECT_TRUE(parent.asked.empty());

    // Grabbing renders the view off screen and forces the first fetch.
    View()->grab();
    ASSERT_FALSE(parent.asked.empty());
    std::set<int> rows;
    for (const auto& [row, column] : parent.asked)
    {
        rows.insert(row);
        EXPECT_GE(column, 0);
        EXPECT_LT(column, 3);
    }
    EXPECT_EQ(*rows.begin(), 0);
    // Every requested row must lie in the viewport, so of the 1000 rows only the first few are
    // asked for.
    EXPECT_LT(*rows.rbegin(), RowsInView());

    // Reading the model's data also goes to the parent, and so does GetItemText; a row past the
    // end gives an empty text.
    EXPECT_EQ(View()->model()->index(5, 1).data().toString().toStdString(), "r5c1");
    EXPECT_EQ(list.GetItemText(5, 1), "r5c1");
    EXPECT_EQ(list.GetItemText(1000, 0), "");
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 3);
    // Texts belong to the owner: an owner-data list stores none.
    EXPECT_FALSE(list.SetItemText(5, 1, "stored"));
}

TEST_F(ListCtrlTest, ARowCountSentFromAWorkerFetchesNoCellAndKeepsTheSelectionOfRowsThatRemain)
{
    Make(LVS_OWNERDATA);
    list.SetItemCount(10);
    // Row 4 is selected and the first paint is done before the snapshot, so later requests and
    // notifications come only from the count change.
    ASSERT_TRUE(list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED));
    View()->grab();
    parent.asked.clear();
    const int changes = parent.selectionChanges;

    // The count is set from a worker, as the test's name says. Growing must fetch nothing, keep
    // row 4 selected and send no selection change.
    OnWorkerServingSends([&] { list.SetItemCount(100000); });
    EXPECT_TRUE(parent.asked.empty());
    EXPECT_EQ(list.GetItemCount(), 100000);
    EXPECT_EQ(Selected(), std::vector<int>{4});
    EXPECT_EQ(parent.selectionChanges, changes);

    // The rows are asked for when drawn, and only those in view.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !parent.asked.empty(); }));
    for (const auto& cell : parent.asked)
        EXPECT_LT(cell.first, RowsInView());

    // Shrinking past the selected row drops it, and the parent hears it.
    parent.asked.clear();
    // The selection is also read on the worker, right after the shrink to 3 rows, which must
    // already have dropped row 4.
    std::vector<int> selectedOnWorker{-1};
    OnWorkerServingSends(
        [&]
        {
            list.SetItemCount(3);
            selectedOnWorker = {list.GetNextItem(-1, LVNI_SELECTED)};
        });
    EXPECT_TRUE(parent.asked.empty());
    EXPECT_EQ(selectedOnWorker, std::vector<int>{-1});
    // Exactly one notification reports the selected row that left.
    EXPECT_EQ(parent.selectionChanges, changes + 1);
}

TEST_F(ListCtrlTest, TheSelectionFollowsInsertedAndRemovedRows)
{
    // The same steps run once with owner data and once with stored rows. Destroying first lets
    // Make create the window again; on the first pass there is none yet.
    for (const DWORD kind : {DWORD(LVS_OWNERDATA), DWORD(0)})
    {
        SCOPED_TRACE(kind ? "owner data" : "stored rows");
        list.DestroyWindow();
        Make(kind);
        if (kind)
            list.SetItemCount(5);
        else
            AddRows(5);
        ASSERT_TRUE(list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED));
        const std::string selectedText = list.GetItemText(2, 0);

        LVITEM first;
        first.iItem = 0;
        // Inserting at row 0 moves the selection from 2 to 3, and with stored rows the selected
        // text moves along with it.
        ASSERT_EQ(list.InsertItem(&first), 0);
        EXPECT_EQ(list.GetItemCount(), 6);
        EXPECT_EQ(Selected(), std::vector<int>{3});
        if (!kind)
        {
            EXPECT_EQ(list.GetItemText(3, 0), selectedText);
        }

        // Removing row 0 brings the selection back to 2. Removing that selected row clears the
        // selection with a single notification.
        ASSERT_TRUE(list.DeleteItem(0));
        EXPECT_EQ(Selected(), std::vector<int>{2});
        const int changes = parent.selectionChanges;
        ASSERT_TRUE(list.DeleteItem(2));
        EXPECT_TRUE(Selected().empty());
        EXPECT_EQ(list.GetSelectedCount(), 0u);
        EXPECT_EQ(parent.selectionChanges, changes + 1);
        EXPECT_FALSE(list.DeleteItem(4)); // 4 rows left

        // A run of rows at once, as a log drops its oldest.
        ASSERT_TRUE(list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
        const std::string lastText = list.GetItemText(3, 0);
        // DeleteItems takes a first row and a count. Rows 3 and 4 would go past the four rows, and
        // a negative first row or count is refused. A count of 0 succeeds and changes nothing.
        EXPECT_FALSE(list.DeleteItems(3, 2));
        EXPECT_FALSE(list.DeleteItems(-1, 1));
        EXPECT_FALSE(list.DeleteItems(0, -1));
        ASSERT_TRUE(list.DeleteItems(0, 0));
        // Removing rows 0 and 1 shifts the selected row 3 down to 1.
        ASSERT_TRUE(list.DeleteItems(0, 2));
        EXPECT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(Selected(), std::vector<int>{1});
        if (!kind)
        {
            EXPECT_EQ(list.GetItemText(1, 0), lastText);
        }

        // Row -1 applies the state to every row, so both remaining rows become selected.
        ASSERT_TRUE(list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED));
        EXPECT_EQ(list.GetSelectedCount(), 2u);
        ASSERT_TRUE(list.DeleteAllItems());
        EXPECT_EQ(list.GetItemCount(), 0);
        EXPECT_EQ(list.GetSelectedCount(), 0u);
    }
}

// Runs of rows changed at once (LVM_CHANGEITEMS) leave the list as the same changes made row by
// row do: its rows, selected rows, current row, scroll position and whether the parent heard of
// the selection. Few runs and many take different ways in the list.
struct RowRunCase
{
    // Each case describes a start state and the runs that change it: rows is the starting count,
    // current is -1 for no current row, and top is the vertical scroll bar value.
    const char* name;
    int rows;
    std::vector<int> selected;
    int current;
    int top;
    std::vector<LVITEMRUN> runs;
};

// The rows of one analyzer of `analyzers` interleaved as 0, 1, ..., from the last up, one run each.
std::vector<LVITEMRUN> AnalyzerLeaves(int rows, int analyzers, int analyzer)
{
    // Removes one row at a time, highest first, so earlier removals never shift the rows that
    // later runs name. For 12 rows, 3 analyzers and analyzer 1, the runs remove rows 10, 7, 4 and
    // 1.
    std::vector<LVITEMRUN> runs;
    for (int row = rows - 1; row >= 0; --row)
        if (row % analyzers == analyzer)
            runs.push_back({false, row, 1});
    return runs;
}

// Takes runs by value and appends more, giving the list of runs done in that order.
std::vector<LVITEMRUN> Then(std::vector<LVITEMRUN> runs, const std::vector<LVITEMRUN>& more)
{
    runs.insert(runs.end(), more.begin(), more.end());
    return runs;
}

std::vector<RowRunCase> RowRunCases()
{
    // Forty one-row removals from 39 down to 0 empty a 40-row list.
    std::vector<LVITEMRUN> everyRowAlone;
    for (int row = 39; row >= 0; --row)
        everyRowAlone.push_back({false, row, 1});
    std::vector<LVITEMRUN> insertsAmongSelected;
    // Inserts alternate between 1 and 2 rows at 6, 9, 12, and so on up to 39, landing inside the
    // selected block 5 to 15.
    for (int i = 0; i < 12; ++i)
        insertsAmongSelected.push_back({true, 6 + 3 * i, 1 + i % 2});
    // The 60-row cases of one analyzer in three give 20 runs, while the 12-row case gives only 4,
    // so both ways through the list are taken. In the burst-before case the removals number rows
    // after the 25 insertions, out of 85.
    return {
        {"one of three analyzers, many runs",
         60,
         {0, 1, 2, 10, 11, 12, 13, 14, 30},
         13,
         20,
         AnalyzerLeaves(60, 3, 1)},
        {"one of three analyzers, few runs", 12, {0, 1, 2, 4, 7, 8}, 4, 0, AnalyzerLeaves(12, 3, 1)},
        {"the current row first and gone", 60, {3, 6, 9}, 0, 40, AnalyzerLeaves(60, 3, 0)},
        {"the current row last and gone", 60, {59}, 59, 50, AnalyzerLeaves(60, 4, 3)},
        {"nothing selected, no current row", 60, {}, -1, 10, AnalyzerLeaves(60, 5, 2)},
        {"every selected row goes", 60, {1, 4, 7, 10}, 7, 0, AnalyzerLeaves(60, 3, 1)},
        {"every row goes", 40, {5, 6, 30}, 30, 20, everyRowAlone},
        {"a burst after the removal",
         60,
         {0, 2, 29, 59},
         29,
         45,
         Then(AnalyzerLeaves(60, 2, 0), {{true, 0, 25}, {true, 3, 2}})},
        {"a burst before the removal",
         60,
         {0, 2, 29, 59},
         2,
         0,
         Then({{true, 0, 25}}, AnalyzerLeaves(85, 4, 1))},
        {"inserts among selected rows",
         40,
         {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         9,
         0,
         insertsAmongSelected},
        {"a burst at the top", 60, {0, 1, 30}, 1, 20, {{true, 0, 40}}},
        {"oldest rows over the bound", 60, {57, 58, 20}, 58, 47, {{false, 50, 10}, {true, 0, 10}}},
    };
}

TEST_F(ListCtrlTest, RunsOfRowsChangedAtOnceLeaveTheListAsRowByRow)
{
    Make(LVS_OWNERDATA);
    CListCtrl reference;
    // The reference list takes the same runs one row at a time, and its outcome is what
    // ChangeItems on list must match.
    ASSERT_TRUE(reference.Create(ListStyle | LVS_OWNERDATA, RECT{0, 0, 400, 300}, &parent, 601));
    for (int column = 0; column < 3; ++column)
        reference.InsertColumn(column, "Column " + std::to_string(column), LVCFMT_LEFT, 100);
    const auto viewOf = [](CListCtrl& control) { return qobject_cast<QTableView*>(control.GetWidget()); };
    const auto selectedOf = [](CListCtrl& control)
    {
        std::vector<int> rows;
        for (int row = control.GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = control.GetNextItem(row, LVNI_SELECTED))
            rows.push_back(row);
        return rows;
    };

    for (const RowRunCase& c : RowRunCases())
    {
        SCOPED_TRACE(c.name);
        struct Outcome
        {
            std::vector<int> selected;
            int count = 0;
            int current = -1;
            int top = 0;
            bool told = false;
        };
        const auto run = [&](CListCtrl& control, bool atOnce)
        {
            QTableView* view = viewOf(control);
            // Emptying first drops the previous case's rows and selection before the case's own
            // count is set.
            control.SetItemCount(0);
            control.SetItemCount(c.rows);
            for (const int row : c.selected)
                control.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
            // Sets the current index in column 1 with NoUpdate, so the selection is left as it is.
            view->selectionModel()->setCurrentIndex(c.current >= 0 ? view->model()->index(c.current, 1)
                                                                   : QModelIndex(),
                                                    QItemSelectionModel::NoUpdate);
            // The list is laid out for its rows before the scroll value is set, so the value can
            // take effect.
            control.EnsureVisible(0, FALSE);
            view->verticalScrollBar()->setValue(c.top);
            const int told = parent.selectionChanges;
            if (atOnce)
                EXPECT_TRUE(control.ChangeItems(c.runs));
            else
                for (const LVITEMRUN& r : c.runs)
                    for (int i = r.count - 1; i >= 0; --i)
                    {
                        LVITEM item;
                        item.iItem = r.first;
                        if (r.inserted)
                            EXPECT_EQ(control.InsertItem(&item), r.first);
                        else
                            EXPECT_TRUE(control.DeleteItem(r.first + i));
                    }
            Outcome outcome;
            // Read before posted events are processed, so only notifications sent during the
            // change itself count.
            outcome.told = parent.selectionChanges != told;
            // Posted updates land before the selection, current row and scroll position are read.
            ProcessPostedEvents();
            outcome.selected = selectedOf(control);
            outcome.count = control.GetItemCount();
            const QModelIndex current = view->selectionModel()->currentIndex();
            outcome.current = current.isValid() ? current.row() : -1;
            // The current row may move, but its column must stay 1.
            EXPECT_TRUE(!current.isValid() || current.column() == 1);
            outcome.top = view->verticalScrollBar()->value();
            return outcome;
        };
        const Outcome expected = run(reference, false);
        const Outcome changed = run(list, true);
        EXPECT_EQ(changed.selected, expected.selected);
        EXPECT_EQ(changed.count, expected.count);
        EXPECT_EQ(changed.current, expected.current);
        EXPECT_EQ(changed.top, expected.top);
        EXPECT_EQ(changed.told, expected.told);
    }
}

TEST_F(ListCtrlTest, RunsOutsideTheListChangeNothing)
{
    Make(LVS_OWNERDATA);
    list.SetItemCount(10);
    ASSERT_TRUE(list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED));
    // Each set must be refused whole, leaving 10 rows with row 4 selected. The last set inserts 2
    // rows, giving 12, and its seventh removal of 2 finds no rows left.
    const std::vector<std::vector<LVITEMRUN>> refused = {
        {{false, 8, 3}},
        {{true, 11, 1}},
        {{false, -1, 1}},
        {{true, 0, -2}},
        // Valid alone, not after the first run.
        {{false, 0, 5}, {false, 5, 1}},
        {{true, 0, 2},
         {false, 0, 2},
         {false, 0, 2},
         {false, 0, 2},
         {false, 0, 2},
         {false, 0, 2},
         {false, 0, 2},
         {false, 0, 2},
         {false, 0, 2}},
    };
    for (const auto& runs : refused)
    {
        EXPECT_FALSE(list.ChangeItems(runs));
        EXPECT_EQ(list.GetItemCount(), 10);
        EXPECT_EQ(Selected(), std::vector<int>{4});
    }
    // An empty set of runs is accepted.
    EXPECT_TRUE(list.ChangeItems({}));

    // Lists that keep their own rows take runs row by row.
    CListCtrl stored;
    ASSERT_TRUE(stored.Create(ListStyle, RECT{0, 0, 400, 300}, &parent, 602));
    // A list with stored rows refuses runs and stays empty.
    EXPECT_FALSE(stored.ChangeItems({{true, 0, 1}}));
    EXPECT_EQ(stored.GetItemCount(), 0);
}

TEST_F(ListCtrlTest, StoredRowsKeepTheirTextsDataAndStateAndLongTextsComeBackWhole)
{
    Make(0);
    AddRows(2);
    std::string text = "appended";
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = 100; // past the end: appended
    item.pszText = text.data();
    item.lParam = 77;
    item.state = LVIS_SELECTED;
    item.stateMask = LVIS_SELECTED;
    // An index past the end appends at 2. LVIF_STATE selects the new row and LVIF_PARAM sets its
    // data.
    ASSERT_EQ(list.InsertItem(&item), 2);
    EXPECT_EQ(Selected(), std::vector<int>{2});
    EXPECT_EQ(list.GetItemData(2), DWORD_PTR(77));
    EXPECT_EQ(list.GetItemData(0), DWORD_PTR(1000));
    // A row that does not exist reads as data 0.
    EXPECT_EQ(list.GetItemData(3), DWORD_PTR(0));

    const std::string longText(1000, 'x');
    // Only columns 0 to 2 and rows 0 to 2 exist here. A long text comes back whole from
    // GetItemText, but the cell shows only the display buffer's 259 characters.
    EXPECT_TRUE(list.SetItemText(1, 2, longText));
    EXPECT_FALSE(list.SetItemText(1, 3, "no column"));
    EXPECT_FALSE(list.SetItemText(3, 0, "no row"));
    EXPECT_EQ(list.GetItemText(2, 0), "appended");
    EXPECT_EQ(list.GetItemText(2, 1), "");
    EXPECT_EQ(list.GetItemText(1, 2), longText);
    // What a cell shows is cut to the display buffer.
    EXPECT_EQ(View()->model()->index(1, 2).data().toString().size(), 259);

    // A column inserted in front moves the texts along.
    ASSERT_EQ(list.InsertColumn(0, "Front", LVCFMT_LEFT, 50), 0);
    // Old column 0 is now column 1, and the new front column is empty; each column keeps its own
    // width.
    EXPECT_EQ(list.GetItemText(2, 1), "appended");
    EXPECT_EQ(list.GetItemText(2, 0), "");
    EXPECT_EQ(list.GetColumnWidth(0), 50);
    EXPECT_EQ(list.GetColumnWidth(1), 100);
}

TEST_F(ListCtrlTest, EnsureVisibleShowsTheRowWholeAndKeepsTheSidewaysPosition)
{
    Make(LVS_OWNERDATA, 300); // 900 pixels of columns in 400
    list.SetItemCount(200);
    ASSERT_TRUE(list.EnsureVisible(0, FALSE)); // lays the list out for its rows
    QScrollBar* sideways = View()->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    // Three columns of 300 in 400 pixels need sideways scrolling, and it is pushed to its far end
    // to check that EnsureVisible never moves it.
    sideways->setValue(sideways->maximum());

    const QRect viewport = View()->viewport()->rect();
    // Going down, up, to the last row and to the first, each row ends fully inside the viewport;
    // row 200 is one past the end.
    for (const int row : {150, 3, 199, 0})
    {
        ASSERT_TRUE(list.EnsureVisible(row, FALSE));
        const QRect cell = View()->visualRect(View()->model()->index(row, 2));
        EXPECT_GE(cell.top(), 0) << row;
        EXPECT_LE(cell.bottom(), viewport.bottom()) << row;
        EXPECT_EQ(sideways->value(), sideways->maximum()) << row;
    }
    EXPECT_FALSE(list.EnsureVisible(200, FALSE));

    // The row under a point of the list's client area: below the header and the border.
    ASSERT_TRUE(list.EnsureVisible(0, FALSE));
    const QRect third = View()->visualRect(View()->model()->index(2, 2));
    // The cell centre is mapped from viewport coordinates into the view's, which include the
    // header, as HitTest's client points do; y = 3 falls on the header.
    const QPoint inList = View()->viewport()->mapTo(View(), third.center());
    EXPECT_EQ(list.HitTest(CPoint(inList.x(), inList.y())), 2);
    EXPECT_EQ(list.HitTest(CPoint(inList.x(), 3)), -1); // on the header
}

TEST_F(ListCtrlTest, TheFontSetsOneHeightForEveryRow)
{
    Make(LVS_OWNERDATA);
    list.SetItemCount(3);
    const int before = View()->rowHeight(0);
    CFont large;
    // A height of -40 asks for a 40-pixel character height, so rows must grow to at least 40 and
    // stay equal.
    ASSERT_TRUE(large.CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans"));
    list.SetFont(&large);
    EXPECT_EQ(list.GetFont(), &large);
    EXPECT_GT(View()->rowHeight(0), before);
    EXPECT_GE(View()->rowHeight(0), 40);
    EXPECT_EQ(View()->rowHeight(2), View()->rowHeight(0));
}

TEST_F(ListCtrlTest, TheContextMenuReachesTheWindowAtItsScreenPoint)
{
    struct MenuList : CListCtrl
    {
        std::vector<std::pair<long, long>> points;
        // The handler must get the list itself and a screen point.
        void OnContextMenu(CWnd* window, CPoint point) override
        {
            EXPECT_EQ(window, this);
            points.emplace_back(point.x, point.y);
        }
    } menuList;
    ASSERT_TRUE(menuList.Create(ListStyle, RECT{0, 0, 200, 100}, &parent, 601));
    QWidget* viewport = qobject_cast<QTableView*>(menuList.GetWidget())->viewport();
    const QPoint at(20, 30);
    // A context menu at viewport point (20, 30) must reach the handler as that point mapped to the
    // screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
    const QPoint global = viewport->mapToGlobal(at);
    EXPECT_EQ(menuList.points, (std::vector<std::pair<long, long>>{{global.x(), global.y()}}));
}

TEST_F(ListCtrlTest, AListWithoutWindowAnswersAsAnEmptyOneFromAnyThread)
{
    // Each call answers as an empty list: counts of 0, -1 for indexes and empty texts. It runs
    // before any window exists, after the window is destroyed, and on a separate thread.
    const auto check = [&]
    {
        EXPECT_EQ(list.GetItemCount(), 0);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
        EXPECT_EQ(list.GetSelectedCount(), 0u);
        EXPECT_EQ(list.HitTest(CPoint(5, 5)), -1);
        LVITEM item;
        EXPECT_EQ(list.InsertItem(&item), -1);
        EXPECT_EQ(list.InsertColumn(0, "Column"), -1);
        EXPECT_EQ(list.GetItemText(0, 0), "");
        EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 0);
        EXPECT_FALSE(list.EnsureVisible(0, FALSE));
    };
    check();
    Make(LVS_OWNERDATA);
    list.SetItemCount(5);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.DestroyWindow();
    check();
    std::thread(check).join();
}
} // namespace
