#pragma once
// Scrolling content: a child window with both scroll bars over a gradient background, whose
// child windows move with the bars; the settings variant passes notifications to its items.
// Analyzers build settings screens on it; this program only registers it.
#include "platform/Controls.h"
#include "ui/ControlFactory.h"
#include "ui/ViewItems.h"

#include <vector>

class CScrollingContent : public CScrollBarWnd
{
public:
    using CScrollBarWnd::Create;

    virtual COLORREF GetTopColour() { return RGB(214, 237, 255); }
    virtual COLORREF GetBottomColour() { return RGB(226, 242, 239); }
    // A visible, bordered child with both scroll bars and the next control id.
    virtual void CreateInRect(CWnd* parent, CInstrumentBase* host, const RECT& rect);
    virtual void Create(CWnd* parent, CInstrumentBase* host);

protected:
    void OnHScroll(UINT code, UINT position, CWnd* scrollBar) override;
    void OnVScroll(UINT code, UINT position, CWnd* scrollBar) override;
    void OnPaint() override;

private:
    void Scroll(int bar, UINT code, int position);
};

class CSettingScrollingView : public CScrollingContent
{
public:
    // The items of each row, in order; not owned.
    std::vector<std::vector<CViewItemBase*>> rows;

protected:
    // Offered to every item of every row until one takes it; then the window's own handling.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// The analyzers' service view; this program has none.
class CServiceTestView
{
};

// The settings view's registration. Nothing calls the factory, so no settings view is built.
extern CNullInitializedFactoryAndTerminator SettingsViewFactory;
extern CNullInitializedPointerAutoCreateKill<CSettingScrollingView> SettingsScrollingView;
// The service view's owning pointer, never filled.
extern CNullInitializedPointer<CServiceTestView> ServiceTestView;
