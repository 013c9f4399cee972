#pragma once
// Printer device contexts, fonts and printer enumeration. A printer device context is a
// QPrinter with a QPainter on it, opened by the printer's name; coordinates are device units
// of a fixed 600 dpi, so layouts given in device units come out alike on every printer.
// Texts handed in are Windows-1252.
//
// Fonts need a QGuiApplication. A program with its own QApplication has one; a program or
// test without one calls EnsureGuiApplication() on its main thread before any printing, after
// which printer device contexts may be made and used on any thread (one thread per context).
#include "platform/WinTypes.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

// Makes a QGuiApplication when the process has no application object yet; true when a
// QGuiApplication exists afterwards. Call it on the main thread.
bool EnsureGuiApplication();

class CPrinterDevice;
using HDC = CPrinterDevice*;

// Paper sizes, as the program passes them.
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

// Text alignment: the reference point of TextOut is the text's top-left corner.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_TOP = 0;

// Font requests.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr int LF_FACESIZE = 32;

// Result of StartPage, EndPage and EndDoc when the platform refuses.
constexpr int SP_ERROR = -1;

struct CSize
{
    LONG cx = 0;
    LONG cy = 0;
};

struct DOCINFO
{
    int cbSize = sizeof(DOCINFO);
    LPCSTR lpszDocName = nullptr;
    LPCSTR lpszOutput = nullptr; // not supported: the output is chosen when the context is made
    LPCSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};

// Printer device context for an installed printer named by device. With an output file name
// the pages go to that PDF file instead (then the device name only names the document's
// printer and need not be installed). Null when the printer is unknown. Driver and device mode
// are accepted for the caller's sake and not used.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* deviceMode);
BOOL DeleteDC(HDC dc);

// The paper of the job in hand; takes effect at StartDoc. False for a paper this layer does not
// know, or when the document has started already. Without this, StartDoc uses the printer's
// per-user default paper.
BOOL SetPrintJobPaperSize(HDC dc, WORD paperSize);

class CFont
{
public:
    CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // A negative height asks for that character height, a positive one for that cell height
    // (ascent plus descent), 0 for a default size; heights are device units. The face is
    // matched through fontconfig. False when the font exists already.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR faceName);
    BOOL DeleteObject();
    // Non-null once the font is created.
    const void* GetSafeHandle() const { return m_font.get(); }

private:
    friend class CDC;
    struct Request;
    std::shared_ptr<const Request> m_font;
};

class CDC
{
public:
    CDC() = default;
    // Deletes the attached context, as an owner does; Detach first to keep it.
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* deviceMode);
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return m_hDC; }

    // Starts the document (the print job): a positive job number, or SP_ERROR.
    int StartDoc(const DOCINFO* info);
    int StartDoc(LPCSTR documentName);
    // Positive on success, SP_ERROR when no document is running or the page state is wrong.
    int StartPage();
    int EndPage();
    // Ends the document and hands the job to the printer (or writes the file).
    int EndDoc();
    int AbortDoc();

    int GetDeviceCaps(int index) const;

    // Selects the font for text; returns the font selected before (null at first).
    CFont* SelectObject(CFont* font);
    UINT SetTextAlign(UINT flags);
    // Width and cell height of the Windows-1252 text in the selected font.
    CSize GetTextExtent(const std::string& text) const;
    BOOL TextOut(int x, int y, const std::string& text);
    // Draws the whole image stretched onto the rectangle; the number of scan lines drawn,
    // 0 on failure.
    int StretchDIBits(int x, int y, int width, int height, const QImage& image);

    HDC m_hDC = nullptr;
    BOOL m_bPrinting = FALSE;

private:
    CFont* m_selectedFont = nullptr;
};

// Printer enumeration.
constexpr DWORD PRINTER_ENUM_LOCAL = 0x2;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x4;
constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x400;

struct PRINTER_INFO_5
{
    std::string pPrinterName;
    DWORD Attributes = 0;
};

// The installed printers (instances left out); a stopped printer counts as working offline.
// False when the print system cannot be asked.
BOOL EnumPrinters(DWORD flags, std::vector<PRINTER_INFO_5>& printers);
// The default printer's name, empty when there is none.
std::string GetDefaultPrinterName();
