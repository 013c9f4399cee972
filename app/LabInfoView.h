#pragma once
// The Laboratory information view: the clinic's eleven details, one row each, where pressing a row
// opens the on-screen keyboard on its text. The view edits working copies; Done writes all eleven
// into the instrument's laboratory information and saves the settings files, Cancel drops them.
#include "app/FunctionColumns.h"
#include "app/ViewCommand.h"
#include "foundation/LaboratoryInformation.h"
#include "texts/TextIds.h"
#include "ui/ViewHeader.h"

#include <array>
#include <string>

// The footer row: its buttons and their caption text ids.
enum eLabInfoFooterBtn : int
{
    LABINFO_FOOTER_CANCEL,
    LABINFO_FOOTER_DONE
};
inline constexpr int LabInfoFooterCaptions[2] = {TextCancel, TextDone};

class CKeyboardItemLabInfo;

using CLabInfoColumn = CUIFunctionColumnType2<eLabInfoFields, LabInfoFieldCount, 1>;
using CLabInfoFooter = CUIFooterBtn<eLabInfoFooterBtn, 2>;

class CUILabInfo : public CUIBase,
                   public CInstrumentLanguage::CColonAdder,
                   public CLabInfoColumn,
                   public CLabInfoFooter
{
public:
    // The captions end in a colon; each row takes three consecutive control ids, the footer two.
    void CreateUi(CInstrumentViewInterface* view);
    void LayoutUi(const RECT& content, const RECT& footer);
};

class CInstrumentViewLabInfo : public CInstrumentViewBase<CInstrumentViewLabInfo>,
                               public CUIHeader,
                               public CUILabInfo
{
public:
    CInstrumentViewLabInfo(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                           CLogClient* logClient);
    ~CInstrumentViewLabInfo() override;

    // Back from the keyboard: the edited row only. Otherwise every row afresh from the
    // laboratory information, which drops edits not saved.
    void Show() override;
    void Layout(const RECT& rect) override;

    bool OnRowPressed(WPARAM* wParam, LPARAM* lParam);
    bool OnCancelButton(WPARAM* wParam, LPARAM* lParam);
    bool OnDoneButton(WPARAM* wParam, LPARAM* lParam);

    // Opens the keyboard on the row's working text; a row outside the table edits the first.
    void OpenEntry(int row);

    CUIHeader& GetHeader() { return *this; }
    CUILabInfo& GetUi() { return *this; }
    const std::string& GetWorkingText(int row) const { return workingTexts[row]; }
    // The keyboard entry of a row, shared by every instance of the view.
    static CKeyboardItemLabInfo& GetEntryItem(int row);

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    // Keeps the text whole; shows only its first form where it holds several.
    void ShowRowText(int row, const std::string& text);

    // The row whose keyboard entry is open, LabInfoFieldCount while none is.
    int editIndex = LabInfoFieldCount;
    std::array<std::string, LabInfoFieldCount> workingTexts;
};
