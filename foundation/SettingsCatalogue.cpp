/*
 * Defines every instrument settings item and the guarded values kept beside them as
 * namespace-scope objects, along with the helpers they use. Each item takes the address of a key
 * string and a default value. The keys and default texts come first, since objects in one file are
 * constructed in definition order and destroyed in reverse. CalibratorCodeEpoch is built by a
 * helper during static initialisation. ConvertFibrinogenValue rounds a g/L value to one decimal
 * before it converts the unit.
 */
#include "foundation/SettingsCatalogue.h"

#include <cmath>

namespace
{
// Keys that are not instrument variable names, and the shared default texts. Defined before
// the items in this file, so they exist before any item stores their addresses.
const std::string ChineseLiterationKey = "ChineseLiteration";
// Each item keeps the address of its key. These keys are destroyed after every item defined later
// in this file, so the addresses stay valid while any item lives.
const std::string JapaneseDataTagKey = "JapaneseDataTag";
const std::string ChineseDataTagKey = "ChineseDataTag";
const std::string JapaneseLiterationKey = "JapaneseLiteration";
const std::string KeyboardLayoutKey = "KeyboardLayout";
const std::string PlasmaQcModeKey = "PlasmaQcMode";
const std::string FibrinogenShowUnitKey = "FibrinogenShowUnit";
const std::string CalibPreReminderKey = "CalibPreReminder";
const std::string IdleAutoShutDownKey = "IdleAutoShutDown";
const std::string BeepAudioReminderKey = "BeepAudioReminder";
const std::string PrinterSelectKey = "PrinterSelect";

// The default text of three address items; the mask item takes DefaultIpMask.
const std::string DefaultIpAddress = "0.0.0.0";
const std::string DefaultIpMask = "255.255.255.0";

// Runs once, for CalibratorCodeEpoch: the date and time fields go to CTime::FromLocal, and the
// CTime it filled is wrapped as an instrument time.
CInstrumentTime MakeCalibratorCodeEpoch()
{
    CTime epoch;
    CTime::FromLocal(2008, 10, 1, 1, 1, 1, epoch);
    return CInstrumentTime(epoch);
}
} // namespace

namespace Names = InstrumentVariableNames;

// This list is the registration order of these settings items, and so their line order in every
// settings file; the files must keep the analyzers' line order. Keep the list in this one file,
// where definition order is construction order; spread over files it would follow the link
// order. The groups interleave:
// the network and export items lie between ChineseLiteration and JapaneseDataTag, the data tags
// follow InstrIpDefGate at once, the calibration items come before Language, and the laboratory
// information lies between the first shutdown items and the beep items.

CInstrumentSettingsItemEnum<NS_ChineseLiteration::eChineseLiterationOption, 3, 1>
    ChineseLiterationSetting(SETTINGS_ORIGIN_USER, &ChineseLiterationKey, NS_ChineseLiteration::Hanzi,
                             ChineseLiterationOptionNames);

CInstrumentSettingsItemEnum<eDataExportMode, 2, 0> DataExportSetting(SETTINGS_ORIGIN_USER, &Names::DataExport,
                                                                     DATA_EXPORT_OFF, DataExportModeNames);
CInstrumentSettingsItemString ServerIpAdrSetting(SETTINGS_ORIGIN_USER, &Names::ServerIpAdr, DefaultIpAddress);
CInstrumentSettingsItemValue<unsigned short> ServerPortSetting(SETTINGS_ORIGIN_USER, &Names::ServerPort, 0);
// Starts at OBTAIN, so a new settings file leaves the adapter to get its own address; the three
// address strings that follow matter in FIXED mode.
CInstrumentSettingsItemEnum<eIpAddressMode, 2, 0>
    InstrIpTypeSetting(SETTINGS_ORIGIN_USER, &Names::InstrIpType, IP_ADDRESS_OBTAIN, IpAddressModeNames);
CInstrumentSettingsItemString InstrIpAddrSetting(SETTINGS_ORIGIN_USER, &Names::InstrIpAddr, DefaultIpAddress);
CInstrumentSettingsItemString InstrIpMaskSetting(SETTINGS_ORIGIN_USER, &Names::InstrIpMask, DefaultIpMask);
CInstrumentSettingsItemString InstrIpDefGateSetting(SETTINGS_ORIGIN_USER, &Names::InstrIpDefGate,
                                                    DefaultIpAddress);

CInstrumentSettingsItemEnum<eJapaneseOutput, 2, 1> JapaneseDataTagSetting(SETTINGS_ORIGIN_USER,
                                                                          &JapaneseDataTagKey,
                                                                          JAPANESE_OUTPUT_SHIFT_JIS,
                                                                          JapaneseOutputNames);
CInstrumentSettingsItemEnum<eChineseOutput, 1, 1> ChineseDataTagSetting(SETTINGS_ORIGIN_USER,
                                                                        &ChineseDataTagKey,
                                                                        CHINESE_OUTPUT_PINYIN,
                                                                        ChineseOutputNames);

// Both channels start at a value of 1.0 and are factory items, like the date and batch of the same
// calibration.
CInstrumentSettingsItemValue<double> CalibMossetCh0Setting(SETTINGS_ORIGIN_FACTORY, &Names::CalibMossetCh0,
                                                           1.0);
CInstrumentSettingsItemValue<double> CalibMossetCh1Setting(SETTINGS_ORIGIN_FACTORY, &Names::CalibMossetCh1,
                                                           1.0);
CInstrumentSettingsItemTime CalibMossetDateSetting(SETTINGS_ORIGIN_FACTORY, &Names::CalibMossetDate,
                                                   CInstrumentTime());
// An empty batch has fewer than 11 characters, so a new settings file holds no stored calibration.
CInstrumentSettingsItemString CalibMossetBatchSetting(SETTINGS_ORIGIN_FACTORY, &Names::CalibMossetBatch, "");
CInstrumentSettingsItemBool CalibReminderSetting(SETTINGS_ORIGIN_USER, &Names::CalibReminder, true);
CInstrumentSettingsItemEnum<eFibrinogenShowInUnit, 3, 1> FibrinogenShowUnitSetting(SETTINGS_ORIGIN_USER,
                                                                                   &FibrinogenShowUnitKey,
                                                                                   UNIT_GRAMS_PER_LITER,
                                                                                   FibrinogenShowInUnitNames);
CInstrumentSettingsItemEnum<eCalibrationPreReminder, 4, 1>
    CalibPreReminderSetting(SETTINGS_ORIGIN_USER, &CalibPreReminderKey, NO_PRE_REMINDER,
                            CalibrationPreReminderNames);
// A CSafeVar has no key and registers nothing, so it adds no line to the files wherever it stands
// in this list.
CSafeVar<double> CartridgeCalibrationValue(0.0);
// Cast from 0 because eCalibrationProcedure names no value at all, so 0 cannot be written by name.
CSafeEnumType<eCalibrationProcedure, 6, 0>
    CartridgeCalibrationProcedure(static_cast<eCalibrationProcedure>(0));

CInstrumentSettingsItemEnum<eInstrumentLanguage, 10, 0>
    LanguageSetting(SETTINGS_ORIGIN_USER, &Names::Language, EN, InstrumentLanguageNames);
// The date format has a class of its own but takes the same arguments as an enum item: origin,
// key, default and name table.
CInstrumentSettingsDateFormat DateFormatSetting(SETTINGS_ORIGIN_USER, &Names::DateFormat, DATE_FORMAT_US,
                                                InstrumentDateFormatNames);
CInstrumentSettingsItemEnum<NS_JapaneseLiteration::eJapaneseLiterationOption, 3, 1>
    JapaneseLiterationSetting(SETTINGS_ORIGIN_USER, &JapaneseLiterationKey, NS_JapaneseLiteration::KATA,
                              JapaneseLiterationOptionNames);
CInstrumentSettingsItemEnum<eKeyboardLayoutType, 5, 1> KeyboardLayoutSetting(SETTINGS_ORIGIN_USER,
                                                                             &KeyboardLayoutKey,
                                                                             KEYBOARD_LAYOUT_QWERTY,
                                                                             KeyboardLayoutTypeNames);

CSafeVar<bool> SuppressNoticesFlag(false);
// The only item in this list that its arguments give the instrument origin.
CInstrumentSettingsItemBool PlasmaQcModeSetting(SETTINGS_ORIGIN_INSTRUMENT, &PlasmaQcModeKey, false);
CInstrumentSettingsItemValue<unsigned short> LEDIntensityCH0Setting(SETTINGS_ORIGIN_FACTORY,
                                                                    &Names::LEDIntensityCH0, 1023);
CInstrumentSettingsItemValue<unsigned short> LEDIntensityCH1Setting(SETTINGS_ORIGIN_FACTORY,
                                                                    &Names::LEDIntensityCH1, 1023);

CInstrumentSettingsItemBool ForcePatientIDSetting(SETTINGS_ORIGIN_USER, &Names::ForcePatientID, false);
CInstrumentSettingsItemBool ForceSamplerIDSetting(SETTINGS_ORIGIN_USER, &Names::ForceSamplerID, false);
CInstrumentSettingsItemEnum<eIdleAutoShutDown, 4, 1> IdleAutoShutDownSetting(SETTINGS_ORIGIN_USER,
                                                                             &IdleAutoShutDownKey,
                                                                             DO_NOT_SHUT_DOWN,
                                                                             IdleAutoShutDownNames);
// eTestType and ePatientSpecies name only their NONE values, and eCartridgeBarCodeMode names none
// at all, so each of these three starts at 0 through a cast.
CSafeEnumType<eTestType, 24, 0> CurrentTestType(static_cast<eTestType>(0));
CSafeEnumType<ePatientSpecies, 6, 0> CurrentPatientSpecies(static_cast<ePatientSpecies>(0));
CSafeEnumType<eCartridgeBarCodeMode, 3, 1> CurrentCartridgeBarCodeMode(static_cast<eCartridgeBarCodeMode>(0));
// Both start at -1, which means not set.
CSafeVar<int> CartCodeParameter1(-1);
CSafeVar<int> CartCodeParameter2(-1);

// Constructed without arguments, so its key, origin and defaults come from its own class.
CInstrumentSettingsItemLaboratoryInformation InstrumentLaboratoryInformation;

CInstrumentSettingsItemEnum<eInstrumentBeepFrequency, 4, 0>
    BeepFrequencySetting(SETTINGS_ORIGIN_FACTORY, &Names::BeepFrequency, BEEP_FREQUENCY_2700HZ,
                         InstrumentBeepFrequencyNames);
// The reminder is a user item starting at BEEP_ONCE, while the beep frequency above is a factory
// item.
CInstrumentSettingsItemEnum<eBeepAudioReminder, 4, 1>
    BeepAudioReminderSetting(SETTINGS_ORIGIN_USER, &BeepAudioReminderKey, BEEP_ONCE, BeepAudioReminderNames);

// The printer selection comes last: no analyzer file fixes its line among the others.
CInstrumentSettingsItemEnum<eInstrumentPrinter, 8, 0>
    PrinterSelectSetting(SETTINGS_ORIGIN_USER, &PrinterSelectKey, AXIOHM_TPOS2100, InstrumentPrinterNames);

// End of the registration list.

CMutex CalibrationLogLock;
// Built during static initialisation by MakeCalibratorCodeEpoch. Like the items, it must not be
// read from another file's static initialisation, whose order against this file is unspecified.
const CInstrumentTime CalibratorCodeEpoch = MakeCalibratorCodeEpoch();

// Rounds to one decimal in g/L first, so every unit shows the same rounded amount: 2.46 g/L rounds
// to 2.5 and shows as 250 in mg/dL or 0.25 in g/dL.
double ConvertFibrinogenValue(int unit, double value)
{
    const double scale = 10.0;
    const double x = value * scale;
    // Example: -1.25 gives x = -12.5, floor -13 and a gap of 0.5, so the ceiling -12 is taken and
    // the result is -1.2, where std::round would give -1.3.
    double rounded = std::floor(x);
    // Halves go up, towards plus infinity, for negative values too.
    if (x - rounded >= 0.5)
        rounded = std::ceil(x);
    rounded /= scale;
    switch (unit)
    {
    case MILLIGRAMS_PER_DECILITER:
        return rounded * 100.0;
    case GRAMS_PER_DECILITER:
        return rounded / 10.0;
    // Any other int, UNIT_GRAMS_PER_LITER among them, keeps the rounded g/L value.
    default:
        return rounded;
    }
}
