#pragma once
// Printer device contexts, fonts and printer enumeration. A printer device context writes its
// pages as PDF and, when the document ends, hands them to the print system (CUPS) as one job;
// ending the document fails unless the print system accepted the job. Coordinates are device
// units of a fixed 600 dpi, so layouts given in device units come out alike on every printer.
// Every request to the print system waits a bounded time. Texts handed in are Windows-1252.
//
// Fonts need a QGuiApplication. A program with its own QApplication has one; a program or
// test without one calls EnsureGuiApplication() on its main thread before any printing, after
// which printer device contexts may be made and used on any thread (one thread per context).
#include "platform/Gdi.h"

#include <memory>
#include <string>
#include <vector>

class QPrinter;

// Makes a QApplication when the process has no application object yet; true when a
// QGuiApplication exists afterwards. Call it on the main thread.
bool EnsureGuiApplication();

// Paper sizes, as the program passes them. Every standard Windows paper code from 1 to 90 is
// known (48 and 49 are none); the two below are the ones the program names.
constexpr WORD DMPAPER_LETTER = 1;
constexpr WORD DMPAPER_A4 = 9;

// Device capabilities.
constexpr int HORZRES = 8;  // printable width in device units
constexpr int VERTRES = 10; // printable height in device units
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int RASTERCAPS = 38;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_STRETCHDIB = 0x2000;

// Result of StartPage, EndPage and EndDoc when the platform refuses.
constexpr int SP_ERROR = -1;
// EndDoc's result when the print system made the document's job but gave no sound answer to the
// document itself (none within the bound, one cut short, or an error): whether it took the job
// only the job's state tells (GetLastPrintJob, GetPrintJobState). GetLastPrintError says what the
// answer was. The job is never cancelled for it: it may have printed already.
constexpr int SP_NOANSWER = -10;

struct DOCINFO
{
    int cbSize = sizeof(DOCINFO);
    LPCSTR lpszDocName = nullptr;
    LPCSTR lpszOutput = nullptr; // not supported: the output is chosen when the context is made
    LPCSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};

// How long one request to the print system may wait for its answer. Requests already waiting
// take a new value at once.
constexpr DWORD DefaultPrintSystemTimeout = 10000;
// How long a question to the print system asked on the window's thread may hold the window: a
// print system that hangs must not freeze it.
constexpr DWORD PrintSystemCheckTimeout = 2000;
void SetPrintSystemTimeout(DWORD milliseconds);
// Why the calling thread's last printer step failed, in words for the user ("the printer does
// not exist", "the print system does not answer", ...).
std::string GetLastPrintError();
// Whether the print system knows the printer and it accepts jobs now, in one request with at most
// the given wait; false with GetLastPrintError set ("the printer does not accept jobs" for a known
// printer that refuses them).
BOOL IsPrinterTakingJobs(LPCSTR device, DWORD timeout = DefaultPrintSystemTimeout);
// Whether the print system answers at all, asked with at most the given wait; false with
// GetLastPrintError set.
BOOL PrintSystemAnswers(DWORD timeout = DefaultPrintSystemTimeout);

// A job of the print system: the printer it went to and the id the print system gave it.
struct PRINT_JOB
{
    std::string printerName;
    DWORD jobId = 0;
    bool operator==(const PRINT_JOB&) const = default;
};
// The job of the calling thread's last document that EndDoc answered SP_NOANSWER; jobId 0 when
// its last EndDoc answered otherwise, or a printer device context was made since.
PRINT_JOB GetLastPrintJob();
// What became of a job, as the print system tells it.
enum class ePrintJobState
{
    // It waits, is held, prints (also on a stopped printer) or has printed: the print system took it.
    Taken,
    // Cancelled or aborted, or the print system does not know it: it will not print.
    Gone,
    // No answer in time, or one that tells neither (GetLastPrintError says why); also a job whose
    // document the print system is still taking in.
    NoAnswer,
};
// Asked on a connection of its own, with at most the given wait.
ePrintJobState GetPrintJobState(const PRINT_JOB& job, DWORD timeout = DefaultPrintSystemTimeout);

// Printer device context for an installed printer named by device. With an output file name
// the pages go to that PDF file instead (then the device name only names the document's
// printer and need not be installed). Null when the printer is unknown. Driver and device mode
// are accepted for the caller's sake and not used.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* deviceMode);

// Printer device context over a printer the print dialog has set up; takes the printer. The
// device name is the printer's, empty when the dialog offered none.
HDC CreatePrinterDC(std::unique_ptr<QPrinter> printer);
// Printer device contexts made and not yet deleted, for checking that each is let go of once.
int CountPrinterDCs();

// The paper of the job in hand; takes effect at StartDoc. False for a paper this layer does not
// know, or when the document has started already. Without this, StartDoc uses the printer's
// per-user default paper.
BOOL SetPrintJobPaperSize(HDC dc, WORD paperSize);

// Stores the paper as this user's default for the named printer, the way the print system keeps a
// user's printer defaults (lpoptions), so every job started on that printer afterwards takes it.
// False, with GetLastPrintError set and the defaults unchanged, for a printer the print system
// does not know, a paper this layer does not know, or when the defaults cannot be stored.
BOOL SetPrinterDefaultPaper(LPCSTR device, WORD paperSize);

// Printer enumeration.
constexpr DWORD PRINTER_ENUM_LOCAL = 0x2;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x4;
constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x400;

struct PRINTER_INFO_5
{
    std::string pPrinterName;
    DWORD Attributes = 0;
    // What the print system says the printer is: its make and model, and its description.
    std::string pMakeAndModel;
    std::string pDescription;
};

// The installed printers (instances left out); a stopped printer counts as working offline.
// False when the print system cannot be asked.
BOOL EnumPrinters(DWORD flags, std::vector<PRINTER_INFO_5>& printers);
// The default printer's name, empty when there is none.
std::string GetDefaultPrinterName();
