#pragma once
// Views: every screen is a child window of the main instrument window, built once at start-up,
// hidden until shown, laid out on one grid that all views share and painted double-buffered over
// a common background. Each view class registers itself once, statically; the view manager
// builds, lays out and destroys them all.
#include "foundation/Collections.h"
#include "foundation/Log.h"
#include "platform/Window.h"
#include "texts/TextSources.h"
#include "ui/NullInitializedPointer.h"
#include "ui/ViewFunctor.h"

#include <string>

// What a window of the framework is made with: the font of the hosting view, the rectangle to
// make and first lay out the window in, and the parent window. The rectangle is kept by value, so
// it stays valid however long the host lives.
class CInstrumentBase
{
public:
    CInstrumentBase(CFont* font, const RECT& rect, CWnd* parent) : font(font), rect(rect), parent(parent) {}
    virtual ~CInstrumentBase() = default;

    CFont* font;
    RECT rect;
    CWnd* parent;
};

// Control ids of the framework's child windows: one counter for the process, restarted when the
// instrument core is built.
void SetNextControlId(int id);
int TakeNextControlId();

// The grid that all views share, computed by the first view laid out in a layout pass.
struct CViewGrid
{
    RECT HeaderRect{};
    RECT ContentRect{};
    RECT FooterRect{};
    int RowUnit = 0;
    int ColumnUnit = 0;
    bool GridComputed = false;
    double HeaderDivisor = 7.5;
    double FooterDivisor = 7.5;
    // Set by the first main instrument window, which alone sets the divisors.
    bool DivisorsSet = false;
};
// Written on the user-interface thread only.
extern CViewGrid ViewGrid;

class CViewBase : public CWnd
{
public:
    // Takes the next control id; the window comes with CreateViewWindow.
    explicit CViewBase(CInstrumentBase* host);

    // Makes the child window in the host's rectangle under the host's parent. Called once the
    // object is whole, so that PreCreateWindow, OnCreate and OnSize reach the most derived class.
    // A failure is reported with the id, and the object then has no window.
    BOOL CreateViewWindow();

    virtual void Show();
    virtual void Hide();

    int GetControlId() const { return m_controlId; }

protected:
    const int m_controlId;
    CInstrumentBase* m_host;
};

// The cartridge monitor of an analyzer; this program has none and hands every view the dummy.
class CCartridgeMonitorInterface
{
public:
    virtual ~CCartridgeMonitorInterface() = default;
};
class COpticsModuleDummy : public CCartridgeMonitorInterface
{
public:
    static COpticsModuleDummy& Instance();
};

// What a field paints behind itself: the part of its view's background under it.
class CBackGroundPainter
{
public:
    virtual ~CBackGroundPainter() = default;
    virtual void Blit(int x, int y, int cx, int cy, CDC* target) = 0;
};

class CInstrumentViewInterface : public CViewBase, public CInstrumentLanguage, public CBackGroundPainter
{
public:
    CInstrumentViewInterface(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                             CLogClient* logClient, const std::string& viewKey);
    ~CInstrumentViewInterface() override;

    // The second half of building a view, once the object is whole: makes its window (the view's
    // OnCreate builds its fields there), lays it out with the base layout in the host's rectangle
    // and hides it.
    void CreateHiddenWindow();

    // Called on the user-interface thread for the current view, as the tick thread's ticks arrive;
    // Home uses the one of each second to show which results wait for the printer or are refused
    // (a port that could not be opened is tried again on the result server's own thread).
    virtual void OnTick100ms() {}
    virtual void OnTick1s() {}
    virtual void OnTick60s() {}
    virtual void OnTick120s() {}
    // The system beeper for 500 ms at the frequency of the BeepFrequency setting.
    virtual void Beep();
    virtual void OnInput(void* /*message*/) {}
    // Moves the window, keeps its client rectangle and computes the shared grid when the layout
    // pass has not yet. Views that place fields call this first.
    virtual void Layout(const RECT& rect);
    virtual void PaintBackground(CDC& dc);

    void Blit(int x, int y, int cx, int cy, CDC* target) override;

    const std::string& GetViewKey() const { return m_viewKey; }
    const RECT& GetClientRectangle() const { return m_clientRect; }

protected:
    void OnPaint() override;

    CCartridgeMonitorInterface* m_opticsModule;
    CLogClient* m_logClient;
    std::string m_viewKey;
    RECT m_clientRect;
    CDC m_memoryDc;
    CBitmap m_memoryBitmap;
};

// The frequency Beep sounds at for a BeepFrequency value.
int BeepFrequencyHz(int setting);

// The background painter a new field of the view gets: the view's own, or none on screen type 1
// or without a view.
CBackGroundPainter* GetViewBackGroundPainter(CInstrumentViewInterface* view);
// Forgets the shared view painter and the screen type the fields' painter was chosen for, both
// chosen once per process; the next use chooses them again. For tests that change the instrument.
void ResetViewBackGroundPainters();

// What a view creator receives for the one creation pass.
class CInstrumentViewCreatorNeeds
{
public:
    CInstrumentViewCreatorNeeds(CInstrumentBase* instrumentBase, CCartridgeMonitorInterface* opticsModule,
                                CLogClient* logClient)
        : instrumentBase(instrumentBase), opticsModule(opticsModule), logClient(logClient)
    {
    }
    virtual ~CInstrumentViewCreatorNeeds() = default;

    CInstrumentBase* instrumentBase;
    CCartridgeMonitorInterface* opticsModule;
    CLogClient* logClient;
};

class CInstrumentViewItemCreator : public CCollectorsItem<CInstrumentViewItemCreator>
{
public:
    CInstrumentViewItemCreator();
    virtual void Create(const CInstrumentViewCreatorNeeds& needs) = 0;
};

class CInstrumentViewItemDestroyer : public CCollectorsItem<CInstrumentViewItemDestroyer>
{
public:
    CInstrumentViewItemDestroyer();
    virtual void Destroy() = 0;
};

// One registration of a view class: a static object that owns the one view once it is built.
class CInstrumentViewItem : public CInstrumentViewItemCreator, public CInstrumentViewItemDestroyer
{
public:
    explicit CInstrumentViewItem(CViewFunctor* functor) : m_functor(functor) {}

    void Destroy() override { m_view.Kill(); }
    CInstrumentViewInterface* GetView() const { return m_view.Get(); }

protected:
    CNullInitializedPointer<CInstrumentViewInterface> m_view;
    CViewFunctor* m_functor;
};

template <class T> class TInstrumentViewItem : public CInstrumentViewItem
{
public:
    using CInstrumentViewItem::CInstrumentViewItem;

    // Builds the view once, its window after it; binds the functor to it every time.
    void Create(const CInstrumentViewCreatorNeeds& needs) override
    {
        if (m_view.Get() == nullptr)
        {
            m_view.Set(new T(needs.instrumentBase, needs.opticsModule, needs.logClient));
            m_view.Get()->CreateHiddenWindow();
        }
        if (m_functor)
            m_functor->SetTarget(m_view.Get());
    }
};

class CFactoryOfViews : public CObjectCollector<CInstrumentViewItemCreator>
{
};
class CTerminatorOfViews : public CObjectCollector<CInstrumentViewItemDestroyer>
{
};

class CInstrumentViewManager : public CFactoryOfViews, public CTerminatorOfViews
{
public:
    static CInstrumentViewManager& Instance();

    // In registration order, under the list's lock.
    void CreateAll(const CInstrumentViewCreatorNeeds& needs);
    void DestroyAll();
    // Lays out every view that is built.
    void LayoutAll(const RECT& rect);

private:
    CInstrumentViewManager() = default;
};
