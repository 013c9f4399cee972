#pragma once
// The Region view: the date format, US or Europe, each with its name, a line describing it and a
// "<" button that chooses it. The stored format's button is disabled; Done stores the choice in
// the DateFormat setting and saves the settings files, Cancel leaves the setting as it was.
#include "app/ViewCommand.h"
#include "foundation/SettingsItems.h"
#include "ui/Buttons.h"
#include "ui/Fields.h"
#include "ui/ViewHeader.h"

inline constexpr int RegionFormatCount = 2;

class CUIRegion : public CUIBase
{
public:
    // Per format its name, description and choice button, then Cancel and Done, in control-id order.
    void CreateUi(CInstrumentViewInterface* view);
    // A format per three rows of the content, the choice button right of the name; the footer as
    // a row of two, Cancel on the left.
    void LayoutUi(const CViewGrid& grid);

    CFunctionBtn doneButton;
    CFunctionBtn cancelButton;
    CTextField names[RegionFormatCount];
    CTextField descriptions[RegionFormatCount];
    CFunctionBtn choiceButtons[RegionFormatCount];
};

class CInstrumentViewRegion : public CInstrumentViewBase<CInstrumentViewRegion>,
                              public CUIHeader,
                              public CUIRegion
{
public:
    CInstrumentViewRegion(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                          CLogClient* logClient);

    // Takes the stored format afresh, so a choice left with Cancel is forgotten.
    void Show() override;
    void Layout(const RECT& rect) override;

    bool OnFormatButton(WPARAM* wParam, LPARAM* lParam);
    bool OnCancelButton(WPARAM* wParam, LPARAM* lParam);
    bool OnDoneButton(WPARAM* wParam, LPARAM* lParam);

    eInstrumentDateFormat GetSelectedFormat() const { return selectedFormat; }
    CUIHeader& GetHeader() { return *this; }
    CUIRegion& GetUi() { return *this; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    // Every choice button but the selected format's may be pressed.
    void EnableChoices();

    eInstrumentDateFormat selectedFormat = DATE_FORMAT_US;
};
