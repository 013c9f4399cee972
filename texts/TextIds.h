#pragma once
// The text ids the program asks for by name, each with its English text. Ids below 577 have a
// text in every language's table, ids from 577 on read the same in every language (TextTables.h).
// Two ids may carry the same English text and still differ in other languages' tables: name the
// one the place means.

// The empty text: no title, no unit, no channel name.
inline constexpr int TextEmpty = 0; // ""

// View titles.
inline constexpr int TextLanguage = 1;          // "Language"
inline constexpr int TextSettings = 2;          // "Settings"
inline constexpr int TextDateFormat = 7;        // "US/Europe format"; also the History column
inline constexpr int TextHistory = 99;          // "History"
inline constexpr int TextNetwork = 191;         // "Network"
inline constexpr int TextDataExportTitle = 204; // "Data export": the LIS log of the analyzers
inline constexpr int TextClinicInfo = 210;      // "Clinic info"
inline constexpr int TextCertificate = 400;     // "Certificate"
inline constexpr int TextLisLog = 609;          // "LIS log"

// Buttons.
inline constexpr int TextDone = 92;             // "Done"
inline constexpr int TextCancel = 93;           // "Cancel"
inline constexpr int TextHelp = 107;            // "Help"
inline constexpr int TextPrint = 109;           // "Print"
inline constexpr int TextAutoScroll = 205;      // "Auto scroll"
inline constexpr int TextClear = 206;           // "Clear"
inline constexpr int TextSave = 207;            // "Save"
inline constexpr int TextNext = 235;            // "Next"
inline constexpr int TextBack = 388;            // "Back"
inline constexpr int TextPrintSelected = 606;   // "Print selected"
inline constexpr int TextExportToDsvFile = 607; // "Export to DSV file"

// Messages.
inline constexpr int TextCouldNotWriteToFile = 614; // "Could not write to file"

// The on-screen keyboard: keys, the entry's state, the prompts of address and port entries.
inline constexpr int TextCapsKey = 140;         // "Caps"
inline constexpr int TextLettersKey = 141;      // "ABC"
inline constexpr int TextDigitsKey = 142;       // "123"
inline constexpr int TextSpaceKey = 143;        // "Space"
inline constexpr int TextBackspaceKey = 144;    // "Backspace"
inline constexpr int TextCorrectFormat = 154;   // "Correct format"
inline constexpr int TextIncorrectFormat = 155; // "Incorrect format"
inline constexpr int TextIpAddressFormat = 202; // "format: byte1.byte2.byte3.byte4"
inline constexpr int TextPortFormat = 203;      // "format: a 2 byte value"

// Settings and their values.
inline constexpr int TextPrinter = 6;           // "Printer"
inline constexpr int TextSoftwareVersion = 136; // "Software v."
inline constexpr int TextOn = 151;              // "On"
inline constexpr int TextOff = 152;             // "Off"
inline constexpr int TextYes = 237;             // "Yes"
inline constexpr int TextNo = 238;              // "No"
inline constexpr int TextPrintNewResults = 608; // "Print new results"
inline constexpr int TextLayout = 610;          // "Layout"
inline constexpr int TextA4 = 611;              // "A4"
inline constexpr int TextReceipt = 612;         // "Receipt"

// Network and server.
inline constexpr int TextDataExport = 192;          // "Data export": the Network view's row
inline constexpr int TextServer = 193;              // "Server"
inline constexpr int TextInstrument = 194;          // "Instrument"
inline constexpr int TextIpOrigin = 195;            // "IP Origin"
inline constexpr int TextIpAddress = 196;           // "IP Address"
inline constexpr int TextIpPort = 197;              // "IP Port"
inline constexpr int TextSubnetMask = 198;          // "Subnet mask"
inline constexpr int TextDefaultGateway = 199;      // "Def. gateway"
inline constexpr int TextFixed = 200;               // "Fixed"
inline constexpr int TextObtainAutomatically = 201; // "Obtain automatically"
inline constexpr int TextServerActiveOn = 613;      // "Server active on"
// Why the server does not listen, below its address on Home.
inline constexpr int TextPortInUseTryingAgain = 660; // "The port is in use by another program; trying again."
inline constexpr int TextPortNotAllowedTryingAgain =
    661; // "The system does not allow this port; trying again."
inline constexpr int TextPortNotOpenedTryingAgain = 662; // "The port cannot be opened; trying again."
// Beside Setup's Printer while the print system is asked whether it answers.
inline constexpr int TextAskingPrintSystem = 663; // "Asking the print system..."
// Why the server answers analyzers "not ready", below its address on Home.
inline constexpr int TextPrintJournalCannotKeepResults =
    664; // "The print journal cannot be written: analyzers keep new results until it can."
// A box's text when a press finds no thread to do its work on.
inline constexpr int TextWorkCannotStartTryAgain = 665; // "The work cannot be started now; please try again."
inline constexpr int TextPrintoutsFillMemory = 666;     // "The printouts waiting for the printer fill their
                                                    // memory: analyzers keep new results until some print."
// Below the server's address on Home while the program cannot tell whether another copy runs.
inline constexpr int TextCannotTellWhetherItRuns =
    667; // "Scribent cannot tell whether it already runs for this profile: until it can, nothing prints and
         // analyzers keep the results to print."
// At the bottom of Home, from when the program found its state folder gone until it ends.
inline constexpr int TextStateFolderPutBack = 668; // "Scribent's files were moved or deleted: it put them
                                                   // back, nothing was lost. Please do not move them."

// The LIS log's columns.
inline constexpr int TextTime = 134;   // "Time"
inline constexpr int TextLogTxt = 625; // "Txt"
inline constexpr int TextLogDir = 626; // "Dir"
inline constexpr int TextLogRef = 627; // "Ref"

// Results: printout rows and History columns.
inline constexpr int TextTestResults = 15;         // "Test results"
inline constexpr int TextAdvisory = 20;            // "Advisory"
inline constexpr int TextSampleId = 21;            // "Sample ID"
inline constexpr int TextPatientId = 22;           // "Patient ID"
inline constexpr int TextTestType = 103;           // "Test type"
inline constexpr int TextTestDate = 104;           // "Test date"
inline constexpr int TextNormalRange = 118;        // "Normal range"
inline constexpr int TextSerialNumber = 130;       // "Serial number"
inline constexpr int TextSpecies = 244;            // "Species"
inline constexpr int TextHematocrit = 251;         // "Hematocrit"
inline constexpr int TextCalibrationResults = 325; // "Calibration results"

// Species, in ePatientSpecies order.
inline constexpr int TextDog = 246;          // "Dog"
inline constexpr int TextCat = 247;          // "Cat"
inline constexpr int TextHorse = 248;        // "Horse"
inline constexpr int TextCow = 249;          // "Cow"
inline constexpr int TextOtherSpecies = 250; // "Other"

// Languages' names; each language's table names itself in its own words.
inline constexpr int TextEnglish = 85;   // "English"
inline constexpr int TextFrench = 86;    // "French"
inline constexpr int TextItalian = 87;   // "Italian"
inline constexpr int TextSpanish = 88;   // "Spanish"
inline constexpr int TextGerman = 89;    // "German"
inline constexpr int TextDanish = 224;   // "Danish"
inline constexpr int TextSwedish = 225;  // "Swedish"
inline constexpr int TextDutch = 226;    // "Dutch"
inline constexpr int TextJapanese = 227; // "Japanese"
inline constexpr int TextChinese = 229;  // "Chinese"

// Date formats: the name and the line describing it.
inline constexpr int TextUsa = 110;                     // "USA"
inline constexpr int TextEurope = 111;                  // "Europe"
inline constexpr int TextUsaFormatDescription = 112;    // "(mm/dd/yy) and AM/PM"
inline constexpr int TextEuropeFormatDescription = 113; // "(dd/mm/yy) and hh:mm"

// The clinic's fields.
inline constexpr int TextClinicName = 211;   // "Clinic name"
inline constexpr int TextAddress1 = 212;     // "Address 1"
inline constexpr int TextAddress2 = 213;     // "Address 2"
inline constexpr int TextCity = 214;         // "City"
inline constexpr int TextState = 215;        // "State"
inline constexpr int TextZip = 216;          // "Zip"
inline constexpr int TextPhoneNumber = 217;  // "Phone number"
inline constexpr int TextFax = 218;          // "Fax"
inline constexpr int TextEmail = 219;        // "Email"
inline constexpr int TextVeterinarian = 409; // "Veterinarian"
inline constexpr int TextWeb = 410;          // "Web"

// The blood-typing certificate's rows and genders.
inline constexpr int TextOwner = 411;          // "Owner"
inline constexpr int TextAge = 412;            // "Age"
inline constexpr int TextBreed = 413;          // "Breed"
inline constexpr int TextGender = 414;         // "Gender"
inline constexpr int TextFemale = 415;         // "Female"
inline constexpr int TextMale = 416;           // "Male"
inline constexpr int TextFemaleNeutered = 575; // "Female neutered"
inline constexpr int TextMaleNeutered = 576;   // "Male neutered"

// Test types: their names and groups.
inline constexpr int TextDea1CanineBloodTyping = 252;  // "DEA 1 Canine Blood Typing"
inline constexpr int TextNone = 260;                   // "None": the group of a test type without one
inline constexpr int TextPtApttCombo = 261;            // "PT/aPTT Combo"
inline constexpr int TextFibrinogen = 262;             // "Fibrinogen"; also its channel and group
inline constexpr int TextEquineFibrinogen = 263;       // "Equine Fibrinogen"
inline constexpr int TextCanineFibrinogen = 264;       // "Canine Fibrinogen"
inline constexpr int TextNoiseTest = 265;              // "Noise test"
inline constexpr int TextFibrinogenCalibration = 319;  // "Fibrinogen Calibration"
inline constexpr int TextDea1BloodTyping = 389;        // "DEA 1 Blood Typing"
inline constexpr int TextPtAptt = 432;                 // "PT/aPTT"
inline constexpr int TextDea1 = 433;                   // "DEA 1"
inline constexpr int TextFelineBloodTyping = 504;      // "Feline Blood Typing"
inline constexpr int TextFelineBloodTypingGroup = 505; // "Blood Typing"
inline constexpr int TextFelineABloodTyping = 506;     // "Feline A Blood Typing"
inline constexpr int TextFelineBBloodTyping = 507;     // "Feline B Blood Typing"
inline constexpr int TextCanineBloodTypingGroup = 518; // "Blood Typing"
inline constexpr int TextPtApttComboQa = 657;          // "PT/aPTT Combo (QA)"
inline constexpr int TextPtApttPlasmaQc = 658;         // "PT/aPTT (Plasma QC)"

// Test types: channel names, units and sample instructions.
inline constexpr int TextSeconds = 105;                // "seconds"
inline constexpr int TextAddSampleAndWait = 117;       // "Add sample and wait"
inline constexpr int TextPt = 266;                     // "PT"
inline constexpr int TextAptt = 267;                   // "aPTT"
inline constexpr int TextGramsPerLiter = 268;          // "g/L"
inline constexpr int TextAdd100uLSampleAndWait = 337;  // "Add 100 µL sample and wait"
inline constexpr int TextBloodType = 349;              // "Blood type"
inline constexpr int TextMilligramsPerDeciliter = 358; // "mg/dL"
inline constexpr int TextGramsPerDeciliter = 359;      // "g/dL"
inline constexpr int TextNoise = 396;                  // "Noise"

// Blood-typing outcomes.
inline constexpr int TextDea1Positive = 253;       // "DEA 1 positive"
inline constexpr int TextDea1Negative = 254;       // "DEA 1 negative"
inline constexpr int TextNotDefined = 258;         // "Not defined"
inline constexpr int TextInconclusive = 270;       // "Inconclusive": the canine outcome
inline constexpr int TextAPositive = 508;          // "A positive"
inline constexpr int TextBPositive = 509;          // "B positive"
inline constexpr int TextABPositive = 510;         // "AB positive"
inline constexpr int TextFelineInconclusive = 511; // "Inconclusive"
inline constexpr int TextANegative = 512;          // "A negative"
inline constexpr int TextBNegative = 513;          // "B negative"
