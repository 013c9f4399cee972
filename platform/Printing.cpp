#include "platform/Printing.h"

#include "platform/CodePage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRawFont>
#include <QString>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace
{
// One resolution everywhere, so device units mean the same on every printer.
constexpr int DeviceDpi = 600;

QString ToQString(const std::string& cp1252)
{
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

std::optional<QPageSize::PageSizeId> PageSizeOfPaper(WORD paperSize)
{
    switch (paperSize)
    {
    case DMPAPER_LETTER:
        return QPageSize::Letter;
    case DMPAPER_A4:
        return QPageSize::A4;
    default:
        return std::nullopt;
    }
}

// The per-user default paper of a CUPS destination (lpoptions included), when we know it.
std::optional<QPageSize::PageSizeId> DefaultPaperOf(const std::string& printerName)
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::optional<QPageSize::PageSizeId> result;
    if (cups_dest_t* dest = cupsGetDest(printerName.c_str(), nullptr, count, dests))
    {
        if (const char* media = cupsGetOption("media", dest->num_options, dest->options))
        {
            const std::string value = media;
            if (value == "A4" || value == "iso_a4_210x297mm")
                result = QPageSize::A4;
            else if (value == "Letter" || value == "na_letter_8.5x11in")
                result = QPageSize::Letter;
        }
    }
    cupsFreeDests(count, dests);
    return result;
}
} // namespace

bool EnsureGuiApplication()
{
    static std::mutex guard;
    std::lock_guard lock(guard);
    if (QCoreApplication::instance() == nullptr)
    {
        // Lives for the rest of the process; Qt keeps pointers to argc and argv.
        static int argc = 1;
        static char name[] = "scribent";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

class CPrinterDevice
{
public:
    std::string printerName;
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
    std::optional<QPageSize::PageSizeId> paper;
    bool toFile = false;
    bool docStarted = false;
    bool pageOpen = false;
    int pagesStarted = 0;
};

HDC CreateDC(LPCSTR /*driver*/, LPCSTR device, LPCSTR output, const void* /*deviceMode*/)
{
    const std::string name = device ? device : "";
    auto dc = std::make_unique<CPrinterDevice>();
    dc->printerName = name;
    if (output && *output)
    {
        dc->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        dc->printer->setOutputFormat(QPrinter::PdfFormat);
        dc->printer->setOutputFileName(QString::fromLocal8Bit(output));
        dc->printer->setPageSize(QPageSize(QPageSize::A4));
        dc->toFile = true;
    }
    else
    {
        if (name.empty())
            return nullptr;
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(Cp1252ToUtf8(name)));
        if (info.isNull())
            return nullptr;
        dc->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        if (!dc->printer->isValid())
            return nullptr;
    }
    dc->printer->setResolution(DeviceDpi);
    dc->printer->setFullPage(false);
    return dc.release();
}

BOOL DeleteDC(HDC dc)
{
    if (dc == nullptr)
        return FALSE;
    if (dc->painter && dc->painter->isActive())
    {
        // A document left running is given up, not printed.
        dc->printer->abort();
        dc->painter->end();
    }
    delete dc;
    return TRUE;
}

BOOL SetPrintJobPaperSize(HDC dc, WORD paperSize)
{
    const auto id = PageSizeOfPaper(paperSize);
    if (dc == nullptr || dc->docStarted || !id)
        return FALSE;
    dc->paper = *id;
    return TRUE;
}

struct CFont::Request
{
    QFont font;
};

BOOL CFont::CreateFont(int height, int /*width*/, int /*escapement*/, int /*orientation*/, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE /*charSet*/, BYTE /*outPrecision*/,
                       BYTE /*clipPrecision*/, BYTE /*quality*/, BYTE /*pitchAndFamily*/, LPCSTR faceName)
{
    if (m_font)
        return FALSE;
    std::string face = faceName ? faceName : "";
    if (face.size() >= LF_FACESIZE)
        face.resize(LF_FACESIZE - 1);
    QFont font(ToQString(face));
    font.setWeight(QFont::Weight(weight <= 0 ? FW_NORMAL : std::clamp(weight, 1, 1000)));
    font.setItalic(italic != 0);
    font.setUnderline(underline != 0);
    font.setStrikeOut(strikeOut != 0);
    // Metrics are taken in device units: hinting would tie them to a screen.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    int pixels = height < 0 ? -height : height;
    if (height > 0)
    {
        // A cell height: scale the em so that ascent plus descent come to the asked height.
        QFont probe = font;
        probe.setPixelSize(1000);
        const qreal cell = QFontMetricsF(probe).ascent() + QFontMetricsF(probe).descent();
        if (cell > 0)
            pixels = std::max(1, int(std::lround(height * 1000.0 / cell)));
    }
    if (pixels == 0)
        pixels = 12 * DeviceDpi / 72;
    font.setPixelSize(pixels);
    auto request = std::make_shared<Request>();
    request->font = font;
    m_font = std::move(request);
    return TRUE;
}

BOOL CFont::DeleteObject()
{
    if (!m_font)
        return FALSE;
    m_font.reset();
    return TRUE;
}

CDC::~CDC()
{
    if (m_hDC)
        ::DeleteDC(Detach());
}

BOOL CDC::CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* deviceMode)
{
    return Attach(::CreateDC(driver, device, output, deviceMode));
}

BOOL CDC::Attach(HDC dc)
{
    if (dc == nullptr || m_hDC != nullptr)
        return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = nullptr;
    m_selectedFont = nullptr;
    return dc;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    return ::DeleteDC(Detach());
}

int CDC::StartDoc(const DOCINFO* /*info*/)
{
    static std::atomic<int> nextJob{1};
    if (m_hDC == nullptr || m_hDC->docStarted)
        return SP_ERROR;
    CPrinterDevice& dc = *m_hDC;
    std::optional<QPageSize::PageSizeId> paper = dc.paper;
    if (!paper && !dc.toFile)
        paper = DefaultPaperOf(dc.printerName);
    if (paper)
        dc.printer->setPageSize(QPageSize(*paper));
    // A file has no unprintable border; the whole page is the printable area.
    if (dc.toFile)
        dc.printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    dc.painter = std::make_unique<QPainter>();
    if (!dc.painter->begin(dc.printer.get()))
    {
        dc.painter.reset();
        return SP_ERROR;
    }
    dc.docStarted = true;
    dc.pagesStarted = 0;
    dc.pageOpen = false;
    if (m_selectedFont && m_selectedFont->m_font)
        dc.painter->setFont(m_selectedFont->m_font->font);
    return nextJob++;
}

int CDC::StartDoc(LPCSTR documentName)
{
    DOCINFO info;
    info.lpszDocName = documentName;
    return StartDoc(&info);
}

int CDC::StartPage()
{
    if (m_hDC == nullptr || !m_hDC->docStarted || m_hDC->pageOpen)
        return SP_ERROR;
    // QPainter begins on the first page; every later page is a new one.
    if (m_hDC->pagesStarted > 0 && !m_hDC->printer->newPage())
        return SP_ERROR;
    ++m_hDC->pagesStarted;
    m_hDC->pageOpen = true;
    return 1;
}

int CDC::EndPage()
{
    if (m_hDC == nullptr || !m_hDC->docStarted || !m_hDC->pageOpen)
        return SP_ERROR;
    m_hDC->pageOpen = false;
    return 1;
}

int CDC::EndDoc()
{
    if (m_hDC == nullptr || !m_hDC->docStarted)
        return SP_ERROR;
    m_hDC->docStarted = false;
    m_hDC->pageOpen = false;
    const bool ended = m_hDC->painter->end();
    m_hDC->painter.reset();
    return ended ? 1 : SP_ERROR;
}

int CDC::AbortDoc()
{
    if (m_hDC == nullptr || !m_hDC->docStarted)
        return SP_ERROR;
    m_hDC->printer->abort();
    m_hDC->painter->end();
    m_hDC->painter.reset();
    m_hDC->docStarted = false;
    m_hDC->pageOpen = false;
    return 1;
}

int CDC::GetDeviceCaps(int index) const
{
    if (m_hDC == nullptr)
        return 0;
    const QRect printable = m_hDC->printer->pageLayout().paintRectPixels(DeviceDpi);
    switch (index)
    {
    case HORZRES:
        return printable.width();
    case VERTRES:
        return printable.height();
    case LOGPIXELSX:
    case LOGPIXELSY:
        return DeviceDpi;
    case RASTERCAPS:
        // Images are stretched by QPainter; no palette to realise.
        return RC_BITBLT | RC_STRETCHDIB;
    default:
        return 0;
    }
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* previous = m_selectedFont;
    if (font == nullptr || !font->m_font)
        return nullptr;
    m_selectedFont = font;
    if (m_hDC && m_hDC->painter)
        m_hDC->painter->setFont(font->m_font->font);
    return previous;
}

UINT CDC::SetTextAlign(UINT /*flags*/)
{
    // Only top-left is used; TextOut always treats its point as the top-left corner.
    return TA_LEFT | TA_TOP;
}

CSize CDC::GetTextExtent(const std::string& text) const
{
    if (m_hDC == nullptr)
        return {};
    const QFont font = m_selectedFont && m_selectedFont->m_font ? m_selectedFont->m_font->font : QFont();
    const QFontMetricsF metrics(font, m_hDC->printer.get());
    return CSize{LONG(std::lround(metrics.horizontalAdvance(ToQString(text)))),
                 LONG(std::lround(metrics.ascent() + metrics.descent()))};
}

BOOL CDC::TextOut(int x, int y, const std::string& text)
{
    if (m_hDC == nullptr || !m_hDC->painter || !m_hDC->pageOpen)
        return FALSE;
    QPainter& painter = *m_hDC->painter;
    const QFontMetricsF metrics(painter.font(), m_hDC->printer.get());
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x, y + metrics.ascent()), ToQString(text));
    return TRUE;
}

int CDC::StretchDIBits(int x, int y, int width, int height, const QImage& image)
{
    if (m_hDC == nullptr || !m_hDC->painter || !m_hDC->pageOpen || image.isNull())
        return 0;
    m_hDC->painter->drawImage(QRect(x, y, width, height), image);
    return image.height();
}

BOOL EnumPrinters(DWORD flags, std::vector<PRINTER_INFO_5>& printers)
{
    printers.clear();
    if ((flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) == 0)
        return TRUE;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    if (count == 0 && cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return FALSE;
    for (int i = 0; i < count; ++i)
    {
        if (dests[i].instance != nullptr)
            continue;
        PRINTER_INFO_5 info;
        info.pPrinterName = Utf8ToCp1252(dests[i].name);
        const char* state = cupsGetOption("printer-state", dests[i].num_options, dests[i].options);
        if (state != nullptr && std::string(state) == "5")
            info.Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
        printers.push_back(std::move(info));
    }
    cupsFreeDests(count, dests);
    return TRUE;
}

std::string GetDefaultPrinterName()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::string name;
    for (int i = 0; i < count; ++i)
    {
        if (dests[i].is_default)
        {
            name = Utf8ToCp1252(dests[i].name);
            break;
        }
    }
    cupsFreeDests(count, dests);
    return name;
}
