#include "texts/ReTexting.h"

#include <algorithm>
#include <utility>

// Constant-initialised, so fields may register from any static initialiser.
constinit CTextFieldRegistry TextFieldRegistry;

namespace
{
// Set when TextFieldRegistry ends at process exit; fields and formatters that end later (other
// static objects) must not reach into it then.
constinit bool TextFieldRegistryEnded = false;
} // namespace

CTextFieldBase::~CTextFieldBase()
{
    if (!TextFieldRegistryEnded)
        TextFieldRegistry.RemoveField(this);
}

CFontRecreator::CFontRecreator()
{
    CFontRecreator* none = nullptr;
    CurrentFontRecreator.compare_exchange_strong(none, this);
}

CFontRecreator::~CFontRecreator()
{
    CFontRecreator* self = this;
    CurrentFontRecreator.compare_exchange_strong(self, nullptr);
}

CInstrumentLanguage::CFormatText::~CFormatText()
{
    if (!TextFieldRegistryEnded)
        TextFieldRegistry.RemoveFormatter(this);
}

void CInstrumentLanguage::CColonAdder::Format(CTextFieldBase* /*field*/, int /*textId*/, std::string& text,
                                              CInstrumentLanguage* /*language*/)
{
    if (!text.empty())
        text += ":";
}

CTextFieldRegistry::~CTextFieldRegistry()
{
    if (this == &TextFieldRegistry)
        TextFieldRegistryEnded = true;
}

std::optional<CTextFieldRegistry::Entry> CTextFieldRegistry::FindFirst(const CTextFieldBase* field) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [field](const Entry& e) { return e.field == field; });
    if (found == m_entries.end())
        return std::nullopt;
    return *found;
}

void CTextFieldRegistry::Add(const Entry& entry)
{
    m_entries.push_back(entry);
}

void CTextFieldRegistry::RemoveField(const CTextFieldBase* field)
{
    std::erase_if(m_entries, [field](const Entry& e) { return e.field == field; });
}

void CTextFieldRegistry::RemoveFormatter(const CInstrumentLanguage::CFormatText* formatter)
{
    std::erase_if(m_entries, [formatter](const Entry& e) { return e.formatter == formatter; });
}

void CInstrumentLanguage::ApplyText(CTextFieldBase* field, int textId, CFormatText* formatter)
{
    // A copy: the formatter may change it, and the field takes its own.
    std::string text = GetText(textId);
    if (formatter)
        formatter->Format(field, textId, text, this);
    if (field)
        field->SetText(std::move(text));
}

void CInstrumentLanguage::ApplyText(const CTextFieldLanguageId& entry)
{
    ApplyText(entry.field, entry.textId, entry.formatter);
}

void CInstrumentLanguage::RegisterTextField(const CTextFieldLanguageId& entry)
{
    if (!TextFieldRegistryEnded)
        TextFieldRegistry.Add(entry);
}

void CInstrumentLanguage::ReTextAllFields()
{
    // Fonts first, so every text is laid out with the face of the new language.
    if (CFontRecreator* fonts = CurrentFontRecreator.load())
        fonts->RecreateAll();

    // By index against the live count: applying a text may register further fields, which
    // moves the entries, and those are re-texted as well.
    for (std::size_t i = 0; i < TextFieldRegistry.GetCount(); ++i)
    {
        const CTextFieldLanguageId entry = TextFieldRegistry.GetAt(i);
        ApplyText(entry.field, entry.textId, entry.formatter);
    }
}
