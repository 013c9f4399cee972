#include "foundation/InstrumentIdentity.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/ui/TestViews.h"
#include "ui/InstrumentMain.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>

namespace
{
using Events = std::vector<std::string>;

// The views built in a plain parent window of 800 x 600, as the main instrument window would.
class ViewFrameworkTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        // What the main instrument window sets before any view is built or painted.
        InstrumentNameVariable.SetName("Scribent");
        InitDefaultColours();
        ASSERT_TRUE(parent.Create(nullptr, "", 0, RECT{0, 0, 800, 600}, nullptr, 0));
        base = std::make_unique<CInstrumentBase>(nullptr, RECT{0, 0, 800, 600}, &parent);
        ViewEvents().clear();
    }
    void TearDown() override
    {
        CInstrumentViewManager::Instance().DestroyAll();
        CViewSwitcher::Instance().SwitchTo(nullptr);
    }

    void CreateAll()
    {
        CInstrumentViewManager::Instance().CreateAll(
            CInstrumentViewCreatorNeeds(base.get(), &COpticsModuleDummy::Instance(), nullptr));
    }

    CWnd parent;
    std::unique_ptr<CInstrumentBase> base;
};

TEST_F(ViewFrameworkTest, ViewsAreBuiltOnceInRegistrationOrderHiddenAndBound)
{
    CInstrumentViewManager::Instance().LayoutAll(RECT{0, 0, 800, 600}); // nothing built yet
    EXPECT_TRUE(ViewEvents().empty());

    CreateAll();
    // Each view is whole before its window is made, so its own OnCreate builds its field and its
    // own layout places it.
    EXPECT_EQ(ViewEvents(), (Events{"build History", "create History", "layout History", "build Home",
                                    "create Home", "layout Home", "build Setup", "create Setup",
                                    "layout Setup", "build Number", "create Number", "layout Number"}));
    CTestView* home = TestViewOf(HomeViewFunctor);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->GetViewKey(), "Home");
    // A view takes its id when built, its field the next one when the window is made.
    EXPECT_EQ(TestViewOf(HistoryViewFunctor)->GetControlId(), 500);
    EXPECT_EQ(TestViewOf(HistoryViewFunctor)->field.GetDlgCtrlID(), 501);
    EXPECT_EQ(home->GetControlId(), 502);
    EXPECT_EQ(home->GetDlgCtrlID(), 502);
    EXPECT_EQ(home->GetParent(), &parent);
    EXPECT_EQ(home->field.GetParent(), home);
    EXPECT_TRUE(home->field.IsWindowVisible());
    EXPECT_FALSE(home->IsWindowVisible()); // made visible, hidden at once
    // The first layout is in the host's rectangle, on the grid the first view computed.
    RECT client;
    home->GetClientRect(&client);
    EXPECT_EQ(client, (RECT{0, 0, 800, 600}));
    EXPECT_EQ(home->field.GetWidget()->pos(), QPoint(20, 80));

    // A second pass builds nothing, but binds the functors again.
    HomeViewFunctor.SetTarget(nullptr);
    ViewEvents().clear();
    CreateAll();
    EXPECT_TRUE(ViewEvents().empty());
    EXPECT_EQ(TestViewOf(HomeViewFunctor), home);

    CInstrumentViewManager::Instance().DestroyAll();
    EXPECT_EQ(ViewEvents(), (Events{"destroy History", "destroy Home", "destroy Setup", "destroy Number"}));
}

TEST_F(ViewFrameworkTest, TheFirstViewLaidOutComputesTheSharedGrid)
{
    CreateAll();
    // Built in the host's 800 x 600: the first view computed the grid.
    EXPECT_EQ(ViewGrid.HeaderRect, (RECT{20, 0, 780, 80}));
    EXPECT_EQ(ViewGrid.ContentRect, (RECT{20, 80, 780, 520}));
    EXPECT_EQ(ViewGrid.FooterRect, (RECT{20, 520, 780, 600}));
    EXPECT_EQ(ViewGrid.RowUnit, 55);
    EXPECT_EQ(ViewGrid.ColumnUnit, 76);

    // Without clearing the flag a new rectangle changes nothing.
    CInstrumentViewManager::Instance().LayoutAll(RECT{0, 0, 400, 300});
    EXPECT_EQ(ViewGrid.RowUnit, 55);
    RECT client;
    TestViewOf(HomeViewFunctor)->GetClientRect(&client);
    EXPECT_EQ(client, (RECT{0, 0, 400, 300}));

    struct Case
    {
        RECT rect;
        RECT content;
        int rowUnit;
        int columnUnit;
    };
    const Case cases[] = {
        {{0, 0, 400, 300}, {20, 40, 380, 260}, 27, 36},
        {{0, 0, 100, 7}, {20, 0, 80, 7}, 0, 6}, // 7 pixels: no header or footer band
        {{0, 0, 100, 15}, {20, 2, 80, 13}, 1, 6},
        {{0, 0, 0, 0}, {20, 0, -20, 0}, 0, 0}, // the empty start-up pass: no negative units
    };
    for (const Case& c : cases)
    {
        ViewGrid.GridComputed = false;
        CInstrumentViewManager::Instance().LayoutAll(c.rect);
        EXPECT_EQ(ViewGrid.ContentRect, c.content) << c.rect.right << "x" << c.rect.bottom;
        EXPECT_EQ(ViewGrid.RowUnit, c.rowUnit) << c.rect.right << "x" << c.rect.bottom;
        EXPECT_EQ(ViewGrid.ColumnUnit, c.columnUnit) << c.rect.right << "x" << c.rect.bottom;
    }
}

TEST_F(ViewFrameworkTest, OpeningHidesTheCurrentViewWaitsAndShowsTheTarget)
{
    CreateAll();
    CTestView* home = TestViewOf(HomeViewFunctor);
    CTestView* setup = TestViewOf(SetupViewFunctor);
    ViewEvents().clear();

    HomeViewFunctor.Open();
    const auto start = std::chrono::steady_clock::now();
    SetupViewFunctor.Open();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), setup);
    EXPECT_TRUE(setup->IsWindowVisible());
    EXPECT_FALSE(home->IsWindowVisible());

    SetupViewFunctor.Open(); // the current view again: hidden and shown, so it refreshes
    EXPECT_EQ(ViewEvents(), (Events{"show Home", "hide Home", "show Setup", "hide Setup", "show Setup"}));

    // A functor without a target leaves no view shown.
    CViewFunctor unbound;
    unbound.Open();
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), nullptr);
    EXPECT_FALSE(setup->IsWindowVisible());
}

// A view that goes leaves no functor pointing at it, whether the manager destroys it with the
// others or its owner alone; a functor aimed at a view that stays keeps it.
TEST_F(ViewFrameworkTest, AViewThatGoesIsForgottenByEveryFunctorThatTargetsIt)
{
    CreateAll();
    CTestView* home = TestViewOf(HomeViewFunctor);
    ASSERT_NE(home, nullptr);
    CViewFunctor alsoHome;
    alsoHome.SetTarget(home);
    NumberReturnViewFunctor.SetTarget(home);
    CStandInView stays(base.get(), "Stays");
    CViewFunctor toStays;
    toStays.SetTarget(&stays);

    CInstrumentViewManager::Instance().DestroyAll();
    for (CViewFunctor* functor :
         std::initializer_list<CViewFunctor*>{&HistoryViewFunctor, &HomeViewFunctor, &SetupViewFunctor,
                                              &NumberViewFunctor, &NumberReturnViewFunctor, &alsoHome})
        EXPECT_EQ(functor->GetTarget(), nullptr);
    EXPECT_EQ(toStays.GetTarget(), &stays);
    HomeViewFunctor.Open();
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), nullptr);

    {
        CStandInView goes(base.get(), "Goes");
        toStays.SetTarget(&goes);
        alsoHome.SetTarget(&goes);
    }
    EXPECT_EQ(toStays.GetTarget(), nullptr);
    EXPECT_EQ(alsoHome.GetTarget(), nullptr);
}

TEST_F(ViewFrameworkTest, ParametersReachTheViewBeforeTheSwitchAndReturnFunctorsStay)
{
    CreateAll();
    CTestView* number = TestViewOf(NumberViewFunctor);
    NumberReturnViewFunctor.SetTarget(number);
    HomeViewFunctor.Open();
    ViewEvents().clear();

    NumberViewFunctor.OpenWith(7);
    EXPECT_EQ(ViewEvents(), (Events{"param 7", "hide Home", "show Number"}));

    // A parameter-and-return functor opens only with a view to return to.
    ViewEvents().clear();
    NumberReturnViewFunctor.Back(); // nothing stored yet
    NumberReturnViewFunctor.OpenWith(8);
    EXPECT_TRUE(ViewEvents().empty());
    NumberReturnViewFunctor.OpenWithReturn(&SetupViewFunctor, 9);
    EXPECT_EQ(ViewEvents(), (Events{"param 9", "hide Number", "show Number"}));

    ViewEvents().clear();
    NumberReturnViewFunctor.Back();
    NumberReturnViewFunctor.Back(); // the return functor stays stored
    EXPECT_EQ(ViewEvents(), (Events{"hide Number", "show Setup", "hide Setup", "show Setup"}));
    EXPECT_EQ(number->params, (std::vector<int>{7, 9}));

    // A parameter functor without a receiver switches all the same.
    CViewFunctorParam<int> noReceiver;
    noReceiver.SetTarget(number);
    ViewEvents().clear();
    noReceiver.OpenWith(1);
    EXPECT_EQ(ViewEvents(), (Events{"hide Setup", "show Number"}));
}

TEST_F(ViewFrameworkTest, AViewPaintsTheLightGreyBackgroundAndHandsItToItsFields)
{
    CreateAll();
    HomeViewFunctor.Open();
    CTestView* home = TestViewOf(HomeViewFunctor);
    parent.ShowWindow(SW_SHOW);
    const QImage shot = home->GetWidget()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(800, 600));
    for (const QPoint p : {QPoint(0, 0), QPoint(400, 300), QPoint(799, 599)})
        EXPECT_EQ(shot.pixel(p), qRgb(247, 247, 247)) << p.x() << "," << p.y();

    // A field copies the part of the background under it.
    CDC field;
    CBitmap fieldBitmap;
    ASSERT_TRUE(field.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(fieldBitmap.CreateCompatibleBitmap(&field, 10, 10));
    field.SelectObject(&fieldBitmap);
    GetViewBackGroundPainter(home)->Blit(100, 100, 10, 10, &field);
    EXPECT_EQ(fieldBitmap.GetImage().pixel(5, 5), qRgb(247, 247, 247));
    EXPECT_EQ(GetViewBackGroundPainter(nullptr), nullptr);
}

TEST(ViewBeep, FrequencyFollowsTheSetting)
{
    const std::pair<int, int> cases[] = {{0, 2300}, {1, 2500}, {2, 2700}, {3, 2900}, {4, 2700}, {-1, 2700}};
    for (const auto& [setting, hz] : cases)
        EXPECT_EQ(BeepFrequencyHz(setting), hz) << setting;
}
} // namespace
