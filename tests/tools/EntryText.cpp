/*
 * Turns published export entries and LIS traffic events into one tab-separated line each: a kind
 * name, the connection id, then the fields of whichever entry type the object turns out to be at
 * run time. An entry of none of the three matched types gives only the kind and the connection.
 */
#include "tests/tools/EntryText.h"

#include "foundation/LaboratoryInformation.h"
#include "foundation/StringHelpers.h"

namespace
{
// The tab goes before the field, so the line never ends in a tab and an empty field still keeps
// its column.
void Append(std::string& line, const std::string& field)
{
    line += '\t';
    line += field;
}
} // namespace

std::string DescribeEntry(const CZelLisExportEntryTypeBase& entry)
{
    static const char* const kinds[] = {"opened", "result", "instrument", "end", "closed", "special"};
    const int kind = entry.GetKind();
    // A kind outside the table gets a number instead of a name, so kind 7 gives "kind7".
    std::string line = kind >= 0 && kind < 6 ? kinds[kind] : "kind" + ToString(kind);
    Append(line, ToString(entry.GetConnectionId()));
    if (const auto* instrument = dynamic_cast<const CZelLisExportInstrumentEntry*>(&entry))
    {
        Append(line, instrument->GetInstrumentTypeName());
        Append(line, instrument->GetSoftwareVersion());
        Append(line, instrument->GetSerialNumber());
        Append(line, instrument->GetDateFormatName());
        Append(line, instrument->GetLanguageName());
        CLaboratoryInformation labInfo;
        instrument->GetLaboratoryInformation(labInfo);
        // Every lab field is appended, even empty ones, so the column count stays fixed.
        for (unsigned field = 0; field < LabInfoFieldCount; ++field)
            Append(line, labInfo.GetField(field));
    }
    else if (const auto* result = dynamic_cast<const CZelLisExportDataEntry*>(&entry))
    {
        Append(line, result->GetPatientId());
        Append(line, result->GetSampleId());
        // The test time is written as a plain integer of seconds, not as a date.
        Append(line, ToString(static_cast<long long>(result->GetTestTime())));
        Append(line, ToString(result->GetStatus()));
        // Two channels with four texts each give eight fields: the test name, value, unit and
        // normal range of channel 0, then the same for channel 1.
        for (int channel = 0; channel < 2; ++channel)
        {
            for (auto which : {ZEL_LIS_EXPORT_TEST_NAME, ZEL_LIS_EXPORT_VALUE, ZEL_LIS_EXPORT_UNIT,
                               ZEL_LIS_EXPORT_NORMAL_RANGE})
                Append(line, result->GetChannelText(channel, which));
        }
        Append(line, result->GetAdvisory());
    }
    else if (const auto* special = dynamic_cast<const CZelLisExportSpecialEntry*>(&entry))
    {
        Append(line, special->GetText());
        for (const auto& field : special->GetFields())
            Append(line, field);
    }
    return line;
}

std::string DescribeLisCom(const CLisCom& event)
{
    static const char* const kinds[] = {"status", "received", "sent", "timeout"};
    const int kind = event.GetKind();
    std::string line = kind >= 0 && kind < 4 ? kinds[kind] : "kind" + ToString(kind);
    Append(line, ToString(event.GetConnectionId()));
    Append(line, event.GetReadableText());
    return line;
}
