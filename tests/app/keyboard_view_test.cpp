// The Keyboard view driven as a user drives it: opened with an entry item, keys clicked with the
// mouse or typed on a physical keyboard, left with Done or Cancel.
#include "app/KeyboardView.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "tests/tools/KeyboardInput.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Goes nowhere: records what the item held when it was asked to return.
class RecordingFunctor : public CViewFunctor
{
public:
    // Called when the view returns through this functor. It records the item's value at that
    // moment, or "?" if no item is attached, so a test can see what the item's owner would read
    // back.
    void Open() override { values.push_back(item ? item->GetValue() : std::string("?")); }

    CKeyboardItemBase* item = nullptr;
    // One entry per return, in order. Tests compare the whole vector, so a second return would
    // show up as an extra entry.
    std::vector<std::string> values;
};

// A text item with the letter keys, as the certificate's and the laboratory's items are.
class CLetterItem : public CKeyboardItemBase
{
public:
    CLetterItem() : CKeyboardItemBase(400) {}
    // These two counters let a test check that Done or Cancel reached the item exactly as often as
    // it was clicked, and that other keys reached it never.
    void OnDone() override { ++done; }
    void OnCancel() override { ++cancelled; }
    bool UsesPunctuationKeys() override { return true; }

    int done = 0;
    int cancelled = 0;
};

// An item that asks for the keyboard's input hook; no item of the program does.
class CHookItem : public CLetterItem
{
public:
    // Returning true makes the view act on the byte passed to OnInput. Only with this item does
    // the test see the flag stored or error 20 opened.
    bool UsesInputHook() override { return true; }
};

// Stands in for the analyzers' error view: the codes it was opened with.
class RecordingErrorView : public CViewParamCallBack<eInstrumentErrorCodes>
{
public:
    // Registering with the global ErrorViewFunctor routes any opening of the error view to
    // OnParam. The destructor unregisters so the functor does not keep a pointer to this local
    // object after the test.
    RecordingErrorView() { ErrorViewFunctor.SetReceiver(this); }
    ~RecordingErrorView() override { ErrorViewFunctor.SetReceiver(nullptr); }
    // Codes are kept as ints so a test can compare them with a plain std::vector<int>.
    void OnParam(eInstrumentErrorCodes code) override { codes.push_back(static_cast<int>(code)); }

    std::vector<int> codes;
};

// Each test gets a fresh keyboard view built by the fixture, with the port item wired to the
// recording functor.
class KeyboardViewTest : public ViewTestFixture<CInstrumentViewKeyboard>
{
protected:
    void SetUp() override
    {
        ViewTestFixture::SetUp();
        // If the base setup failed fatally there is no usable view, so the rest of the setup is
        // skipped.
        if (HasFatalFailure())
            return;
        // Registering the view with KeyboardViewFunctor is what lets OpenWith in the tests bring
        // it up.
        BuildView(nullptr, &KeyboardViewFunctor);
        // When the view returns, the functor reads the port's value, so back.values shows what the
        // port held at that moment.
        back.item = &port;
    }

    CUIKeyBoard& keyboard() { return view->GetKeyboard(); }
    // The cast gives access to selection and focus; it yields null if the widget is not a
    // QLineEdit.
    QLineEdit* Editor() { return qobject_cast<QLineEdit*>(keyboard().mainEditor.edit.GetWidget()); }
    std::string EditorText() { return keyboard().mainEditor.edit.GetEditText(); }

    void OpenPort(const std::string& value)
    {
        // The value is set before opening, so the view starts with that text already in the
        // editor.
        port.SetValue(value);
        KeyboardViewFunctor.OpenWith(port);
    }

    // The global qualifier is needed: without it the call would resolve to this member and call
    // itself.
    void ClickDigits(const std::string& digits) { ::ClickDigits(keyboard(), digits); }

    // The pixels of the colour in the field as it shows now.
    static int CountColour(CWnd& field, COLORREF colour)
    {
        // grab renders the widget as it is drawn now, so the count follows the latest format
        // state.
        const QImage image = field.GetWidget()->grab().toImage();
        // A pixel counts only on an exact match, so blended edge pixels are excluded. That is why
        // tests ask for more than 20 pixels rather than an exact count.
        const QRgb wanted = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == wanted ? 1 : 0;
        return count;
    }

    std::string FormatState() { return keyboard().formatStateLine.GetText(); }

    RecordingFunctor back;
    CKeyboardItemPortIP port{197, &back};
};

TEST_F(KeyboardViewTest, ThePortKeyboardShowsItsTitleFormatAndOnlyDigits)
{
    OpenPort("3842");
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
    EXPECT_EQ(view->GetHeader().GetTitle().GetText(), "IP Port");
    EXPECT_EQ(keyboard().promptLine.GetText(), "format: a 2 byte value");
    EXPECT_TRUE(keyboard().promptLine.IsWindowVisible());
    EXPECT_EQ(FormatState(), "Correct format");
    EXPECT_GT(CountColour(keyboard().formatStateLine, RGB(50, 127, 0)), 20);
    EXPECT_EQ(CountColour(keyboard().formatStateLine, RGB(255, 45, 0)), 0);

    // The current port, selected, so that the first digit replaces it.
    EXPECT_EQ(EditorText(), "3842");
    EXPECT_EQ(Editor()->selectedText(), "3842");

    // The labels of the visible keys are joined across all three key sets in order. A result of
    // "1234567890" therefore means the digit keys are the only visible character keys, and they
    // appear in that order.
    std::string shown;
    for (CUIKeySet* keys : {&keyboard().letterKeys, &keyboard().specialKeys, &keyboard().digitKeys})
        for (int i = 0; i < keys->GetCount(); ++i)
            if (keys->GetKey(i).IsWindowVisible())
                shown += keys->GetKey(i).GetText();
    EXPECT_EQ(shown, "1234567890");
    EXPECT_FALSE(keyboard().capsKey.IsWindowVisible());
    EXPECT_TRUE(keyboard().cursorKeys.GetKey(CursorBackspaceKey).IsWindowVisible());
    EXPECT_TRUE(keyboard().doneButton.IsWindowVisible());
    EXPECT_TRUE(keyboard().cancelButton.IsWindowVisible());
    EXPECT_FALSE(keyboard().helpButton.IsWindowVisible());
    EXPECT_FALSE(keyboard().numericToggle.IsWindowVisible());

    // Letters and digits are switched by the item alone on this screen.
    view->SendMessage(WM_COMMAND, keyboard().numericToggle.GetControlId(), 0);
    EXPECT_TRUE(view->IsNumericMode());
    // After the toggle, index 10 of the letter keys is hidden.
    EXPECT_FALSE(keyboard().letterKeys.GetKey(10).IsWindowVisible());

    // The screenshot is saved under this name for inspection; nothing is asserted about the image.
    SaveShot(view->GetWidget()->grab().toImage(), "keyboard-ip-port");
}

TEST_F(KeyboardViewTest, TypingAValidPortAndDoneStoresItBeforeReturning)
{
    OpenPort("3842");
    // The first digit replaces the selected "3842", so the editor ends with exactly the four typed
    // digits.
    ClickDigits("8080");
    EXPECT_EQ(EditorText(), "8080");
    EXPECT_EQ(FormatState(), "Correct format");
    ClickAndWait(keyboard().doneButton);
    // The functor already saw "8080" when Open ran, so the value was stored before the view
    // returned.
    EXPECT_EQ(back.values, std::vector<std::string>{"8080"});
    EXPECT_EQ(port.GetValue(), "8080");
}

TEST_F(KeyboardViewTest, AnInvalidPortShowsIncorrectFormatAndDoneWritesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> type;
        std::string shown;
    };
    // The cases give a value above what the prompt's 2 bytes can hold, a zero, an empty editor
    // (backspace removes the selected text), and letters typed on a physical keyboard. Letters
    // reach the editor even though no letter keys are shown, and they still fail the format check.
    const std::vector<Case> cases = {
        {"70000", [&] { ClickDigits("70000"); }, "70000"},
        {"0", [&] { ClickDigits("0"); }, "0"},
        {"nothing", [&] { ClickAndWait(keyboard().cursorKeys.GetKey(CursorBackspaceKey)); }, ""},
        {"12ab typed on a keyboard",
         [&]
         {
             // Key events go to the focused widget, so the loop waits until the editor has the
             // focus.
             ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::focusWidget() == Editor(); }));
             QWidget* focused = Editor();
             for (const char* c : {"1", "2", "a", "b"})
                 TypeKey(focused, c[0] >= 'a' ? Qt::Key_A + (c[0] - 'a') : Qt::Key_0 + (c[0] - '0'), c);
         },
         "12ab"},
    };
    for (const Case& c : cases)
    {
        // Clearing the recorded values lets each case check only its own return.
        back.values.clear();
        OpenPort("3842");
        c.type();
        EXPECT_EQ(EditorText(), c.shown) << c.what;
        EXPECT_EQ(FormatState(), "Incorrect format") << c.what;
        EXPECT_GT(CountColour(keyboard().formatStateLine, RGB(255, 45, 0)), 20) << c.what;
        EXPECT_EQ(CountColour(keyboard().formatStateLine, RGB(50, 127, 0)), 0) << c.what;
        ClickAndWait(keyboard().doneButton);
        // Nothing accepted: the item is empty when its owner reads it again.
        EXPECT_EQ(back.values, std::vector<std::string>{""}) << c.what;
    }
}

TEST_F(KeyboardViewTest, CancelDropsWhatWasTyped)
{
    OpenPort("3842");
    ClickDigits("9");
    ClickAndWait(keyboard().cancelButton);
    // After Cancel, the owner reads an empty value and the port reports no value at all.
    EXPECT_EQ(back.values, std::vector<std::string>{""});
    EXPECT_FALSE(port.HasValue());
}

TEST_F(KeyboardViewTest, InputHookOpensErrorTwentyOnlyForAClearFlagAndNoticesNotSuppressed)
{
    RecordingErrorView errorView;
    CHookItem hooked;
    CLetterItem plain;
    struct Case
    {
        const char* name;
        CKeyboardItemBase* item;
        BYTE flag;
        bool suppressed;
        bool opensError;
    };
    const Case cases[] = {
        {"flag clear", &hooked, 0, false, true},
        {"flag clear, notices suppressed", &hooked, 0, true, false},
        {"flag set", &hooked, 1, false, false},
        {"item without the hook", &plain, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Flag 0 starts at 7, which differs from both case bytes 0 and 1. A write by the hook
        // therefore shows, and an untouched flag stays 7.
        InstrumentCommonDataManager.SetFlag(7, 0);
        SuppressNoticesFlag.Set(c.suppressed);
        errorView.codes.clear();
        KeyboardViewFunctor.OpenWith(*c.item);
        // OnInput takes a pointer to the byte, so a local copy is passed.
        BYTE message = c.flag;
        view->OnInput(&message);
        // Error 20 is expected only in the first case: the hooked item, a clear byte, and notices
        // not suppressed.
        EXPECT_EQ(errorView.codes, c.opensError ? std::vector<int>{20} : std::vector<int>{});
        // The hooked item stores the byte even when notices are suppressed or no error view opens.
        EXPECT_EQ(InstrumentCommonDataManager.GetFlag(0), c.item == &hooked ? c.flag : 7)
            << "only the hook stores the flag";
    }
    // Both settings are global, so they are reset here to keep the next test from inheriting them.
    SuppressNoticesFlag.Set(false);
    InstrumentCommonDataManager.SetFlag(0, 0);
}

TEST_F(KeyboardViewTest, DeadKeysComposeTheLettersOfTheCodePage)
{
    CLetterItem item;
    struct Case
    {
        const char* accent;
        const char* letter;
        const char* typed;
    };
    // Each case clicks an accent and then a letter. The "^Y" and "~b" pairs have no composed
    // letter, so both characters are typed as they are.
    const Case cases[] = {
        {"\xB4", "e", "\xE9"}, {"\xB4", "Y", "\xDD"}, {"`", "a", "\xE0"}, {"\xA8", "u", "\xFC"},
        {"\xA8", "y", "\xFF"}, {"^", "E", "\xCA"},    {"^", "Y", "^Y"},   {"~", "n", "\xF1"},
        {"~", "N", "\xD1"},    {"~", "b", "~b"},
    };
    for (const Case& c : cases)
    {
        // Reopening with an item that has no value starts the editor empty for each case.
        KeyboardViewFunctor.OpenWith(item);
        EXPECT_EQ(EditorText(), "");
        ClickAndWait(KeyLabelled(keyboard().specialKeys, c.accent));
        // The pending dead key holds the accent byte until a letter settles it; afterwards it
        // returns to 0.
        EXPECT_EQ(view->GetPendingDeadKey(), c.accent[0]);
        EXPECT_EQ(EditorText(), "") << "an accent alone types nothing";
        const char letter = c.letter[0];
        const bool upper = letter >= 'A' && letter <= 'Z';
        // Caps is never switched back off here, because the next OpenWith clears it, as a later
        // test checks.
        if (upper)
            ClickAndWait(keyboard().capsKey);
        // Letter keys are looked up by their capital label: 'e' looks for "E", while the typed
        // case comes from caps.
        std::string label(1, upper ? letter : char(letter - 'a' + 'A'));
        ClickAndWait(KeyLabelled(keyboard().letterKeys, label));
        EXPECT_EQ(EditorText(), c.typed) << c.accent << c.letter;
        EXPECT_EQ(view->GetPendingDeadKey(), 0);
    }

    // A second accent replaces the first.
    KeyboardViewFunctor.OpenWith(item);
    ClickAndWait(KeyLabelled(keyboard().specialKeys, "`"));
    ClickAndWait(KeyLabelled(keyboard().specialKeys, "\xB4"));
    ClickAndWait(KeyLabelled(keyboard().letterKeys, "E"));
    EXPECT_EQ(EditorText(), "\xE9");
}

// An accent held from the screen goes with the next key typed on a physical keyboard, or is
// dropped there: it never waits for a later letter typed elsewhere.
TEST_F(KeyboardViewTest, AnAccentHeldOnScreenIsSettledByThePhysicalKeyAfterIt)
{
    CLetterItem item;
    struct Case
    {
        int key; // 0: no physical key
        const char* text;
        const char* typed; // after the on-screen A that follows
    };
    // Letters that compose with the held accent take it, and the on-screen A then types plainly.
    // For "x" and "1" the accent is dropped rather than typed, unlike the on-screen "~b".
    // Backspace and Left drop it without changing the empty editor. With no physical key, the
    // accent waits and composes with the on-screen A.
    const Case cases[] = {
        {Qt::Key_O, "o",
         "\xF6"
         "a"},
        {Qt::Key_U, "U",
         "\xDC"
         "a"},
        {Qt::Key_X, "x", "xa"},
        {Qt::Key_1, "1", "1a"},
        {Qt::Key_Backspace, "\b", "a"},
        {Qt::Key_Left, "", "a"},
        {0, "", "\xE4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        KeyboardViewFunctor.OpenWith(item);
        // Physical key events go to the focused widget, so the test waits for the editor to take
        // the focus.
        ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::focusWidget() == Editor(); }));
        ClickAndWait(KeyLabelled(keyboard().specialKeys, "\xA8"));
        if (c.key != 0)
        {
            TypeKey(Editor(), c.key, QString::fromLatin1(c.text));
            // Every physical key tried, including Left and Backspace, settles the pending accent.
            EXPECT_EQ(view->GetPendingDeadKey(), 0);
        }
        // A screenshot is saved for this one case only.
        if (c.key == Qt::Key_O)
            SaveShot(view->GetWidget()->grab().toImage(), "keyboard-accent-on-a-physical-letter");
        ClickAndWait(KeyLabelled(keyboard().letterKeys, "A"));
        EXPECT_EQ(EditorText(), c.typed);
    }
}

TEST_F(KeyboardViewTest, KeysTypeWhatTheyShowInEitherCase)
{
    CLetterItem item;
    item.SetValue("x");
    KeyboardViewFunctor.OpenWith(item);
    // Keys are found by their label, which need not be what they show: with caps off, "Q" shows
    // "q" and "_" shows "-".
    CUICharacter& q = KeyLabelled(keyboard().letterKeys, "Q");
    CUICharacter& underscore = KeyLabelled(keyboard().letterKeys, "_");
    CUICharacter& cCedilla = KeyLabelled(keyboard().specialKeys, "\xC7");
    EXPECT_EQ(q.GetText(), "q");
    EXPECT_EQ(underscore.GetText(), "-");
    EXPECT_EQ(cCedilla.GetText(), "\xE7");
    EXPECT_EQ(keyboard().capsKey.GetText(), "caps");
    ClickAndWait(q);
    ClickAndWait(underscore);
    ClickAndWait(cCedilla);
    ClickAndWait(keyboard().capsKey);
    EXPECT_TRUE(view->IsCapsLock());
    EXPECT_EQ(q.GetText(), "Q");
    EXPECT_EQ(underscore.GetText(), "_");
    // The "@" key shows the same text with caps on.
    EXPECT_EQ(KeyLabelled(keyboard().specialKeys, "@").GetText(), "@");
    ClickAndWait(q);
    ClickAndWait(underscore);
    ClickAndWait(cCedilla);
    // The "1" key sits among the letter keys and types the same character with caps on or off.
    ClickAndWait(KeyLabelled(keyboard().letterKeys, "1"));
    // The expected text is the three keys clicked before caps, then the same three clicked after,
    // then the "1".
    EXPECT_EQ(EditorText(), "q-\xE7Q_\xC7"
                            "1");
    // Keys never take the focus from the editor.
    EXPECT_EQ(QApplication::focusWidget(), Editor());

    // Caps is off at the next opening, whatever this one ended in.
    ClickAndWait(keyboard().cancelButton);
    EXPECT_EQ(item.cancelled, 1);
    // Caps is switched on after the view has been left, so the next opening has to clear it.
    ClickAndWait(keyboard().capsKey);
    KeyboardViewFunctor.OpenWith(item);
    EXPECT_FALSE(view->IsCapsLock());
    EXPECT_EQ(q.GetText(), "q");
    // The editor starts again from the item's "x"; nothing typed in the earlier opening is kept.
    EXPECT_EQ(EditorText(), "x");
}

TEST_F(KeyboardViewTest, PhysicalKeysReachTheEditorButEnterAndEscapeDoNothing)
{
    CLetterItem item;
    item.SetValue("ab");
    KeyboardViewFunctor.OpenWith(item);
    // The window becomes active, and the editor takes the focus, when the events say so.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::focusWidget() == Editor(); }));
    QWidget* focused = Editor();
    // The editor runs through these steps. End and "c" give "abc", Left puts the cursor before
    // "c", Backspace removes "b", and "é" goes in as one byte before "c".
    TypeKey(focused, Qt::Key_End);
    TypeKey(focused, Qt::Key_C, "c");
    TypeKey(focused, Qt::Key_Left);
    TypeKey(focused, Qt::Key_Backspace, "\b");
    TypeKey(focused, Qt::Key_E, QString::fromUtf8("é"));
    // A character Windows-1252 cannot hold is refused, not stored as "?".
    TypeKey(focused, Qt::Key_Y, QString::fromUtf8("Ŷ"));
    TypeKey(focused, Qt::Key_Return, "\r");
    TypeKey(focused, Qt::Key_Escape, "\x1b");
    // Posted events are processed so that any deferred Done or Cancel would have run before the
    // checks.
    ProcessPostedEvents();
    EXPECT_EQ(EditorText(), "a\xE9"
                            "c");
    EXPECT_EQ(item.done, 0);
    EXPECT_EQ(item.cancelled, 0);
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());

    ClickAndWait(keyboard().doneButton);
    // Only the Done button finishes the item; it then holds the edited text.
    EXPECT_EQ(item.done, 1);
    EXPECT_EQ(item.GetValue(), "a\xE9"
                               "c");
}

TEST_F(KeyboardViewTest, TheKeyboardFillsThe800x600Screen)
{
    CLetterItem item;
    KeyboardViewFunctor.OpenWith(item);
    const QImage shot = view->GetWidget()->grab().toImage();
    SaveShot(shot, "keyboard-letters");
    ASSERT_EQ(shot.width(), 800);
    ASSERT_EQ(shot.height(), 600);

    // Each part's outermost pixels are its frame; the pixels just outside are not.
    auto expectFramed = [&](const char* what, RECT r, QRgb frame)
    {
        // Each side is tested at its middle.
        const int midX = (r.left + r.right) / 2;
        const int midY = (r.top + r.bottom) / 2;
        // Right and bottom are exclusive, so the frame's last pixels are at right - 1 and bottom -
        // 1.
        EXPECT_EQ(shot.pixel(int(r.left), midY), frame) << what << " left";
        EXPECT_EQ(shot.pixel(int(r.right) - 1, midY), frame) << what << " right";
        EXPECT_EQ(shot.pixel(midX, int(r.top)), frame) << what << " top";
        EXPECT_EQ(shot.pixel(midX, int(r.bottom) - 1), frame) << what << " bottom";
        // The pixel just outside each side must differ, which pins the frame exactly to the
        // rectangle rather than to anything larger.
        EXPECT_NE(shot.pixel(int(r.left) - 1, midY), frame) << what << " outside left";
        EXPECT_NE(shot.pixel(int(r.right), midY), frame) << what << " outside right";
        EXPECT_NE(shot.pixel(midX, int(r.top) - 1), frame) << what << " outside top";
        EXPECT_NE(shot.pixel(midX, int(r.bottom)), frame) << what << " outside bottom";
    };
    const QRgb black = qRgb(0, 0, 0);
    expectFramed("editor", RECT{170, 122, 630, 170}, qRgb(128, 128, 128));
    // Letter keys 53 x 61 from (35, 212), each two pixels inside its cell.
    expectFramed("key 1", RECT{37, 214, 86, 271}, black);
    expectFramed("key Q", RECT{37, 275, 86, 332}, black);
    // Key "/" is column 9 and row 2 of the grid, so its rectangle is key 1's moved by 9 × 53
    // across and 2 × 61 down.
    expectFramed("key /", RECT{37 + 9 * 53, 214 + 2 * 61, 86 + 9 * 53, 271 + 2 * 61}, black);
    // Caps spans two cells: 139 - 37 = 102 = 2 × 53 - 4.
    expectFramed("caps", RECT{37, 458, 139, 515}, black);
    // Space starts at the third column (35 + 2 × 53 + 2 = 143) and spans three cells: 298 - 143 =
    // 155 = 3 × 53 - 4.
    expectFramed("space", RECT{143, 458, 298, 515}, black);
    expectFramed("key +", RECT{37 + 9 * 53, 458, 86 + 9 * 53, 515}, black);
    expectFramed("left arrow", RECT{583, 214, 671, 287}, black);
    expectFramed("right arrow", RECT{675, 214, 763, 287}, black);
    expectFramed("backspace", RECT{583, 291, 763, 364}, black);
    expectFramed("cancel", RECT{130, 528, 290, 592}, black);
    expectFramed("done", RECT{510, 528, 670, 592}, black);

    // The layout values the view reports must match the drawn positions checked above.
    EXPECT_EQ(KeyLabelled(keyboard().letterKeys, "Q").GetRect().left, 37);
    EXPECT_EQ(keyboard().editorRect.left, 170);
}
} // namespace
