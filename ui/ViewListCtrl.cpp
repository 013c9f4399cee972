/*
 * Implements the list items: CreateInRect makes the list control with the next control id, the
 * host's font and the extended style, and the other methods move, size and read it, doing nothing
 * on rows or columns outside the list. Column widths are percentages of the client width less a
 * vertical scroll bar. The owner-data kind fills the list's LVN_GETDISPINFO requests from its
 * callback and reports the selection count on each LVN_ITEMCHANGED; a right-click popup menu, once
 * it has items, reports the chosen command with the row hit.
 */
#include "ui/ViewListCtrl.h"

#include "foundation/OutsideText.h"
#include "foundation/StringHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CListCtrlBase::~CListCtrlBase() = default;

void CListCtrlBase::AddMenuItem(UINT id, const std::string& text)
{
    if (!menu)
    {
        menu = std::make_unique<CMenu>();
        menu->CreatePopupMenu();
    }
    menu->AppendMenu(MF_STRING, id, text);
}

void CListCtrlField::OnContextMenu(CWnd* window, CPoint point)
{
    POINT at = point;
    // With no menu, or when the point cannot be turned into client coordinates, the list's default
    // context handling runs instead.
    if (!menu || !::ScreenToClient(m_hWnd, &at))
    {
        CListCtrl::OnContextMenu(window, point);
        return;
    }
    // Kept in client coordinates for the hit test in OnCommand, while the menu itself is tracked
    // at the screen point.
    hitPoint = at;
    menu->TrackPopupMenu(TPM_RIGHTBUTTON, int(point.x), int(point.y), this);
}

BOOL CListCtrlField::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (menu && menuCallback)
    {
        // The row under the point where the menu was opened; HitTest gives -1 off any row, and
        // then no callback is made.
        const int row = HitTest(CPoint(hitPoint.x, hitPoint.y));
        if (row >= 0)
            menuCallback->OnMenuCommand(LOWORD(wParam), row);
    }
    // The command is passed on to the list in every case.
    return CListCtrl::OnCommand(wParam, lParam);
}

void CViewListCtrl::Move(const RECT& rect)
{
    MoveControl(list, rect);
}

void CViewListCtrl::Show(bool show)
{
    ShowControl(list, show);
}

void CViewListCtrl::Enable(bool enable)
{
    EnableControl(list, enable);
}

void CViewListCtrl::Create(CWnd* parent, CInstrumentBase* host)
{
    // An empty rectangle: the list is placed later with Move or SetColumnWidths.
    CreateInRect(parent, host, RECT());
}

void CViewListCtrl::CreateInRect(CWnd* parent, CInstrumentBase* host, const RECT& rect)
{
    // The id is taken even when creation fails, so it is still what the failure is reported with.
    controlId = TakeNextControlId();
    if (!list.Create(style, rect, parent, UINT(controlId)))
    {
        ReportWindowCreateError(controlId);
        return;
    }
    if (host)
        list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(host->font), TRUE);
    list.SetExtendedStyle(extendedStyle);
}

double CViewListCtrl::ColumnUnit() const
{
    RECT client;
    list.GetClientRect(&client);
    // A 417-pixel client with a 17-pixel scroll bar gives 4.0 pixels per percent, so a 15 percent
    // column is 60 pixels.
    return double(RectWidth(client) - GetSystemMetrics(SM_CXVSCROLL)) / 100.0;
}

namespace
{
// A list narrower than a scroll bar gives empty columns, not negative widths.
int ColumnWidth(double percent, double unit)
{
    return std::max(0, int(std::trunc(percent * unit)));
}
} // namespace

void CViewListCtrl::SetColumnWidths(const RECT& rect, std::span<const unsigned> percent)
{
    Move(rect);
    const int columns = list.GetHeaderCtrl()->GetItemCount();
    // A list with no columns is only moved.
    if (columns <= 0)
        return;
    // Computed after Move so the widths follow the new size.
    const double unit = ColumnUnit();
    for (int column = 0; column < columns; ++column)
    {
        if (percent.empty())
            list.SetColumnWidth(column, ColumnWidth(100.0 / columns, unit));
        else if (std::size_t(column) < percent.size())
            list.SetColumnWidth(column, ColumnWidth(percent[std::size_t(column)], unit));
    }
}

void CViewListCtrl::InsertColumn(int index, const std::string& title, unsigned percent)
{
    // The width is taken from the list's width at the moment of insertion; SetColumnWidths
    // recomputes it after a resize.
    list.InsertColumn(index, title, columnFormat, ColumnWidth(percent, ColumnUnit()));
}

void CViewListCtrl::InsertColumns(const std::array<std::string, 4>* titles)
{
    static constexpr unsigned widths[4] = {15, 10, 5, 75};
    for (int column = 0; column < 4; ++column)
        InsertColumn(column, titles ? (*titles)[std::size_t(column)] : std::string(), widths[column]);
}

void CViewListCtrl::SetItemText(unsigned row, unsigned column, const std::string& text)
{
    if (row < unsigned(list.GetItemCount()) && column < unsigned(list.GetHeaderCtrl()->GetItemCount()))
        list.SetItemText(int(row), int(column), text);
}

std::string CViewListCtrl::GetItemText(unsigned row, unsigned column)
{
    if (row < unsigned(list.GetItemCount()) && column < unsigned(list.GetHeaderCtrl()->GetItemCount()))
        return list.GetItemText(int(row), int(column));
    return std::string();
}

void CViewListCtrl::EnsureVisible(unsigned row)
{
    const int count = list.GetItemCount();
    if (count <= 0)
        return;
    // A row past the end is clamped: row 50 in a 10-row list shows row 9.
    list.EnsureVisible(int(std::min(row, unsigned(count - 1))), FALSE);
}

std::vector<CViewListCtrl::SelectedRow> CViewListCtrl::GetSelectedRows()
{
    std::vector<SelectedRow> rows;
    // Starting from -1 finds the first selected row; -1 returned means no more.
    int row = list.GetNextItem(-1, LVNI_SELECTED);
    while (row >= 0)
    {
        rows.push_back({row, list.GetItemData(row)});
        const int next = list.GetNextItem(row, LVNI_SELECTED);
        // Never round again, whatever a failing list answers.
        if (next <= row)
            break;
        row = next;
    }
    return rows;
}

void CViewListCtrlOwnerData::CreateInRect(CWnd* parent, CInstrumentBase* host, const RECT& rect)
{
    CViewListCtrl::CreateInRect(parent, host, rect);
    // A list made without a callback answers draw requests with no text and reports no selection
    // counts.
    callback = nullptr;
}

void CViewListCtrlOwnerData::CreateWithCallback(CWnd* parent, CInstrumentBase* host, const RECT& rect,
                                                CViewListCtrlOwnerDataCallBack* newCallback)
{
    CViewListCtrl::CreateInRect(parent, host, rect);
    callback = newCallback;
}

bool CViewListCtrlOwnerData::OnNotify(int id, NMHDR* header, LRESULT* result)
{
    // False for another control's id or no header, so other items may handle it.
    if (id != controlId || header == nullptr)
        return false;
    // A notification with this id from another window is claimed but ignored.
    if (header->hwndFrom != list.m_hWnd)
        return true;
    if (header->code == LVN_GETDISPINFO)
    {
        LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
        if ((item.mask & LVIF_TEXT) && item.pszText != nullptr && callback)
        {
            std::string text;
            callback->GetCellText(text, item.iSubItem, item.iItem);
            // At most the buffer less one character, then the zero; nothing in no room. A cell is
            // one line, as a screen shows any name from outside: control bytes as blanks (a NUL
            // would end the cell early), and a text longer than the buffer cut in its middle.
            if (item.cchTextMax > 0)
            {
                // With a 260-character buffer at most 259 characters are copied, leaving room for
                // the zero.
                const std::string shown = ScreenName(text, std::size_t(item.cchTextMax - 1));
                std::memcpy(item.pszText, shown.data(), shown.size());
                item.pszText[shown.size()] = '\0';
            }
        }
        // The display request counts as handled even when no text was supplied.
        if (result)
            *result = 0;
    }
    else if (header->code == LVN_ITEMCHANGED)
    {
        // The count comes from walking the selected rows, so it is the whole selection, not just
        // the row that changed.
        const int count = int(GetSelectedRows().size());
        if (callback)
            callback->OnSelectionCount(count);
    }
    return true;
}
