#pragma once
// How many texts each table holds, for the program and for the generator that builds the tables:
// a new text of the program's own raises AddedTextCount here, and both follow.
constexpr int LanguageTextCount = 577;
constexpr int CommonTextCount = 83;
constexpr int FirstCommonTextId = LanguageTextCount;
// Translated like ids 0 to 576, and kept behind them in each language table.
constexpr int FirstAddedTextId = FirstCommonTextId + CommonTextCount;
constexpr int AddedTextCount = 9;
constexpr int LastTextId = FirstAddedTextId + AddedTextCount - 1;
constexpr int LanguageTableSize = LanguageTextCount + AddedTextCount;
