#include "print/BloodTypeCertificate.h"

#include "foundation/ImageCache.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/TextWidth.h"
#include "platform/Printing.h"
#include "platform/Window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace
{
enum eCertificateGeometry : int
{
    GEOMETRY_MARKER_GAP = 0,    // W
    GEOMETRY_MARKER_HEIGHT = 1, // H
    GEOMETRY_MARKER_WIDTH = 2,  // W
    GEOMETRY_MARKER_OFFSET = 3, // W
    GEOMETRY_MARKER_TOP = 4,    // H
    GEOMETRY_AREA_HEIGHT = 5,   // H
    GEOMETRY_MIDDLE_GAP = 6,    // W
    GEOMETRY_AREA_TOP = 7,      // H
    GEOMETRY_TOP_OFFSET = 8,    // H
    GEOMETRY_LEFT_OFFSET = 9,   // W
    GeometryCount = 10,
};

// The form is printed on A4 for screen types 0 and 2 (millimetres of 210 by 297) and on Letter for
// screen type 1 (millimetres of 215.9 by 279.4).
constexpr double A4Width = 210.0;
constexpr double A4Height = 297.0;
constexpr double LetterWidth = 215.9;
constexpr double LetterHeight = 279.4;
constexpr double Geometry[2][GeometryCount] = {
    {5 / A4Width, 5 / A4Height, 29.3 / A4Width, 4 / A4Width, 118 / A4Height, 35 / A4Height, 10 / A4Width,
     30 / A4Height, 10 / A4Height, 4 / A4Width},
    {5.6 / LetterWidth, 6.4 / LetterHeight, 41.7 / LetterWidth, 10.3 / LetterWidth, 145 / LetterHeight,
     49 / LetterHeight, 0.9 / LetterWidth, 52 / LetterHeight, 0 / LetterHeight, 30 / LetterWidth},
};

// The form's own lines of text sit above and left of the block that holds the address.
constexpr int AddressOffsetX = -120;
constexpr int AddressOffsetY = -90;
constexpr int FontHeight = 100;
constexpr UINT PictureId = 340;

bool IsPellucor(int screenType)
{
    return screenType == INSTRUMENT_TYPE_PELLUCOR;
}

const double* GeometryOf(int screenType)
{
    return Geometry[IsPellucor(screenType) ? 1 : 0];
}

int Truncate(double value)
{
    return static_cast<int>(value);
}

// Made on the first certificate and kept to the end of the run, never destroyed: a print thread may
// still hold them while the process ends. The static's own initialisation makes it thread-safe.
struct CertificateFonts
{
    CertificateFonts()
    {
        LOGFONT font;
        font.lfHeight = FontHeight;
        font.lfWeight = FW_NORMAL;
        font.lfPitchAndFamily = FF_SWISS;
        std::strncpy(font.lfFaceName, "Arial", LF_FACESIZE - 1);
        regular.CreateFontIndirect(&font);
        font.lfWeight = FW_BOLD;
        bold.CreateFontIndirect(&font);
    }

    CFont regular;
    CFont bold;
};

CertificateFonts& Fonts()
{
    static CertificateFonts* const fonts = new CertificateFonts;
    return *fonts;
}

// The picture of screen type 1, loaded once; a failed load is tried again on the next certificate.
// Null while there is none.
const CImageImplementationGDI* Picture()
{
    static CMutex mutex;
    static CImageImplementationGDI* picture = nullptr;
    Critical lock(&mutex);
    if (picture == nullptr)
    {
        auto loaded = std::make_unique<CImageImplementationGDI>();
        if (loaded->LoadFromResource(PictureId, ImageTypeNames[0]))
            picture = loaded.release();
    }
    return picture;
}

void DrawPicture(CDC& dc, int width)
{
    const CImageImplementationGDI* picture = Picture();
    if (picture == nullptr || dc.GetSafeHdc() == nullptr)
        return;
    const CSize size = picture->GetImageSize();
    if (size.cx <= 0 || size.cy <= 0)
        return;
    const int pictureWidth = width / 6;
    const double ratio = static_cast<double>(size.cx) / size.cy;
    picture->Draw(dc.GetSafeHdc(), RECT{0, 0, pictureWidth, Truncate(pictureWidth / ratio)});
}
} // namespace

CBloodTypeCertificateLayout ComputeBloodTypeCertificateLayout(int screenType, int width, int height,
                                                              std::size_t rowCount,
                                                              std::size_t addressLineCount, int resultClass)
{
    const double* g = GeometryOf(screenType);
    const double w = width;
    const double h = height;
    const auto W = [&](int row) { return g[row] * w; };
    const auto H = [&](int row) { return g[row] * h; };
    const bool pellucor = IsPellucor(screenType);

    CBloodTypeCertificateLayout layout;
    layout.topY = Truncate(H(GEOMETRY_AREA_TOP) + H(GEOMETRY_TOP_OFFSET));
    layout.bottomY = layout.topY + Truncate(H(GEOMETRY_AREA_HEIGHT));
    layout.labelX = Truncate(W(GEOMETRY_MIDDLE_GAP) + W(GEOMETRY_LEFT_OFFSET));
    layout.middle = Truncate(w / 2 - W(GEOMETRY_MIDDLE_GAP));
    layout.valueX = layout.labelX + (layout.middle - layout.labelX) / 3;

    // Short lists keep the form's own row spacing; only more rows squeeze it.
    const std::size_t minimumRows = pellucor ? 8 : 7;
    const int divisor = static_cast<int>(std::max(rowCount, minimumRows));
    layout.rowHeight = (layout.bottomY - layout.topY) / divisor;
    for (std::size_t row = 0; row < rowCount; ++row)
        layout.rows.push_back({layout.labelX, layout.topY + static_cast<int>(row) * layout.rowHeight});

    RECT& block = layout.addressBlock;
    if (pellucor)
    {
        block.left = Truncate(w / 2 + W(GEOMETRY_MIDDLE_GAP));
        block.right = Truncate(w - (W(GEOMETRY_MIDDLE_GAP) + W(GEOMETRY_LEFT_OFFSET)));
    }
    else
    {
        block.left = Truncate(w / 2 + W(GEOMETRY_MIDDLE_GAP) + W(GEOMETRY_LEFT_OFFSET));
        block.right = Truncate(w - (2 * W(GEOMETRY_LEFT_OFFSET) + W(GEOMETRY_MIDDLE_GAP)));
    }
    block.top = layout.topY;
    block.bottom = layout.bottomY;
    const int linesPerColumn = pellucor ? 8 : 7;
    const int lineCount = static_cast<int>(addressLineCount);
    const int columns = (lineCount + linesPerColumn - 1) / linesPerColumn;
    layout.addressLineHeight = RectHeight(block) / linesPerColumn;
    layout.addressColumnWidth = columns > 0 ? RectWidth(block) / columns : 0;
    for (int line = 0; line < lineCount; ++line)
    {
        const int column = line / linesPerColumn;
        const int inColumn = line % linesPerColumn;
        layout.addressLines.push_back({block.left + AddressOffsetX + column * layout.addressColumnWidth,
                                       block.top + AddressOffsetY + inColumn * layout.addressLineHeight});
    }

    // Class 2 sits leftmost on the scale, class 0 two steps to the right.
    const double step = W(GEOMETRY_MARKER_GAP) / 2 + W(GEOMETRY_MARKER_WIDTH);
    const double left = (2 - resultClass) * step + W(GEOMETRY_MARKER_OFFSET) + W(GEOMETRY_LEFT_OFFSET);
    const double top = H(GEOMETRY_MARKER_TOP) + H(GEOMETRY_TOP_OFFSET);
    RECT& marker = layout.marker;
    marker.left = Truncate(left);
    marker.right = Truncate(left + W(GEOMETRY_MARKER_WIDTH));
    marker.top = Truncate(top);
    marker.bottom = Truncate(top + H(GEOMETRY_MARKER_HEIGHT));
    const LONG cx = (marker.left + marker.right) / 2;
    const LONG third = RectHeight(marker) / 3;
    layout.triangle[0] = {cx, marker.top - third};
    layout.triangle[1] = {cx - third, marker.top};
    layout.triangle[2] = {cx + third, marker.top};
    return layout;
}

bool CBloodTypeCertificate2::Print(CPrivatePrint& job, int& /*fontSlot*/,
                                   const PrinterLayoutRecord& /*layout*/)
{
    CDC& dc = job.GetPrintingDC();
    if (dc.GetSafeHdc() == nullptr)
        return false;
    const int screenType = InstrumentTypeVariable.Get();
    const int width = dc.GetDeviceCaps(HORZRES);
    const int height = dc.GetDeviceCaps(VERTRES);
    if (IsPellucor(screenType))
        DrawPicture(dc, width);

    const CBloodTypeCertificateLayout layout = ComputeBloodTypeCertificateLayout(
        screenType, width, height, m_data.rows.size(), m_data.addressLines.size(), m_data.resultClass);
    CertificateFonts& fonts = Fonts();

    CFont* previousFont = dc.SelectObject(&fonts.bold);
    const int previousBackMode = dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    // A text too wide for its column goes on over further lines in it, a row or an address line's
    // pitch apart, and whatever follows in that column moves down by as much. A label keeps a
    // blank's width clear of its value. A field is cut as on every printout.
    const int labelWidth = layout.valueX - layout.labelX - dc.GetTextExtent(" ").cx;
    LONG shift = 0;
    for (std::size_t row = 0; row < m_data.rows.size(); ++row)
    {
        const LONG y = layout.rows[row].y + shift;
        dc.SelectObject(&fonts.bold);
        const std::vector<std::string> labels =
            BreakTextToWidth(dc, BoundPrintedField(m_data.rows[row].first), labelWidth);
        for (std::size_t line = 0; line < labels.size(); ++line)
            dc.TextOut(layout.labelX, y + LONG(line) * layout.rowHeight, labels[line]);
        dc.SelectObject(&fonts.regular);
        const std::vector<std::string> values =
            BreakTextToWidth(dc, BoundPrintedField(m_data.rows[row].second), layout.middle - layout.valueX);
        for (std::size_t line = 0; line < values.size(); ++line)
            dc.TextOut(layout.valueX, y + LONG(line) * layout.rowHeight, values[line]);
        shift += LONG(std::max(labels.size(), values.size()) - 1) * layout.rowHeight;
    }

    dc.SelectObject(&fonts.regular);
    const int addressWidth = layout.addressColumnWidth - dc.GetTextExtent(" ").cx;
    shift = 0;
    for (std::size_t line = 0; line < m_data.addressLines.size(); ++line)
    {
        const CBloodTypeCertificateLayout::Position& at = layout.addressLines[line];
        // Each column starts level with the first.
        if (line > 0 && at.x != layout.addressLines[line - 1].x)
            shift = 0;
        const std::vector<std::string> pieces =
            BreakTextToWidth(dc, BoundPrintedField(m_data.addressLines[line]), addressWidth);
        for (const std::string& piece : pieces)
        {
            dc.TextOut(at.x, at.y + shift, piece);
            shift += layout.addressLineHeight;
        }
        shift -= layout.addressLineHeight;
    }

    // The marker points at the form's scale and keeps its size there: a marker text too wide for it
    // shows its start and the mark where it is cut (the row above holds it whole).
    const RECT& marker = layout.marker;
    const std::string markerText =
        CutToWidth(dc, BoundPrintedField(m_data.markerText), RectWidth(marker) - dc.GetTextExtent(" ").cx);

    CBrush black(RGB(0, 0, 0));
    CPen outline(PS_SOLID, 1, RGB(0, 0, 0));
    dc.FillRect(&marker, &black);
    CBrush* previousBrush = dc.SelectObject(&black);
    CPen* previousPen = dc.SelectObject(&outline);
    POINT triangle[3];
    for (int corner = 0; corner < 3; ++corner)
        triangle[corner] = POINT{layout.triangle[corner].x, layout.triangle[corner].y};
    dc.Polygon(triangle, 3);

    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut((marker.left + marker.right) / 2,
               (marker.top + marker.bottom) / 2 - dc.GetTextExtent(markerText).cy / 2, markerText);

    // The job's own fonts and colours are the script's again for whatever follows.
    dc.SetBkMode(previousBackMode);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.SelectObject(previousFont);
    dc.SelectObject(previousBrush);
    dc.SelectObject(previousPen);
    return true;
}

namespace
{
bool NamesItsPrinter(const CBloodTypeCertificateData& data)
{
    return !data.printerName.empty() && data.layout != 2;
}

} // namespace

std::string CertificatePrinter(const CBloodTypeCertificateData& data)
{
    if (NamesItsPrinter(data))
        return data.printerName;
    const int model = PrinterSelectSetting.Get();
    const std::array<std::string, 8>& names = GetPrinterModelNames();
    return names[model >= 0 && model < static_cast<int>(names.size()) ? model : 0];
}

bool PrintBloodTypeCertificate(const CBloodTypeCertificateData& data, const char* outputFile)
{
    CPrinterScript script;
    script.AddItem(new CBloodTypeCertificate2(data));
    const bool letterPaper = IsPellucor(InstrumentTypeVariable.Get());
    if (NamesItsPrinter(data))
        return PrintScript(script, letterPaper, data.printerName, data.layout, outputFile);

    // No printer was selected when the data was made: the analyzers' own choice of model decides,
    // and its printer is normally not there.
    CLogClient("Printing")
        .Warning("Certificate of patient " + LoggedId(data.markerText) +
                 ": no printer selected, printing on the model's printer " +
                 LoggedName(CertificatePrinter(data)));
    return PrintScriptOnPrinterModel(script, letterPaper, PrinterSelectSetting.Get(), outputFile);
}
