#pragma once
// The report lists of the views: a list control item with column widths in percent of the list's
// width, cell access and selection queries, and its owner-data kind, whose rows a callback
// supplies as they are drawn.
#include "platform/ListCtrl.h"
#include "platform/Menu.h"
#include "ui/ViewItems.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The popup menu part of a list. No code of the program adds menu items, so no menu is ever made
// or shown; the part stays as small as that allows.
class CListCtrlBase
{
public:
    // Hears a menu command chosen on a row.
    class CMenuCallBack
    {
    public:
        virtual ~CMenuCallBack() = default;
        virtual void OnMenuCommand(UINT id, int row) = 0;
    };

    CListCtrlBase() = default;
    virtual ~CListCtrlBase();
    CListCtrlBase(const CListCtrlBase&) = delete;
    CListCtrlBase& operator=(const CListCtrlBase&) = delete;

    virtual void SetMenuCallback(CMenuCallBack* callback) { menuCallback = callback; }
    // The first item makes the menu.
    virtual void AddMenuItem(UINT id, const std::string& text);
    virtual void DeleteMenu() { menu.reset(); }

    std::unique_ptr<CMenu> menu;
    CMenuCallBack* menuCallback = nullptr;
    // Where the menu was asked for, relative to the list window's top-left corner.
    POINT hitPoint;
};

class CListCtrlField : public CListCtrl, public CListCtrlBase
{
protected:
    void OnContextMenu(CWnd* window, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The style of every list of the program.
constexpr DWORD ViewListCtrlStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP |
                                    LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;

class CViewListCtrl : public CViewItemBase
{
public:
    struct SelectedRow
    {
        int row = 0;
        DWORD_PTR data = 0;
        bool operator==(const SelectedRow&) const = default;
    };

    explicit CViewListCtrl(DWORD style) : style(style) {}

    void Move(const RECT& rect) override;
    void Show(bool show) override;
    void Enable(bool enable) override;
    void Create(CWnd* parent, CInstrumentBase* host) override;
    // Takes the next control id, makes the list with the host's font and the extended style; a
    // failure is reported with the id.
    virtual void CreateInRect(CWnd* parent, CInstrumentBase* host, const RECT& rect);

    // Moves the list and sets each column's width to its percentage of the list's width less a
    // vertical scroll bar; no percentages give equal columns. Columns beyond the percentages keep
    // their widths.
    void SetColumnWidths(const RECT& rect, std::span<const unsigned> percent = {});
    void InsertColumn(int index, const std::string& title, unsigned percent);
    // The four columns of the LIS log: 15, 10, 5 and 75 percent, titled as given or empty.
    void InsertColumns(const std::array<std::string, 4>* titles);
    // Cells outside the list are left alone or read as the empty text.
    void SetItemText(unsigned row, unsigned column, const std::string& text);
    std::string GetItemText(unsigned row, unsigned column);
    // A row past the end is taken as the last; an empty list does nothing.
    void EnsureVisible(unsigned row);
    // In ascending row order.
    std::vector<SelectedRow> GetSelectedRows();

    DWORD style;
    DWORD extendedStyle = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT;
    int columnFormat = LVCFMT_LEFT;
    // What the owning view inserts rows with.
    UINT itemMask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    CListCtrlField list;

private:
    // Pixels per percent of the list's width.
    double ColumnUnit() const;
};

class CViewListCtrlOwnerData : public CViewListCtrl
{
public:
    class CViewListCtrlOwnerDataCallBack
    {
    public:
        virtual ~CViewListCtrlOwnerDataCallBack() = default;
        // Runs on the user-interface thread while the list draws; it locks what it reads.
        virtual void GetCellText(std::string& text, int column, int row) = 0;
        virtual void OnSelectionCount(int count) = 0;
    };

    explicit CViewListCtrlOwnerData(DWORD style) : CViewListCtrl(style | LVS_OWNERDATA) {}

    void CreateInRect(CWnd* parent, CInstrumentBase* host, const RECT& rect) override;
    void CreateWithCallback(CWnd* parent, CInstrumentBase* host, const RECT& rect,
                            CViewListCtrlOwnerDataCallBack* callback);
    // Cell texts on request and selection changes; true for every notification of this list.
    bool OnNotify(int id, NMHDR* header, LRESULT* result) override;

    // Not owned; null until given.
    CViewListCtrlOwnerDataCallBack* callback = nullptr;
};
