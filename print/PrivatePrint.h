#pragma once
// A print job on one printer, opened by its name: fonts in sets of four, margins, the current
// line position, text lines with automatic page breaks, and bitmaps. Lengths handed in are
// points; everything kept is device units unless named otherwise. A job belongs to the thread
// that built it and shares nothing with other jobs.
#include "foundation/Log.h"
#include "platform/Image.h"
#include "platform/Printing.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The text in lines no wider than the width (device units) in the context's selected font: broken
// at blanks, and inside a word only where the word alone is wider. A text that fits is its own
// one line, an empty text one empty line; without any width there is nothing to fit into.
// Takes time in proportion to the text's length, however long a word.
std::vector<std::string> BreakTextToWidth(const CDC& dc, const std::string& text, int width);

// The most of one text a printout draws: a field longer than a page can sensibly hold (an
// analyzer may send a megabyte) is cut, and the cut shows. History and export keep it whole.
constexpr std::size_t PrintedFieldLength = 4000;
inline const std::string CutFieldMark = "...";
// The text, or its first PrintedFieldLength letters ending in the mark; each control character
// (TAB too) as one blank.
std::string BoundPrintedField(const std::string& text);

// What a job runs between starting and ending its document.
class CPrinterScriptInterface
{
public:
    virtual ~CPrinterScriptInterface() = default;
    virtual int Run() = 0;
};

class CPrivatePrint
{
public:
    // Result codes; 0 is success.
    enum
    {
        PrintOk = 0,
        ErrorNoStretchDib = 2,
        ErrorBitmapSize = 4,
        ErrorNoMemoryDc = 5,
        ErrorSelectBitmap = 6,
        ErrorStartPage = 8,
        ErrorOpenPrinter = 9,
        ErrorNoBitBlt = 10,
        ErrorPrintDialog = 11,
        ErrorDialogCancelled = 12,
        ErrorAttachDc = 13,
        ErrorStartDoc = 14,
        ErrorFontSlot = 15,
    };

    // Text flags of PrintText; alignments 1 and 4 also serve PrintBitmap.
    enum
    {
        AlignCenter = 1,
        AlignLeft = 2,
        AlignRight = 4,
        StayOnLine = 8,
    };

    static constexpr int FontSlotCount = 10;
    static constexpr int FontVariantCount = 4;

    // Called with the page number, 1 at the start of a page and 0 at its end.
    using PageCallback = void (*)(CPrivatePrint& job, int page, int start);

    CPrivatePrint();
    ~CPrivatePrint();
    CPrivatePrint(const CPrivatePrint&) = delete;
    CPrivatePrint& operator=(const CPrivatePrint&) = delete;

    // Opens the named printer; with an output file the pages go to that PDF file instead. Without
    // a name the user picks the printer in the print dialog (user-interface thread).
    int SelectPrinter(LPCSTR printerName, LPCSTR outputFile = nullptr);
    std::string GetPrinterName() const { return m_printerName; }

    // Makes the paper (DMPAPER_A4, DMPAPER_LETTER) the printer's default and applies it to this
    // job, whose context was made before; before StartPrinting. True when the job has the paper.
    bool SetPaperSize(WORD paperSize);

    // Starts the document and runs the callback inside it.
    int StartPrinting(CPrinterScriptInterface& callback);
    // Ends the document and lets go of the printer's handle: the platform's answer of ending it,
    // above 0 only when the print system took the job.
    int EndPrinting();

    // The arguments are not used: every margin is 5 points.
    int SetMargins(int left, int top, int right, int bottom);
    void SetLineSpacing(int points) { m_lineSpacing = points; }

    // Slot index, or -1 when all ten slots are in use.
    int CreateFontSet(const std::string& face, int size1, int size2);
    bool SelectFontVariant(int slot, int variant);

    int BeginPage();
    int PrintText(int slot, const std::string& text, int flags, int indent);
    // The lines PrintText needs for the text in the selected font, so that none leaves its column:
    // from the indent (points) to the right margin, or width points wide when a width is given;
    // centred text keeps clear of both margins. A text longer than PrintedFieldLength is cut first.
    std::vector<std::string> BreakText(const std::string& text, int flags, int indent, int width = 0) const;
    void NextPage();
    // Without a size the bitmap's pixels are taken as points.
    int PrintBitmap(const CImage& bitmap, int alignment, std::optional<CSize> sizeInPoints = std::nullopt);

    // The context everything is drawn on.
    CDC& GetPrintingDC() { return m_printingDC; }
    int GetPageNumber() const { return m_pageNumber; }
    int GetPrintPosition() const { return m_printPosition; }
    int GetPageWidth() const { return m_pageWidth; }
    int GetPageHeight() const { return m_pageHeight; }

private:
    int SelectPrinterInDialog();
    int PointsToWidth(int points) const;
    int PointsToHeight(int points) const;
    // The code for a drawing the platform refused: no document, or no page in hand.
    int NoPageCode() const;
    int Fail(int code, const std::string& what);
    void CallPageCallback(int start);

    std::string m_printerName;
    bool m_toFile = false;
    int m_fontCount = 0;
    int m_copies = 0;
    CFont m_fonts[FontSlotCount][FontVariantCount];
    int m_leftMargin = 0;
    int m_topMargin = 0;
    int m_rightMargin = 0;
    int m_bottomMargin = 0;
    int m_currentVariant[FontSlotCount] = {};
    int m_printPosition = 0;
    bool m_hasPageCallback = false;
    int m_lineSpacing = 0;
    int m_pageNumber = 0;
    int m_size1 = 0;
    int m_size2 = 0;
    bool m_inPageBreak = false;
    int m_currentSlot = -1;
    PageCallback m_pageCallback = nullptr;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    HDC m_printerDC = nullptr;
    CDC m_printingDC;
    CDC m_infoDC;
    bool m_documentStarted = false;
    CLogClient m_log;
};
