#pragma once
// Text sources: what code holds to ask for the text of a text id without naming a language at
// every call. CInstrumentLanguage follows the Language setting (every view is one), a
// CInstrumentLanguageHandler keeps the language it was made with (printouts, list rows) and
// CInstrumentLanguageDefault is always English (exported titles, the saved LIS log).
#include "foundation/EnumType.h"
#include "foundation/SettingsCatalogue.h"

#include <string>

// The text field of the user interface as the re-texting sees it (ReTexting.h).
class CTextFieldBase;

class CInstrumentLanguageText
{
public:
    virtual ~CInstrumentLanguageText() = default;

    // The reference stays valid for the whole run; ids and languages out of range answer as
    // GetLanguageText does.
    virtual const std::string& GetText(int textId) const = 0;
    virtual bool IsItalianFrenchOrSpanish() const = 0;
};

class CInstrumentLanguageDef : public CInstrumentLanguageText
{
};

class CInstrumentLanguage : public CInstrumentLanguageDef
{
public:
    // Defined with the re-texting, in ReTexting.h.
    class CTextFieldLanguageId;
    class CFormatText;
    class CColonAdder;

    // Bound to the program's one Language setting; a change of the setting shows in the next
    // text asked for, without making the object again.
    CInstrumentLanguage();

    const std::string& GetText(int textId) const override;
    bool IsItalianFrenchOrSpanish() const override;
    // The setting plays no part: the text in the language given.
    virtual const std::string& GetTextInLanguage(int textId, eInstrumentLanguage language) const;

    // Shows the text of the id in the field, passed through the formatter first when one is given.
    void ApplyText(CTextFieldBase* field, int textId, CFormatText* formatter = nullptr);
    // The same for a registry entry, as the on-screen keyboard re-applies one of its own.
    void ApplyText(const CTextFieldLanguageId& entry);
    // Appends a copy of the entry to TextFieldRegistry.
    static void RegisterTextField(const CTextFieldLanguageId& entry);
    // After a change of the Language setting: the fonts first, then every registered field.
    void ReTextAllFields();

private:
    // Not owned; the setting outlives every view.
    CSafeEnumType<eInstrumentLanguage, 10, 0>* m_language;
};

class CInstrumentLanguageHandler : public CInstrumentLanguageText
{
public:
    explicit CInstrumentLanguageHandler(eInstrumentLanguage language) : m_language(language) {}

    const std::string& GetText(int textId) const override;
    bool IsItalianFrenchOrSpanish() const override;

private:
    eInstrumentLanguage m_language;
};

class CInstrumentLanguageDefault : public CInstrumentLanguageHandler
{
public:
    CInstrumentLanguageDefault() : CInstrumentLanguageHandler(EN) {}
};
