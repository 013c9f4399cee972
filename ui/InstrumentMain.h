#pragma once
// The main instrument window: hosts every view, opens the Home view and runs the tick thread
// that ticks the current view every 100 ms, on the user-interface thread.
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "ui/Buttons.h"
#include "ui/EnumEvent.h"
#include "ui/ViewInterface.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A double-buffered window with a vertical colour ramp as background.
class CInstrumentWindowBase : public CViewBase
{
public:
    using CViewBase::CViewBase;

    virtual COLORREF GetTopColour() const { return RGB(214, 237, 255); }
    virtual COLORREF GetBottomColour() const { return RGB(226, 242, 239); }
    virtual void PaintBackground(CDC& dc);
    // Moves the window and takes its new client rectangle; the buffer is rebuilt at the next paint.
    virtual void Resize(const RECT& rect);

    const RECT& GetClientRectangle() const { return m_clientRect; }

protected:
    void OnPaint() override;

    RECT m_clientRect;
    bool m_rebuildBuffer = true;
    CBitmap m_memoryBitmap;
    CDC m_memoryDc;
};

// One entry of the process-wide tool-bar item list; nothing in this program builds a tool bar
// from it.
class CInstrumentToolBarItem : public CCollectorsItem<CInstrumentToolBarItem>
{
public:
    // The name is not owned; it lives for the whole process.
    CInstrumentToolBarItem(CWnd* owner, const std::string* name);

    CWnd* owner;
    const std::string* name;
    bool enabled = true;
};

class CInstrumentToolBarItemList : public CObjectCollector<CInstrumentToolBarItem>
{
public:
    static CInstrumentToolBarItemList& Instance();

private:
    CInstrumentToolBarItemList() = default;
};

// A tool-bar item with its button, which stands for the owner window.
class CInstrumentToolFuncBase : public CInstrumentToolBarItem
{
public:
    CInstrumentToolFuncBase(CWnd* owner, const std::string* name);
    ~CInstrumentToolFuncBase() override;

    // The button in the tool font, white on its gradient, light grey when disabled.
    virtual void CreateButton(CWnd* parent, const std::string& caption, const RECT& rect);
    virtual void SetButtonRect(int left, int top, int right, int bottom);
    // 0 without button.
    virtual UINT GetButtonId() const;
    virtual void SetButtonEnabled(bool enable);

    CInstrumentToolBarBtn* GetButton() const { return button.Get(); }

protected:
    CNullInitializedPointer<CInstrumentToolBarBtn> button;
};

// The name of the main instrument window's tool-bar item.
inline const std::string LisToolBarItemName = "LIS";

class CInstrumentToolPaneViewBase : public CInstrumentWindowBase, public CInstrumentToolFuncBase
{
public:
    explicit CInstrumentToolPaneViewBase(CInstrumentBase* host)
        : CInstrumentWindowBase(host), CInstrumentToolFuncBase(this, &LisToolBarItemName)
    {
    }

    // A pane shows exactly while its own button is disabled.
    void SetButtonEnabled(bool enable) override;
};

// Ticks delivered to a current view since start; 64 bits, so it never wraps. Counted on the
// user-interface thread.
extern std::atomic<std::uint64_t> TickCount;

// Final: its constructor makes its own window first, which is sound only in the most derived
// class; the views need that window as their parent.
class CInstrumentMain final : public CInstrumentToolPaneViewBase,
                              public CLogClient,
                              public CEnumEventThreadHandler<unsigned long>
{
public:
    explicit CInstrumentMain(CInstrumentBase* paneBase);
    ~CInstrumentMain() override;

    // Resizes the window and lays out every view in the new client rectangle.
    void Resize(const RECT& rect) override;

protected:
    // On the tick thread: hands the tick to the window, whose thread delivers it, and looks at the
    // profile (LookAtTheProfile).
    void OnEvent(unsigned long value) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // On the user-interface thread: counts the tick and calls the current view.
    void DeliverTick();

    CSettingsClient m_settingsClient{"LIS"};
    std::unique_ptr<CInstrumentBase> m_viewsBase;
    // The tick thread posts to this copy, never reading m_hWnd, which the user-interface thread
    // clears when the window goes; a tick posted to a window that has gone is dropped.
    HWND m_tickWindow = nullptr;
    // Cleared when shutdown begins: a tick still queued then reaches no view.
    bool m_deliverTicks = true;
};
