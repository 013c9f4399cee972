// The on-screen keyboard's pieces: entry items, case conversion, key sets, key tables, and the
// panel's entry modes driven through a small host view.
#include "foundation/InstrumentIdentity.h"
#include "platform/MessageBox.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "ui/KeyBoard.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Opens nothing: records what the item held when it was asked to return.
class RecordingFunctor : public CViewFunctor
{
public:
    // Records the item's value at the moment Open runs, or "?" when no item is bound. This shows
    // whether the item stored its text before handing control back.
    void Open() override { values.push_back(item ? item->GetValue() : std::string("?")); }

    CKeyboardItemBase* item = nullptr;
    std::vector<std::string> values;
};

TEST(KeyboardItemTest, APortIsOneToFiveDigitsFromOneTo65535)
{
    CKeyboardItemPortIP port(197, nullptr);
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Leading zeros pass up to five characters ("080", "00001"). Six characters fail even when the
    // value is in range, an all-zero string fails as 0, and signs, blanks, letters and a non-ASCII
    // byte all fail.
    for (const Case& c : {Case{"3842", true},
                          Case{"1", true},
                          Case{"65535", true},
                          Case{"080", true},
                          Case{"00001", true},
                          Case{"1023", true},
                          Case{"", false},
                          Case{"0", false},
                          Case{"00000", false},
                          Case{"65536", false},
                          Case{"70000", false},
                          Case{"99999", false},
                          Case{"123456", false},
                          Case{"000080", false},
                          Case{"-1", false},
                          Case{"+80", false},
                          Case{" 80", false},
                          Case{"80 ", false},
                          Case{"12ab", false},
                          Case{"abc", false},
                          Case{"8.0", false},
                          Case{"\xB9"
                               "2",
                               false}})
        EXPECT_EQ(port.IsValid(c.text), c.valid) << '"' << c.text << '"';
}

TEST(KeyboardItemTest, AnAddressIsWhatTheSocketLibraryReadsButNotAllOnes)
{
    CKeyboardItemAddressIP address(196, nullptr);
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Short dotted forms such as "1.2.3" and "10.1" pass. A trailing blank, an octet above 255 and
    // the all-ones address fail.
    for (const Case& c :
         {Case{"", false}, Case{"255.255.255.255", false}, Case{"a.b.c.d", false}, Case{"192.168.0.1", true},
          Case{"1.2.3", true}, Case{"10.1", true}, Case{"192.168.0.1 ", false}, Case{"192.168.0.256", false}})
        EXPECT_EQ(address.IsValid(c.text), c.valid) << '"' << c.text << '"';
}

TEST(KeyboardItemTest, ItemsNameTheirPromptAndTheirProperties)
{
    const CInstrumentLanguageDefault english;
    CKeyboardItemPortIP port(197, nullptr);
    CKeyboardItemAddressIP address(196, nullptr);
    EXPECT_EQ(port.GetPrompt(english, 1), "format: a 2 byte value");
    EXPECT_EQ(address.GetPrompt(english, 0), "format: byte1.byte2.byte3.byte4");
    EXPECT_EQ(port.GetTitleTextId(), 197);
    EXPECT_EQ(port.GetHelp(), nullptr);

    auto properties = [](CKeyboardItemBase& item)
    {
        // Sixteen properties packed into a string in this fixed order. Both IP items start numeric
        // and show the format state, and only the address item uses the dot key, at index 3.
        const bool all[16] = {item.OpensEmpty(),       item.UsesSlashKey(),    item.UsesColonKey(),
                              item.UsesDotKey(),       item.StartsNumeric(),   item.UsesDecimalKey(),
                              item.IsPassword(),       item.TogglesNumeric(),  item.UsesPunctuationKeys(),
                              item.ShowsFormatState(), item.NeedsValidEntry(), item.UsesInputHook(),
                              item.UsesNextBack(),     item.IsCodeEntry(),     item.UsesLiteration(),
                              item.IsSplitEntry()};
        std::string on;
        for (const bool p : all)
            on += p ? '1' : '0';
        return on;
    };
    EXPECT_EQ(properties(port), "0000100001000000");
    EXPECT_EQ(properties(address), "0001100001000000");
}

TEST(KeyboardItemTest, AnIpItemStoresBeforeItReturnsAndEmptiesItselfWhenNothingIsAccepted)
{
    RecordingFunctor back;
    CKeyboardItemPortIP port(197, &back);
    back.item = &port;
    port.SetValue("3842");
    EXPECT_TRUE(port.HasValue());

    // The keyboard stores the text first, then the item returns: the owner reads the new text.
    port.SetValue("8080");
    port.OnDone();
    port.OnCancel();
    EXPECT_EQ(back.values, (std::vector<std::string>{"8080", ""}));
    EXPECT_FALSE(port.HasValue());
}

TEST(KeyboardCaseTest, LettersChangeCaseAndEverythingElseStays)
{
    struct Case
    {
        char c;
        char upper;
        char lower;
    };
    // Each case gives a character and what upper and lower conversion make of it. Digits, symbols
    // and characters outside the converted set come back unchanged both ways.
    for (const Case& c :
         {Case{'a', 'A', 'a'}, Case{'Z', 'Z', 'z'}, Case{'\xE4', '\xC4', '\xE4'},
          Case{'\xC4', '\xC4', '\xE4'}, Case{'\xF8', '\xD8', '\xF8'}, Case{'\xE7', '\xC7', '\xE7'},
          Case{'\xC5', '\xC5', '\xE5'}, Case{'\xE6', '\xC6', '\xE6'}, Case{'\xFC', '\xDC', '\xFC'},
          Case{'\xD6', '\xD6', '\xF6'}, Case{'\xDF', '\xDF', '\xDF'}, Case{'_', '_', '_'},
          Case{'\xE9', '\xE9', '\xE9'}, Case{'\xB4', '\xB4', '\xB4'}, Case{'5', '5', '5'},
          Case{'@', '@', '@'}})
    {
        char upper = c.c;
        ConvertCharCase(upper, true);
        char lower = c.c;
        ConvertCharCase(lower, false);
        EXPECT_EQ(upper, c.upper) << int(static_cast<unsigned char>(c.c));
        EXPECT_EQ(lower, c.lower) << int(static_cast<unsigned char>(c.c));
    }
    // A key types what it shows: the underscore key shows and types "-" with caps off.
    EXPECT_EQ(KeyCharacterForCase('_', false), '-');
    EXPECT_EQ(KeyCharacterForCase('_', true), '_');
    // Letters follow the caps state the same way, so the 'Q' key types 'q' with caps off.
    EXPECT_EQ(KeyCharacterForCase('Q', false), 'q');
}

TEST(KeyboardTablesTest, LetterLayoutsAreTheFiveArrangementsWithTheSpaceBarAtKey40)
{
    struct Layout
    {
        eKeyboardLayoutType type;
        const char* keys;
    };
    // Each string lists the 46 letter-key labels in table order. The blank at index 40 stands for
    // the space bar, whose label is empty.
    for (const Layout& l :
         {Layout{KEYBOARD_LAYOUT_QWERTY, "1234567890QWERTYUIOPASDFGHJKL/=ZXCVBNM,. ():_+"},
          Layout{KEYBOARD_LAYOUT_AZERTY, "1234567890AZERTYUIOPQSDFGHJKLM=WXCVBN,.: ()_+/"},
          Layout{KEYBOARD_LAYOUT_QWERTZ, "1234567890QWERTZUIOPASDFGHJKL/=YXCVBNM,. ():_+"},
          Layout{KEYBOARD_LAYOUT_DVORAK, "7531902468:,.PYFGCRLAOEUIDHTNS=QJKXBMWVZ ()_+/"},
          Layout{KEYBOARD_LAYOUT_BLICKENSDERFER, "1234567890=ZXKGBVQJ)/PWFULCMY(DHIATENSOR ,.:_+"}})
    {
        const CUIKeyRecord* table = LetterTableOfLayout(l.type);
        std::string labels;
        std::string typed;
        for (int i = 0; i < LetterKeyCount; ++i)
        {
            labels += table[i].label.empty() ? std::string(" ") : table[i].label;
            typed += table[i].character;
            // Labels and typed characters are matched against the same string, so each letter key
            // types exactly what it shows, always as WM_CHAR and never as a virtual key.
            EXPECT_EQ(table[i].message, UINT(WM_CHAR));
            EXPECT_FALSE(table[i].virtualKey);
        }
        EXPECT_EQ(labels, l.keys) << l.type;
        EXPECT_EQ(typed, l.keys) << l.type;
        EXPECT_TRUE(table[LetterSpaceKey].label.empty());
    }
    // Layout numbers outside the five arrangements get a table in which every key reads "?".
    for (const int layout : {5, 6, -1})
        for (int i = 0; i < LetterKeyCount; ++i)
            EXPECT_EQ(LetterTableOfLayout(layout)[i].label, "?") << layout;
}

TEST(KeyboardTablesTest, DigitCursorAndSpecialKeys)
{
    std::string digits;
    for (const CUIKeyRecord& key : DigitKeys)
        digits += key.label + "|";
    // The digit pad in table order, with one entry whose label is empty. The space key types a
    // blank, and AM and PM type 'A' and 'P'.
    EXPECT_EQ(digits, "1|2|3|-|4|5|6|+|7|8|9|,|0|.|=||:|/|AM|PM|");
    EXPECT_EQ(DigitKeys[DigitSpaceKey].character, ' ');
    EXPECT_EQ(DigitKeys[DIGIT_KEY_AM].character, 'A');
    EXPECT_EQ(DigitKeys[DIGIT_KEY_PM].character, 'P');

    // The first cursor key is a virtual key and the second is sent as WM_KEYDOWN, while the third
    // sends the backspace character as WM_CHAR.
    EXPECT_EQ(CursorKeys[0].character, char(VK_LEFT));
    EXPECT_TRUE(CursorKeys[0].virtualKey);
    EXPECT_EQ(CursorKeys[1].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(CursorKeys[2].character, '\b');
    EXPECT_EQ(CursorKeys[2].message, UINT(WM_CHAR));

    std::string dead;
    for (const CUIKeyRecord& key : SpecialKeys)
        dead += key.message == WM_DEADCHAR ? '1' : '0';
    // Special keys 2 to 6 send WM_DEADCHAR, so they wait for the next key. The others type
    // directly.
    EXPECT_EQ(dead, "001111100000000");
    EXPECT_EQ(SpecialKeys[SPECIAL_KEY_ACUTE].character, '\xB4');
    EXPECT_EQ(SpecialKeys[SPECIAL_KEY_DIAERESIS].character, '\xA8');
    EXPECT_EQ(SpecialKeys[SPECIAL_KEY_U_UMLAUT].label, "\xDC");
}

TEST(KeyboardTablesTest, EachLanguageGetsItsSpecialKeys)
{
    using V = std::vector<eKeyboardLayoutSpecialKeys>;
    auto keys = [](std::initializer_list<int> numbers)
    {
        V result;
        for (const int n : numbers)
            result.push_back(eKeyboardLayoutSpecialKeys(n));
        return result;
    };
    struct Case
    {
        eInstrumentLanguage language;
        V typeZero;
        V typeOne;
    };
    // Type 1 never holds key 0 and always has two keys fewer than type 0. JP and CH have only key
    // 0 on type 0 and nothing on type 1.
    for (const Case& c : {Case{EN, keys({0, 1, 2, 3, 4, 5, 6, 8}), keys({1, 2, 3, 4, 5, 6})},
                          Case{FR, keys({0, 1, 2, 3, 4, 5, 6, 8}), keys({1, 2, 3, 4, 5, 8})},
                          Case{SP, keys({0, 1, 2, 3, 4, 5, 6, 8}), keys({1, 2, 3, 5, 6, 8})},
                          Case{DK, keys({0, 1, 4, 5, 6, 9, 10, 11}), keys({1, 4, 5, 9, 10, 11})},
                          Case{SE, keys({0, 1, 4, 5, 6, 11, 12, 13}), keys({1, 4, 5, 11, 12, 13})},
                          Case{DE, keys({0, 1, 2, 3, 4, 5, 6, 7}), keys({1, 2, 3, 4, 5, 7})},
                          Case{JP, keys({0}), V{}}, Case{CH, keys({0}), V{}}})
    {
        EXPECT_EQ(GetSpecialKeysOfLanguage(c.language, 0), c.typeZero) << c.language;
        EXPECT_EQ(GetSpecialKeysOfLanguage(c.language, 1), c.typeOne) << c.language;
    }
}

// A key-set host: a plain parent window.
class KeySetTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        SetAsTheMainWindowDoes();
        ASSERT_TRUE(parent.Create(nullptr, "keys", 0, RECT{0, 0, 400, 200}, nullptr, 0));
    }
    CWnd parent;
};

TEST_F(KeySetTest, KeysTakeConsecutiveIdsAndRelabelOnlyWithATableOfTheirCount)
{
    CUIKeySet keys;
    // Seeds the control-id counter, so the 46 keys get ids 700 to 745 in table order. FindById
    // then returns null just outside that range.
    SetNextControlId(700);
    keys.Create(&parent, LetterLayouts[KEYBOARD_LAYOUT_QWERTY].data(), LetterKeyCount);
    ASSERT_EQ(keys.GetCount(), LetterKeyCount);
    EXPECT_EQ(keys.GetKey(0).GetControlId(), 700u);
    EXPECT_EQ(keys.GetKey(45).GetControlId(), 745u);
    EXPECT_EQ(keys.FindById(710), &keys.GetKey(10));
    EXPECT_EQ(keys.FindById(699), nullptr);
    EXPECT_EQ(keys.FindById(746), nullptr);
    EXPECT_EQ(keys.GetKey(10).GetText(), "Q");

    // A table whose count differs from the set's is refused, and the caption and record stay as
    // they were. A table of the same count replaces both.
    EXPECT_FALSE(keys.Relabel(LetterKeysScreenTypeOne.data(), LetterKeyCountScreenTypeOne));
    EXPECT_EQ(keys.GetKey(10).GetText(), "Q");
    EXPECT_EQ(keys.GetKey(10).record, &LetterLayouts[KEYBOARD_LAYOUT_QWERTY][10]);
    EXPECT_TRUE(keys.Relabel(LetterLayouts[KEYBOARD_LAYOUT_AZERTY].data(), LetterKeyCount));
    EXPECT_EQ(keys.GetKey(10).GetText(), "A");
    EXPECT_EQ(keys.GetKey(10).record->character, 'A');
}

TEST_F(KeySetTest, CapsRelabelsOnlyLetters)
{
    CUIKeySet letters;
    CUIKeySet special;
    CUIKeySet cursor;
    letters.Create(&parent, LetterLayouts[KEYBOARD_LAYOUT_QWERTY].data(), LetterKeyCount);
    special.Create(&parent, SpecialKeys.data(), SpecialKeyCount);
    cursor.Create(&parent, CursorKeys.data(), CursorKeyCount);
    struct Case
    {
        CUIKeySet* set;
        int key;
        const char* capsOff;
        const char* capsOn;
    };
    // With caps off the underscore key shows "-", and letter-like special keys switch case with
    // the letters. Digits, symbols, cursor arrows and uncased special keys keep their captions.
    const Case cases[] = {
        {&letters, 10, "q", "Q"},       {&letters, 44, "-", "_"},   {&special, 10, "\xF8", "\xD8"},
        {&special, 12, "\xE4", "\xC4"}, {&special, 0, "@", "@"},    {&special, 7, "\xDF", "\xDF"},
        {&special, 2, "\xB4", "\xB4"},  {&letters, 0, "1", "1"},    {&letters, 29, "/", "/"},
        {&cursor, 0, "<--", "<--"},     {&cursor, 1, "-->", "-->"},
    };
    // Off, on, then off again checks that turning caps off brings the first captions back.
    for (const bool caps : {false, true, false})
    {
        letters.RelabelForCase(caps);
        special.RelabelForCase(caps);
        cursor.RelabelForCase(caps);
        for (const Case& c : cases)
            EXPECT_EQ(c.set->GetKey(c.key).GetText(), caps ? c.capsOn : c.capsOff)
                << c.key << " caps " << caps;
    }
}

TEST_F(KeySetTest, AnEditorWithoutItsWindowsReportsTheirIdsAndGoesOn)
{
    std::vector<std::string> shown;
    // Swaps in a message box handler that records each text and answers IDOK. It is put back right
    // after Create, so later tests get the usual one.
    const auto previous = SetMessageBoxHandler(
        [&shown](const std::string& text, UINT)
        {
            shown.push_back(text);
            return IDOK;
        });
    SetNextControlId(800);
    CUIKeyBoardEditor editor;
    // Without a parent, neither window can be made. Each failure is reported with its id, both ids
    // are used up, and the editor keeps the second, 801.
    editor.Create(nullptr, nullptr);
    SetMessageBoxHandler(previous);
    const std::vector<std::string> expected = {"Could not create or load ID = 800, ErrorCode = 1400",
                                               "Could not create or load ID = 801, ErrorCode = 1400"};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(editor.controlId, 801);
    // SetRect and Show still run on the editor whose windows were never made, and the widgets stay
    // null.
    editor.SetRect(RECT{0, 0, 100, 30});
    editor.Show(true);
    EXPECT_EQ(editor.edit.GetWidget(), nullptr);
    EXPECT_EQ(editor.frame.GetWidget(), nullptr);

    // With a parent, the edit box lies two pixels inside its frame.
    CUIKeyBoardEditor placed;
    placed.Create(&parent, nullptr);
    placed.SetRect(RECT{10, 20, 110, 60});
    const QRect frame = placed.frame.GetWidget()->geometry();
    const QRect box = placed.edit.GetWidget()->geometry();
    // The edit box is inset two pixels on every side: the 100 x 40 frame at (10, 20) holds a 96 x
    // 36 box at (12, 22).
    EXPECT_EQ(frame, QRect(10, 20, 100, 40));
    EXPECT_EQ(box, QRect(12, 22, 96, 36));
}

// A test item whose properties are set by the test.
class CTestItem : public CKeyboardItemBase
{
public:
    // Every property the tests read starts false, so each case turns on only the ones it needs.
    // done counts the OnDone calls.
    CTestItem() : CKeyboardItemBase(0) {}
    void OnDone() override { ++done; }
    bool StartsNumeric() override { return numeric; }
    bool UsesDecimalKey() override { return decimal; }
    bool UsesColonKey() override { return colon; }
    bool UsesSlashKey() override { return slash; }
    bool UsesDotKey() override { return dot; }
    bool UsesPunctuationKeys() override { return punctuation; }
    bool IsPassword() override { return password; }
    bool IsCodeEntry() override { return code; }
    bool IsSplitEntry() override { return split; }
    bool UsesNextBack() override { return nextBack; }
    bool ShowsFormatState() override { return formatState; }

    int done = 0;
    bool numeric = false;
    bool decimal = false;
    bool colon = false;
    bool slash = false;
    bool dot = false;
    bool punctuation = false;
    bool password = false;
    bool code = false;
    bool split = false;
    bool nextBack = false;
    bool formatState = false;
};

// A view that holds only the panel, laid out on the 800 x 600 grid.
class CPanelView : public CInstrumentViewInterface
{
public:
    explicit CPanelView(CInstrumentBase* host)
        : CInstrumentViewInterface(host, &COpticsModuleDummy::Instance(), nullptr, "Panel")
    {
    }
    // Destroys the window only if one was made, before the keyboard member is destroyed along with
    // the view.
    ~CPanelView() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    // The keyboard is laid out each time the view is, after the base layout has run.
    void Layout(const RECT& rect) override
    {
        CInstrumentViewInterface::Layout(rect);
        keyboard.Layout();
    }
    CUIKeyBoard keyboard;

protected:
    int OnCreate(CREATESTRUCT* cs) override
    {
        // The keyboard is created after the base OnCreate, when this view's own window already
        // exists.
        const int result = CInstrumentViewInterface::OnCreate(cs);
        keyboard.Create(this);
        return result;
    }
};

class KeyboardPanelTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        SetAsTheMainWindowDoes();
        savedDateFormat = DateFormatSetting.Get();
        ASSERT_TRUE(parent.Create(nullptr, "panel", 0, RECT{0, 0, 800, 600}, nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        // Builds the chain parent, host, view, with the view's window made hidden and then shown,
        // because the tests read key visibility. The date format is saved first, since several
        // cases change it.
        host = std::make_unique<CInstrumentBase>(nullptr, RECT{0, 0, 800, 600}, &parent);
        view = std::make_unique<CPanelView>(host.get());
        view->CreateHiddenWindow();
        view->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The view goes first, so its windows are gone before the host and parent. Then the saved
        // date format is restored.
        view.reset();
        DateFormatSetting.Set(eInstrumentDateFormat(savedDateFormat));
    }

    void Open(CTestItem& item)
    {
        keyboard().OpenItem(&item);
        // Numeric mode follows the item's StartsNumeric and is set right after the item is opened.
        keyboard().SetNumericMode(view.get(), item.StartsNumeric());
    }

    CUIKeyBoard& keyboard() { return view->keyboard; }

    // The digit keys on show, by caption.
    std::string ShownDigits()
    {
        // Captions of the visible digit keys in key order, each followed by a blank, so an empty
        // pad gives "".
        std::string shown;
        for (int i = 0; i < keyboard().digitKeys.GetCount(); ++i)
            if (keyboard().digitKeys.GetKey(i).IsWindowVisible())
                shown += keyboard().digitKeys.GetKey(i).GetText() + " ";
        return shown;
    }

    static void Type(CUIKeyBoard& panel, const std::string& text)
    {
        // Each character goes through RouteKey as WM_CHAR, not as a virtual key.
        for (const char c : text)
            panel.RouteKey(c, WM_CHAR, false);
    }

    int savedDateFormat = 0;
    CWnd parent;
    std::unique_ptr<CInstrumentBase> host;
    std::unique_ptr<CPanelView> view;
};

TEST_F(KeyboardPanelTest, TheDigitKeysShowWhatTheItemAsksFor)
{
    struct Case
    {
        const char* what;
        int dateFormat;
        void (*set)(CTestItem&);
        const char* shown;
    };
    // Date format 0 (US) makes "." the decimal key and adds AM and PM to the colon. Format 1
    // (Europe) shows "," after 9 and has no AM or PM. In every case the letter keys and caps stay
    // hidden.
    const Case cases[] = {
        {"digits only", 0, [](CTestItem&) {}, "1 2 3 4 5 6 7 8 9 0 "},
        {"dot", 0, [](CTestItem& i) { i.dot = true; }, "1 2 3 4 5 6 7 8 9 0 . "},
        {"decimal, US", 0, [](CTestItem& i) { i.decimal = true; }, "1 2 3 4 5 6 7 8 9 0 . "},
        {"decimal, Europe", 1, [](CTestItem& i) { i.decimal = true; }, "1 2 3 4 5 6 7 8 9 , 0 "},
        {"colon, US", 0, [](CTestItem& i) { i.colon = true; }, "1 2 3 4 5 6 7 8 9 0 : AM PM "},
        {"colon, Europe", 1, [](CTestItem& i) { i.colon = true; }, "1 2 3 4 5 6 7 8 9 0 : "},
        {"slash", 0, [](CTestItem& i) { i.slash = true; }, "1 2 3 4 5 6 7 8 9 0 / "},
        {"punctuation", 0, [](CTestItem& i) { i.punctuation = true; },
         "1 2 3 - 4 5 6 + 7 8 9 , 0 . = SPACE "},
    };
    for (const Case& c : cases)
    {
        DateFormatSetting.Set(eInstrumentDateFormat(c.dateFormat));
        CTestItem item;
        item.numeric = true;
        c.set(item);
        Open(item);
        EXPECT_EQ(ShownDigits(), c.shown) << c.what;
        EXPECT_FALSE(keyboard().letterKeys.GetKey(10).IsWindowVisible()) << c.what;
        EXPECT_FALSE(keyboard().capsKey.IsWindowVisible()) << c.what;
    }

    // The one decimal key stands in the place of "." in both formats.
    for (const int format : {0, 1})
    {
        DateFormatSetting.Set(eInstrumentDateFormat(format));
        CTestItem item;
        item.numeric = item.decimal = true;
        Open(item);
        // Whichever decimal key the format picks, it sits at the dot key's place, inset two
        // pixels.
        CUICharacter& decimal = keyboard().digitKeys.GetKey(format == 0 ? DIGIT_KEY_DOT : DIGIT_KEY_COMMA);
        EXPECT_EQ(decimal.GetRect().left, keyboard().dotKeyPlace.left + 2) << format;
        EXPECT_EQ(decimal.GetRect().top, keyboard().dotKeyPlace.top + 2) << format;
    }
    // The AM and PM keys take the places of "-" and "+", ":" and "/" that of ".".
    EXPECT_EQ(keyboard().digitKeys.GetKey(DIGIT_KEY_AM).GetRect().left,
              keyboard().digitKeys.GetKey(DIGIT_KEY_MINUS).GetRect().left);
    EXPECT_EQ(keyboard().digitKeys.GetKey(DIGIT_KEY_PM).GetRect().top,
              keyboard().digitKeys.GetKey(DIGIT_KEY_PLUS).GetRect().top);
    EXPECT_EQ(keyboard().digitKeys.GetKey(DIGIT_KEY_COLON).GetRect().top, keyboard().dotKeyPlace.top + 2);
}

TEST_F(KeyboardPanelTest, CodeEntryFillsThreeGroupsOfThree)
{
    CTestItem item;
    item.code = true;
    Open(item);
    EXPECT_FALSE(keyboard().mainEditor.edit.IsWindowVisible());
    for (auto& editor : keyboard().codeEditors)
        EXPECT_TRUE(editor.edit.IsWindowVisible());

    // Seven digits fill the groups three at a time and leave the third group current with one
    // digit. Typing "89X" completes nine digits, and the X does not appear.
    Type(keyboard(), "1234567");
    EXPECT_EQ(keyboard().codeEditors[0].edit.GetEditText(), "123");
    EXPECT_EQ(keyboard().codeEditors[1].edit.GetEditText(), "456");
    EXPECT_EQ(keyboard().codeEditors[2].edit.GetEditText(), "7");
    EXPECT_EQ(keyboard().codeGroup, 2);
    Type(keyboard(), "89X");
    EXPECT_EQ(keyboard().GetText(), "123456789");

    // Back to the start of the second group, then Backspace deletes the first group's last digit.
    keyboard().RouteKey(char(VK_LEFT), WM_KEYDOWN, true);
    // The left arrow keeps group 2 current here. The test then makes group 1 current by hand, with
    // its caret at position 0.
    EXPECT_EQ(keyboard().codeGroup, 2);
    keyboard().codeGroup = 1;
    keyboard().codeEditors[1].edit.SendMessage(EM_SETSEL, 0, 0);
    // Backspace at the start of group 1 moves to group 0 and deletes its last digit, 3. The later
    // digits close up into "12456789".
    keyboard().RouteKey('\b', WM_CHAR, false);
    EXPECT_EQ(keyboard().codeGroup, 0);
    EXPECT_EQ(keyboard().GetText(), "12456789");

    // The right arrow at the end of a group moves on without sending anything.
    keyboard().RouteKey(char(VK_RIGHT), WM_KEYDOWN, true);
    // The right arrow moves on to group 1 and changes nothing in the text.
    EXPECT_EQ(keyboard().codeGroup, 1);
    EXPECT_EQ(&keyboard().ActiveEditor(), &keyboard().codeEditors[1]);

    // SetText spreads the text three characters a group, so seven letters leave "G" alone in the
    // third.
    keyboard().SetText("ABCDEFG");
    EXPECT_EQ(keyboard().codeEditors[2].edit.GetEditText(), "G");

    // Typed on a physical keyboard into the first group, the characters still flow on; an arrow
    // moves between the groups as the on-screen one does.
    keyboard().SetText("");
    keyboard().codeGroup = 0;
    QWidget* first = keyboard().codeEditors[0].edit.GetWidget();
    // Every key event goes to the first group's widget, yet the fourth and fifth digits land in
    // the second group.
    for (const char c : std::string("12345"))
        TypeKey(first, Qt::Key_0 + (c - '0'), QString(QChar(c)));
    EXPECT_EQ(keyboard().codeEditors[0].edit.GetEditText(), "123");
    EXPECT_EQ(keyboard().codeEditors[1].edit.GetEditText(), "45");
    keyboard().codeEditors[1].edit.SendMessage(EM_SETSEL, 0, 0);
    // With the caret at the start of group 1, a left arrow moves back to group 0 and leaves the
    // text as it was.
    TypeKey(first, Qt::Key_Left);
    EXPECT_EQ(keyboard().codeGroup, 0);
    EXPECT_EQ(keyboard().GetText(), "12345");
}

TEST_F(KeyboardPanelTest, SplitEntryTakesTwoCharactersAndAlwaysBackspace)
{
    CTestItem item;
    item.split = true;
    Open(item);
    EXPECT_TRUE(keyboard().splitEditor.edit.IsWindowVisible());
    EXPECT_FALSE(keyboard().mainEditor.edit.IsWindowVisible());
    EXPECT_FALSE(keyboard().cursorKeys.GetKey(0).IsWindowVisible());
    // A longer text keeps its last two characters, so "2024" reads back as "24". A text of exactly
    // "20" reads back empty.
    keyboard().SetText("2024");
    EXPECT_EQ(keyboard().GetText(), "24");
    keyboard().SetText("20");
    EXPECT_EQ(keyboard().GetText(), "");
    // Typing stops at two characters, but Backspace still works at the limit: "123", Backspace,
    // "9" gives "19".
    Type(keyboard(), "123");
    EXPECT_EQ(keyboard().GetText(), "12");
    keyboard().RouteKey('\b', WM_CHAR, false);
    Type(keyboard(), "9");
    EXPECT_EQ(keyboard().GetText(), "19");

    // Returns what follows the single "|" in the stored entry. With two separators it returns "".
    keyboard().storedEntry = "abc|def";
    EXPECT_EQ(keyboard().GetSplitSecondPart(), "def");
    keyboard().storedEntry = "abc|def|g";
    EXPECT_EQ(keyboard().GetSplitSecondPart(), "");
}

TEST_F(KeyboardPanelTest, NormalEntryShowsTheFirstFormAndAPasswordHidesItUntilTheNextItem)
{
    CTestItem secret;
    secret.password = true;
    Open(secret);
    // Only the part before "|" is shown. The password flag masks it as asterisks and also switches
    // the code editors to password echo.
    keyboard().SetText("abc|def");
    EXPECT_EQ(keyboard().GetText(), "abc");
    auto* line = qobject_cast<QLineEdit*>(keyboard().mainEditor.edit.GetWidget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->displayText(), "***");
    auto* code = qobject_cast<QLineEdit*>(keyboard().codeEditors[0].edit.GetWidget());
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);

    CTestItem plain;
    // Opening an item without the flag brings back normal echo on the same widgets.
    Open(plain);
    EXPECT_EQ(line->displayText(), "abc");
    EXPECT_EQ(code->echoMode(), QLineEdit::Normal);
}

TEST_F(KeyboardPanelTest, TheFooterFollowsTheItem)
{
    CTestItem plain;
    Open(plain);
    // A plain item shows Cancel to the left of Done and hides Next, Help and the numeric toggle.
    EXPECT_TRUE(keyboard().doneButton.IsWindowVisible());
    EXPECT_TRUE(keyboard().cancelButton.IsWindowVisible());
    EXPECT_FALSE(keyboard().nextButton.IsWindowVisible());
    EXPECT_FALSE(keyboard().helpButton.IsWindowVisible());
    EXPECT_FALSE(keyboard().numericToggle.IsWindowVisible());
    EXPECT_LT(keyboard().cancelButton.GetRect().left, keyboard().doneButton.GetRect().left);

    CTestItem wizard;
    wizard.nextBack = true;
    Open(wizard);
    EXPECT_TRUE(keyboard().nextButton.IsWindowVisible());
    EXPECT_TRUE(keyboard().backButton.IsWindowVisible());
    EXPECT_FALSE(keyboard().doneButton.IsWindowVisible());
    // Next is Done and Back is Cancel to the view.
    EXPECT_EQ(keyboard().nextButton.GetControlId(), keyboard().doneButton.GetControlId());
    EXPECT_EQ(keyboard().backButton.GetControlId(), keyboard().cancelButton.GetControlId());
    // The captions differ even though the ids are shared.
    EXPECT_EQ(keyboard().backButton.GetText(), "Back");
    EXPECT_EQ(keyboard().nextButton.GetText(), "Next");
}

TEST_F(KeyboardPanelTest, TheLayoutIsAppliedOnceAndTheSpaceBarKeepsItsCaption)
{
    // Before any layout is applied, the letter keys read "?" while the space bar already reads
    // SPACE.
    EXPECT_EQ(keyboard().letterKeys.GetKey(10).GetText(), "?");
    EXPECT_EQ(keyboard().letterKeys.GetKey(LetterSpaceKey).GetText(), "SPACE");
    keyboard().SetKeyLayout(view.get(), KEYBOARD_LAYOUT_QWERTY);
    EXPECT_EQ(keyboard().letterKeys.GetKey(10).GetText(), "Q");
    EXPECT_EQ(keyboard().letterKeys.GetKey(LetterSpaceKey).GetText(), "SPACE");
    EXPECT_EQ(keyboard().cursorKeys.GetKey(CursorBackspaceKey).GetText(), "BACKSPACE");

    // The same layout again changes nothing.
    keyboard().letterKeys.GetKey(10).SetText("x", false);
    // The caption was changed by hand, and applying the same layout again leaves it alone, so
    // SetKeyLayout skips the layout it already has.
    keyboard().SetKeyLayout(view.get(), KEYBOARD_LAYOUT_QWERTY);
    EXPECT_EQ(keyboard().letterKeys.GetKey(10).GetText(), "x");

    keyboard().SetKeyLayout(view.get(), KEYBOARD_LAYOUT_AZERTY);
    EXPECT_EQ(keyboard().letterKeys.GetKey(10).GetText(), "A");
    for (const int layout : {5, 7})
    {
        // Unknown layouts turn the letter keys to "?", but the space bar keeps SPACE.
        keyboard().SetKeyLayout(view.get(), layout);
        EXPECT_EQ(keyboard().letterKeys.GetKey(10).GetText(), "?") << layout;
        EXPECT_EQ(keyboard().letterKeys.GetKey(LetterSpaceKey).GetText(), "SPACE") << layout;
    }
}

TEST_F(KeyboardPanelTest, TheDanishSpecialKeysFillTwoRowsOfFour)
{
    const auto saved = LanguageSetting.Get();
    // The language is switched only around Open and restored right after, so the placement read
    // below is what Open set for DK.
    LanguageSetting.Set(DK);
    CTestItem item;
    Open(item);
    LanguageSetting.Set(saved);
    const RECT cell = keyboard().specialKeyCell;
    // The eight DK keys fill two rows of four below specialKeyCell, each one cell wide and high
    // and inset two pixels.
    const int order[8] = {0, 1, 4, 5, 6, 9, 10, 11};
    for (int position = 0; position < 8; ++position)
    {
        const RECT& at = keyboard().specialKeys.GetKey(order[position]).GetRect();
        EXPECT_EQ(at.left, cell.left + (position % 4) * RectWidth(cell) + 2) << position;
        EXPECT_EQ(at.top, cell.bottom + (position / 4) * RectHeight(cell) + 2) << position;
    }
    // Special keys outside the DK set get rectangles of zero width.
    for (const int unused : {2, 3, 7, 8, 12, 13, 14})
        EXPECT_EQ(RectWidth(keyboard().specialKeys.GetKey(unused).GetRect()), 0) << unused;
}
} // namespace
