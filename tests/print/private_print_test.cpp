// Print jobs written to PDF files and read back: what lands on the page, where the lines go,
// and the codes and log entries of every way a job can fail.
#include "print/PrivatePrint.h"

#include "foundation/LoggedText.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/RecordingLogSink.h"

#include "tests/tools/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// 600 device units per inch, 72 points per inch, rounded.
constexpr int UnitsOfPoints(int points)
{
    // Adding 36, half of 72, rounds to the nearest unit: 5 points gives 3036 / 72 = 42, and 1
    // point gives 636 / 72 = 8.
    return (points * 600 + 36) / 72;
}

// Turns a lambda into a script run and counts the calls, so tests can check that StartPrinting ran
// it exactly once.
class CallbackRun : public CPrinterScriptInterface
{
public:
    explicit CallbackRun(std::function<int()> body) : m_body(std::move(body)) {}
    int Run() override
    {
        ++m_runs;
        return m_body();
    }
    int Runs() const { return m_runs; }

private:
    std::function<int()> m_body;
    int m_runs = 0;
};

// std::getline gives no empty part after a final delimiter, and an empty text gives no parts at
// all.
std::vector<std::string> Split(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, delimiter);)
        parts.push_back(part);
    return parts;
}

// The column at which a word starts on its line of the laid-out text, or npos.
std::size_t ColumnOf(const std::string& text, const std::string& word)
{
    for (const std::string& line : Split(text, '\n'))
    {
        const std::size_t at = line.find(word);
        if (at != std::string::npos)
            return at;
    }
    return std::string::npos;
}

class PrivatePrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        m_folder = MakeTemporaryFolder("scribent-print-");
        ASSERT_FALSE(m_folder.empty());
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string PdfPath() const { return (m_folder / "job.pdf").string(); }

    std::string ReadPdf() const
    {
        std::ifstream file(PdfPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Opens the job on a PDF file, starts the document with the body and ends it.
    void PrintDocument(CPrivatePrint& job, const std::function<void()>& body, WORD paper = 0)
    {
        ASSERT_EQ(job.SelectPrinter("Lab printer", PdfPath().c_str()), 0);
        if (paper != 0)
        {
            ASSERT_TRUE(job.SetPaperSize(paper));
        }
        CallbackRun run(
            [&]
            {
                body();
                return 0;
            });
        ASSERT_EQ(job.StartPrinting(run), 0);
        EXPECT_EQ(run.Runs(), 1);
        EXPECT_GT(job.EndPrinting(), 0);
    }

    // The usual start of a page: margins, one font set, line spacing.
    static int PrepareFirstPage(CPrivatePrint& job, int spacing = 1)
    {
        // In a fresh job this first font set gets slot 0, which several callers rely on.
        const int slot = job.CreateFontSet("DejaVu Sans", 14, 18);
        EXPECT_EQ(job.SetMargins(70, 80, 90, 100), 0);
        job.SetLineSpacing(spacing);
        EXPECT_EQ(job.BeginPage(), 0);
        return slot;
    }

    // The code of one step inside a running document, with or without a page in hand.
    int InDocument(CPrivatePrint& job, bool withPage, const std::function<int()>& step)
    {
        EXPECT_EQ(job.SelectPrinter("Lab printer", PdfPath().c_str()), 0);
        const int slot = job.CreateFontSet("DejaVu Sans", 8, 12);
        EXPECT_EQ(slot, 0);
        int code = -1;
        CallbackRun run(
            [&]
            {
                if (withPage)
                {
                    EXPECT_EQ(job.BeginPage(), 0);
                }
                code = step();
                return 0;
            });
        EXPECT_EQ(job.StartPrinting(run), 0);
        return code;
    }

    std::filesystem::path m_folder;
};

TEST_F(PrivatePrintTest, LinesReachThePageWithTheirAlignment)
{
    CPrivatePrint job;
    PrintDocument(job,
                  [&]
                  {
                      const int slot = PrepareFirstPage(job);
                      ASSERT_EQ(slot, 0);
                      EXPECT_EQ(job.PrintText(slot, "Leftword", CPrivatePrint::AlignLeft, 0), 0);
                      EXPECT_EQ(job.PrintText(slot, "Centreword", CPrivatePrint::AlignCenter, 0), 0);
                      EXPECT_TRUE(job.SelectFontVariant(slot, 3));
                      EXPECT_EQ(job.PrintText(slot, "Rightword", CPrivatePrint::AlignRight, 0), 0);
                      EXPECT_TRUE(job.SelectFontVariant(slot, 0));
                      EXPECT_EQ(job.PrintText(slot, "Indentword", CPrivatePrint::AlignLeft, 220), 0);
                      EXPECT_EQ(job.PrintText(slot, "\xB5g/L \xE6\xF8\xE5", CPrivatePrint::AlignLeft, 0), 0);
                  });
    EXPECT_EQ(job.GetPrinterName(), "Lab printer");

    const auto info = PdfInfo(ReadPdf());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 1);
    const auto text = PdfText(ReadPdf());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\xC2\xB5g/L \xC3\xA6\xC3\xB8\xC3\xA5"), std::string::npos) << *text;
    const std::size_t left = ColumnOf(*text, "Leftword");
    const std::size_t indented = ColumnOf(*text, "Indentword");
    const std::size_t centre = ColumnOf(*text, "Centreword");
    const std::size_t right = ColumnOf(*text, "Rightword");
    ASSERT_NE(left, std::string::npos) << *text;
    ASSERT_NE(indented, std::string::npos) << *text;
    ASSERT_NE(centre, std::string::npos) << *text;
    ASSERT_NE(right, std::string::npos) << *text;
    // Columns must grow from left through indented and centred to right.
    EXPECT_LT(left, indented);
    EXPECT_LT(indented, centre);
    EXPECT_LT(centre, right);
}

// Lines break at blanks where they can, inside a word only where the word alone is too wide, and
// each line is as full as its column allows.
TEST_F(PrivatePrintTest, TextBreaksIntoLinesThatFitTheWidth)
{
    CPrivatePrint job;
    PrintDocument(job,
                  [&]
                  {
                      PrepareFirstPage(job);
                      const CDC& dc = job.GetPrintingDC();
                      const auto width = [&](const std::string& text)
                      { return int(dc.GetTextExtent(text).cx); };
                      struct Case
                      {
                          std::string text;
                          int width;
                          std::vector<std::string> lines;
                      };
                      // In order: an exact fit; the next word spilling over; a width one unit
                      // short, so every word breaks; runs of blanks and trailing blanks dropped; a
                      // word too wide, cut where it stops fitting; a short word kept alone because
                      // the long word starts a new line before it is cut; empty text giving one
                      // empty line; and a width of 0 breaking nothing.
                      const std::vector<Case> cases = {
                          {"Alpha Beta", width("Alpha Beta"), {"Alpha Beta"}},
                          {"Alpha Beta Gamma", width("Alpha Beta"), {"Alpha Beta", "Gamma"}},
                          {"Alpha Beta Gamma", width("Alpha Beta") - 1, {"Alpha", "Beta", "Gamma"}},
                          {"Alpha   Beta  ", width("Alpha"), {"Alpha", "Beta"}},
                          {"Alphabetagamma", width("Alphabet"), {"Alphabet", "agamma"}},
                          {"Al Alphabetagamma", width("Alphabet"), {"Al", "Alphabet", "agamma"}},
                          {"", width("A"), {""}},
                          {"Alpha Beta", 0, {"Alpha Beta"}},
                      };
                      for (const Case& c : cases)
                          EXPECT_EQ(BreakTextToWidth(dc, c.text, c.width), c.lines)
                              << "\"" << c.text << "\" in " << c.width;
                      // Even a line too narrow for any letter comes to an end, a letter a line.
                      EXPECT_EQ(BreakTextToWidth(dc, "Abc", 1), (std::vector<std::string>{"A", "b", "c"}));
                  });
}

// Over texts of words of every length and widths from a letter to a page: each line fits (a lone
// letter may not), is as full as its column allows, and together the lines keep every letter in
// order, only blanks between them left out.
TEST_F(PrivatePrintTest, BrokenLinesFitAreFullAndKeepEveryLetter)
{
    CPrivatePrint job;
    PrintDocument(
        job,
        [&]
        {
            PrepareFirstPage(job);
            const CDC& dc = job.GetPrintingDC();
            const auto width = [&](const std::string& text) { return int(dc.GetTextExtent(text).cx); };
            // A fixed seed of 11 makes every run produce the same texts.
            std::mt19937 random(11);
            for (int round = 0; round < 30; ++round)
            {
                std::string text;
                while (text.size() < 400)
                {
                    // Mostly short words, now and then one longer than any line, of wide letters,
                    // narrow ones or both, so that lines hold very different counts of letters;
                    // blanks single or not, leading and trailing too.
                    const std::size_t length = random() % 10 == 0 ? 60 + random() % 200 : 1 + random() % 12;
                    const std::string letters[] = {"W", "i", "iWmA.l0"};
                    const std::string& from = letters[random() % 3];
                    for (std::size_t letter = 0; letter < length; ++letter)
                        text += from[random() % from.size()];
                    // The expression reads as 1 + (random() % 3) / 2, so remainders 0, 1 and 2
                    // give 1, 1 and 2 blanks: two words in three get a single blank.
                    text += std::string(1 + random() % 3 / 2, ' ');
                }
                // Odd rounds also start with two blanks, which the breaker must skip.
                if (round % 2)
                    text.insert(0, "  ");
                for (const int columns : {1, 5, 20, 60, 2000})
                {
                    // Columns are measured in the width of 'A'. Narrower letters fit more per
                    // line, and 'W' fewer.
                    const int available = width(std::string(std::size_t(columns), 'A'));
                    SCOPED_TRACE("\"" + text + "\" in " + std::to_string(available));
                    const std::vector<std::string> lines = BreakTextToWidth(dc, text, available);
                    std::size_t at = 0;
                    for (std::size_t line = 0; line < lines.size(); ++line)
                    {
                        const std::string& piece = lines[line];
                        const std::size_t start = at;
                        // Each line must be the text exactly as it stands at the current position,
                        // so nothing is reordered or changed.
                        ASSERT_EQ(text.compare(start, piece.size(), piece), 0) << "line " << line;
                        // A single letter may be wider than the column, as when one 'W' meets a
                        // one-'A' width.
                        EXPECT_TRUE(width(piece) <= available || piece.size() == 1) << piece;
                        const std::size_t end = start + piece.size();
                        // Only blanks are skipped between lines. npos means nothing but blanks was
                        // left, so the text is used up.
                        at = text.find_first_not_of(' ', end);
                        if (at == std::string::npos)
                            break;
                        // Full: the next word, or the next letter of a word cut, would not fit.
                        const bool cut = text[end] != ' ' && text[end - 1] != ' ';
                        const std::size_t nextEnd = cut ? end + 1 : std::min(text.find(' ', at), text.size());
                        // That longer candidate must be too wide, or else the line could have held
                        // more.
                        EXPECT_GT(width(text.substr(start, nextEnd - start)), available)
                            << "line " << line << " \"" << piece << "\" could hold more";
                    }
                    // If lines stopped before the end of the text, at still points at unprinted
                    // letters.
                    EXPECT_EQ(at, std::string::npos) << "letters left over";
                }
            }
        });
}

// Moves of the print position: a full line, a line that stays, an empty line, a bitmap.
TEST_F(PrivatePrintTest, PrintPositionFollowsLinesAndBitmaps)
{
    CPrivatePrint job;
    PrintDocument(
        job,
        [&]
        {
            const int slot = PrepareFirstPage(job, 2);
            // The top margin of 5 points is 42 units.
            const int top = UnitsOfPoints(5);
            EXPECT_EQ(job.GetPrintPosition(), top);
            // BeginPage alone leaves the page number at 0, and the first printed text makes it 1.
            EXPECT_EQ(job.GetPageNumber(), 0);

            const int lineHeight = job.GetPrintingDC().GetTextExtent("A").cy;
            ASSERT_GT(lineHeight, 0);
            // Each line moves down by the spacing of 2 points plus the height of the text.
            const int line = UnitsOfPoints(2) + lineHeight;

            EXPECT_EQ(job.PrintText(slot, "Label:", CPrivatePrint::AlignLeft | CPrivatePrint::StayOnLine, 70),
                      0);
            EXPECT_EQ(job.GetPageNumber(), 1);
            // StayOnLine keeps the position, so the value is drawn on the label's row.
            EXPECT_EQ(job.GetPrintPosition(), top);
            EXPECT_EQ(job.PrintText(slot, "Value", CPrivatePrint::AlignLeft, 220), 0);
            EXPECT_EQ(job.GetPrintPosition(), top + line);
            // An empty text still moves down one whole line.
            EXPECT_EQ(job.PrintText(slot, "", CPrivatePrint::AlignLeft, 0), 0);
            EXPECT_EQ(job.GetPrintPosition(), top + 2 * line);

            QImage pixels(400, 100, QImage::Format_RGB32);
            pixels.fill(Qt::black);
            const CImage logo(pixels);
            EXPECT_EQ(job.PrintBitmap(logo, CPrivatePrint::AlignCenter, CSize{180, 45}), 0);
            // The bitmap given a size of 180 by 45 points moves the position by 45 points, which
            // is 375 units.
            EXPECT_EQ(job.GetPrintPosition(), top + 2 * line + UnitsOfPoints(45));
            // Without a size the pixels count as points.
            EXPECT_EQ(job.PrintBitmap(logo, CPrivatePrint::AlignRight), 0);
            // The 100 rows of pixels count as 100 points, which is 833 units.
            EXPECT_EQ(job.GetPrintPosition(), top + 2 * line + UnitsOfPoints(45) + UnitsOfPoints(100));
            EXPECT_EQ(job.PrintText(slot, "After", CPrivatePrint::AlignLeft, 0), 0);
        });

    const auto text = PdfText(ReadPdf());
    ASSERT_TRUE(text);
    // Label and value share one line.
    bool shared = false;
    for (const std::string& line : Split(*text, '\n'))
        shared =
            shared || (line.find("Label:") != std::string::npos && line.find("Value") != std::string::npos);
    EXPECT_TRUE(shared) << *text;
    EXPECT_NE(text->find("After"), std::string::npos);
}

TEST_F(PrivatePrintTest, LineThatWouldCrossTheBottomMarginStartsTheNextPage)
{
    CPrivatePrint job;
    int linesOnFirstPage = 0;
    PrintDocument(
        job,
        [&]
        {
            const int slot = PrepareFirstPage(job);
            // Bottom edge of the printable area: page height minus the 5-point margin.
            const int bottom = job.GetPageHeight() - UnitsOfPoints(5);
            for (int n = 1; job.GetPageNumber() < 2; ++n)
            {
                const int before = job.GetPrintPosition();
                const int lineHeight = job.GetPrintingDC().GetTextExtent("A").cy;
                // A line fits when the position, plus 1 point of spacing, plus the text height
                // stays at or above the bottom edge.
                const bool fits = before + UnitsOfPoints(1) + lineHeight <= bottom;
                ASSERT_EQ(job.PrintText(slot, "Line " + std::to_string(n), CPrivatePrint::AlignLeft, 0), 0);
                if (fits)
                {
                    EXPECT_EQ(job.GetPageNumber(), 1);
                    linesOnFirstPage = n;
                }
                else
                {
                    EXPECT_EQ(job.GetPageNumber(), 2);
                    // Drawn at the top margin of the new page.
                    EXPECT_EQ(job.GetPrintPosition(), UnitsOfPoints(5) + UnitsOfPoints(1) + lineHeight);
                }
                // This guard stops the loop should the page never change.
                ASSERT_LT(n, 1000);
            }
            // The page is closed by hand inside the body, and that is expected to return 1.
            EXPECT_EQ(job.GetPrintingDC().EndPage(), 1);
        });
    // More than 10 lines on page 1 shows the break was caused by the margin and not by something
    // earlier.
    ASSERT_GT(linesOnFirstPage, 10);

    const auto info = PdfInfo(ReadPdf());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 2);
    const auto text = PdfText(ReadPdf());
    ASSERT_TRUE(text);
    // pdftotext separates pages with form feeds.
    const std::vector<std::string> pages = Split(*text, '\f');
    ASSERT_GE(pages.size(), 2u);
    const std::string last = "Line " + std::to_string(linesOnFirstPage);
    const std::string moved = "Line " + std::to_string(linesOnFirstPage + 1);
    EXPECT_NE(pages[0].find(last + "\n"), std::string::npos) << pages[0];
    EXPECT_EQ(pages[0].find(moved), std::string::npos);
    EXPECT_NE(pages[1].find(moved), std::string::npos) << pages[1];
}

TEST_F(PrivatePrintTest, PaperIsAppliedToTheJob)
{
    struct Case
    {
        WORD paper;
        double width;
        double height;
    };
    // Sizes rounded to whole points: A4 595 by 842, Letter 612 by 792.
    for (const Case& c : {Case{DMPAPER_A4, 595, 842}, Case{DMPAPER_LETTER, 612, 792}})
    {
        SCOPED_TRACE(c.paper);
        CPrivatePrint job;
        PrintDocument(
            job,
            [&]
            {
                const int slot = PrepareFirstPage(job);
                EXPECT_EQ(job.PrintText(slot, "Paper", CPrivatePrint::AlignLeft, 0), 0);
                // Too late once the document runs.
                EXPECT_FALSE(job.SetPaperSize(DMPAPER_A4));
            },
            c.paper);
        const auto info = PdfInfo(ReadPdf());
        ASSERT_TRUE(info);
        ASSERT_EQ(info->pageSizes.size(), 1u);
        EXPECT_NEAR(info->pageSizes[0].width, c.width, 1.0);
        EXPECT_NEAR(info->pageSizes[0].height, c.height, 1.0);
    }
}

TEST_F(PrivatePrintTest, FontSlots)
{
    CPrivatePrint job;
    ASSERT_EQ(job.SelectPrinter("Lab printer", PdfPath().c_str()), 0);
    // Selecting a variant needs a slot that has been created.
    EXPECT_FALSE(job.SelectFontVariant(0, 0)) << "no slot made yet";
    for (int slot = 0; slot < CPrivatePrint::FontSlotCount; ++slot)
        EXPECT_EQ(job.CreateFontSet("DejaVu Sans", 8, 12), slot);
    // Once every slot is taken, creating another font set gives -1.
    EXPECT_EQ(job.CreateFontSet("DejaVu Sans", 8, 12), -1);

    for (int variant = 0; variant < CPrivatePrint::FontVariantCount; ++variant)
        EXPECT_TRUE(job.SelectFontVariant(9, variant));
    struct Case
    {
        int slot;
        int variant;
    };
    // Slots below 0 or from 10 up are refused, and so are variants below 0 or from 4 up.
    for (const Case& c : {Case{-1, 0}, Case{10, 0}, Case{0, 4}, Case{0, -1}})
        EXPECT_FALSE(job.SelectFontVariant(c.slot, c.variant)) << c.slot << "/" << c.variant;

    // Variants differ in size and weight.
    ASSERT_TRUE(job.SelectFontVariant(0, 0));
    const CSize normal = job.GetPrintingDC().GetTextExtent("Wide text");
    ASSERT_TRUE(job.SelectFontVariant(0, 1));
    const CSize bold = job.GetPrintingDC().GetTextExtent("Wide text");
    ASSERT_TRUE(job.SelectFontVariant(0, 2));
    const CSize large = job.GetPrintingDC().GetTextExtent("Wide text");
    // Variant 1 must be wider than variant 0 at the same height.
    EXPECT_GT(bold.cx, normal.cx);
    EXPECT_EQ(bold.cy, normal.cy);
    // Variant 2 must be taller than variant 0.
    EXPECT_GT(large.cy, normal.cy);
}

// Every refusal has its code and leaves an error in the log that names the code.
TEST_F(PrivatePrintTest, FailuresGiveTheirCodesAndAreLogged)
{
    RecordingLogSink sink;
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    const CImage image(pixels);
    CallbackRun nothing([] { return 0; });

    struct Case
    {
        const char* what;
        std::function<int(CPrivatePrint&)> step;
        int code;
    };
    // Codes by cause: 11 for the print dialog off the user-interface thread, 9 for a second
    // printer, 14 for a missing printer or document, 8 for a missing page, 15 for a bad slot, and
    // 4 for an empty image.
    const std::vector<Case> cases = {
        {"print dialog off the user-interface thread",
         [](CPrivatePrint& job)
         {
             int code = -1;
             // Passing nullptr as the printer asks for the dialog. Running it on another thread is
             // what must be refused.
             std::thread other([&] { code = job.SelectPrinter(nullptr); });
             other.join();
             return code;
         },
         11},
        {"second printer in one job",
         [&](CPrivatePrint& job)
         {
             job.SelectPrinter("Lab printer", PdfPath().c_str());
             return job.SelectPrinter("Lab printer", PdfPath().c_str());
         },
         9},
        {"document without printer", [&](CPrivatePrint& job) { return job.StartPrinting(nothing); }, 14},
        {"page without document",
         [&](CPrivatePrint& job)
         {
             job.SelectPrinter("Lab printer", PdfPath().c_str());
             return job.BeginPage();
         },
         8},
        {"text without document",
         [&](CPrivatePrint& job)
         {
             job.SelectPrinter("Lab printer", PdfPath().c_str());
             return job.PrintText(job.CreateFontSet("DejaVu Sans", 8, 12), "x", 2, 0);
         },
         14},
        // A printer's name from the profile may be megabytes: the code and the cause after it stay.
        {"text without document, on a printer of two megabytes' name",
         [&](CPrivatePrint& job)
         {
             // The log line must keep its code even though the name alone is far longer than
             // MaxLoggedLineLength.
             job.SelectPrinter(("Front desk " + std::string(2 * 1024 * 1024, 'x')).c_str(),
                               PdfPath().c_str());
             return job.PrintText(job.CreateFontSet("DejaVu Sans", 8, 12), "x", 2, 0);
         },
         14},
        {"bitmap without document",
         [&](CPrivatePrint& job)
         {
             job.SelectPrinter("Lab printer", PdfPath().c_str());
             return job.PrintBitmap(image, 1);
         },
         14},
        {"text without page",
         [&](CPrivatePrint& job)
         { return InDocument(job, false, [&] { return job.PrintText(0, "x", 2, 0); }); },
         8},
        {"bitmap without page",
         [&](CPrivatePrint& job)
         { return InDocument(job, false, [&] { return job.PrintBitmap(image, 1); }); },
         8},
        {"font slot out of range",
         [&](CPrivatePrint& job)
         { return InDocument(job, true, [&] { return job.PrintText(10, "x", 2, 0); }); },
         15},
        {"bitmap without pixels",
         [&](CPrivatePrint& job)
         { return InDocument(job, true, [&] { return job.PrintBitmap(CImage(), 1); }); },
         4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Counting entries before the step lets each case be checked for exactly one new entry.
        const std::size_t before = sink.Entries().size();
        {
            // The job lives in its own scope, so its destructor runs before the entries are
            // counted and must add no entry of its own.
            CPrivatePrint job;
            EXPECT_EQ(c.step(job), c.code);
        }
        const std::vector<RecordingLogSink::Entry> entries = sink.Entries();
        ASSERT_EQ(entries.size(), before + 1);
        EXPECT_EQ(entries.back().type, eLogError);
        // Every refusal is logged under the module "Printing".
        EXPECT_EQ(entries.back().module, "Printing");
        EXPECT_NE(entries.back().text.find("code " + std::to_string(c.code)), std::string::npos)
            << entries.back().text.substr(0, 200);
        EXPECT_LE(entries.back().text.size(), MaxLoggedLineLength);
    }
}

// The callback's answer does not decide the job's: a started document is a success.
TEST_F(PrivatePrintTest, StartPrintingRunsTheCallbackOnceWhateverItAnswers)
{
    CPrivatePrint job;
    ASSERT_EQ(job.SelectPrinter("Lab printer", PdfPath().c_str()), 0);
    int pageCode = -1;
    CallbackRun run(
        [&]
        {
            // After BeginPage the page size is known and portrait, with the height greater than
            // the width.
            pageCode = job.BeginPage();
            EXPECT_GT(job.GetPageWidth(), 0);
            EXPECT_GT(job.GetPageHeight(), job.GetPageWidth());
            // The callback answers -1, yet StartPrinting must still return 0 and the page must
            // reach the PDF.
            return -1;
        });
    EXPECT_EQ(job.StartPrinting(run), 0);
    EXPECT_EQ(run.Runs(), 1);
    EXPECT_EQ(pageCode, 0);
    EXPECT_GT(job.EndPrinting(), 0);
    const auto info = PdfInfo(ReadPdf());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 1);
}
} // namespace
