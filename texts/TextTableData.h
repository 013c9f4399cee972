#pragma once
// The texts as the build generates them from texts/data. The arrays are constant-initialised,
// so they are complete before any static object of the program is made.
#include "texts/TextTables.h"

#include <span>
#include <string_view>

namespace TextTableData
{
// The language tables in the order of the eInstrumentLanguage values EN to DE, then the
// English table of instrument type 1.
constexpr int InstrumentTypeOneTable = 8;
constexpr int LanguageTableCount = 9;

// Each language table: ids 0 to 576, then the added ids from FirstAddedTextId on.
extern const std::string_view LanguageTextSources[LanguageTableCount][LanguageTableSize];
extern const std::string_view CommonTextSources[CommonTextCount];
extern const std::span<const int> PendingTranslationIdSources[LanguageTableCount];
} // namespace TextTableData
