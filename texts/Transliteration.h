#pragma once
// Transliteration of texts that hold several forms separated by "|", and the languages a user
// may choose on an instrument type.
#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"

#include <string>

class CLanguageLiteration
{
public:
    virtual ~CLanguageLiteration() = default;

    // Rewrites the text in place.
    virtual void Literate(std::string& text) const = 0;
    virtual bool QueryFlag() const { return false; }
};

class CLanguageLiterationDefault : public CLanguageLiteration
{
public:
    // Keeps the form before the first "|"; a text without one stays as it is.
    void Literate(std::string& text) const override;
};

// The program's one transliteration; stateless, so any thread may use it.
extern CLanguageLiterationDefault DefaultLiteration;

// True with the Language setting at JP or CH, otherwise when the text holds a "|".
bool NeedsLiteration(std::string text);

// Whether a user may choose the language on the instrument type taken at the first call and kept
// for the run; values outside 0 to 9 never.
bool IsLanguageSelectable(eInstrumentLanguage language);
// The same for a given instrument type; types other than 1 and 2 answer as type 0.
bool IsLanguageSelectableForType(eInstrumentType instrumentType, eInstrumentLanguage language);

// How many of the ten languages IsLanguageSelectable allows.
int CountSelectableLanguages();
int CountSelectableLanguagesForType(eInstrumentType instrumentType);
