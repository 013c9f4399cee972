/*
 * Carries out the Keyboard view's behaviour. OnCreate builds the header and the keyboard, then
 * binds each on-screen key's control id to the handler for its set. OnParam resets the view for
 * the item it is opened with. Key commands go through OnKey, which holds a dead key's accent in
 * pendingDeadKey until the next character settles it; physical typing settles that same accent
 * through OnTypedCharacter and OnTypedCaretKey. Done reads the edit box's text and stores it in
 * the item only if the item accepts it, while Cancel and Help go to the item.
 */
#include "app/KeyboardView.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "texts/TextIds.h"

#include <cstring>
#include <utility>

CViewFunctorParam<CKeyboardItemBase&> KeyboardViewFunctor;

namespace
{
// Bound to the view like every view's functor; nothing opens the view through it.
CViewFunctor KeyboardPlainViewFunctor;

// Per accent, pairs of a letter and what it composes to. The circumflex composes nothing with Y:
// the code page has no such letter, and any other letter in its place would be a wrong one.
struct CDeadKeyPairs
{
    // The accent character a dead key holds; ComposeDeadKey looks entries up by it.
    char accent;
    // Two bytes per pair, the letter and then the composed character, with no separators; the
    // terminating NUL ends the walk.
    const char* pairs;
};
constexpr CDeadKeyPairs DeadKeyPairs[] = {
    {'\xB4', "A\xC1"
             "E\xC9"
             "I\xCD"
             "O\xD3"
             "U\xDA"
             "Y\xDD"
             "a\xE1"
             "e\xE9"
             "i\xED"
             "o\xF3"
             "u\xFA"
             "y\xFD"},
    {'`', "A\xC0"
          "E\xC8"
          "I\xCC"
          "O\xD2"
          "U\xD9"
          "a\xE0"
          "e\xE8"
          "i\xEC"
          "o\xF2"
          "u\xF9"},
    {'\xA8', "A\xC4"
             "E\xCB"
             "I\xCF"
             "O\xD6"
             "U\xDC"
             "a\xE4"
             "e\xEB"
             "i\xEF"
             "o\xF6"
             "u\xFC"
             "y\xFF"},
    {'^', "A\xC2"
          "E\xCA"
          "I\xCE"
          "O\xD4"
          "U\xDB"
          "a\xE2"
          "e\xEA"
          "i\xEE"
          "o\xF4"
          "u\xFB"},
    {'~', "A\xC3"
          "N\xD1"
          "O\xD5"
          "a\xE3"
          "n\xF1"
          "o\xF5"},
};
} // namespace

// Makes this view the receiver of KeyboardViewFunctor's openings and the target of the plain
// functor.
CInstrumentViewKeyboard::CInstrumentViewKeyboard(CInstrumentBase* host,
                                                 CCartridgeMonitorInterface* opticsModule,
                                                 CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewKeyboard>(host, opticsModule, logClient, "KeyBoard")
{
    KeyboardViewFunctor.SetReceiver(this);
    KeyboardPlainViewFunctor.SetTarget(this);
}

CInstrumentViewKeyboard::~CInstrumentViewKeyboard()
{
    // The plain functor is cleared only while it still points here, so a different target set
    // since then stays in place.
    KeyboardViewFunctor.SetReceiver(nullptr);
    if (KeyboardPlainViewFunctor.GetTarget() == this)
        KeyboardPlainViewFunctor.SetTarget(nullptr);
    // The panel's windows go while the panel, which hears their keys, is still whole.
    if (m_hWnd)
        DestroyWindow();
}

int CInstrumentViewKeyboard::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewKeyboard>::OnCreate(cs);
    // A failed base creation returns before any child window or command exists.
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextEmpty);
    CUIKeyBoard::Create(this);
    CUIKeyBoard::Layout();

    // Each of the four key sets, paired with the handler that receives the control ids of all its
    // keys.
    const std::pair<CUIKeySet*, bool (CInstrumentViewKeyboard::*)(WPARAM*, LPARAM*)> sets[] = {
        {&cursorKeys, &CInstrumentViewKeyboard::OnCursorKey},
        {&letterKeys, &CInstrumentViewKeyboard::OnLetterKey},
        {&digitKeys, &CInstrumentViewKeyboard::OnDigitKey},
        {&specialKeys, &CInstrumentViewKeyboard::OnSpecialKey},
    };
    for (const auto& [keys, handler] : sets)
        for (int i = 0; i < keys->GetCount(); ++i)
            RegisterCommand(keys->GetKey(i).GetControlId(), handler);
    // The edit box's change notification is registered as the editor's control id with EN_CHANGE
    // in its high word, so it reaches OnEntryChanged.
    RegisterCommand(UINT(MAKEWPARAM(mainEditor.controlId, EN_CHANGE)),
                    &CInstrumentViewKeyboard::OnEntryChanged);
    RegisterCommand(capsKey.GetControlId(), &CInstrumentViewKeyboard::OnCapsKey);
    RegisterCommand(numericToggle.GetControlId(), &CInstrumentViewKeyboard::OnNumericButton);
    RegisterCommand(cancelButton.GetControlId(), &CInstrumentViewKeyboard::OnCancelButton);
    RegisterCommand(doneButton.GetControlId(), &CInstrumentViewKeyboard::OnDoneButton);
    RegisterCommand(helpButton.GetControlId(), &CInstrumentViewKeyboard::OnHelpButton);
    return result;
}

void CInstrumentViewKeyboard::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewKeyboard>::Layout(rect);
    CUIHeader::Layout(this);
    CUIKeyBoard::Layout();
}

void CInstrumentViewKeyboard::OnParam(CKeyboardItemBase& newItem)
{
    // The item is not owned and stays in use until the next OnParam.
    item = &newItem;
    SetTextId(this, item->GetTitleTextId(), false);
    SetKeyLayout(this, KeyboardLayoutSetting.Get());
    nextButton.Enable(true);
    doneButton.Enable(true);
    // An item that opens empty starts with no text instead of its stored value.
    editText = item->OpensEmpty() ? std::string() : item->GetValue();
    numericMode = item->StartsNumeric();
    // An accent held from an earlier opening is dropped so it cannot compose with this item's
    // first letter.
    pendingDeadKey = 0;
    OpenItem(item);
    SetNumericMode(this, numericMode);
    promptLine.SetText(item->GetPrompt(*this, DateFormatSetting.Get()), false);
    // On instrument type 1 only, an item that toggles numeric mode starts in the mode opposite to
    // StartsNumeric.
    if (item->TogglesNumeric() && InstrumentTypeVariable.Get() == 1)
    {
        numericMode = !numericMode;
        SetNumericMode(this, numericMode);
        FocusEditor();
    }
    // Every opening starts in lower case, whatever the last one ended in.
    capsLock = false;
    SetCapsLock(this, false);
    storedEntry = editText;
    // The editor tells of its new text at once, so the format state shows for the opening text.
    CUIKeyBoard::SetText(editText);
    SelectAllText();
    FocusEditor();
}

void CInstrumentViewKeyboard::Show()
{
    CInstrumentViewBase<CInstrumentViewKeyboard>::Show();
    FocusEditor();
}

void CInstrumentViewKeyboard::OnInput(void* message)
{
    if (item == nullptr || !item->UsesInputHook() || message == nullptr)
        return;
    // The first byte of the message is stored as flag 0; only a zero flag with notices not
    // suppressed goes on to open the error view.
    InstrumentCommonDataManager.SetFlag(*static_cast<const BYTE*>(message), 0);
    if (InstrumentCommonDataManager.GetFlag(0) != 0 || SuppressNoticesFlag.Get())
        return;
    // Code 20: the analyzers' error view, which this program does not have.
    ErrorViewFunctor.OpenWith(eInstrumentErrorCodes(20));
}

char CInstrumentViewKeyboard::ComposeDeadKey(char accent, char letter)
{
    // Only the first entry for the accent is searched. A letter missing from that entry gives 0
    // even if a later entry has the same accent. For example, '~' with 'n' walks the pairs A, N,
    // O, a and n and returns the byte that follows 'n'.
    for (const CDeadKeyPairs& entry : DeadKeyPairs)
    {
        if (entry.accent != accent)
            continue;
        for (const char* pair = entry.pairs; pair[0] != '\0'; pair += 2)
            if (pair[0] == letter)
                return pair[1];
        return 0;
    }
    return 0;
}

void CInstrumentViewKeyboard::OnKey(CUIKeySet& keys, WPARAM command, bool convertCase)
{
    const CUICharacter* key = keys.FindById(UINT(command));
    // A command id that matches no key in the set, or a key without a record, does nothing.
    if (key == nullptr || key->record == nullptr)
        return;
    const CUIKeyRecord& record = *key->record;
    char character = convertCase ? KeyCharacterForCase(record.character, capsLock) : record.character;
    // A dead key types nothing; its accent, already case-converted, waits for the next key.
    if (record.message == WM_DEADCHAR)
    {
        pendingDeadKey = character;
        FocusEditor();
        return;
    }
    // If no composition exists, the accent is typed by itself first and then the letter, so
    // neither keystroke is lost.
    if (record.message == WM_CHAR && pendingDeadKey != 0)
    {
        const char accent = std::exchange(pendingDeadKey, char(0));
        if (const char composed = ComposeDeadKey(accent, character))
            character = composed;
        else
            RouteKey(accent, WM_CHAR, false);
    }
    RouteKey(character, record.message, record.virtualKey);
    FocusEditor();
    // In literation mode a space shows the view again, and a backspace commits the split entry.
    if (literation && literation->QueryFlag())
    {
        if (character == ' ')
            Show();
        else if (character == '\b')
            CommitSplitEntry();
    }
}

char CInstrumentViewKeyboard::OnTypedCharacter(char character)
{
    if (pendingDeadKey == 0)
        return character;
    // The accent is cleared whether it composes or not, so an uncomposed accent is dropped, not
    // typed as it is in OnKey.
    const char composed = ComposeDeadKey(std::exchange(pendingDeadKey, char(0)), character);
    return composed != 0 ? composed : character;
}

void CInstrumentViewKeyboard::OnTypedCaretKey()
{
    pendingDeadKey = 0;
}

bool CInstrumentViewKeyboard::OnCursorKey(WPARAM* wParam, LPARAM* /*lParam*/)
{
    OnKey(cursorKeys, *wParam, false);
    return true;
}

bool CInstrumentViewKeyboard::OnLetterKey(WPARAM* wParam, LPARAM* /*lParam*/)
{
    OnKey(letterKeys, *wParam, true);
    return true;
}

bool CInstrumentViewKeyboard::OnDigitKey(WPARAM* wParam, LPARAM* /*lParam*/)
{
    OnKey(digitKeys, *wParam, false);
    return true;
}

bool CInstrumentViewKeyboard::OnSpecialKey(WPARAM* wParam, LPARAM* /*lParam*/)
{
    OnKey(specialKeys, *wParam, true);
    return true;
}

bool CInstrumentViewKeyboard::OnEntryChanged(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    // The text is read before the item check; with no item open the change is ignored.
    const std::string text = CUIKeyBoard::GetText();
    if (item == nullptr)
        return true;
    const bool valid = item->IsValid(text);
    if (item->ShowsFormatState() || item->UsesLiteration())
        ShowEntryState(this, valid, text);
    // Only items that need a valid entry block Next and Done; for others both buttons stay as
    // OnParam left them.
    if (item->NeedsValidEntry())
    {
        nextButton.Enable(valid);
        doneButton.Enable(valid);
    }
    return true;
}

bool CInstrumentViewKeyboard::OnCapsKey(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    capsLock = !capsLock;
    SetCapsLock(this, capsLock);
    FocusEditor();
    return true;
}

bool CInstrumentViewKeyboard::OnNumericButton(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    // Instrument types other than 1 ignore the toggle but still report the command as handled.
    if (InstrumentTypeVariable.Get() != 1)
        return true;
    numericMode = !numericMode;
    SetNumericMode(this, numericMode);
    FocusEditor();
    return true;
}

void CInstrumentViewKeyboard::SetCapsOff()
{
    if (!capsLock)
        return;
    capsLock = false;
    SetCapsLock(this, false);
    FocusEditor();
}

bool CInstrumentViewKeyboard::OnCancelButton(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    if (item == nullptr)
        return true;
    SetCapsOff();
    item->OnCancel();
    return true;
}

bool CInstrumentViewKeyboard::OnDoneButton(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    // The view is shown and the editor refocused before the item's OnDone or OnCancel runs, which
    // may open another view.
    Show();
    CommitEntry();
    return true;
}

void CInstrumentViewKeyboard::CommitEntry()
{
    if (item == nullptr)
        return;
    SetCapsOff();
    editText = CUIKeyBoard::GetText();
    if (!item->IsValid(editText))
    {
        // A text that fails the item's test is never stored.
        item->OnCancel();
        return;
    }
    // A split entry is stored as both parts joined by '|'.
    if (literation && literation->QueryFlag())
    {
        // Two appends rather than "|" + part: GCC 12 takes that temporary for an overlapping copy.
        editText += '|';
        editText += GetSplitSecondPart();
    }
    item->SetValue(editText);
    item->OnDone();
}

bool CInstrumentViewKeyboard::OnHelpButton(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    if (item == nullptr)
        return true;
    if (const CInstrumentHelpDef* help = item->GetHelp())
        HelpViewFunctor.OpenWithReturn(&KeyboardViewFunctor, *help);
    return true;
}
