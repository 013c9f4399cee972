#pragma once
// The data of one blood-typing certificate: built by the History view from a selected result,
// completed by the Certificate view and printed by it. Filled by construction, replaced whole.
#include <string>
#include <utility>
#include <vector>

class CBloodTypeCertificateData
{
public:
    // No class (3), nothing to show, no layout (2), the user interface's language (10).
    CBloodTypeCertificateData() = default;
    CBloodTypeCertificateData(int resultClass, std::string markerText,
                              std::vector<std::pair<std::string, std::string>> rows,
                              std::vector<std::string> addressLines, std::string printerName, int layout,
                              int language)
        : resultClass(resultClass), markerText(std::move(markerText)), rows(std::move(rows)),
          addressLines(std::move(addressLines)), printerName(std::move(printerName)), layout(layout),
          language(language)
    {
    }
    virtual ~CBloodTypeCertificateData() = default;
    CBloodTypeCertificateData(const CBloodTypeCertificateData&) = default;
    CBloodTypeCertificateData& operator=(const CBloodTypeCertificateData&) = default;

    // 0, 1 or 2: the result word the result matched (negative, inconclusive, positive or the
    // feline equivalents); 3: none.
    int resultClass = 3;
    // Printed in the marker: the patient ID.
    std::string markerText;
    // Label and value pairs, in order.
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> addressLines;
    std::string printerName;
    // 0 A4, 1 receipt, 2 none.
    int layout = 2;
    // An eInstrumentLanguage value; 10 is the user interface's language setting.
    int language = 10;
};
