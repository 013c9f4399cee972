/*
 * Builds an on-screen keyboard inside a view: a main editor, a split editor, three code editors,
 * status lines, key groups and footer buttons. Create must come first, then Layout. Layout stores
 * the rectangles that OpenItem reuses (the editor places, the comma and dot places, the
 * special-key cell). OpenItem then sets what shows for each item. Typed and extended keys go
 * through RouteKey to the active editor. In code entry the text is split into three groups of
 * three characters, and the caret moves between their editors by itself.
 */
#include "ui/KeyBoard.h"

#include "foundation/InstrumentIdentity.h"
#include "texts/TextIds.h"
#include "ui/InstrumentFont.h"
#include "ui/LayoutHelpers.h"

namespace
{
constexpr COLORREF LineBackground = RGB(247, 247, 247);
constexpr COLORREF LineText = RGB(49, 106, 197);
constexpr COLORREF EchoBackground = RGB(192, 192, 192);
// Text colours of the format-state line for an entry that is valid or invalid.
constexpr COLORREF ValidText = RGB(50, 127, 0);
constexpr COLORREF InvalidText = RGB(255, 45, 0);

// The key frame of the default colour set: its keys sit two pixels inside their cells.
bool KeysAreInset()
{
    // With key button type 5, PlaceKey shrinks every placed key by two pixels on each side.
    return KeyboardKeyButtonType == 5;
}

RECT Cell(int left, int top, int width, int height)
{
    // Takes width and height, not right and bottom: Cell(10, 20, 30, 40) gives {10, 20, 40, 60}.
    return RECT{left, top, left + width, top + height};
}

void ShowWindowIf(CWnd& window, bool show)
{
    // A control not yet created is left alone.
    if (window.m_hWnd)
        window.ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
}

void CaptionInLanguage(CInstrumentViewInterface* view, CTextField& field, int textId,
                       CInstrumentLanguage::CFormatText* formatter)
{
    // Without a view nothing is captioned or registered. Registering keeps the field, its text id
    // and its formatter so the caption can be applied again later.
    if (view == nullptr)
        return;
    view->ApplyText(&field, textId, formatter);
    CInstrumentLanguage::RegisterTextField(
        CInstrumentLanguage::CTextFieldLanguageId(&field, textId, formatter));
}
} // namespace

// The screen type is read once, at construction; later changes are not followed.
CUIKeyBoard::CUIKeyBoard() : screenTypeOne(InstrumentTypeVariable.Get() == 1) {}

void CUIKeyBoard::Create(CInstrumentViewInterface* view)
{
    m_view = view;
    for (CUIKeyBoardEditor* editor :
         {&mainEditor, &splitEditor, &codeEditors[0], &codeEditors[1], &codeEditors[2]})
    {
        editor->Create(view, nullptr);
        // Every editor reports its edits to this keyboard.
        editor->edit.callback = this;
    }

    CBackGroundPainter* painter = GetViewBackGroundPainter(view);
    CFont* lineFont = CValueFont::Instance().GetFont();
    CFont* editFont = CTitleFont::Instance().GetFont();
    // The two status lines use the value font; the literation and echo lines use the title font.
    // The echo line gets no background painter, only its grey.
    formatStateLine.Create(std::string(), view, UINT(TakeNextControlId()), RECT(), lineFont, LineBackground,
                           LineText, 0, painter);
    promptLine.Create(std::string(), view, UINT(TakeNextControlId()), RECT(), lineFont, LineBackground,
                      LineText, 0, painter);
    literationLine.Create(std::string(), view, UINT(TakeNextControlId()), RECT(), editFont, LineBackground,
                          LineText, 1, painter);
    echoLine.Create(std::string(), view, UINT(TakeNextControlId()), RECT(), editFont, EchoBackground,
                    LineText, 1, nullptr);

    for (CInstrumentUserButtonBase* button : std::initializer_list<CInstrumentUserButtonBase*>{
             &capsKey, &cancelButton, &numericToggle, &helpButton, &doneButton})
        button->Create(std::string(), view, UINT(TakeNextControlId()), RECT());
    // Next acts as Done and Back as Cancel.
    nextButton.Create(std::string(), view, doneButton.GetControlId(), RECT());
    // Cancel's id is taken, so this must follow Cancel's creation.
    backButton.Create(std::string(), view, cancelButton.GetControlId(), RECT());

    // Screen type 1 has its own letter table and count.
    if (screenTypeOne)
        letterKeys.Create(view, LetterKeysScreenTypeOne.data(), LetterKeyCountScreenTypeOne);
    else
        letterKeys.Create(view, PlaceholderLetterKeys.data(), LetterKeyCount);
    digitKeys.Create(view, DigitKeys.data(), DigitKeyCount);
    cursorKeys.Create(view, CursorKeys.data(), CursorKeyCount);
    specialKeys.Create(view, SpecialKeys.data(), SpecialKeyCount);

    const int spaceKey = screenTypeOne ? LetterSpaceKeyScreenTypeOne : LetterSpaceKey;
    // Captions are set only where the index exists in the group. These keys pass this keyboard as
    // formatter, so Format upper-cases their text outside Japanese and Chinese.
    if (spaceKey < letterKeys.GetCount())
        CaptionInLanguage(view, letterKeys.GetKey(spaceKey), TextSpaceKey, this);
    if (CursorBackspaceKey < cursorKeys.GetCount())
        CaptionInLanguage(view, cursorKeys.GetKey(CursorBackspaceKey), TextBackspaceKey, this);
    if (DigitSpaceKey < digitKeys.GetCount())
        CaptionInLanguage(view, digitKeys.GetKey(DigitSpaceKey), TextSpaceKey, this);
    // Without a formatter the button keeps the text as the language gives it.
    CaptionInLanguage(view, cancelButton, TextCancel, nullptr);
    CaptionInLanguage(view, helpButton, TextHelp, nullptr);
    CaptionInLanguage(view, doneButton, TextDone, nullptr);
    CaptionInLanguage(view, nextButton, TextNext, nullptr);
    CaptionInLanguage(view, backButton, TextBack, nullptr);
}

void CUIKeyBoard::Layout()
{
    if (screenTypeOne)
        LayoutScreenType1();
    else
        LayoutScreenType0();
    // The footer is laid out on both screen types.
    LayoutFooter();
}

void CUIKeyBoard::PlaceKey(CImageFieldPictureBtn& key, RECT rect)
{
    // A key without a place stays without one.
    if (KeysAreInset() && rect.right > rect.left && rect.bottom > rect.top)
        InflateRect(&rect, -2, -2);
    // A key given an empty rectangle keeps it, which is how LayoutSpecialKeys parks the keys it
    // does not use.
    key.SetRectAndText(rect);
}

void CUIKeyBoard::LayoutScreenType0()
{
    const RECT& content = ViewGrid.ContentRect;
    const int l = content.left;
    const int t = content.top;
    const int r = content.right;
    const int b = content.bottom;
    const int columnUnit = ViewGrid.ColumnUnit;
    // Bands are 80% of the grid's row unit; RowUnit 50 gives h 40. Format state sits at t..t+h,
    // the editor at t+h..t+2h, prompt and echo at t+2h..t+3h, and the keys from t+3h down.
    const int h = ViewGrid.RowUnit * 8 / 10;

    formatStateLine.SetRect(RECT{l, t, r, t + h});
    promptLine.SetRect(RECT{l, t + 2 * h, r, t + 3 * h});

    // The editor is six column units wide and centred. With content 800 wide and ColumnUnit 100 it
    // starts 100 in.
    const int editorLeft = l + (r - l - 6 * columnUnit) / 2;
    editorRect = RECT{editorLeft, t + h, editorLeft + 6 * columnUnit, t + 2 * h};
    // Grown by two pixels on every side.
    InflateRect(&editorRect, 2, 2);
    narrowEditorRect = editorRect;
    // The narrow editor gives up its right quarter, which the literation line fills.
    narrowEditorRect.right -= RectWidth(editorRect) / 4;
    mainEditor.SetRect(editorRect);

    // The code and split editors share a strip of fixed width in the middle of the editor's place.
    constexpr int StripWidth = 282;
    // An editor 604 wide gives stripLeft at editor left + 161.
    const int stripLeft = editorRect.left + (RectWidth(editorRect) - StripWidth) / 2;
    constexpr int CodeCell = StripWidth / 3;
    for (int i = 0; i < 3; ++i)
    {
        RECT cell{stripLeft + i * CodeCell, editorRect.top, stripLeft + (i + 1) * CodeCell,
                  editorRect.bottom};
        // 282 / 3 = 94 per code cell, shrunk by 94 / 20 = 4 on each side.
        InflateRect(&cell, -(CodeCell / 20), 0);
        codeEditors[std::size_t(i)].SetRect(cell);
    }
    constexpr int SplitCell = StripWidth / 2;
    RECT split{stripLeft, editorRect.top, stripLeft + SplitCell, editorRect.bottom};
    // 282 / 2 = 141 for the split editor, shrunk by 7 on each side.
    InflateRect(&split, -(SplitCell / 20), 0);
    splitEditor.SetRect(split);
    echoLine.SetRect(RECT{editorRect.left, t + 2 * h, editorRect.right, t + 3 * h});
    literationLine.SetRect(RECT{narrowEditorRect.right, editorRect.top, editorRect.right, editorRect.bottom});

    // The margin is 2% of the content width; 800 gives 16.
    const int margin = (r - l) / 50;
    const int kl = l + margin;
    const int kt = t + 3 * h;
    const int kr = r - margin;
    const int kb = b;
    const int q = (kr - kl) / 4;

    // Letters in the left three quarters: four rows of ten, then Caps, the space bar and five keys.
    const int letterRight = kl + 3 * q - (r - l) / 50;
    // Each letter is a tenth of the letter area wide and a fifth of the key area high.
    const int w = (letterRight - kl) / 10;
    const int rh = (kb - kt) / 5;
    // Letters before the space key fill rows of ten: key 13 goes to column 3 of row 1.
    for (int i = 0; i < letterKeys.GetCount() && i < LetterSpaceKey; ++i)
        PlaceKey(letterKeys.GetKey(i), Cell(kl + (i % 10) * w, kt + (i / 10) * rh, w, rh));
    const int lastRow = kt + 4 * rh;
    PlaceKey(capsKey, Cell(kl, lastRow, 2 * w, rh));
    if (LetterSpaceKey < letterKeys.GetCount())
        PlaceKey(letterKeys.GetKey(LetterSpaceKey), Cell(kl + 2 * w, lastRow, 3 * w, rh));
    // Keys after the space start at column 5 of the last row, after Caps (two) and the space
    // (three).
    for (int i = LetterSpaceKey + 1; i < letterKeys.GetCount(); ++i)
        PlaceKey(letterKeys.GetKey(i), Cell(kl + (5 + i - LetterSpaceKey - 1) * w, lastRow, w, rh));

    // The cursor keys in the right quarter: the arrows side by side, Backspace below them.
    const int quarterLeft = kl + 3 * q;
    const int quarterWidth = kr - quarterLeft;
    const int cursorHeight = (kb - kt) / 4;
    // Placed only when the whole cursor group exists.
    if (cursorKeys.GetCount() == CursorKeyCount)
    {
        PlaceKey(cursorKeys.GetKey(0), Cell(quarterLeft, kt, quarterWidth / 2, cursorHeight));
        // The right arrow runs to kr, so it takes any rounding remainder.
        PlaceKey(cursorKeys.GetKey(1), RECT{quarterLeft + quarterWidth / 2, kt, kr, kt + cursorHeight});
        PlaceKey(cursorKeys.GetKey(2), RECT{quarterLeft, kt + cursorHeight, kr, kt + 2 * cursorHeight});
    }

    // The digits four to a row over the letters' place; the keys of the fifth row share places
    // with keys that never show beside them.
    const int digitLeft = kl + q / 2;
    // The digit area starts half a quarter in and ends where the letters end.
    const int digitWidth = (letterRight - digitLeft) / 4;
    const int digitHeight = (kb - kt) / 4;
    std::array<RECT, DigitKeyCount> places{};
    for (int i = 0; i < DigitKeyCount; ++i)
        places[std::size_t(i)] =
            Cell(digitLeft + (i % 4) * digitWidth, kt + (i / 4) * digitHeight, digitWidth, digitHeight);
    places[DIGIT_KEY_AM] = places[DIGIT_KEY_MINUS];
    places[DIGIT_KEY_PM] = places[DIGIT_KEY_PLUS];
    places[DIGIT_KEY_COLON] = places[DIGIT_KEY_DOT];
    places[DIGIT_KEY_SLASH] = places[DIGIT_KEY_DOT];
    // Both places are kept so OpenItem can swap the two keys.
    commaKeyPlace = places[DIGIT_KEY_COMMA];
    dotKeyPlace = places[DIGIT_KEY_DOT];
    for (int i = 0; i < digitKeys.GetCount(); ++i)
        PlaceKey(digitKeys.GetKey(i), places[std::size_t(i)]);

    // A quarter of the cursor column wide and one letter row high, two rows down.
    // LayoutSpecialKeys puts keys from its bottom edge downward.
    specialKeyCell = Cell(quarterLeft, kt + 2 * rh, quarterWidth / 4, rh);
    LayoutSpecialKeys();

    // Screen type 0 never offers the numeric toggle.
    numericToggle.Enable(false);
    ShowWindowIf(numericToggle, false);
}

void CUIKeyBoard::LayoutScreenType1()
{
    const RECT& content = ViewGrid.ContentRect;
    const int l = content.left;
    const int t = content.top;
    const int r = content.right;
    const int h = ViewGrid.RowUnit * 8 / 10;
    formatStateLine.SetRect(RECT{l, t, r, t + h});
    promptLine.SetRect(RECT{l, t + 2 * h, r, t + 3 * h});
    const int editorLeft = l + (r - l - 6 * ViewGrid.ColumnUnit) / 2;
    editorRect = RECT{editorLeft, t + h, editorLeft + 6 * ViewGrid.ColumnUnit, t + 2 * h};
    InflateRect(&editorRect, 2, 2);
    // On this screen type the narrow place equals the full one.
    narrowEditorRect = editorRect;
    mainEditor.SetRect(editorRect);

    const int margin = (r - l) / 50;
    const RECT keys{l + margin, t + 3 * h, r - margin, content.bottom};
    // One row for the cursor keys plus the letter rows rounded up; 26 letters give 1 + 31 / 6 = 6
    // rows.
    const int rows = 1 + (LetterKeyCountScreenTypeOne + 5) / 6;
    const int rh = RectHeight(keys) / rows;
    const int w = RectWidth(keys) / 6;
    // The cursor keys share row 0, a third of the width each.
    for (int i = 0; i < cursorKeys.GetCount(); ++i)
        PlaceKey(cursorKeys.GetKey(i),
                 Cell(keys.left + i * RectWidth(keys) / 3, keys.top, RectWidth(keys) / 3, rh));
    // Six letters to a row; the last row holds Caps (two keys wide), the space (three) and "@".
    int x = 0;
    int row = 1;
    for (int i = 0; i < letterKeys.GetCount(); ++i)
    {
        // At the space key, placement jumps to the last row after Caps. x = 5 sends the next key
        // to column 5.
        if (i == LetterSpaceKeyScreenTypeOne)
        {
            row = rows - 1;
            PlaceKey(capsKey, Cell(keys.left, keys.top + row * rh, 2 * w, rh));
            PlaceKey(letterKeys.GetKey(i), Cell(keys.left + 2 * w, keys.top + row * rh, 3 * w, rh));
            x = 5;
            continue;
        }
        PlaceKey(letterKeys.GetKey(i), Cell(keys.left + x * w, keys.top + row * rh, w, rh));
        if (++x == 6)
        {
            x = 0;
            ++row;
        }
    }
    const int dw = RectWidth(keys) / 4;
    // Digits go four to a row from row 1 and share rows with the letters, which are hidden while
    // the digits show.
    for (int i = 0; i < digitKeys.GetCount(); ++i)
        PlaceKey(digitKeys.GetKey(i), Cell(keys.left + (i % 4) * dw, keys.top + (1 + i / 4) * rh, dw, rh));
    // Read back from the placed keys so OpenItem's swap works the same way as on screen type 0.
    commaKeyPlace = digitKeys.GetKey(DIGIT_KEY_COMMA).GetRect();
    dotKeyPlace = digitKeys.GetKey(DIGIT_KEY_DOT).GetRect();
}

void CUIKeyBoard::LayoutSpecialKeys()
{
    // Screen type 1 does not lay out special keys.
    if (screenTypeOne)
        return;
    std::array<bool, SpecialKeyCount> placed{};
    // The language gives the key indices in order. Position p goes to column p % 4, row p / 4,
    // below the cell; position 5 lands in column 1 of the second row.
    const auto keys = GetSpecialKeysOfLanguage(LanguageSetting.Get(), 0);
    const int width = RectWidth(specialKeyCell);
    const int height = RectHeight(specialKeyCell);
    for (std::size_t position = 0; position < keys.size(); ++position)
    {
        const int key = keys[position];
        // Indices the group lacks are skipped.
        if (key >= specialKeys.GetCount())
            continue;
        placed[std::size_t(key)] = true;
        PlaceKey(specialKeys.GetKey(key),
                 Cell(specialKeyCell.left + int(position % 4) * width,
                      specialKeyCell.bottom + int(position / 4) * height, width, height));
    }
    // Keys the language does not list get an empty rectangle.
    for (int key = 0; key < specialKeys.GetCount(); ++key)
        if (!placed[std::size_t(key)])
            PlaceKey(specialKeys.GetKey(key), RECT{0, 0, 0, 0});
}

void CUIKeyBoard::LayoutFooter()
{
    // Order: Cancel or Back, Help, the numeric toggle, then Done or Next.
    std::vector<CFunctionBtn*> buttons{useNextBack ? &backButton : &cancelButton};
    if (showHelp)
        buttons.push_back(&helpButton);
    if (showNumericToggle)
        buttons.push_back(&numericToggle);
    buttons.push_back(useNextBack ? &nextButton : &doneButton);

    const RECT& footer = ViewGrid.FooterRect;
    const int count = int(buttons.size());
    if (screenTypeOne)
    {
        // Equal widths. The remainder stays uncovered: 800 wide with 3 buttons gives 266 each,
        // ending at 798.
        const int step = RectWidth(footer) / count;
        for (int i = 0; i < count; ++i)
            buttons[std::size_t(i)]->SetRectAndText(
                RECT{footer.left + i * step, footer.top, footer.left + (i + 1) * step, footer.bottom});
        return;
    }
    // On screen type 0 the cells come, in order, from CUIButtonDefault for this count.
    CUIButtonDefault cells(footer, count);
    for (CFunctionBtn* button : buttons)
    {
        RECT cell;
        cells.Next(cell);
        button->SetRectAndText(cell);
    }
}

void CUIKeyBoard::OpenItem(CKeyboardItemBase* item)
{
    if (item == nullptr)
        return;
    // Date format 0 counts as the US format for the decimal and AM/PM keys.
    usDateFormat = DateFormatSetting.Get() == 0;
    // Laid out again, because the language may have changed since Layout.
    LayoutSpecialKeys();

    useDecimalKey = item->UsesDecimalKey();
    showColonKey = item->UsesColonKey();
    showSlashKey = item->UsesSlashKey();
    showDotKey = item->UsesDotKey();
    // AM/PM keys show only with the colon key and the US format.
    showAmPmKeys = item->UsesColonKey() && DateFormatSetting.Get() == 0;
    showHelp = item->GetHelp() != nullptr;
    // The toggle shows only on screen type 1, for items that do not start numeric.
    showNumericToggle = screenTypeOne && !item->StartsNumeric();
    showPunctuationKeys = item->UsesPunctuationKeys();
    showFormatState = item->ShowsFormatState();
    useNextBack = item->UsesNextBack();
    codeEntry = item->IsCodeEntry();
    splitEntry = item->IsSplitEntry();
    literation = item->UsesLiteration() ? &DefaultLiteration : nullptr;

    // One decimal key, always in the place of ".": the comma takes it outside the US format.
    const bool commaIsDecimal = useDecimalKey && !usDateFormat;
    // Swapped only when the full digit group exists. If the comma is the decimal key, it moves to
    // the dot's place and the dot moves to the comma's.
    if (digitKeys.GetCount() == DigitKeyCount)
    {
        PlaceKey(digitKeys.GetKey(DIGIT_KEY_COMMA), commaIsDecimal ? dotKeyPlace : commaKeyPlace);
        PlaceKey(digitKeys.GetKey(DIGIT_KEY_DOT), commaIsDecimal ? commaKeyPlace : dotKeyPlace);
    }

    // The main editor hides during code or split entry; the matching editors show instead.
    mainEditor.Show(!codeEntry && !splitEntry);
    ShowWindowIf(echoLine, false);
    const bool ownLiteration = literation != nullptr && literation != &DefaultLiteration;
    mainEditor.SetRect(ownLiteration ? narrowEditorRect : editorRect);

    // '*' masks the text; 0 removes a mask left by an earlier password item.
    const WPARAM password = item->IsPassword() ? WPARAM('*') : 0;
    for (CUIKeyBoardEditor* editor :
         {&mainEditor, &splitEditor, &codeEditors[0], &codeEditors[1], &codeEditors[2]})
        if (editor->edit.m_hWnd)
            editor->edit.SendMessage(EM_SETPASSWORDCHAR, password);

    for (CUIKeyBoardEditor& editor : codeEditors)
        editor.Show(codeEntry);
    splitEditor.Show(splitEntry);
    // Code entry always starts in the first group.
    if (codeEntry)
        codeGroup = 0;

    // The first two cursor keys hide during split entry.
    for (int i = 0; i < 2 && i < cursorKeys.GetCount(); ++i)
        ShowWindowIf(cursorKeys.GetKey(i), !splitEntry);

    // Resets the colours that ShowEntryState may have changed for an earlier item.
    formatStateLine.SetColours(LineBackground, LineText);
    ShowWindowIf(promptLine, showFormatState);
    ShowWindowIf(formatStateLine, showFormatState);
    ShowWindowIf(literationLine, ownLiteration);

    ShowWindowIf(helpButton, showHelp);
    ShowWindowIf(numericToggle, showNumericToggle);
    ShowWindowIf(nextButton, useNextBack);
    ShowWindowIf(backButton, useNextBack);
    ShowWindowIf(doneButton, !useNextBack);
    ShowWindowIf(cancelButton, !useNextBack);
    // The footer is laid out again for the buttons just chosen.
    LayoutFooter();
}

void CUIKeyBoard::SetNumericMode(CInstrumentViewInterface* view, bool numeric)
{
    // The toggle names the mode it switches to: the letters text in numeric mode, the digits text
    // otherwise.
    if (view)
        numericToggle.SetText(view->GetText(numeric ? TextLettersKey : TextDigitsKey), false);
    // Letters, Caps and special keys show exactly when the digits do not.
    ShowWindowIf(capsKey, !numeric);
    letterKeys.ShowAll(!numeric);
    specialKeys.ShowAll(!numeric);
    ShowDigitKeys(numeric);
}

void CUIKeyBoard::ShowDigitKeys(bool numeric)
{
    if (!numeric)
    {
        digitKeys.ShowAll(false);
        return;
    }
    for (int i = 0; i < digitKeys.GetCount(); ++i)
    {
        // Keys not listed below show in every numeric mode.
        bool show = true;
        switch (i)
        {
        case DIGIT_KEY_MINUS:
        case DIGIT_KEY_PLUS:
        case DIGIT_KEY_EQUALS:
        case DigitSpaceKey:
            show = showPunctuationKeys;
            break;
        case DIGIT_KEY_COMMA:
            // The comma shows for punctuation, or as the decimal key outside the US format.
            show = showPunctuationKeys || (useDecimalKey && !usDateFormat);
            break;
        case DIGIT_KEY_DOT:
            show = showPunctuationKeys || showDotKey || (useDecimalKey && usDateFormat);
            break;
        case DIGIT_KEY_COLON:
            show = showColonKey;
            break;
        case DIGIT_KEY_SLASH:
            show = showSlashKey;
            break;
        case DIGIT_KEY_AM:
        case DIGIT_KEY_PM:
            show = showAmPmKeys;
            break;
        default:
            break;
        }
        ShowWindowIf(digitKeys.GetKey(i), show);
    }
}

void CUIKeyBoard::SetCapsLock(CInstrumentViewInterface* view, bool caps)
{
    if (view)
    {
        std::string caption = view->GetText(TextCapsKey);
        // Upper case only when caps is on and the view is Italian, French or Spanish;
        // ConvertCharCase gets false otherwise.
        const bool upper = caps && view->IsItalianFrenchOrSpanish();
        for (char& c : caption)
            ConvertCharCase(c, upper);
        capsKey.SetText(caption, false);
    }
    letterKeys.RelabelForCase(caps);
    specialKeys.RelabelForCase(caps);
}

void CUIKeyBoard::SetKeyLayout(CInstrumentViewInterface* view, int layout)
{
    // The font is sent on every call, even with the layout unchanged, so the editor takes a
    // recreated title font.
    if (mainEditor.edit.m_hWnd)
        mainEditor.edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(CTitleFont::Instance().GetFont()),
                                    TRUE);
    // Screen type 1 and an unchanged layout keep the current labels.
    if (screenTypeOne || layout == currentLayout)
        return;
    currentLayout = layout;
    letterKeys.Relabel(LetterTableOfLayout(layout), LetterKeyCount);
    // The space bar has no label of its own: its caption comes from the language again.
    if (LetterSpaceKey < letterKeys.GetCount() && view)
        if (const auto entry = TextFieldRegistry.FindFirst(&letterKeys.GetKey(LetterSpaceKey)))
            view->ApplyText(*entry);
}

void CUIKeyBoard::ShowEntryState(CInstrumentViewInterface* view, bool valid, const std::string& text)
{
    if (showFormatState && view)
    {
        // Colours and text follow validity, and only while the format state shows.
        formatStateLine.SetColours(LineBackground, valid ? ValidText : InvalidText);
        formatStateLine.SetText(view->GetText(valid ? TextCorrectFormat : TextIncorrectFormat), false);
    }
    if (literation)
    {
        // The literated copy is shown; the caller's text is unchanged.
        std::string shown = text;
        literation->Literate(shown);
        literationLine.SetText(shown, false);
    }
}

CUIKeyBoardEditor& CUIKeyBoard::ActiveEditor()
{
    // A group outside 0 to 2 falls through to the split or main editor.
    if (codeEntry && codeGroup >= 0 && codeGroup <= 2)
        return codeEditors[std::size_t(codeGroup)];
    if (splitEntry)
        return splitEditor;
    return mainEditor;
}

void CUIKeyBoard::FocusEditor()
{
    CEditNotify& edit = ActiveEditor().edit;
    if (edit.m_hWnd == nullptr)
        return;
    // The window is made foreground before it takes the focus.
    edit.SetForegroundWindow();
    edit.SetFocus();
}

void CUIKeyBoard::SelectAllText()
{
    CEditNotify& edit = ActiveEditor().edit;
    // Selects from 0 to the end, that is, all text.
    if (edit.m_hWnd)
        edit.SendMessage(EM_SETSEL, 0, -1);
}

void CUIKeyBoard::SetText(const std::string& text)
{
    if (codeEntry)
    {
        for (std::size_t i = 0; i < codeEditors.size(); ++i)
            codeEditors[i].edit.SetWindowText(3 * i < text.size() ? text.substr(3 * i, 3) : std::string());
        return;
    }
    if (splitEntry)
    {
        // Shows the characters at 2 and 3: "ABCD" gives "CD", "ABC" gives "C", anything shorter is
        // empty.
        splitEditor.edit.SetWindowText(text.size() >= 3 ? text.substr(2, 2) : std::string());
        return;
    }
    std::string shown = text;
    // The main editor and the echo line show the same literated text.
    DefaultLiteration.Literate(shown);
    mainEditor.edit.SetWindowText(shown);
    echoLine.SetText(shown, false);
}

std::string CUIKeyBoard::GetText()
{
    // Split is checked before code here, while SetText checks code first.
    if (splitEntry)
        return splitEditor.edit.GetEditText();
    // The three groups are joined without separator.
    if (codeEntry)
        return codeEditors[0].edit.GetEditText() + codeEditors[1].edit.GetEditText() +
               codeEditors[2].edit.GetEditText();
    return mainEditor.edit.GetEditText();
}

std::string CUIKeyBoard::GetSplitSecondPart()
{
    // A second part exists only with exactly one '|': "AB|CD" gives "CD"; "A|B|C" and "ABC" give
    // "".
    const auto bar = storedEntry.find('|');
    if (bar == std::string::npos || storedEntry.find('|', bar + 1) != std::string::npos)
        return std::string();
    return storedEntry.substr(bar + 1);
}

void CUIKeyBoard::CommitSplitEntry()
{
    // Keeps the second part already stored and replaces the first with the main editor's text.
    storedEntry = mainEditor.edit.GetEditText() + "|" + GetSplitSecondPart();
    std::string shown = storedEntry;
    if (literation)
        literation->Literate(shown);
    literationLine.SetText(shown, false);
}

int CUIKeyBoard::CaretIndex(CUIKeyBoardEditor& editor)
{
    if (editor.edit.m_hWnd == nullptr)
        return 0;
    // The caret stands at the end of the selection the keyboard makes.
    DWORD end = 0;
    // EM_GETSEL writes the selection's end through lParam; the start is not asked for.
    editor.edit.SendMessage(EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
    return int(end);
}

int CUIKeyBoard::TextLength(CUIKeyBoardEditor& editor)
{
    return int(editor.edit.GetEditText().size());
}

void CUIKeyBoard::Send(CUIKeyBoardEditor& editor, char character, UINT message, bool virtualKey)
{
    if (editor.edit.m_hWnd)
        editor.edit.SendMessage(message, WPARAM(static_cast<unsigned char>(character)),
                                virtualKey ? KF_EXTENDED_BIT : 0);
}

void CUIKeyBoard::RouteKey(char character, UINT message, bool virtualKey)
{
    if (codeEntry)
    {
        RouteCodeKey(character, message, virtualKey);
        return;
    }
    if (splitEntry)
    {
        // The split editor takes at most two typed characters; virtual keys and backspace always
        // pass.
        if (virtualKey || character == '\b' || TextLength(splitEditor) < 2)
            Send(splitEditor, character, message, virtualKey);
        return;
    }
    Send(mainEditor, character, message, virtualKey);
    // The echo line mirrors the main editor after each key.
    echoLine.SetText(mainEditor.edit.GetEditText(), false);
}

void CUIKeyBoard::RouteCodeKey(char character, UINT message, bool virtualKey)
{
    // A group out of range starts over at 0.
    if (codeGroup >= 3 || codeGroup < 0)
        codeGroup = 0;
    const auto key = UINT(static_cast<unsigned char>(character));
    if (!virtualKey && character == '\b')
    {
        // At the start of a group, backspace moves to the previous group and is then sent there,
        // deleting at that editor's caret.
        if (codeGroup > 0 && CaretIndex(codeEditors[std::size_t(codeGroup)]) == 0)
            --codeGroup;
    }
    else if (virtualKey && key == VK_LEFT)
    {
        // Left at the start of a group only moves to the previous group; the key is not sent.
        if (codeGroup > 0 && CaretIndex(codeEditors[std::size_t(codeGroup)]) == 0)
        {
            --codeGroup;
            return;
        }
    }
    else if (virtualKey && key == VK_RIGHT)
    {
        CUIKeyBoardEditor& editor = codeEditors[std::size_t(codeGroup)];
        // Right at the end of a group only moves to the next one.
        if (codeGroup < 2 && CaretIndex(editor) == TextLength(editor))
        {
            ++codeGroup;
            return;
        }
    }
    else if (virtualKey && (key == UINT(static_cast<unsigned char>(EndKey.character)) ||
                            key == UINT(static_cast<unsigned char>(HomeKey.character)) ||
                            key == UINT(static_cast<unsigned char>(DeleteKey.character))))
    {
        // End, Home and Delete act in the current editor and never change the group.
        Send(codeEditors[std::size_t(codeGroup)], character, message, virtualKey);
        return;
    }
    else if (!virtualKey && TextLength(codeEditors[std::size_t(codeGroup)]) >= 3)
        return;

    CUIKeyBoardEditor& editor = codeEditors[std::size_t(codeGroup)];
    Send(editor, character, message, virtualKey);
    // Reaching caret 3 moves on: the third digit typed in group 0 sends the next one to group 1.
    if (CaretIndex(editor) == 3 && codeGroup < 2)
        ++codeGroup;
}

void CUIKeyBoard::Format(CTextFieldBase* /*field*/, int /*textId*/, std::string& text,
                         CInstrumentLanguage* texts)
{
    // With language texts given, Japanese and Chinese text is left as is. Otherwise, and whenever
    // texts is null, the text is upper-cased.
    if (texts)
    {
        const eInstrumentLanguage language = LanguageSetting.Get();
        if (language == JP || language == CH)
            return;
    }
    for (char& c : text)
        ConvertCharCase(c, true);
}

bool CUIKeyBoard::OnChar(UINT key, UINT repeat, UINT flags)
{
    // A zero repeat returns true without routing.
    if (repeat == 0)
        return true;
    const char typed = OnTypedCharacter(char(key));
    // A character OnTypedCharacter leaves unchanged is routed only in code or split entry.
    if (typed == char(key) && !(codeEntry || splitEntry))
        return true;
    // Extended keys are not routed as characters; OnKeyDown handles them.
    if (flags & KF_EXTENDED)
        return false;
    RouteKey(typed, WM_CHAR, false);
    FocusEditor();
    return false;
}

bool CUIKeyBoard::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (repeat == 0)
        return true;
    // OnTypedCaretKey runs for extended keys in every mode, but only code entry routes them to an
    // editor.
    if (flags & KF_EXTENDED)
        OnTypedCaretKey();
    if (!codeEntry)
        return true;
    if (flags & KF_EXTENDED)
    {
        RouteKey(char(key), WM_KEYDOWN, true);
        FocusEditor();
    }
    return false;
}

bool CUIKeyBoard::OnKeyUp(UINT /*key*/, UINT repeat, UINT /*flags*/)
{
    // False only for a repeated key-up during code entry.
    return !(repeat != 0 && codeEntry);
}

bool CUIKeyBoard::OnContextMenu(CWnd* /*window*/, int /*x*/, int /*y*/)
{
    return false;
}
