#pragma once
// The instrument's settings items and the guarded values kept beside them. Every item is a
// static object of SettingsCatalogue.cpp, registered there in one explicit order.
//
// The value-name tables are inline so that any file may use them during its own static
// initialisation; the items themselves may only be used once static initialisation is over.
#include "foundation/EnumType.h"
#include "foundation/InstrumentTime.h"
#include "foundation/InstrumentVariableNames.h"
#include "foundation/LaboratoryInformation.h"
#include "foundation/SafeVar.h"
#include "foundation/SettingsItems.h"
#include "platform/Sync.h"

#include <string>

// Language, text input and keyboard.

// JP and CH show the English texts.
enum eInstrumentLanguage : int
{
    EN = 0,
    DK = 1,
    SE = 2,
    IT = 3,
    NL = 4,
    FR = 5,
    SP = 6,
    DE = 7,
    JP = 8,
    CH = 9,
};

enum eKeyboardLayoutType : int
{
    KEYBOARD_LAYOUT_QWERTY = 0,
    KEYBOARD_LAYOUT_AZERTY = 1,
    KEYBOARD_LAYOUT_QWERTZ = 2,
    KEYBOARD_LAYOUT_DVORAK = 3,
    KEYBOARD_LAYOUT_BLICKENSDERFER = 4,
};

namespace NS_ChineseLiteration
{
enum eChineseLiterationOption : int
{
    Pinyin = 0,
    Zhuyin = 1,
    Hanzi = 2,
};
} // namespace NS_ChineseLiteration

namespace NS_JapaneseLiteration
{
enum eJapaneseLiterationOption : int
{
    ROMAJI = 0,
    HIRA = 1,
    KATA = 2,
};
} // namespace NS_JapaneseLiteration

enum eJapaneseOutput : int
{
    JAPANESE_OUTPUT_SHIFT_JIS = 0,
    JAPANESE_OUTPUT_ROMAJI = 1,
};

enum eChineseOutput : int
{
    CHINESE_OUTPUT_PINYIN = 0,
};

inline const std::string InstrumentLanguageNames[10] = {"EN", "DK", "SE", "IT", "NL",
                                                        "FR", "SP", "DE", "JP", "CH"};
inline const std::string InstrumentDateFormatNames[2] = {"US", "EU"};
inline const std::string KeyboardLayoutTypeNames[5] = {"QWERTY", "AZERTY", "QWERTZ", "Dvorak",
                                                       "Blickensderfer"};
inline const std::string ChineseLiterationOptionNames[3] = {"Pinyin", "Zhuyin", "Hanzi"};
inline const std::string JapaneseLiterationOptionNames[3] = {"ROMAJI", "HIRA", "KATA"};
inline const std::string JapaneseOutputNames[2] = {"SHIFT_JIS", "ROMAJI"};
inline const std::string ChineseOutputNames[1] = {"PINYIN"};

extern CInstrumentSettingsItemEnum<NS_ChineseLiteration::eChineseLiterationOption, 3, 1>
    ChineseLiterationSetting;
extern CInstrumentSettingsItemEnum<eJapaneseOutput, 2, 1> JapaneseDataTagSetting;
extern CInstrumentSettingsItemEnum<eChineseOutput, 1, 1> ChineseDataTagSetting;
extern CInstrumentSettingsItemEnum<eInstrumentLanguage, 10, 0> LanguageSetting;
extern CInstrumentSettingsDateFormat DateFormatSetting;
extern CInstrumentSettingsItemEnum<NS_JapaneseLiteration::eJapaneseLiterationOption, 3, 1>
    JapaneseLiterationSetting;
extern CInstrumentSettingsItemEnum<eKeyboardLayoutType, 5, 1> KeyboardLayoutSetting;

// Network and data export.

enum eDataExportMode : int
{
    DATA_EXPORT_OFF = 0,
    DATA_EXPORT_NCCLS = 1,
};

// OBTAIN lets the adapter get its address; FIXED sets the three address items on it.
enum eIpAddressMode : int
{
    IP_ADDRESS_OBTAIN = 0,
    IP_ADDRESS_FIXED = 1,
};

inline const std::string DataExportModeNames[2] = {"OFF", "NCCLS"};
inline const std::string IpAddressModeNames[2] = {"OBTAIN", "FIXED"};

extern CInstrumentSettingsItemEnum<eDataExportMode, 2, 0> DataExportSetting;
extern CInstrumentSettingsItemString ServerIpAdrSetting;
extern CInstrumentSettingsItemValue<unsigned short> ServerPortSetting;
extern CInstrumentSettingsItemEnum<eIpAddressMode, 2, 0> InstrIpTypeSetting;
extern CInstrumentSettingsItemString InstrIpAddrSetting;
extern CInstrumentSettingsItemString InstrIpMaskSetting;
extern CInstrumentSettingsItemString InstrIpDefGateSetting;
extern CInstrumentSettingsItemBool PlasmaQcModeSetting;
extern CInstrumentSettingsItemValue<unsigned short> LEDIntensityCH0Setting;
extern CInstrumentSettingsItemValue<unsigned short> LEDIntensityCH1Setting;

// No settings item: never saved or reset. True silences the calibration reminders and the
// keyboard view's input error.
extern CSafeVar<bool> SuppressNoticesFlag;

// Tests and calibration.

enum eFibrinogenShowInUnit : int
{
    UNIT_GRAMS_PER_LITER = 0,
    MILLIGRAMS_PER_DECILITER = 1,
    GRAMS_PER_DECILITER = 2,
};

// Lead time of the calibration reminder; the last one is four weeks, not three.
enum eCalibrationPreReminder : int
{
    NO_PRE_REMINDER = 0,
    ONE_WEEK_PRIOR = 1,
    TWO_WEEKS_PRIOR = 2,
    FOUR_WEEKS_PRIOR = 3,
};

// Values 0 to 5; the cartridge calibration reports only 2, 3 and 4.
enum eCalibrationProcedure : int
{
};

// Values 0 to 23 are the test types of the results.
enum eTestType : int
{
    // No test type; its item answers for every type without one.
    TEST_TYPE_NONE = 24,
};

// Values 0 Dog, 1 Cat, 2 Horse, 3 Cow, 4 Other.
enum ePatientSpecies : int
{
    PATIENT_SPECIES_NONE = 5,
};

// Values 0 to 2.
enum eCartridgeBarCodeMode : int
{
};

inline const std::string FibrinogenShowInUnitNames[3] = {"UNIT_GRAMS_PER_LITER", "MILLIGRAMS_PER_DECILITER",
                                                         "GRAMS_PER_DECILITER"};
inline const std::string CalibrationPreReminderNames[4] = {"NO_PRE_REMINDER", "ONE_WEEK_PRIOR",
                                                           "TWO_WEEKS_PRIOR", "FOUR_WEEKS_PRIOR"};

extern CInstrumentSettingsItemValue<double> CalibMossetCh0Setting;
extern CInstrumentSettingsItemValue<double> CalibMossetCh1Setting;
// Starts at the time the program started.
extern CInstrumentSettingsItemTime CalibMossetDateSetting;
// The calibrator code: 11 digits; 10 characters or fewer mean no stored calibration.
extern CInstrumentSettingsItemString CalibMossetBatchSetting;
extern CInstrumentSettingsItemBool CalibReminderSetting;
extern CInstrumentSettingsItemEnum<eFibrinogenShowInUnit, 3, 1> FibrinogenShowUnitSetting;
extern CInstrumentSettingsItemEnum<eCalibrationPreReminder, 4, 1> CalibPreReminderSetting;

extern CSafeVar<double> CartridgeCalibrationValue;
extern CSafeEnumType<eCalibrationProcedure, 6, 0> CartridgeCalibrationProcedure;
// Serialises reading the calibration log.
extern CMutex CalibrationLogLock;
// Day 0 of the day count in a calibrator code: 1 October 2008, 01:01:01 local time.
extern const CInstrumentTime CalibratorCodeEpoch;

// A fibrinogen value in g/L rounded to one decimal (halves towards plus infinity), then shown
// in the unit: 1 mg/dL, 2 g/dL, anything else g/L.
double ConvertFibrinogenValue(int unit, double value);

// Shutdown and beeps.

enum eIdleAutoShutDown : int
{
    DO_NOT_SHUT_DOWN = 0,
    AFTER_HALF_HOUR = 1,
    AFTER_ONE_HOUR = 2,
    AFTER_TWO_HOURS = 3,
};

enum eBeepAudioReminder : int
{
    BEEP_ONCE = 0,
    BEEP_10_SEC = 1,
    BEEP_30_SEC = 2,
    BEEP_60_SEC = 3,
};

enum eInstrumentBeepFrequency : int
{
    BEEP_FREQUENCY_2300HZ = 0,
    BEEP_FREQUENCY_2500HZ = 1,
    BEEP_FREQUENCY_2700HZ = 2,
    BEEP_FREQUENCY_2900HZ = 3,
};

inline const std::string IdleAutoShutDownNames[4] = {"DO_NOT_SHUT_DOWN", "AFTER_HALF_HOUR", "AFTER_ONE_HOUR",
                                                     "AFTER_TWO_HOURS"};
inline const std::string BeepAudioReminderNames[4] = {"BEEP_ONCE", "BEEP_10_SEC", "BEEP_30_SEC",
                                                      "BEEP_60_SEC"};
inline const std::string InstrumentBeepFrequencyNames[4] = {"2300HZ", "2500HZ", "2700HZ", "2900HZ"};

extern CInstrumentSettingsItemBool ForcePatientIDSetting;
extern CInstrumentSettingsItemBool ForceSamplerIDSetting;
extern CInstrumentSettingsItemEnum<eIdleAutoShutDown, 4, 1> IdleAutoShutDownSetting;
extern CInstrumentSettingsItemEnum<eInstrumentBeepFrequency, 4, 0> BeepFrequencySetting;
extern CInstrumentSettingsItemEnum<eBeepAudioReminder, 4, 1> BeepAudioReminderSetting;

extern CSafeEnumType<eTestType, 24, 0> CurrentTestType;
// 0 to 4 put the species into a result's custom data.
extern CSafeEnumType<ePatientSpecies, 6, 0> CurrentPatientSpecies;
extern CSafeEnumType<eCartridgeBarCodeMode, 3, 1> CurrentCartridgeBarCodeMode;
// -1 means not set.
extern CSafeVar<int> CartCodeParameter1;
extern CSafeVar<int> CartCodeParameter2;

// Printing.

// The printer models the analyzers know; the printing code names their printers and layouts.
enum eInstrumentPrinter : int
{
    AXIOHM_TPOS2100 = 0,
    HP_DESKJET_6940 = 1,
    HP_DESKJET_5650 = 2,
    HP_OFFICEJ_6000 = 3,
    HP_OFFICEJ_8000 = 4,
    HP_OFFICEJ_6100 = 5,
    OKI_MONO_B2400 = 6,
    STAR_TSP100_ECO = 7,
};

inline const std::string InstrumentPrinterNames[8] = {"AXIOHM_TPOS2100", "HP_DESKJET_6940", "HP_DESKJET_5650",
                                                      "HP_OFFICEJ_6000", "HP_OFFICEJ_8000", "HP_OFFICEJ_6100",
                                                      "OKI_MONO_B2400",  "STAR_TSP100_ECO"};

// Read only by the certificate printing; nothing here changes it.
extern CInstrumentSettingsItemEnum<eInstrumentPrinter, 8, 0> PrinterSelectSetting;

// The instrument's own laboratory information, saved with the user settings.
extern CInstrumentSettingsItemLaboratoryInformation InstrumentLaboratoryInformation;
