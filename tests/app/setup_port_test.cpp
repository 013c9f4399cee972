// The port set up as a user does it, in the whole application: Settings, IP Port, the on-screen
// keyboard, Done; Home then listens on the new port. Refused and cancelled entries write nothing.
#include "app/HomeView.h"
#include "app/KeyboardView.h"
#include "app/SetupView.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/KeyboardInput.h"
#include "tests/tools/WidgetInput.h"
#include "ui/ViewFunctor.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Each accessor returns the view behind its functor, so tests can compare CViewSwitcher's current
// view with it by address.
class SetupPortTest : public InProcessAppTest
{
protected:
    CInstrumentViewScribentHome& Home()
    {
        return *dynamic_cast<CInstrumentViewScribentHome*>(HomeViewFunctor.GetTarget());
    }
    CInstrumentViewScribentSetup& SetupView()
    {
        return *dynamic_cast<CInstrumentViewScribentSetup*>(SetupViewFunctor.GetTarget());
    }
    CInstrumentViewKeyboard& Keyboard()
    {
        return *dynamic_cast<CInstrumentViewKeyboard*>(KeyboardViewFunctor.GetTarget());
    }
    static CInstrumentViewInterface* Current() { return CViewSwitcher::Instance().GetCurrent(); }

    // From Home through Settings to the keyboard on the IP Port.
    void OpenPortKeyboard()
    {
        // When Setup is already current, as it is after each case of the second test, the Home
        // footer is skipped and the IP Port button is pressed directly.
        if (Current() != &SetupView())
        {
            ClickAndWait(Home().GetButton(HOME_FOOTER_SETTINGS));
            ASSERT_EQ(Current(), &SetupView());
        }
        ClickAndWait(SetupView().GetSetupButton(SETUP_ITEM_IP_PORT));
        ASSERT_EQ(Current(), &Keyboard());
    }

    std::string EditorText() { return Keyboard().GetKeyboard().mainEditor.edit.GetEditText(); }
};

TEST_F(SetupPortTest, APortTypedOnTheKeyboardIsStoredAndHomeListensOnIt)
{
    OpenPortKeyboard();
    EXPECT_EQ(Keyboard().GetHeader().GetTitle().GetText(), "IP Port");
    // The keyboard opens on the stored port; `port` is the fixture's port.
    EXPECT_EQ(EditorText(), std::to_string(port));
    auto* editor = qobject_cast<QLineEdit*>(Keyboard().GetKeyboard().mainEditor.edit.GetWidget());
    ASSERT_NE(editor, nullptr);
    // The whole entry is selected, so digits typed next replace it instead of being appended to
    // it.
    EXPECT_EQ(editor->selectedText().toStdString(), std::to_string(port));

    // The connection below can succeed only if Home now listens on this new port; 0 counts as no
    // port found.
    const std::uint16_t newPort = FreeTcpPort();
    ASSERT_NE(newPort, 0);
    ClickDigits(Keyboard().GetKeyboard(), std::to_string(newPort));
    ClickAndWait(Keyboard().GetKeyboard().doneButton);
    ASSERT_EQ(Current(), &SetupView());
    // The -1 default tells a missing entry apart from a stored one.
    EXPECT_EQ(GetProfileInt("Scribent", "PortNumberIP", -1), newPort);
    EXPECT_EQ(SetupView().GetValueText(SETUP_ITEM_IP_PORT), std::to_string(newPort));

    ClickAndWait(SetupView().GetButton(SETUP_FOOTER_DONE));
    ASSERT_EQ(Current(), &Home());
    AnalyzerSimulator analyzer;
    bool answered = false;
    // The analyzer connects and enquires while the worker serves, so the test passes only if Home
    // answers the enquiry with ACK.
    OnWorkerServingSends([&] { answered = analyzer.Connect(newPort) && analyzer.Enquire() == lis::ACK; });
    EXPECT_TRUE(answered);
}

TEST_F(SetupPortTest, RefusedAndCancelledEntriesWriteNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(CUIKeyBoard&)> type;
        bool cancel;
    };
    // 70000 does not fit in 16 bits, 0 is refused, Backspace empties the selected entry, and 8080
    // is valid but dropped by Cancel.
    const std::vector<Case> cases = {
        {"70000", [](CUIKeyBoard& keys) { ClickDigits(keys, "70000"); }, false},
        {"0", [](CUIKeyBoard& keys) { ClickDigits(keys, "0"); }, false},
        {"nothing", [](CUIKeyBoard& keys) { ClickAndWait(keys.cursorKeys.GetKey(CursorBackspaceKey)); },
         false},
        {"a valid port, cancelled", [](CUIKeyBoard& keys) { ClickDigits(keys, "8080"); }, true},
    };
    OpenPortKeyboard();
    // The snapshot is taken after one untouched open and cancel, so each case is compared with the
    // profile as a cancelled entry leaves it.
    ClickAndWait(Keyboard().GetKeyboard().cancelButton);
    const std::string before = ProfileText();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenPortKeyboard();
        CUIKeyBoard& keys = Keyboard().GetKeyboard();
        c.type(keys);
        ClickAndWait(c.cancel ? keys.cancelButton : keys.doneButton);
        EXPECT_EQ(Current(), &SetupView());
        EXPECT_EQ(ProfileText(), before);
        // The shown value stays the fixture's port after every case.
        EXPECT_EQ(SetupView().GetValueText(SETUP_ITEM_IP_PORT), std::to_string(port));
    }
}
} // namespace
