/*
 * Checks the edit box, button and scroll-bar controls, which answer as window messages while Qt
 * widgets do the drawing and input, by sending Qt events to the widgets and comparing the
 * messages, text and positions that result. RecordingEdit and RecordingParent override WindowProc
 * to log what passes through them, so each case clears a log, acts, then compares it with the
 * expected messages. The key and mouse helpers deliver events synchronously through
 * QCoreApplication::sendEvent, so every effect can be checked right after the call.
 * ProcessEventsUntil pumps the event loop only where focus has to arrive first.
 */
#include "platform/Controls.h"

#include "platform/Printing.h"
#include "platform/System.h"
#include "tests/tools/HangBound.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// One logged window message; the defaulted equality lets whole vectors of them be compared with
// EXPECT_EQ.
struct Message
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// Prints a mismatched Message in hex for gtest's failure output; the closing std::dec puts the
// stream back to decimal so later output on it is not hex.
std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << "{0x" << std::hex << m.message << ", 0x" << m.wParam << ", 0x" << m.lParam << std::dec
               << "}";
}

// The messages RecordingEdit logs. Others such as WM_SETTEXT or EM_GETSEL pass through unlogged,
// so the expected lists hold only input.
bool IsInput(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_DEADCHAR ||
           message == WM_CONTEXTMENU;
}

// An edit box whose handlers record the input messages and may refuse one key's WM_CHAR or
// WM_KEYDOWN by not passing it on.
class RecordingEdit : public CEdit
{
public:
    // Every logged input message in arrival order; cases clear it before acting.
    std::vector<Message> input;
    // A character code whose WM_CHAR is refused, and below it a virtual key whose WM_KEYDOWN is
    // refused; tests set them back to 0 to refuse nothing.
    UINT refusedChar = 0;
    UINT refusedKeyDown = 0;

protected:
    // Logs before passing the message on, so a message is recorded even when OnChar or OnKeyDown
    // later refuses it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (IsInput(message))
            input.push_back({message, wParam, lParam});
        return CEdit::WindowProc(message, wParam, lParam);
    }
    // Refusing means not calling the base handler; since "a5b" typed with '5' refused gives "ab",
    // the base handler is where the character gets inserted.
    void OnChar(UINT key, UINT repeat, UINT flags) override
    {
        if (key != refusedChar)
            CEdit::OnChar(key, repeat, flags);
    }
    // Same refusal for WM_KEYDOWN, compared against the virtual-key code, not the typed character.
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        if (key != refusedKeyDown)
            CEdit::OnKeyDown(key, repeat, flags);
    }
};

// The parent records the commands its children send, and the scroll messages of its own bars.
class RecordingParent : public CScrollBarWnd
{
public:
    // Logged WM_COMMAND notifications from child controls and this window's own WM_HSCROLL and
    // WM_VSCROLL, in order.
    std::vector<Message> received;

protected:
    // Logs first and still passes every message to CScrollBarWnd, so recording never changes how
    // the window behaves.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND || message == WM_HSCROLL || message == WM_VSCROLL)
            received.push_back({message, wParam, lParam});
        return CScrollBarWnd::WindowProc(message, wParam, lParam);
    }
};

void SendKey(QWidget* widget, QEvent::Type type, int key, const QString& text = {},
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The text argument is what a WM_CHAR is expected to carry; an empty text means the key types
    // nothing.
    QKeyEvent event(type, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &event);
}

// A press and then a release of the same key, text and modifiers, as one keystroke.
void PressKey(QWidget* widget, int key, const QString& text = {},
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    SendKey(widget, QEvent::KeyPress, key, text, modifiers);
    SendKey(widget, QEvent::KeyRelease, key, text, modifiers);
}

// Letters and digits, as a keyboard types them.
void Type(QWidget* widget, const std::string& text)
{
    // Each character becomes its Qt key code plus itself as text: '3' gives Qt::Key_0 + 3, 'b'
    // gives Qt::Key_A + ('B' - 'A') = Qt::Key_B with text "b". Other characters would give wrong
    // key codes, so callers pass only letters and digits.
    for (const char c : text)
    {
        const int key = std::isdigit(static_cast<unsigned char>(c)) ? Qt::Key_0 + (c - '0')
                                                                    : Qt::Key_A + (std::toupper(c) - 'A');
        PressKey(widget, key, QString(QChar(c)));
    }
}

// The buttons held are the pressed button for a press and none for a release, which is how real
// release events report them; the global position is mapped from the widget position.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A press followed by a release at the same point, which Qt widgets count as a click.
void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(widget, QEvent::MouseButtonPress, at, button);
    SendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

// Polls the condition and pumps events up to 10 ms per round until it holds, giving up after
// HangBound; a false return lets the caller's ASSERT fail instead of hanging.
bool ProcessEventsUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + HangBound;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class ControlsTest : public ::testing::Test
{
protected:
    // A failed ASSERT here stops the test before its body runs. The 400x200 parent exists but
    // stays hidden unless a test shows it.
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(parent.Create(nullptr, "Controls", 0, RECT{0, 0, 400, 200}, nullptr, 0));
    }

    // The edit sits at (10,10)-(210,40) with id 600, the id the EN_CHANGE case expects in wParam.
    // extraStyle adds bits such as ES_PASSWORD, and the widget must turn out to be a QLineEdit.
    void CreateEdit(DWORD extraStyle = 0)
    {
        ASSERT_TRUE(edit.CreateEx(0, "EDIT", nullptr,
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | extraStyle,
                                  RECT{10, 10, 210, 40}, &parent, 600));
        line = qobject_cast<QLineEdit*>(edit.GetWidget());
        ASSERT_NE(line, nullptr);
    }

    // EM_GETSEL both fills the two DWORDs and returns start in the low word and end in the high
    // word. The 99 preset shows whether the pointers were written, and the EXPECTs check that both
    // forms agree.
    std::pair<int, int> Selection()
    {
        DWORD start = 99;
        DWORD end = 99;
        const LRESULT both =
            edit.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(LOWORD(std::uintptr_t(both)), start);
        EXPECT_EQ(HIWORD(std::uintptr_t(both)), end);
        return {int(start), int(end)};
    }

    // parent is declared before edit, so the edit, its child, is destroyed first.
    RecordingParent parent;
    RecordingEdit edit;
    QLineEdit* line = nullptr;
};

TEST_F(ControlsTest, TheEditBoxHearsKeysInputMethodTextAndTheContextMenuAsMessages)
{
    CreateEdit();
    // The edit's own handle, which WM_CONTEXTMENU is expected to carry in wParam.
    const WPARAM self = reinterpret_cast<WPARAM>(edit.m_hWnd);
    // Repeat count 1 with bits 30 and 31 set (0xC000 shifted into the high word), the
    // previous-state and transition bits every Win32 key release carries.
    const LPARAM released = 1 | (LPARAM(0xC000) << 16);
    struct Case
    {
        const char* what;
        std::function<void(QWidget*)> send;
        std::vector<Message> expected;
    };
    // A press with text yields WM_KEYDOWN then WM_CHAR; a press without text, such as an arrow,
    // yields only WM_KEYDOWN with the extended bit; an input-method commit yields only WM_CHAR. A
    // menu by mouse gives the global point, and a menu by keyboard gives -1,-1.
    const std::vector<Case> cases = {
        {"press of a letter",
         [](QWidget* w) { SendKey(w, QEvent::KeyPress, Qt::Key_A, "a"); },
         {{WM_KEYDOWN, 'A', 1}, {WM_CHAR, 'a', 1}}},
        {"release of a letter",
         [](QWidget* w) { SendKey(w, QEvent::KeyRelease, Qt::Key_A, "a"); },
         {{WM_KEYUP, 'A', released}}},
        {"press of an arrow",
         [](QWidget* w) { SendKey(w, QEvent::KeyPress, Qt::Key_Left); },
         {{WM_KEYDOWN, VK_LEFT, 1 | KF_EXTENDED_BIT}}},
        {"press of backspace",
         [](QWidget* w) { SendKey(w, QEvent::KeyPress, Qt::Key_Backspace, "\b"); },
         {{WM_KEYDOWN, VK_BACK, 1}, {WM_CHAR, 8, 1}}},
        {"dead key composed by the input method",
         [](QWidget* w)
         {
             QInputMethodEvent event;
             event.setCommitString(QString::fromUtf8("é"));
             QCoreApplication::sendEvent(w, &event);
         },
         {{WM_CHAR, 0xE9, 1}}},
        {"context menu by mouse",
         [](QWidget* w)
         {
             QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 6), QPoint(300, 200));
             QCoreApplication::sendEvent(w, &event);
         },
         {{WM_CONTEXTMENU, self, MAKELPARAM(300, 200)}}},
        {"context menu by keyboard",
         [](QWidget* w)
         {
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 6), QPoint(300, 200));
             QCoreApplication::sendEvent(w, &event);
         },
         {{WM_CONTEXTMENU, self, MAKELPARAM(-1, -1)}}},
    };
    // Clearing before each case keeps messages from earlier cases out of the comparison.
    for (const Case& c : cases)
    {
        edit.input.clear();
        c.send(line);
        EXPECT_EQ(edit.input, c.expected) << c.what;
    }
    // The context menu's default shows nothing.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(ControlsTest, TheEditBoxEditsOnlyThroughItsMessages)
{
    CreateEdit();
    struct Case
    {
        const char* what;
        std::string text;
        int caret;
        std::function<void(QWidget*)> keys;
        std::string expected;
        std::pair<int, int> selection;
    };
    // Builds a sender that presses each (key, text) pair in order, all with the same modifiers.
    const auto keys = [](std::vector<std::pair<int, QString>> presses, Qt::KeyboardModifiers modifiers = {})
    {
        return [presses, modifiers](QWidget* w)
        {
            for (const auto& [key, text] : presses)
                PressKey(w, key, text, modifiers);
        };
    };
    // Each case sets text and caret, sends keys, then checks text and selection. Caret -2 on
    // "abcd" selects 0..2, so typing "x" gives "xcd" with the caret at 1.
    const std::vector<Case> cases = {
        {"typing inserts at the caret", "ac", 1, [](QWidget* w) { Type(w, "b"); }, "abc", {2, 2}},
        {"typing replaces the selection", "abcd", -2, [](QWidget* w) { Type(w, "x"); }, "xcd", {1, 1}},
        {"backspace deletes backwards", "abc", 3, keys({{Qt::Key_Backspace, "\b"}}), "ab", {2, 2}},
        {"backspace at the start", "abc", 0, keys({{Qt::Key_Backspace, "\b"}}), "abc", {0, 0}},
        {"delete deletes forwards", "abc", 1, keys({{Qt::Key_Delete, "\x7f"}}), "ac", {1, 1}},
        {"arrows move the caret",
         "abc",
         3,
         keys({{Qt::Key_Left, ""}, {Qt::Key_Left, ""}, {Qt::Key_Right, ""}}),
         "abc",
         {2, 2}},
        {"home and end", "abc", 1, keys({{Qt::Key_End, ""}}), "abc", {3, 3}},
        {"shift and home select", "abc", 3, keys({{Qt::Key_Home, ""}}, Qt::ShiftModifier), "abc", {0, 3}},
        {"shift and left select", "abc", 3, keys({{Qt::Key_Left, ""}}, Qt::ShiftModifier), "abc", {2, 3}},
        {"ctrl+a selects all", "abc", 1, keys({{Qt::Key_A, "\x01"}}, Qt::ControlModifier), "abc", {0, 3}},
        {"ctrl+z undoes nothing", "abc", 3, keys({{Qt::Key_Z, "\x1a"}}, Qt::ControlModifier), "abc", {3, 3}},
        {"ctrl+v pastes nothing", "abc", 3, keys({{Qt::Key_V, "\x16"}}, Qt::ControlModifier), "abc", {3, 3}},
        {"return and escape change nothing",
         "abc",
         1,
         keys({{Qt::Key_Return, "\r"}, {Qt::Key_Escape, "\x1b"}}),
         "abc",
         {1, 1}},
    };
    // The clipboard holds text, so the ctrl+v case shows that pasting is refused rather than
    // merely having nothing to paste.
    QGuiApplication::clipboard()->setText("pasted");
    for (const Case& c : cases)
    {
        // Resetting the text each round keeps cases from depending on one another.
        edit.SetWindowText(c.text);
        // A negative caret selects from the start to its magnitude.
        if (c.caret < 0)
            edit.SendMessage(EM_SETSEL, 0, -c.caret);
        else
            edit.SendMessage(EM_SETSEL, c.caret, c.caret);
        c.keys(line);
        EXPECT_EQ(edit.GetWindowText(), c.expected) << c.what;
        EXPECT_EQ(Selection(), c.selection) << c.what;
    }
    // Ctrl+Z after typing still undoes nothing.
    edit.SetWindowText("ab");
    // The caret goes to the end of "ab", so the typed "c" gives "abc" before Ctrl+Z is tried.
    edit.SendMessage(EM_SETSEL, 2, 2);
    Type(line, "c");
    PressKey(line, Qt::Key_Z, "\x1a", Qt::ControlModifier);
    EXPECT_EQ(edit.GetWindowText(), "abc");
}

TEST_F(ControlsTest, AHandlerThatRefusesAMessageStopsOnlyThatMessage)
{
    CreateEdit();
    // Typing '5' sends WM_KEYDOWN '5' and WM_CHAR '5'; only the character is dropped, so "a5b"
    // leaves "ab".
    edit.refusedChar = '5';
    Type(line, "a5b");
    EXPECT_EQ(edit.GetWindowText(), "ab");

    // Refusing a key's WM_KEYDOWN leaves its WM_CHAR alone...
    edit.refusedChar = 0;
    // WM_KEYDOWN carries the virtual key 'C' while WM_CHAR carries 'c', so only the key-down is
    // refused and "c" still arrives through WM_CHAR.
    edit.refusedKeyDown = 'C';
    Type(line, "c");
    EXPECT_EQ(edit.GetWindowText(), "abc");
    // ...and stops what the key itself does.
    edit.refusedKeyDown = VK_LEFT;
    PressKey(line, Qt::Key_Left);
    EXPECT_EQ(Selection(), std::make_pair(3, 3));
    edit.refusedKeyDown = VK_BACK; // backspace deletes through its WM_CHAR
    PressKey(line, Qt::Key_Backspace, "\b");
    EXPECT_EQ(edit.GetWindowText(), "ab");
}

TEST_F(ControlsTest, MessagesSentByCodeEditAsTypedKeysDo)
{
    CreateEdit();
    // Windows-1252 in, Unicode on the screen, Windows-1252 out.
    edit.SetWindowText("Gr\xF6\xDF"
                       "e");
    // The code-page bytes F6 and DF come out on screen as ö and ß, and GetWindowText turns them
    // back into the same bytes.
    EXPECT_EQ(line->text(), QString::fromUtf8("Größe"));
    EXPECT_EQ(edit.GetWindowText(), "Gr\xF6\xDF"
                                    "e");

    edit.SetWindowText("ac");
    edit.SendMessage(EM_SETSEL, 1, 1);
    // A WM_CHAR sent by code inserts at the caret like a typed one: "ac" with the caret at 1
    // becomes "abc", then "ab€c".
    edit.SendMessage(WM_CHAR, 'b', 0);
    edit.SendMessage(WM_CHAR, 0x80, 0); // the euro sign
    EXPECT_EQ(line->text(), QString::fromUtf8("ab€c"));
    // Home puts the caret at 0, Delete removes 'a' giving "b€c", End moves to 3, and the backspace
    // character removes 'c', leaving "b" and byte 0x80.
    edit.SendMessage(WM_KEYDOWN, VK_HOME, KF_EXTENDED_BIT);
    edit.SendMessage(WM_KEYDOWN, VK_DELETE, KF_EXTENDED_BIT);
    edit.SendMessage(WM_KEYDOWN, VK_END, KF_EXTENDED_BIT);
    edit.SendMessage(WM_CHAR, 8, 0);
    EXPECT_EQ(edit.GetWindowText(), "b\x80");
    // Control characters and characters the code page lacks insert nothing.
    edit.SendMessage(WM_CHAR, 0x1B, 0);
    edit.SendMessage(WM_CHAR, 0x81, 0);
    edit.SendMessage(WM_CHAR, 0x7F, 0);
    EXPECT_EQ(edit.GetWindowText(), "b\x80");
}

TEST_F(ControlsTest, SelectionCaretAndCharacterPositions)
{
    CreateEdit();
    edit.SetWindowText("abcdef");
    struct Case
    {
        int start;
        int end;
        std::pair<int, int> selection;
    };
    // An end of -1 selects to the end, reversed bounds come back ordered, and positions past the
    // six characters are cut to 6.
    for (const Case& c : {Case{0, -1, {0, 6}}, Case{2, 4, {2, 4}}, Case{4, 2, {2, 4}}, Case{9, 9, {6, 6}},
                          Case{3, 3, {3, 3}}})
    {
        edit.SendMessage(EM_SETSEL, WPARAM(c.start), c.end);
        EXPECT_EQ(Selection(), c.selection) << c.start << ", " << c.end;
    }
    edit.SendMessage(EM_SETSEL, 1, 5);
    edit.SendMessage(EM_SETSEL, WPARAM(-1), 0); // removes the selection, keeps the caret
    EXPECT_FALSE(line->hasSelectedText());
    // After the selection 1..5 is removed, the caret remains at its end, 5.
    EXPECT_EQ(Selection(), std::make_pair(5, 5));
    // EM_SCROLLCARET returns TRUE.
    EXPECT_EQ(edit.SendMessage(EM_SCROLLCARET), TRUE);

    // The caret of the focused edit box points back at its character.
    parent.ShowWindow(SW_SHOW);
    parent.GetWidget()->activateWindow();
    line->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::focusWidget() == line; }));
    // For each index 0..6 the caret's position maps back through EM_CHARFROMPOS to the same index,
    // found in the low word of the result.
    for (int index = 0; index <= 6; ++index)
    {
        edit.SendMessage(EM_SETSEL, index, index);
        POINT caret;
        ASSERT_TRUE(GetCaretPos(&caret));
        const LRESULT at = edit.SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(caret.x, caret.y));
        EXPECT_EQ(LOWORD(std::uintptr_t(at)), index);
    }
    // x=190 lies right of "abcdef" inside the 200-pixel box, so the nearest position is the end,
    // 6.
    EXPECT_EQ(LOWORD(std::uintptr_t(edit.SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(190, 15)))), 6);
    // Without focus there is no caret, so GetCaretPos fails.
    line->clearFocus();
    POINT none;
    EXPECT_FALSE(GetCaretPos(&none));
}

TEST_F(ControlsTest, APasswordCharacterHidesTheTextButNotFromTheWindow)
{
    // ES_PASSWORD alone masks with '*'.
    CreateEdit(ES_PASSWORD);
    edit.SetWindowText("abc");
    EXPECT_EQ(line->displayText(), "***");
    // A new password character re-masks the text at once, and 0 shows it plainly.
    edit.SendMessage(EM_SETPASSWORDCHAR, '#');
    EXPECT_EQ(line->displayText(), "###");
    edit.SendMessage(EM_SETPASSWORDCHAR, 0);
    EXPECT_EQ(line->displayText(), "abc");
    edit.SendMessage(EM_SETPASSWORDCHAR, '*');
    Type(line, "d");
    EXPECT_EQ(line->displayText(), "****");
    // Masking touches only the display; the window text holds the real characters.
    EXPECT_EQ(edit.GetWindowText(), "abcd");
}

TEST_F(ControlsTest, EveryChangeOfTheTextIsToldToTheParentOnce)
{
    CreateEdit();
    // The expected notification carries id 600 in the low word, EN_CHANGE in the high word and the
    // edit's handle in lParam.
    const auto changed =
        Message{WM_COMMAND, MAKEWPARAM(600, EN_CHANGE), reinterpret_cast<LPARAM>(edit.m_hWnd)};
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::size_t told;
    };
    // Trace: "80", then "80" again, still told once; typing "8" and sending '0' give "8080";
    // backspace gives "808". Caret moves, selections, ignored characters and password changes
    // leave the text and tell nothing.
    const std::vector<Case> cases = {
        {"a text put by code", [&] { edit.SetWindowText("80"); }, 1},
        {"the same text put again", [&] { edit.SetWindowText("80"); }, 1},
        {"a typed character", [&] { Type(line, "8"); }, 1},
        {"a character sent by code", [&] { edit.SendMessage(WM_CHAR, '0', 0); }, 1},
        {"backspace", [&] { edit.SendMessage(WM_CHAR, 8, 0); }, 1},
        {"a caret move", [&] { edit.SendMessage(WM_KEYDOWN, VK_HOME, KF_EXTENDED_BIT); }, 0},
        {"a selection", [&] { edit.SendMessage(EM_SETSEL, 0, -1); }, 0},
        {"a character the edit box ignores", [&] { edit.SendMessage(WM_CHAR, 0x1B, 0); }, 0},
        {"a password character", [&] { edit.SendMessage(EM_SETPASSWORDCHAR, '*'); }, 0},
    };
    for (const Case& c : cases)
    {
        parent.received.clear();
        c.act();
        // told copies of the notification; 0 builds an empty vector.
        EXPECT_EQ(parent.received, std::vector<Message>(c.told, changed)) << c.what;
    }
    EXPECT_EQ(edit.GetWindowText(), "808");
}

TEST_F(ControlsTest, TheFocusGoesWhereCodePutsIt)
{
    CreateEdit();
    // A second edit with id 601 below the first, so focus has somewhere to move.
    RecordingEdit other;
    ASSERT_TRUE(
        other.CreateEx(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE, RECT{10, 50, 210, 80}, &parent, 601));
    parent.ShowWindow(SW_SHOW);
    EXPECT_TRUE(parent.SetForegroundWindow());
    edit.SetFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return CWnd::GetFocus() == &edit; }));
    // SetFocus returns the window that had the focus before.
    EXPECT_EQ(other.SetFocus(), &edit);
    ASSERT_TRUE(ProcessEventsUntil([&] { return CWnd::GetFocus() == &other; }));
    // Keys go to the window with the focus.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    Type(focused, "7");
    EXPECT_EQ(other.GetWindowText(), "7");
    EXPECT_EQ(edit.GetWindowText(), "");
    // A CWnd never created cannot come to the foreground, and SetFocus on it leaves the focus
    // where it was while still returning that window.
    CWnd none;
    EXPECT_FALSE(none.SetForegroundWindow());
    EXPECT_EQ(none.SetFocus(), &other);
}

TEST_F(ControlsTest, TheMouseChangesNoText)
{
    CreateEdit();
    edit.SetWindowText("abc");
    QGuiApplication::clipboard()->setText("clip");
    // In a plain QLineEdit a middle click pastes the selection clipboard on platforms that have
    // one, so it is filled only where supported.
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText("selection", QClipboard::Selection);
    edit.SendMessage(EM_SETSEL, 1, 1);
    Click(line, QPoint(100, 15), Qt::MiddleButton);
    EXPECT_EQ(edit.GetWindowText(), "abc");
    // Drops are refused too, so dragged text cannot insert either.
    EXPECT_FALSE(line->acceptDrops());
    // The left button still places the caret.
    Click(line, QPoint(2, 15));
    // The click at x=2 lands before 'a', moving the caret to 0.
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
}

TEST_F(ControlsTest, AControlWithoutParentIsNotMadeAndIgnoresEverything)
{
    CEdit orphan;
    // Cleared first so the error checked below can only come from CreateEx.
    SetLastError(0);
    EXPECT_FALSE(
        orphan.CreateEx(0, "EDIT", nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20}, nullptr, 601));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(orphan.m_hWnd, nullptr);
    // An edit that was never created answers 0 and keeps no text.
    EXPECT_EQ(orphan.SendMessage(WM_CHAR, 'a'), 0);
    orphan.SetWindowText("x");
    EXPECT_EQ(orphan.GetWindowText(), "");

    CButton button;
    // A button without a parent is not created either, and BM_SETCHECK does nothing, so
    // BM_GETCHECK still answers 0.
    EXPECT_FALSE(button.Create("", WS_CHILD | BS_CHECKBOX, RECT{}, nullptr, 602));
    EXPECT_EQ(button.SendMessage(BM_SETCHECK, BST_CHECKED), 0);
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), 0);
}

class ButtonTest : public ControlsTest
{
protected:
    // A 150x30 button at (10,60) with id 610; kind is BS_CHECKBOX or BS_PUSHBUTTON, and the widget
    // must be a QAbstractButton.
    void CreateButton(DWORD kind)
    {
        ASSERT_TRUE(
            button.Create("Print", WS_CHILD | WS_VISIBLE | kind, RECT{10, 60, 160, 90}, &parent, 610));
        widget = qobject_cast<QAbstractButton*>(button.GetWidget());
        ASSERT_NE(widget, nullptr);
    }

    // Exactly one BN_CLICKED from id 610, sent with the button's handle.
    std::vector<Message> Clicked() const
    {
        return {{WM_COMMAND, MAKEWPARAM(610, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd)}};
    }

    CButton button;
    QAbstractButton* widget = nullptr;
};

TEST_F(ButtonTest, ACheckBoxTellsItsParentOfAClickButNeverTicksItself)
{
    CreateButton(BS_CHECKBOX);
    auto* box = qobject_cast<QCheckBox*>(widget);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Print");
    // The unticked rendering is kept so later grabs can show whether the tick is drawn.
    const QImage unticked = box->grab().toImage();

    // A BS_CHECKBOX click only notifies; ticking is left to the owner through BM_SETCHECK.
    Click(box, QPoint(8, 15));
    EXPECT_EQ(parent.received, Clicked());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), LRESULT(BST_UNCHECKED));

    // BM_SETCHECK returns 0, ticks the widget and changes its drawing.
    EXPECT_EQ(button.SendMessage(BM_SETCHECK, BST_CHECKED), 0);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), LRESULT(BST_CHECKED));
    EXPECT_NE(box->grab().toImage(), unticked);

    // The space key clicks as well; the tick stays as the owner set it.
    parent.received.clear();
    PressKey(box, Qt::Key_Space, " ");
    EXPECT_EQ(parent.received, Clicked());
    EXPECT_TRUE(box->isChecked());
    // Unticking restores the very first rendering.
    button.SendMessage(BM_SETCHECK, BST_UNCHECKED);
    EXPECT_EQ(box->grab().toImage(), unticked);
}

// The whole rectangle is the check box's target, far past its caption, as a push button's is.
TEST_F(ButtonTest, ACheckBoxIsClickedAnywhereOnItsRectangle)
{
    CreateButton(BS_CHECKBOX);
    // The caption "Print" ends far to the left of the rectangle's 150 pixels.
    const QPoint points[] = {{149, 29}, {148, 0}, {0, 29}, {90, 15}};
    for (const QPoint at : points)
    {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        parent.received.clear();
        Click(widget, at);
        EXPECT_EQ(parent.received, Clicked());
        EXPECT_FALSE(widget->isChecked());
    }
    // A press on it that is let go off it is no click.
    parent.received.clear();
    // The release at x=170 falls outside the 150-pixel width, so no BN_CLICKED is sent.
    SendMouse(widget, QEvent::MouseButtonPress, QPoint(140, 15), Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, QPoint(170, 15), Qt::LeftButton);
    EXPECT_TRUE(parent.received.empty());
}

TEST_F(ButtonTest, APushButtonTellsItsParentAndTakesItsCaptionFromTheWindowText)
{
    CreateButton(BS_PUSHBUTTON);
    ASSERT_NE(qobject_cast<QPushButton*>(widget), nullptr);
    // Byte E9 in the window text shows as é in the caption and reads back unchanged.
    button.SetWindowText("Caf\xE9");
    EXPECT_EQ(widget->text(), QString::fromUtf8("Café"));
    EXPECT_EQ(button.GetWindowText(), "Caf\xE9");
    Click(widget, QPoint(75, 15));
    EXPECT_EQ(parent.received, Clicked());
    // A push button always reports unchecked.
    EXPECT_EQ(button.SendMessage(BM_GETCHECK), LRESULT(BST_UNCHECKED));
}

// The scroll bars of a window.
class ScrollBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        // Only WS_VSCROLL is set, yet both bars exist as child QScrollBars, as the asserts below
        // require.
        ASSERT_TRUE(window.Create(nullptr, "", WS_VSCROLL, RECT{0, 0, 200, 300}, nullptr, 0));
        for (QScrollBar* bar : window.GetWidget()->findChildren<QScrollBar*>())
            (bar->orientation() == Qt::Vertical ? vertical : horizontal) = bar;
        ASSERT_NE(vertical, nullptr);
        ASSERT_NE(horizontal, nullptr);
    }

    // The mask sets only range and page, leaving the position for the window to keep within the
    // new range.
    void SetRange(int bar, int minimum, int maximum, UINT page)
    {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = minimum;
        info.nMax = maximum;
        info.nPage = page;
        ASSERT_TRUE(window.SetScrollInfo(bar, &info));
    }

    // Fills a style option from the bar's live state so the style reports where an arrow, page
    // area or thumb is drawn, giving click points that fit any style.
    QRect Part(QScrollBar* bar, QStyle::SubControl part) const
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    }

    RecordingParent window;
    QScrollBar* vertical = nullptr;
    QScrollBar* horizontal = nullptr;
};

TEST_F(ScrollBarTest, ThePositionStaysBetweenTheMinimumAndTheScrollLimit)
{
    SetRange(SB_VERT, 0, 100, 20);
    // The scroll limit is maximum - page + 1: 100 - 20 + 1 = 81.
    EXPECT_EQ(window.GetScrollLimit(SB_VERT), 81);
    struct Case
    {
        int position;
        int kept;
    };
    int previous = 0;
    // 50 is kept, 95 is cut to 81, -5 is raised to 0, and 81 stays. SetScrollPos returns the
    // position kept before.
    for (const Case& c : {Case{50, 50}, Case{95, 81}, Case{-5, 0}, Case{81, 81}})
    {
        EXPECT_EQ(window.SetScrollPos(SB_VERT, c.position), previous);
        EXPECT_EQ(window.GetScrollPos(SB_VERT), c.kept) << c.position;
        EXPECT_EQ(vertical->value(), c.kept);
        previous = c.kept;
    }
    // A smaller range takes the position along; a page larger than the range is cut to it.
    window.SetScrollRange(SB_VERT, 10, 40);
    int minimum = 0;
    int maximum = 0;
    window.GetScrollRange(SB_VERT, &minimum, &maximum);
    EXPECT_EQ(std::make_pair(minimum, maximum), std::make_pair(10, 40));
    EXPECT_EQ(window.GetScrollPos(SB_VERT), 21);
    // The range 0..9 holds 10 units, so the page of 50 is cut to 10; the limit becomes 9 - 10 + 1
    // = 0, pulling the position to 0.
    SetRange(SB_VERT, 0, 9, 50);
    SCROLLINFO info;
    ASSERT_TRUE(window.GetScrollInfo(SB_VERT, &info));
    EXPECT_EQ(info.nPage, 10u);
    EXPECT_EQ(info.nPos, 0);
    EXPECT_EQ(info.nTrackPos, 0);
    // 2 is neither SB_HORZ nor SB_VERT, so the call fails.
    EXPECT_FALSE(window.GetScrollInfo(2, &info));
}

TEST_F(ScrollBarTest, ABarShowsWhenTheStyleAsksForItAndThereIsSomethingToScroll)
{
    window.ShowWindow(SW_SHOW);
    EXPECT_FALSE(vertical->isVisible()); // nothing to scroll yet
    SetRange(SB_VERT, 0, 100, 20);
    SetRange(SB_HORZ, 0, 100, 20);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_FALSE(horizontal->isVisible()); // no WS_HSCROLL
    // The vertical bar sits flush with the right edge of the 200-pixel window and spans its full
    // 300-pixel height.
    EXPECT_EQ(vertical->geometry().right(), 199);
    EXPECT_EQ(vertical->height(), 300);
    // A page of 20 covers all 20 units of 0..19, leaving nothing to scroll, so the bar hides.
    SetRange(SB_VERT, 0, 19, 20);
    EXPECT_FALSE(vertical->isVisible());
}

TEST_F(ScrollBarTest, UserActionsReachTheWindowAndMoveNothingByThemselves)
{
    window.ShowWindow(SW_SHOW);
    SetRange(SB_VERT, 0, 100, 20);
    window.SetScrollPos(SB_VERT, 40);
    // Builds the expected message: the code in the low word, the position in the high word, and
    // lParam 0 for the window's own bar.
    const auto vscroll = [](UINT code, int position = 0) {
        return Message{WM_VSCROLL, MAKEWPARAM(int(code), position), 0};
    };

    // With the position at 40 the thumb is mid-bar, so both page areas exist. Each click sends one
    // code, and the bars do not move on their own.
    Click(vertical, Part(vertical, QStyle::SC_ScrollBarAddLine).center());
    Click(vertical, Part(vertical, QStyle::SC_ScrollBarSubLine).center());
    Click(vertical, Part(vertical, QStyle::SC_ScrollBarAddPage).center());
    Click(vertical, Part(vertical, QStyle::SC_ScrollBarSubPage).center());
    EXPECT_EQ(window.received, (std::vector<Message>{vscroll(SB_LINEDOWN), vscroll(SB_LINEUP),
                                                     vscroll(SB_PAGEDOWN), vscroll(SB_PAGEUP)}));
    EXPECT_EQ(window.GetScrollPos(SB_VERT), 40);
    EXPECT_EQ(vertical->value(), 40);

    // Dragging the thumb tracks; the release tells the final position, and the thumb goes back to
    // the window's position since this window sets none.
    window.received.clear();
    const QRect thumb = Part(vertical, QStyle::SC_ScrollBarSlider);
    const QPoint from = thumb.center();
    SendMouse(vertical, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move 60 pixels down with the left button held drags the thumb.
    QMouseEvent move(QEvent::MouseMove, from + QPoint(0, 60), vertical->mapToGlobal(from + QPoint(0, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vertical, &move);
    ASSERT_EQ(window.received.size(), 1u);
    // The tracked position is read back from the high word of the only message.
    const int tracked = int(HIWORD(window.received[0].wParam));
    EXPECT_EQ(window.received[0], vscroll(SB_THUMBTRACK, tracked));
    EXPECT_GT(tracked, 40);
    SCROLLINFO info;
    // While dragging, nPos stays 40 and only nTrackPos follows the thumb.
    window.GetScrollInfo(SB_VERT, &info, SIF_POS | SIF_TRACKPOS);
    EXPECT_EQ(info.nPos, 40);
    EXPECT_EQ(info.nTrackPos, tracked);
    SendMouse(vertical, QEvent::MouseButtonRelease, from + QPoint(0, 60), Qt::LeftButton);
    // The release sends the final tracked position, and the bar returns to 40.
    EXPECT_EQ(window.received.back(), vscroll(SB_THUMBPOSITION, tracked));
    EXPECT_EQ(vertical->value(), 40);
}

TEST_F(ScrollBarTest, ScrollingMovesTheChildWindowsButNotTheBars)
{
    SetRange(SB_VERT, 0, 100, 20);
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{100, 100, 200, 200}, &window, 700));
    const QRect bar = vertical->geometry();
    // SW_SCROLLCHILDREN moves the child by (5,-20), from (100,100) to (105,80).
    window.ScrollWindowEx(5, -20, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_SCROLLCHILDREN);
    EXPECT_EQ(child.GetWidget()->pos(), QPoint(105, 80));
    // Without SW_SCROLLCHILDREN the child stays put, and the bars move in neither call.
    window.ScrollWindowEx(0, -20, nullptr, nullptr, nullptr, SW_INVALIDATE);
    EXPECT_EQ(child.GetWidget()->pos(), QPoint(105, 80));
    EXPECT_EQ(vertical->geometry(), bar);
    // A child made after the bars does not cover them.
    EXPECT_EQ(window.GetWidget()->childAt(bar.center()), vertical);
}
} // namespace
