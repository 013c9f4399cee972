/*
 * Drives CDC printing into a PDF file and checks the finished file with poppler's command-line
 * tools run through Shell. A test opens a device context with CreateDC on a file path, mostly
 * inside OnWorker, and takes it through StartDoc, StartPage, drawing, EndPage and EndDoc. Only
 * then does it read the PDF with pdfinfo, pdftotext, pdffonts or pdfimages. The fixture gives each
 * test a fresh temporary folder and PDF path and removes the folder afterwards; the last test
 * makes and removes its own. The checks cover text encoding, paper and device caps, font choice
 * and height, placement, images, failed writes and call order.
 */
#include "platform/Printing.h"

#include "platform/Image.h"
#include "tests/tools/TestEnvironment.h"
#include <QColor>
#include <QImage>
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
class PdfPrintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        m_dir = MakeTemporaryFolder("scribent-print-");
        ASSERT_FALSE(m_dir.empty());
        m_pdf = (m_dir / "out.pdf").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Errors are merged into the output so that a PDF poppler cannot read shows its message in the
    // failed expectation; the path is quoted for the shell.
    std::string Info() const { return Shell("pdfinfo '" + m_pdf + "' 2>&1"); }
    std::string Text(int page = 0) const
    {
        // Page 0 means the whole document; any other page limits the text to that one page with -f
        // and -l.
        const std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
        return Shell("pdftotext -layout" + pages + " '" + m_pdf + "' - 2>&1");
    }

    std::filesystem::path m_dir;
    std::string m_pdf;
};

TEST_F(PdfPrintingTest, TwoPagesCarryTheirOwnTextAndCp1252IsConverted)
{
    OnWorker(
        [&]
        {
            CDC dc;
            ASSERT_TRUE(dc.CreateDC(nullptr, "Test", m_pdf.c_str(), nullptr));
            CFont font;
            ASSERT_TRUE(font.CreateFont(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "Arial"));
            dc.SelectObject(&font);
            ASSERT_GT(dc.StartDoc(""), 0);
            ASSERT_GT(dc.StartPage(), 0);
            EXPECT_TRUE(dc.TextOut(300, 300, "First page line"));
            ASSERT_GT(dc.EndPage(), 0);
            ASSERT_GT(dc.StartPage(), 0);
            // The string is split because a hex escape takes every hex digit that follows, so \xDF
            // right before e would be read as one escape; in Windows-1252 these bytes are ü, ß and
            // €.
            EXPECT_TRUE(dc.TextOut(300, 300,
                                   "Gr\xFC\xDF"
                                   "e \x80 5"));
            ASSERT_GT(dc.EndPage(), 0);
            ASSERT_GT(dc.EndDoc(), 0);
        });
    EXPECT_THAT(Info(), ::testing::ContainsRegex("Pages: +2\n"));
    EXPECT_THAT(Text(1), HasSubstr("First page line"));
    // Page 1 must not carry the second page's text, so each page holds only what was drawn on it.
    EXPECT_THAT(Text(1), Not(HasSubstr("Grüße")));
    EXPECT_THAT(Text(2), HasSubstr("Grüße € 5"));
}

// Each paper is set before StartDoc and read back at 600 units per inch, within 4 units. Letter is
// 8.5 × 11 inches, so 5100 × 6600 units, and 297 × 684 points give 297 ÷ 72 × 600 = 2475 by 684 ÷
// 72 × 600 = 5700.
TEST_F(PdfPrintingTest, PaperOfTheJobSetsPageSizeAndDeviceCaps)
{
    struct Case
    {
        WORD paper;
        const char* pdfinfoSize;
        int width;
        int height;
    };
    // 600 device units per inch, whole page printable in a file (Qt keeps A4 in whole points).
    for (const Case& c : {Case{DMPAPER_A4, "595 x 842 pts (A4)", 4961, 7016},
                          Case{DMPAPER_LETTER, "612 x 792 pts (letter)", 5100, 6600},
                          Case{20, "297 x 684 pts", 2475, 5700}, Case{11, "420 x 595 pts (A5)", 3496, 4961}})
    {
        SCOPED_TRACE(c.pdfinfoSize);
        OnWorker(
            [&]
            {
                CDC dc;
                ASSERT_TRUE(dc.CreateDC(nullptr, "Test", m_pdf.c_str(), nullptr));
                ASSERT_TRUE(SetPrintJobPaperSize(dc.GetSafeHdc(), c.paper));
                ASSERT_GT(dc.StartDoc(""), 0);
                // The job's paper is fixed once the document runs.
                EXPECT_FALSE(SetPrintJobPaperSize(dc.GetSafeHdc(), DMPAPER_A4));
                EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
                EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 600);
                EXPECT_NEAR(dc.GetDeviceCaps(HORZRES), c.width, 4);
                EXPECT_NEAR(dc.GetDeviceCaps(VERTRES), c.height, 4);
                ASSERT_GT(dc.StartPage(), 0);
                ASSERT_GT(dc.EndPage(), 0);
                ASSERT_GT(dc.EndDoc(), 0);
            });
        // pdfinfo must report the same paper in points, with its name where it knows one.
        EXPECT_THAT(Info(), HasSubstr(c.pdfinfoSize));
    }
    // A context with no document started still refuses a paper number it does not know.
    CDC dc;
    ASSERT_TRUE(dc.CreateDC(nullptr, "Test", m_pdf.c_str(), nullptr));
    // 48 and 49 name no paper.
    EXPECT_FALSE(SetPrintJobPaperSize(dc.GetSafeHdc(), 48));
}

TEST_F(PdfPrintingTest, FontFaceWeightAndHeightAreHonoured)
{
    struct Case
    {
        const char* face;
        int weight;
        const char* pdfFont;
    };
    // The expected PDF font names hold only where fontconfig answers Arial with Liberation Sans,
    // so elsewhere the test is skipped.
    const std::string arialMatch = Shell("fc-match -f '%{family[0]}' Arial");
    if (arialMatch != "Liberation Sans")
        GTEST_SKIP() << "Arial is matched by " << arialMatch << ", not by Liberation Sans";
    // An empty pdfFont stands for whatever face fontconfig picks for Verdana; its PostScript name
    // is then asked of fc-match below.
    for (const Case& c : {Case{"Arial", FW_NORMAL, "LiberationSans"},
                          Case{"Arial", FW_BOLD, "LiberationSans-Bold"}, Case{"Verdana", FW_NORMAL, ""}})
    {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight));
        OnWorker(
            [&]
            {
                CDC dc;
                ASSERT_TRUE(dc.CreateDC(nullptr, "Test", m_pdf.c_str(), nullptr));
                ASSERT_GT(dc.StartDoc(""), 0);
                ASSERT_GT(dc.StartPage(), 0);
                CFont font;
                ASSERT_TRUE(font.CreateFont(-120, 0, 0, 0, c.weight, 0, 0, 0, ANSI_CHARSET,
                                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                            FIXED_PITCH, c.face));
                dc.SelectObject(&font);
                EXPECT_TRUE(dc.TextOut(0, 0, "Face sample"));
                ASSERT_GT(dc.EndPage(), 0);
                ASSERT_GT(dc.EndDoc(), 0);
            });
        const std::string fonts = Shell("pdffonts '" + m_pdf + "'");
        const std::string expected =
            *c.pdfFont ? std::string(c.pdfFont)
                       : Shell("fc-match -f '%{postscriptname[0]}' '" + std::string(c.face) + "'");
        // A subset is named "ABCDEF+Name"; the name is followed by its type column.
        const bool named = fonts.find("\n" + expected + " ") != std::string::npos ||
                           fonts.find("+" + expected + " ") != std::string::npos;
        EXPECT_TRUE(named) << expected << " in\n" << fonts;
    }
}

TEST_F(PdfPrintingTest, NegativeHeightIsCharacterHeightPositiveIsCellHeight)
{
    OnWorker(
        [&]
        {
            CDC dc;
            ASSERT_TRUE(dc.CreateDC(nullptr, "Test", m_pdf.c_str(), nullptr));
            CFont character;
            CFont cell;
            ASSERT_TRUE(character.CreateFont(-200, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                             FIXED_PITCH, "Arial"));
            ASSERT_TRUE(cell.CreateFont(200, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "Arial"));
            // A CFont that already holds a font refuses a second CreateFont and keeps the first,
            // as the 200-unit cell extent measured next shows.
            EXPECT_FALSE(cell.CreateFont(100, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "Arial"));
            dc.SelectObject(&cell);
            const CSize cellExtent = dc.GetTextExtent("A");
            EXPECT_NEAR(cellExtent.cy, 200, 2);
            dc.SelectObject(&character);
            const CSize charExtent = dc.GetTextExtent("A");
            // The cell is taller than the character: ascent plus descent exceed the em.
            EXPECT_GT(charExtent.cy, 210);
            EXPECT_LT(charExtent.cy, 260);
            // Twice the text, twice the width; an empty text has no width but a height.
            EXPECT_NEAR(dc.GetTextExtent("AA").cx, 2 * charExtent.cx, 1);
            EXPECT_EQ(dc.GetTextExtent("").cx, 0);
        });
}

TEST_F(PdfPrintingTest, TextIsPlacedByItsTopLeftCorner)
{
    // 600 units down, 1200 across, with a 72-point character height: the glyph box of the word
    // must start one inch down, not one inch minus the ascent (a baseline placement).
    OnWorker(
        [&]
        {
            CDC dc;
            ASSERT_TRUE(dc.CreateDC(nullptr, "Test", m_pdf.c_str(), nullptr));
            ASSERT_GT(dc.StartDoc(""), 0);
            ASSERT_GT(dc.StartPage(), 0);
            CFont font;
            ASSERT_TRUE(font.CreateFont(-600, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "Arial"));
            dc.SelectObject(&font);
            dc.SetTextAlign(TA_LEFT | TA_TOP);
            EXPECT_TRUE(dc.TextOut(1200, 600, "Placed"));
            ASSERT_GT(dc.EndPage(), 0);
            ASSERT_GT(dc.EndDoc(), 0);
        });
    const std::string bbox = Shell("pdftotext -bbox '" + m_pdf + "' - 2>&1");
    // pdftotext -bbox lists every word with its box in points; the first word found is the one
    // drawn here.
    double xMin = -1, yMin = -1;
    const auto at = bbox.find("<word xMin=\"");
    ASSERT_NE(at, std::string::npos) << bbox;
    ASSERT_EQ(std::sscanf(bbox.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\"", &xMin, &yMin), 2) << bbox;
    // 1200 units at 600 per inch are 2 inches, 144 points, allowed 6 either way.
    EXPECT_NEAR(xMin, 144.0, 6.0);
    // The cell top is at 72 points; poppler's box starts at the font's ascent, close to it.
    EXPECT_NEAR(yMin, 72.0, 8.0);
}

// A 100 × 50 image stretched onto 1200 × 600 units, 2 × 1 inches, is stored whole at 100 ÷ 2 = 50
// and 50 ÷ 1 = 50 pixels per inch.
TEST_F(PdfPrintingTest, ImageIsStretchedOntoTheGivenRectangle)
{
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    OnWorker(
        [&]
        {
            CDC dc;
            ASSERT_TRUE(dc.CreateDC(nullptr, "Test", m_pdf.c_str(), nullptr));
            EXPECT_EQ(dc.GetDeviceCaps(RASTERCAPS) & (RC_STRETCHDIB | RC_BITBLT), RC_STRETCHDIB | RC_BITBLT);
            ASSERT_GT(dc.StartDoc(""), 0);
            ASSERT_GT(dc.StartPage(), 0);
            // Two inches by one inch.
            EXPECT_EQ(dc.StretchDIBits(600, 600, 1200, 600, CImage(image)), 50);
            EXPECT_EQ(dc.StretchDIBits(600, 600, 1200, 600, CImage()), 0);
            ASSERT_GT(dc.EndPage(), 0);
            ASSERT_GT(dc.EndDoc(), 0);
        });
    const std::string images = Shell("pdfimages -list '" + m_pdf + "' 2>&1");
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
    std::istringstream lines(images);
    std::string line;
    // The first two lines are the column heads and the rule under them; the third is the only
    // image.
    std::getline(lines, line);
    std::getline(lines, line);
    ASSERT_TRUE(std::getline(lines, line)) << images;
    std::istringstream fields(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object, id, xppi, yppi;
    fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object >>
        id >> xppi >> yppi;
    EXPECT_EQ(width, "100");
    EXPECT_EQ(height, "50");
    EXPECT_EQ(xppi, "50");
    EXPECT_EQ(yppi, "50");
}

// A print file the disk does not take whole is a failed document, never a cut one handed on.
TEST_F(PdfPrintingTest, AFileThatCannotBeWrittenWholeFailsTheDocument)
{
    struct Case
    {
        const char* what;
        std::string path;
        std::size_t sizeLimit; // 0: none
        // The cause as the error tells it; empty where the system's own words will do.
        std::string cause;
    };
    // /dev/full refuses every write, so nothing is taken; the 1024-byte limit lets the first
    // kilobyte through and refuses the rest.
    const Case cases[] = {
        {"no write taken", "/dev/full", 0, ""},
        {"cut half-way", m_pdf, 1024,
         "the print file cannot be written: the file-size limit (1024 bytes) refused it"},
    };
    // A picture the writer passes on in large pieces, beside the text it buffers.
    QImage picture(300, 300, QImage::Format_RGB32);
    // Colours computed from x and y with different moduli vary from pixel to pixel, unlike a flat
    // fill.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x + 3 * y) % 255));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit != 0)
            limit.emplace(c.sizeLimit);
        int ended = 0;
        std::string error;
        OnWorker(
            [&]
            {
                CDC dc;
                ASSERT_TRUE(dc.CreateDC(nullptr, "Test", c.path.c_str(), nullptr));
                ASSERT_GT(dc.StartDoc(""), 0);
                ASSERT_GT(dc.StartPage(), 0);
                EXPECT_EQ(dc.StretchDIBits(600, 600, 1200, 1200, CImage(picture)), 300);
                for (int line = 0; line < 40; ++line)
                    EXPECT_TRUE(dc.TextOut(300, 300 + 100 * line,
                                           "A line of the result page " + std::to_string(line)));
                ASSERT_GT(dc.EndPage(), 0);
                // EndDoc must report SP_ERROR; GetLastPrintError is read on the same worker
                // straight after it.
                ended = dc.EndDoc();
                error = GetLastPrintError();
            });
        // The limit is dropped before the checks, so later files written by the test process are
        // not cut.
        limit.reset();
        EXPECT_EQ(ended, SP_ERROR);
        EXPECT_THAT(error, HasSubstr("the print file cannot be written"));
        // An empty cause matches any message, leaving the system's own words unchecked; the last
        // check asks that the message name a cause rather than a generic unknown-error text.
        EXPECT_THAT(error, HasSubstr(c.cause));
        EXPECT_THAT(error, ::testing::Not(HasSubstr("Unknown error")));
    }
}

// Each call out of order returns SP_ERROR or false and leaves the context as it was, so the right
// call that follows still succeeds.
TEST(PrinterDCTest, PageAndDocumentStepsOutOfOrderAreRefused)
{
    ASSERT_TRUE(EnsureGuiApplication());
    const auto dir = MakeTemporaryFolder("scribent-print-");
    const std::string pdf = (dir / "out.pdf").string();
    {
        CDC dc;
        EXPECT_EQ(dc.StartDoc(""), SP_ERROR); // nothing attached
        ASSERT_TRUE(dc.CreateDC(nullptr, "Test", pdf.c_str(), nullptr));
        EXPECT_EQ(dc.StartPage(), SP_ERROR);
        EXPECT_EQ(dc.EndDoc(), SP_ERROR);
        ASSERT_GT(dc.StartDoc(""), 0);
        EXPECT_EQ(dc.StartDoc(""), SP_ERROR);
        EXPECT_EQ(dc.EndPage(), SP_ERROR);
        // Drawing needs a started page, not just a started document.
        EXPECT_FALSE(dc.TextOut(0, 0, "outside a page"));
        ASSERT_GT(dc.StartPage(), 0);
        EXPECT_EQ(dc.StartPage(), SP_ERROR);
        ASSERT_GT(dc.EndPage(), 0);
        ASSERT_GT(dc.EndDoc(), 0);
        EXPECT_EQ(dc.EndDoc(), SP_ERROR);
    }
    // Two contexts on one handle: the one that lets go keeps the handle alive for the owner.
    {
        CDC owner;
        CDC printing;
        ASSERT_TRUE(owner.CreateDC(nullptr, "Test", pdf.c_str(), nullptr));
        ASSERT_TRUE(printing.Attach(owner.GetSafeHdc()));
        // Only the attached context is marked as printing; the document runs on the handle both
        // share, so the owner can read device caps during it.
        printing.m_bPrinting = TRUE;
        ASSERT_GT(printing.StartDoc(""), 0);
        EXPECT_GT(owner.GetDeviceCaps(HORZRES), 0);
        ASSERT_GT(printing.StartPage(), 0);
        ASSERT_GT(printing.EndPage(), 0);
        ASSERT_GT(printing.EndDoc(), 0);
        // Detach must hand back the very handle the owner holds.
        EXPECT_EQ(printing.Detach(), owner.GetSafeHdc());
    }
    // The error_code overload keeps a failed removal from throwing at the end of the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

} // namespace
