#pragma once
// Popup menus of plain text items, shown at a point of the screen. A chosen item reaches the
// owner window as WM_COMMAND with the item's id. A menu is a QMenu: made, filled and shown on the
// GUI thread.
#include "platform/Window.h"

#include <memory>
#include <string>

class QMenu;

// A text item, the only kind there is.
constexpr UINT MF_STRING = 0x0000;
// Either mouse button chooses an item, which Qt's menus always allow.
constexpr UINT TPM_RIGHTBUTTON = 0x0002;

class CMenu
{
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // False when the menu exists already.
    BOOL CreatePopupMenu();
    // False before CreatePopupMenu.
    BOOL AppendMenu(UINT flags, UINT id, const std::string& text);
    // Shows the menu with its top-left corner at the screen point and returns at once; false
    // without a menu or an owner window.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);

    // The widget, for the platform and tests; null before CreatePopupMenu.
    QMenu* GetWidget() const { return m_menu.get(); }

private:
    std::unique_ptr<QMenu> m_menu;
    HWND m_owner = nullptr;
};
