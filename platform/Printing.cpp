#include "platform/Printing.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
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

// The per-user default paper of a CUPS destination (lpoptions included), when we know it. Asks
// for this destination only: a print must not wait for every queue of the network to answer.
std::optional<QPageSize::PageSizeId> DefaultPaperOf(const std::string& printerName)
{
    std::optional<QPageSize::PageSizeId> result;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.c_str(), nullptr);
    if (dest == nullptr)
        return result;
    if (const char* media = cupsGetOption("media", dest->num_options, dest->options))
    {
        const std::string value = media;
        if (value == "A4" || value == "iso_a4_210x297mm")
            result = QPageSize::A4;
        else if (value == "Letter" || value == "na_letter_8.5x11in")
            result = QPageSize::Letter;
    }
    cupsFreeDests(1, dest);
    return result;
}
} // namespace

bool EnsureGuiApplication()
{
    static std::mutex guard;
    std::lock_guard lock(guard);
    if (QCoreApplication::instance() == nullptr)
    {
        // Lives for the rest of the process; Qt keeps pointers to argc and argv. A widget
        // application, so that windows can be made as well.
        static int argc = 1;
        static char name[] = "scribent";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

namespace
{
std::atomic<int> printerDCs{0};
} // namespace

class CPrinterDevice : public CDeviceContext
{
public:
    CPrinterDevice() { ++printerDCs; }
    ~CPrinterDevice() override
    {
        --printerDCs;
        if (painter && painter->isActive())
        {
            // A document left running is given up, not printed.
            printer->abort();
            painter->end();
        }
    }
    QPaintDevice* PaintDevice() override { return printer.get(); }
    // Text and images go only onto an open page.
    QPainter* DrawingPainter() override { return pageOpen && painter ? painter.get() : nullptr; }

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
    // Qt loads its print-support plugin on first use without a lock: print threads that make their
    // first printers at the same moment would each load one. Printers are made one at a time.
    static std::mutex creation;
    std::lock_guard lock(creation);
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

HDC CreatePrinterDC(std::unique_ptr<QPrinter> printer)
{
    if (!printer)
        return nullptr;
    auto dc = std::make_unique<CPrinterDevice>();
    dc->printerName = Utf8ToCp1252(printer->printerName().toStdString());
    dc->printer = std::move(printer);
    dc->printer->setResolution(DeviceDpi);
    dc->printer->setFullPage(false);
    return dc.release();
}

int CountPrinterDCs()
{
    return printerDCs;
}

namespace
{
CPrinterDevice* PrinterOf(HDC dc)
{
    return dynamic_cast<CPrinterDevice*>(dc);
}
} // namespace

BOOL SetPrintJobPaperSize(HDC hdc, WORD paperSize)
{
    CPrinterDevice* dc = PrinterOf(hdc);
    const auto id = PageSizeOfPaper(paperSize);
    if (dc == nullptr || dc->docStarted || !id)
        return FALSE;
    dc->paper = *id;
    return TRUE;
}

BOOL CDC::CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* deviceMode)
{
    return Attach(::CreateDC(driver, device, output, deviceMode));
}

int CDC::StartDoc(const DOCINFO* /*info*/)
{
    static std::atomic<int> nextJob{1};
    CPrinterDevice* printerDc = PrinterOf(m_hDC);
    if (printerDc == nullptr || printerDc->docStarted)
        return SP_ERROR;
    CPrinterDevice& dc = *printerDc;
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
    CPrinterDevice* dc = PrinterOf(m_hDC);
    if (dc == nullptr || !dc->docStarted || dc->pageOpen)
        return SP_ERROR;
    // QPainter begins on the first page; every later page is a new one.
    if (dc->pagesStarted > 0 && !dc->printer->newPage())
        return SP_ERROR;
    ++dc->pagesStarted;
    dc->pageOpen = true;
    return 1;
}

int CDC::EndPage()
{
    CPrinterDevice* dc = PrinterOf(m_hDC);
    if (dc == nullptr || !dc->docStarted || !dc->pageOpen)
        return SP_ERROR;
    dc->pageOpen = false;
    return 1;
}

int CDC::EndDoc()
{
    CPrinterDevice* dc = PrinterOf(m_hDC);
    if (dc == nullptr || !dc->docStarted)
        return SP_ERROR;
    dc->docStarted = false;
    dc->pageOpen = false;
    const bool ended = dc->painter->end();
    dc->painter.reset();
    return ended ? 1 : SP_ERROR;
}

int CDC::AbortDoc()
{
    CPrinterDevice* dc = PrinterOf(m_hDC);
    if (dc == nullptr || !dc->docStarted)
        return SP_ERROR;
    dc->printer->abort();
    dc->painter->end();
    dc->painter.reset();
    dc->docStarted = false;
    dc->pageOpen = false;
    return 1;
}

int CDC::GetDeviceCaps(int index) const
{
    CPrinterDevice* dc = PrinterOf(m_hDC);
    if (dc == nullptr)
        return 0;
    const QRect printable = dc->printer->pageLayout().paintRectPixels(DeviceDpi);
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
