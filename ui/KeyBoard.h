#pragma once
// The on-screen keyboard that the Keyboard view places below its header: the format-state line,
// the edit boxes, the prompt line, the cursor, letter, digit and special keys, the Caps key and a
// footer of up to four buttons. It adapts itself to a keyboard entry item, switches between
// letters and digits and between the cases, and delivers a typed key to the right edit box,
// including the three-group code entry and the two-character split entry. What a key means and
// when the entry ends is the view's business.
#include "texts/ReTexting.h"
#include "texts/Transliteration.h"
#include "ui/KeyboardItems.h"
#include "ui/KeyboardLayouts.h"

#include <array>
#include <string>

class CUIKeyBoard : public CInstrumentLanguage::CFormatText, public CEditNotify::CEditCallBack
{
public:
    // Reads the screen type once.
    CUIKeyBoard();

    // Every window of the panel as a child of the view, in the order the control ids follow.
    void Create(CInstrumentViewInterface* view);
    void Layout();
    void LayoutScreenType0();
    void LayoutScreenType1();
    void LayoutSpecialKeys();
    void LayoutFooter();

    void OpenItem(CKeyboardItemBase* item);
    void SetNumericMode(CInstrumentViewInterface* view, bool numeric);
    void SetCapsLock(CInstrumentViewInterface* view, bool caps);
    // The letter keys in a layout of the KeyboardLayout setting; the placeholder above 4.
    void SetKeyLayout(CInstrumentViewInterface* view, int layout);
    void ShowEntryState(CInstrumentViewInterface* view, bool valid, const std::string& text);

    void FocusEditor();
    void SelectAllText();
    void SetText(const std::string& text);
    std::string GetText();
    std::string GetSplitSecondPart();
    // Sends a key to the edit box that takes it: the character (or key code) as wParam, the
    // extended-key bit for a key code.
    void RouteKey(char character, UINT message, bool virtualKey);
    void CommitSplitEntry();

    // Captions of the named keys in capitals, except in Japanese and Chinese.
    void Format(CTextFieldBase* field, int textId, std::string& text, CInstrumentLanguage* texts) override;

    // Keys typed on a physical keyboard into an edit box; messages the panel sends itself carry a
    // repeat count of 0 and always pass.
    bool OnChar(UINT key, UINT repeat, UINT flags) override;
    bool OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    bool OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    bool OnContextMenu(CWnd* window, int x, int y) override;

    // What the view makes of keys typed on a physical keyboard, before they are delivered: the
    // character to deliver in the place of one typed (by default itself), and a key that moves the
    // caret or deletes (an extended key), which types none.
    virtual char OnTypedCharacter(char character) { return character; }
    virtual void OnTypedCaretKey() {}

    // The editor that takes keys now: a code group, the split editor or the main editor.
    CUIKeyBoardEditor& ActiveEditor();

    const bool screenTypeOne;
    bool showColonKey = false;
    bool showSlashKey = false;
    bool showDotKey = false;
    bool showAmPmKeys = false;
    bool showHelp = false;
    bool useNextBack = false;
    bool showPunctuationKeys = false;
    bool showNumericToggle = false;
    bool useDecimalKey = false;
    bool usDateFormat = false;
    bool showFormatState = false;
    bool codeEntry = false;
    bool splitEntry = false;
    CLanguageLiteration* literation = nullptr;

    RECT specialKeyCell{};
    RECT commaKeyPlace{};
    RECT dotKeyPlace{};
    RECT editorRect{};
    RECT narrowEditorRect{};
    int currentLayout = 5;
    int codeGroup = 0;

    CTextField promptLine;
    CTextField formatStateLine;
    CTextField literationLine;
    CTextField echoLine;
    CFunctionBtn helpButton;
    CFunctionBtn doneButton;
    CFunctionBtn cancelButton;
    CFunctionBtn backButton;
    CFunctionBtn nextButton;
    CFunctionBtn numericToggle;
    CFunctionKeyb capsKey;
    CUIKeySet cursorKeys;
    CUIKeySet letterKeys;
    CUIKeySet digitKeys;
    CUIKeySet specialKeys;
    CUIKeyBoardEditor mainEditor;
    std::string storedEntry;
    std::array<CUIKeyBoardEditor, 3> codeEditors;
    CUIKeyBoardEditor splitEditor;

private:
    // Places a key, inset by the key frame when the colour set asks for one.
    static void PlaceKey(CImageFieldPictureBtn& key, RECT rect);
    void ShowDigitKeys(bool numeric);
    int CaretIndex(CUIKeyBoardEditor& editor);
    int TextLength(CUIKeyBoardEditor& editor);
    void Send(CUIKeyBoardEditor& editor, char character, UINT message, bool virtualKey);
    void RouteCodeKey(char character, UINT message, bool virtualKey);

    CInstrumentViewInterface* m_view = nullptr;
};
