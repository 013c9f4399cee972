/*
 * Builds and runs the language screen: a label and a "<" button per language, laid out only for
 * the languages the instrument offers, plus Cancel and Done. Pressing a language button only
 * updates selectedLanguage and disables that button; nothing is stored until Done. Done writes
 * LanguageSetting, saves both settings origins, notifies observers, re-texts every registered
 * field and activates the language's keyboard layout. OnSettingsChanged does the same re-texting
 * and layout switch when the setting changes elsewhere. Show and Cancel resync selectedLanguage
 * from the stored setting, and KeyboardLayouts is indexed by language number.
 */
#include "app/LanguageView.h"

#include "platform/KeyboardLayout.h"
#include "texts/TextIdLists.h"
#include "texts/TextIds.h"
#include "texts/Transliteration.h"
#include "ui/InstrumentFont.h"
#include "ui/ViewFunctor.h"

#include <algorithm>

namespace
{
// Japanese and Chinese are typed on the US layout.
const char* const KeyboardLayouts[LanguageCount] = {"00000409", "00000406", "0000041D", "00000410",
                                                    "00000413", "0000040C", "0000040A", "00000407",
                                                    "00000409", "00000409"};
} // namespace

void CUILanguage::CreateUi(CInstrumentViewInterface* view)
{
    CBackGroundPainter* painter = GetViewBackGroundPainter(view);
    for (int i = 0; i < LanguageCount; ++i)
    {
        // Each language takes two consecutive control ids, label then button; FindLanguage later
        // maps a button id back to its language index.
        labels[i].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                         CTitleFont::Instance().GetFont(), RGB(247, 247, 247), RGB(0, 0, 0), 0, painter);
        buttons[i].Create("<", view, UINT(TakeNextControlId()), RECT());
        // Registered so that the label is re-texted with the rest when the language changes.
        view->ApplyText(&labels[i], LanguageNameTextIds[i]);
        CInstrumentLanguage::RegisterTextField(
            CInstrumentLanguage::CTextFieldLanguageId(&labels[i], LanguageNameTextIds[i]));
    }
    // Cancel and Done are created after every language, so their ids follow the language buttons.
    cancelButton.Create(std::string(), view, UINT(TakeNextControlId()), RECT());
    doneButton.Create(std::string(), view, UINT(TakeNextControlId()), RECT());
    for (auto [button, textId] :
         {std::pair{&cancelButton, int(TextCancel)}, std::pair{&doneButton, int(TextDone)}})
    {
        view->ApplyText(button, textId);
        CInstrumentLanguage::RegisterTextField(CInstrumentLanguage::CTextFieldLanguageId(button, textId));
    }
}

void CUILanguage::LayoutUi(const RECT& content, int rowUnit, const std::function<bool(int)>& isSelectable)
{
    // Only offered languages count toward the grid size.
    int count = 0;
    for (int i = 0; i < LanguageCount; ++i)
        count += isSelectable(i) ? 1 : 0;
    // One column for up to seven languages, two for eight to fifteen. Example: 10 offered gives
    // columns 2 and rows max(5, 0 + 5) = 5; 7 offered gives columns 1 and rows max(5, 1 + 7) = 8.
    const int columns = count / 8 + 1;
    const int rows = std::max(5, count % 2 + count / columns);

    // The band is inset by a fifth of a row unit at the top and at the bottom.
    RECT band = content;
    band.top += rowUnit / 5;
    band.bottom -= rowUnit / 5;
    CUIRectColumnYX cells(band, rows, 0, 0);
    int column = 0;
    for (int i = 0; i < LanguageCount; ++i)
    {
        // A language not offered gets an empty rectangle and advances no cell.
        if (!isSelectable(i))
        {
            labels[i].SetRect(RECT{});
            buttons[i].SetRectAndText(RECT{});
            continue;
        }
        RECT cell;
        // The first language of each grid row starts a new row. Margin 0.13, label 0.6, button
        // 0.14 and right gap 0.13 add up to the whole width, divided among the columns.
        if (column == 0)
            cells.NextRowColumn(cell, 0.13 / columns, 1.0);
        cells.NextColumn(cell, 0.6 / columns);
        labels[i].SetRect(cell);
        cells.NextColumn(cell, 0.14 / columns);
        // The button is inset vertically by as many units as there are rows.
        cell.top += rows;
        cell.bottom -= rows;
        buttons[i].SetRectAndText(cell);
        cells.NextColumn(cell, 0.13 / columns);
        // Wraps back to the first column after the last, so the next offered language starts a new
        // row.
        column = column + 1 == columns ? 0 : column + 1;
    }
}

void CUILanguage::LayoutFooter(const RECT& footer)
{
    CUIButtonDefault cells(footer, 2);
    RECT cell;
    cells.Next(cell);
    cancelButton.SetRectAndText(cell);
    cells.Next(cell);
    doneButton.SetRectAndText(cell);
}

int CUILanguage::FindLanguage(UINT controlId) const
{
    for (int i = 0; i < LanguageCount; ++i)
        if (buttons[i].GetControlId() == controlId)
            return i;
    return -1;
}

void CUILanguage::MarkChoice(int language)
{
    // Disabling the chosen button is the only mark of the choice; -1 or any other index outside
    // the table leaves every button enabled.
    for (int i = 0; i < LanguageCount; ++i)
        buttons[i].Enable(i != language);
}

CInstrumentViewLanguage::CInstrumentViewLanguage(CInstrumentBase* host,
                                                 CCartridgeMonitorInterface* opticsModule,
                                                 CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewLanguage>(host, opticsModule, logClient, "Language")
{
    // Starts with the stored language and its keyboard layout active before any window exists.
    selectedLanguage = LanguageSetting.Get();
    LoadKeyboardLayoutOfLanguage(selectedLanguage);
}

int CInstrumentViewLanguage::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewLanguage>::OnCreate(cs);
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextLanguage);
    CreateUi(this);
    for (int i = 0; i < LanguageCount; ++i)
        RegisterCommand(buttons[i].GetControlId(), &CInstrumentViewLanguage::OnLanguageButton);
    RegisterCommand(cancelButton.GetControlId(), &CInstrumentViewLanguage::OnCancelButton);
    RegisterCommand(doneButton.GetControlId(), &CInstrumentViewLanguage::OnDoneButton);
    return result;
}

bool CInstrumentViewLanguage::IsLanguageOffered(int language)
{
    return IsLanguageSelectable(eInstrumentLanguage(language));
}

void CInstrumentViewLanguage::LayoutLanguages()
{
    LayoutUi(ViewGrid.ContentRect, ViewGrid.RowUnit,
             [this](int language) { return IsLanguageOffered(language); });
}

void CInstrumentViewLanguage::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewLanguage>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutLanguages();
    LayoutFooter(ViewGrid.FooterRect);
}

void CInstrumentViewLanguage::Show()
{
    // Resyncs from the setting, dropping any choice not confirmed with Done, and lays out again so
    // the offered set is evaluated afresh.
    selectedLanguage = LanguageSetting.Get();
    LayoutLanguages();
    MarkChoice(selectedLanguage);
    if (m_hWnd)
        ShowWindow(SW_SHOWNORMAL);
}

void CInstrumentViewLanguage::OnSettingsChanged()
{
    const int language = LanguageSetting.Get();
    // Also catches the notification sent by this view's own OnDoneButton, which has already set
    // selectedLanguage to the new value.
    if (language == selectedLanguage)
        return;
    selectedLanguage = language;
    ReTextAllFields();
    LoadKeyboardLayoutOfLanguage(selectedLanguage);
}

bool CInstrumentViewLanguage::OnLanguageButton(WPARAM* wParam, LPARAM*)
{
    // An id that belongs to no language button is ignored, yet the command still counts as
    // handled.
    const int language = FindLanguage(UINT(*wParam));
    if (language >= 0)
    {
        selectedLanguage = language;
        MarkChoice(language);
    }
    return true;
}

bool CInstrumentViewLanguage::OnCancelButton(WPARAM*, LPARAM*)
{
    // Drops the pending choice, so that a later Done with no new choice changes nothing.
    selectedLanguage = LanguageSetting.Get();
    LanguageViewFunctor.Back();
    return true;
}

bool CInstrumentViewLanguage::OnDoneButton(WPARAM*, LPARAM*)
{
    // Only an actual change is stored, saved and announced.
    if (selectedLanguage != LanguageSetting.Get())
    {
        LanguageSetting.SetValue(eInstrumentLanguage(selectedLanguage));
        bool saved = false;
        if (CInstrumentSettingsCollection* settings = CSingleton<CInstrumentSettingsCollection>::Instance())
        {
            const bool user = settings->Save(SETTINGS_ORIGIN_USER);
            const bool instrument = settings->Save(SETTINGS_ORIGIN_INSTRUMENT);
            // saved stays false when there is no settings collection, so that case is logged too.
            saved = user && instrument;
        }
        // Observers hear of the change even when the save failed.
        InstrumentSettingsChangedCollection.NotifyAll();
        if (!saved && m_logClient)
            m_logClient->Error("Could not save language settings!");
        // Re-texted after the notification, in the newly stored language.
        ReTextAllFields();
        LoadKeyboardLayoutOfLanguage(selectedLanguage);
    }
    LanguageViewFunctor.Back();
    return true;
}

std::string CInstrumentViewLanguage::KeyboardLayoutOfLanguage(int language)
{
    // Guards the table index; the empty result makes LoadKeyboardLayoutOfLanguage log instead of
    // loading.
    if (language < 0 || language >= LanguageCount)
        return std::string();
    return KeyboardLayouts[language];
}

void CInstrumentViewLanguage::LoadKeyboardLayoutOfLanguage(int language)
{
    const std::string layout = KeyboardLayoutOfLanguage(language);
    if (layout.empty())
    {
        if (m_logClient)
            m_logClient->InternalError("Unknown language!");
        return;
    }
    // A layout that is not installed changes nothing; the keyboard goes on as it was.
    LoadKeyboardLayoutA(layout.c_str(), KLF_ACTIVATE);
}
