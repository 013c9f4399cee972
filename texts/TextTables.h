#pragma once
// The compiled-in texts and their lookup by text id and language. Each language with texts of
// its own has a table of 577 texts (ids 0 to 576) and of the texts this program added (ids 660
// on), instrument type 1 has one further English table, and the 83 texts of ids 577 to 659 are
// the same in every language. Texts are Windows-1252 bytes with LF as line break.
#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "texts/TextTableSizes.h"

#include <span>
#include <string>

// Whether the text id is one of the language tables' (0 to 576, and the added ones).
constexpr bool IsLanguageTextId(int id)
{
    return (id >= 0 && id < LanguageTextCount) || (id >= FirstAddedTextId && id <= LastTextId);
}

// The text of a text id in a language. Never fails: an id outside 0 to LastTextId gives the empty
// text of id 0; JP, CH and any value outside 0 to 9 read the English table; ids 577 to 659 are the
// same whatever the language. The instrument type is taken once, at the first lookup of an id
// below 577, and kept for the whole run. The reference stays valid for the whole run.
const std::string& GetLanguageText(eInstrumentLanguage language, int textId);

// The same lookup for a given instrument type: type 1 answers every language from its own
// English table.
const std::string& GetLanguageTextForType(eInstrumentType instrumentType, eInstrumentLanguage language,
                                          int textId);

// The ids of a translated table that still hold the English text because their translation has
// not arrived yet, ascending; empty for EN, JP, CH and values outside 0 to 9.
std::span<const int> PendingTranslationIds(eInstrumentLanguage language);
