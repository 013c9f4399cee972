#pragma once
// The standard controls the views use: the edit box, push and check buttons, and the scroll bars
// of a window. Each is a Qt widget behind its window; what the user does to it reaches the window
// as messages first, and the control's own handling (DefWindowProc) does the work, so a handler
// that does not pass a message on stops exactly that message.
#include "platform/Window.h"

// Edit box styles.
constexpr DWORD ES_PASSWORD = 0x0001;
constexpr DWORD ES_AUTOHSCROLL = 0x0002;

// Edit box messages.
// wParam, lParam: null or DWORD* for the start and the end of the selection; returns both, start
// in the low word.
constexpr UINT EM_GETSEL = 0x0300;
// wParam start, lParam end; a start of -1 removes the selection, an end of -1 means the text's end.
constexpr UINT EM_SETSEL = 0x0301;
constexpr UINT EM_SCROLLCARET = 0x0302;
// wParam: the Windows-1252 character shown for each character of the text; 0 shows the text.
constexpr UINT EM_SETPASSWORDCHAR = 0x0303;
// lParam: a client point (MAKELPARAM); returns the nearest character index in the low word.
constexpr UINT EM_CHARFROMPOS = 0x0304;

// Edit box notification, in the high word of the WM_COMMAND it sends to its parent: the text
// changed, by the user or by code (WM_SETTEXT included).
constexpr WORD EN_CHANGE = 0x0300;

// Button styles; the low bits choose the kind.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_CHECKBOX = 0x0001;
constexpr DWORD BS_TYPEMASK = 0x000F;
// Button messages and notifications.
constexpr UINT BM_GETCHECK = 0x0320;
constexpr UINT BM_SETCHECK = 0x0321;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr WORD BN_CLICKED = 0;

// A single-line edit box ("EDIT"). Keys, input-method text and the context menu reach the window
// as WM_KEYDOWN, WM_CHAR, WM_KEYUP and WM_CONTEXTMENU; the edit box's own handling of WM_CHAR
// inserts a printable character at the caret in place of the selection, deletes backwards on
// backspace and ignores other control characters (Ctrl+A selects all, Ctrl+C copies); that of
// WM_KEYDOWN moves the caret on the arrow, Home and End keys (with Shift held, the selection) and
// deletes forwards on Delete. Nothing else edits the text: no undo, context menu, drop or
// middle-click paste of the widget's own. WM_SETTEXT and WM_GETTEXT carry the text. Every change
// of the text sends EN_CHANGE to the parent once the new text shows.
class CEdit : public CWnd
{
public:
    using CWnd::Create;
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id) override;

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void InsertCharacter(UINT character);
    void MoveCaret(UINT key);
    void NotifyChanged();

    DWORD m_createStyle = 0;
};

// The caret of the edit box that has the keyboard focus, in its client coordinates (the caret's
// top); false when no edit box has the focus.
BOOL GetCaretPos(POINT* point);

// A push button or a check box ("BUTTON"). A click, by mouse or by the space key, sends WM_COMMAND
// (MAKEWPARAM(id, BN_CLICKED), the button's handle) to the parent; a click anywhere on the button's
// rectangle counts, on a check box too. A check box never ticks itself: BM_SETCHECK ticks it,
// BM_GETCHECK reads it.
class CButton : public CWnd
{
public:
    using CWnd::Create;
    BOOL Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id) override;

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void NotifyClicked();

    DWORD m_createStyle = 0;
};

// The scroll bars of a window: 0 the horizontal, 1 the vertical.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
// What the user did to a bar: the low word of WM_HSCROLL's and WM_VSCROLL's wParam; the high word
// is the thumb's position for SB_THUMBPOSITION and SB_THUMBTRACK.
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;

constexpr UINT SIF_RANGE = 0x01;
constexpr UINT SIF_PAGE = 0x02;
constexpr UINT SIF_POS = 0x04;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO
{
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;

// A window with the scroll bars its style asks for (WS_HSCROLL, WS_VSCROLL). A bar shows while
// its range leaves something to scroll; the window keeps each bar's range, page and position, and
// the user's actions on a bar reach it as WM_HSCROLL or WM_VSCROLL, which move nothing by
// themselves: the window sets the new position. The bars lie over the client area's edges.
class CScrollBarWnd : public CWnd
{
public:
    BOOL SetScrollInfo(int bar, const SCROLLINFO* info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO* info, UINT mask = SIF_ALL) const;
    void SetScrollRange(int bar, int minimum, int maximum, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int* minimum, int* maximum) const;
    // The position is kept between the minimum and the scroll limit; returns the previous one.
    int SetScrollPos(int bar, int position, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    // The largest position: the maximum less the page plus one.
    int GetScrollLimit(int bar) const;
    // Scrolls the client area; with SW_SCROLLCHILDREN the child windows move along. The platform
    // has no update regions, so the given rectangles are ignored and the whole window is
    // invalidated.
    int ScrollWindowEx(int dx, int dy, const RECT* scroll, const RECT* clip, RECT* update, UINT flags);

protected:
    QWidget* MakeWidget(QWidget* parent) override;
};
