#include "foundation/InstrumentIdentity.h"
#include "platform/Profile.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/ui/TestViews.h"
#include "ui/InstrumentMain.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
using Events = std::vector<std::string>;

// Over a profile of its own, which the tick thread looks at.
class InstrumentMainTest : public UiTestFixture<TempProfileTest>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        ASSERT_TRUE(pane.Create(nullptr, "", 0, RECT{0, 0, 800, 600}, nullptr, 0));
        ViewEvents().clear();
    }

    void TearDown() override
    {
        SetProfileCheckInterval(ProfileCheckInterval);
        UiTestFixture::TearDown();
    }

    // Stops the tick thread, which takes every value posted before, and delivers the ticks it has
    // handed to the window. Only after the thread has ended: the hand-over through Qt's event
    // queue is hidden from ThreadSanitizer, the thread's end is not.
    static void StopAndDeliverTicks(CInstrumentMain& main)
    {
        main.StopThread();
        QCoreApplication::sendPostedEvents();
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
    InstrumentTypeVariable.Set(INSTRUMENT_TYPE_PELLUCOR);
    auto main = MakeMain();
    EXPECT_EQ(main->GetControlId(), 500);
    EXPECT_EQ(TestViewOf(HistoryViewFunctor)->GetControlId(), 501);
    EXPECT_TRUE(IsScribentInstrument());
    EXPECT_EQ(InstrumentTypeVariable.Get(), 0);
    EXPECT_TRUE(UserButtonGradientMode.load());
    EXPECT_EQ(HeaderBackColour, RGB(247, 247, 247));
    EXPECT_EQ(ViewEvents(),
              (Events{"build History", "create History", "layout History", "build Home", "create Home",
                      "layout Home", "build Setup", "create Setup", "layout Setup", "build Number",
                      "create Number", "layout Number", "show Home", "layout History", "layout Home",
                      "layout Setup", "layout Number"}));
    // The views' windows are children of the main window's, which existed before them.
    EXPECT_EQ(TestViewOf(HomeViewFunctor)->GetParent(), main.get());
    EXPECT_EQ(TestViewOf(HomeViewFunctor)->GetWidget()->parentWidget(), main->GetWidget());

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
    ViewGrid.HeaderDivisor = ViewGrid.FooterDivisor = 3.0; // as no main window has yet
    MakeMain().reset();
    EXPECT_EQ(ViewGrid.HeaderDivisor, 7.5);
    ViewGrid.HeaderDivisor = 5.0;
    auto second = MakeMain();
    EXPECT_EQ(ViewGrid.HeaderDivisor, 5.0);
    EXPECT_EQ(ViewGrid.HeaderRect.bottom, 120); // 600 / 5
}

TEST_F(InstrumentMainTest, TicksReachTheCurrentViewOnTheInterfaceThreadAtTheirPeriods)
{
    auto main = MakeMain();
    CTestView* home = TestViewOf(HomeViewFunctor);
    // Every value posted is a tick, as every 100 ms time-out is. The tick thread only posts:
    // nothing is counted until this thread handles its events.
    for (int i = 0; i < 1250; ++i)
        main->Post(7);
    EXPECT_EQ(TickCount.load(), 0u);
    StopAndDeliverTicks(*main);
    const std::uint64_t ticks = TickCount.load();
    ASSERT_GE(ticks, 1250u);

    EXPECT_EQ(std::uint64_t(home->ticks100ms), ticks);
    EXPECT_EQ(home->tickThreads, std::vector<std::thread::id>(ticks, std::this_thread::get_id()));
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
    for (int i = 0; i < 100; ++i)
        main->Post(7);
    StopAndDeliverTicks(*main);
    EXPECT_EQ(TickCount.load(), 0u);
}

// Nothing else reads a setting here: the tick thread's look tells the profile gone.
TEST_F(InstrumentMainTest, TheTickThreadLooksAtTheProfile)
{
    RecordingLogSink log;
    ASSERT_TRUE(WriteProfileInt("Scribent", "AutoPrint", 1));
    // Looks at every tick.
    SetProfileCheckInterval(std::chrono::milliseconds(0));
    std::filesystem::remove(ProfileFile());
    auto main = MakeMain();
    EXPECT_TRUE(Eventually(
        [&]
        {
            return log.Count(eLogWarning, "Settings",
                             "The profile " + ProfileFile().string() +
                                 " is gone: every setting takes its default") == 1;
        }));
}

TEST_F(InstrumentMainTest, TicksStillQueuedWhenTheWindowGoesAreDropped)
{
    auto main = MakeMain();
    for (int i = 0; i < 100; ++i)
        main->Post(7);
    main->StopThread();
    const std::uint64_t before = TickCount.load();
    main.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(TickCount.load(), before);
}
} // namespace
