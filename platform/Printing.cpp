#include "platform/Printing.h"

#include "platform/CodePage.h"
#include "platform/GdiDevice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QString>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <cups/pwg.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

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
        // The server first: a port in its name sets the port.
        const std::string server = cupsServer();
        const int port = ippPort();
        http_addrlist_t* addresses = LookUp(server, port);
        if (addresses == nullptr)
            return;
        m_http = httpConnect2(server.c_str(), port, addresses, AF_UNSPEC, cupsEncryption(), 1,
                              int(std::clamp<long long>(Timeout() - Waited().count(), 1, INT_MAX)), nullptr);
        httpAddrFreeList(addresses);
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
        // The library tells no cause of its own when a descriptor is refused (it reports the
        // print system as down, or the printer as missing); a process out of them is no fault of
        // the print system.
        if (!m_timedOut)
            if (const int shortage = DescriptorShortage())
                return "the print system cannot be reached: " + std::generic_category().message(shortage);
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
        if (self->Waited().count() < self->Timeout())
            return 1;
        self->m_timedOut = true;
        return 0;
    }

    DWORD Timeout() const { return std::min(requestTimeout.load(), m_ownTimeout); }
    std::chrono::milliseconds Waited() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     m_start);
    }

    // The server's addresses, null when there are none or the wait is over. The name lookup has
    // no bound of its own (a name server that never answers holds it for 15 s and more): it runs
    // on a thread of its own, left to end alone when the wait is over.
    http_addrlist_t* LookUp(const std::string& server, int port)
    {
        struct CLookup
        {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            bool abandoned = false;
            http_addrlist_t* addresses = nullptr;
        };
        auto lookup = std::make_shared<CLookup>();
        auto work = [lookup, server, service = std::to_string(port)]
        {
            http_addrlist_t* addresses = httpAddrGetList(server.c_str(), AF_UNSPEC, service.c_str());
            const std::lock_guard lock(lookup->mutex);
            if (lookup->abandoned)
                httpAddrFreeList(addresses);
            else
                lookup->addresses = addresses;
            lookup->finished = true;
            lookup->done.notify_all();
        };
        try
        {
            std::thread(work).detach();
        }
        catch (const std::system_error&)
        {
            // Without a thread to spare the lookup waits here, unbounded.
            work();
        }
        std::unique_lock lock(lookup->mutex);
        // In slices, so that a shorter time-out set meanwhile ends this wait too.
        while (!lookup->finished && Waited().count() < Timeout())
            lookup->done.wait_for(lock, std::chrono::duration<double>(WaitSliceSeconds));
        if (!lookup->finished)
        {
            lookup->abandoned = true;
            m_timedOut = true;
        }
        return lookup->addresses;
    }

    // EMFILE or ENFILE when the process cannot open two more descriptors (a connection and a file
    // at once), else 0.
    static int DescriptorShortage()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0)
        {
            ::close(ends[0]);
            ::close(ends[1]);
            return 0;
        }
        return errno == EMFILE || errno == ENFILE ? errno : 0;
    }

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
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", utf8Name.c_str());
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

// The lpoptions files, where CUPS keeps printer defaults: everyone's in its server root, then
// the user's own, which win. Root's own defaults are everyone's, as CUPS has it.
std::filesystem::path SystemOptionsFile()
{
    const char* serverRoot = std::getenv("CUPS_SERVERROOT");
    return std::filesystem::path(serverRoot && *serverRoot ? serverRoot : "/etc/cups") / "lpoptions";
}

std::filesystem::path UserOptionsFile()
{
    if (::getuid() == 0)
        return SystemOptionsFile();
    const char* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) / ".cups" / "lpoptions" : std::filesystem::path();
}

// Whether an lpoptions line holds the defaults of the printer (not of one of its instances).
bool IsOptionsLineOf(const std::string& line, const std::string& utf8Name)
{
    std::istringstream words(line);
    std::string kind;
    std::string name;
    words >> kind >> name;
    return (kind == "Dest" || kind == "Default") && name == utf8Name;
}

const std::regex& MediaOption()
{
    static const std::regex option(R"((^|\s)media=(\S*))");
    return option;
}

// The user's own default paper of the printer; empty when none is set.
std::string UserMediaOf(const std::string& utf8Name)
{
    std::string media;
    std::vector<std::filesystem::path> files = {SystemOptionsFile()};
    if (const std::filesystem::path user = UserOptionsFile(); !user.empty() && user != files.front())
        files.push_back(user);
    for (const std::filesystem::path& file : files)
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
        {
            std::smatch found;
            if (IsOptionsLineOf(line, utf8Name) && std::regex_search(line, found, MediaOption()))
                media = found[2];
        }
    }
    return media;
}

// Makes the paper the user's default of the printer, keeping every other default in the file.
// The file is replaced whole, so a reader never sees half of it.
bool StoreUserMedia(const std::string& utf8Name, const std::string& media)
{
    const std::filesystem::path file = UserOptionsFile();
    if (file.empty())
    {
        SetLastPrintError("the user has no home folder for printer defaults");
        return false;
    }
    // Print threads of this process store one after the other.
    static std::mutex storing;
    const std::lock_guard<std::mutex> lock(storing);
    std::vector<std::string> lines;
    bool found = false;
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
        {
            if (IsOptionsLineOf(line, utf8Name))
            {
                line = std::regex_replace(line, MediaOption(), "") + " media=" + media;
                found = true;
            }
            lines.push_back(line);
        }
    }
    if (!found)
        lines.push_back("Dest " + utf8Name + " media=" + media);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const std::filesystem::path written = file.string() + ".new";
    {
        std::ofstream out(written, std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        out.flush();
        if (!out)
        {
            SetLastPrintError("the printer defaults cannot be written to " + written.string());
            std::filesystem::remove(written, error);
            return false;
        }
    }
    std::filesystem::rename(written, file, error);
    if (error)
    {
        SetLastPrintError("the printer defaults cannot be stored in " + file.string() + ": " +
                          error.message());
        std::filesystem::remove(written, error);
        return false;
    }
    return true;
}

// A paper as the print system names it, with the printer's unprintable border for it.
struct CPaper
{
    QPageSize size{QPageSize::A4};
    std::string pwgName = "iso_a4_210x297mm";
    std::string optionName = "A4";
    QMarginsF marginsMm;
};

// The Windows paper codes by the size of their paper, portrait, in hundredths of a millimetre as
// the print system measures paper. Rotated and transverse codes name the same paper as their
// upright one.
struct CPaperCode
{
    WORD code;
    int width;
    int length;
};

constexpr int Mm(double millimetres)
{
    return int(millimetres * 100 + 0.5);
}

constexpr int In(double inches)
{
    return int(inches * 2540 + 0.5);
}

constexpr CPaperCode PaperCodes[] = {
    {1, In(8.5), In(11)},      {2, In(8.5), In(11)},     {3, In(11), In(17)},        {4, In(11), In(17)},
    {5, In(8.5), In(14)},      {6, In(5.5), In(8.5)},    {7, In(7.25), In(10.5)},    {8, Mm(297), Mm(420)},
    {9, Mm(210), Mm(297)},     {10, Mm(210), Mm(297)},   {11, Mm(148), Mm(210)},     {12, Mm(257), Mm(364)},
    {13, Mm(182), Mm(257)},    {14, In(8.5), In(13)},    {15, Mm(215), Mm(275)},     {16, In(10), In(14)},
    {17, In(11), In(17)},      {18, In(8.5), In(11)},    {19, In(3.875), In(8.875)}, {20, In(4.125), In(9.5)},
    {21, In(4.5), In(10.375)}, {22, In(4.75), In(11)},   {23, In(5), In(11.5)},      {24, In(17), In(22)},
    {25, In(22), In(34)},      {26, In(34), In(44)},     {27, Mm(110), Mm(220)},     {28, Mm(162), Mm(229)},
    {29, Mm(324), Mm(458)},    {30, Mm(229), Mm(324)},   {31, Mm(114), Mm(162)},     {32, Mm(114), Mm(229)},
    {33, Mm(250), Mm(353)},    {34, Mm(176), Mm(250)},   {35, Mm(125), Mm(176)},     {36, Mm(110), Mm(230)},
    {37, In(3.875), In(7.5)},  {38, In(3.625), In(6.5)}, {39, In(11), In(14.875)},   {40, In(8.5), In(12)},
    {41, In(8.5), In(13)},     {42, Mm(250), Mm(353)},   {43, Mm(100), Mm(148)},     {44, In(9), In(11)},
    {45, In(10), In(11)},      {46, In(11), In(15)},     {47, Mm(220), Mm(220)},     {50, In(9.5), In(12)},
    {51, In(9.5), In(15)},     {52, In(11.69), In(18)},  {53, In(9.27), In(12.69)},  {54, In(8.5), In(11)},
    {55, Mm(210), Mm(297)},    {56, In(9.5), In(12)},    {57, Mm(227), Mm(356)},     {58, Mm(305), Mm(487)},
    {59, In(8.5), In(12.69)},  {60, Mm(210), Mm(330)},   {61, Mm(148), Mm(210)},     {62, Mm(182), Mm(257)},
    {63, Mm(322), Mm(445)},    {64, Mm(174), Mm(235)},   {65, Mm(201), Mm(276)},     {66, Mm(420), Mm(594)},
    {67, Mm(297), Mm(420)},    {68, Mm(322), Mm(445)},   {69, Mm(148), Mm(200)},     {70, Mm(105), Mm(148)},
    {71, Mm(240), Mm(332)},    {72, Mm(216), Mm(277)},   {73, Mm(120), Mm(235)},     {74, Mm(90), Mm(205)},
    {75, In(8.5), In(11)},     {76, Mm(297), Mm(420)},   {77, Mm(210), Mm(297)},     {78, Mm(148), Mm(210)},
    {79, Mm(257), Mm(364)},    {80, Mm(182), Mm(257)},   {81, Mm(100), Mm(148)},     {82, Mm(148), Mm(200)},
    {83, Mm(105), Mm(148)},    {84, Mm(240), Mm(332)},   {85, Mm(216), Mm(277)},     {86, Mm(120), Mm(235)},
    {87, Mm(90), Mm(205)},     {88, Mm(128), Mm(182)},   {89, Mm(128), Mm(182)},     {90, In(11), In(12)},
};

std::optional<CPaper> PaperOfCode(WORD paperSize)
{
    const auto* found =
        std::find_if(std::begin(PaperCodes), std::end(PaperCodes),
                     [paperSize](const CPaperCode& paper) { return paper.code == paperSize; });
    if (found == std::end(PaperCodes))
        return std::nullopt;
    pwg_media_t* media = pwgMediaForSize(found->width, found->length);
    if (media == nullptr)
        return std::nullopt;
    CPaper paper;
    paper.size = QPageSize(QSizeF(found->width / 100.0, found->length / 100.0), QPageSize::Millimeter,
                           QString(), QPageSize::FuzzyMatch);
    paper.pwgName = media->pwg;
    // The short name the print system's drivers know ("A4", "Letter") where the paper has one.
    paper.optionName = media->ppd ? media->ppd : media->pwg;
    return paper;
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
    paper.size = QPageSize(QSizeF(media->width / 100.0, media->length / 100.0), QPageSize::Millimeter,
                           QString(), QPageSize::FuzzyMatch);
    paper.pwgName = media->pwg;
    return paper;
}

// The paper a job on this printer gets unless it sets its own: the user's default, else the
// printer's, else A4; with the printer's border when it tells one.
CPaper PaperFor(const CPrinterAttributes& printer, const std::string& utf8Name)
{
    CPaper paper =
        PaperOfName(UserMediaOf(utf8Name)).value_or(PaperOfName(printer.mediaDefault).value_or(CPaper{}));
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

BOOL PrintSystemAnswers(DWORD timeout)
{
    CupsConnection connection(timeout);
    if (connection.Get() != nullptr)
    {
        // Any answer will do: a print system without a default printer says so.
        ippDelete(cupsDoRequest(connection.Get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
        const ipp_status_t status = cupsLastError();
        if (!connection.TimedOut() &&
            (status <= IPP_STATUS_OK_CONFLICTING || status == IPP_STATUS_ERROR_NOT_FOUND))
            return TRUE;
    }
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

    // Sends the finished document to the printer; false with the reason kept when it is not taken.
    bool Submit();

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

bool CPrinterDevice::Submit()
{
    const std::string failure = output->Failure();
    file->close();
    if (!failure.empty() || file->error() != QFileDevice::NoError)
    {
        SetLastPrintError("the print file cannot be written: " +
                          WriteRefusal(*file, failure.empty() ? file->errorString().toStdString() : failure));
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

BOOL SetPrinterDefaultPaper(LPCSTR device, WORD paperSize)
{
    const std::string name = device ? device : "";
    const auto paper = PaperOfCode(paperSize);
    if (name.empty() || !paper)
    {
        SetLastPrintError(name.empty() ? "no printer is named"
                                       : "paper " + std::to_string(paperSize) + " is not known");
        return FALSE;
    }
    CupsConnection connection;
    const std::string utf8Name = Cp1252ToUtf8(name);
    if (!AskPrinter(connection, utf8Name).found)
    {
        SetLastPrintError(connection.Failure());
        return FALSE;
    }
    return StoreUserMedia(utf8Name, paper->optionName) ? TRUE : FALSE;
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
        if (const char* model =
                cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options))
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
