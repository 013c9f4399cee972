#pragma once
// The one fixture of the view and shell tests: before each test every process-wide value of the
// user interface is back where the process starts, whatever the tests before it did.
#include "foundation/InstrumentIdentity.h"
#include "platform/Printing.h"
#include "ui/InstrumentMain.h"
#include "ui/ViewFunctor.h"
#include "ui/ViewInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline void ResetUiState()
{
    ViewGrid = CViewGrid();
    InstrumentTypeVariable.Set(INSTRUMENT_TYPE_TOLVANE);
    InstrumentNameVariable.SetName("None");
    for (COLORREF* colour : {&HeaderBackColour, &HeaderTextColour, &AlarmTextColour, &OkTextColour,
                             &FieldBackColour, &FieldGreyColour, &FieldTextColour, &EditTextColour})
        *colour = 0;
    KeyboardKeyButtonType = 0;
    SetNextControlId(500);
    UserButtonGradientMode = false;
    TickCount = 0;
    // Only forgets the view: a view of an earlier test may be gone already.
    CViewSwitcher::Instance().Forget(CViewSwitcher::Instance().GetCurrent());
    ResetViewBackGroundPainters();
}

// What the main instrument window sets before it builds any view: views and fields built without
// it then look as in the program.
inline void SetAsTheMainWindowDoes()
{
    InstrumentNameVariable.SetName("Scribent");
    InitDefaultColours();
    UserButtonGradientMode = true;
}

// The shown frame window and the views' host in it, as the main window makes them for its views
// (after setting what it sets first).
inline bool MakeViewHost(CWnd& parent, std::unique_ptr<CInstrumentBase>& host, const RECT& rect,
                         CFont* font = nullptr)
{
    SetAsTheMainWindowDoes();
    if (!parent.Create(nullptr, "views", 0, rect, nullptr, 0))
        return false;
    parent.ShowWindow(SW_SHOW);
    host = std::make_unique<CInstrumentBase>(font, rect, &parent);
    return true;
}

// A view that only becomes current: it stands in for a view that a view under test opens or
// returns to.
class CStandInView : public CInstrumentViewInterface
{
public:
    explicit CStandInView(CInstrumentBase* host, const std::string& key = "StandIn")
        : CInstrumentViewInterface(host, &COpticsModuleDummy::Instance(), nullptr, key)
    {
    }
};

// Points a functor at a view for the test's time.
class ScopedTarget
{
public:
    ScopedTarget(CViewFunctor& functor, CInstrumentViewInterface* target)
        : m_functor(functor), m_saved(functor.GetTarget())
    {
        functor.SetTarget(target);
    }
    ~ScopedTarget() { m_functor.SetTarget(m_saved); }
    ScopedTarget(const ScopedTarget&) = delete;
    ScopedTarget& operator=(const ScopedTarget&) = delete;

private:
    CViewFunctor& m_functor;
    CInstrumentViewInterface* m_saved;
};

// Base is the fixture the test needs besides, such as TempProfileTest.
template <class Base = ::testing::Test> class UiTestFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        ASSERT_TRUE(EnsureGuiApplication());
        ResetUiState();
    }
};
