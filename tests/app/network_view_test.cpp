// The Network view built standalone beside the Keyboard view, pressed with the mouse: its captions
// and values, the rows that wait for data export, entries typed on the keyboard, and what Done
// stores and asks of the IP helper, which a recorder answers here.
#include "app/KeyboardView.h"
#include "app/NetworkView.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsCollection.h"
#include "tests/tools/KeyboardInput.h"
#include "tests/tools/RecordingIpHelper.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The network items as the process starts, put back after each test.
class NetworkSettingsGuard
{
public:
    // The constructor snapshots the seven network settings, and the destructor writes them back,
    // so whatever a test stores through the view does not carry into the next test. The fixture
    // holds one guard for the whole test, and the Done test makes one per case.
    NetworkSettingsGuard()
        : exportMode(DataExportSetting.Get()), serverAddress(ServerIpAdrSetting.Get()),
          serverPort(ServerPortSetting.Get()), addressMode(InstrIpTypeSetting.Get()),
          address(InstrIpAddrSetting.Get()), mask(InstrIpMaskSetting.Get()),
          gateway(InstrIpDefGateSetting.Get())
    {
    }
    ~NetworkSettingsGuard()
    {
        // Export mode and address mode are enumerations restored with SetValue; the strings and
        // the port go back through Set.
        DataExportSetting.SetValue(exportMode);
        ServerIpAdrSetting.Set(serverAddress);
        ServerPortSetting.Set(serverPort);
        InstrIpTypeSetting.SetValue(addressMode);
        InstrIpAddrSetting.Set(address);
        InstrIpMaskSetting.Set(mask);
        InstrIpDefGateSetting.Set(gateway);
    }

private:
    eDataExportMode exportMode;
    std::string serverAddress;
    unsigned short serverPort;
    eIpAddressMode addressMode;
    std::string address, mask, gateway;
};

class NetworkViewTest : public ViewTestFixture<CInstrumentViewNetwork, TempDrivesTest>
{
protected:
    void SetUp() override
    {
        ViewTestFixture::SetUp();
        // If the base SetUp failed, building views on a half-made fixture would only add failures
        // that hide the first one.
        if (HasFatalFailure())
            return;
        BuildStandIn(HomeViewFunctor);
        BuildBeside(keyboard, nullptr, &KeyboardViewFunctor);
        BuildView(&logClient, &NetworkViewFunctor);
    }

    // The view switcher's current view shows where a press led: the Network view, the keyboard, or
    // the probe after Done or Cancel.
    static CInstrumentViewInterface* Current() { return CViewSwitcher::Instance().GetCurrent(); }
    void Open() { NetworkViewFunctor.OpenWithReturn(&HomeViewFunctor); }
    std::string Value(int row) { return view->GetUi().values[row].GetText(); }
    void PressValue(int row) { ClickAndWait(view->GetUi().values[row]); }
    void PressButton(int row) { ClickAndWait(view->GetUi().buttons[row]); }
    void PressDone() { ClickAndWait(view->GetUi().doneButton); }
    // The file is read in binary so its "\r\n" line ends stay in the text that the finds look for;
    // a missing file gives an empty string.
    std::string SettingsFile() const
    {
        std::ifstream in(OnDrive("settings.zel"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The keyboard must already be current before typing. Accepting or cancelling must bring the
    // Network view back.
    void TypeOnKeyboard(const std::string& text, bool accept)
    {
        ASSERT_EQ(Current(), keyboard.get());
        ClickDigits(keyboard->GetKeyboard(), text);
        ClickAndWait(accept ? keyboard->GetKeyboard().doneButton : keyboard->GetKeyboard().cancelButton);
        ASSERT_EQ(Current(), view.get());
    }

    // This guard is declared before the log sink, client, recorder and keyboard. It is made before
    // them and restores the settings after they are gone.
    NetworkSettingsGuard settingsGuard;
    RecordingLogSink log;
    CLogClient logClient{LisLogModule};
    // The recorder stands in for the IP helper. failReads and failChanges make its calls fail,
    // calls lists every call by name, and added and gatewaySet track what is still applied.
    RecordingIpHelper ipHelper;
    std::unique_ptr<CInstrumentViewKeyboard> keyboard;
};

TEST_F(NetworkViewTest, ShowsCaptionsAndValuesAndTheAdaptersAddressUntilFixed)
{
    // Built with the defaults: nothing was asked of the adapter but to undo what was never done.
    EXPECT_TRUE(ipHelper.Changes().empty());
    Open();
    ASSERT_EQ(Current(), view.get());
    CUINetwork& ui = view->GetUi();
    EXPECT_EQ(view->GetHeader().GetTitle().GetText(), "Network");
    EXPECT_EQ(ui.serverHeading.GetText(), "Server: ");
    EXPECT_EQ(ui.instrumentHeading.GetText(), "Instrument: ");
    EXPECT_EQ(ui.cancelButton.GetText(), "Cancel");
    EXPECT_EQ(ui.doneButton.GetText(), "Done");
    // Both arrays have seven entries, one per row in row order, and the loop reads them up to
    // NETWORK_FIELD_COUNT.
    const char* captions[] = {"Data export: ", "IP Address: ",  "IP Port: ",     "IP Origin: ",
                              "IP Address: ",  "Subnet mask: ", "Def. gateway: "};
    // The adapter's address, mask and gateway come from the recorder while the address is obtained
    // automatically. The server port shows 0 and the server address 0.0.0.0.
    const char* values[] = {"Off",          "0.0.0.0",       "0",          "Obtain automatically",
                            "192.168.7.20", "255.255.255.0", "192.168.7.1"};
    for (int row = 0; row < NETWORK_FIELD_COUNT; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(ui.captions[row].GetText(), captions[row]);
        EXPECT_EQ(Value(row), values[row]);
    }

    PressValue(NETWORK_DATA_EXPORT);
    EXPECT_EQ(Value(NETWORK_DATA_EXPORT), "On");
    // Pressing either a row's value or its button toggles the choice, as the later presses on
    // values show.
    PressButton(NETWORK_ADDRESS_MODE);
    EXPECT_EQ(Value(NETWORK_ADDRESS_MODE), "Fixed");
    // The working texts in place of the adapter's.
    EXPECT_EQ(Value(NETWORK_IP_ADDRESS), "0.0.0.0");
    EXPECT_EQ(Value(NETWORK_SUBNET_MASK), "255.255.255.0");
    EXPECT_EQ(Value(NETWORK_DEFAULT_GATEWAY), "0.0.0.0");
    for (int row = 0; row < NETWORK_FIELD_COUNT; ++row)
        EXPECT_FALSE(ui.buttons[row].IsDisabled()) << row;
    SaveShot(view->GetWidget()->grab().toImage(), "network-view");

    // Switching back to automatic shows the adapter's readings again in place of the working
    // texts.
    PressValue(NETWORK_ADDRESS_MODE);
    PressValue(NETWORK_DATA_EXPORT);
    EXPECT_EQ(Value(NETWORK_DATA_EXPORT), "Off");
    EXPECT_EQ(Value(NETWORK_ADDRESS_MODE), "Obtain automatically");
    EXPECT_EQ(Value(NETWORK_IP_ADDRESS), "192.168.7.20");
}

TEST_F(NetworkViewTest, AdapterValuesThatCannotBeReadAreLoggedAndShownEmpty)
{
    // Each failing read is logged once under its own call name. GetAdaptorIp's failure blanks both
    // the address and the mask. Error 5 is the Windows "Access is denied." code.
    ipHelper.failReads = true;
    Open();
    EXPECT_EQ(Value(NETWORK_IP_ADDRESS), "");
    EXPECT_EQ(Value(NETWORK_SUBNET_MASK), "");
    EXPECT_EQ(Value(NETWORK_DEFAULT_GATEWAY), "");
    EXPECT_EQ(log.Count(eLogError, LisLogModule, "GetAdaptorIp: Access is denied., Error=5"), 1);
    EXPECT_EQ(log.Count(eLogError, LisLogModule, "GetAdaptorDefaultGateway: Access is denied., Error=5"), 1);
}

TEST_F(NetworkViewTest, RowsWaitForDataExportAndTheAddressRowsForAFixedAddress)
{
    Open();
    CUINetwork& ui = view->GetUi();
    EXPECT_FALSE(ui.buttons[NETWORK_DATA_EXPORT].IsDisabled());
    // With export off, every row from the server address on is disabled. Pressing its value
    // neither opens the keyboard nor changes its text.
    for (int row = NETWORK_SERVER_ADDRESS; row < NETWORK_FIELD_COUNT; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_TRUE(ui.buttons[row].IsDisabled());
        const std::string before = Value(row);
        PressValue(row);
        EXPECT_EQ(Current(), view.get());
        EXPECT_EQ(Value(row), before);
    }

    // Export on, the address obtained: the server rows open the keyboard, the address rows do not.
    PressValue(NETWORK_DATA_EXPORT);
    // The address rows stay disabled because the address mode is still automatic.
    for (int row = NETWORK_IP_ADDRESS; row < NETWORK_FIELD_COUNT; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_TRUE(ui.buttons[row].IsDisabled());
        PressValue(row);
        EXPECT_EQ(Current(), view.get());
    }
    for (int row : {NETWORK_SERVER_ADDRESS, NETWORK_SERVER_PORT})
    {
        SCOPED_TRACE(row);
        PressButton(row);
        ASSERT_EQ(Current(), keyboard.get());
        ClickAndWait(keyboard->GetKeyboard().cancelButton);
        ASSERT_EQ(Current(), view.get());
    }
}

// The typed text is shown as typed ("080") until Done. The setting then holds the number 80, and
// reopening the view shows "80".
TEST_F(NetworkViewTest, APortTypedAs080IsStoredAs80)
{
    Open();
    PressValue(NETWORK_DATA_EXPORT);
    PressValue(NETWORK_SERVER_PORT);
    ASSERT_EQ(Current(), keyboard.get());
    EXPECT_EQ(keyboard->GetHeader().GetTitle().GetText(), "IP Port");
    TypeOnKeyboard("080", true);
    EXPECT_EQ(Value(NETWORK_SERVER_PORT), "080");

    PressDone();
    EXPECT_EQ(Current(), probe.get());
    EXPECT_EQ(ServerPortSetting.Get(), 80);
    EXPECT_EQ(DataExportSetting.Get(), DATA_EXPORT_NCCLS);
    const std::string file = SettingsFile();
    EXPECT_NE(file.find("ServerPort = 80\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("DataExport = NCCLS\r\n"), std::string::npos) << file;
    // Saving writes settings.lmo next to settings.zel.
    EXPECT_TRUE(std::filesystem::exists(OnDrive("settings.lmo")));

    // The next opening reads the stored values.
    Open();
    EXPECT_EQ(Value(NETWORK_SERVER_PORT), "80");
    EXPECT_EQ(Value(NETWORK_DATA_EXPORT), "On");
}

TEST_F(NetworkViewTest, ACancelledEntryKeepsTheOldTextAndAnAcceptedOneReplacesIt)
{
    Open();
    PressValue(NETWORK_DATA_EXPORT);
    PressValue(NETWORK_ADDRESS_MODE);
    struct Case
    {
        int row;
        const char* typed;
        bool accept;
        const char* shown;
    };
    const Case cases[] = {
        {NETWORK_IP_ADDRESS, "10.1.2.3", false, "0.0.0.0"},
        {NETWORK_IP_ADDRESS, "10.1.2.3", true, "10.1.2.3"},
        {NETWORK_SERVER_ADDRESS, "10.9.9.9", false, "0.0.0.0"},
        {NETWORK_DEFAULT_GATEWAY, "10.1.2.1", true, "10.1.2.1"},
        {NETWORK_SERVER_PORT, "4000", false, "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + (c.accept ? " accepted" : " cancelled"));
        PressValue(c.row);
        // The entry starts with the working text selected, so typing replaces it.
        TypeOnKeyboard(c.typed, c.accept);
        EXPECT_EQ(Value(c.row), c.shown);
        EXPECT_EQ(Value(NETWORK_ADDRESS_MODE), "Fixed");
    }
    // Cancel stores nothing: the next opening shows the stored values again.
    ClickAndWait(view->GetUi().cancelButton);
    EXPECT_EQ(Current(), probe.get());
    EXPECT_FALSE(std::filesystem::exists(OnDrive("settings.zel")));
    Open();
    EXPECT_EQ(Value(NETWORK_DATA_EXPORT), "Off");
    EXPECT_EQ(Value(NETWORK_DEFAULT_GATEWAY), "192.168.7.1");
}

TEST_F(NetworkViewTest, DoneAppliesAFixedAddressButNeverTheUnsetOne)
{
    struct Case
    {
        const char* name;
        std::string address;
        std::string gateway;
        bool failChanges;
        std::vector<std::string> changes;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"the defaults",
         "",
         "",
         false,
         {},
         {},
         {"AddAdaptorIp: 0.0.0.0 / 255.255.255.0 is not set, skipped",
          "SetDefGate: 0.0.0.0 is not set, skipped"}},
        {"an address and a gateway",
         "10.1.2.3",
         "10.1.2.1",
         false,
         {"AddAdaptorIp 10.1.2.3 255.255.255.0", "SetDefGate 10.1.2.1"},
         {},
         {}},
        {"an address only",
         "10.1.2.3",
         "",
         false,
         {"AddAdaptorIp 10.1.2.3 255.255.255.0"},
         {},
         {"SetDefGate: 0.0.0.0 is not set, skipped"}},
        {"changes the system refuses",
         "10.1.2.3",
         "10.1.2.1",
         true,
         {"AddAdaptorIp 10.1.2.3 255.255.255.0", "SetDefGate 10.1.2.1"},
         {"AddAdaptorIp: Access is denied., Error=5", "SetDefGate: Access is denied., Error=5"},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the original settings, and its typed values are restored when the
        // case ends, before the next case opens the view.
        NetworkSettingsGuard restore;
        ipHelper.calls.clear();
        ipHelper.failChanges = c.failChanges;
        Open();
        PressValue(NETWORK_DATA_EXPORT);
        PressValue(NETWORK_ADDRESS_MODE);
        if (!c.address.empty())
        {
            PressValue(NETWORK_IP_ADDRESS);
            TypeOnKeyboard(c.address, true);
        }
        if (!c.gateway.empty())
        {
            PressValue(NETWORK_DEFAULT_GATEWAY);
            TypeOnKeyboard(c.gateway, true);
        }
        // Only the log entries added by Done are compared, so entries from opening and typing, or
        // from earlier cases, do not count.
        const auto errorsBefore = log.TextsStartingWith(eLogError, LisLogModule, "").size();
        const auto warningsBefore = log.TextsStartingWith(eLogWarning, LisLogModule, "").size();
        PressDone();
        EXPECT_EQ(Current(), probe.get());
        EXPECT_EQ(InstrIpTypeSetting.Get(), IP_ADDRESS_FIXED);
        EXPECT_EQ(ipHelper.Changes(), c.changes);
        const auto errors = log.TextsStartingWith(eLogError, LisLogModule, "");
        EXPECT_EQ(std::vector<std::string>(errors.begin() + long(errorsBefore), errors.end()), c.errors);
        // Saved all the same.
        EXPECT_NE(SettingsFile().find("InstrIpType = FIXED"), std::string::npos);
        const auto warnings = log.TextsStartingWith(eLogWarning, LisLogModule, "");
        EXPECT_EQ(std::vector<std::string>(warnings.begin() + long(warningsBefore), warnings.end()),
                  c.warnings);
        // OBTAIN again undoes both.
        ipHelper.calls.clear();
        // Setting the mode directly and applying it without the UI shows that OBTAIN removes the
        // address first and then the gateway.
        InstrIpTypeSetting.SetValue(IP_ADDRESS_OBTAIN);
        EXPECT_TRUE(view->ApplyAddressSettings());
        EXPECT_EQ(ipHelper.calls, (std::vector<std::string>{"RemAdaptorIp", "RemDefGate"}));
    }
}

// With the settings made fixed in code, applying adds the address and sets the gateway. Destroying
// the view removes both, which the recorder shows as cleared flags.
TEST_F(NetworkViewTest, DestroyingTheViewUndoesWhatItChanged)
{
    InstrIpTypeSetting.SetValue(IP_ADDRESS_FIXED);
    InstrIpAddrSetting.Set("10.1.2.3");
    InstrIpDefGateSetting.Set("10.1.2.1");
    EXPECT_TRUE(view->ApplyAddressSettings());
    EXPECT_TRUE(ipHelper.added);
    EXPECT_TRUE(ipHelper.gatewaySet);
    view.reset();
    EXPECT_FALSE(ipHelper.added);
    EXPECT_FALSE(ipHelper.gatewaySet);
}
} // namespace
