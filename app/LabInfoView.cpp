/*
 * Implements the laboratory information screen: one row per field, each with a value field and a
 * function button, under a header and above a Cancel and Done footer. Pressing a row copies its
 * working text into a file-scope keyboard item and opens the keyboard on it. The keyboard returns
 * through a shared functor bound to the live view, and Show then copies the edited value back into
 * that row alone. Done writes every working text into InstrumentLaboratoryInformation, saves the
 * settings and notifies observers; Cancel leaves, and the next full Show reloads the stored
 * fields.
 */
#include "app/LabInfoView.h"

#include "app/KeyboardView.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsCollection.h"
#include "texts/TextIdLists.h"
#include "texts/TextIds.h"
#include "texts/Transliteration.h"
#include "ui/KeyboardItems.h"
#include "ui/ViewFunctor.h"

namespace
{
// Where the entries return: this view, whatever the view's own functor is bound to.
CViewFunctor LabInfoReturnFunctor;

// One keyboard item per field, titled by the field's caption id and returning through
// LabInfoReturnFunctor; being file-scope, they outlive any one view and share row numbers with
// workingTexts.
CKeyboardItemLabInfo LabInfoEntryItems[LabInfoFieldCount] = {
    {LabInfoTitleTextIds[LAB_INFO_DOC], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_NAME], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_ADDR1], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_ADDR2], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_CITY], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_STATE], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_ZIP], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_TLF], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_FAX], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_EMAIL], &LabInfoReturnFunctor},
    {LabInfoTitleTextIds[LAB_INFO_WEB], &LabInfoReturnFunctor},
};
} // namespace

void CUILabInfo::CreateUi(CInstrumentViewInterface* view)
{
    // The view's own colon adder formats each caption from LabInfoTitleTextIds; the footer gets no
    // formatter.
    CreateWithFormatter(view, static_cast<CInstrumentLanguage::CColonAdder*>(this), LabInfoTitleTextIds);
    CLabInfoFooter::Create(view, nullptr, LabInfoFooterCaptions);
}

void CUILabInfo::LayoutUi(const RECT& content, const RECT& footer)
{
    // Pellucor instruments get a banded content area and the tight footer; every other instrument
    // type gets margins and the wide footer.
    if (InstrumentTypeVariable.Get() == INSTRUMENT_TYPE_PELLUCOR)
    {
        LayoutWithBand(content, 40, 50);
        CLabInfoFooter::LayoutTight(footer);
        return;
    }
    LayoutWithMargins(content, 48, 45);
    CLabInfoFooter::LayoutWide(footer);
}

CInstrumentViewLabInfo::CInstrumentViewLabInfo(CInstrumentBase* host,
                                               CCartridgeMonitorInterface* opticsModule,
                                               CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewLabInfo>(host, opticsModule, logClient, "LabInfo")
{
    // Binds the shared return functor to the newest view, so a keyboard entry returns to this
    // instance.
    LabInfoReturnFunctor.SetTarget(this);
}

// Cleared only while still bound here, so destroying an older view does not cut off a newer one.
CInstrumentViewLabInfo::~CInstrumentViewLabInfo()
{
    // An entry finished after the view is gone must not reach it.
    if (LabInfoReturnFunctor.GetTarget() == this)
        LabInfoReturnFunctor.SetTarget(nullptr);
}

CKeyboardItemLabInfo& CInstrumentViewLabInfo::GetEntryItem(int row)
{
    // An out-of-range row yields the first field's item, as OpenEntry does.
    return LabInfoEntryItems[row >= 0 && row < LabInfoFieldCount ? row : 0];
}

int CInstrumentViewLabInfo::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewLabInfo>::OnCreate(cs);
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextClinicInfo);
    CreateUi(this);
    // Both the value field and the function button of a row lead to OnRowPressed, which finds the
    // row again from the control id.
    for (CEnumType<eLabInfoFields, LabInfoFieldCount, 0> row; row.IsValid(); row.Increment())
    {
        RegisterCommand(GetValueField(row.Get()).GetControlId(), &CInstrumentViewLabInfo::OnRowPressed);
        RegisterCommand(GetFunctionButton(row.Get()).GetControlId(), &CInstrumentViewLabInfo::OnRowPressed);
    }
    RegisterCommand(GetButtonId(LABINFO_FOOTER_CANCEL), &CInstrumentViewLabInfo::OnCancelButton);
    RegisterCommand(GetButtonId(LABINFO_FOOTER_DONE), &CInstrumentViewLabInfo::OnDoneButton);
    return result;
}

void CInstrumentViewLabInfo::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewLabInfo>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi(ViewGrid.ContentRect, ViewGrid.FooterRect);
}

void CInstrumentViewLabInfo::Show()
{
    // editIndex equals LabInfoFieldCount unless OpenEntry set it, so this branch is a fresh
    // showing.
    if (editIndex == LabInfoFieldCount)
    {
        for (CEnumType<eLabInfoFields, LabInfoFieldCount, 0> row; row.IsValid(); row.Increment())
            ShowRowText(row.Get(), InstrumentLaboratoryInformation.GetField(unsigned(row.Get())));
    }
    else
    {
        // Back from the keyboard: only the edited row takes the keyboard item's value, and the
        // other rows keep their unsaved edits.
        ShowRowText(editIndex, LabInfoEntryItems[editIndex].GetValue());
    }
    // Reset so that the next Show without an open entry reloads every row.
    editIndex = LabInfoFieldCount;
    if (m_hWnd)
        ShowWindow(SW_SHOWNORMAL);
}

void CInstrumentViewLabInfo::ShowRowText(int row, const std::string& text)
{
    // The working copy keeps the text as given; only the displayed copy is transliterated.
    workingTexts[row] = text;
    std::string shown = text;
    if (NeedsLiteration(shown))
        DefaultLiteration.Literate(shown);
    SetValueText(row, shown);
}

bool CInstrumentViewLabInfo::OnRowPressed(WPARAM* wParam, LPARAM*)
{
    // A null wParam is looked up as id 0.
    const UINT id = wParam ? UINT(*wParam) : 0;
    for (CEnumType<eLabInfoFields, LabInfoFieldCount, 0> row; row.IsValid(); row.Increment())
    {
        if (GetValueField(row.Get()).GetControlId() == id ||
            GetFunctionButton(row.Get()).GetControlId() == id)
        {
            OpenEntry(row.Get());
            return true;
        }
    }
    // No row owns the id; false reports the command as not handled here.
    return false;
}

void CInstrumentViewLabInfo::OpenEntry(int row)
{
    editIndex = row >= 0 && row < LabInfoFieldCount ? row : 0;
    // Seeds the keyboard with the row's current working text, so the user continues from an
    // earlier unsaved edit.
    LabInfoEntryItems[editIndex].SetValue(workingTexts[editIndex]);
    KeyboardViewFunctor.OpenWith(LabInfoEntryItems[editIndex]);
}

bool CInstrumentViewLabInfo::OnCancelButton(WPARAM*, LPARAM*)
{
    // Working texts are not written; the next full Show replaces them from the stored fields.
    LabInfoViewFunctor.Back();
    return true;
}

bool CInstrumentViewLabInfo::OnDoneButton(WPARAM*, LPARAM*)
{
    // Every field is written, edited or not, before saving.
    for (CEnumType<eLabInfoFields, LabInfoFieldCount, 0> row; row.IsValid(); row.Increment())
        InstrumentLaboratoryInformation.SetField(unsigned(row.Get()), workingTexts[row.Get()]);
    // A failed save is not this view's to report: the fields stay set in memory.
    if (CInstrumentSettingsCollection* settings = CSingleton<CInstrumentSettingsCollection>::Instance())
    {
        // Both the user and the instrument settings are saved; neither result is checked.
        settings->Save(SETTINGS_ORIGIN_USER);
        settings->Save(SETTINGS_ORIGIN_INSTRUMENT);
    }
    // Settings observers are told after the save and before the view returns.
    InstrumentSettingsChangedCollection.NotifyAll();
    LabInfoViewFunctor.Back();
    return true;
}
