/*
 * Defines the registration globals for the settings and service views and the scrolling window
 * behind them. Both scroll bars go through Scroll. It reads the bar's minimum, limit, position and
 * page, and picks the new position for the scroll code. It then shifts the client area and child
 * windows by the difference and sets the bar. OnPaint fills the client area with one shared
 * gradient. The settings view offers each notification to its row items before the window's own
 * handling.
 */
#include "ui/ScrollingContent.h"

#include "foundation/StringHelpers.h"
#include "ui/ColorPainters.h"

#include <algorithm>
#include <string>

namespace
{
// Names under which analyzers register these views; nothing here looks them up.
const std::string ServiceName = "Service";
const std::string SettingsName = "Settings";
const std::string SettingsViewName = "Settings View";
} // namespace

CNullInitializedPointer<CServiceTestView> ServiceTestView;
// The factory first: the registration below joins it when made.
CNullInitializedFactoryAndTerminator SettingsViewFactory;
CNullInitializedPointerAutoCreateKill<CSettingScrollingView> SettingsScrollingView(&SettingsViewFactory);

void CScrollingContent::CreateInRect(CWnd* parent, CInstrumentBase* /*host*/, const RECT& rect)
{
    // The id is taken before creation, so a failed creation still uses it up and reports it.
    const int id = TakeNextControlId();
    if (!CScrollBarWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
                               rect, parent, UINT(id)))
        ReportWindowCreateError(id);
}

void CScrollingContent::Create(CWnd* parent, CInstrumentBase* host)
{
    CreateInRect(parent, host, RECT{});
}

void CScrollingContent::OnHScroll(UINT code, UINT position, CWnd* /*scrollBar*/)
{
    Scroll(SB_HORZ, code, int(position));
}

void CScrollingContent::OnVScroll(UINT code, UINT position, CWnd* /*scrollBar*/)
{
    Scroll(SB_VERT, code, int(position));
}

void CScrollingContent::Scroll(int bar, UINT code, int position)
{
    int minimum = 0;
    int maximum = 0;
    // GetScrollRange supplies only the minimum; the maximum is then replaced by the scroll limit.
    GetScrollRange(bar, &minimum, &maximum);
    maximum = GetScrollLimit(bar);
    const int current = GetScrollPos(bar);
    SCROLLINFO info;
    GetScrollInfo(bar, &info, SIF_PAGE);
    const int page = int(info.nPage);

    int next = current;
    switch (code)
    {
    case SB_LINEUP:
        if (current > minimum)
            next = current - 1;
        break;
    case SB_LINEDOWN:
        if (current < maximum)
            next = current + 1;
        break;
    case SB_PAGEUP:
        // A page moves half a page, clamped at the minimum: from 30 with a page of 20, it goes to
        // 20. When already at the minimum, it takes the position passed in.
        next = current > minimum ? std::max(minimum, current - page / 2) : position;
        break;
    case SB_PAGEDOWN:
        next = current < maximum ? std::min(maximum, current + page / 2) : position;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        next = position;
        break;
    case SB_TOP:
        next = minimum;
        break;
    case SB_BOTTOM:
        next = maximum;
        break;
    // Any other code, such as SB_ENDSCROLL, neither scrolls nor moves the bar.
    default:
        return;
    }
    // Positions count as pixels. Going from 10 to 15 gives a delta of -5, which moves the content
    // and child windows up 5 pixels before the bar is set to 15.
    const int delta = current - next;
    ScrollWindowEx(bar == SB_HORZ ? delta : 0, bar == SB_VERT ? delta : 0, nullptr, nullptr, nullptr,
                   SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN);
    SetScrollPos(bar, next, TRUE);
}

void CScrollingContent::OnPaint()
{
    // One ramp for every scrolling window of the process.
    static CColorRectGradient background(0, GetTopColour(), GetBottomColour());
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    // The whole client rectangle is painted, not just the invalid part.
    background.Paint(client, &dc);
}

BOOL CSettingScrollingView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The lambda lets return leave both loops at the first item that takes the notification, and
    // null items are skipped. The items' answers never change the result: the base handling always
    // runs and its return is returned.
    [&]
    {
        for (const auto& row : rows)
            for (CViewItemBase* item : row)
                if (item && item->OnNotify(int(wParam), header, result))
                    return;
    }();
    return CScrollingContent::OnNotify(wParam, lParam, result);
}
