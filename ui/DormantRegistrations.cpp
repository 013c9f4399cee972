// Static registrations of the analyzer framework that this program keeps but never drives: the
// log window's controls and the tool bar's title and window buttons. No code creates them.
#include "ui/Buttons.h"
#include "ui/ControlFactory.h"
#include "ui/ViewButton.h"
#include "ui/ViewListCtrl.h"

#include <string>

// The log window's list has the report style of every list of the framework.
template <> CViewListCtrl* CNullInitializedPointerAutoCreateKill<CViewListCtrl>::MakeItem()
{
    return new CViewListCtrl(ViewListCtrlStyle);
}

// A tool button comes with an empty caption in an empty rectangle, in the tool font, white text
// that turns light grey when disabled.
template <>
void CNullInitializedPointerAutoCreateKill<CInstrumentToolBtn>::CreateItem(CInstrumentToolBtn& item,
                                                                           const CViewCreateParam& param)
{
    item.Create(std::string(), param.parent, UINT(TakeNextControlId()), RECT(), GetToolFont(),
                RGB(255, 255, 255), RGB(192, 192, 192));
}

namespace
{
// The factory first: the registrations below join it when made.
CNullInitializedFactoryAndTerminator LogWindowControls;
CNullInitializedPointerAutoCreateKill<CViewListCtrl> LogWindowList(&LogWindowControls);
CNullInitializedPointerAutoCreateKill<CViewButtonCheck> LogWindowCheck(&LogWindowControls);
CNullInitializedPointerAutoCreateKill<CInstrumentToolBtn> LogWindowButtons[4] = {
    CNullInitializedPointerAutoCreateKill<CInstrumentToolBtn>(&LogWindowControls),
    CNullInitializedPointerAutoCreateKill<CInstrumentToolBtn>(&LogWindowControls),
    CNullInitializedPointerAutoCreateKill<CInstrumentToolBtn>(&LogWindowControls),
    CNullInitializedPointerAutoCreateKill<CInstrumentToolBtn>(&LogWindowControls)};

// The tool bar of the analyzers' own screens: a title and three window buttons, never filled.
class CInstrumentToolTextTitle
{
};
class CInstrumentToolPaneSysFunc
{
};
const std::string ToolBarName = "sToolBar";
const std::string CloseName = "Close";
const std::string RestoreName = "Restore";
const std::string MinimizeName = "Minimize";
CNullInitializedPointer<CInstrumentToolTextTitle> ToolBarTitle;
CNullInitializedPointer<CInstrumentToolPaneSysFunc> ToolBarSysFunctions[3];
} // namespace

// For tests: the log window's factory, which the program never drives.
CNullInitializedFactoryAndTerminator& GetLogWindowControlFactory()
{
    return LogWindowControls;
}
