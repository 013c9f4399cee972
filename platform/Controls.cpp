/*
 * Builds the edit box, the buttons and the scroll-bar window on Qt widgets that behave as their
 * window messages say. User input reaches the window object as messages (Route, RouteKeyPress, the
 * clicked and textChanged connections) rather than letting Qt act alone, and the edit box's and
 * button's DefWindowProc answer messages by reading or changing their widget. Edit boxes and
 * buttons tell their parent by WM_COMMAND, only while the widget's owner is still the window
 * object that made it. The scroll-bar window keeps each bar's range, page and position itself and
 * copies them to its QScrollBar whenever they change.
 */
#include "platform/Controls.h"

#include "platform/QtText.h"
#include "platform/WindowWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <array>

namespace
{
// The edit box's widget: Qt's line edit for showing the text, the caret and the selection, with
// every way in which Qt would change the text by itself turned into the window's messages or off.
class CEditWidget : public TWindowWidget<QLineEdit>
{
public:
    // The frame follows WS_BORDER; dropping and dragging text are off, so the text changes only by
    // keys and messages; ES_PASSWORD starts masked with '*'.
    CEditWidget(CWnd* owner, QWidget* parent, DWORD style) : TWindowWidget(owner, parent)
    {
        setFrame((style & WS_BORDER) != 0);
        setAcceptDrops(false);
        setDragEnabled(false);
        if (style & ES_PASSWORD)
            SetPasswordCharacter('*');
    }

    // Zero shows the text again and clears the style sheet; any other character is turned from
    // Windows-1252 into its code point, which the style sheet takes as a number.
    void SetPasswordCharacter(unsigned char character)
    {
        if (character == 0)
        {
            setEchoMode(QLineEdit::Normal);
            setStyleSheet(QString());
            return;
        }
        setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }")
                          .arg(uint(Cp1252ToUnicode(character))));
        setEchoMode(QLineEdit::Password);
    }

    // Shift was held on the key whose messages are being handled.
    bool ShiftHeld() const { return m_shift; }
    QRect CaretRect() const { return cursorRect(); }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QPointer<QWidget> alive(this);
        // Kept for the length of the routed key, since MoveCaret reads it through ShiftHeld while
        // WM_KEYDOWN is handled. The handler may destroy this widget, so the flag is reset only if
        // it still lives.
        m_shift = (event->modifiers() & Qt::ShiftModifier) != 0;
        RouteKeyPress(this, *this, event);
        if (alive)
            m_shift = false;
    }

    void keyReleaseEvent(QKeyEvent* event) override { RouteKeyRelease(*this, event); }

    void inputMethodEvent(QInputMethodEvent* event) override { RouteInputMethod(this, *this, event); }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // From the keyboard the menu has no point of its own, as on Windows.
        const QPoint at = event->globalPos();
        // (-1, -1) is the point that says the keyboard asked for the menu.
        const LPARAM point =
            event->reason() == QContextMenuEvent::Keyboard ? MAKELPARAM(-1, -1) : MAKELPARAM(at.x(), at.y());
        // The owner's handle goes in wParam, or null once the window object has gone.
        Route(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Owner() ? Owner()->m_hWnd : nullptr), point);
    }

    // The middle button would paste the selection clipboard.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::MiddleButton)
            QLineEdit::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::MiddleButton)
            QLineEdit::mouseReleaseEvent(event);
    }

private:
    bool m_shift = false;
};

CEditWidget* EditOf(const CWnd* window)
{
    return dynamic_cast<CEditWidget*>(window->GetWidget());
}

class CCheckBoxWidget : public TWindowWidget<QCheckBox>
{
public:
    using TWindowWidget::TWindowWidget;

protected:
    // The owner ticks the box (BM_SETCHECK); a click only tells.
    void nextCheckState() override {}
    // The whole control is its target, as a push button's is, not only the box and its caption: a
    // check box may be laid out far wider than its caption, and a touch anywhere on it counts.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

using CPushButtonWidget = TWindowWidget<QPushButton>;

// A plain window with the two standard scroll bars over the edges of its client area.
class CScrollBarWidget : public TWindowWidget<QWidget>
{
public:
    // One bar's state in the window's terms: maximum is the last value of the range, and page is
    // how many values one view shows. The QScrollBar only mirrors it.
    struct Bar
    {
        int minimum = 0;
        int maximum = 0;
        int page = 0;
        int position = 0;
        QScrollBar* widget = nullptr;
    };

    CScrollBarWidget(CWnd* owner, QWidget* parent) : TWindowWidget(owner, parent)
    {
        for (int index : {SB_HORZ, SB_VERT})
        {
            auto* bar = new QScrollBar(index == SB_HORZ ? Qt::Horizontal : Qt::Vertical, this);
            bar->hide();
            m_bars[index].widget = bar;
            QObject::connect(bar, &QAbstractSlider::actionTriggered, this,
                             [this, index](int action) { OnAction(index, action); });
            QObject::connect(bar, &QAbstractSlider::sliderReleased, this,
                             [this, index] { OnReleased(index); });
        }
    }

    Bar& State(int index) { return m_bars[index]; }

    // The highest position the thumb can reach: maximum less one page plus one, never below
    // minimum. With 0 to 99 and a page of 10 it is 90; with a page of 0 or 1 it is 99.
    static int Limit(const Bar& bar)
    {
        return std::max(bar.minimum, bar.maximum - std::max(bar.page - 1, 0));
    }

    // Keeps page and position within the range and shows the bar as it now is.
    void Apply(int index)
    {
        Bar& bar = m_bars[index];
        // The page is at most the whole range: 0 to 99 allows 100, and a maximum below the minimum
        // allows 0.
        bar.page = std::clamp(bar.page, 0, std::max(bar.maximum - bar.minimum + 1, 0));
        bar.position = std::clamp(bar.position, bar.minimum, Limit(bar));
        // The bar's signals are blocked while it takes the state, so setting it is not heard as
        // the user's doing.
        const QSignalBlocker quiet(bar.widget);
        // The QScrollBar's range runs only to Limit, since the page is already taken off; a page
        // of 0 still gives a page step of 1.
        bar.widget->setRange(bar.minimum, Limit(bar));
        bar.widget->setPageStep(std::max(bar.page, 1));
        bar.widget->setValue(bar.position);
        PlaceBars();
    }

    int TrackPosition(int index) const
    {
        const Bar& bar = m_bars[index];
        // While the thumb is held, the slider's own place is the track position; otherwise it is
        // the position the window set.
        return bar.widget->isSliderDown() ? bar.widget->sliderPosition() : bar.position;
    }

protected:
    void paintEvent(QPaintEvent*) override { Route(WM_PAINT); }
    void resizeEvent(QResizeEvent*) override { PlaceBars(); }

    bool event(QEvent* event) override
    {
        // Child windows made later must not cover the bars.
        if (event->type() == QEvent::ChildAdded)
            for (const Bar& bar : m_bars)
                if (bar.widget)
                    bar.widget->raise();
        return TWindowWidget::event(event);
    }

private:
    bool Shown(int index) const
    {
        const DWORD style = index == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
        const Bar& bar = m_bars[index];
        // A bar shows only if its window has the matching style and the range leaves the thumb
        // room to move, so a page covering the whole range hides it.
        return Owner() && (Owner()->GetStyle() & style) && Limit(bar) > bar.minimum;
    }

    void PlaceBars()
    {
        // Each bar lies along its edge, one style extent thick, and is shortened by that extent
        // when the other bar shows, so the two never overlap in the corner.
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const bool horizontal = Shown(SB_HORZ);
        const bool vertical = Shown(SB_VERT);
        m_bars[SB_HORZ].widget->setGeometry(0, height() - extent, width() - (vertical ? extent : 0), extent);
        m_bars[SB_VERT].widget->setGeometry(width() - extent, 0, extent,
                                            height() - (horizontal ? extent : 0));
        m_bars[SB_HORZ].widget->setVisible(horizontal);
        m_bars[SB_VERT].widget->setVisible(vertical);
    }

    static UINT CodeOf(int action, bool dragging)
    {
        // Qt's step, page and end actions map to their scroll codes; any other action is a thumb
        // move, a track while the thumb is held and a final position otherwise.
        switch (action)
        {
        case QAbstractSlider::SliderSingleStepSub:
            return SB_LINEUP;
        case QAbstractSlider::SliderSingleStepAdd:
            return SB_LINEDOWN;
        case QAbstractSlider::SliderPageStepSub:
            return SB_PAGEUP;
        case QAbstractSlider::SliderPageStepAdd:
            return SB_PAGEDOWN;
        case QAbstractSlider::SliderToMinimum:
            return SB_TOP;
        case QAbstractSlider::SliderToMaximum:
            return SB_BOTTOM;
        default:
            return dragging ? SB_THUMBTRACK : SB_THUMBPOSITION;
        }
    }

    // Qt has already moved the slider; Windows leaves that to the window, so the slider goes back
    // to the window's position (except under a dragged thumb) and the window hears the action.
    void OnAction(int index, int action)
    {
        if (action == QAbstractSlider::SliderNoAction)
            return;
        QScrollBar* widget = m_bars[index].widget;
        const bool dragging = widget->isSliderDown();
        // Read before the slider is put back, so the window hears where the user moved it.
        const int position = widget->sliderPosition();
        if (!dragging)
            widget->setSliderPosition(m_bars[index].position);
        const UINT code = CodeOf(action, dragging);
        // Only the thumb codes carry a position; the others send 0 and leave the new position to
        // the window.
        Notify(index, code, code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? position : 0);
    }

    void OnReleased(int index)
    {
        const QPointer<QWidget> alive(this);
        // The release gives the drag's final position. The window may set a new position or
        // destroy this widget in answer, so Apply runs only if the widget lives, moving the slider
        // to whatever position the window now holds.
        Notify(index, SB_THUMBPOSITION, m_bars[index].widget->sliderPosition());
        if (alive)
            Apply(index);
    }

    void Notify(int index, UINT code, int position)
    {
        // The code goes in the low word of wParam and the position in the high word; lParam is 0.
        Route(index == SB_HORZ ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(int(code), position), 0);
    }

    std::array<Bar, 2> m_bars;
};

CScrollBarWidget* BarsOf(const CWnd* window, int bar)
{
    // Null for any bar other than the two standard ones, or for a window whose widget is not a
    // scroll-bar window.
    if (bar != SB_HORZ && bar != SB_VERT)
        return nullptr;
    return dynamic_cast<CScrollBarWidget*>(window->GetWidget());
}

// A control's window; its name is its text.
BOOL CreateControlWindow(CWnd& control, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                         CWnd* parent, UINT id)
{
    // Qualified so that the base class's Create runs, never the control's own Create that calls
    // this function.
    if (!control.CWnd::Create(className, windowName, style, rect, parent, id))
        return FALSE;
    // A null or empty name leaves the text as the new widget has it.
    if (windowName && *windowName)
        control.SetWindowText(windowName);
    return TRUE;
}

// WM_SETTEXT and WM_GETTEXT on a widget that shows one text; false for other messages.
template <class W> bool TextMessage(W* widget, UINT message, LPARAM lParam, LRESULT* result)
{
    if (message == WM_SETTEXT)
    {
        // lParam points to a std::string, not a character buffer; a null lParam sets nothing and
        // still answers TRUE.
        if (lParam)
            widget->setText(ToQString(*reinterpret_cast<const std::string*>(lParam)));
        *result = TRUE;
        return true;
    }
    if (message == WM_GETTEXT)
    {
        // WM_GETTEXT answers 0; the text comes back in the string itself.
        if (lParam)
            *reinterpret_cast<std::string*>(lParam) = FromQString(widget->text());
        *result = 0;
        return true;
    }
    return false;
}
} // namespace

BOOL CEdit::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Kept for MakeWidget, which reads the style when the widget is made.
    m_createStyle = style;
    return CreateControlWindow(*this, className, windowName, style, rect, parent, id);
}

QWidget* CEdit::MakeWidget(QWidget* parent)
{
    auto* edit = new CEditWidget(this, parent, m_createStyle);
    // Nothing is told once the window object has gone.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [this, edit]
                     {
                         if (edit->Owner() == this)
                             NotifyChanged();
                     });
    return edit;
}

void CEdit::NotifyChanged()
{
    // Told only when there is a parent and this window still has a handle.
    if (CWnd* parent = GetParent(); parent && m_hWnd)
        ::SendMessage(parent->m_hWnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), EN_CHANGE),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

void CEdit::InsertCharacter(UINT character)
{
    CEditWidget* edit = EditOf(this);
    // Characters 1, 3 and 8 act as the keys that make them and insert nothing.
    switch (character)
    {
    case 1: // Ctrl+A
        edit->selectAll();
        return;
    case 3: // Ctrl+C
        edit->copy();
        return;
    case 8: // backspace
        edit->backspace();
        return;
    default:
        break;
    }
    // Anything above 0xFF is not a Windows-1252 byte and is dropped.
    if (character > 0xFF)
        return;
    const char32_t c = Cp1252ToUnicode(static_cast<unsigned char>(character));
    // C0 controls, DEL and C1 controls are dropped; the code page's undefined bytes come out as C1
    // controls, so they are dropped too. A tab (9) thus inserts nothing.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return;
    edit->insert(QString::fromUcs4(&c, 1));
}

void CEdit::MoveCaret(UINT key)
{
    CEditWidget* edit = EditOf(this);
    // Shift on the key being handled turns each move into a selection.
    const bool select = edit->ShiftHeld();
    switch (key)
    {
    case VK_LEFT:
        edit->cursorBackward(select);
        break;
    case VK_RIGHT:
        edit->cursorForward(select);
        break;
    case VK_HOME:
        edit->home(select);
        break;
    case VK_END:
        edit->end(select);
        break;
    case VK_DELETE:
        edit->del();
        break;
    // Any other key does nothing, and WM_KEYDOWN still answers 0.
    default:
        break;
    }
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    CEditWidget* edit = EditOf(this);
    if (edit == nullptr)
        return CWnd::DefWindowProc(message, wParam, lParam);
    // Putting a text tells of a change even when the text stays the same.
    const bool unchanged = message == WM_SETTEXT && lParam &&
                           edit->text() == ToQString(*reinterpret_cast<const std::string*>(lParam));
    if (LRESULT result = 0; TextMessage(edit, message, lParam, &result))
    {
        if (unchanged)
            NotifyChanged();
        return result;
    }
    switch (message)
    {
    case WM_CHAR:
        InsertCharacter(UINT(wParam));
        return 0;
    case WM_KEYDOWN:
        MoveCaret(UINT(wParam));
        return 0;
    case EM_GETSEL:
    {
        // Without a selection, start and end are both the caret. Each end is also written through
        // wParam and lParam when they point somewhere, and the result packs start in the low word
        // and end in the high word.
        const bool selected = edit->hasSelectedText();
        const int start = selected ? edit->selectionStart() : edit->cursorPosition();
        const int end = selected ? edit->selectionEnd() : start;
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(start);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(end);
        return MAKELPARAM(start, end);
    }
    case EM_SETSEL:
    {
        const int length = int(edit->text().size());
        const int start = int(wParam);
        int end = int(lParam);
        // A start of -1 removes the selection and leaves the caret where it is.
        if (start == -1)
        {
            edit->deselect();
            return 0;
        }
        // An end below 0 or past the text means the text's end, and the start is clamped into the
        // text: with 5 characters, (2, -1) selects 2 to 5 and (7, 7) puts the caret at 5.
        if (end < 0 || end > length)
            end = length;
        const int from = std::clamp(start, 0, length);
        if (from == end)
            edit->setCursorPosition(end);
        else
            edit->setSelection(from, end - from);
        return 0;
    }
    case EM_SCROLLCARET:
        // The line edit keeps its caret in view whenever it paints.
        edit->update();
        return TRUE;
    case EM_SETPASSWORDCHAR:
        edit->SetPasswordCharacter(static_cast<unsigned char>(wParam));
        return 0;
    case EM_CHARFROMPOS:
        // The caret position at the given client point, in the low word.
        return MAKELPARAM(edit->cursorPositionAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))), 0);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL GetCaretPos(POINT* point)
{
    // Only a focused edit box has a caret here; any other focus, or a null point, fails.
    auto* edit = dynamic_cast<CEditWidget*>(QApplication::focusWidget());
    if (point == nullptr || edit == nullptr)
        return FALSE;
    // The line edit's caret rectangle is wider than the caret, centred on it.
    const QRect caret = edit->CaretRect();
    point->x = caret.center().x();
    point->y = caret.top();
    return TRUE;
}

BOOL CButton::Create(LPCSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Made with the BUTTON class; the style then chooses which widget MakeWidget makes.
    return Create("BUTTON", caption, style, rect, parent, id);
}

BOOL CButton::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                     UINT id)
{
    m_createStyle = style;
    return CreateControlWindow(*this, className, windowName, style, rect, parent, id);
}

QWidget* CButton::MakeWidget(QWidget* parent)
{
    QAbstractButton* button = nullptr;
    // Only BS_CHECKBOX makes a check box; every other button type makes a push button.
    if ((m_createStyle & BS_TYPEMASK) == BS_CHECKBOX)
        button = new CCheckBoxWidget(this, parent);
    else
        button = new CPushButtonWidget(this, parent);
    auto* link = dynamic_cast<CWidgetLink*>(button);
    // Nothing is told once the window object has gone.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [this, link]
                     {
                         if (link->Owner() == this)
                             NotifyClicked();
                     });
    return button;
}

void CButton::NotifyClicked()
{
    if (CWnd* parent = GetParent())
        ::SendMessage(parent->m_hWnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED),
                      reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* button = dynamic_cast<QAbstractButton*>(GetWidget());
    if (button == nullptr)
        return CWnd::DefWindowProc(message, wParam, lParam);
    if (LRESULT result = 0; TextMessage(button, message, lParam, &result))
        return result;
    switch (message)
    {
    case BM_SETCHECK:
        // Only a check box takes the state, and a click never toggles it; any value but
        // BST_CHECKED unchecks it.
        if (button->isCheckable())
            button->setChecked(wParam == BST_CHECKED);
        return 0;
    case BM_GETCHECK:
        return button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

QWidget* CScrollBarWnd::MakeWidget(QWidget* parent)
{
    return new CScrollBarWidget(this, parent);
}

BOOL CScrollBarWnd::SetScrollInfo(int bar, const SCROLLINFO* info, BOOL /*redraw*/)
{
    CScrollBarWidget* widget = BarsOf(this, bar);
    if (widget == nullptr || info == nullptr)
        return FALSE;
    CScrollBarWidget::Bar& state = widget->State(bar);
    // Only the parts named in fMask change; Apply then clamps page and position to the new range
    // and updates the bar whatever the redraw flag says.
    if (info->fMask & SIF_RANGE)
    {
        state.minimum = info->nMin;
        state.maximum = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        state.page = int(std::min<UINT>(info->nPage, 0x7FFFFFFF));
    if (info->fMask & SIF_POS)
        state.position = info->nPos;
    widget->Apply(bar);
    return TRUE;
}

BOOL CScrollBarWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const
{
    CScrollBarWidget* widget = BarsOf(this, bar);
    if (widget == nullptr || info == nullptr)
        return FALSE;
    const CScrollBarWidget::Bar& state = widget->State(bar);
    // Only the fields the mask names are written; the others keep what the caller had.
    info->fMask = mask;
    if (mask & SIF_RANGE)
    {
        info->nMin = state.minimum;
        info->nMax = state.maximum;
    }
    if (mask & SIF_PAGE)
        info->nPage = UINT(state.page);
    if (mask & SIF_POS)
        info->nPos = state.position;
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = widget->TrackPosition(bar);
    return TRUE;
}

void CScrollBarWnd::SetScrollRange(int bar, int minimum, int maximum, BOOL redraw)
{
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minimum;
    info.nMax = maximum;
    SetScrollInfo(bar, &info, redraw);
}

void CScrollBarWnd::GetScrollRange(int bar, int* minimum, int* maximum) const
{
    SCROLLINFO info;
    GetScrollInfo(bar, &info, SIF_RANGE);
    if (minimum)
        *minimum = info.nMin;
    if (maximum)
        *maximum = info.nMax;
}

int CScrollBarWnd::SetScrollPos(int bar, int position, BOOL redraw)
{
    // Returns the position from before the call; the new one may still be clamped by Apply.
    const int previous = GetScrollPos(bar);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(bar, &info, redraw);
    return previous;
}

int CScrollBarWnd::GetScrollPos(int bar) const
{
    SCROLLINFO info;
    GetScrollInfo(bar, &info, SIF_POS);
    return info.nPos;
}

int CScrollBarWnd::GetScrollLimit(int bar) const
{
    CScrollBarWidget* widget = BarsOf(this, bar);
    return widget ? CScrollBarWidget::Limit(widget->State(bar)) : 0;
}

// Moves no pixels: with SW_SCROLLCHILDREN each direct child window moves by dx and dy, the update
// rectangle is the whole client area, and SW_INVALIDATE repaints all of it. The scroll and clip
// rectangles are not used, and the result is 1 whenever there is a widget.
int CScrollBarWnd::ScrollWindowEx(int dx, int dy, const RECT* /*scroll*/, const RECT* /*clip*/, RECT* update,
                                  UINT flags)
{
    QWidget* widget = GetWidget();
    if (widget == nullptr)
        return 0;
    // Only children that are window widgets move, so the window's own scroll bars stay on its
    // edges.
    if (flags & SW_SCROLLCHILDREN)
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (dynamic_cast<CWidgetLink*>(child))
                child->move(child->pos() + QPoint(dx, dy));
    if (update)
        GetClientRect(update);
    if (flags & SW_INVALIDATE)
        widget->update();
    return 1;
}
