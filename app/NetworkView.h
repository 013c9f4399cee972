#pragma once
// The Network view: whether results go to a LIS server, that server's address and port, and how
// the machine's own IPv4 address is obtained (automatically, or fixed with address, mask and
// gateway). It edits working copies of the settings and stores them on Done, where the address
// mode is applied to the adapter; construction applies the stored mode too, and destruction undoes
// what this process changed on the adapter.
#include "app/ViewCommand.h"
#include "foundation/EnumType.h"
#include "foundation/SettingsCatalogue.h"
#include "texts/ReTexting.h"
#include "ui/ViewHeader.h"

#include <string>

enum eNetworkFields : int
{
    NETWORK_DATA_EXPORT,
    NETWORK_SERVER_ADDRESS,
    NETWORK_SERVER_PORT,
    NETWORK_ADDRESS_MODE,
    NETWORK_IP_ADDRESS,
    NETWORK_SUBNET_MASK,
    NETWORK_DEFAULT_GATEWAY,
    NETWORK_FIELD_COUNT
};

class CUINetwork : public CUIBase, public CInstrumentLanguage::CFormatText
{
public:
    // Every caption and heading ends in ": ", an empty one too.
    void Format(CTextFieldBase* field, int textId, std::string& text, CInstrumentLanguage* language) override;

    void CreateUi(CInstrumentViewInterface* view);
    // Nine bands: the "Server" heading, its three rows, the "Instrument" heading, its four rows.
    void LayoutUi(const RECT& content, int rowUnit, int columnUnit, const RECT& footer);

    CFunctionBtn doneButton;
    CFunctionBtn cancelButton;
    CTextField serverHeading;
    CTextField instrumentHeading;
    CTextField captions[NETWORK_FIELD_COUNT];
    CFieldBtnBase<CTextField> values[NETWORK_FIELD_COUNT];
    CFunctionBtn buttons[NETWORK_FIELD_COUNT];
};

class CInstrumentViewNetwork : public CInstrumentViewBase<CInstrumentViewNetwork>,
                               public CUIHeader,
                               public CUINetwork
{
public:
    CInstrumentViewNetwork(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                           CLogClient* logClient);
    // Removes an address this process added and restores a default route it changed.
    ~CInstrumentViewNetwork() override;

    // Back from the keyboard: takes what it accepted; otherwise reads the settings afresh.
    void Show() override;
    void Layout(const RECT& rect) override;

    bool OnDataExport(WPARAM* wParam, LPARAM* lParam);
    bool OnServerAddress(WPARAM* wParam, LPARAM* lParam);
    bool OnServerPort(WPARAM* wParam, LPARAM* lParam);
    bool OnAddressMode(WPARAM* wParam, LPARAM* lParam);
    bool OnIpAddress(WPARAM* wParam, LPARAM* lParam);
    bool OnSubnetMask(WPARAM* wParam, LPARAM* lParam);
    bool OnDefaultGateway(WPARAM* wParam, LPARAM* lParam);
    bool OnCancelButton(WPARAM* wParam, LPARAM* lParam);
    bool OnDoneButton(WPARAM* wParam, LPARAM* lParam);

    // Puts the stored address mode onto the adapter; false for a mode it does not know.
    bool ApplyAddressSettings();
    void Refresh();

    CUIHeader& GetHeader() { return *this; }
    CUINetwork& GetUi() { return *this; }
    bool AreRowsEnabled() const { return rowsEnabled; }

protected:
    int OnCreate(CREATESTRUCT* cs) override;

private:
    void OpenKeyboard(class CKeyboardItemBase& item, const std::string& value);
    void LogIpHelperError(const std::string& prefix);

    bool rowsEnabled = false;
    CEnumType<eDataExportMode, 2, 1> dataExportMode{DATA_EXPORT_OFF};
    std::string serverAddress;
    std::string serverPort;
    bool keyboardPending = false;
    CEnumType<eIpAddressMode, 2, 1> addressMode{IP_ADDRESS_OBTAIN};
    std::string ipAddress;
    std::string subnetMask;
    std::string defaultGateway;
};
