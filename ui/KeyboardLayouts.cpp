/*
 * Builds the on-screen keyboard's key tables as constant arrays of CUIKeyRecord during static
 * initialisation. Small factories make three kinds of record: plain characters sent as WM_CHAR,
 * dead keys sent as WM_DEADCHAR, and virtual keys sent as WM_KEYDOWN. The letter and digit tables
 * are read from strings through Keys, and the digit table is then patched. LetterTableOfLayout
 * picks a letter table by layout value. GetSpecialKeysOfLanguage chooses a list of special keys
 * for each language and thins it for screen type 1.
 */
#include "ui/KeyboardLayouts.h"

#include "platform/Window.h"

#include <cstring>

namespace
{
CUIKeyRecord Character(std::string label, char character)
{
    // A plain character key: the false field marks it as no virtual key, and the character is
    // delivered as WM_CHAR.
    return CUIKeyRecord{std::move(label), character, false, WM_CHAR};
}

CUIKeyRecord Character(char c)
{
    return Character(std::string(1, c), c);
}

// The label is the accent character itself; sending it as WM_DEADCHAR lets the edit box treat it
// as a dead key rather than typing it.
CUIKeyRecord DeadKey(char accent)
{
    return CUIKeyRecord{std::string(1, accent), accent, false, WM_DEADCHAR};
}

CUIKeyRecord VirtualKey(std::string label, UINT key)
{
    // char(key) stores the virtual-key code in the character field, and true marks the record as a
    // virtual key, so readers must not take that field as text.
    return CUIKeyRecord{std::move(label), char(key), true, WM_KEYDOWN};
}

// One record per character, in key order; a blank is the space bar, which has no label of its own
// (its caption follows the language).
template <std::size_t N> std::array<CUIKeyRecord, N> Keys(const char* characters)
{
    std::array<CUIKeyRecord, N> keys;
    // Stops at N or at the end of the string, whichever comes first, and entries past a short
    // string stay default-constructed. For example, the 18 characters of the digit string fill
    // indices 0 to 17, which leaves 18 and 19 for AM and PM.
    for (std::size_t i = 0; i < N && characters[i] != '\0'; ++i)
        keys[i] = characters[i] == ' ' ? Character(std::string(), ' ') : Character(characters[i]);
    return keys;
}
} // namespace

// The position matters: Backspace must stay at index 2, CursorBackspaceKey, and it has an empty
// label.
const std::array<CUIKeyRecord, CursorKeyCount> CursorKeys = {
    VirtualKey("<--", VK_LEFT),
    VirtualKey("-->", VK_RIGHT),
    Character(std::string(), '\b'),
};

// 15 entries, one for each eKeyboardLayoutSpecialKeys value and in the same order, so an enum
// value indexes its record. Indices 2 to 6 are dead keys.
const std::array<CUIKeyRecord, SpecialKeyCount> SpecialKeys = {
    Character('@'),    Character('\''),   DeadKey('\xB4'),   DeadKey('`'),      DeadKey('\xA8'),
    DeadKey('^'),      DeadKey('~'),      Character('\xDF'), Character('\xC7'), Character('\xC6'),
    Character('\xD8'), Character('\xC5'), Character('\xC4'), Character('\xD6'), Character('\xDC'),
};

const std::array<CUIKeyRecord, DigitKeyCount> DigitKeys = []
{
    auto keys = Keys<DigitKeyCount>("123-456+789,0.= :/");
    // The space key shows its caption in the language.
    keys[DigitSpaceKey] = Character(std::string(), ' ');
    // Both keys carry a two-letter caption but send a single character, 'A' or 'P'.
    keys[DIGIT_KEY_AM] = Character("AM", 'A');
    keys[DIGIT_KEY_PM] = Character("PM", 'P');
    return keys;
}();

// Four rows of ten, then the space bar and five more.
const std::array<CUIKeyRecord, LetterKeyCount> LetterLayouts[5] = {
    Keys<LetterKeyCount>("1234567890QWERTYUIOPASDFGHJKL/=ZXCVBNM,. ():_+"),
    Keys<LetterKeyCount>("1234567890AZERTYUIOPQSDFGHJKLM=WXCVBN,.: ()_+/"),
    Keys<LetterKeyCount>("1234567890QWERTZUIOPASDFGHJKL/=YXCVBNM,. ():_+"),
    Keys<LetterKeyCount>("7531902468:,.PYFGCRLAOEUIDHTNS=QJKXBMWVZ ()_+/"),
    Keys<LetterKeyCount>("1234567890=ZXKGBVQJ)/PWFULCMY(DHIATENSOR ,.:_+"),
};

// Every one of its 46 keys shows and types '?'. In every layout string, index 40 is the space,
// matching LetterSpaceKey: four rows of ten characters precede it.
const std::array<CUIKeyRecord, LetterKeyCount> PlaceholderLetterKeys = []
{
    std::array<CUIKeyRecord, LetterKeyCount> keys;
    keys.fill(Character('?'));
    return keys;
}();

// 26 letters, then "():/" at 26 to 29, the space at 30 (LetterSpaceKeyScreenTypeOne) and '@' at
// 31, for 32 keys.
const std::array<CUIKeyRecord, LetterKeyCountScreenTypeOne> LetterKeysScreenTypeOne =
    Keys<LetterKeyCountScreenTypeOne>("ABCDEFGHIJKLMNOPQRSTUVWXYZ():/ @");

const CUIKeyRecord EndKey = VirtualKey(std::string(), VK_END);
const CUIKeyRecord HomeKey = VirtualKey(std::string(), VK_HOME);
const CUIKeyRecord DeleteKey = VirtualKey(std::string(), VK_DELETE);

const CUIKeyRecord* LetterTableOfLayout(int layout)
{
    // Only layouts 0 to 4 have tables; values such as -1 or 5 get the '?' placeholder.
    if (layout >= 0 && layout < 5)
        return LetterLayouts[layout].data();
    return PlaceholderLetterKeys.data();
}

std::vector<eKeyboardLayoutSpecialKeys> GetSpecialKeysOfLanguage(eInstrumentLanguage language, int screenType)
{
    using K = eKeyboardLayoutSpecialKeys;
    std::vector<K> keys;
    switch (language)
    {
    case DK:
        keys = {SPECIAL_KEY_AT,    SPECIAL_KEY_APOSTROPHE, SPECIAL_KEY_DIAERESIS, SPECIAL_KEY_CIRCUMFLEX,
                SPECIAL_KEY_TILDE, SPECIAL_KEY_AE,         SPECIAL_KEY_O_SLASH,   SPECIAL_KEY_A_RING};
        break;
    case SE:
        keys = {SPECIAL_KEY_AT,    SPECIAL_KEY_APOSTROPHE, SPECIAL_KEY_DIAERESIS, SPECIAL_KEY_CIRCUMFLEX,
                SPECIAL_KEY_TILDE, SPECIAL_KEY_A_RING,     SPECIAL_KEY_A_UMLAUT,  SPECIAL_KEY_O_UMLAUT};
        break;
    case DE:
        keys = {SPECIAL_KEY_AT,        SPECIAL_KEY_APOSTROPHE, SPECIAL_KEY_ACUTE, SPECIAL_KEY_GRAVE,
                SPECIAL_KEY_DIAERESIS, SPECIAL_KEY_CIRCUMFLEX, SPECIAL_KEY_TILDE, SPECIAL_KEY_SHARP_S};
        break;
    // These two languages get only the '@' key, so on screen type 1, which drops '@', they end
    // with an empty list.
    case JP:
    case CH:
        keys = {SPECIAL_KEY_AT};
        break;
    // Every language not named above, including IT, NL, FR, EN and SP, gets this list ending in
    // C_CEDILLA.
    default:
        keys = {SPECIAL_KEY_AT,        SPECIAL_KEY_APOSTROPHE, SPECIAL_KEY_ACUTE, SPECIAL_KEY_GRAVE,
                SPECIAL_KEY_DIAERESIS, SPECIAL_KEY_CIRCUMFLEX, SPECIAL_KEY_TILDE, SPECIAL_KEY_C_CEDILLA};
        break;
    }
    // Only screen type 1 is thinned; any other value returns the full list.
    if (screenType != 1)
        return keys;
    // The second screen type has no room for some of them.
    auto drop = [&keys](K key) { std::erase(keys, key); };
    drop(SPECIAL_KEY_AT);
    // For example, DE on screen type 1 starts with 8 keys and loses AT and TILDE, leaving 6:
    // apostrophe, acute, grave, diaeresis, circumflex and sharp S.
    switch (language)
    {
    case DK:
    case SE:
    case IT:
    case NL:
    case FR:
    case DE:
        drop(SPECIAL_KEY_TILDE);
        break;
    case EN:
        drop(SPECIAL_KEY_C_CEDILLA);
        break;
    case SP:
        drop(SPECIAL_KEY_DIAERESIS);
        break;
    default:
        break;
    }
    return keys;
}
