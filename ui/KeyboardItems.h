#pragma once
// Keyboard entry items: what a view hands the Keyboard view when it needs a text from the user.
// The item holds the text, names the keyboard's title and prompt, tests every entered text and
// chooses with sixteen yes/no properties which keys, editors and buttons the keyboard shows; on
// leaving, the keyboard stores an accepted text and calls OnDone, or calls OnCancel, and the item
// returns to the view that owns it.
#include "foundation/SafeVar.h"
#include "texts/TextSources.h"

#include <string>

class CInstrumentHelpDef;
class CViewFunctor;

class CKeyboardItemBase
{
public:
    explicit CKeyboardItemBase(int titleTextId) : titleTextId(titleTextId) {}
    virtual ~CKeyboardItemBase() = default;
    CKeyboardItemBase(const CKeyboardItemBase&) = delete;
    CKeyboardItemBase& operator=(const CKeyboardItemBase&) = delete;

    virtual int GetTitleTextId() { return titleTextId; }
    virtual std::string GetValue() { return value.Get(); }
    virtual void SetValue(const std::string& text) { value.Set(text); }
    virtual void Clear() { value.Set(std::string()); }
    // After the keyboard stored an accepted text.
    virtual void OnDone() = 0;
    // The entry was abandoned or refused.
    virtual void OnCancel() { OnDone(); }
    // No item of this program has help.
    virtual const CInstrumentHelpDef* GetHelp() { return nullptr; }
    // The line under the title; dateFormat is the DateFormat setting (0 US, 1 Europe).
    virtual std::string GetPrompt(const CInstrumentLanguageText& texts, int dateFormat);
    virtual bool IsValid(const std::string& text);

    // What the keyboard shows and does for the item; all off here.
    virtual bool OpensEmpty() { return false; }
    virtual bool UsesSlashKey() { return false; }
    virtual bool UsesColonKey() { return false; }
    virtual bool UsesDotKey() { return false; }
    virtual bool StartsNumeric() { return false; }
    virtual bool UsesDecimalKey() { return false; }
    virtual bool IsPassword() { return false; }
    virtual bool TogglesNumeric() { return false; }
    virtual bool UsesPunctuationKeys() { return false; }
    virtual bool ShowsFormatState() { return false; }
    virtual bool NeedsValidEntry() { return false; }
    virtual bool UsesInputHook() { return false; }
    virtual bool UsesNextBack() { return false; }
    virtual bool IsCodeEntry() { return false; }
    virtual bool UsesLiteration() { return false; }
    virtual bool IsSplitEntry() { return false; }

protected:
    CSafeVar<std::string> value;
    int titleTextId;
};

// An item of the network settings: returns to its view's functor; an abandoned or refused entry
// leaves the item empty, so the view knows that nothing was accepted.
class CKeyboardItemBaseIP : public CKeyboardItemBase
{
public:
    CKeyboardItemBaseIP(int titleTextId, CViewFunctor* returnViewFunctor)
        : CKeyboardItemBase(titleTextId), returnViewFunctor(returnViewFunctor)
    {
    }

    void OnDone() override;
    void OnCancel() override;
    virtual bool HasValue() { return !GetValue().empty(); }

protected:
    CViewFunctor* returnViewFunctor; // not owned
};

// A field of the laboratory information: any text, with punctuation and the transliteration of
// "|"-separated forms. Done and Cancel both return to the view, which reads the value again; a
// cancelled entry leaves the value as the view put it.
class CKeyboardItemLabInfo : public CKeyboardItemBase
{
public:
    CKeyboardItemLabInfo(int titleTextId, CViewFunctor* returnViewFunctor)
        : CKeyboardItemBase(titleTextId), returnViewFunctor(returnViewFunctor)
    {
    }

    void OnDone() override;
    bool UsesPunctuationKeys() override { return true; }
    bool UsesLiteration() override { return true; }

protected:
    CViewFunctor* returnViewFunctor; // not owned
};

class CKeyboardItemAddressIP : public CKeyboardItemBaseIP
{
public:
    using CKeyboardItemBaseIP::CKeyboardItemBaseIP;

    std::string GetPrompt(const CInstrumentLanguageText& texts, int dateFormat) override;
    // What the socket library reads as an address, the all-ones address excepted.
    bool IsValid(const std::string& text) override;
    bool UsesDotKey() override { return true; }
    bool StartsNumeric() override { return true; }
    bool ShowsFormatState() override { return true; }
};

class CKeyboardItemPortIP : public CKeyboardItemBaseIP
{
public:
    using CKeyboardItemBaseIP::CKeyboardItemBaseIP;

    std::string GetPrompt(const CInstrumentLanguageText& texts, int dateFormat) override;
    // 1 to 5 ASCII digits, 1 to 65535; leading zeros allowed. Anything looser would let a port of
    // 0 through, on which the server listens where the system likes and no analyzer finds it.
    bool IsValid(const std::string& text) override;
    bool StartsNumeric() override { return true; }
    bool ShowsFormatState() override { return true; }
};
