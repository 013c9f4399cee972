#pragma once
// The Language view: one button per language a user may choose, Cancel and Done. Whether shown or
// not it follows the Language setting for the whole run: after a change it re-texts every
// registered field and activates the keyboard layout of the new language.
#include "app/ViewCommand.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsCollection.h"
#include "ui/ViewHeader.h"

#include <functional>
#include <string>

inline constexpr int LanguageCount = 10;

class CUILanguage : public CUIBase
{
public:
    void CreateUi(CInstrumentViewInterface* view);
    // Two languages a row with eight to choose from, one with fewer; at least five rows. A language
    // that cannot be chosen takes no place.
    void LayoutUi(const RECT& content, int rowUnit, const std::function<bool(int)>& isSelectable);
    void LayoutFooter(const RECT& footer);

    // Language i's button is its id's index here, or -1.
    int FindLanguage(UINT controlId) const;
    // Every language button enabled but the one of the language, which marks the current choice.
    void MarkChoice(int language);

    CFunctionBtn doneButton;
    CFunctionBtn cancelButton;
    CTextField labels[LanguageCount];
    CFunctionBtn buttons[LanguageCount];
};

class CInstrumentViewLanguage : public CInstrumentViewBase<CInstrumentViewLanguage>,
                                public CInstrumentSettingsChangedCallBack,
                                public CUIHeader,
                                public CUILanguage
{
public:
    CInstrumentViewLanguage(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                            CLogClient* logClient);

    void Show() override;
    void Layout(const RECT& rect) override;

    void OnSettingsLoaded() override {}
    // A language changed elsewhere: re-texts and activates its keyboard layout.
    void OnSettingsChanged() override;

    bool OnLanguageButton(WPARAM* wParam, LPARAM* lParam);
    bool OnCancelButton(WPARAM* wParam, LPARAM* lParam);
    bool OnDoneButton(WPARAM* wParam, LPARAM* lParam);

    // The Windows keyboard layout of the language, activated; a value above 9 is logged instead.
    void LoadKeyboardLayoutOfLanguage(int language);
    // The identifier of the language's keyboard layout; empty for a value outside 0 to 9.
    static std::string KeyboardLayoutOfLanguage(int language);

    CUIHeader& GetHeader() { return *this; }
    CUILanguage& GetUi() { return *this; }
    int GetSelectedLanguage() const { return selectedLanguage; }

protected:
    // Whether the screen offers the language; the instrument type decides.
    virtual bool IsLanguageOffered(int language);
    int OnCreate(CREATESTRUCT* cs) override;

private:
    void LayoutLanguages();

    int selectedLanguage = EN;
};
