#pragma once
// Re-texting of language-dependent fields. A field creator shows a caption at once with
// CInstrumentLanguage::ApplyText and records the field, its text id and its formatter with
// RegisterTextField; after a language change ReTextAllFields re-creates the fonts and applies
// every recorded entry again.
//
// The text field and the font collection belong to the user interface, above this library, so
// they appear here only as the two small interfaces the re-texting calls: CTextFieldBase, which
// the user interface's text field derives from, and CFontRecreator, which its font collection
// implements. Registration, ApplyText and ReTextAllFields run on the user-interface thread only.
#include "texts/TextSources.h"

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class CTextFieldBase
{
public:
    // A field leaves TextFieldRegistry when it ends, so no re-texting reaches it afterwards.
    virtual ~CTextFieldBase();
    CTextFieldBase(const CTextFieldBase&) = delete;
    CTextFieldBase& operator=(const CTextFieldBase&) = delete;

    // Makes the text the one the field shows; the result (the number of lines) is the field's own.
    virtual int SetText(std::string text) = 0;

protected:
    CTextFieldBase() = default;
};

class CFontRecreator
{
public:
    // The first recreator made becomes the current one, as the font collection is made once.
    CFontRecreator();
    // Leaves no current recreator when this one is current.
    virtual ~CFontRecreator();
    CFontRecreator(const CFontRecreator&) = delete;
    CFontRecreator& operator=(const CFontRecreator&) = delete;

    // Re-creates every font with the face and character set of the current language.
    virtual void RecreateAll() = 0;
};

// Null while no font collection exists; then no font exists either, and nothing is re-created.
inline std::atomic<CFontRecreator*> CurrentFontRecreator{nullptr};

class CInstrumentLanguage::CTextFieldLanguageId
{
public:
    CTextFieldLanguageId(CTextFieldBase* field, int textId, CFormatText* formatter = nullptr)
        : field(field), textId(textId), formatter(formatter)
    {
    }
    virtual ~CTextFieldLanguageId() = default;
    CTextFieldLanguageId(const CTextFieldLanguageId&) = default;
    CTextFieldLanguageId& operator=(const CTextFieldLanguageId&) = default;

    CTextFieldBase* field; // not owned
    int textId;
    CFormatText* formatter; // not owned; null for none
};

class CInstrumentLanguage::CFormatText
{
public:
    // Entries that use this formatter leave TextFieldRegistry with it.
    virtual ~CFormatText();

    // Edits the looked-up text in place before the field receives it.
    virtual void Format(CTextFieldBase* field, int textId, std::string& text,
                        CInstrumentLanguage* language) = 0;
};

class CInstrumentLanguage::CColonAdder : public CInstrumentLanguage::CFormatText
{
public:
    // An empty text stays empty, so a field without a caption shows no lone colon.
    void Format(CTextFieldBase* field, int textId, std::string& text, CInstrumentLanguage* language) override;
};

// The one registry of language-dependent fields, in registration order. Entries are appended by
// RegisterTextField and leave only when their field or formatter ends; the same field may be
// registered more than once. No lock: only the user-interface thread reaches it.
class CTextFieldRegistry
{
public:
    using Entry = CInstrumentLanguage::CTextFieldLanguageId;

    constexpr CTextFieldRegistry() = default;
    ~CTextFieldRegistry();
    CTextFieldRegistry(const CTextFieldRegistry&) = delete;
    CTextFieldRegistry& operator=(const CTextFieldRegistry&) = delete;

    std::size_t GetCount() const { return m_entries.size(); }
    const Entry& GetAt(std::size_t index) const { return m_entries[index]; }
    // A copy of the first entry of the field, or none; a copy, since applying it may register
    // further fields and move the entries.
    std::optional<Entry> FindFirst(const CTextFieldBase* field) const;

private:
    friend class CInstrumentLanguage;
    friend class CTextFieldBase;
    friend class CInstrumentLanguage::CFormatText;

    void Add(const Entry& entry);
    void RemoveField(const CTextFieldBase* field);
    void RemoveFormatter(const CInstrumentLanguage::CFormatText* formatter);

    std::vector<Entry> m_entries;
};

extern CTextFieldRegistry TextFieldRegistry;
