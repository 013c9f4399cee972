#pragma once
// The report list control: a table of rows and columns under a header, on a QTableView. An
// owner-data list keeps no texts: it asks its parent for each cell it draws (LVN_GETDISPINFO), so
// a row count of any size costs nothing until rows are shown. Every operation is a message, so
// any thread may call the member functions; the widget work runs on the GUI thread.
#include "platform/Window.h"

#include <string>
#include <vector>

// List styles, beside the window styles.
constexpr DWORD LVS_REPORT = 0x0100;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0200;
constexpr DWORD LVS_OWNERDATA = 0x0400;
constexpr DWORD LVS_NOSORTHEADER = 0x0800;

// Extended list styles (LVM_SETEXTENDEDLISTVIEWSTYLE).
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;

// What an LVITEM carries.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_SELECTED = 0x0001;
// LVM_GETNEXTITEM: the next selected row.
constexpr int LVNI_SELECTED = 0x0001;
// LVM_SETITEMCOUNT: the list keeps its scroll position (it always does).
constexpr DWORD LVSICF_NOSCROLL = 0x0001;

// What an LVCOLUMN carries.
constexpr UINT LVCF_FMT = 0x0010;
constexpr UINT LVCF_WIDTH = 0x0020;
constexpr UINT LVCF_TEXT = 0x0040;
constexpr int LVCFMT_LEFT = 0;

constexpr UINT LVM_FIRST = 0x2000;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 0;
// wParam: the row count (owner data; other lists ignore it), lParam: LVSICF_ flags.
constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 1;
// wParam: index, lParam: const LVCOLUMN*; the new column's index or -1.
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 2;
// wParam: column, lParam: width in pixels.
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 3;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 4;
// lParam: const LVITEM* (iItem is where; past the end appends); the new row's index or -1.
constexpr UINT LVM_INSERTITEM = LVM_FIRST + 5;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 6;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 7;
// wParam: row, lParam: LVITEM* with iSubItem and pszText.
constexpr UINT LVM_SETITEMTEXT = LVM_FIRST + 8;
// wParam: row, lParam: LVITEM* with iSubItem and a buffer; the number of characters copied.
constexpr UINT LVM_GETITEMTEXT = LVM_FIRST + 9;
// lParam: LVITEM* with iItem and LVIF_PARAM in mask; fills lParam.
constexpr UINT LVM_GETITEM = LVM_FIRST + 10;
// wParam: row, lParam: partial visibility allowed (ignored: the row is always shown whole).
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 11;
// wParam: the row to start after (-1 for the first), lParam: LVNI_SELECTED; -1 when none.
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 13;
// wParam: row (-1: every row), lParam: LVITEM* with state and stateMask.
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 14;
// wParam: which bits to change (0: all), lParam: the styles; the previous styles.
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 15;
// lParam: LVHITTESTINFO*; the row under the point or -1.
constexpr UINT LVM_HITTEST = LVM_FIRST + 16;
// The header is part of the list window here: the list answers for it.
constexpr UINT HDM_GETITEMCOUNT = LVM_FIRST + 17;
// Our own: wParam: the first row, lParam: how many; deletes the run of rows as one change (row
// by row, every deletion costs the view a pass over all rows). FALSE for a run outside the list.
constexpr UINT LVM_DELETEITEMS = LVM_FIRST + 18;
// Our own, owner data only: wParam: how many runs, lParam: const LVITEMRUN*; inserts and deletes the
// runs of rows in their order as one change, so that the selected rows move with their rows as they
// would row by row. FALSE, and nothing changed, when a run lies outside the list as it is then.
constexpr UINT LVM_CHANGEITEMS = LVM_FIRST + 19;

// Notifications to the parent (WM_NOTIFY).
// The parent fills item.pszText (at most item.cchTextMax characters with the zero) for the cell
// item.iItem, item.iSubItem of an owner-data list.
constexpr int LVN_GETDISPINFO = -2001;
// The selection changed.
constexpr int LVN_ITEMCHANGED = -2002;

struct LVITEM
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    LPARAM lParam = 0;
};

// `count` rows inserted at `first`, or the rows from `first` on deleted.
struct LVITEMRUN
{
    bool inserted = false;
    int first = 0;
    int count = 0;
    bool operator==(const LVITEMRUN&) const = default;
};

struct LVCOLUMN
{
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    const char* pszText = nullptr;
};

struct NMLVDISPINFO
{
    NMHDR hdr;
    LVITEM item;
};

struct NMLISTVIEW
{
    NMHDR hdr;
    // -1: the change is not of one row.
    int iItem = -1;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
};

// A point in the list's client coordinates (its window's top-left corner is 0, 0).
struct LVHITTESTINFO
{
    POINT pt;
    int iItem = -1;
};

constexpr int SM_CXVSCROLL = 1;
// The width of a vertical scroll bar as the widget style draws it; 0 for other metrics.
int GetSystemMetrics(int index);

class CListCtrl;

// The list's column header.
class CHeaderCtrl
{
public:
    // The number of columns.
    int GetItemCount() const;

private:
    friend class CListCtrl;
    explicit CHeaderCtrl(const CListCtrl* list) : m_list(list) {}
    const CListCtrl* m_list;
};

class CListCtrl : public CWnd
{
public:
    CListCtrl() : m_header(this) {}

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    DWORD SetExtendedStyle(DWORD exStyle);
    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT, int width = -1);
    BOOL SetColumnWidth(int column, int cx);
    int GetColumnWidth(int column) const;
    CHeaderCtrl* GetHeaderCtrl() const { return &m_header; }

    int GetItemCount() const;
    // Owner data only: the new row count. Cell texts are asked for when rows are drawn, never
    // here; selected rows that remain stay selected.
    void SetItemCount(int count);
    BOOL SetItemCountEx(int count, DWORD flags);
    int InsertItem(const LVITEM* item);
    BOOL DeleteItem(int item);
    BOOL DeleteItems(int first, int count);
    // Owner data only (LVM_CHANGEITEMS).
    BOOL ChangeItems(const std::vector<LVITEMRUN>& runs);
    BOOL DeleteAllItems();
    BOOL SetItemText(int item, int subItem, const std::string& text);
    // The whole text, however long; empty for a cell that does not exist.
    std::string GetItemText(int item, int subItem) const;
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    // Scrolls the row wholly into view.
    BOOL EnsureVisible(int item, BOOL partialOK);
    int GetNextItem(int item, int flags) const;
    UINT GetSelectedCount() const;
    // The row under a point of the list's client area; -1 when none.
    int HitTest(CPoint point) const;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* MakeWidget(QWidget* parent) override;

private:
    // The message's answer, or failed when the list has no window.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed) const;

    mutable CHeaderCtrl m_header;
    DWORD m_createStyle = 0;
};
