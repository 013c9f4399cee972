/*
 * Tests the edit box item and the check box item as the views use them. Each item takes the next
 * id from the counter that SetNextControlId starts, takes its font from the host, and is made in
 * an empty rectangle that Move later sets. Every key and context-menu event in the edit box goes
 * first to the CEditNotify callback, which can refuse it. The callback also learns of the box's
 * destruction before PostNcDestroy runs. Failures to create are reported through the message-box
 * handler, which the fixture captures into shown.
 */
#include "ui/ViewEditField.h"

#include "platform/MessageBox.h"
#include "platform/Printing.h"
#include "platform/System.h"
#include "ui/ViewButton.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/WidgetInput.h"

namespace
{
// Sends a press and then a release synchronously with sendEvent, so the callback has recorded both
// by the time this returns.
void PressKey(QWidget* widget, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Letters and digits, as a keyboard types them.
void Type(QWidget* widget, const std::string& text)
{
    // Each character becomes a Qt key code plus its text, e.g. 'b' gives Qt::Key_A + 1 with text
    // "b", and '7' gives Qt::Key_0 + 7 with text "7".
    for (const char c : text)
        PressKey(widget,
                 std::isdigit(static_cast<unsigned char>(c)) ? Qt::Key_0 + (c - '0')
                                                             : Qt::Key_A + (std::toupper(c) - 'A'),
                 QString(QChar(c)));
}

// Records what the edit box tells it, as "char 'a' 1 0"; refuses the keys it is given.
class RecordingCallBack : public CEditNotify::CEditCallBack
{
public:
    // Every notification, in arrival order, as "<kind> <key> <repeat> <flags>", plus "destroyed"
    // and "menu x y".
    std::vector<std::string> calls;
    std::vector<CEditNotify*> destroyed;
    // A key of 0 here refuses nothing unless a notification really carries key 0.
    UINT refusedChar = 0;
    UINT refusedKeyDown = 0;
    bool refuseContextMenu = false;

    void OnEditDestroyed(CEditNotify* edit) override
    {
        destroyed.push_back(edit);
        calls.push_back("destroyed");
    }
    bool OnDeadChar(UINT key, UINT repeat, UINT flags) override
    {
        return Record("dead", key, repeat, flags, true);
    }
    bool OnChar(UINT key, UINT repeat, UINT flags) override
    {
        return Record("char", key, repeat, flags, key != refusedChar);
    }
    bool OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        return Record("down", key, repeat, flags, key != refusedKeyDown);
    }
    bool OnKeyUp(UINT key, UINT repeat, UINT flags) override
    {
        return Record("up", key, repeat, flags, true);
    }
    bool OnContextMenu(CWnd* /*window*/, int x, int y) override
    {
        calls.push_back("menu " + std::to_string(x) + " " + std::to_string(y));
        return !refuseContextMenu;
    }

private:
    // Builds the record in a single format so a test can compare the whole sequence of calls at
    // once; returns pass unchanged as the callback's verdict.
    bool Record(const char* what, UINT key, UINT repeat, UINT flags, bool pass)
    {
        calls.push_back(std::string(what) + " " + std::to_string(key) + " " + std::to_string(repeat) + " " +
                        std::to_string(flags));
        return pass;
    }
};

class ViewEditFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The widgets need a running GUI application, so every test stops here without one.
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(parent.Create(nullptr, "Items", 0, RECT{0, 0, 320, 110}, nullptr, 0));
        ASSERT_TRUE(
            font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans"));
        // So the first item created in each test takes id 700, the next 701, and so on.
        SetNextControlId(700);
        // Messages are captured instead of shown, and IDOK is answered so no dialog waits for a
        // click; TearDown puts the previous handler back.
        m_previous = SetMessageBoxHandler(
            [this](const std::string& text, UINT)
            {
                shown.push_back(text);
                return IDOK;
            });
    }
    void TearDown() override { SetMessageBoxHandler(m_previous); }

    // Null if the edit window has no widget or its widget is not a QLineEdit.
    QLineEdit* Line(CViewEditField& field) { return qobject_cast<QLineEdit*>(field.edit.GetWidget()); }

    CWnd parent;
    CFont font;
    // Built from the addresses of font and parent, which are declared above it; members are
    // destroyed in reverse order, so host goes before both.
    CInstrumentBase host{&font, RECT{0, 0, 320, 110}, &parent};
    std::vector<std::string> shown;

private:
    MessageBoxHandler m_previous;
};

TEST_F(ViewEditFieldTest, ItemsTakeTheNextControlIdAndTheHostsFont)
{
    CViewEditField field;
    CViewButtonCheck check;
    EXPECT_EQ(field.controlId, 0);
    EXPECT_FALSE(check.check);
    EXPECT_EQ(check.style & BS_TYPEMASK, BS_CHECKBOX);
    field.Create(&parent, &host);
    check.Create(&parent, &host);
    EXPECT_TRUE(shown.empty());

    // Ids are handed out at Create, in call order, not at construction, which is why both items
    // still held 0 before.
    EXPECT_EQ(field.controlId, 700);
    EXPECT_EQ(field.edit.GetDlgCtrlID(), 700);
    EXPECT_EQ(check.controlId, 701);
    EXPECT_EQ(check.button.GetDlgCtrlID(), 701);
    for (CWnd* window : {static_cast<CWnd*>(&field.edit), static_cast<CWnd*>(&check.button)})
    {
        EXPECT_EQ(window->GetParent(), &parent);
        EXPECT_EQ(window->GetFont(), &font);
        EXPECT_EQ(window->GetWidget()->font().family(), "DejaVu Sans");
        // Made in an empty rectangle; Move places it.
        EXPECT_EQ(window->GetWidget()->size(), QSize(0, 0));
    }
    ASSERT_NE(qobject_cast<QCheckBox*>(check.button.GetWidget()), nullptr);
    EXPECT_EQ(check.button.GetWindowText(), "");
    EXPECT_TRUE(field.edit.GetStyle() & ES_AUTOHSCROLL);

    field.Move(RECT{10, 20, 110, 50});
    // A RECT gives right and bottom edges, a QRect a size: {10,20,110,50} becomes 100 x 30 at
    // (10,20).
    EXPECT_EQ(field.edit.GetWidget()->geometry(), QRect(10, 20, 100, 30));
    field.Show(false);
    EXPECT_FALSE(field.edit.IsWindowVisible());
    field.Show(true);
    EXPECT_TRUE(field.edit.IsWindowVisible());
    check.Enable(false);
    EXPECT_FALSE(check.button.IsWindowEnabled());

    CViewEditField placed;
    placed.CreateInRect(&parent, nullptr, RECT{5, 5, 55, 25});
    // CreateInRect draws from the same counter, so after 700 and 701 it gets 702; {5,5,55,25}
    // becomes 50 x 20.
    EXPECT_EQ(placed.controlId, 702);
    EXPECT_EQ(placed.edit.GetWidget()->geometry(), QRect(5, 5, 50, 20));
    EXPECT_EQ(placed.edit.GetFont(), nullptr); // no host, no font
}

TEST_F(ViewEditFieldTest, EveryKeyGoesToTheCallBackFirstAndARefusedOneIsDropped)
{
    CViewEditField field;
    RecordingCallBack callback;
    field.edit.callback = &callback;
    field.Create(&parent, &host);
    QLineEdit* line = Line(field);
    ASSERT_NE(line, nullptr);

    // Refusing the character of '5' drops only that character: its key-down and key-up are still
    // reported, so "a5b" leaves "ab".
    callback.refusedChar = '5';
    Type(line, "a5b");
    EXPECT_EQ(field.edit.GetEditText(), "ab");
    // Key-down and key-up report the key code (65 for A), while the character event reports the
    // typed character (97 for 'a').
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"down 65 1 0", "char 97 1 0", "up 65 1 49152",
                                                        "down 53 1 0", "char 53 1 0", "up 53 1 49152",
                                                        "down 66 1 0", "char 98 1 0", "up 66 1 49152"}));

    // A refused key-down stops the caret but not the key's character.
    callback.refusedKeyDown = VK_LEFT;
    // The refused Left arrow leaves the caret after "ab", so the '7' typed next lands at the end.
    PressKey(line, Qt::Key_Left);
    callback.refusedKeyDown = '7';
    Type(line, "7");
    EXPECT_EQ(field.edit.GetEditText(), "ab7");

    // Keys sent by code, as the on-screen keyboard sends them, carry no repeat count.
    callback.calls.clear();
    // Home moves the caret to the start, so 'x' goes in front of "ab7"; the dead character is
    // reported but inserts nothing.
    field.edit.SendMessage(WM_KEYDOWN, VK_HOME, KF_EXTENDED_BIT);
    field.edit.SendMessage(WM_CHAR, 'x', 0);
    field.edit.SendMessage(WM_DEADCHAR, '^', 0);
    EXPECT_EQ(field.edit.GetEditText(), "xab7");
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"down 36 0 256", "char 120 0 0", "dead 94 0 0"}));

    callback.calls.clear();
    // The event's local point is (3,4) and its global point (40,50); the callback is expected to
    // receive the global one.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(3, 4), QPoint(40, 50));
    QCoreApplication::sendEvent(line, &menu);
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"menu 40 50"}));
}

TEST_F(ViewEditFieldTest, TheCallBackHearsOfTheEditBoxsEndBeforeTheWindowsOwnHandling)
{
    // The window's own handling of its last message ends in PostNcDestroy.
    struct LastWords : CEditNotify
    {
        std::vector<std::string>* calls = nullptr;
        // Records into the same list as the callback, so the order of "destroyed" and "post" can
        // be checked.
        void PostNcDestroy() override { calls->push_back("post"); }
    };
    RecordingCallBack callback;
    {
        LastWords edit;
        edit.calls = &callback.calls;
        edit.callback = &callback;
        ASSERT_TRUE(edit.CreateEx(0, "EDIT", nullptr, WS_CHILD, RECT{}, &parent, 1));
        edit.DestroyWindow();
        EXPECT_EQ(callback.destroyed, (std::vector<CEditNotify*>{&edit}));
        EXPECT_EQ(callback.calls, (std::vector<std::string>{"destroyed", "post"}));
    }
    // Going with the parent's window counts as well; without callback nothing is told.
    callback.calls.clear();
    CViewEditField told;
    CViewEditField silent;
    told.edit.callback = &callback;
    told.Create(&parent, &host);
    silent.Create(&parent, &host);
    // The box destroyed earlier in this test already sits in destroyed, so two entries mean
    // exactly one more; only told reports it, because silent has no callback.
    parent.DestroyWindow();
    EXPECT_EQ(callback.destroyed.size(), 2u);
    EXPECT_EQ(callback.destroyed.back(), &told.edit);
    EXPECT_EQ(callback.calls, (std::vector<std::string>{"destroyed"}));
}

TEST_F(ViewEditFieldTest, MoveCaretToEndPutsTheCaretAfterTheText)
{
    CViewEditField field;
    field.Create(&parent, &host);
    field.edit.SetWindowText("hello");
    // Selects the first two characters, so the check below shows that the selection collapses to a
    // caret at 5.
    field.edit.SendMessage(EM_SETSEL, 0, 2);
    field.edit.MoveCaretToEnd();
    DWORD start = 0;
    DWORD end = 0;
    field.edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 5u);
    // With the selection gone the typed x is appended instead of replacing "he".
    Type(Line(field), "x");
    EXPECT_EQ(field.edit.GetEditText(), "hellox");
}

TEST_F(ViewEditFieldTest, AnItemWithoutParentReportsItsIdAndThenDoesNothing)
{
    CViewEditField field;
    CViewButtonCheck check;
    struct Case
    {
        CViewItemBase* item;
        CWnd* window;
    };
    int id = 700;
    for (const Case& c : {Case{&field, &field.edit}, Case{&check, &check.button}})
    {
        shown.clear();
        // No parent window, so creation fails; the item still takes its id and reports it in a
        // single message.
        c.item->Create(nullptr, &host);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "Could not create or load ID = " + std::to_string(id) + ", ErrorCode = 1400");
        EXPECT_EQ(c.item->controlId, id);
        EXPECT_EQ(c.window->m_hWnd, nullptr);
        // Each of these calls must neither create a window nor show another message.
        c.item->Move(RECT{0, 0, 10, 10});
        c.item->Show(true);
        c.item->Enable(false);
        EXPECT_EQ(c.window->GetWidget(), nullptr);
        ++id;
    }
    // Also without a window, this neither changes the text nor adds a message.
    field.edit.MoveCaretToEnd();
    EXPECT_EQ(field.edit.GetEditText(), "");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ViewEditFieldTest, PictureOfAnEditBoxAndACheckBox)
{
    CViewEditField field;
    CViewButtonCheck check;
    field.Create(&parent, &host);
    check.Create(&parent, &host);
    field.Move(RECT{10, 10, 310, 44});
    check.Move(RECT{10, 60, 310, 94});
    field.edit.SetWindowText("Tolvane 42");
    check.button.SetWindowText("Print automatically");
    check.button.SendMessage(BM_SETCHECK, BST_CHECKED);

    QImage picture(320, 110, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // Renders the parent and its children into the white image without showing anything on screen.
    parent.GetWidget()->render(&painter);
    painter.end();
    // Something of both controls is drawn in their places.
    const auto inked = [&](const QRect& area)
    {
        // Both bounds are inclusive, matching QRect's bottom() and right(); any pixel darker than
        // gray 100 counts as ink.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(picture.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    // An area inset 4 pixels inside the edit box, which holds the text; the next area covers the
    // check box.
    EXPECT_TRUE(inked(QRect(14, 14, 200, 26)));
    EXPECT_TRUE(inked(QRect(10, 60, 300, 34)));
    SaveShot(picture, "edit-and-check-box");
}
} // namespace
