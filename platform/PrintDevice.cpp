// The printer device context of Printing.h: the pages as PDF from StartDoc to EndDoc, then one
// job for the print system.
#include "platform/Printing.h"

#include "platform/CodePage.h"
#include "platform/GdiDevice.h"
#include "platform/PaperSizes.h"
#include "platform/PrintSystem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QString>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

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
// One resolution everywhere, so device units mean the same on every printer.
constexpr int DeviceDpi = 600;

std::atomic<int> printerDCs{0};
// The job of the thread's last document that had no sound answer.
thread_local PRINT_JOB lastJob;

// Hands what the PDF writer writes on to the print file and remembers the first write the file
// did not take whole: the writer looks at no write's result, and the file forgets a failed write
// once a later flush succeeds.
class CCheckedOutput : public QIODevice
{
public:
    explicit CCheckedOutput(QIODevice& file) : m_file(file) { open(QIODevice::WriteOnly); }
    // Empty while every write was taken whole.
    const std::string& Failure() const { return m_failure; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 written = m_file.write(data, size);
        if (written != size && m_failure.empty())
            m_failure = written < 0 ? m_file.errorString().toStdString() : "the disk took only part of it";
        return written;
    }

private:
    QIODevice& m_file;
    std::string m_failure;
};

// Why the print file took no more. The file's own reason is "Unknown error" when the process's
// file-size limit stops it, so the limit and the disk are looked at themselves.
std::string WriteRefusal(const QFile& file, const std::string& reported)
{
    std::error_code error;
    const std::filesystem::path path(QFile::encodeName(file.fileName()).toStdString());
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    rlimit limit{};
    if (!error && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size >= limit.rlim_cur)
        return "the file-size limit (" + std::to_string(limit.rlim_cur) + " bytes) refused it";
    using DiskStatus = struct statvfs;
    DiskStatus disk{};
    if (::statvfs(path.parent_path().c_str(), &disk) == 0 && disk.f_bavail == 0)
        return "the disk is full";
    if (reported.empty() || reported == "Unknown error")
        return "the disk or the file-size limit refused it";
    return reported;
}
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

    // Sends the finished document to the printer: EndDoc's answer, with the reason kept where it is
    // not 1.
    int Submit();

    std::string printerName;
    // The pages are written as PDF to this file: the output file, or a temporary one that is
    // handed to the print system when the document ends.
    std::unique_ptr<QFile> file;
    std::unique_ptr<CCheckedOutput> output;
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

int CPrinterDevice::Submit()
{
    const std::string failure = output->Failure();
    file->close();
    if (!failure.empty() || file->error() != QFileDevice::NoError)
    {
        SetLastPrintError("the print file cannot be written: " +
                          WriteRefusal(*file, failure.empty() ? file->errorString().toStdString() : failure));
        return SP_ERROR;
    }
    if (toFile)
        return 1;
    CupsConnection connection;
    if (connection.Get() == nullptr)
    {
        SetLastPrintError(connection.Failure());
        return SP_ERROR;
    }
    // The job is made and its document sent here rather than in one library call, which cancels a
    // job whose answer it did not get whole and forgets its id: the print system may have printed
    // it already, and only the id tells.
    cups_option_t* options = nullptr;
    int count = cupsAddOption("media", paper.pwgName.c_str(), 0, &options);
    if (copies > 1)
        count = cupsAddIntegerOption("copies", copies, count, &options);
    const std::string utf8Name = Cp1252ToUtf8(printerName);
    const int job = cupsCreateJob(connection.Get(), utf8Name.c_str(), "Scribent", count, options);
    cupsFreeOptions(count, options);
    if (job <= 0)
    {
        SetLastPrintError(connection.Failure());
        return SP_ERROR;
    }
    const QByteArray path = QFile::encodeName(file->fileName());
    const std::string documentName = std::filesystem::path(path.toStdString()).filename().string();
    QFile pdf(file->fileName());
    if (!pdf.open(QIODevice::ReadOnly))
    {
        // The job waits for a document that never comes; the print system ends it unprinted.
        SetLastPrintError("the print file cannot be read: " + pdf.errorString().toStdString());
        return SP_ERROR;
    }
    // A document that did not go whole is not the print system's to print: it answers only once it
    // has all of it.
    bool sent = cupsStartDocument(connection.Get(), utf8Name.c_str(), job, documentName.c_str(), nullptr,
                                  1) == HTTP_STATUS_CONTINUE;
    char buffer[32768];
    while (sent)
    {
        const qint64 read = pdf.read(buffer, sizeof buffer);
        if (read <= 0)
        {
            sent = read == 0;
            break;
        }
        sent = cupsWriteRequestData(connection.Get(), buffer, std::size_t(read)) == HTTP_STATUS_CONTINUE;
    }
    if (!sent)
    {
        SetLastPrintError(pdf.error() != QFileDevice::NoError
                              ? "the print file cannot be read: " + pdf.errorString().toStdString()
                              : connection.Failure());
        return SP_ERROR;
    }
    const ipp_status_t answer = cupsFinishDocument(connection.Get(), utf8Name.c_str());
    if (!connection.TimedOut() && answer <= IPP_STATUS_OK_CONFLICTING)
        return 1;
    SetLastPrintError(connection.Failure());
    lastJob = {printerName, DWORD(job)};
    return SP_NOANSWER;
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
    dc.output = std::make_unique<CCheckedOutput>(*dc.file);
    dc.writer = std::make_unique<QPdfWriter>(dc.output.get());
    dc.writer->setResolution(DeviceDpi);
    dc.writer->setCreator("Scribent");
    dc.writer->setPageLayout(
        QPageLayout(dc.paper.size, QPageLayout::Portrait, dc.paper.marginsMm, QPageLayout::Millimeter));
    return true;
}
} // namespace

HDC CreateDC(LPCSTR /*driver*/, LPCSTR device, LPCSTR output, const void* /*deviceMode*/)
{
    const std::string name = device ? device : "";
    lastJob = {};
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
        // Its job would be refused with these words: a retry every few seconds renders no pages for it.
        if (!printer.acceptingJobs)
        {
            SetLastPrintError(NotAcceptingJobs);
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
    lastJob = {};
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

PRINT_JOB GetLastPrintJob()
{
    return lastJob;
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
        QMarginsF margins =
            dc.paper.size.isEquivalentTo(dc.jobPaper->size) ? dc.paper.marginsMm : QMarginsF();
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
    lastJob = {};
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
    return dc->Submit();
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
