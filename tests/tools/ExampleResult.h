#pragma once
// The example message of the protocol tests as entries: one analyzer's instrument and its first
// result, and the lines its printout shows.
#include "foundation/LaboratoryInformation.h"
#include "results/ExportEntries.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// The example message as an analyzer sends it, one record a frame: the instrument of serial
// number A7 (USA dates, English) and its PT/aPTT result of 5 March 2024, 07:08:09.
inline const std::string ExampleTestTimeText = "20240305070809";
inline const std::vector<std::string> ExampleRecords = {
    "H|\\^&|||Tolvane Analyzer^2.0^^A7|Dr Vet^Clinic^Main St 1^^Town^^N1^555 0100^^mail^|||||USA^English\r",
    "P|1|Rex||||||||||||S7\r",
    "R|1|^^^PT|12.3|s|10.0-14.0|||F|||" + ExampleTestTimeText + "\r",
    "R|2|^^^aPTT|80.1|s|72-102\r",
    "C|1||C^X9\r",
    "L|1|N\r",
};

// The example message for another patient and sample.
inline std::vector<std::string> ExampleRecordsFor(const std::string& patientId,
                                                  const std::string& sampleId = "S7")
{
    std::vector<std::string> records = ExampleRecords;
    records[1] = "P|1|" + patientId + "||||||||||||" + sampleId + "\r";
    return records;
}

struct ExampleMessage
{
    std::unique_ptr<CZelLisExportInstrumentEntry> instrument;
    std::unique_ptr<CZelLisExportDataEntry> result;
};

// The test time is 5 March 2024, 07:08:09 local time: fix the zone first.
inline ExampleMessage MakeExample(const std::string& typeName = "Tolvane Analyzer",
                                  const std::string& dateFormat = "USA", std::uint32_t connection = 1)
{
    CLaboratoryInformation lab;
    lab.SetField(LAB_INFO_DOC, "Dr Vet");
    lab.SetField(LAB_INFO_NAME, "Clinic");
    lab.SetField(LAB_INFO_ADDR1, "Main St 1");
    lab.SetField(LAB_INFO_CITY, "Town");
    lab.SetField(LAB_INFO_ZIP, "N1");
    lab.SetField(LAB_INFO_TLF, "555 0100");
    lab.SetField(LAB_INFO_EMAIL, "mail");

    ExampleMessage message;
    message.instrument = std::make_unique<CZelLisExportInstrumentEntry>(connection);
    message.instrument->Set(typeName, "A7", dateFormat, "English", "2.0", lab);

    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    message.result = std::make_unique<CZelLisExportDataEntry>(connection);
    message.result->SetTestTime(std::mktime(&local));
    message.result->SetStatus(1);
    message.result->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, "Rex");
    message.result->SetHeaderText(ZEL_LIS_EXPORT_SAMPLE_ID, "S7");
    const char* channels[2][4] = {{"PT", "12.3", "s", "10.0-14.0"}, {"aPTT", "80.1", "s", "72-102"}};
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int which = 0; which < 4; ++which)
            message.result->SetChannelText(channel, static_cast<eZelLisExportDataChannel>(which),
                                           channels[channel][which]);
    }
    return message;
}

// The text lines of the example's printout, in order, in either layout.
inline const std::vector<std::string> ExampleLines = {"Dr Vet",
                                                      "Clinic",
                                                      "Main St 1",
                                                      "Town N1",
                                                      "Phone number: 555 0100",
                                                      "Email: mail",
                                                      "Tolvane Analyzer",
                                                      "Software v.: 2.0",
                                                      "Test results:",
                                                      "Test date: 03/05/2024 07:08 AM",
                                                      "Test type: PT/aPTT Combo",
                                                      "Patient ID: Rex",
                                                      "Sample ID: S7",
                                                      "PT: 12.3 s",
                                                      "(10.0-14.0)",
                                                      "aPTT: 80.1 s",
                                                      "(72-102)"};
