/*
 * CEditNotify passes each key, dead-key and context-menu message to its callback first. It lets
 * the edit box handle a message only when there is no callback or the callback answers true.
 * CViewEditField holds one such edit box as a view item and creates it with its styles, the next
 * control id and the host's font.
 */
#include "ui/ViewEditField.h"

#include "foundation/StringHelpers.h"

void CEditNotify::MoveCaretToEnd()
{
    // The text length serves as the caret index: for "abc", selecting 3 to 3 leaves an empty
    // selection after the 'c'.
    const WPARAM end = GetEditText().size();
    SendMessage(EM_SETSEL, end, LPARAM(end));
    SendMessage(EM_SCROLLCARET);
}

void CEditNotify::OnNcDestroy()
{
    // The owner hears of it while the object is still whole.
    if (callback)
        callback->OnEditDestroyed(this);
    CEdit::OnNcDestroy();
}

void CEditNotify::OnDeadChar(UINT key, UINT repeat, UINT flags)
{
    if (callback == nullptr || callback->OnDeadChar(key, repeat, flags))
        CEdit::OnDeadChar(key, repeat, flags);
}

void CEditNotify::OnChar(UINT key, UINT repeat, UINT flags)
{
    if (callback == nullptr || callback->OnChar(key, repeat, flags))
        CEdit::OnChar(key, repeat, flags);
}

void CEditNotify::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (callback == nullptr || callback->OnKeyDown(key, repeat, flags))
        CEdit::OnKeyDown(key, repeat, flags);
}

void CEditNotify::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    if (callback == nullptr || callback->OnKeyUp(key, repeat, flags))
        CEdit::OnKeyUp(key, repeat, flags);
}

void CEditNotify::OnContextMenu(CWnd* window, CPoint point)
{
    // The point is passed on as two ints, so a keyboard-triggered menu arrives as -1, -1.
    if (callback == nullptr || callback->OnContextMenu(window, int(point.x), int(point.y)))
        CEdit::OnContextMenu(window, point);
}

void CViewEditField::Move(const RECT& rect)
{
    MoveControl(edit, rect);
}

void CViewEditField::Show(bool show)
{
    ShowControl(edit, show);
}

void CViewEditField::Enable(bool enable)
{
    EnableControl(edit, enable);
}

void CViewEditField::Create(CWnd* parent, CInstrumentBase* host)
{
    CreateInRect(parent, host, RECT{});
}

void CViewEditField::CreateInRect(CWnd* parent, CInstrumentBase* host, const RECT& rect)
{
    controlId = TakeNextControlId();
    if (!edit.CreateEx(exStyle, "EDIT", nullptr, style, rect, parent, UINT(controlId)))
    {
        ReportWindowCreateError(controlId);
        return;
    }
    // Without a host, the edit box keeps its default font.
    if (host)
        edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(host->font), TRUE);
}
