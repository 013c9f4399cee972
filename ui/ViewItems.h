#pragma once
// Control items: a view holds each standard control (report list, edit box, check box) through a
// small item that creates it with the next control id and the host's font, moves, shows and
// enables it and answers its notifications.
#include "platform/Window.h"
#include "ui/ViewInterface.h"

class CViewItemBase
{
public:
    virtual ~CViewItemBase() = default;

    // True when the notification comes from this item's control.
    virtual bool OnNotify(int id, NMHDR* /*header*/, LRESULT* /*result*/) { return id == controlId; }
    virtual void Move(const RECT& rect) = 0;
    virtual void Show(bool show) = 0;
    virtual void Enable(bool enable) = 0;
    // Creates the control in an empty rectangle; it is placed later with Move. A failure is
    // reported with the control id and leaves the item without control.
    virtual void Create(CWnd* parent, CInstrumentBase* host) = 0;

    // 0 until the control is created.
    int controlId = 0;

protected:
    // Move, Show and Enable of an item with one control window; nothing without the window.
    static void MoveControl(CWnd& control, const RECT& rect)
    {
        if (control.m_hWnd)
            control.MoveWindow(&rect, TRUE);
    }
    static void ShowControl(CWnd& control, bool show)
    {
        if (control.m_hWnd)
            control.ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
    }
    static void EnableControl(CWnd& control, bool enable)
    {
        if (control.m_hWnd)
            control.EnableWindow(enable ? TRUE : FALSE);
    }
};

// What a control factory hands each registered control when it creates them all.
struct CViewCreateParam
{
    CWnd* parent = nullptr;
    CInstrumentBase* host = nullptr;
};
