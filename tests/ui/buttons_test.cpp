// Buttons: one click protocol for text, tool and user buttons, driven by real mouse events, and
// the painters of their states read back by pixels.
#include "foundation/InstrumentIdentity.h"
#include "platform/MessageBox.h"
#include "platform/Printing.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "ui/Buttons.h"
#include "ui/InstrumentFont.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace
{
// The three kinds of buttons behind one face, so one table drives them all.
struct ButtonKind
{
    const char* name;
    // Builds a button of its kind under parent with the given id and hands it back as the common
    // CTextField, so a single table can hold all three kinds.
    std::function<std::unique_ptr<CTextField>(CWnd* parent, UINT id)> make;
    std::function<void(CTextField* button, bool enable)> enable;
    std::function<void(CTextField* button)> pressAndRelease;
};

// make allocates a B and runs the kind's create call on it; enable and pressAndRelease cast back
// to B to reach B's own Enable and PressAndRelease, so they apply only to buttons made by the same
// entry.
template <class B> ButtonKind Kind(const char* name, std::function<void(B&, CWnd*, UINT)> create)
{
    return {name,
            [create](CWnd* parent, UINT id)
            {
                auto button = std::make_unique<B>();
                create(*button, parent, id);
                return std::unique_ptr<CTextField>(std::move(button));
            },
            [](CTextField* button, bool enable) { static_cast<B*>(button)->Enable(enable); },
            [](CTextField* button) { static_cast<B*>(button)->PressAndRelease(); }};
}

// All three kinds share the rectangle {10,10,171,74}, which is 161 by 64 pixels, so the
// widget-local point (20,20) used by the click test is inside every button and (300,200) is
// outside.
const ButtonKind Kinds[] = {
    Kind<CFieldBtnBase<CTextField>>("text button",
                                    [](auto& button, CWnd* parent, UINT id) {
                                        button.Create("Text", parent, id, RECT{10, 10, 171, 74}, nullptr,
                                                      RGB(255, 255, 255), 0, 0, nullptr);
                                    }),
    Kind<CInstrumentToolBtn>("tool button",
                             [](auto& button, CWnd* parent, UINT id)
                             {
                                 button.Create("Tool", parent, id, RECT{10, 10, 171, 74}, GetToolFont(),
                                               RGB(255, 255, 255), RGB(192, 192, 192));
                             }),
    Kind<CFunctionBtn>("user button",
                       [](auto& button, CWnd* parent, UINT id) {
                           button.Create("User", parent, id, RECT{10, 10, 171, 74});
                       }),
};

class ButtonTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        // Called before the parent is created; the parent is then made 400 by 300 and shown, so
        // its buttons are visible and can take mouse events.
        SetAsTheMainWindowDoes();
        ASSERT_TRUE(parent.Create(nullptr, "buttons", 0, RECT{0, 0, 400, 300}, nullptr, 0));
        parent.ShowWindow(SW_SHOW);
    }

    // Commands that reached the parent once everything posted is handled.
    std::vector<WPARAM> Commands()
    {
        ProcessPostedEvents();
        return parent.commands;
    }

    static QImage Shot(CWnd& window)
    {
        // Runs posted events before grabbing, so state changes still waiting in the queue appear
        // in the picture.
        ProcessPostedEvents();
        return window.GetWidget()->grab().toImage();
    }

    // Outlives every button made in a test; its command list therefore has to be cleared between
    // cases.
    CCommandRecorder parent;
};

TEST_F(ButtonTest, OneClickProtocolForEveryKindOfButton)
{
    struct Case
    {
        const char* name;
        std::function<void(const ButtonKind& kind, CTextField* button, QWidget* widget)> act;
        // How many times the button's id must reach the parent; for example, a double click must
        // give two.
        size_t commands;
    };
    const QPoint inside(20, 20);
    const QPoint outside(300, 200);
    const Case cases[] = {
        {"press and release inside", [&](const ButtonKind&, CTextField*, QWidget* w) { Click(w, inside); },
         1},
        {"double click", [&](const ButtonKind&, CTextField*, QWidget* w) { DoubleClick(w, inside); }, 2},
        {"press, move out, release outside",
         [&](const ButtonKind&, CTextField*, QWidget* w)
         {
             Press(w, inside);
             MoveHeld(w, outside);
             Release(w, outside);
         },
         0},
        {"press, out, back in, release",
         [&](const ButtonKind&, CTextField*, QWidget* w)
         {
             Press(w, inside);
             MoveHeld(w, outside);
             MoveHeld(w, inside);
             Release(w, inside);
         },
         0},
        {"disabled",
         [&](const ButtonKind& k, CTextField* b, QWidget* w)
         {
             k.enable(b, false);
             Click(w, inside);
             DoubleClick(w, inside);
         },
         0},
        {"no parent",
         [&](const ButtonKind&, CTextField* b, QWidget* w)
         {
             b->SetParentField(nullptr);
             Click(w, inside);
         },
         0},
        {"a click made by code", [&](const ButtonKind& k, CTextField* b, QWidget*) { k.pressAndRelease(b); },
         1},
    };
    // Pre-incremented, so the first button gets 601, and 3 kinds times 7 cases give ids 601 to
    // 621; each case gets a fresh button, so a command can only come from that case.
    UINT id = 600;
    for (const ButtonKind& kind : Kinds)
        for (const Case& c : cases)
        {
            parent.commands.clear();
            std::unique_ptr<CTextField> button = kind.make(&parent, ++id);
            ASSERT_NE(button->m_hWnd, nullptr) << kind.name;
            c.act(kind, button.get(), button->GetWidget());
            // The expected list is c.commands copies of the id: a double click on button 602 must
            // give {602, 602}.
            EXPECT_EQ(Commands(), std::vector<WPARAM>(c.commands, id)) << kind.name << ": " << c.name;
        }
}

TEST_F(ButtonTest, EnablingReportsAChangeAndADisabledButtonIgnoresCodeClicks)
{
    CFunctionBtn button;
    ASSERT_TRUE(button.Create("x", &parent, 700, RECT{0, 0, 50, 50}));
    // Enable returns whether the state changed: enabling a button that is already enabled gives
    // false, disabling it gives true, and disabling it again gives false.
    EXPECT_FALSE(button.Enable(true));
    EXPECT_TRUE(button.Enable(false));
    EXPECT_FALSE(button.Enable(false));
    button.PressAndRelease();
    EXPECT_TRUE(Commands().empty());
    // Disabling keeps a press; a press and the mouse leaving clears it without a command.
    button.Enable(true);
    Press(button.GetWidget(), {5, 5});
    button.Enable(false);
    EXPECT_TRUE(button.IsPressed());
    button.Enable(true);
    // A Leave event sent directly plays the part of the mouse leaving; after it, a release at
    // (5,5) must not produce a command.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button.GetWidget(), &leave);
    EXPECT_FALSE(button.IsPressed());
    Release(button.GetWidget(), {5, 5});
    EXPECT_TRUE(Commands().empty());
}

// The colour in the middle of the row, inside the two-pixel black frame.
QRgb Middle(const QImage& image, int y)
{
    // The x is half the width: for a 161-pixel button that is column 80.
    return image.pixel(image.width() / 2, y);
}

// One 161 by 64 button goes through the cases in turn, each building on the state the one before
// it left. Row 0 and column 1 are black frame, so the inside runs from row 2 to row 61. Row 2 must
// match the top colour exactly. Row 61 may differ from the bottom colour by 3 per channel, to
// allow for how the gradient is stepped.
TEST_F(ButtonTest, UserButtonsOfTypeOnePaintTheGradientOfTheirState)
{
    CFunctionBtn button;
    ASSERT_TRUE(button.Create("", &parent, 710, RECT{0, 0, 161, 64}));
    struct Case
    {
        const char* name;
        std::function<void()> set;
        QRgb top;
        QRgb bottom;
    };
    const Case cases[] = {
        {"normal", [] {}, qRgb(214, 237, 255), qRgb(168, 208, 255)},
        {"pressed",
         [&] {
             Press(button.GetWidget(), {5, 5});
         },
         qRgb(168, 208, 255), qRgb(49, 106, 197)},
        {"pressed and disabled: pressed wins", [&] { button.Enable(false); }, qRgb(168, 208, 255),
         qRgb(49, 106, 197)},
        {"disabled", [&] { button.OnMouseLeave(); }, qRgb(128, 128, 128), qRgb(128, 128, 128)},
    };
    for (const Case& c : cases)
    {
        c.set();
        const QImage image = Shot(button);
        SaveShot(image, std::string("user-button-") + c.name);
        EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0)) << c.name;
        EXPECT_EQ(image.pixel(1, 30), qRgb(0, 0, 0)) << c.name;
        // The ramp runs over the inside, from the top colour on its first row.
        EXPECT_EQ(Middle(image, 2), c.top) << c.name;
        const QColor bottom(Middle(image, 61));
        const QColor expected(c.bottom);
        EXPECT_NEAR(bottom.red(), expected.red(), 3) << c.name;
        EXPECT_NEAR(bottom.green(), expected.green(), 3) << c.name;
        EXPECT_NEAR(bottom.blue(), expected.blue(), 3) << c.name;
    }
}

TEST_F(ButtonTest, UserButtonTablesGiveFontAndTextColoursAndShareOnePainterPerState)
{
    // Types 1, 2 and 5 are checked against three different shared fonts.
    EXPECT_EQ(UserButtonFont(1), CButtonFont::Instance().GetFont());
    EXPECT_EQ(UserButtonFont(2), CValueFont::Instance().GetFont());
    EXPECT_EQ(UserButtonFont(5), CSmallButtonFont::Instance().GetFont());
    EXPECT_EQ(UserButtonTextColour(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(UserButtonTextColour(1, 2), RGB(192, 192, 192));
    EXPECT_EQ(UserButtonTextColour(3, 0), RGB(255, 255, 255));
    EXPECT_EQ(UserButtonTextColour(4, 1), RGB(255, 255, 255));

    auto& manager = CInstrumentUserBtnColorGradientManager::Instance();
    // The same type and state give the same painter pointer; a different state or a different type
    // gives a different one.
    EXPECT_EQ(manager.GetPainter(1, 0), manager.GetPainter(1, 0));
    EXPECT_NE(manager.GetPainter(1, 0), manager.GetPainter(1, 1));
    EXPECT_NE(manager.GetPainter(1, 0), manager.GetPainter(4, 0));
    // Types and states outside the tables are refused, not read past them.
    EXPECT_EQ(manager.GetPainter(6, 0), nullptr);
    EXPECT_EQ(manager.GetPainter(-1, 0), nullptr);
    EXPECT_EQ(manager.GetPainter(1, 3), nullptr);

    // The disabled caption of type 1 is light grey: find it among the glyph pixels.
    CFunctionBtn button;
    ASSERT_TRUE(button.Create("Done", &parent, 720, RECT{0, 0, 161, 64}));
    button.Enable(false);
    const QImage image = Shot(button);
    bool greyText = false;
    // Scans inside the frame, x from 2 to 158 and y from 2 to 61, and stops at the first pixel in
    // the grey of the disabled caption.
    for (int y = 2; y < 62 && !greyText; ++y)
        for (int x = 2; x < 159 && !greyText; ++x)
            greyText = image.pixel(x, y) == qRgb(192, 192, 192);
    EXPECT_TRUE(greyText);
}

TEST_F(ButtonTest, AButtonTypeOutsideTheTablesIsRefused)
{
    int reports = 0;
    // The handler counts reports and answers IDOK, so no modal box stops the test; it is reset to
    // nullptr at the end.
    SetMessageBoxHandler(
        [&](const std::string&, UINT)
        {
            ++reports;
            return IDOK;
        });
    CInstrumentUserButtonBase button(6);
    // Type 6 is outside the tables: Create fails, no window handle is made, and exactly one report
    // is raised.
    EXPECT_FALSE(button.Create("x", &parent, 730, RECT{0, 0, 50, 50}));
    EXPECT_EQ(button.m_hWnd, nullptr);
    EXPECT_EQ(reports, 1);
    SetMessageBoxHandler(nullptr);
}

TEST_F(ButtonTest, ToolButtonsPaintTheirStatesAndTextColours)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CInstrumentToolBtnBase>()> make;
        QRgb normal;
        QRgb pressed;
        QRgb disabled;
    };
    const Case cases[] = {
        {"tool button", [] { return std::make_unique<CInstrumentToolBtn>(); }, qRgb(128, 0, 0),
         qRgb(50, 127, 0), qRgb(128, 128, 128)},
        {"tool-bar button", [] { return std::make_unique<CInstrumentToolBarBtn>(); }, qRgb(49, 106, 197),
         qRgb(128, 0, 0), qRgb(50, 127, 0)},
    };
    // Pre-incremented, so the two kinds get ids 741 and 742.
    UINT id = 740;
    for (const Case& c : cases)
    {
        auto button = c.make();
        ASSERT_TRUE(button->Create("", &parent, ++id, RECT{0, 0, 100, 40}, GetToolFont(), RGB(255, 255, 255),
                                   RGB(192, 192, 192)));
        EXPECT_EQ(Middle(Shot(*button), 2), c.normal) << c.name;
        Press(button->GetWidget(), {5, 5});
        EXPECT_EQ(Middle(Shot(*button), 2), c.pressed) << c.name;
        // Released before disabling, so the disabled picture is not of a button still held down.
        Release(button->GetWidget(), {5, 5});
        button->Enable(false);
        EXPECT_EQ(Middle(Shot(*button), 2), c.disabled) << c.name;
        SaveShot(Shot(*button), std::string(c.name) + "-disabled");
    }
    // Every tool button of a kind shares the painters.
    LOGFONT tool;
    ASSERT_TRUE(GetToolFont()->GetLogFont(&tool));
    // The shared tool font is 20 high with the Verdana face.
    EXPECT_EQ(tool.lfHeight, 20);
    EXPECT_STREQ(tool.lfFaceName, "Verdana");
}

// Enable is called on worker threads that are joined before the check. The picture is polled with
// ProcessEventsUntil, which runs events until the middle of row 2 shows the expected colour. This
// confirms the repaint is done on the user-interface thread, with no fixed delay to wait out.
TEST_F(ButtonTest, StatesChangedOnAnotherThreadRepaintOnTheUserInterfaceThread)
{
    CFunctionBtn button;
    ASSERT_TRUE(button.Create("Print", &parent, 760, RECT{0, 0, 161, 64}));
    EXPECT_EQ(Middle(Shot(button), 2), qRgb(214, 237, 255));
    std::thread worker([&] { button.Enable(false); });
    worker.join();
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return Middle(button.GetWidget()->grab().toImage(), 2) == qRgb(128, 128, 128); }));
    std::thread again([&] { button.Enable(true); });
    again.join();
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return Middle(button.GetWidget()->grab().toImage(), 2) == qRgb(214, 237, 255); }));
}
} // namespace
