#include "print/PrivatePrint.h"

#include "foundation/LoggedText.h"
#include "foundation/OutsideText.h"
#include "foundation/PrinterPaperSize.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace
{
// Whole points on every side, whatever the caller asks: the printable area is margin enough.
constexpr int MarginPoints = 5;

// points * ppi / 72 in one 64-bit step, rounded half away from zero.
int PointsToUnits(int points, int pixelsPerInch)
{
    const std::int64_t product = std::int64_t(points) * pixelsPerInch;
    const std::int64_t half = product >= 0 ? 36 : -36;
    return int((product + half) / 72);
}
} // namespace

CPrivatePrint::CPrivatePrint() : m_log("Printing") {}

CPrivatePrint::~CPrivatePrint()
{
    // Both contexts hold the one handle; the information context deletes it, once. A document
    // still running then is given up, not printed.
    m_printingDC.Detach();
    m_infoDC.DeleteDC();
}

int CPrivatePrint::Fail(int code, const std::string& what)
{
    m_log.Error("Print job on " + LoggedName(m_printerName) + " failed with code " + std::to_string(code) +
                ": " + what);
    return code;
}

int CPrivatePrint::SelectPrinter(LPCSTR printerName, LPCSTR outputFile)
{
    if (printerName == nullptr)
    {
        const int code = SelectPrinterInDialog();
        if (code != PrintOk)
            return code;
    }
    else
    {
        m_printerName = printerName;
        m_toFile = outputFile != nullptr && *outputFile != '\0';
        HDC dc = ::CreateDC(nullptr, printerName, outputFile, nullptr);
        // Not logged: a printer that is away fails every try, and the one who retries tells once,
        // with GetLastPrintError's reason.
        if (dc == nullptr)
            return ErrorOpenPrinter;
        if (!m_infoDC.Attach(dc))
        {
            ::DeleteDC(dc);
            return Fail(ErrorOpenPrinter, "a printer is open in this job already");
        }
        m_printerDC = dc;
        m_copies = 1;
    }

    if (!m_printingDC.Attach(m_printerDC))
        return Fail(ErrorAttachDc, "the printer's device context cannot be attached");
    m_printingDC.m_bPrinting = TRUE;
    return PrintOk;
}

int CPrivatePrint::SelectPrinterInDialog()
{
    CPrintDialog dialog(FALSE, PD_NOPAGENUMS | PD_DISABLEPRINTTOFILE);
    const int answer = dialog.DoModal();
    if (answer == -1)
        return Fail(ErrorPrintDialog, "the print dialog cannot be shown");
    if (answer != IDOK)
        return ErrorDialogCancelled;
    // The job owns the dialog's context from here: its destructor deletes it, once.
    HDC dc = dialog.GetPrinterDC();
    if (dc == nullptr || !m_infoDC.Attach(dc))
    {
        ::DeleteDC(dc);
        return Fail(ErrorAttachDc, "the print dialog gave no device context to keep");
    }
    m_printerDC = dc;
    m_copies = dialog.GetCopies();
    // Accepted with no printer installed: nothing to print on, so no selection.
    if (dialog.GetDeviceName().empty())
        return Fail(ErrorOpenPrinter, "the print dialog named no printer");
    m_printerName = dialog.GetDeviceName();
    return PrintOk;
}

bool CPrivatePrint::SetPaperSize(WORD paperSize)
{
    // A job that goes to a file has no printer whose default could change.
    if (!m_toFile && !SetPrinterPaperSize(m_printerName, paperSize))
        m_log.Warning("Print job on " + LoggedName(m_printerName) +
                      ": the printer's default paper cannot be set to " + std::to_string(paperSize) + ": " +
                      GetLastPrintError());
    if (SetPrinterPaperSize(m_printerDC, paperSize))
        return true;
    m_log.Error("Print job on " + LoggedName(m_printerName) + ": paper " + std::to_string(paperSize) +
                " cannot be applied");
    return false;
}

int CPrivatePrint::StartPrinting(CPrinterScriptInterface& callback)
{
    // The program names no document: the title resource it would take is not defined.
    DOCINFO info;
    info.lpszDocName = "";
    if (m_printingDC.StartDoc(&info) <= 0)
        return Fail(ErrorStartDoc, "the document cannot be started");
    m_documentStarted = true;

    m_pageWidth = m_printingDC.GetDeviceCaps(HORZRES);
    m_pageHeight = m_printingDC.GetDeviceCaps(VERTRES);
    callback.Run();
    return PrintOk;
}

int CPrivatePrint::EndPrinting()
{
    // A document the print system did not take is the caller's to tell (GetLastPrintError says
    // why): it may wait and be tried again.
    const int ended = m_printingDC.EndDoc();
    m_documentStarted = false;
    m_printingDC.Detach();
    return ended;
}

int CPrivatePrint::PointsToWidth(int points) const
{
    return PointsToUnits(points, m_printingDC.GetDeviceCaps(LOGPIXELSX));
}

int CPrivatePrint::PointsToHeight(int points) const
{
    return PointsToUnits(points, m_printingDC.GetDeviceCaps(LOGPIXELSY));
}

int CPrivatePrint::NoPageCode() const
{
    return m_documentStarted ? ErrorStartPage : ErrorStartDoc;
}

void CPrivatePrint::CallPageCallback(int start)
{
    if (m_hasPageCallback && m_pageCallback != nullptr)
        m_pageCallback(*this, m_pageNumber, start);
}

int CPrivatePrint::SetMargins(int /*left*/, int /*top*/, int /*right*/, int /*bottom*/)
{
    m_leftMargin = MarginPoints;
    m_topMargin = MarginPoints;
    m_rightMargin = MarginPoints;
    m_bottomMargin = MarginPoints;
    m_printPosition = PointsToHeight(m_topMargin);
    return PrintOk;
}

int CPrivatePrint::CreateFontSet(const std::string& face, int size1, int size2)
{
    if (m_fontCount >= FontSlotCount)
    {
        Fail(-1, "no font slot left for \"" + face + "\"");
        return -1;
    }
    const int slot = m_fontCount;
    const int heights[FontVariantCount] = {PointsToHeight(size1), PointsToHeight(size1),
                                           PointsToHeight(size2), PointsToHeight(size2)};
    const int weights[FontVariantCount] = {FW_NORMAL, FW_BOLD, FW_NORMAL, FW_BOLD};
    for (int variant = 0; variant < FontVariantCount; ++variant)
    {
        m_fonts[slot][variant].CreateFont(-heights[variant], 0, 0, 0, weights[variant], FALSE, FALSE, FALSE,
                                          ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                          DEFAULT_QUALITY, FIXED_PITCH, face.c_str());
    }
    m_size1 = size1;
    m_size2 = size2;
    m_printingDC.SelectObject(&m_fonts[slot][0]);
    m_currentVariant[slot] = 0;
    m_currentSlot = slot;
    ++m_fontCount;
    return slot;
}

bool CPrivatePrint::SelectFontVariant(int slot, int variant)
{
    if (slot < 0 || slot >= FontSlotCount || variant < 0 || variant >= FontVariantCount)
        return false;
    CFont& font = m_fonts[slot][variant];
    if (font.GetSafeHandle() == nullptr)
        return false;
    m_printingDC.SelectObject(&font);
    m_currentVariant[slot] = variant;
    return true;
}

int CPrivatePrint::BeginPage()
{
    if (m_printingDC.StartPage() < 0)
        return Fail(ErrorStartPage, "a page cannot be started");
    m_printPosition = PointsToHeight(m_topMargin);
    return PrintOk;
}

void CPrivatePrint::NextPage()
{
    if (m_printingDC.EndPage() < 0)
        m_log.Error("Print job on " + LoggedName(m_printerName) + ": page " +
                    std::to_string(m_pageNumber - 1) + " cannot be ended");
    if (m_printingDC.StartPage() < 0)
        m_log.Error("Print job on " + LoggedName(m_printerName) + ": page " + std::to_string(m_pageNumber) +
                    " cannot be started");
    m_printPosition = PointsToHeight(m_topMargin);
}

int CPrivatePrint::PrintText(int slot, const std::string& text, int flags, int indent)
{
    if (slot < 0 || slot >= FontSlotCount)
        return Fail(ErrorFontSlot, "font slot " + std::to_string(slot) + " does not exist");
    // Without a document there is no page to measure against or break.
    if (!m_documentStarted)
        return Fail(ErrorStartDoc, "text before the document has started");
    m_currentSlot = slot;
    m_printingDC.SetTextAlign(TA_LEFT | TA_TOP);

    const int left = PointsToWidth(m_leftMargin);
    const int available = m_pageWidth - left - PointsToWidth(m_rightMargin) - PointsToWidth(indent);

    if (m_pageNumber == 0)
    {
        m_pageNumber = 1;
        if (m_hasPageCallback)
        {
            m_printPosition = PointsToHeight(m_topMargin);
            CallPageCallback(1);
        }
    }

    // An empty line is as high as any other.
    const CSize size = m_printingDC.GetTextExtent(text.empty() ? std::string("A") : text);

    int x = left;
    if (flags & AlignCenter)
        x += m_pageWidth / 2 - size.cx / 2;
    if (flags & AlignRight)
        x += available - size.cx;
    x += PointsToWidth(indent);

    const int spacing = PointsToHeight(m_lineSpacing);
    if (!m_inPageBreak && m_printPosition + spacing + size.cy > m_pageHeight - PointsToHeight(m_bottomMargin))
    {
        ++m_pageNumber;
        m_inPageBreak = true;
        CallPageCallback(0);
        NextPage();
        CallPageCallback(1);
        m_inPageBreak = false;
    }

    if (!m_printingDC.TextOut(x, m_printPosition, text))
        return Fail(NoPageCode(), "text cannot be drawn");

    if (!(flags & StayOnLine))
        m_printPosition += spacing + size.cy;
    return PrintOk;
}

std::vector<std::string> CPrivatePrint::BreakText(const std::string& text, int flags, int indent,
                                                  int width) const
{
    const int left = PointsToWidth(m_leftMargin);
    const int right = PointsToWidth(m_rightMargin);
    const int indentUnits = PointsToWidth(indent);
    int available = m_pageWidth - left - right - indentUnits;
    // Centred on the page plus the left margin (PrintText): a line this wide just keeps clear of
    // both margins.
    if (flags & AlignCenter)
        available = m_pageWidth - 2 * (left + right + indentUnits);
    if (width > 0)
        available = std::min(available, PointsToWidth(width));
    return BreakTextToWidth(m_printingDC, BoundPrintedField(text), available);
}

std::string BoundPrintedField(const std::string& text)
{
    // Drawn as it stands, a TAB reaches the next of the drawing's tab stops, far apart: a field
    // padded with them takes lines, and pushes what follows onto another page.
    return ControlsAsBlanks(text.size() <= PrintedFieldLength
                                ? text
                                : text.substr(0, PrintedFieldLength - CutFieldMark.size()) + CutFieldMark);
}

std::vector<std::string> BreakTextToWidth(const CDC& dc, const std::string& text, int width)
{
    if (width <= 0 || text.empty())
        return {text};
    const auto fits = [&](std::size_t start, std::size_t end)
    { return dc.GetTextExtent(text.substr(start, end - start)).cx <= width; };

    // The letters' own widths, measured once each, add up to nearly a line's: a guess of how many
    // letters fit that the measurements below mostly only confirm. It looks no further than a few
    // lines' worth, so a text of letters without width costs no more.
    std::array<int, 256> advances;
    advances.fill(-1);
    std::size_t lastLine = 64;
    const auto estimate = [&](std::size_t start)
    {
        const std::size_t end = std::min(text.size(), start + 4 * lastLine);
        int used = 0;
        std::size_t at = start;
        for (; at < end; ++at)
        {
            int& advance = advances[static_cast<unsigned char>(text[at])];
            if (advance < 0)
                advance = dc.GetTextExtent(std::string(1, text[at])).cx;
            if (used + advance > width)
                break;
            used += advance;
        }
        return at - start;
    };

    // How many letters from the start fit on a line. A text grows no narrower by a letter more,
    // so the answer is searched for outward from the guess: a line costs a few measurements of
    // about its own length, never one of the whole rest of the text.
    const auto longestFit = [&](std::size_t start)
    {
        const std::size_t rest = text.size() - start;
        std::size_t low = 0;         // letters known to fit
        std::size_t high = rest + 1; // letters known not to
        const std::size_t probe = std::clamp<std::size_t>(estimate(start), 1, rest);
        if (fits(start, start + probe))
        {
            low = probe;
            for (std::size_t step = 1; low < rest; step *= 2)
            {
                const std::size_t next = std::min(rest, low + step);
                if (!fits(start, start + next))
                {
                    high = next;
                    break;
                }
                low = next;
            }
        }
        else
        {
            high = probe;
            for (std::size_t step = 1; high > step; step *= 2)
            {
                const std::size_t next = high - step;
                if (fits(start, start + next))
                {
                    low = next;
                    break;
                }
                high = next;
            }
        }
        while (high - low > 1)
        {
            const std::size_t middle = low + (high - low) / 2;
            (fits(start, start + middle) ? low : high) = middle;
        }
        lastLine = std::max<std::size_t>(low, 16);
        return low;
    };

    if (longestFit(0) == text.size())
        return {text};

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t limit = start + longestFit(start);
        // The widest run of whole words from the start: back from the limit to the end of a word,
        // where a blank or the end of the text follows a letter (the text's end takes any blanks
        // before it along).
        std::size_t end = limit;
        while (end > start && end != text.size() && !(text[end] == ' ' && text[end - 1] != ' '))
            --end;
        // A word wider than a whole line is cut where it has to be; at least one letter goes, so
        // the text always comes to an end.
        if (end == start)
            end = std::max(limit, start + 1);
        lines.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(' ', end);
        if (start == std::string::npos)
            break;
    }
    return lines;
}

int CPrivatePrint::PrintBitmap(const CImage& bitmap, int alignment, std::optional<CSize> sizeInPoints)
{
    if (!m_documentStarted)
        return Fail(ErrorStartDoc, "bitmap before the document has started");
    const int caps = m_printingDC.GetDeviceCaps(RASTERCAPS);
    if (!(caps & RC_STRETCHDIB))
        return Fail(ErrorNoStretchDib, "the printer cannot stretch bitmaps");
    if (!(caps & RC_BITBLT))
        return Fail(ErrorNoBitBlt, "the printer cannot transfer bitmaps");
    if (bitmap.IsNull())
        return Fail(ErrorBitmapSize, "the bitmap has no size");

    const int width = sizeInPoints ? PointsToWidth(sizeInPoints->cx) : PointsToWidth(bitmap.GetWidth());
    const int height = sizeInPoints ? PointsToHeight(sizeInPoints->cy) : PointsToHeight(bitmap.GetHeight());

    const int leftMargin = PointsToWidth(m_leftMargin);
    const int rightMargin = PointsToWidth(m_rightMargin);
    int x = leftMargin;
    if (alignment == AlignCenter)
        x += (m_pageWidth - leftMargin - rightMargin) / 2 - width / 2;
    else if (alignment == AlignRight)
        x = m_pageWidth - width - rightMargin;

    if (m_printingDC.StretchDIBits(x, m_printPosition, width, height, bitmap) == 0)
        return Fail(NoPageCode(), "the bitmap cannot be drawn");

    // Bitmaps never break the page: the logo is the first thing on it.
    m_printPosition += height;
    return PrintOk;
}
