/*
 * Implements a list-view control on a Qt table view, driven by list-view messages. Each CListCtrl
 * call sends a message, and DefWindowProc decodes it and acts on the CListWidget and its
 * CListModel. The model either keeps rows and texts itself or, as owner data, keeps only a count
 * and asks the parent window for each drawn cell through LVN_GETDISPINFO. Row changes run inside
 * CListWidget::Change, which holds selection notifications back until the change is whole and then
 * sends one LVN_ITEMCHANGED. CListCellPainter draws cells from a cache of laid-out texts keyed by
 * width and text.
 */
#include "platform/ListCtrl.h"

#include "platform/QtText.h"
#include "platform/System.h"
#include "platform/WindowWidget.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cstring>
#include <deque>
#include <span>
#include <utility>
#include <vector>

namespace
{
// What a drawn cell can show at most, the terminating zero included.
constexpr int DisplayBufferSize = 260;

// Copies at most size - 1 characters and a terminating zero; nothing when there is no room.
int CopyText(const std::string& text, char* buffer, int size)
{
    // A null buffer or a size of zero or less gets nothing written; with size 1 only the
    // terminating zero is written.
    if (buffer == nullptr || size <= 0)
        return 0;
    // Example: a 300-character text copied into 260 characters keeps 259, and the zero goes at
    // index 259.
    const int length = int(std::min<std::size_t>(text.size(), std::size_t(size - 1)));
    std::memcpy(buffer, text.data(), std::size_t(length));
    buffer[length] = '\0';
    return length;
}

class CListWidget;

// Draws a cell's text on the selection's or the list's background. Laid-out texts are kept: a list
// that redraws for every new row shows mostly the texts it showed before, and laying a text out
// costs far more than drawing it.
class CListCellPainter : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // A disabled widget wins over focus; an enabled list that is not in the active window
        // draws with the Inactive colours, which LVS_SHOWSELALWAYS makes match the Active ones.
        const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) == 0  ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) != 0 ? QPalette::Active
                                                                                        : QPalette::Inactive;
        // Only selected cells are filled here; unselected cells get no background from this
        // painter.
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        const QString text = index.data(Qt::DisplayRole).toString();
        // An empty cell stops after the fill, so it costs no cache lookup or layout.
        if (text.isEmpty())
            return;
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // The text is inset by the focus frame margin plus one pixel on both sides; a column
        // narrower than twice that draws no text at all.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
        if (area.width() <= 0)
            return;
        // The reference points into the cache and is used up before any later LaidOut call could
        // clear it.
        const QStaticText& laidOut = LaidOut(text, area.width(), option.font);
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setClipRect(area, Qt::IntersectClip);
        // Centred vertically: in a 20-pixel area a 14-pixel-high text starts 3 pixels below the
        // top.
        const qreal top = area.top() + (area.height() - laidOut.size().height()) / 2;
        painter->drawStaticText(QPointF(area.left(), top), laidOut);
        painter->restore();
    }

private:
    // The text cut with "..." to the width, laid out in the font.
    const QStaticText& LaidOut(const QString& text, int width, const QFont& font) const
    {
        // A font change empties the cache, because every stored layout was prepared for the old
        // font.
        if (font != m_font)
        {
            m_texts.clear();
            m_font = font;
        }
        // The width is part of the key because eliding depends on it: the same text in a 100-pixel
        // and a 120-pixel column makes two entries.
        const QString key = QString::number(width) + QLatin1Char('|') + text;
        auto found = m_texts.find(key);
        if (found != m_texts.end())
            return *found;
        // Enough for a few screens of rows; a list that shows ever other texts starts afresh.
        if (m_texts.size() >= 8192)
            m_texts.clear();
        // Elided before layout, so a long text keeps only what fits, with "..." at its right end.
        QStaticText laidOut(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        // QHash::insert returns an iterator to the stored copy, and the caller draws from that
        // copy.
        return *m_texts.insert(key, laidOut);
    }

    // The font the cached layouts were prepared in; mutable so that the const paint can reset the
    // cache.
    mutable QFont m_font;
    mutable QHash<QString, QStaticText> m_texts;
};

// The rows of the list. An owner-data model holds only the row count and asks the parent window
// for each cell that is drawn.
class CListModel : public QAbstractTableModel
{
public:
    CListModel(CListWidget* view, bool ownerData);

    // A column's heading and format, as given to LVM_INSERTCOLUMN.
    struct Column
    {
        std::string title;
        int format = LVCFMT_LEFT;
    };
    // A stored row: one text per column and the caller's LPARAM. Owner-data lists keep no rows.
    struct Row
    {
        std::vector<std::string> texts;
        LPARAM data = 0;
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat table: only the invisible root has rows.
        return parent.isValid() ? 0 : m_rowCount;
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only the column headings have data; the hidden vertical header gets nothing.
        if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size()))
            return {};
        if (role == Qt::DisplayRole)
            return ToQString(m_columns[std::size_t(section)].title);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }

    bool OwnerData() const { return m_ownerData; }
    bool Contains(int row, int column) const
    {
        // Checked against m_rowCount rather than m_rows, so it holds for owner-data lists as well,
        // which store no rows.
        return row >= 0 && row < m_rowCount && column >= 0 && column < int(m_columns.size());
    }

    // The cell's text into the buffer, cut to it; the number of characters.
    int CellText(int row, int column, char* buffer, int size) const;

    // Every stored row gets an empty text at the new position, so texts stay indexed by column. at
    // must lie in 0 through the column count, which DefWindowProc ensures by clamping.
    void InsertColumn(int at, const Column& column)
    {
        beginInsertColumns(QModelIndex(), at, at);
        m_columns.insert(m_columns.begin() + at, column);
        for (Row& row : m_rows)
            row.texts.insert(row.texts.begin() + at, std::string());
        endInsertColumns();
    }

    // Grows or shrinks the count at the end: going from 10 to 7 removes rows 7 to 9. Only
    // owner-data lists reach this, so m_rows is left alone.
    void SetRowCount(int count)
    {
        const int old = m_rowCount;
        if (count > old)
        {
            beginInsertRows(QModelIndex(), old, count - 1);
            m_rowCount = count;
            endInsertRows();
        }
        else if (count < old)
        {
            beginRemoveRows(QModelIndex(), count, old - 1);
            m_rowCount = count;
            endRemoveRows();
        }
        // The owner's rows may all be others now; they are asked for again when drawn.
        const int kept = std::min(old, count);
        // Example: going from 10 to 7 marks rows 0 to 6 of every column as changed. With no
        // columns, index() would be invalid, so nothing is emitted.
        if (kept > 0 && !m_columns.empty())
            emit dataChanged(index(0, 0), index(kept - 1, int(m_columns.size()) - 1), {Qt::DisplayRole});
    }

    // Owner data only: rows that ask their owner for their texts.
    void InsertRows(int first, int count)
    {
        // No runs of zero: beginInsertRows with last below first would be an invalid range.
        if (count <= 0)
            return;
        beginInsertRows(QModelIndex(), first, first + count - 1);
        m_rowCount += count;
        endInsertRows();
    }

    // For a stored list the texts are sized to the column count, so an item given one text gets
    // empty texts in the other columns. An owner-data list only counts the row.
    void InsertRow(int at, Row row)
    {
        beginInsertRows(QModelIndex(), at, at);
        if (!m_ownerData)
        {
            row.texts.resize(m_columns.size());
            m_rows.insert(m_rows.begin() + at, std::move(row));
        }
        ++m_rowCount;
        endInsertRows();
    }

    void RemoveRows(int first, int last)
    {
        // Removes first to last inclusive. An empty range does nothing, as when LVM_DELETEALLITEMS
        // meets an empty list and passes last -1.
        if (first > last)
            return;
        beginRemoveRows(QModelIndex(), first, last);
        if (!m_ownerData)
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        m_rowCount -= last - first + 1;
        endRemoveRows();
    }

    bool SetText(int row, int column, const char* text)
    {
        // An owner-data list's texts belong to its owner, so setting one fails, as does setting a
        // cell out of range.
        if (m_ownerData || !Contains(row, column))
            return false;
        m_rows[std::size_t(row)].texts[std::size_t(column)] = text ? text : "";
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
        return true;
    }

    // 0 for owner-data lists, which keep no LPARAM; for stored lists the row must be in range.
    LPARAM Data(int row) const { return m_ownerData ? 0 : m_rows[std::size_t(row)].data; }

private:
    // The widget that sends LVN_GETDISPINFO to the parent for owner-data cells.
    CListWidget* m_view;
    const bool m_ownerData;
    // The row count for both kinds of list; for stored lists it moves in step with m_rows.size().
    int m_rowCount = 0;
    std::vector<Column> m_columns;
    // A deque: a log list drops its oldest row for every new one.
    std::deque<Row> m_rows;
};

// The list's widget. Qt's own mouse and key handling selects rows; the context menu reaches the
// window as WM_CONTEXTMENU.
class CListWidget : public TWindowWidget<QTableView>
{
public:
    CListWidget(CWnd* owner, QWidget* parent, DWORD style)
        : TWindowWidget(owner, parent), m_model(*new CListModel(this, (style & LVS_OWNERDATA) != 0))
    {
        setModel(&m_model);
        setItemDelegate(new CListCellPainter(this));
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Editing, sorting and tab navigation are off: row order and texts change only through
        // messages.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSortingEnabled(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        setTabKeyNavigation(false);
        setShowGrid(false);
        // Vertical scrolling moves by whole rows, so the bar's value is a row index;
        // MoveThroughRuns sets the top row through it.
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // WS_TABSTOP lets Tab give the list the focus; otherwise only a click does.
        setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        if (style & WS_BORDER)
        {
            setFrameStyle(QFrame::Box | QFrame::Plain);
            setLineWidth(1);
        }
        else
            setFrameStyle(QFrame::NoFrame);

        QHeaderView* header = horizontalHeader();
        header->setSectionsClickable(false);
        header->setSectionsMovable(false);
        header->setSortIndicatorShown(false);
        header->setHighlightSections(false);
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(0);
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        QHeaderView* rows = verticalHeader();
        rows->hide();
        rows->setMinimumSectionSize(0);
        // Fixed rows, all of the default height that ApplyRowHeight sets from the font.
        rows->setSectionResizeMode(QHeaderView::Fixed);
        ApplyRowHeight();

        if (style & LVS_SHOWSELALWAYS)
        {
            // The selection looks the same whether or not the list has the focus.
            QPalette colours = palette();
            for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
                colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
            setPalette(colours);
        }

        // Every selection change reaches NotifySelectionChanged, which holds it back while a
        // Change is running.
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { NotifySelectionChanged(); });
    }

    CListModel& Model() { return m_model; }

    // The rows fit the font, all of one height.
    void ApplyRowHeight()
    {
        // The font's height plus 4 pixels: a 16-pixel font gives 20-pixel rows.
        const int height = QFontMetrics(font()).height() + 4;
        verticalHeader()->setDefaultSectionSize(height);
    }

    DWORD SetExtendedStyle(DWORD mask, DWORD styles)
    {
        const DWORD previous = m_extendedStyle;
        // A zero mask replaces all extended styles; otherwise only the masked bits change. For
        // example, mask LVS_EX_GRIDLINES with styles 0 clears just the grid lines. Of all the
        // bits, only grid lines have an effect.
        m_extendedStyle = mask ? (previous & ~mask) | (styles & mask) : styles;
        setShowGrid((m_extendedStyle & LVS_EX_GRIDLINES) != 0);
        return previous;
    }

    // Sends a notification to the owner's parent; 0 when there is none.
    LRESULT NotifyParent(NMHDR& header) const
    {
        CWnd* owner = Owner();
        CWnd* parent = owner ? owner->GetParent() : nullptr;
        if (parent == nullptr)
            return 0;
        // The header carries the owner's window and control id, and the parent handler's result is
        // returned.
        header.hwndFrom = owner->m_hWnd;
        header.idFrom = std::uintptr_t(owner->GetDlgCtrlID());
        return ::SendMessage(parent->m_hWnd, WM_NOTIFY, WPARAM(header.idFrom),
                             reinterpret_cast<LPARAM>(&header));
    }

    // Runs a change of the rows; the selection changes it causes are told once it is whole.
    template <class F> void Change(F&& change)
    {
        // m_changing counts nested changes. Only the outermost one, as it ends, sends a
        // notification that was held back; std::exchange clears the flag before that send.
        ++m_changing;
        change();
        if (--m_changing == 0 && std::exchange(m_selectionPending, false))
            NotifySelectionChanged();
    }

    // The selected rows as ascending, disjoint intervals.
    std::vector<std::pair<int, int>> SelectedRows() const
    {
        // The selection model may hold overlapping or adjacent ranges. Sorting and merging turns 2
        // to 4, 5 to 6 and 3 to 3 into the one interval 2 to 6.
        std::vector<std::pair<int, int>> ranges;
        for (const QItemSelectionRange& range : selectionModel()->selection())
            ranges.emplace_back(range.top(), range.bottom());
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::pair<int, int>> merged;
        for (const auto& range : ranges)
        {
            if (!merged.empty() && range.first <= merged.back().second + 1)
                merged.back().second = std::max(merged.back().second, range.second);
            else
                merged.push_back(range);
        }
        return merged;
    }

    int NextSelected(int after) const
    {
        // With intervals 2 to 4 and 8 to 9: after 3 gives 4, after 4 gives 8, and after 9 gives
        // -1. An after of -1 searches from row 0.
        for (const auto& [first, last] : SelectedRows())
            if (last > after)
                return std::max(first, after + 1);
        return -1;
    }

    bool IsSelected(int row) const
    {
        for (const auto& [first, last] : SelectedRows())
            if (row >= first && row <= last)
                return true;
        return false;
    }

    void Select(int row, bool select)
    {
        // A row of -1 selects or deselects every row. Whole rows across all columns change, and an
        // empty table or one without columns is left alone.
        const int rowCount = m_model.rowCount();
        const int columns = m_model.columnCount();
        if (columns == 0 || rowCount == 0)
            return;
        const int first = row < 0 ? 0 : row;
        const int last = row < 0 ? rowCount - 1 : row;
        const QItemSelection rows(m_model.index(first, 0), m_model.index(last, columns - 1));
        selectionModel()->select(rows,
                                 (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                     QItemSelectionModel::Rows);
    }

    // Applies the runs of an owner-data list in order. A few runs go to the view one by one, each
    // as one change; many go as one change of the count at the end, the selection and the current
    // row moved as the runs would move them. Row by row, every change costs the view a pass over
    // all rows: an analyzer's rows among those of others are thousands of runs.
    bool ChangeRows(std::span<const LVITEMRUN> runs)
    {
        int rows = m_model.rowCount();
        for (const LVITEMRUN& run : runs)
        {
            // Every run is checked against the count it will meet before anything changes, so one
            // bad run rejects the whole batch. A removal must lie within the rows, while an
            // insertion may start at the end. With 10 rows, removing 3 from row 8 fails.
            if (run.count < 0 || run.first < 0 || run.first > rows - (run.inserted ? 0 : run.count))
                return false;
            // When the loop ends, rows is the count after all the runs; MoveThroughRuns receives
            // it.
            rows += run.inserted ? run.count : -run.count;
        }
        // With up to FewRuns runs, each goes straight to the model, and the view moves the
        // selection and the current row itself.
        if (runs.size() <= FewRuns)
        {
            Change(
                [&]
                {
                    for (const LVITEMRUN& run : runs)
                    {
                        if (run.inserted)
                            m_model.InsertRows(run.first, run.count);
                        else
                            m_model.RemoveRows(run.first, run.first + run.count - 1);
                    }
                });
            return true;
        }
        // With many runs, the bookkeeping happens here and the view sees only one count change.
        Change([&] { MoveThroughRuns(runs, rows); });
        return true;
    }

    // The row wholly in view, the sideways scroll position kept.
    void ScrollIntoView(int row)
    {
        if (m_model.columnCount() == 0)
            return;
        // The scroll bars must know the rows just added before the position is worked out.
        executeDelayedItemsLayout();
        QScrollBar* sideways = horizontalScrollBar();
        const int x = sideways->value();
        // scrollTo may also scroll sideways to the first column; putting the saved value back
        // keeps the horizontal position.
        scrollTo(m_model.index(row, 0), QAbstractItemView::EnsureVisible);
        sideways->setValue(x);
    }

    int RowAt(const POINT& point) const
    {
        // The point is in the widget's coordinates; outside the viewport, on the header for
        // example, there is no row.
        const QPoint at = viewport()->mapFrom(this, QPoint(int(point.x), int(point.y)));
        if (!viewport()->rect().contains(at))
            return -1;
        const QModelIndex index = indexAt(at);
        return index.isValid() ? index.row() : -1;
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        CWnd* owner = Owner();
        if (owner == nullptr)
            return;
        const QPoint at = event->globalPos();
        // Screen coordinates, routed through the window as WM_CONTEXTMENU with the list's own
        // handle in wParam.
        Route(WM_CONTEXTMENU, WPARAM(owner->m_hWnd), MAKELPARAM(at.x(), at.y()));
    }

private:
    // Up to this many runs go to the view one by one.
    static constexpr std::size_t FewRuns = 8;

    // The selected rows, the current row and the scroll position moved through the runs as the
    // view moves them through each one: a selected row that goes is no longer selected, rows
    // inserted among selected ones are not; a current row that goes passes to the row above the
    // run, else to the one below, and a shown list scrolls that row into view. Otherwise the top
    // row keeps its index.
    void MoveThroughRuns(std::span<const LVITEMRUN> runs, int newCount)
    {
        std::vector<std::pair<int, int>> selected = SelectedRows();
        const QModelIndex current = selectionModel()->currentIndex();
        int currentRow = current.isValid() ? current.row() : -1;
        int rows = m_model.rowCount();
        bool deselected = false;
        QScrollBar* bar = verticalScrollBar();
        int top = bar->value();
        // The view follows a removed current row only when the list auto-scrolls and is shown.
        const bool follows = hasAutoScroll() && isVisible();
        // At least 1, so the division below never divides by zero.
        const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
        const int height = viewport()->height();
        // Moves top as little as needed to show the row fully. With a 200-pixel viewport and
        // 20-pixel rows, 10 rows fit, so row 25 with top 10 makes top 16.
        const auto scrollTo = [&](int row)
        {
            if (row < top)
                top = row;
            else if ((row - top) * rowHeight > height - rowHeight)
                top = std::max(0, row - std::max(1, height / rowHeight) + 1);
            // Within the range the bar had before the runs: it learns the new count only later.
            top = std::clamp(top, bar->minimum(), bar->maximum());
        };
        for (const LVITEMRUN& run : runs)
        {
            // An empty run changes nothing.
            if (run.count == 0)
                continue;
            std::vector<std::pair<int, int>> moved;
            moved.reserve(selected.size() + 1);
            if (run.inserted)
            {
                // Intervals below the insertion stay and those at or after it shift by count. One
                // that spans it is split around the new rows, which stay unselected; a split
                // counts as a selection change.
                for (const auto& [first, last] : selected)
                {
                    if (last < run.first)
                        moved.emplace_back(first, last);
                    else if (first >= run.first)
                        moved.emplace_back(first + run.count, last + run.count);
                    else
                    {
                        // Example: with 3 to 7 selected, 2 rows inserted at 5 leave 3 to 4 and 7
                        // to 9 selected.
                        moved.emplace_back(first, run.first - 1);
                        moved.emplace_back(run.first + run.count, last + run.count);
                        deselected = true;
                    }
                }
                // A current row at or after the insertion point moves down with its row.
                if (currentRow >= run.first)
                    currentRow += run.count;
                rows += run.count;
            }
            else
            {
                const int end = run.first + run.count;
                const auto after = [&](int row)
                { return row < run.first ? row : std::max(run.first, row - run.count); };
                for (const auto& [first, last] : selected)
                {
                    // An interval that overlaps the removed rows means selected rows went, and the
                    // owner must hear of that.
                    deselected = deselected || (first < end && last >= run.first);
                    const int from = after(first);
                    // Example: with 3 to 9 selected and rows 5 to 6 removed, from is 3 and to is
                    // 7. An interval wholly inside the run gives from above to and vanishes.
                    const int to = last >= end ? last - run.count : std::min(last, run.first - 1);
                    if (from > to)
                        continue;
                    // Intervals that now touch are merged. With 2 to 4 and 7 to 8 selected,
                    // removing 5 to 6 leaves 2 to 6.
                    if (!moved.empty() && moved.back().second + 1 >= from)
                        moved.back().second = std::max(moved.back().second, to);
                    else
                        moved.emplace_back(from, to);
                }
                if (currentRow >= end)
                    currentRow -= run.count;
                else if (currentRow >= run.first)
                {
                    // A removed current row passes to the row above the run. If the run starts at
                    // row 0, it passes to the first row after the run, and to none if nothing
                    // follows.
                    const int next = run.first > 0 ? run.first - 1 : end < rows ? end : -1;
                    if (follows && next >= 0)
                        scrollTo(next);
                    // The row after the run takes index run.first once the run is gone: removing
                    // rows 0 to 2 of 10 makes old row 3 current as row 0.
                    currentRow = next == end ? run.first : next;
                }
                rows -= run.count;
            }
            selected.swap(moved);
        }

        // The held flag is read before the selection is cleared and rebuilt. Those calls fire
        // selectionChanged inside the running Change and set m_selectionPending, and the
        // assignment at the end replaces that, so selecting the same rows again is not reported.
        const bool pending = m_selectionPending;
        QItemSelectionModel& selection = *selectionModel();
        selection.clearSelection();
        // Every remaining row may show another entry now: the count's change redraws them all.
        m_model.SetRowCount(newCount);
        const int columns = m_model.columnCount();
        if (columns > 0 && newCount > 0)
        {
            QItemSelection rowsSelected;
            for (const auto& [first, last] : selected)
                rowsSelected.select(m_model.index(first, 0), m_model.index(last, columns - 1));
            if (!rowsSelected.isEmpty())
                selection.select(rowsSelected, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // A current row out of the new range, or none at all, leaves no current index. The column
        // is kept, and is 0 when there was none.
        const QModelIndex newCurrent = currentRow >= 0 && currentRow < newCount
                                           ? m_model.index(currentRow, std::max(0, current.column()))
                                           : QModelIndex();
        // The current row moves with its row; the view does not scroll to it for that.
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        if (newCurrent != selection.currentIndex())
            selection.setCurrentIndex(newCurrent, QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
        // The layout is brought up to date so that the bar knows the new count before top is set.
        executeDelayedItemsLayout();
        bar->setValue(top);
        // The owner hears of the selection when selected rows went or were split.
        m_selectionPending = pending || deselected;
    }

    void NotifySelectionChanged()
    {
        // Inside a Change only the flag is set; the outermost Change sends one notification when
        // it ends.
        if (m_changing > 0)
        {
            m_selectionPending = true;
            return;
        }
        // One LVN_ITEMCHANGED with LVIF_STATE covers a whole batch of selection changes.
        NMLISTVIEW change;
        change.hdr.code = LVN_ITEMCHANGED;
        change.uChanged = LVIF_STATE;
        NotifyParent(change.hdr);
    }

    // A child of the widget: it goes after the view has let go of it.
    CListModel& m_model;
    // The extended styles as last set; of these, only LVS_EX_GRIDLINES is acted on.
    DWORD m_extendedStyle = 0;
    // The depth of nested Change calls.
    int m_changing = 0;
    // A selection change arrived during a Change and has not been sent yet.
    bool m_selectionPending = false;
};

CListModel::CListModel(CListWidget* view, bool ownerData)
    : QAbstractTableModel(view), m_view(view), m_ownerData(ownerData)
{
}

QVariant CListModel::data(const QModelIndex& index, int role) const
{
    // Only the text is ever asked of the owner, and only for cells being drawn.
    if (role != Qt::DisplayRole || !Contains(index.row(), index.column()))
        return {};
    // A cell shows at most DisplayBufferSize - 1 characters; longer texts are cut here, before the
    // painter elides them.
    char buffer[DisplayBufferSize];
    const int length = CellText(index.row(), index.column(), buffer, DisplayBufferSize);
    return ToQString(std::string(buffer, std::size_t(length)));
}

int CListModel::CellText(int row, int column, char* buffer, int size) const
{
    if (buffer == nullptr || size <= 0)
        return 0;
    // Cleared first, so a cell out of range still leaves an empty string.
    buffer[0] = '\0';
    if (!Contains(row, column))
        return 0;
    if (!m_ownerData)
        return CopyText(m_rows[std::size_t(row)].texts[std::size_t(column)], buffer, size);
    NMLVDISPINFO info;
    info.hdr.code = LVN_GETDISPINFO;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    info.item.pszText = buffer;
    // The owner may fill the buffer up to its full size, given as cchTextMax.
    info.item.cchTextMax = size;
    m_view->NotifyParent(info.hdr);
    // The owner may point at a text of its own instead of filling the buffer.
    if (info.item.pszText != nullptr && info.item.pszText != buffer)
        return CopyText(std::string(info.item.pszText), buffer, size);
    // The last character is forced to zero in case the owner filled the whole buffer without one,
    // so strlen stops within it.
    buffer[size - 1] = '\0';
    return int(std::strlen(buffer));
}

} // namespace

// Only SM_CXVSCROLL is answered, with the style's scroll bar width. Other indexes, and programs
// without a QApplication, get 0.
int GetSystemMetrics(int index)
{
    if (index != SM_CXVSCROLL || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return 0;
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int CHeaderCtrl::GetItemCount() const
{
    // The column count, asked of the list that owns this header.
    return int(::SendMessage(m_list->m_hWnd, HDM_GETITEMCOUNT, 0, 0));
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The style is kept so that MakeWidget can build the widget with it.
    m_createStyle = style;
    return CWnd::Create(nullptr, nullptr, style, rect, parent, id);
}

QWidget* CListCtrl::MakeWidget(QWidget* parent)
{
    return new CListWidget(this, parent, m_createStyle);
}

// Returns failed when the window is gone, so each caller gets its own failure value (-1, FALSE or
// 0) rather than a 0 that could pass for a result.
LRESULT CListCtrl::Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed) const
{
    const HWND window = m_hWnd;
    if (!IsWindow(window))
        return failed;
    // The last error is cleared first, so an error left from earlier cannot be taken for this
    // send's failure.
    SetLastError(0);
    const LRESULT result = ::SendMessage(window, message, wParam, lParam);
    // Sent from another thread, the window may have gone before it was served.
    if (result == 0 && GetLastError() == ERROR_INVALID_WINDOW_HANDLE && !IsWindow(window))
        return failed;
    return result;
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle)
{
    return DWORD(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(exStyle), 0));
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width)
{
    LVCOLUMN info;
    // A negative width leaves out LVCF_WIDTH, so the column keeps the header's default width.
    info.mask = LVCF_FMT | LVCF_TEXT | (width >= 0 ? LVCF_WIDTH : 0);
    info.fmt = format;
    info.cx = width;
    info.pszText = heading.c_str();
    return int(Send(LVM_INSERTCOLUMN, WPARAM(column), reinterpret_cast<LPARAM>(&info), -1));
}

BOOL CListCtrl::SetColumnWidth(int column, int cx)
{
    return BOOL(Send(LVM_SETCOLUMNWIDTH, WPARAM(column), LPARAM(cx), FALSE));
}

int CListCtrl::GetColumnWidth(int column) const
{
    return int(Send(LVM_GETCOLUMNWIDTH, WPARAM(column), 0, 0));
}

int CListCtrl::GetItemCount() const
{
    return int(Send(LVM_GETITEMCOUNT, 0, 0, 0));
}

void CListCtrl::SetItemCount(int count)
{
    Send(LVM_SETITEMCOUNT, WPARAM(count), 0, 0);
}

BOOL CListCtrl::SetItemCountEx(int count, DWORD flags)
{
    return BOOL(Send(LVM_SETITEMCOUNT, WPARAM(count), LPARAM(flags), FALSE));
}

int CListCtrl::InsertItem(const LVITEM* item)
{
    return int(Send(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(item), -1));
}

BOOL CListCtrl::DeleteItem(int item)
{
    return BOOL(Send(LVM_DELETEITEM, WPARAM(item), 0, FALSE));
}

BOOL CListCtrl::DeleteItems(int first, int count)
{
    return BOOL(Send(LVM_DELETEITEMS, WPARAM(first), LPARAM(count), FALSE));
}

BOOL CListCtrl::ChangeItems(const std::vector<LVITEMRUN>& runs)
{
    return BOOL(Send(LVM_CHANGEITEMS, WPARAM(runs.size()), reinterpret_cast<LPARAM>(runs.data()), FALSE));
}

BOOL CListCtrl::DeleteAllItems()
{
    return BOOL(Send(LVM_DELETEALLITEMS, 0, 0, FALSE));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text)
{
    LVITEM info;
    info.iSubItem = subItem;
    info.pszText = const_cast<char*>(text.c_str());
    return BOOL(Send(LVM_SETITEMTEXT, WPARAM(item), reinterpret_cast<LPARAM>(&info), FALSE));
}

std::string CListCtrl::GetItemText(int item, int subItem) const
{
    // A text that fills the buffer may go on: ask again with more room.
    for (std::size_t size = 256;; size *= 2)
    {
        std::string buffer(size, '\0');
        LVITEM info;
        info.iSubItem = subItem;
        info.pszText = buffer.data();
        info.cchTextMax = int(size);
        const auto length =
            std::size_t(Send(LVM_GETITEMTEXT, WPARAM(item), reinterpret_cast<LPARAM>(&info), 0));
        // CellText returns at most size - 1, so a full buffer means the text may go on. A
        // 300-character text gives 255 at size 256 and 300 at size 512, where it is returned. At
        // 16M characters the loop stops and keeps what it got.
        if (length + 1 < size || size >= (std::size_t(1) << 24))
        {
            // min keeps the string within the buffer even if the reply claims more.
            buffer.resize(std::min(length, size - 1));
            return buffer;
        }
    }
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    LVITEM info;
    info.mask = LVIF_PARAM;
    info.iItem = item;
    // A row out of range fails the message and gives 0, the same as a row whose data is 0.
    if (!Send(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info), FALSE))
        return 0;
    return DWORD_PTR(info.lParam);
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    LVITEM info;
    info.state = state;
    info.stateMask = mask;
    return BOOL(Send(LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&info), FALSE));
}

BOOL CListCtrl::EnsureVisible(int item, BOOL partialOK)
{
    return BOOL(Send(LVM_ENSUREVISIBLE, WPARAM(item), LPARAM(partialOK), FALSE));
}

int CListCtrl::GetNextItem(int item, int flags) const
{
    return int(Send(LVM_GETNEXTITEM, WPARAM(item), LPARAM(flags), -1));
}

UINT CListCtrl::GetSelectedCount() const
{
    return UINT(Send(LVM_GETSELECTEDCOUNT, 0, 0, 0));
}

int CListCtrl::HitTest(CPoint point) const
{
    LVHITTESTINFO info;
    info.pt = point;
    // The row under the point in client coordinates, or -1 when there is none.
    return int(Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info), -1));
}

LRESULT CListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* view = dynamic_cast<CListWidget*>(GetWidget());
    // Without the list widget, every message goes to CWnd. WM_SETFONT also goes there, and the row
    // height is then refitted to the font.
    if (view == nullptr || message == WM_SETFONT)
    {
        const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
        if (view)
            view->ApplyRowHeight();
        return result;
    }
    CListModel& model = view->Model();
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    // For most messages wParam is the row or column index.
    const int item = int(wParam);
    switch (message)
    {
    case LVM_GETITEMCOUNT:
        return rows;
    case HDM_GETITEMCOUNT:
        return columns;
    // A negative count is taken as 0, and both kinds of list get TRUE.
    case LVM_SETITEMCOUNT:
        // Other lists keep their rows themselves; the count is only a hint for them.
        if (model.OwnerData())
            view->Change([&] { model.SetRowCount(std::max(0, item)); });
        return TRUE;
    case LVM_INSERTCOLUMN:
    {
        const auto* info = reinterpret_cast<const LVCOLUMN*>(lParam);
        if (info == nullptr || item < 0)
            return -1;
        // An index past the end appends: with 3 columns, inserting at 7 puts the column at 3, and
        // 3 is returned.
        const int at = std::min(item, columns);
        CListModel::Column column;
        if ((info->mask & LVCF_TEXT) && info->pszText)
            column.title = info->pszText;
        if (info->mask & LVCF_FMT)
            column.format = info->fmt;
        model.InsertColumn(at, column);
        if (info->mask & LVCF_WIDTH)
            view->horizontalHeader()->resizeSection(at, std::max(0, info->cx));
        return at;
    }
    case LVM_SETCOLUMNWIDTH:
        if (item < 0 || item >= columns)
            return FALSE;
        view->horizontalHeader()->resizeSection(item, std::max(0, int(lParam)));
        return TRUE;
    case LVM_GETCOLUMNWIDTH:
        return item >= 0 && item < columns ? view->horizontalHeader()->sectionSize(item) : 0;
    case LVM_INSERTITEM:
    {
        const auto* info = reinterpret_cast<const LVITEM*>(lParam);
        if (info == nullptr || info->iItem < 0)
            return -1;
        // An index past the end appends, as for columns. Only the first column's text comes from
        // the item; the other columns start empty.
        const int at = std::min(info->iItem, rows);
        CListModel::Row row;
        if ((info->mask & LVIF_TEXT) && info->pszText)
            row.texts.push_back(info->pszText);
        if (info->mask & LVIF_PARAM)
            row.data = info->lParam;
        view->Change(
            [&]
            {
                model.InsertRow(at, std::move(row));
                // The new row is selected inside the same Change, so the owner hears one
                // notification after the row exists.
                if ((info->mask & LVIF_STATE) && (info->stateMask & info->state & LVIS_SELECTED))
                    view->Select(at, true);
            });
        return at;
    }
    case LVM_DELETEITEM:
        if (item < 0 || item >= rows)
            return FALSE;
        view->Change([&] { model.RemoveRows(item, item); });
        return TRUE;
    case LVM_DELETEITEMS:
        // lParam is the count, compared with rows - item so that item + lParam cannot overflow.
        // With 10 rows, deleting 4 from row 7 fails.
        if (item < 0 || lParam < 0 || lParam > rows - item)
            return FALSE;
        view->Change([&] { model.RemoveRows(item, item + int(lParam) - 1); });
        return TRUE;
    case LVM_CHANGEITEMS:
    {
        const auto* runs = reinterpret_cast<const LVITEMRUN*>(lParam);
        // Runs are for owner-data lists only, and a null pointer is allowed only with zero runs.
        if (!model.OwnerData() || (runs == nullptr && wParam != 0))
            return FALSE;
        return view->ChangeRows(std::span(runs, std::size_t(wParam))) ? TRUE : FALSE;
    }
    case LVM_DELETEALLITEMS:
        // Removed rather than reset, so that the owner hears the selection go.
        view->Change([&] { model.RemoveRows(0, rows - 1); });
        return TRUE;
    case LVM_SETITEMTEXT:
    {
        const auto* info = reinterpret_cast<const LVITEM*>(lParam);
        return info && model.SetText(item, info->iSubItem, info->pszText) ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXT:
    {
        auto* info = reinterpret_cast<LVITEM*>(lParam);
        if (info == nullptr)
            return 0;
        // Returns the copied length; when cchTextMax is positive, the text ends in a zero within
        // the buffer.
        return model.CellText(item, info->iSubItem, info->pszText, info->cchTextMax);
    }
    case LVM_GETITEM:
    {
        auto* info = reinterpret_cast<LVITEM*>(lParam);
        if (info == nullptr || info->iItem < 0 || info->iItem >= rows)
            return FALSE;
        if (info->mask & LVIF_PARAM)
            info->lParam = model.Data(info->iItem);
        // Only the selected bit is reported; every other state bit reads as 0.
        if (info->mask & LVIF_STATE)
            info->state = view->IsSelected(info->iItem) ? LVIS_SELECTED : 0;
        return TRUE;
    }
    case LVM_ENSUREVISIBLE:
        if (item < 0 || item >= rows)
            return FALSE;
        view->ScrollIntoView(item);
        return TRUE;
    case LVM_GETNEXTITEM:
        // Only LVNI_SELECTED searches are answered; an item of -1 starts from row 0.
        return (lParam & LVNI_SELECTED) ? view->NextSelected(item) : -1;
    case LVM_GETSELECTEDCOUNT:
    {
        LRESULT count = 0;
        // The intervals are disjoint, so adding their lengths counts each selected row once.
        for (const auto& [first, last] : view->SelectedRows())
            count += last - first + 1;
        return count;
    }
    case LVM_SETITEMSTATE:
    {
        const auto* info = reinterpret_cast<const LVITEM*>(lParam);
        // An item of -1 is allowed and, through Select, applies to every row.
        if (info == nullptr || item < -1 || item >= rows)
            return FALSE;
        if (info->stateMask & LVIS_SELECTED)
            view->Select(item, (info->state & LVIS_SELECTED) != 0);
        return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
        return LRESULT(view->SetExtendedStyle(DWORD(wParam), DWORD(lParam)));
    case LVM_HITTEST:
    {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (info == nullptr)
            return -1;
        // -1 when the point lies outside the viewport or below the last row.
        info->iItem = view->RowAt(info->pt);
        return info->iItem;
    }
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
