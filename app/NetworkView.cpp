/*
 * Builds and runs the Network settings screen: seven rows of caption, value field and "<" button
 * under two headings, plus Cancel and Done. Show fills working copies (the two enum fields and
 * five strings) either from the stored settings or from the keyboard items on return from the
 * keyboard, and Refresh turns them into texts and button states. The row handlers cycle an enum or
 * open the keyboard through OpenKeyboard, which sets keyboardPending so that the next Show takes
 * the keyboard path. Done writes the working copies to the settings, applies the address mode to
 * the adapter, saves, notifies and goes back; Cancel only goes back.
 */
#include "app/NetworkView.h"

#include "app/KeyboardView.h"
#include "foundation/SettingsCollection.h"
#include "foundation/StringHelpers.h"
#include "lis/IpHelper.h"
#include "platform/InetAddr.h"
#include "texts/TextIds.h"
#include "ui/InstrumentFont.h"
#include "ui/KeyboardItems.h"
#include "ui/ViewFunctor.h"

#include <cstdlib>

namespace
{
// Indexed by eNetworkFields, so its order must follow that enum; the instrument's own address row
// reuses the server address caption text.
constexpr int CaptionIds[NETWORK_FIELD_COUNT] = {TextDataExport,    TextIpAddress, TextIpPort,
                                                 TextIpOrigin,      TextIpAddress, TextSubnetMask,
                                                 TextDefaultGateway};
constexpr COLORREF CaptionBackColour = RGB(247, 247, 247);
constexpr COLORREF ValueBackColour = RGB(192, 192, 192);

// The keyboard returns here through this functor, whatever NetworkViewFunctor is bound to.
CViewFunctor NetworkReturnFunctor;
// These items live at namespace scope and carry the edited text across the trip to the keyboard
// and back; Show reads each one that has a value, then clears them all.
CKeyboardItemAddressIP ServerAddressItem(TextIpAddress, &NetworkReturnFunctor);
CKeyboardItemPortIP ServerPortItem(TextIpPort, &NetworkReturnFunctor);
CKeyboardItemAddressIP IpAddressItem(TextIpAddress, &NetworkReturnFunctor);
CKeyboardItemAddressIP SubnetMaskItem(TextSubnetMask, &NetworkReturnFunctor);
CKeyboardItemAddressIP DefaultGatewayItem(TextDefaultGateway, &NetworkReturnFunctor);

// "0.0.0.0" is what a fixed address holds until someone types one: given to the adapter it would
// take the machine's routing with it, so it counts as not set.
bool IsUnsetAddress(const std::string& text)
{
    return inet_addr(text.c_str()) == 0;
}

// Shrinks the rectangle by side on the left and right and by vertical at the top and bottom, e.g.
// left 0, right 100 with side 2 gives 2 to 98.
RECT Narrowed(RECT rect, int side, int vertical)
{
    rect.left += side;
    rect.right -= side;
    rect.top += vertical;
    rect.bottom -= vertical;
    return rect;
}
} // namespace

// Runs for every text registered with this object as formatter, that is the seven captions and the
// two headings; the buttons are registered with no formatter and get no suffix.
void CUINetwork::Format(CTextFieldBase*, int, std::string& text, CInstrumentLanguage*)
{
    text += ": ";
}

void CUINetwork::CreateUi(CInstrumentViewInterface* view)
{
    CBackGroundPainter* painter = GetViewBackGroundPainter(view);
    // Control ids are taken in creation order; OnCreate finds them again through GetControlId, so
    // only this loop decides which id a control gets.
    for (int i = 0; i < NETWORK_FIELD_COUNT; ++i)
    {
        captions[i].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                           CTitleFont::Instance().GetFont(), CaptionBackColour, RGB(0, 0, 0), 1, painter);
        values[i].Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                         CValueFont::Instance().GetFont(), ValueBackColour, RGB(0, 0, 0), 0, nullptr);
        buttons[i].Create("<", view, UINT(TakeNextControlId()), RECT());
        // The text is applied now and also registered, so a later language change re-texts the
        // field with the same id and formatter.
        view->ApplyText(&captions[i], CaptionIds[i], this);
        CInstrumentLanguage::RegisterTextField(
            CInstrumentLanguage::CTextFieldLanguageId(&captions[i], CaptionIds[i], this));
    }
    for (CTextField* heading : {&serverHeading, &instrumentHeading})
        heading->Create(std::string(), view, UINT(TakeNextControlId()), RECT(),
                        CHeadingFont::Instance().GetFont(), CaptionBackColour, RGB(0, 0, 0), 1, painter);
    cancelButton.Create(std::string(), view, UINT(TakeNextControlId()), RECT());
    doneButton.Create(std::string(), view, UINT(TakeNextControlId()), RECT());

    const struct
    {
        CTextFieldBase* field;
        int textId;
        CInstrumentLanguage::CFormatText* formatter;
    } texts[] = {{&serverHeading, TextServer, this},
                 {&instrumentHeading, TextInstrument, this},
                 {&cancelButton, TextCancel, nullptr},
                 {&doneButton, TextDone, nullptr}};
    for (const auto& text : texts)
    {
        view->ApplyText(text.field, text.textId, text.formatter);
        CInstrumentLanguage::RegisterTextField(
            CInstrumentLanguage::CTextFieldLanguageId(text.field, text.textId, text.formatter));
    }
}

void CUINetwork::LayoutUi(const RECT& content, int rowUnit, int columnUnit, const RECT& footer)
{
    // A fifth of rowUnit is left above and below, and the rest is cut into nine equal bands: with
    // content 0 to 460 and rowUnit 50, top is 10, band (460-10-10)/9 = 48 and lowered 9*48/100 =
    // 4. side is a hundredth of the width.
    const int top = content.top + rowUnit / 5;
    const int band = (content.bottom - rowUnit / 5 - top) / 9;
    const int side = (content.right - content.left) / 100;
    const int lowered = 9 * band / 100;
    const int v = columnUnit;
    auto bandRect = [&](int index, int from, int to) {
        return RECT{content.left + from, top + index * band, content.left + to, top + (index + 1) * band};
    };

    serverHeading.SetRect(Narrowed(bandRect(0, 0, 6 * v), side, 0));
    instrumentHeading.SetRect(Narrowed(bandRect(4, 0, 6 * v), side, 0));
    for (int i = 0; i < NETWORK_FIELD_COUNT; ++i)
    {
        // Fields before the address mode (0 to 2) go to bands 1 to 3 under the server heading in
        // band 0; the rest (3 to 6) go to bands 5 to 8, skipping the instrument heading in band 4.
        const int index = i < NETWORK_ADDRESS_MODE ? i + 1 : i + 2;
        captions[i].SetRect(Narrowed(bandRect(index, 0, 6 * v), side, 0));
        // Value fields and buttons are also inset vertically by lowered, so they sit inside the
        // caption's band height; columns are 0 to 6v caption, 6v to 9v value, 9v to 10v button.
        values[i].SetRect(Narrowed(bandRect(index, 6 * v, 9 * v), side, lowered));
        buttons[i].SetRectAndText(Narrowed(bandRect(index, 9 * v, 10 * v), side, lowered));
    }

    // The footer is cut into two cells: the first one taken gets Cancel, the second Done.
    CUIButtonDefault cells(footer, 2);
    RECT cell;
    cells.Next(cell);
    cancelButton.SetRectAndText(cell);
    cells.Next(cell);
    doneButton.SetRectAndText(cell);
}

CInstrumentViewNetwork::CInstrumentViewNetwork(CInstrumentBase* host,
                                               CCartridgeMonitorInterface* opticsModule,
                                               CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewNetwork>(host, opticsModule, logClient, "Network")
{
    // From here the keyboard's return goes to this view; the stored address mode is also put on
    // the adapter as soon as the view exists.
    NetworkReturnFunctor.SetTarget(this);
    ApplyAddressSettings();
}

CInstrumentViewNetwork::~CInstrumentViewNetwork()
{
    // The functor is cleared only if it still points here, so a later view that took it over keeps
    // it. The adapter address and default gateway are then removed whatever the mode, and their
    // results are not checked.
    if (NetworkReturnFunctor.GetTarget() == this)
        NetworkReturnFunctor.SetTarget(nullptr);
    CIpHelperInterface& helper = GetIpHelper();
    helper.RemAdaptorIp();
    helper.RemDefGate();
}

int CInstrumentViewNetwork::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewNetwork>::OnCreate(cs);
    // -1 from the base means the window was not created; no controls or commands are made then.
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextNetwork);
    CreateUi(this);

    using Handler = bool (CInstrumentViewNetwork::*)(WPARAM*, LPARAM*);
    // In eNetworkFields order: each row's value field and its "<" button are both registered for
    // the same handler.
    const Handler handlers[NETWORK_FIELD_COUNT] = {
        &CInstrumentViewNetwork::OnDataExport,    &CInstrumentViewNetwork::OnServerAddress,
        &CInstrumentViewNetwork::OnServerPort,    &CInstrumentViewNetwork::OnAddressMode,
        &CInstrumentViewNetwork::OnIpAddress,     &CInstrumentViewNetwork::OnSubnetMask,
        &CInstrumentViewNetwork::OnDefaultGateway};
    for (int i = 0; i < NETWORK_FIELD_COUNT; ++i)
        RegisterCommand(values[i].GetControlId(), handlers[i]);
    for (int i = 0; i < NETWORK_FIELD_COUNT; ++i)
        RegisterCommand(buttons[i].GetControlId(), handlers[i]);
    RegisterCommand(cancelButton.GetControlId(), &CInstrumentViewNetwork::OnCancelButton);
    RegisterCommand(doneButton.GetControlId(), &CInstrumentViewNetwork::OnDoneButton);
    return result;
}

void CInstrumentViewNetwork::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewNetwork>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi(ViewGrid.ContentRect, ViewGrid.RowUnit, ViewGrid.ColumnUnit, ViewGrid.FooterRect);
}

void CInstrumentViewNetwork::Show()
{
    const struct
    {
        CKeyboardItemBaseIP& item;
        std::string& working;
    } entries[] = {{ServerAddressItem, serverAddress},
                   {ServerPortItem, serverPort},
                   {IpAddressItem, ipAddress},
                   {SubnetMaskItem, subnetMask},
                   {DefaultGatewayItem, defaultGateway}};
    // keyboardPending is set only by OpenKeyboard, so true here means a return from the keyboard:
    // the two enum fields are left as edited and only the strings the keyboard filled are taken.
    // Otherwise every working copy is reloaded from the settings, dropping edits that were not
    // stored with Done.
    if (keyboardPending)
    {
        // A cancelled or refused entry left its item empty: the working text stays.
        for (const auto& entry : entries)
            if (entry.item.HasValue())
                entry.working = entry.item.GetValue();
    }
    else
    {
        dataExportMode.SetValue(DataExportSetting.Get());
        serverAddress = ServerIpAdrSetting.Get();
        serverPort = ToString(int(ServerPortSetting.Get()));
        addressMode.SetValue(InstrIpTypeSetting.Get());
        ipAddress = InstrIpAddrSetting.Get();
        subnetMask = InstrIpMaskSetting.Get();
        defaultGateway = InstrIpDefGateSetting.Get();
    }
    // Clearing every item keeps a value from one trip from being taken on a later return where
    // that item was not edited.
    for (const auto& entry : entries)
        entry.item.Clear();
    keyboardPending = false;

    // Server address and port are set here only; Refresh writes the other five value texts.
    values[NETWORK_SERVER_ADDRESS].SetText(serverAddress);
    values[NETWORK_SERVER_PORT].SetText(serverPort);
    Refresh();
    if (m_hWnd)
        ShowWindow(SW_SHOWNORMAL);
}

void CInstrumentViewNetwork::Refresh()
{
    // Export off disables every row below it; the export row's own button is never disabled, being
    // the one that turns the rows back on.
    rowsEnabled = dataExportMode.Get() != DATA_EXPORT_OFF;
    const bool fixed = addressMode.Get() == IP_ADDRESS_FIXED;

    const eDataExportMode exportMode = dataExportMode.Get();
    // A mode other than the two named ones shows an empty text; the same holds for the address
    // mode below.
    values[NETWORK_DATA_EXPORT].SetText(GetText(exportMode == DATA_EXPORT_OFF     ? TextOff
                                                : exportMode == DATA_EXPORT_NCCLS ? TextOn
                                                                                  : TextEmpty));
    const eIpAddressMode mode = addressMode.Get();
    values[NETWORK_ADDRESS_MODE].SetText(GetText(mode == IP_ADDRESS_OBTAIN  ? TextObtainAutomatically
                                                 : mode == IP_ADDRESS_FIXED ? TextFixed
                                                                            : TextEmpty));

    for (int i = NETWORK_SERVER_ADDRESS; i <= NETWORK_ADDRESS_MODE; ++i)
        buttons[i].Enable(rowsEnabled);
    for (int i = NETWORK_IP_ADDRESS; i <= NETWORK_DEFAULT_GATEWAY; ++i)
        buttons[i].Enable(rowsEnabled && fixed);

    // Under FIXED the working copies are shown; otherwise the adapter's current address, mask and
    // gateway are read live, so the screen shows what the adapter has rather than any stored fixed
    // values.
    if (fixed)
    {
        values[NETWORK_IP_ADDRESS].SetText(ipAddress);
        values[NETWORK_SUBNET_MASK].SetText(subnetMask);
        values[NETWORK_DEFAULT_GATEWAY].SetText(defaultGateway);
        return;
    }

    CIpHelperInterface& helper = GetIpHelper();
    std::string address;
    std::string mask;
    // When the address cannot be read both fields are emptied; a failed gateway read is only
    // logged and shows whatever the helper left in gateway.
    if (!helper.GetAdaptorIp(address, mask))
    {
        LogIpHelperError("GetAdaptorIp: ");
        address.clear();
        mask.clear();
    }
    std::string gateway;
    if (!helper.GetAdaptorDefaultGateway(gateway))
        LogIpHelperError("GetAdaptorDefaultGateway: ");
    values[NETWORK_IP_ADDRESS].SetText(address);
    values[NETWORK_SUBNET_MASK].SetText(mask);
    values[NETWORK_DEFAULT_GATEWAY].SetText(gateway);
}

bool CInstrumentViewNetwork::OnDataExport(WPARAM*, LPARAM*)
{
    // No rowsEnabled check: this row is the switch that sets rowsEnabled.
    dataExportMode.Increment();
    Refresh();
    return true;
}

bool CInstrumentViewNetwork::OnAddressMode(WPARAM*, LPARAM*)
{
    // The check is repeated here because the value fields are registered for the same handlers and
    // Refresh disables only the buttons.
    if (rowsEnabled)
    {
        addressMode.Increment();
        Refresh();
    }
    return true;
}

bool CInstrumentViewNetwork::OnServerAddress(WPARAM*, LPARAM*)
{
    if (rowsEnabled)
        OpenKeyboard(ServerAddressItem, serverAddress);
    return true;
}

bool CInstrumentViewNetwork::OnServerPort(WPARAM*, LPARAM*)
{
    if (rowsEnabled)
        OpenKeyboard(ServerPortItem, serverPort);
    return true;
}

bool CInstrumentViewNetwork::OnIpAddress(WPARAM*, LPARAM*)
{
    // These three rows also need FIXED, as their buttons are enabled only then.
    if (rowsEnabled && addressMode.Get() == IP_ADDRESS_FIXED)
        OpenKeyboard(IpAddressItem, ipAddress);
    return true;
}

bool CInstrumentViewNetwork::OnSubnetMask(WPARAM*, LPARAM*)
{
    if (rowsEnabled && addressMode.Get() == IP_ADDRESS_FIXED)
        OpenKeyboard(SubnetMaskItem, subnetMask);
    return true;
}

bool CInstrumentViewNetwork::OnDefaultGateway(WPARAM*, LPARAM*)
{
    if (rowsEnabled && addressMode.Get() == IP_ADDRESS_FIXED)
        OpenKeyboard(DefaultGatewayItem, defaultGateway);
    return true;
}

bool CInstrumentViewNetwork::OnCancelButton(WPARAM*, LPARAM*)
{
    // Nothing is stored; the next Show without a pending keyboard reloads the settings.
    NetworkViewFunctor.Back();
    return true;
}

bool CInstrumentViewNetwork::OnDoneButton(WPARAM*, LPARAM*)
{
    // The settings are written before ApplyAddressSettings, which reads them back rather than the
    // working copies.
    DataExportSetting.SetValue(dataExportMode.Get());
    ServerIpAdrSetting.Set(serverAddress);
    // What a C program reads as the port: its leading number, cut to 16 bits.
    ServerPortSetting.Set(static_cast<unsigned short>(std::atoi(serverPort.c_str())));
    InstrIpTypeSetting.SetValue(addressMode.Get());
    InstrIpAddrSetting.Set(ipAddress);
    InstrIpMaskSetting.Set(subnetMask);
    InstrIpDefGateSetting.Set(defaultGateway);
    ApplyAddressSettings();
    // Both origins are saved only when the settings collection exists; the observers are notified
    // and the view goes back in either case.
    if (CInstrumentSettingsCollection* settings = CSingleton<CInstrumentSettingsCollection>::Instance())
    {
        settings->Save(SETTINGS_ORIGIN_USER);
        settings->Save(SETTINGS_ORIGIN_INSTRUMENT);
    }
    InstrumentSettingsChangedCollection.NotifyAll();
    NetworkViewFunctor.Back();
    return true;
}

bool CInstrumentViewNetwork::ApplyAddressSettings()
{
    CIpHelperInterface& helper = GetIpHelper();
    const eIpAddressMode mode = InstrIpTypeSetting.Get();
    // Either half left "not set" under FIXED is undone as under OBTAIN.
    bool removeAddress = mode == IP_ADDRESS_OBTAIN;
    bool restoreGateway = mode == IP_ADDRESS_OBTAIN;
    if (mode == IP_ADDRESS_FIXED)
    {
        const std::string address = InstrIpAddrSetting.Get();
        const std::string mask = InstrIpMaskSetting.Get();
        const std::string gateway = InstrIpDefGateSetting.Get();
        if (IsUnsetAddress(address) || IsUnsetAddress(mask))
        {
            if (m_logClient)
                m_logClient->Warning("AddAdaptorIp: " + address + " / " + mask + " is not set, skipped");
            removeAddress = true;
        }
        else if (!helper.AddAdaptorIp(address, mask))
            LogIpHelperError("AddAdaptorIp: ");
        if (IsUnsetAddress(gateway))
        {
            if (m_logClient)
                m_logClient->Warning("SetDefGate: " + gateway + " is not set, skipped");
            restoreGateway = true;
        }
        else if (!helper.SetDefGate(gateway))
            LogIpHelperError("SetDefGate: ");
    }
    else if (mode != IP_ADDRESS_OBTAIN)
    {
        if (m_logClient)
            m_logClient->InternalError("Unknown address mode");
        return false;
    }
    if (removeAddress && !helper.RemAdaptorIp())
        LogIpHelperError("RemAdaptorIp: ");
    if (restoreGateway && !helper.RemDefGate())
        LogIpHelperError("RemDefGate: ");
    return true;
}

void CInstrumentViewNetwork::OpenKeyboard(CKeyboardItemBase& item, const std::string& value)
{
    // The flag is set before the keyboard opens so the Show that follows its return takes the
    // keyboard path; the item starts with the current working text.
    keyboardPending = true;
    item.SetValue(value);
    KeyboardViewFunctor.OpenWith(item);
}

void CInstrumentViewNetwork::LogIpHelperError(const std::string& prefix)
{
    // The text comes from the helper's last error, so this must follow the failing call with no
    // helper call in between.
    if (m_logClient)
        m_logClient->Error(prefix + GetIpHelper().GetErrorText());
}
