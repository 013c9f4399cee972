/*
 * Builds the Region view's controls, places them on the view grid and handles their buttons.
 * CreateUi makes each format's name, description and "<" button, then Cancel and Done, each taking
 * the next control id, and OnCreate binds those ids to the handlers. Show loads the stored format
 * into selectedFormat. A format button only changes selectedFormat; Done alone writes it to
 * DateFormatSetting, saves and notifies, and both Done and Cancel go back through
 * RegionViewFunctor.
 */
#include "app/RegionView.h"

#include "foundation/Log.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsCollection.h"
#include "texts/ReTexting.h"
#include "texts/TextIdLists.h"
#include "texts/TextIds.h"
#include "ui/InstrumentFont.h"
#include "ui/ViewFunctor.h"

namespace
{
constexpr COLORREF FormatBackColour = RGB(247, 247, 247);

void ApplyAndRegister(CInstrumentViewInterface* view, CTextFieldBase* field, int textId)
{
    view->ApplyText(field, textId);
    CInstrumentLanguage::RegisterTextField(CInstrumentLanguage::CTextFieldLanguageId(field, textId));
}
} // namespace

void CUIRegion::CreateUi(CInstrumentViewInterface* view)
{
    CBackGroundPainter* painter = GetViewBackGroundPainter(view);
    // k indexes the control arrays and both text-id lists, so DateFormatNameTextIds and
    // DateFormatDescriptionTextIds need one entry per format, in the enum's order.
    for (CEnumType<eInstrumentDateFormat, RegionFormatCount, 0> format; format.IsValid(); format.Increment())
    {
        const int k = int(format.Get());
        names[k].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                        CTitleFont::Instance().GetFont(), FormatBackColour, RGB(0, 0, 0), 0, painter);
        descriptions[k].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                               CValueFont::Instance().GetFont(), FormatBackColour, RGB(0, 0, 0), 0, painter);
        choiceButtons[k].Create("<", view, UINT(TakeNextControlId()), RECT());
        ApplyAndRegister(view, &names[k], DateFormatNameTextIds[k]);
        ApplyAndRegister(view, &descriptions[k], DateFormatDescriptionTextIds[k]);
    }
    cancelButton.Create(std::string(), view, UINT(TakeNextControlId()), RECT());
    doneButton.Create(std::string(), view, UINT(TakeNextControlId()), RECT());
    ApplyAndRegister(view, &cancelButton, TextCancel);
    ApplyAndRegister(view, &doneButton, TextDone);
}

void CUIRegion::LayoutUi(const CViewGrid& grid)
{
    // The analyzers' other screen has no arrangement of its own here; both use this one.
    const int u = grid.RowUnit;
    const int v = grid.ColumnUnit;
    const RECT& c = grid.ContentRect;
    for (int k = 0; k < RegionFormatCount; ++k)
    {
        // Each format takes three rows: name, description, then a blank row. With u = 20, format 0
        // starts at c.top + 20 and format 1 at c.top + 80.
        const int top = c.top + u + 3 * u * k;
        names[k].SetRect(RECT{c.left + v, top, c.left + 7 * v, top + u});
        descriptions[k].SetRect(RECT{c.left + v, top + u, c.left + 7 * v, top + 2 * u});
        choiceButtons[k].SetRectAndText(RECT{c.left + 7 * v, top, c.left + 8 * v, top + u});
    }
    CUIButtonDefault cells(grid.FooterRect, 2);
    RECT cell;
    cells.Next(cell);
    cancelButton.SetRectAndText(cell);
    cells.Next(cell);
    doneButton.SetRectAndText(cell);
}

CInstrumentViewRegion::CInstrumentViewRegion(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                                             CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewRegion>(host, opticsModule, logClient, "Region")
{
}

int CInstrumentViewRegion::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewRegion>::OnCreate(cs);
    // Creation failed in the base, so no controls are made and no commands are registered.
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextDateFormat);
    CreateUi(this);
    // All choice buttons share one handler, which tells them apart by the control id in wParam.
    for (CFunctionBtn& choice : choiceButtons)
        RegisterCommand(choice.GetControlId(), &CInstrumentViewRegion::OnFormatButton);
    RegisterCommand(cancelButton.GetControlId(), &CInstrumentViewRegion::OnCancelButton);
    RegisterCommand(doneButton.GetControlId(), &CInstrumentViewRegion::OnDoneButton);
    return result;
}

void CInstrumentViewRegion::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewRegion>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi(ViewGrid);
}

void CInstrumentViewRegion::Show()
{
    selectedFormat = DateFormatSetting.Get();
    EnableChoices();
    // Show can run before the window exists. The selection and the button states are still set,
    // and only the showing waits.
    if (m_hWnd)
        ShowWindow(SW_SHOWNORMAL);
}

void CInstrumentViewRegion::EnableChoices()
{
    for (int k = 0; k < RegionFormatCount; ++k)
        choiceButtons[k].Enable(k != int(selectedFormat));
}

bool CInstrumentViewRegion::OnFormatButton(WPARAM* wParam, LPARAM*)
{
    // A null wParam gives id 0, which leaves the selection unchanged unless a choice button has
    // that id.
    const UINT id = wParam ? UINT(*wParam) : 0;
    for (CEnumType<eInstrumentDateFormat, RegionFormatCount, 0> format; format.IsValid(); format.Increment())
    {
        if (choiceButtons[int(format.Get())].GetControlId() == id)
        {
            selectedFormat = format.Get();
            EnableChoices();
            break;
        }
    }
    return true;
}

bool CInstrumentViewRegion::OnCancelButton(WPARAM*, LPARAM*)
{
    RegionViewFunctor.Back();
    return true;
}

bool CInstrumentViewRegion::OnDoneButton(WPARAM*, LPARAM*)
{
    // An unchanged choice saves nothing and notifies no one, and only goes back.
    if (selectedFormat != DateFormatSetting.Get())
    {
        DateFormatSetting.Set(selectedFormat);
        // Both files are written whatever the first save gives.
        bool saved = false;
        // Without a settings collection, saved stays false, so the error is logged. Listeners are
        // still notified, since the setting already holds the new format in memory.
        if (CInstrumentSettingsCollection* settings = CSingleton<CInstrumentSettingsCollection>::Instance())
        {
            const bool userSaved = settings->Save(SETTINGS_ORIGIN_USER);
            const bool instrumentSaved = settings->Save(SETTINGS_ORIGIN_INSTRUMENT);
            saved = userSaved && instrumentSaved;
        }
        InstrumentSettingsChangedCollection.NotifyAll();
        // The new format stays in force for this run; only the log tells that it was not kept.
        if (!saved && m_logClient)
            m_logClient->Error("Could not save regional settings!");
    }
    RegionViewFunctor.Back();
    return true;
}
