/*
 * Builds its QMenu only on CreatePopupMenu, keeps each item's id in its action's data, and when an
 * item is chosen posts WM_COMMAND with that id to the window of the last TrackPopupMenu.
 */
#include "platform/Menu.h"

#include "platform/QtText.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

CMenu::CMenu() = default;

CMenu::~CMenu() = default;

BOOL CMenu::CreatePopupMenu()
{
    if (m_menu)
        return FALSE;
    m_menu = std::make_unique<QMenu>();
    QObject::connect(m_menu.get(), &QMenu::triggered,
                     [this](QAction* action)
                     { ::PostMessage(m_owner, WM_COMMAND, action->data().toUInt(), 0); });
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT /*flags*/, UINT id, const std::string& text)
{
    if (!m_menu)
        return FALSE;
    m_menu->addAction(ToQString(text))->setData(id);
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT /*flags*/, int x, int y, CWnd* owner)
{
    if (!m_menu || owner == nullptr || owner->m_hWnd == nullptr)
        return FALSE;
    // Read only when an item is chosen, so the latest call's owner receives the command.
    m_owner = owner->m_hWnd;
    m_menu->popup(QPoint(x, y));
    return TRUE;
}
