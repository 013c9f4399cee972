// Framework pieces the program keeps but never drives: the tool-bar item's button and the log
// window's control factory. They must work should anything drive them.
#include "tests/tools/UiTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "ui/ControlFactory.h"
#include "ui/InstrumentMain.h"

#include <gtest/gtest.h>

namespace
{
class DormantPiecesTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        ASSERT_TRUE(parent.Create(nullptr, "tool bar", 0, RECT{0, 0, 400, 300}, nullptr, 0));
        ASSERT_TRUE(owner.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 40, 400, 300}, &parent, 1));
        parent.ShowWindow(SW_SHOW);
    }

    CWnd parent;
    CWnd owner;
};

// The pane part of the main window, over a plain owner window.
class CPane : public CInstrumentToolFuncBase
{
public:
    explicit CPane(CWnd* owner) : CInstrumentToolFuncBase(owner, &LisToolBarItemName) {}
    void SetButtonEnabled(bool enable) override
    {
        owner->ShowWindow(enable ? SW_HIDE : SW_SHOWNORMAL);
        CInstrumentToolFuncBase::SetButtonEnabled(enable);
    }
};

TEST_F(DormantPiecesTest, TheToolBarItemsButtonStandsForItsWindow)
{
    CPane pane(&owner);
    EXPECT_EQ(*pane.name, "LIS");
    EXPECT_EQ(pane.GetButtonId(), 0u);
    pane.SetButtonRect(0, 0, 10, 10); // nothing to move yet
    pane.SetButtonEnabled(true);      // nor to enable

    SetNextControlId(900);
    pane.CreateButton(&parent, "LIS", RECT{0, 0, 100, 30});
    EXPECT_EQ(pane.GetButtonId(), 900u);
    pane.SetButtonRect(100, 0, 200, 30);
    EXPECT_EQ(pane.GetButton()->GetRect(), (RECT{100, 0, 200, 30}));
    // A pane shows exactly while its own button is disabled.
    pane.SetButtonEnabled(false);
    EXPECT_TRUE(owner.IsWindowVisible());
    EXPECT_TRUE(pane.GetButton()->IsDisabled());
    pane.SetButtonEnabled(true);
    EXPECT_FALSE(owner.IsWindowVisible());
    EXPECT_FALSE(pane.GetButton()->IsDisabled());
    // The item is listed while it lives.
    const auto members = CInstrumentToolBarItemList::Instance().GetMembers();
    EXPECT_NE(std::find(members.begin(), members.end(), &pane), members.end());
}

TEST_F(DormantPiecesTest, TheLogWindowsControlsAreMadeAndKilledTogether)
{
    CInstrumentBase host(nullptr, RECT{0, 0, 400, 300}, &parent);
    SetNextControlId(700);
    CNullInitializedFactoryAndTerminator& factory = GetLogWindowControlFactory();
    factory.CreateAll(&parent, &host);
    // A list, a check box and four tool buttons, in registration order.
    const auto children = parent.GetWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(children.size(), 1 + 1 + 1 + 4); // the owner window besides
    EXPECT_EQ(TakeNextControlId(), 706);
    factory.KillAll();
    ProcessPostedEvents();
    EXPECT_EQ(parent.GetWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}
} // namespace
