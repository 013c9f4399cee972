/*
 * Tests the list item whose rows are not stored in the list: on each draw it asks its owner,
 * through a callback, for the text of the visible cells. Host passes the list's notifications to
 * its items, the way a view does, so display requests and selection changes reach Rows. Columns
 * are sized in percent of the list's width less a vertical scroll bar. The tests cover how display
 * text is cut to the caller's buffer and how selection follows inserted and deleted rows. They
 * also check the context menu, sideways scrolling, and a list whose window could not be made.
 */
#include "platform/MessageBox.h"
#include "platform/Printing.h"
#include "platform/System.h"
#include "ui/ViewListCtrl.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/WidgetInput.h"

namespace
{
// A data source as the History lists are: one text per row, "<row text> <column>" per cell.
class Rows : public CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack
{
public:
    // Records each row it is asked for; a row outside texts yields the empty string rather than
    // reading past the vector.
    void GetCellText(std::string& text, int column, int row) override
    {
        asked.push_back(row);
        text =
            row >= 0 && row < int(texts.size()) ? texts[std::size_t(row)] + " " + std::to_string(column) : "";
    }
    // Every selection change is logged, so tests check both the first and the latest count.
    void OnSelectionCount(int count) override { selectionCounts.push_back(count); }

    std::vector<std::string> texts;
    std::vector<int> asked;
    std::vector<int> selectionCounts;
};

// The view: hands its lists' notifications to the items, as the views do.
class Host : public CWnd
{
public:
    std::vector<CViewItemBase*> items;

protected:
    // Offers the notification to the items in order; the first that handles it stops the search,
    // and FALSE leaves it to default handling.
    BOOL OnNotify(WPARAM /*wParam*/, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        for (CViewItemBase* item : items)
            if (item->OnNotify(int(header->idFrom), header, result))
                return TRUE;
        return FALSE;
    }
};

// 760 pixels wide and 440 high inside the 800 x 600 host.
const RECT ListRect{20, 20, 780, 460};

class ViewListCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        // The list created below is the first item, so it takes id 500.
        SetNextControlId(500);
        ASSERT_TRUE(
            font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans"));
        ASSERT_TRUE(host.Create(nullptr, "", 0, RECT{0, 0, 800, 600}, nullptr, 0));
        host.ShowWindow(SW_SHOW);
        // The host's font is passed through base to every item made with it.
        base = std::make_unique<CInstrumentBase>(&font, RECT{0, 0, 800, 600}, &host);
        // Registered before creation, so notifications sent while the list is being built already
        // reach it.
        host.items.push_back(&list);
        list.CreateWithCallback(&host, base.get(), ListRect, &rows);
        // The third argument is a percentage of the usable width; four columns at 25 fill it
        // exactly.
        for (int column = 0; column < 4; ++column)
            list.InsertColumn(column, "Column " + std::to_string(column), 25);
    }

    // Rows "result 0", "result 1", ... in the source and the list.
    void Fill(int count)
    {
        // The source is refilled before the count changes, so any row the list asks for already
        // exists in texts.
        rows.texts.clear();
        for (int row = 0; row < count; ++row)
            rows.texts.push_back("result " + std::to_string(row));
        list.list.SetItemCount(count);
    }

    QTableView* View() const { return qobject_cast<QTableView*>(list.list.GetWidget()); }
    QModelIndex Cell(int row, int column = 0) const { return View()->model()->index(row, column); }
    std::string Shown(int row, int column = 0) const
    {
        return Cell(row, column).data().toString().toStdString();
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Clicks the middle of column 1 so the click lands on a cell, not on a column boundary.
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, modifiers,
                          View()->visualRect(Cell(row, 1)).center());
    }

    // The rows the viewport shows at least in part.
    int RowsInView() const
    {
        const int height = View()->rowHeight(0);
        // Rounds up: a viewport 95 pixels high with 20-pixel rows shows part of (95 + 19) / 20 = 5
        // rows.
        return (View()->viewport()->height() + height - 1) / height;
    }

    // One percent of the width a column can use, e.g. (760 - 16) / 100 = 7.44 for a 16-pixel
    // scroll bar, so 25 percent truncates to 186.
    double Unit() const { return (RectWidth(ListRect) - GetSystemMetrics(SM_CXVSCROLL)) / 100.0; }

    std::vector<int> Widths() const
    {
        std::vector<int> widths;
        for (int column = 0; column < list.list.GetHeaderCtrl()->GetItemCount(); ++column)
            widths.push_back(list.list.GetColumnWidth(column));
        return widths;
    }

    CFont font;
    Host host;
    std::unique_ptr<CInstrumentBase> base;
    Rows rows;
    // Declared last, so it is destroyed first, while rows, base and host, which it refers to,
    // still exist.
    CViewListCtrlOwnerData list{ViewListCtrlStyle};
};

TEST_F(ViewListCtrlTest, CellsShowTheOwnersTextsCutToTheDisplayBuffer)
{
    Fill(4);
    // Long enough to be cut in the cell.
    rows.texts[2] = std::string(1000, 'x');
    // A patient ID as an analyzer may send it: whole, its control bytes blank.
    rows.texts[3] = std::string("Rex\0Jr\x01\tII\x7F.", 12);
    EXPECT_EQ(list.controlId, 500);
    EXPECT_EQ(list.list.GetFont(), &font);
    EXPECT_EQ(Shown(0), "result 0 0");
    EXPECT_EQ(Shown(1, 3), "result 1 3");
    // The 1000 x's reach the cell cut to 259 characters.
    EXPECT_EQ(Shown(2).size(), 259u);
    // Each control byte shows as a blank, and the text after the zero byte is kept.
    EXPECT_EQ(Shown(3, 1), "Rex Jr  II . 1");
    EXPECT_EQ(list.GetItemText(1, 2), "result 1 2");

    // Outside the list: the empty text, and the owner is not asked.
    rows.asked.clear();
    // A row past the count and a column past the fourth both yield the empty string without asking
    // the owner.
    EXPECT_EQ(list.GetItemText(5, 0), "");
    EXPECT_EQ(list.GetItemText(0, 4), "");
    EXPECT_TRUE(rows.asked.empty());
    // Setting text outside the rows adds no row.
    list.SetItemText(5, 0, "nowhere");
    EXPECT_EQ(list.list.GetItemCount(), 4);
}

TEST_F(ViewListCtrlTest, TheDisplayTextCopyStaysInsideTheBuffer)
{
    Fill(1);
    rows.texts[0] = "abcdefgh"; // cell 0 reads "abcdefgh 0"
    struct Case
    {
        int size;
        std::string expected; // what the buffer holds up to its zero; "#" untouched
        bool callback = true;
    };
    // Sizes 0 and -3 leave the buffer untouched; size 1 gets only the terminating zero. Size 5
    // fits "a" and the mark, and size 8 fits "ab", the mark and the last two characters " 0".
    const Case cases[] = {
        // A text longer than the buffer keeps its start and its end, the mark between them.
        {0, "#"}, {-3, "#"}, {1, ""}, {5, "a..."}, {8, "ab... 0"}, {260, "abcdefgh 0"}, {260, "#", false},
    };
    for (const Case& c : cases)
    {
        // 300 '#' marks show exactly which bytes the copy wrote.
        std::string buffer(300, '#');
        NMLVDISPINFO info;
        info.hdr.hwndFrom = list.list.m_hWnd;
        info.hdr.idFrom = std::uintptr_t(list.controlId);
        info.hdr.code = LVN_GETDISPINFO;
        info.item.mask = LVIF_TEXT;
        info.item.pszText = buffer.data();
        info.item.cchTextMax = c.size;
        // With no callback the notification is still claimed, but nothing is written.
        list.callback = c.callback ? &rows : nullptr;
        LRESULT result = -1;
        EXPECT_TRUE(list.OnNotify(list.controlId, &info.hdr, &result)) << c.size;
        EXPECT_EQ(result, 0) << c.size;
        if (c.expected == "#")
        {
            EXPECT_EQ(buffer, std::string(300, '#')) << c.size;
            continue;
        }
        EXPECT_STREQ(buffer.c_str(), c.expected.c_str()) << c.size;
        // The byte after the terminating zero must still be '#'.
        EXPECT_EQ(buffer[c.expected.size() + 1], '#') << c.size; // nothing written past the zero
    }
    // A notification for another id is declined; a null header and result are fine here, since the
    // id is checked first.
    EXPECT_FALSE(list.OnNotify(list.controlId + 1, nullptr, nullptr));
}

TEST_F(ViewListCtrlTest, ARowCountFromAWorkerAsksForNoCellAndDrawingAsksOnlyForRowsInView)
{
    Fill(10);
    // Paints once, so the first ten rows have been asked for before asked is cleared.
    View()->grab();
    rows.asked.clear();
    for (int row = 0; row < 100000; ++row)
        rows.texts.push_back("more " + std::to_string(row));
    // The new count is 100010 rows, Fill's ten plus the 100000 added, and must not ask the owner
    // for any cell while it is set.
    OnWorkerServingSends([&] { list.list.SetItemCountEx(int(rows.texts.size()), LVSICF_NOSCROLL); });
    EXPECT_TRUE(rows.asked.empty());
    EXPECT_EQ(list.list.GetItemCount(), 100010);

    // Cell requests come only when the list repaints; with the view still at the top, each
    // requested row must be among those the viewport can show.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !rows.asked.empty(); }));
    for (const int row : rows.asked)
        EXPECT_LT(row, RowsInView());
}

TEST_F(ViewListCtrlTest, ClickedRowsAreTheSelectedRowsAndTheOwnerHearsTheirCount)
{
    Fill(6);
    Click(1);
    Click(3, Qt::ControlModifier);
    // Each selected row is reported as a pair; the second value is 0 for both rows here.
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<CViewListCtrl::SelectedRow>{{1, 0}, {3, 0}}));
    ASSERT_FALSE(rows.selectionCounts.empty());
    EXPECT_EQ(rows.selectionCounts.front(), 1);
    EXPECT_EQ(rows.selectionCounts.back(), 2);

    // Drawn highlighted: rows 1 and 3, not 2.
    const QImage shot = View()->viewport()->grab().toImage();
    const QColor highlight = View()->palette().color(QPalette::Active, QPalette::Highlight);
    const auto highlighted = [&](int row)
    {
        const QRect cell = View()->visualRect(Cell(row, 3));
        // Samples near the right edge of column 3, away from its left-aligned text, where only the
        // row's background shows.
        return QColor(shot.pixel(cell.right() - 3, cell.center().y())) == highlight;
    };
    EXPECT_TRUE(highlighted(1));
    EXPECT_FALSE(highlighted(2));
    EXPECT_TRUE(highlighted(3));

    // A ctrl-click again takes the row out.
    Click(1, Qt::ControlModifier);
    // A ctrl-click on a selected row removes it, and the owner then hears a count of 1.
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<CViewListCtrl::SelectedRow>{{3, 0}}));
    EXPECT_EQ(rows.selectionCounts.back(), 1);
}

TEST_F(ViewListCtrlTest, TheSelectedResultStaysSelectedWhenRowsComeAndGo)
{
    Fill(5);
    Click(2);
    ASSERT_EQ(Shown(2), "result 2 0");

    // A new result at the top, as the History list adds them.
    rows.texts.insert(rows.texts.begin(), "newest");
    LVITEM top;
    top.iItem = 0;
    // The new row goes in at index 0, so the selected row moves from 2 to 3 and still shows
    // "result 2 0".
    ASSERT_EQ(list.list.InsertItem(&top), 0);
    ASSERT_EQ(list.GetSelectedRows().size(), 1u);
    EXPECT_EQ(list.GetSelectedRows()[0].row, 3);
    EXPECT_EQ(Shown(3), "result 2 0");

    rows.texts.erase(rows.texts.begin());
    // Deleting the top row moves the selection back from 3 to 2.
    ASSERT_TRUE(list.list.DeleteItem(0));
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<CViewListCtrl::SelectedRow>{{2, 0}}));

    // The selected result itself goes: nothing is selected, and the owner hears it.
    rows.texts.erase(rows.texts.begin() + 2);
    // Deleting the selected row itself leaves nothing selected, and the owner is told 0.
    ASSERT_TRUE(list.list.DeleteItem(2));
    EXPECT_TRUE(list.GetSelectedRows().empty());
    EXPECT_EQ(rows.selectionCounts.back(), 0);
}

TEST_F(ViewListCtrlTest, ColumnWidthsArePercentagesOfTheListLessAScrollBar)
{
    const double unit = Unit();
    // Widths are truncated, never rounded up: 25 percent of 7.44 is 186.
    const auto width = [&](double percent) { return int(std::trunc(percent * unit)); };
    EXPECT_EQ(Widths(), (std::vector<int>(4, width(25))));

    // Without a table, every column keeps its current percentage and is resized to the rectangle.
    list.SetColumnWidths(ListRect);
    EXPECT_EQ(Widths(), (std::vector<int>(4, width(25))));

    // A table shorter than the columns sets only its own columns.
    const unsigned half[] = {40, 20};
    // Only the first two columns take 40 and 20 percent; columns 2 and 3 keep their 25.
    list.SetColumnWidths(ListRect, half);
    EXPECT_EQ(Widths(), (std::vector<int>{width(40), width(20), width(25), width(25)}));

    // A list narrower than a scroll bar gives empty columns.
    list.SetColumnWidths(RECT{0, 0, 5, 100});
    // 5 pixels less the scroll bar is less than nothing, and every column gets width 0 rather than
    // a negative one.
    EXPECT_EQ(Widths(), (std::vector<int>(4, 0)));
}

TEST_F(ViewListCtrlTest, TheLisLogColumnsRunPastTheRightEdgeAndScrollSideways)
{
    CViewListCtrl log(ViewListCtrlStyle);
    host.items.push_back(&log);
    log.CreateInRect(&host, base.get(), ListRect);
    const std::array<std::string, 4> titles{"Time", "Ref", "Dir", "Txt"};
    // Uses the log's own percentages, 15, 10, 5 and 75, which add up to 105, so the last column
    // runs past the right edge.
    log.InsertColumns(&titles);
    const double unit = Unit();
    std::vector<int> widths;
    for (const unsigned percent : {15u, 10u, 5u, 75u})
        widths.push_back(int(std::trunc(percent * unit)));
    std::vector<int> got;
    for (int column = 0; column < 4; ++column)
        got.push_back(log.list.GetColumnWidth(column));
    EXPECT_EQ(got, widths);
    auto* view = qobject_cast<QTableView*>(log.list.GetWidget());
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), "Txt");

    LVITEM row;
    // The log's item mask gives the first column its text as the row is inserted.
    row.mask = log.itemMask;
    std::string time = "20240305070809";
    row.pszText = time.data();
    ASSERT_EQ(log.list.InsertItem(&row), 0);
    log.SetItemText(0, 3, "<STX>1H|\\^&<CR><ETX>");
    EXPECT_EQ(log.GetItemText(0, 3), "<STX>1H|\\^&<CR><ETX>");
    EXPECT_EQ(log.GetItemText(0, 0), time);
    // The scroll bar appears only after the layout events have run, so the test waits for it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->horizontalScrollBar()->isVisible(); }));
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);

    // Columns of 100 percent fit without scrolling sideways.
    const unsigned fit[] = {15, 10, 5, 70};
    // These add up to exactly 100, so the sideways scroll bar must go.
    log.SetColumnWidths(ListRect, fit);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->horizontalScrollBar()->isVisible(); }));
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);

    // No titles: empty ones.
    CViewListCtrl untitled(ViewListCtrlStyle);
    untitled.CreateInRect(&host, base.get(), ListRect);
    // Four columns are still made, each with an empty title.
    untitled.InsertColumns(nullptr);
    EXPECT_EQ(untitled.list.GetHeaderCtrl()->GetItemCount(), 4);
    EXPECT_EQ(qobject_cast<QTableView*>(untitled.list.GetWidget())
                  ->model()
                  ->headerData(0, Qt::Horizontal)
                  .toString(),
              "");
}

TEST_F(ViewListCtrlTest, EnsureVisibleShowsTheLastRowForARowPastTheEnd)
{
    // Only 100 pixels high, so ten rows cannot all be in view.
    list.Move(RECT{20, 20, 780, 120}); // a few rows high
    Fill(10);
    ASSERT_LT(RowsInView(), 10);
    // Row 100 is past the end, so the list scrolls to show the last row, 9, instead.
    list.EnsureVisible(100);
    const QRect last = View()->visualRect(Cell(9));
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), View()->viewport()->rect().bottom());
    EXPECT_GT(View()->verticalScrollBar()->value(), 0);

    list.EnsureVisible(0);
    EXPECT_EQ(View()->verticalScrollBar()->value(), 0);
    Fill(0);
    // Showing a row in an empty list must not scroll or fail.
    list.EnsureVisible(100); // nothing to show: nothing happens
    EXPECT_EQ(View()->verticalScrollBar()->value(), 0);
}

TEST_F(ViewListCtrlTest, AListThatCouldNotBeMadeReportsItsIdAndThenDoesNothing)
{
    std::vector<std::string> shown;
    // Captures the message that reports the failed creation; the previous handler is restored
    // right after.
    const MessageBoxHandler previous = SetMessageBoxHandler(
        [&](const std::string& text, UINT)
        {
            shown.push_back(text);
            return IDOK;
        });
    SetNextControlId(700);
    CViewListCtrlOwnerData orphan(ViewListCtrlStyle);
    // No parent, so the window is not made; the id is still taken and shown in the message.
    orphan.CreateWithCallback(nullptr, base.get(), ListRect, &rows);
    SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, std::vector<std::string>{"Could not create or load ID = 700, ErrorCode = 1400"});
    EXPECT_EQ(orphan.controlId, 700);
    EXPECT_EQ(orphan.list.m_hWnd, nullptr);

    // Each of these calls must do nothing without a window, and none may ask the owner for text.
    orphan.Move(ListRect);
    orphan.Show(true);
    orphan.Enable(false);
    orphan.InsertColumn(0, "Column", 50);
    orphan.InsertColumns(nullptr);
    orphan.SetColumnWidths(ListRect);
    // The count stays 0, as there is no list window to hold it.
    orphan.list.SetItemCount(5);
    orphan.SetItemText(0, 0, "text");
    orphan.EnsureVisible(3);
    EXPECT_EQ(orphan.GetItemText(0, 0), "");
    EXPECT_TRUE(orphan.GetSelectedRows().empty());
    EXPECT_EQ(orphan.list.GetItemCount(), 0);
    EXPECT_FALSE(orphan.list.IsWindowVisible());
    EXPECT_TRUE(rows.asked.empty());
}

class MenuCommands : public CListCtrlBase::CMenuCallBack
{
public:
    void OnMenuCommand(UINT id, int row) override { chosen.emplace_back(id, row); }
    std::vector<std::pair<UINT, int>> chosen;
};

TEST_F(ViewListCtrlTest, AMenuCommandOnARowReachesTheMenuCallbackWithTheRow)
{
    Fill(5);
    MenuCommands commands;
    // The callback gets the command id and the row the menu was opened on.
    list.list.SetMenuCallback(&commands);
    const auto openMenuOn = [&](int row)
    {
        const QPoint at = View()->visualRect(Cell(row, 1)).center();
        // Sent to the viewport, with a local point at the middle of row 2 and its global
        // equivalent.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, View()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(View()->viewport(), &event);
    };

    // Without items there is no menu, as always in the program.
    openMenuOn(2);
    // No menu items, so no menu object is made and no popup opens.
    EXPECT_EQ(list.list.menu, nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    list.list.AddMenuItem(900, "First");
    list.list.AddMenuItem(901, "Second");
    openMenuOn(2);
    QMenu* menu = list.list.menu->GetWidget();
    ASSERT_TRUE(ProcessEventsUntil([&] { return menu->isVisible(); }));
    // The first Down highlights the first item and the second Down the second, so Return chooses
    // 901.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !commands.chosen.empty(); }));
    EXPECT_EQ(commands.chosen, (std::vector<std::pair<UINT, int>>{{901, 2}}));

    // Deleting the menu also clears the pointer, so a later context menu finds no menu.
    list.list.DeleteMenu();
    EXPECT_EQ(list.list.menu, nullptr);
}

TEST_F(ViewListCtrlTest, AListWithRowsAndSelectionsIsDrawnWithGridLines)
{
    Fill(8);
    // A text wider than its column, so the picture shows how it is cut at the edge.
    rows.texts[4] = "a text far too long for its column, cut at the column's edge";
    Click(1);
    Click(4, Qt::ControlModifier);
    Click(5, Qt::ControlModifier);
    // Lets the selection repaint before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = host.GetWidget()->grab().toImage();
    SaveShot(shot, "view_list_ctrl");

    // A grid line between rows 6 and 7 and between columns 0 and 1 of row 7, in neither the
    // background's colour nor the text's.
    const QImage viewport = View()->viewport()->grab().toImage();
    const QColor base = View()->palette().color(QPalette::Base);
    const QRect row6 = View()->visualRect(Cell(6, 2));
    const QRect row7col0 = View()->visualRect(Cell(7, 0));
    // One pixel below row 6 lies the line between rows, which must not be the background colour;
    // the middle of that cell must be.
    EXPECT_NE(QColor(viewport.pixel(row6.center().x(), row6.bottom() + 1)), base);
    EXPECT_EQ(QColor(viewport.pixel(row6.center().x(), row6.center().y())), base);
    // One pixel right of column 0 in row 7 lies the line between columns.
    EXPECT_NE(QColor(viewport.pixel(row7col0.right() + 1, row7col0.center().y())), base);
    // Below the last row: no grid, only background.
    const int belowRows = View()->visualRect(Cell(7)).bottom() + 20;
    // Twenty pixels below the last row, past the rows, no line is drawn.
    EXPECT_EQ(QColor(viewport.pixel(row6.center().x(), belowRows)), base);
}
} // namespace
