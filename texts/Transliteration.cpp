#include "texts/Transliteration.h"

#include "foundation/EnumType.h"
#include "foundation/StringHelpers.h"

#include <algorithm>

// Needs no run-time construction, so it is usable before any static initialiser runs.
constinit CLanguageLiterationDefault DefaultLiteration;

void CLanguageLiterationDefault::Literate(std::string& text) const
{
    const TStringTokenizer<std::string, char> forms(text, '|');
    // The empty text has no form 0 and gets the tokenizer's empty text.
    text = forms.GetToken(0);
}

bool NeedsLiteration(std::string text)
{
    const eInstrumentLanguage language = LanguageSetting.Get();
    if (language == JP || language == CH)
        return true;
    return std::find(text.begin(), text.end(), '|') != text.end();
}

namespace
{
// Rows by language EN to CH; columns by instrument type 0, 1, 2.
constexpr bool SelectableLanguages[10][3] = {
    {true, true, true},    // EN
    {true, false, false},  // DK
    {true, false, false},  // SE
    {true, false, false},  // IT
    {true, false, false},  // NL
    {true, false, false},  // FR
    {true, false, true},   // SP
    {true, false, false},  // DE
    {false, false, false}, // JP
    {false, false, false}, // CH
};

template <class IsSelectable> int CountLanguages(IsSelectable isSelectable)
{
    // The non-wrapping step ends at 10, where the value is no longer valid.
    int count = 0;
    for (CEnumType<eInstrumentLanguage, 10, 0> language(EN); language.IsValid(); language.Increment())
    {
        if (isSelectable(language.Get()))
            ++count;
    }
    return count;
}
} // namespace

bool IsLanguageSelectableForType(eInstrumentType instrumentType, eInstrumentLanguage language)
{
    const unsigned row = static_cast<unsigned>(language);
    if (row >= 10)
        return false;
    const int column = instrumentType == INSTRUMENT_TYPE_PELLUCOR || instrumentType == INSTRUMENT_TYPE_OSTRANA
                           ? static_cast<int>(instrumentType)
                           : static_cast<int>(INSTRUMENT_TYPE_TOLVANE);
    return SelectableLanguages[row][column];
}

bool IsLanguageSelectable(eInstrumentLanguage language)
{
    // A snapshot of its own, apart from the text lookup's.
    static const eInstrumentType instrumentType = static_cast<eInstrumentType>(InstrumentTypeVariable.Get());
    return IsLanguageSelectableForType(instrumentType, language);
}

int CountSelectableLanguages()
{
    return CountLanguages([](eInstrumentLanguage language) { return IsLanguageSelectable(language); });
}

int CountSelectableLanguagesForType(eInstrumentType instrumentType)
{
    return CountLanguages([instrumentType](eInstrumentLanguage language)
                          { return IsLanguageSelectableForType(instrumentType, language); });
}
