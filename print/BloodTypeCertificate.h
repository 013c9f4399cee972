#pragma once
// The data of one blood-typing certificate: built by the History view from a selected result,
// completed by the Certificate view and printed by it. Filled by construction, replaced whole.
// The printout places everything at fixed fractions of the printable page, on the preprinted
// certificate form, with a black marker pointing at the result on the form's scale.
#include "print/PrinterScript.h"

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

// Where everything of a certificate goes on a page, in device units, as long as each text fits
// its column: the printout moves whatever follows a longer text down by the lines it takes.
struct CBloodTypeCertificateLayout
{
    struct Position
    {
        LONG x = 0;
        LONG y = 0;
    };

    // Rows of labels (bold, at labelX) and values (regular, at valueX), one a row height apart
    // from topY.
    int topY = 0;
    int bottomY = 0;
    int labelX = 0;
    int middle = 0;
    int valueX = 0;
    int rowHeight = 0;
    std::vector<Position> rows;
    // The clinic's address, column by column.
    RECT addressBlock;
    int addressLineHeight = 0;
    int addressColumnWidth = 0;
    std::vector<Position> addressLines;
    // The black marker and the triangle on top of it: apex, then the base's left and right end.
    RECT marker;
    Position triangle[3];
};

// The layout for the screen type (0 to 2; any other as 0) on a printable area of width by height.
// Positions add their fractions of the page in floating point and are truncated only at the end,
// so neighbouring parts do not drift apart by a unit each.
CBloodTypeCertificateLayout ComputeBloodTypeCertificateLayout(int screenType, int width, int height,
                                                              std::size_t rowCount,
                                                              std::size_t addressLineCount, int resultClass);

// Prints a certificate on the page a script has started. It ignores the script's fonts and
// layout: its own two fonts are made on first use and kept for the run.
class CBloodTypeCertificate2 : public CPrinterOutPutBase
{
public:
    explicit CBloodTypeCertificate2(const CBloodTypeCertificateData& data) : m_data(data) {}
    // False only when the job has no device context to draw on.
    bool Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout) override;

private:
    CBloodTypeCertificateData m_data;
};

// Prints the certificate as a document of its own: on the data's printer in its layout, or,
// when the data names no printer or no layout, on the printer of the "PrinterSelect" model, which
// is logged (no print queue of this program's machines carries such a name). With an output file
// the page goes to that PDF file instead. False when nothing was printed.
bool PrintBloodTypeCertificate(const CBloodTypeCertificateData& data, const char* outputFile = nullptr);
// The printer that takes it: the data's, or the model's where the data names no printer or layout.
std::string CertificatePrinter(const CBloodTypeCertificateData& data);
