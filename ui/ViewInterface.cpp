/*
 * Holds the state all views share and the base behaviour of a view. Control ids come from one
 * atomic counter; the first view laid out computes the shared grid of header, content and footer
 * bands; one lazily chosen painter draws each view's background, which OnPaint renders into a
 * fresh memory bitmap that fields copy parts of through Blit. The view manager runs the registered
 * creators and destroyers under their lists' locks: CreateAll builds each view and its hidden
 * window, LayoutAll lays out those built and DestroyAll ends them.
 */
#include "ui/ViewInterface.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/StringHelpers.h"
#include "ui/ColorPainters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace
{
// fetch_add returns the value before the increment, so the first id taken is 500 and no two
// callers on any thread get the same id.
std::atomic<int> nextControlId{500};
} // namespace

CViewGrid ViewGrid;

void SetNextControlId(int id)
{
    nextControlId.store(id);
}

int TakeNextControlId()
{
    return nextControlId.fetch_add(1);
}

// The id is taken when the object is built, before any window exists, so it is fixed even if
// CreateViewWindow later fails.
CViewBase::CViewBase(CInstrumentBase* host) : m_controlId(TakeNextControlId()), m_host(host) {}

BOOL CViewBase::CreateViewWindow()
{
    // Without a host the window is made in an empty rectangle with no parent.
    const RECT rect = m_host ? m_host->rect : RECT();
    CWnd* parent = m_host ? m_host->parent : nullptr;
    if (Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, UINT(m_controlId)))
        return TRUE;
    // On failure m_hWnd stays null, which Show, Hide and CreateHiddenWindow check before touching
    // the window.
    ReportWindowCreateError(m_controlId);
    return FALSE;
}

void CViewBase::Show()
{
    if (m_hWnd)
        ShowWindow(SW_SHOWNORMAL);
}

void CViewBase::Hide()
{
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

COpticsModuleDummy& COpticsModuleDummy::Instance()
{
    static COpticsModuleDummy dummy;
    return dummy;
}

CInstrumentViewInterface::CInstrumentViewInterface(CInstrumentBase* host,
                                                   CCartridgeMonitorInterface* opticsModule,
                                                   CLogClient* logClient, const std::string& viewKey)
    : CViewBase(host), m_opticsModule(opticsModule), m_logClient(logClient), m_viewKey(viewKey)
{
}

void CInstrumentViewInterface::CreateHiddenWindow()
{
    CreateViewWindow();
    // The object is whole: the view's own layout places what its OnCreate built, on the grid this
    // pass computes.
    Layout(m_host ? m_host->rect : RECT());
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

CInstrumentViewInterface::~CInstrumentViewInterface()
{
    // A view that goes is current no more and no functor's target: the switcher would otherwise
    // hide a freed view next, and a functor open one.
    CViewSwitcher::Instance().Forget(this);
    CViewFunctor::ForgetTarget(this);
    m_memoryBitmap.DeleteObject();
    m_memoryDc.DeleteDC();
}

int BeepFrequencyHz(int setting)
{
    // Setting 2 and every value not listed sound 2700 Hz; for example setting 1 gives 2500 Hz.
    switch (setting)
    {
    case 0:
        return 2300;
    case 1:
        return 2500;
    case 3:
        return 2900;
    default:
        return 2700;
    }
}

void CInstrumentViewInterface::Beep()
{
    ::Beep(DWORD(BeepFrequencyHz(BeepFrequencySetting.Get())), 500);
}

void CInstrumentViewInterface::Layout(const RECT& rect)
{
    MoveWindow(&rect, FALSE);
    GetClientRect(&m_clientRect);
    CViewGrid& grid = ViewGrid;
    // While GridComputed stays true, later views only move their windows and keep their client
    // rectangles, and reuse the grid as it is.
    if (grid.GridComputed)
        return;
    grid.GridComputed = true;
    const RECT& c = m_clientRect;
    grid.HeaderRect = grid.ContentRect = grid.FooterRect = c;
    const double height = double(c.bottom - c.top);
    // Each band is the client height over its divisor, truncated: a 600-pixel client with both
    // divisors 7.5 gives an 80-pixel header and an 80-pixel footer.
    grid.ContentRect.top = c.top + LONG(std::trunc(height / grid.HeaderDivisor));
    grid.ContentRect.bottom = c.bottom - LONG(std::trunc(height / grid.FooterDivisor));
    // Except on screen type 1, all three bands lose 20 pixels on the left and on the right.
    if (InstrumentTypeVariable.Get() != 1)
        for (RECT* r : {&grid.HeaderRect, &grid.ContentRect, &grid.FooterRect})
            InflateRect(r, -20, 0);
    // The header and footer take exactly what lies above and below the content band, so the three
    // bands meet without gap.
    grid.HeaderRect.bottom = grid.ContentRect.top;
    grid.FooterRect.top = grid.ContentRect.bottom;
    // A pass over an empty window (at start-up, before the first real size) would give negative
    // units; the next pass, with the real size, computes them again.
    grid.RowUnit = std::max(0, int(RectHeight(grid.ContentRect) / 8));
    grid.ColumnUnit = std::max(0, int(RectWidth(grid.ContentRect) / 10));
}

namespace
{
// Both chosen on first use, on the user-interface thread, and kept.
std::unique_ptr<CColorRectBase> viewPainter;
std::optional<bool> fieldsOnScreenTypeOne;

// The one painter of every view's background.
CColorRectBase& ViewPainter()
{
    if (!viewPainter)
    {
        // Chosen once: a gradient from header to field colour on a Scribent instrument, a flat
        // field colour on type 1, the Tolvane background otherwise.
        if (IsScribentInstrument())
            viewPainter = std::make_unique<CColorRectGradient>(0, HeaderBackColour, FieldBackColour);
        else if (InstrumentTypeVariable.Get() == 1)
            viewPainter = std::make_unique<CColorRect>(FieldBackColour);
        else
            viewPainter = std::make_unique<CTolvaneBackGround>(true);
    }
    return *viewPainter;
}
} // namespace

void ResetViewBackGroundPainters()
{
    viewPainter.reset();
    fieldsOnScreenTypeOne.reset();
}

void CInstrumentViewInterface::PaintBackground(CDC& dc)
{
    ViewPainter().Paint(m_clientRect, &dc);
}

void CInstrumentViewInterface::OnPaint()
{
    // Every paint builds the buffer anew.
    m_memoryBitmap.DeleteObject();
    m_memoryDc.DeleteDC();
    CPaintDC dc(this);
    const int width = RectWidth(m_clientRect);
    const int height = RectHeight(m_clientRect);
    m_memoryDc.CreateCompatibleDC(&dc);
    // If the bitmap cannot be made, nothing is painted this time and Blit copies nothing until a
    // later paint succeeds.
    if (m_memoryBitmap.CreateCompatibleBitmap(&dc, width, height))
    {
        m_memoryDc.SelectObject(&m_memoryBitmap);
        PaintBackground(m_memoryDc);
        dc.BitBlt(m_clientRect.left, m_clientRect.top, width, height, &m_memoryDc, 0, 0, SRCCOPY);
    }
}

void CInstrumentViewInterface::Blit(int x, int y, int cx, int cy, CDC* target)
{
    // Copies from the buffer at x and y, in view client coordinates, to the target's top-left
    // corner, so a field receives the background under it.
    if (target && m_memoryBitmap.GetSafeHandle())
        target->BitBlt(0, 0, cx, cy, &m_memoryDc, x, y, SRCCOPY);
}

CBackGroundPainter* GetViewBackGroundPainter(CInstrumentViewInterface* view)
{
    // The screen type is read once, on the first call, and kept until ResetViewBackGroundPainters.
    if (!fieldsOnScreenTypeOne)
        fieldsOnScreenTypeOne = InstrumentTypeVariable.Get() == 1;
    if (view == nullptr || *fieldsOnScreenTypeOne)
        return nullptr;
    return view;
}

CInstrumentViewItemCreator::CInstrumentViewItemCreator()
    : CCollectorsItem<CInstrumentViewItemCreator>(
          this, static_cast<CFactoryOfViews*>(&CInstrumentViewManager::Instance()))
{
}

CInstrumentViewItemDestroyer::CInstrumentViewItemDestroyer()
    : CCollectorsItem<CInstrumentViewItemDestroyer>(
          this, static_cast<CTerminatorOfViews*>(&CInstrumentViewManager::Instance()))
{
}

CInstrumentViewManager& CInstrumentViewManager::Instance()
{
    static CInstrumentViewManager manager;
    return manager;
}

void CInstrumentViewManager::CreateAll(const CInstrumentViewCreatorNeeds& needs)
{
    // The lock is held while every creator runs, so the list cannot change during the pass.
    Critical lock(CFactoryOfViews::GetMutex());
    for (CInstrumentViewItemCreator* creator : CFactoryOfViews::GetMembersLocked())
        creator->Create(needs);
}

void CInstrumentViewManager::DestroyAll()
{
    Critical lock(CTerminatorOfViews::GetMutex());
    for (CInstrumentViewItemDestroyer* destroyer : CTerminatorOfViews::GetMembersLocked())
        destroyer->Destroy();
}

void CInstrumentViewManager::LayoutAll(const RECT& rect)
{
    Critical lock(CFactoryOfViews::GetMutex());
    for (CInstrumentViewItemCreator* creator : CFactoryOfViews::GetMembersLocked())
        if (auto* item = dynamic_cast<CInstrumentViewItem*>(creator))
            if (CInstrumentViewInterface* view = item->GetView())
                view->Layout(rect);
}
