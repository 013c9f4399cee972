/*
 * Each text source resolves a request through GetLanguageText: CInstrumentLanguage reads the
 * Language setting anew at every call, while CInstrumentLanguageHandler passes the language it
 * stored when it was made.
 */
#include "texts/TextSources.h"

#include "texts/TextTables.h"

namespace
{
// True for exactly three values; JP, CH and every other value give false.
bool IsItalianFrenchOrSpanishValue(eInstrumentLanguage language)
{
    return language == IT || language == FR || language == SP;
}
} // namespace

// Stores the setting's address rather than its value, so each later Get sees the current language.
CInstrumentLanguage::CInstrumentLanguage() : m_language(&LanguageSetting) {}

const std::string& CInstrumentLanguage::GetText(int textId) const
{
    // The setting's lock is held only while the value is copied, never during the lookup.
    return GetLanguageText(m_language->Get(), textId);
}

bool CInstrumentLanguage::IsItalianFrenchOrSpanish() const
{
    return IsItalianFrenchOrSpanishValue(m_language->Get());
}

const std::string& CInstrumentLanguage::GetTextInLanguage(int textId, eInstrumentLanguage language) const
{
    return GetLanguageText(language, textId);
}

const std::string& CInstrumentLanguageHandler::GetText(int textId) const
{
    return GetLanguageText(m_language, textId);
}

bool CInstrumentLanguageHandler::IsItalianFrenchOrSpanish() const
{
    return IsItalianFrenchOrSpanishValue(m_language);
}
