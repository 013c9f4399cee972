#include "foundation/InstrumentIdentity.h"
#include "platform/Printing.h"
#include "platform/System.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/ui/TestViews.h"
#include "ui/InstrumentMain.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using Events = std::vector<std::string>;

class InstrumentMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(pane.Create(nullptr, "", 0, RECT{0, 0, 800, 600}, nullptr, 0));
        SetNextControlId(500);
        ViewEvents().clear();
        TickCount = 0;
    }

    // Made as the shell makes it: in an empty rectangle, then sized to the pane's client area.
    std::unique_ptr<CInstrumentMain> MakeMain()
    {
        auto main = std::make_unique<CInstrumentMain>(&paneBase);
        ViewGrid.GridComputed = false;
        main->Resize(RECT{0, 0, 800, 600});
        return main;
    }

    CWnd pane;
    CInstrumentBase paneBase{nullptr, RECT{}, &pane};
};

TEST_F(InstrumentMainTest, BuildsEveryViewOpensHomeAndBindsTheFrameworkFunctors)
{
    InstrumentNameVariable.SetName("None");
    auto main = MakeMain();
    EXPECT_EQ(main->GetControlId(), 500);
    EXPECT_EQ(TestViewOf(HistoryViewFunctor)->GetControlId(), 501);
    EXPECT_TRUE(IsScribentInstrument());
    EXPECT_EQ(InstrumentTypeVariable.Get(), 0);
    EXPECT_TRUE(UserButtonGradientMode.load());
    EXPECT_EQ(ViewEvents(), (Events{"build History", "build Home", "build Setup", "build Number", "show Home",
                                    "layout History", "layout Home", "layout Setup", "layout Number"}));

    CTestView* home = TestViewOf(HomeViewFunctor);
    CTestView* setup = TestViewOf(SetupViewFunctor);
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), home);
    EXPECT_TRUE(home->IsWindowVisible());
    for (CViewFunctor* functor :
         {static_cast<CViewFunctor*>(&LabInfoViewFunctor), static_cast<CViewFunctor*>(&LanguageViewFunctor),
          static_cast<CViewFunctor*>(&NetworkViewFunctor), static_cast<CViewFunctor*>(&RegionViewFunctor)})
        EXPECT_EQ(functor->GetTarget(), setup);
    for (CViewFunctor* functor :
         {static_cast<CViewFunctor*>(&ErrorViewFunctor), static_cast<CViewFunctor*>(&HelpViewFunctor),
          static_cast<CViewFunctor*>(&AnalyzerViewFunctors[4]),
          static_cast<CViewFunctor*>(&TestTypeViewFunctor)})
        EXPECT_EQ(functor->GetTarget(), home);
    LabInfoViewFunctor.Open();
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), setup);

    // Every view fills the main window; the grid is the 800 x 600 one.
    RECT client;
    home->GetClientRect(&client);
    EXPECT_EQ(client, (RECT{0, 0, 800, 600}));
    EXPECT_EQ(ViewGrid.ContentRect, (RECT{20, 80, 780, 520}));

    ViewEvents().clear();
    main.reset();
    EXPECT_EQ(ViewEvents(), (Events{"destroy History", "destroy Home", "destroy Setup", "destroy Number"}));
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), nullptr);
}

TEST_F(InstrumentMainTest, OnlyTheFirstMainWindowSetsTheGridDivisors)
{
    ViewGrid.HeaderDivisor = ViewGrid.FooterDivisor = 3.0;
    MakeMain().reset();
    EXPECT_EQ(ViewGrid.HeaderDivisor, 7.5);
    ViewGrid.HeaderDivisor = 5.0;
    auto second = MakeMain();
    EXPECT_EQ(ViewGrid.HeaderDivisor, 5.0);
    EXPECT_EQ(ViewGrid.HeaderRect.bottom, 120); // 600 / 5
}

TEST_F(InstrumentMainTest, TicksReachTheCurrentViewAtTheirPeriods)
{
    auto main = MakeMain();
    CTestView* home = TestViewOf(HomeViewFunctor);
    // Every value posted is a tick, as every 100 ms time-out is.
    for (int i = 0; i < 1250; ++i)
        main->Post(7);
    ASSERT_TRUE(Eventually([] { return TickCount.load() >= 1250; }));
    main->StopThread();
    const std::uint64_t ticks = TickCount.load();

    EXPECT_EQ(std::uint64_t(home->ticks100ms.load()), ticks);
    ASSERT_EQ(home->ticks1s.size(), ticks / 10);
    for (size_t i = 0; i < home->ticks1s.size(); ++i)
        EXPECT_EQ(home->ticks1s[i], 10 * (i + 1));
    EXPECT_EQ(home->ticks60s, (std::vector<std::uint64_t>{600, 1200}));
    EXPECT_EQ(home->ticks120s, (std::vector<std::uint64_t>{1200}));
}

TEST_F(InstrumentMainTest, WithoutACurrentViewTicksAreNotCounted)
{
    auto main = MakeMain();
    CViewFunctor unbound;
    unbound.Open();
    TickCount = 0;
    for (int i = 0; i < 100; ++i)
        main->Post(7);
    Sleep(300);
    main->StopThread();
    EXPECT_EQ(TickCount.load(), 0u);
}
} // namespace
