/*
 * Tests a factory that keeps null-initialised pointer registrations. CreateAll builds each
 * registered item and creates it under a parent and host, in the order the items were registered.
 * KillAll deletes the items and sets the pointers back to null. TestItem writes each step of its
 * life to the shared events list. SetUp clears that list and restarts control ids at 800, so both
 * the order of events and the ids can be checked exactly. A registration that goes out of scope no
 * longer takes part.
 */
#include "ui/ControlFactory.h"

#include "platform/Printing.h"
#include "ui/ScrollingContent.h"
#include "ui/ViewButton.h"

#include <QCheckBox>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Shared by every TestItem instantiation and appended in call order, so a test can compare the
// whole sequence of builds, creates and deletes across items.
std::vector<std::string> events;

// A control item that records its life: "build A", "create A", "delete A".
template <char Name> class TestItem : public CViewItemBase
{
public:
    TestItem() { events.push_back(std::string("build ") + Name); }
    ~TestItem() override { events.push_back(std::string("delete ") + Name); }
    void Move(const RECT&) override {}
    void Show(bool) override {}
    void Enable(bool) override {}
    // Expects a non-null parent and host; the test without a parent or host shows no "create"
    // event, so Create is not reached then.
    void Create(CWnd* parent, CInstrumentBase* host) override
    {
        events.push_back(std::string("create ") + Name);
        EXPECT_NE(parent, nullptr);
        EXPECT_NE(host, nullptr);
    }
};

class ControlFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(parent.Create(nullptr, "", 0, RECT{0, 0, 300, 200}, nullptr, 0));
        // The next control gets id 800, which the check-box and settings-view tests expect.
        SetNextControlId(800);
        events.clear();
    }

    CWnd parent;
    // Declared after parent so that parent already exists when the host is given its address;
    // members are destroyed in the reverse order.
    CInstrumentBase host{nullptr, RECT{0, 0, 300, 200}, &parent};
    CNullInitializedFactoryAndTerminator factory;
};

using Events = std::vector<std::string>;

TEST_F(ControlFactoryTest, CreateAllBuildsAndCreatesInRegistrationOrderAndKillAllDeletes)
{
    CNullInitializedPointerAutoCreateKill<TestItem<'A'>> a(&factory);
    CNullInitializedPointerAutoCreateKill<TestItem<'B'>> b(&factory);
    EXPECT_EQ(a.Get(), nullptr);

    factory.CreateAll(&parent, &host);
    EXPECT_EQ(events, (Events{"build A", "create A", "build B", "create B"}));
    EXPECT_NE(a.Get(), nullptr);
    EXPECT_NE(b.Get(), nullptr);

    events.clear();
    factory.KillAll();
    EXPECT_EQ(events, (Events{"delete A", "delete B"}));
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);
    // A second KillAll with nothing built deletes nothing and records no event.
    events.clear();
    factory.KillAll();
    EXPECT_TRUE(events.empty());
}

TEST_F(ControlFactoryTest, WithoutParentOrHostAnItemIsBuiltButNotCreated)
{
    CNullInitializedPointerAutoCreateKill<TestItem<'A'>> a(&factory);
    for (const CViewCreateParam& param :
         {CViewCreateParam{nullptr, &host}, CViewCreateParam{&parent, nullptr}})
    {
        events.clear();
        factory.CreateAll(param.parent, param.host);
        EXPECT_NE(a.Get(), nullptr);
        factory.KillAll();
        EXPECT_EQ(events, (Events{"build A", "delete A"}));
    }
    // A second CreateAll replaces the item instead of losing it.
    events.clear();
    // The first CreateAll builds A; the second deletes it before building again, giving "build A",
    // "delete A", "build A", and then KillAll deletes the second A.
    factory.CreateAll(nullptr, nullptr);
    factory.CreateAll(nullptr, nullptr);
    factory.KillAll();
    EXPECT_EQ(events, (Events{"build A", "delete A", "build A", "delete A"}));
}

TEST_F(ControlFactoryTest, ARegistrationLeavesItsFactoryWhenItGoes)
{
    CNullInitializedPointerAutoCreateKill<TestItem<'A'>> a(&factory);
    {
        // b leaves its scope here, so at CreateAll only A is still registered.
        CNullInitializedPointerAutoCreateKill<TestItem<'B'>> b(&factory);
    }
    factory.CreateAll(&parent, &host);
    factory.KillAll();
    EXPECT_EQ(events, (Events{"build A", "create A", "delete A"}));
}

TEST_F(ControlFactoryTest, ACheckBoxRegistrationMakesARealCheckBox)
{
    CNullInitializedPointerAutoCreateKill<CViewButtonCheck> check(&factory);
    factory.CreateAll(&parent, &host);
    ASSERT_NE(check.Get(), nullptr);
    CButton& button = check.Get()->button;
    EXPECT_EQ(check.Get()->controlId, 800);
    EXPECT_EQ(button.GetParent(), &parent);
    EXPECT_NE(qobject_cast<QCheckBox*>(button.GetWidget()), nullptr);
    // The handle is kept because check.Get() is null after KillAll; IsWindow turning false shows
    // that KillAll destroyed the window.
    const HWND handle = button.m_hWnd;
    EXPECT_TRUE(IsWindow(handle));
    factory.KillAll();
    EXPECT_FALSE(IsWindow(handle));
}

TEST_F(ControlFactoryTest, TheSettingsViewRegistrationBuildsAScrollingViewWhenAsked)
{
    // The shared settings factory is used here; after KillAll both the scrolling view and the
    // service test view registration must be null.
    SettingsViewFactory.CreateAll(&parent, &host);
    CSettingScrollingView* view = SettingsScrollingView.Get();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetParent(), &parent);
    EXPECT_EQ(view->GetDlgCtrlID(), 800);
    EXPECT_TRUE(view->GetStyle() & WS_VSCROLL);
    EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
    SettingsViewFactory.KillAll();
    EXPECT_EQ(SettingsScrollingView.Get(), nullptr);
    EXPECT_EQ(ServiceTestView.Get(), nullptr);
}
} // namespace
