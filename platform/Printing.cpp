#include "platform/Printing.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <QString>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <mutex>
#include <optional>

namespace
{
// One resolution everywhere, so device units mean the same on every printer.
constexpr int DeviceDpi = 600;

// How long one conversation with the print system may take; a stopped scheduler must not hold a
// print (and whoever waits for it) for ever. Read at every wait, so a shorter value also ends the
// requests already waiting.
std::atomic<DWORD> requestTimeout{DefaultPrintSystemTimeout};
// How often a waiting request looks at the time-out.
constexpr double WaitSliceSeconds = 0.25;

thread_local std::string lastPrintError;

void SetLastPrintError(std::string text)
{
    lastPrintError = std::move(text);
}

// One connection to the scheduler with a bounded wait for every answer.
class CupsConnection
{
public:
    // The wait is the process's time-out, or the caller's when that is shorter.
    explicit CupsConnection(DWORD ownTimeout = INFINITE)
        : m_start(std::chrono::steady_clock::now()), m_ownTimeout(ownTimeout)
    {
        m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, int(Timeout()),
                              nullptr);
        if (m_http)
            httpSetTimeout(m_http, WaitSliceSeconds, &CupsConnection::KeepWaiting, this);
    }
    ~CupsConnection()
    {
        if (m_http)
            httpClose(m_http);
    }
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    http_t* Get() const { return m_http; }
    bool TimedOut() const { return m_timedOut; }

    // Why the last request on this connection failed, in the user's words.
    std::string Failure() const
    {
        if (m_http == nullptr || m_timedOut)
            return "the print system does not answer";
        switch (cupsLastError())
        {
        case IPP_STATUS_ERROR_NOT_FOUND:
            return "the printer does not exist";
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
            return "the printer does not accept jobs";
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        case IPP_STATUS_ERROR_INTERNAL:
            return "the print system does not answer";
        default:
            return cupsLastErrorString() ? cupsLastErrorString() : "the print system refused the job";
        }
    }

private:
    static int KeepWaiting(http_t* /*http*/, void* data)
    {
        auto* self = static_cast<CupsConnection*>(data);
        const auto waited = std::chrono::steady_clock::now() - self->m_start;
        if (waited < std::chrono::milliseconds(self->Timeout()))
            return 1;
        self->m_timedOut = true;
        return 0;
    }

    DWORD Timeout() const { return std::min(requestTimeout.load(), m_ownTimeout); }

    std::chrono::steady_clock::time_point m_start;
    DWORD m_ownTimeout;
    http_t* m_http = nullptr;
    bool m_timedOut = false;
};

// What the print system says of one printer. Asked by a request of our own on the bounded
// connection: the library's destination calls also talk to the scheduler over its default
// connection, which waits for a minute.
struct CPrinterAttributes
{
    bool found = false;
    std::string mediaDefault;
    std::optional<QMarginsF> marginsMm;
};

CPrinterAttributes AskPrinter(CupsConnection& connection, const std::string& utf8Name)
{
    CPrinterAttributes attributes;
    if (connection.Get() == nullptr)
        return attributes;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     utf8Name.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-name", "media-default", "media-col-default"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    ipp_t* response = cupsDoRequest(connection.Get(), request, "/");
    if (response == nullptr || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
    {
        ippDelete(response);
        return attributes;
    }
    attributes.found = true;
    if (ipp_attribute_t* media = ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
        if (const char* value = ippGetString(media, 0, nullptr))
            attributes.mediaDefault = value;
    if (ipp_attribute_t* col = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION))
    {
        ipp_t* media = ippGetCollection(col, 0);
        auto margin = [media](const char* name) -> double
        {
            ipp_attribute_t* found = ippFindAttribute(media, name, IPP_TAG_INTEGER);
            return found ? ippGetInteger(found, 0) / 100.0 : 0.0;
        };
        attributes.marginsMm = QMarginsF(margin("media-left-margin"), margin("media-top-margin"),
                                         margin("media-right-margin"), margin("media-bottom-margin"));
    }
    ippDelete(response);
    return attributes;
}

// The user's own default paper of the printer from the lpoptions files, where CUPS keeps a user's
// printer defaults; empty when none is set.
std::string UserMediaOf(const std::string& utf8Name)
{
    std::string media;
    std::vector<std::filesystem::path> files = {"/etc/cups/lpoptions"};
    if (const char* home = std::getenv("HOME"); home && *home)
        files.push_back(std::filesystem::path(home) / ".cups" / "lpoptions");
    for (const std::filesystem::path& file : files)
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
        {
            std::istringstream words(line);
            std::string kind;
            std::string name;
            words >> kind >> name;
            if ((kind != "Dest" && kind != "Default") || name != utf8Name)
                continue;
            for (std::string option; words >> option;)
                if (option.rfind("media=", 0) == 0)
                    media = option.substr(6);
        }
    }
    return media;
}

// A paper as the print system names it, with the printer's unprintable border for it.
struct CPaper
{
    QPageSize size{QPageSize::A4};
    std::string pwgName = "iso_a4_210x297mm";
    QMarginsF marginsMm;
};

std::optional<CPaper> PaperOfCode(WORD paperSize)
{
    switch (paperSize)
    {
    case DMPAPER_LETTER:
        return CPaper{QPageSize(QPageSize::Letter), "na_letter_8.5x11in", {}};
    case DMPAPER_A4:
        return CPaper{QPageSize(QPageSize::A4), "iso_a4_210x297mm", {}};
    default:
        return std::nullopt;
    }
}

std::optional<CPaper> PaperOfName(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    pwg_media_t* media = pwgMediaForPWG(name.c_str());
    if (media == nullptr)
        media = pwgMediaForLegacy(name.c_str());
    if (media == nullptr)
        media = pwgMediaForPPD(name.c_str());
    if (media == nullptr || media->width <= 0 || media->length <= 0)
        return std::nullopt;
    CPaper paper;
    paper.size = QPageSize(QSizeF(media->width / 100.0, media->length / 100.0), QPageSize::Millimeter, QString(),
                           QPageSize::FuzzyMatch);
    paper.pwgName = media->pwg;
    return paper;
}

// The paper a job on this printer gets unless it sets its own: the user's default, else the
// printer's, else A4; with the printer's border when it tells one.
CPaper PaperFor(const CPrinterAttributes& printer, const std::string& utf8Name)
{
    CPaper paper = PaperOfName(UserMediaOf(utf8Name)).value_or(PaperOfName(printer.mediaDefault).value_or(CPaper{}));
    if (printer.marginsMm)
        paper.marginsMm = *printer.marginsMm;
    return paper;
}
} // namespace

void SetPrintSystemTimeout(DWORD milliseconds)
{
    requestTimeout.store(milliseconds);
}

std::string GetLastPrintError()
{
    return lastPrintError;
}

BOOL IsPrinterKnown(LPCSTR device, DWORD timeout)
{
    const std::string name = device ? device : "";
    if (name.empty())
    {
        SetLastPrintError("no printer is named");
        return FALSE;
    }
    CupsConnection connection(timeout);
    if (AskPrinter(connection, Cp1252ToUtf8(name)).found)
        return TRUE;
    SetLastPrintError(connection.Failure());
    return FALSE;
}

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
        // A document left running is given up, not printed.
        if (painter && painter->isActive())
            painter->end();
    }
    QPaintDevice* PaintDevice() override { return writer.get(); }
    // Text and images go only onto an open page.
    QPainter* DrawingPainter() override { return pageOpen && painter ? painter.get() : nullptr; }

    // Sends the finished document to the printer; false with the reason kept when it is not taken.
    bool Submit();

    std::string printerName;
    // The pages are written as PDF to this file: the output file, or a temporary one that is
    // handed to the print system when the document ends.
    std::unique_ptr<QFile> file;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    std::optional<CPaper> jobPaper;
    CPaper paper;
    int copies = 1;
    bool toFile = false;
    bool docStarted = false;
    bool pageOpen = false;
    int pagesStarted = 0;
};

bool CPrinterDevice::Submit()
{
    file->close();
    if (file->error() != QFileDevice::NoError)
    {
        SetLastPrintError("the print file cannot be written: " + file->errorString().toStdString());
        return false;
    }
    if (toFile)
        return true;
    CupsConnection connection;
    cups_option_t* options = nullptr;
    int count = cupsAddOption("media", paper.pwgName.c_str(), 0, &options);
    if (copies > 1)
        count = cupsAddIntegerOption("copies", copies, count, &options);
    const std::string utf8Name = Cp1252ToUtf8(printerName);
    const int job = connection.Get() ? cupsPrintFile2(connection.Get(), utf8Name.c_str(),
                                                      QFile::encodeName(file->fileName()).constData(),
                                                      "Scribent", count, options)
                                     : 0;
    cupsFreeOptions(count, options);
    if (job > 0)
        return true;
    SetLastPrintError(connection.Failure());
    return false;
}

namespace
{
// Opens the file the pages go to and the PDF writer on it.
bool OpenOutput(CPrinterDevice& dc, const std::string& outputFile)
{
    if (outputFile.empty())
    {
        auto temporary = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/scribent-XXXXXX.pdf");
        if (!temporary->open())
        {
            SetLastPrintError("the print file cannot be made: " + temporary->errorString().toStdString());
            return false;
        }
        dc.file = std::move(temporary);
    }
    else
    {
        dc.file = std::make_unique<QFile>(QString::fromLocal8Bit(outputFile.c_str()));
        if (!dc.file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        {
            SetLastPrintError("the print file cannot be made: " + dc.file->errorString().toStdString());
            return false;
        }
    }
    dc.writer = std::make_unique<QPdfWriter>(dc.file.get());
    dc.writer->setResolution(DeviceDpi);
    dc.writer->setCreator("Scribent");
    dc.writer->setPageLayout(QPageLayout(dc.paper.size, QPageLayout::Portrait, dc.paper.marginsMm,
                                         QPageLayout::Millimeter));
    return true;
}
} // namespace

HDC CreateDC(LPCSTR /*driver*/, LPCSTR device, LPCSTR output, const void* /*deviceMode*/)
{
    const std::string name = device ? device : "";
    auto dc = std::make_unique<CPrinterDevice>();
    dc->printerName = name;
    if (output && *output)
    {
        dc->toFile = true;
    }
    else
    {
        if (name.empty())
        {
            SetLastPrintError("no printer is named");
            return nullptr;
        }
        CupsConnection connection;
        const std::string utf8Name = Cp1252ToUtf8(name);
        const CPrinterAttributes printer = AskPrinter(connection, utf8Name);
        if (!printer.found)
        {
            SetLastPrintError(connection.Failure());
            return nullptr;
        }
        dc->paper = PaperFor(printer, utf8Name);
    }
    if (!OpenOutput(*dc, output ? output : ""))
        return nullptr;
    return dc.release();
}

HDC CreatePrinterDC(std::unique_ptr<QPrinter> printer)
{
    if (!printer)
        return nullptr;
    // The dialog's choices are taken; the pages go through the same path as every other job.
    auto dc = std::make_unique<CPrinterDevice>();
    dc->printerName = Utf8ToCp1252(printer->printerName().toStdString());
    const QPageLayout layout = printer->pageLayout();
    dc->paper.size = layout.pageSize();
    dc->paper.pwgName = layout.pageSize().key().toStdString();
    dc->paper.marginsMm = layout.margins(QPageLayout::Millimeter);
    dc->copies = std::max(1, printer->copyCount());
    if (!OpenOutput(*dc, ""))
        return nullptr;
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
    const auto paper = PaperOfCode(paperSize);
    if (dc == nullptr || dc->docStarted || !paper)
        return FALSE;
    dc->jobPaper = *paper;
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
    if (printerDc == nullptr || printerDc->docStarted || !printerDc->writer)
        return SP_ERROR;
    CPrinterDevice& dc = *printerDc;
    if (dc.jobPaper)
    {
        // The printer's border for the job's paper, when it told one for its default paper of
        // the same size.
        QMarginsF margins = dc.paper.size.isEquivalentTo(dc.jobPaper->size) ? dc.paper.marginsMm : QMarginsF();
        dc.paper = *dc.jobPaper;
        dc.paper.marginsMm = margins;
    }
    // A file has no unprintable border; the whole page is the printable area.
    if (dc.toFile)
        dc.paper.marginsMm = QMarginsF();
    dc.writer->setPageLayout(
        QPageLayout(dc.paper.size, QPageLayout::Portrait, dc.paper.marginsMm, QPageLayout::Millimeter));
    dc.painter = std::make_unique<QPainter>();
    if (!dc.painter->begin(dc.writer.get()))
    {
        dc.painter.reset();
        SetLastPrintError("the document cannot be started");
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
    if (dc->pagesStarted > 0 && !dc->writer->newPage())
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
    if (!ended)
    {
        SetLastPrintError("the document cannot be ended");
        return SP_ERROR;
    }
    return dc->Submit() ? 1 : SP_ERROR;
}

int CDC::AbortDoc()
{
    CPrinterDevice* dc = PrinterOf(m_hDC);
    if (dc == nullptr || !dc->docStarted)
        return SP_ERROR;
    // The pages written so far are never handed to the print system.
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
    const QRect printable = dc->writer->pageLayout().paintRectPixels(DeviceDpi);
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
    CupsConnection connection;
    if (connection.Get() == nullptr)
        return FALSE;
    const int count = cupsGetDests2(connection.Get(), &dests);
    if (count == 0 && (connection.TimedOut() || (cupsLastError() >= IPP_STATUS_ERROR_BAD_REQUEST &&
                                                 cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)))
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
        if (const char* model = cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options))
            info.pMakeAndModel = Utf8ToCp1252(model);
        if (const char* description = cupsGetOption("printer-info", dests[i].num_options, dests[i].options))
            info.pDescription = Utf8ToCp1252(description);
        printers.push_back(std::move(info));
    }
    cupsFreeDests(count, dests);
    return TRUE;
}

std::string GetDefaultPrinterName()
{
    cups_dest_t* dests = nullptr;
    CupsConnection connection;
    const int count = connection.Get() ? cupsGetDests2(connection.Get(), &dests) : 0;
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
