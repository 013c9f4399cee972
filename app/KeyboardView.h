#pragma once
// The Keyboard view: the whole window for typing a text for another view. It is opened with a
// keyboard entry item, shows the item's title and the on-screen keyboard, composes accented
// letters from dead keys, and on leaving hands the text to the item, which returns to the view
// that opened it. Physical keys reach the keyboard's edit box as they would a standalone one.
#include "app/ViewCommand.h"
#include "ui/KeyBoard.h"
#include "ui/ViewHeader.h"

#include <string>

// Opens the Keyboard view on an entry item, which decides where it returns.
extern CViewFunctorParam<CKeyboardItemBase&> KeyboardViewFunctor;

class CInstrumentViewKeyboard : public CInstrumentViewBase<CInstrumentViewKeyboard>,
                                public CViewParamCallBack<CKeyboardItemBase&>,
                                public CUIHeader,
                                public CUIKeyBoard
{
public:
    CInstrumentViewKeyboard(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                            CLogClient* logClient);
    ~CInstrumentViewKeyboard() override;

    // Prepares the view for the item before it is shown: title, keys, the item's text selected.
    void OnParam(CKeyboardItemBase& item) override;
    // The window, then the focus to the edit box.
    void Show() override;
    void Layout(const RECT& rect) override;
    // The input hook of items that ask for it; no item of this program does.
    void OnInput(void* message) override;

    // The commands.
    bool OnCursorKey(WPARAM* wParam, LPARAM* lParam);
    bool OnLetterKey(WPARAM* wParam, LPARAM* lParam);
    bool OnDigitKey(WPARAM* wParam, LPARAM* lParam);
    bool OnSpecialKey(WPARAM* wParam, LPARAM* lParam);
    bool OnEntryChanged(WPARAM* wParam, LPARAM* lParam);
    bool OnCapsKey(WPARAM* wParam, LPARAM* lParam);
    bool OnNumericButton(WPARAM* wParam, LPARAM* lParam);
    bool OnCancelButton(WPARAM* wParam, LPARAM* lParam);
    bool OnDoneButton(WPARAM* wParam, LPARAM* lParam);
    bool OnHelpButton(WPARAM* wParam, LPARAM* lParam);

    // A key typed on a physical keyboard settles an accent held from an on-screen dead key: a
    // letter takes it where the code page has the accented letter; any other character, or a key
    // that moves the caret or deletes, drops it. It never waits for a later letter elsewhere.
    char OnTypedCharacter(char character) override;
    void OnTypedCaretKey() override;

    // The letter an accent and a letter make in Windows-1252; 0 when they make none.
    static char ComposeDeadKey(char accent, char letter);

    CUIKeyBoard& GetKeyboard() { return *this; }
    CUIHeader& GetHeader() { return *this; }
    bool IsCapsLock() const { return capsLock; }
    bool IsNumericMode() const { return numericMode; }
    char GetPendingDeadKey() const { return pendingDeadKey; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    // A key of a set: its character, in the case of Caps when convertCase, typed or held as accent.
    void OnKey(CUIKeySet& keys, WPARAM command, bool convertCase);
    void SetCapsOff();
    void CommitEntry();

    std::string editText;
    bool numericMode = false;
    bool capsLock = false;
    CKeyboardItemBase* item = nullptr; // not owned
    char pendingDeadKey = 0;
};
