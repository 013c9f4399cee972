#pragma once
// Button control items: a push button or a check box that a view holds and creates with the next
// control id and its host's font.
#include "foundation/StringHelpers.h"
#include "platform/Controls.h"
#include "ui/ViewItems.h"

template <class B> class CViewButtonBase : public CViewItemBase
{
public:
    explicit CViewButtonBase(DWORD style) : style(style) {}

    void Move(const RECT& rect) override { MoveControl(button, rect); }
    void Show(bool show) override { ShowControl(button, show); }
    void Enable(bool enable) override { EnableControl(button, enable); }
    // With an empty caption in an empty rectangle; Move places it.
    void Create(CWnd* parent, CInstrumentBase* host) override
    {
        controlId = TakeNextControlId();
        if (!button.Create("", style, RECT{}, parent, UINT(controlId)))
        {
            ReportWindowCreateError(controlId);
            return;
        }
        if (host)
            button.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(host->font), TRUE);
    }

    DWORD style;
    B button;
};

class CViewButtonCheck : public CViewButtonBase<CButton>
{
public:
    CViewButtonCheck() : CViewButtonBase(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | BS_CHECKBOX) {}

    bool check = false;
};
