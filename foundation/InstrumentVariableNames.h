#pragma once
// The names of the instrument's variables: settings keys, custom-data keys of the test types and
// parameter names of the algorithm descriptors. One spelling for all three uses.
//
// Settings items are static objects in other files and keep the address of their key, so the
// names are inline: every file that includes this header sees them made before its own static
// objects, whatever the link order. They are made in the order written here.
#include <string>

namespace InstrumentVariableNames
{
inline const std::string Language = "Language";
inline const std::string DateFormat = "DateFormat";
inline const std::string DataExport = "DataExport";
inline const std::string ServerIpAdr = "ServerIpAdr";
inline const std::string ServerPort = "ServerPort";
inline const std::string InstrIpType = "InstrIpType";
inline const std::string InstrIpAddr = "InstrIpAddr";
inline const std::string InstrIpMask = "InstrIpMask";
inline const std::string InstrIpDefGate = "InstrIpDefGate";
inline const std::string ForcePatientID = "ForcePatientID";
inline const std::string ForceSamplerID = "ForceSamplerID";
inline const std::string PatientSpecies = "PatientSpecies";
inline const std::string BeepFrequency = "BeepFrequency";
// Blood-typing algorithm parameter 1.
inline const std::string Operator = "Operator";
// Blood-typing algorithm parameter 2.
inline const std::string Comment = "Comment";
inline const std::string CalibMossetCh0 = "CalibMossetCh0";
inline const std::string CalibMossetCh1 = "CalibMossetCh1";
inline const std::string CalibMossetDate = "CalibMossetDate";
inline const std::string CalibMossetBatch = "CalibMossetBatch";
inline const std::string CalibReminder = "CalibReminder";
// Custom-data key and blood-typing algorithm parameter 0.
inline const std::string SelectedHematocrit = "SelectedHematocrit";
// Blood-typing algorithm parameters 3 and 4.
inline const std::string Card0 = "Card0";
inline const std::string Card1 = "Card1";
inline const std::string CartCodeParameters = "CartCodeParameters";
inline const std::string QcNoiseValueCh0 = "QcNoiseValueCh0";
inline const std::string QcNoiseValueCh1 = "QcNoiseValueCh1";
inline const std::string LEDIntensityCH0 = "LEDIntensityCH0";
inline const std::string LEDIntensityCH1 = "LEDIntensityCH1";
} // namespace InstrumentVariableNames
