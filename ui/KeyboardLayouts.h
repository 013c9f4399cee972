#pragma once
// The key tables of the on-screen keyboard: five letter layouts chosen by the KeyboardLayout
// setting, the placeholder letters shown before the first layout, the digit, cursor and special
// keys, and which special keys each interface language gets.
#include "foundation/SettingsCatalogue.h"
#include "ui/KeyboardKeys.h"

#include <array>
#include <vector>

constexpr int CursorKeyCount = 3;
constexpr int LetterKeyCount = 46;
constexpr int LetterKeyCountScreenTypeOne = 32;
constexpr int DigitKeyCount = 20;
constexpr int SpecialKeyCount = 15;

// The space bar among the letter keys, the Backspace among the cursor keys, the space among the
// digit keys.
constexpr int LetterSpaceKey = 40;
constexpr int LetterSpaceKeyScreenTypeOne = 30;
constexpr int CursorBackspaceKey = 2;
constexpr int DigitSpaceKey = 15;

enum eKeyboardLayoutSpecialKeys : int
{
    SPECIAL_KEY_AT,
    SPECIAL_KEY_APOSTROPHE,
    SPECIAL_KEY_ACUTE,
    SPECIAL_KEY_GRAVE,
    SPECIAL_KEY_DIAERESIS,
    SPECIAL_KEY_CIRCUMFLEX,
    SPECIAL_KEY_TILDE,
    SPECIAL_KEY_SHARP_S,
    SPECIAL_KEY_C_CEDILLA,
    SPECIAL_KEY_AE,
    SPECIAL_KEY_O_SLASH,
    SPECIAL_KEY_A_RING,
    SPECIAL_KEY_A_UMLAUT,
    SPECIAL_KEY_O_UMLAUT,
    SPECIAL_KEY_U_UMLAUT,
};

// The digit keys by index.
enum eKeyboardDigitKeys : int
{
    DIGIT_KEY_MINUS = 3,
    DIGIT_KEY_PLUS = 7,
    DIGIT_KEY_COMMA = 11,
    DIGIT_KEY_DOT = 13,
    DIGIT_KEY_EQUALS = 14,
    DIGIT_KEY_COLON = 16,
    DIGIT_KEY_SLASH = 17,
    DIGIT_KEY_AM = 18,
    DIGIT_KEY_PM = 19,
};

extern const std::array<CUIKeyRecord, CursorKeyCount> CursorKeys;
extern const std::array<CUIKeyRecord, SpecialKeyCount> SpecialKeys;
extern const std::array<CUIKeyRecord, DigitKeyCount> DigitKeys;
// By eKeyboardLayoutType.
extern const std::array<CUIKeyRecord, LetterKeyCount> LetterLayouts[5];
extern const std::array<CUIKeyRecord, LetterKeyCount> PlaceholderLetterKeys;
extern const std::array<CUIKeyRecord, LetterKeyCountScreenTypeOne> LetterKeysScreenTypeOne;
// Keys of a physical keyboard that the code entry knows; on no on-screen key.
extern const CUIKeyRecord EndKey;
extern const CUIKeyRecord HomeKey;
extern const CUIKeyRecord DeleteKey;

// The letter table of a layout value; the placeholder for values outside the five layouts.
const CUIKeyRecord* LetterTableOfLayout(int layout);

// The special keys of an interface language, in the order they are placed.
std::vector<eKeyboardLayoutSpecialKeys> GetSpecialKeysOfLanguage(eInstrumentLanguage language,
                                                                 int screenType);
