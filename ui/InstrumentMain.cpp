/*
 * Implements a double-buffered window with a gradient background, the process-wide tool-bar item
 * list and its button helpers, and the main window. The main window creates all views, points the
 * view functors at Home or Setup, and opens Home. A tick thread calls OnEvent, which posts a
 * private message to the saved window handle. WindowProc turns that message into DeliverTick on
 * the user-interface thread, which counts the tick and calls the current view's 100 ms, 1 s, 60 s
 * and 120 s handlers. Shutdown stops the thread first, then tick delivery, then the views.
 */
#include "ui/InstrumentMain.h"

#include "foundation/InstrumentIdentity.h"
#include "ui/ColorPainters.h"
#include "ui/ViewFunctor.h"

// Incremented only in DeliverTick, and only when a current view exists.
std::atomic<std::uint64_t> TickCount{0};

namespace
{
// The tick thread's message to the main instrument window.
constexpr UINT WM_INSTRUMENT_TICK = WM_USER + 100;
} // namespace

void CInstrumentWindowBase::PaintBackground(CDC& dc)
{
    CColorRectGradient(0, GetTopColour(), GetBottomColour()).Paint(m_clientRect, &dc);
}

void CInstrumentWindowBase::Resize(const RECT& rect)
{
    // The flag makes OnPaint drop the old buffer. The client rectangle is emptied first, so it
    // stays empty while there is no window.
    m_rebuildBuffer = true;
    m_clientRect = RECT();
    if (m_hWnd)
    {
        MoveWindow(&rect, FALSE);
        GetClientRect(&m_clientRect);
    }
}

void CInstrumentWindowBase::OnPaint()
{
    CPaintDC dc(this);
    if (m_rebuildBuffer && m_memoryDc.GetSafeHdc())
    {
        m_memoryBitmap.DeleteObject();
        m_memoryDc.DeleteDC();
    }
    // The buffer is made lazily, at the first paint or the first paint after a Resize. The
    // background is painted into it once; later paints only copy it.
    if (m_memoryDc.GetSafeHdc() == nullptr)
    {
        // Cleared before the buffer is made, so only another Resize causes a rebuild.
        m_rebuildBuffer = false;
        m_memoryDc.CreateCompatibleDC(&dc);
        if (m_memoryBitmap.CreateCompatibleBitmap(&dc, RectWidth(m_clientRect), RectHeight(m_clientRect)))
        {
            m_memoryDc.SelectObject(&m_memoryBitmap);
            PaintBackground(m_memoryDc);
        }
    }
    // Each paint copies the whole buffer to the client rectangle.
    dc.BitBlt(m_clientRect.left, m_clientRect.top, RectWidth(m_clientRect), RectHeight(m_clientRect),
              &m_memoryDc, 0, 0, SRCCOPY);
}

// Each item adds itself to the process-wide list when it is constructed.
CInstrumentToolBarItem::CInstrumentToolBarItem(CWnd* owner, const std::string* name)
    : CCollectorsItem<CInstrumentToolBarItem>(this, &CInstrumentToolBarItemList::Instance()), owner(owner),
      name(name)
{
}

CInstrumentToolBarItemList& CInstrumentToolBarItemList::Instance()
{
    static CInstrumentToolBarItemList list;
    return list;
}

CInstrumentToolFuncBase::CInstrumentToolFuncBase(CWnd* owner, const std::string* name)
    : CInstrumentToolBarItem(owner, name)
{
}

CInstrumentToolFuncBase::~CInstrumentToolFuncBase()
{
    button.Kill();
}

void CInstrumentToolFuncBase::CreateButton(CWnd* parent, const std::string& caption, const RECT& rect)
{
    // An earlier button is killed first, so repeated calls replace the button, and each call takes
    // a fresh control id.
    button.Kill();
    button.Set(new CInstrumentToolBarBtn);
    button.Get()->Create(caption, parent, UINT(TakeNextControlId()), rect, GetToolFont(), RGB(255, 255, 255),
                         RGB(192, 192, 192));
}

void CInstrumentToolFuncBase::SetButtonRect(int left, int top, int right, int bottom)
{
    if (CInstrumentToolBarBtn* b = button.Get())
        b->SetRect(RECT{left, top, right, bottom});
}

UINT CInstrumentToolFuncBase::GetButtonId() const
{
    return button.Get() ? button.Get()->GetControlId() : 0;
}

void CInstrumentToolFuncBase::SetButtonEnabled(bool enable)
{
    if (CInstrumentToolBarBtn* b = button.Get())
        b->Enable(enable);
}

void CInstrumentToolPaneViewBase::SetButtonEnabled(bool enable)
{
    // Inverted on purpose: enabling the button hides the owner window, and disabling it shows the
    // window.
    if (owner)
        owner->ShowWindow(enable ? SW_HIDE : SW_SHOWNORMAL);
    CInstrumentToolFuncBase::SetButtonEnabled(enable);
}

CInstrumentMain::CInstrumentMain(CInstrumentBase* paneBase)
    : CInstrumentToolPaneViewBase(paneBase), CLogClient("LIS"), CEnumEventThreadHandler<unsigned long>(100, 1)
{
    // The most derived class: its window's messages reach this object.
    CreateViewWindow();
    RECT client;
    // Read after CreateViewWindow, because the views base needs the real client rectangle.
    GetClientRect(&client);
    // paneBase may be null; the views base then gets no font.
    m_viewsBase = std::make_unique<CInstrumentBase>(paneBase ? paneBase->font : nullptr, client, this);

    UserButtonGradientMode = true;
    InstrumentNameVariable.SetName("Scribent");
    InstrumentTypeVariable.Set(eInstrumentType(0));
    // The divisors are set only once, so values someone set earlier are kept.
    if (!ViewGrid.DivisorsSet)
    {
        ViewGrid.DivisorsSet = true;
        ViewGrid.HeaderDivisor = ViewGrid.FooterDivisor = 7.5;
    }
    InitDefaultColours();

    // The views are created only after the colours and grid defaults exist, because they take
    // their layout from them.
    CInstrumentViewManager::Instance().CreateAll(
        CInstrumentViewCreatorNeeds(m_viewsBase.get(), &COpticsModuleDummy::Instance(), this));

    // Error, Help and the analyzer functors return to Home; the four setup pages return to Setup.
    // Both targets come from CreateAll.
    CInstrumentViewInterface* home = HomeViewFunctor.GetTarget();
    CInstrumentViewInterface* setup = SetupViewFunctor.GetTarget();
    ErrorViewFunctor.SetTarget(home);
    HelpViewFunctor.SetTarget(home);
    for (CViewFunctorReturn* functor :
         {&LabInfoViewFunctor, &RegionViewFunctor, &LanguageViewFunctor, &NetworkViewFunctor})
        functor->SetTarget(setup);
    ViewFunctorViewFunctor.SetTarget(home);
    for (CViewFunctor& functor : AnalyzerReturnViewFunctors)
        functor.SetTarget(home);
    AnalyzerCommandViewFunctor.SetTarget(home);
    for (CViewFunctor& functor : AnalyzerViewFunctors)
        functor.SetTarget(home);
    TestTypeViewFunctor.SetTarget(home);

    // Home opens only after every functor has its target.
    HomeViewFunctor.Open();

    // The handle is copied before the thread starts, so the thread never sees it unset.
    m_tickWindow = m_hWnd;
    // On failure the window still works, but no view gets ticks.
    if (!StartThread())
        Error("The tick thread cannot start: the views get no ticks");
}

CInstrumentMain::~CInstrumentMain()
{
    // Waits for the tick thread itself; ticks it has posted and not yet delivered are dropped.
    StopThread();
    // Cleared after the thread has stopped and before the views go, so a tick message handled
    // during their destruction reaches no view.
    m_deliverTicks = false;
    CInstrumentViewManager::Instance().DestroyAll();
    m_viewsBase.reset();
}

void CInstrumentMain::Resize(const RECT& rect)
{
    CInstrumentWindowBase::Resize(rect);
    // Lays out the views in the rectangle that the base Resize has just read.
    CInstrumentViewManager::Instance().LayoutAll(m_clientRect);
}

void CInstrumentMain::OnEvent(unsigned long /*value*/)
{
    // Fails once the window has gone; the tick is then lost, as it should be.
    ::PostMessage(m_tickWindow, WM_INSTRUMENT_TICK, 0, 0);
    // A quiet program reads no setting for long (Settings open, no result coming): a profile removed
    // or edited by hand is told, and found so before a press writes it, all the same.
    LookAtTheProfile();
}

LRESULT CInstrumentMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INSTRUMENT_TICK)
    {
        DeliverTick();
        return 0;
    }
    return CInstrumentToolPaneViewBase::WindowProc(message, wParam, lParam);
}

void CInstrumentMain::DeliverTick()
{
    if (!m_deliverTicks)
        return;
    CInstrumentViewInterface* view = CViewSwitcher::Instance().GetCurrent();
    // With no current view the tick is not counted.
    if (view == nullptr)
        return;
    // Counted before the calls. Tick 600 calls the 100 ms, 1 s and 60 s handlers but not the 120 s
    // one; tick 1200 calls all four.
    const std::uint64_t tick = ++TickCount;
    view->OnTick100ms();
    if (tick % 10 == 0)
        view->OnTick1s();
    if (tick % 600 == 0)
        view->OnTick60s();
    if (tick % 1200 == 0)
        view->OnTick120s();
}
