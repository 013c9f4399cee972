#include "texts/TextTables.h"

#include "texts/TextTableData.h"

#include <array>

namespace
{
using LanguageTextTable = std::array<std::string, LanguageTableSize>;

struct CTextTables
{
    std::array<LanguageTextTable, TextTableData::LanguageTableCount> languageTables;
    std::array<std::string, CommonTextCount> commonTextTable;
};

// Made on first use, so a static object of any file may look a text up; never destroyed
// before the objects made after it.
const CTextTables& Tables()
{
    static const CTextTables tables = []
    {
        CTextTables made;
        for (int t = 0; t < TextTableData::LanguageTableCount; ++t)
            for (int i = 0; i < LanguageTableSize; ++i)
                made.languageTables[t][i] = TextTableData::LanguageTextSources[t][i];
        for (int i = 0; i < CommonTextCount; ++i)
            made.commonTextTable[i] = TextTableData::CommonTextSources[i];
        return made;
    }();
    return tables;
}

// Fill the tables during static initialisation, so the first lookup at run time finds them.
[[maybe_unused]] const CTextTables& FilledAtStart = Tables();

int TableOfLanguage(eInstrumentLanguage language)
{
    // JP, CH and every unknown value read English; the unsigned test also catches negatives.
    const unsigned value = static_cast<unsigned>(language);
    return value <= static_cast<unsigned>(DE) ? static_cast<int>(value) : static_cast<int>(EN);
}
} // namespace

const std::string& GetLanguageTextForType(eInstrumentType instrumentType, eInstrumentLanguage language,
                                          int textId)
{
    const CTextTables& tables = Tables();
    unsigned id = static_cast<unsigned>(textId);
    if (id > static_cast<unsigned>(LastTextId))
        id = 0;
    else if (id >= static_cast<unsigned>(FirstAddedTextId))
        id -= CommonTextCount;
    else if (id >= static_cast<unsigned>(FirstCommonTextId))
        return tables.commonTextTable[id - FirstCommonTextId];

    const int table = instrumentType == INSTRUMENT_TYPE_PELLUCOR ? TextTableData::InstrumentTypeOneTable
                                                                 : TableOfLanguage(language);
    return tables.languageTables[table][id];
}

const std::string& GetLanguageText(eInstrumentLanguage language, int textId)
{
    const unsigned id = static_cast<unsigned>(textId);
    if (id >= static_cast<unsigned>(FirstCommonTextId) && id < static_cast<unsigned>(FirstAddedTextId))
        return Tables().commonTextTable[id - FirstCommonTextId];

    // Taken by the first lookup that reaches a language table; a later change of the instrument
    // type does not switch tables under texts already shown.
    static const eInstrumentType instrumentType = static_cast<eInstrumentType>(InstrumentTypeVariable.Get());
    return GetLanguageTextForType(instrumentType, language, textId);
}

std::span<const int> PendingTranslationIds(eInstrumentLanguage language)
{
    return TextTableData::PendingTranslationIdSources[TableOfLanguage(language)];
}
