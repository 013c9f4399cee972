// Printer scripts printed to PDF files and read back: the order and place of the items, the
// fonts and sizes of each layout, page breaks, the paper, logos and the known printer models.
#include "print/PrinterScript.h"

#include "foundation/LoggedText.h"
#include "foundation/SettingsCollection.h"
#include "platform/Printing.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/RecordingLogSink.h"

#include "tests/tools/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace
{
// One word as pdftotext reports it with -bbox: the page is counted from the page tags met so far,
// and the box is in points with y growing down from the top of the page. The top and bottom margin
// checks below depend on that direction.
struct Word
{
    int page = 0;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    std::string text;
};

// Runs a shell command through popen and returns everything it wrote to standard output. A pipe
// that cannot be opened gives an empty string, the same as a command that printed nothing, and
// pclose's exit status is dropped. Callers therefore notice a missing tool only when their own
// assertions on the output fail.
std::string RunTool(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0, which happens at the end of the output or
    // on a read error.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// Every word of the PDF with its box in points, pages counted from 1.
std::vector<Word> WordBoxes(const std::string& path)
{
    // Standard error is sent to /dev/null so that only the bounding-box markup reaches the string.
    const std::string xml = RunTool("pdftotext -bbox '" + path + "' - 2>/dev/null");
    std::vector<Word> words;
    int page = 0;
    // Parsing goes line by line, so it relies on pdftotext writing each page tag and each word tag
    // on a line of its own.
    const std::regex pageTag("<page ");
    // Coordinates are matched as digits and dots only, so a coordinate with a sign or an exponent
    // makes its word drop out. The word text is taken up to the next '<', and any entity in it
    // stays as written.
    const std::regex wordTag(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::size_t start = 0;
    while (start < xml.size())
    {
        std::size_t end = xml.find('\n', start);
        // A last line without a newline still counts: it runs to the end of the string.
        if (end == std::string::npos)
            end = xml.size();
        const std::string line = xml.substr(start, end - start);
        std::smatch match;
        // The page tag is tested first, so a line holding both a page tag and a word would only
        // advance the page.
        if (std::regex_search(line, pageTag))
            ++page;
        else if (std::regex_search(line, match, wordTag))
            words.push_back({page, std::stod(match[1]), std::stod(match[2]), std::stod(match[3]),
                             std::stod(match[4]), match[5]});
        // After the last line, end + 1 passes the size of the string and the loop stops.
        start = end + 1;
    }
    return words;
}

// Returns the first word whose text matches exactly, in document order, or nullptr. The pointer
// points into the vector and is only good while that vector lives and is left unchanged.
const Word* FindWord(const std::vector<Word>& words, const std::string& text)
{
    for (const Word& word : words)
    {
        if (word.text == text)
            return &word;
    }
    return nullptr;
}

// Each test gets its own temporary folder, and TearDown removes it together with every PDF written
// into it. Because SetUp uses ASSERT, a failing GUI setup or folder creation ends the test before
// its body runs.
class PrinterScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        m_folder = MakeTemporaryFolder("scribent-script-");
        ASSERT_FALSE(m_folder.empty());
    }

    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string PdfPath(const std::string& name = "script.pdf") const { return (m_folder / name).string(); }

    // Returns the file's raw bytes, or an empty string when the file does not exist.
    std::string ReadPdf(const std::string& name = "script.pdf") const
    {
        std::ifstream file(PdfPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Every print in these tests goes to the printer name "Lab printer" with the PDF in the test
    // folder as its output. The result is PrintScript's success flag.
    bool Print(CPrinterScript& script, int layout, bool letter = false,
               const std::string& name = "script.pdf")
    {
        return PrintScript(script, letter, "Lab printer", layout, PdfPath(name).c_str());
    }

    std::filesystem::path m_folder;
};

// The point positions of the page: margin 5, label indent, value indent.
struct LayoutCase
{
    int layout;
    // Expected left edge of headers, lines and labels, in points.
    double labelX;
    // Expected left edge of values, including those whose label is empty, in points.
    double valueX;
    // Font size of ordinary items.
    double size1;
    // Font size of the header. The ratio of the two sizes is what the heights of the word boxes
    // are checked against.
    double size2;
};

TEST_F(PrinterScriptTest, ItemsPrintInOrderAtTheirIndentsAndSizes)
{
    // The same script is printed in both layouts, and only the expected numbers differ between the
    // cases.
    for (const LayoutCase& c :
         {LayoutCase{LAYOUT_A4, 75, 225, 14, 18}, LayoutCase{LAYOUT_RECEIPT, 5, 75, 8, 12}})
    {
        SCOPED_TRACE(c.layout);
        CPrinterScript script;
        script.AddHeader("Headword");
        script.AddAddr("Addrword");
        script.AddLine("Lineword");
        // The items are handed over as raw new pointers and are not deleted anywhere in the test.
        script.AddItem(new CPrinterOutPutColums2("Labelword", "Valueword"));
        // A row with an empty label must still place its value at the value indent, on a row of
        // its own.
        script.AddItem(new CPrinterOutPutColums2("", "Loneword"));
        script.AddLine("Lastword");
        ASSERT_TRUE(Print(script, c.layout));

        const auto text = PdfText(ReadPdf());
        ASSERT_TRUE(text);
        // Each search starts where the previous word was found, so the words must appear in this
        // order in the extracted text.
        std::size_t at = 0;
        for (const char* word :
             {"Headword", "Addrword", "Lineword", "Labelword", "Valueword", "Loneword", "Lastword"})
        {
            const std::size_t found = text->find(word, at);
            ASSERT_NE(found, std::string::npos) << word << " out of order in\n" << *text;
            at = found;
        }

        const auto words = WordBoxes(PdfPath());
        const Word* head = FindWord(words, "Headword");
        const Word* addr = FindWord(words, "Addrword");
        const Word* line = FindWord(words, "Lineword");
        const Word* label = FindWord(words, "Labelword");
        const Word* value = FindWord(words, "Valueword");
        const Word* lone = FindWord(words, "Loneword");
        const Word* last = FindWord(words, "Lastword");
        ASSERT_TRUE(head && addr && line && label && value && lone && last);

        // A tolerance of 1.5 points on each left edge.
        EXPECT_NEAR(head->xMin, c.labelX, 1.5);
        EXPECT_NEAR(line->xMin, c.labelX, 1.5);
        EXPECT_NEAR(label->xMin, c.labelX, 1.5);
        EXPECT_NEAR(value->xMin, c.valueX, 1.5);
        EXPECT_NEAR(lone->xMin, c.valueX, 1.5);
        // The value shares the label's line; an empty label still keeps its row.
        EXPECT_NEAR(value->yMin, label->yMin, 1.0);
        // Each of these rows must begin below the bottom of the previous one, with 0.5 points of
        // slack, so rows never overlap.
        EXPECT_GT(lone->yMin, value->yMax - 0.5);
        EXPECT_GT(last->yMin, lone->yMax - 0.5);

        const auto info = PdfInfo(ReadPdf());
        ASSERT_TRUE(info && info->pages == 1);
        const double pageWidth = info->pageSizes[0].width;
        // The address must be centred, that is, the middle of its box within 6 points of the
        // page's middle. For the A4 width of 595.3 points that middle is about 297.6.
        EXPECT_NEAR((addr->xMin + addr->xMax) / 2, pageWidth / 2, 6.0);

        // Header size 2, the rest size 1: word boxes scale with the font size.
        const double headHeight = head->yMax - head->yMin;
        const double lineHeight = line->yMax - line->yMin;
        // On A4 the ratio 18/14 comes to about 1.286, and on the receipt 12/8 gives 1.5, each
        // within 0.05.
        EXPECT_NEAR(headHeight / lineHeight, c.size2 / c.size1, 0.05);
        // The box of a plain line must be taller than its font size but shorter than 1.5 times it:
        // between 14 and 21 points on A4, between 8 and 12 on the receipt.
        EXPECT_GT(lineHeight, c.size1);
        EXPECT_LT(lineHeight, c.size1 * 1.5);
    }
}

// The layout's face (as fontconfig resolves it) in its normal and bold weights.
TEST_F(PrinterScriptTest, EachLayoutPrintsInItsOwnFace)
{
    struct FaceCase
    {
        int layout;
        const char* face;
    };
    for (const FaceCase& c : {FaceCase{LAYOUT_A4, "Verdana"}, FaceCase{LAYOUT_RECEIPT, "Arial"}})
    {
        SCOPED_TRACE(c.face);
        // fc-match gives the family that fontconfig actually substitutes for the requested face.
        // The blanks are removed because font names in a PDF are written without blanks, and
        // pdffonts shows them in that form.
        std::string family = RunTool(std::string("fc-match -f '%{family[0]}' ") + c.face);
        family.erase(std::remove(family.begin(), family.end(), ' '), family.end());
        // Empty output means fc-match is missing or resolved nothing, and then the comparisons
        // below would prove nothing.
        ASSERT_FALSE(family.empty());

        CPrinterScript script;
        script.AddHeader("Bold");
        script.AddLine("Plain");
        ASSERT_TRUE(Print(script, c.layout));
        const std::string fonts = RunTool("pdffonts '" + PdfPath() + "' 2>/dev/null");
        EXPECT_NE(fonts.find(family), std::string::npos) << fonts;
        // The header is printed in the bold face.
        EXPECT_TRUE(std::regex_search(fonts, std::regex(family + "-Bold"))) << fonts;
        // The plain line's face must appear with no suffix, with -Book or with -Regular, and then
        // whitespace. A "-Bold" entry cannot satisfy this pattern because a hyphen, not
        // whitespace, follows the family name.
        EXPECT_TRUE(std::regex_search(fonts, std::regex(family + "(-Book|-Regular)?\\s"))) << fonts;
    }
}

TEST_F(PrinterScriptTest, LongScriptsBreakPagesAtTheBottomMargin)
{
    CPrinterScript script;
    // 130 lines of size 1 do not fit on two A4 pages, so at least two page breaks must happen.
    constexpr int lines = 130;
    for (int i = 0; i < lines; ++i)
        script.AddLine("Line" + std::to_string(1000 + i));
    ASSERT_TRUE(Print(script, LAYOUT_A4));

    const auto info = PdfInfo(ReadPdf());
    ASSERT_TRUE(info);
    EXPECT_GE(info->pages, 3);
    const auto words = WordBoxes(PdfPath());
    // Exactly one box per line shows that no line was dropped or split.
    ASSERT_EQ(words.size(), static_cast<std::size_t>(lines));
    int page = 1;
    for (int i = 0; i < lines; ++i)
    {
        const Word& word = words[static_cast<std::size_t>(i)];
        EXPECT_EQ(word.text, "Line" + std::to_string(1000 + i));
        // No word's bottom may pass the 5-point bottom margin, with 0.5 points of slack. The first
        // page's height is used for every page.
        EXPECT_LT(word.yMax, info->pageSizes[0].height - 5 + 0.5) << word.text;
        if (word.page != page)
        {
            // A new page starts at the top margin.
            EXPECT_EQ(word.page, page + 1);
            // The first word of each new page must lie within 3 points below the 5-point top
            // margin.
            EXPECT_LT(word.yMin, 5 + 3.0) << word.text;
            page = word.page;
        }
    }
    // The last page that received a word must be the final page, so no empty page is left at the
    // end.
    EXPECT_EQ(page, info->pages);
}

TEST_F(PrinterScriptTest, EmptyScriptStillPrintsOnePage)
{
    CPrinterScript script;
    ASSERT_TRUE(Print(script, LAYOUT_RECEIPT));
    const auto info = PdfInfo(ReadPdf());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 1);
}

// A4 pages get A4 or Letter; the receipt layout leaves the paper alone whatever the flag.
TEST_F(PrinterScriptTest, PaperFollowsTheLayoutAndTheLetterFlag)
{
    CPrinterScript script;
    script.AddLine("Paper");
    // One script object is printed four times, so printing must leave it usable.
    ASSERT_TRUE(Print(script, LAYOUT_A4, false, "a4.pdf"));
    ASSERT_TRUE(Print(script, LAYOUT_A4, true, "letter.pdf"));
    ASSERT_TRUE(Print(script, LAYOUT_RECEIPT, false, "receipt.pdf"));
    ASSERT_TRUE(Print(script, LAYOUT_RECEIPT, true, "receipt-letter.pdf"));

    const auto a4 = PdfInfo(ReadPdf("a4.pdf"));
    const auto letter = PdfInfo(ReadPdf("letter.pdf"));
    const auto receipt = PdfInfo(ReadPdf("receipt.pdf"));
    const auto receiptLetter = PdfInfo(ReadPdf("receipt-letter.pdf"));
    ASSERT_TRUE(a4 && letter && receipt && receiptLetter);
    // A4 is 210 by 297 millimetres, which at 72 points per inch is 595.3 by 841.9 points.
    EXPECT_NEAR(a4->pageSizes[0].width, 595.3, 1.0);
    EXPECT_NEAR(a4->pageSizes[0].height, 841.9, 1.0);
    // Letter is 8.5 by 11 inches, which is 612 by 792 points.
    EXPECT_NEAR(letter->pageSizes[0].width, 612, 1.0);
    EXPECT_NEAR(letter->pageSizes[0].height, 792, 1.0);
    // On the receipt layout the letter flag changes neither dimension beyond 0.1 points.
    EXPECT_NEAR(receiptLetter->pageSizes[0].width, receipt->pageSizes[0].width, 0.1);
    EXPECT_NEAR(receiptLetter->pageSizes[0].height, receipt->pageSizes[0].height, 0.1);
}

// The logo is layout value 7 wide and keeps its proportions, height truncated to whole points;
// measured by how far it pushes the next line down.
TEST_F(PrinterScriptTest, LogoHeightFollowsTheLayoutWidth)
{
    struct LogoCase
    {
        int layout;
        int width;
        int height;
        double printedHeight;
    };
    // On A4 a width of 180 points fits both rows: 180×100/400 = 45 and 180×200/300 = 120. On the
    // receipt, 37 is a quotient with its fraction cut off, for example 37.5 cut to 37.
    for (const LogoCase& c : {LogoCase{LAYOUT_A4, 400, 100, 45}, LogoCase{LAYOUT_RECEIPT, 400, 100, 37},
                              LogoCase{LAYOUT_A4, 300, 200, 120}})
    {
        SCOPED_TRACE(std::to_string(c.layout) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        QImage pixels(c.width, c.height, QImage::Format_RGB32);
        pixels.fill(Qt::black);
        // The logo is passed by pointer, so it must outlive the Print call that draws it.
        const CImage logo(pixels);

        CPrinterScript plain;
        plain.AddLine("After");
        // The same line is printed without a logo in the same layout, so the difference in y
        // leaves only the logo's share.
        ASSERT_TRUE(Print(plain, c.layout, false, "plain.pdf"));
        CPrinterScript withLogo;
        withLogo.AddItem(new CPrinterOutPutLogo(&logo, CPrivatePrint::AlignCenter));
        withLogo.AddLine("After");
        ASSERT_TRUE(Print(withLogo, c.layout, false, "logo.pdf"));

        const auto plainWords = WordBoxes(PdfPath("plain.pdf"));
        const auto logoWords = WordBoxes(PdfPath("logo.pdf"));
        const Word* before = FindWord(plainWords, "After");
        const Word* after = FindWord(logoWords, "After");
        ASSERT_TRUE(before && after);
        EXPECT_NEAR(after->yMin - before->yMin, c.printedHeight, 0.2);
        // The logo must also be present in the PDF as an image, not only as a gap between lines.
        EXPECT_NE(RunTool("pdfimages -list '" + PdfPath("logo.pdf") + "' 2>/dev/null").find("image"),
                  std::string::npos);
    }
}

// A logo that could not be loaded is logged and left out; the rest of the page prints.
TEST_F(PrinterScriptTest, MissingLogoIsLoggedAndThePagePrints)
{
    RecordingLogSink sink;
    const CImage empty;
    CPrinterScript script;
    // A null pointer and an image without pixels are two separate failures, so two warnings that
    // mention "Logo" are expected.
    script.AddItem(new CPrinterOutPutLogo(nullptr, CPrivatePrint::AlignCenter));
    script.AddItem(new CPrinterOutPutLogo(&empty, CPrivatePrint::AlignCenter));
    script.AddLine("Survivor");
    ASSERT_TRUE(Print(script, LAYOUT_A4));

    const auto text = PdfText(ReadPdf());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Survivor"), std::string::npos);
    int warnings = 0;
    for (const auto& entry : sink.Entries())
        warnings += (entry.type == eLogWarning && entry.text.find("Logo") != std::string::npos) ? 1 : 0;
    EXPECT_EQ(warnings, 2);
}

// A job with all ten font slots used: the script gives -1 and draws nothing, and says so with the
// code after the printer's name, however long the name.
TEST_F(PrinterScriptTest, RunWithoutAFreeFontSlotGivesMinusOne)
{
    // Takes up every font slot of the job before running the script, so the script's own attempt
    // to create a font set has to fail. The result is kept in a member because StartPrinting does
    // not pass the callback's answer on.
    class FullSlotsRun : public CPrinterScriptInterface
    {
    public:
        FullSlotsRun(CPrivatePrint& job, CPrinterScript& script) : m_job(job), m_script(script) {}
        int Run() override
        {
            for (int i = 0; i < CPrivatePrint::FontSlotCount; ++i)
                m_job.CreateFontSet("DejaVu Sans", 8, 12);
            result = m_script.Run(m_job, PrinterLayouts[LAYOUT_A4]);
            return result;
        }
        int result = 0;

    private:
        CPrivatePrint& m_job;
        CPrinterScript& m_script;
    };

    // The second printer name is over two megabytes long. Its log line must still fit in
    // MaxLoggedLineLength and keep its ending with the code, so the shortening must fall on the
    // name and not on the tail.
    for (const std::string& printer :
         {std::string("Lab printer"), "Front desk " + std::string(2 * 1024 * 1024, 'x')})
    {
        SCOPED_TRACE(printer.size());
        RecordingLogSink sink;
        CPrinterScript script;
        script.AddLine("Never");
        CPrivatePrint job;
        ASSERT_EQ(job.SelectPrinter(printer.c_str(), PdfPath().c_str()), 0);
        FullSlotsRun run(job, script);
        // StartPrinting reports success even though the script inside it returned -1.
        ASSERT_EQ(job.StartPrinting(run), 0);
        EXPECT_EQ(run.result, -1);
        job.EndPrinting();
        const auto text = PdfText(ReadPdf());
        // Either no text can be read from the PDF, or the script's line is not in it.
        EXPECT_TRUE(!text || text->find("Never") == std::string::npos);
        bool logged = false;
        for (const auto& entry : sink.Entries())
        {
            // Every entry is checked against the length limit, not only the error entry.
            EXPECT_LE(entry.text.size(), MaxLoggedLineLength);
            logged =
                logged || (entry.type == eLogError && entry.text.ends_with(": no font slot left (code -1)"));
        }
        EXPECT_TRUE(logged);
    }
}

// The job fails and says why; telling it is left to the one who prints, who knows whether the
// printout waits and is tried again (a line a try would flood the log during an outage).
TEST_F(PrinterScriptTest, UnknownPrinterFailsWithItsReasonAndLogsNothing)
{
    RecordingLogSink sink;
    CPrinterScript script;
    script.AddLine("Nowhere");
    // Failing is enough here, and GetLastPrintError must then hold a reason.
    EXPECT_FALSE(PrintScript(script, false, "No such printer here", LAYOUT_A4));
    EXPECT_FALSE(GetLastPrintError().empty());
    // Entries of other kinds may appear, but none may be an error.
    for (const auto& entry : sink.Entries())
        EXPECT_NE(entry.type, eLogError) << entry.text;
}

// The model decides the layout: receipt models keep the paper and use the receipt face; a
// model of 8 or more is model 0's printer in the A4 layout.
TEST_F(PrinterScriptTest, PrinterModelsChooseTheirLayout)
{
    struct ModelCase
    {
        int model;
        bool a4Layout;
    };
    // The family used by the A4 layout, with its blanks removed as in the face test above.
    std::string a4Family = RunTool("fc-match -f '%{family[0]}' Verdana");
    a4Family.erase(std::remove(a4Family.begin(), a4Family.end(), ' '), a4Family.end());
    for (const ModelCase& c :
         {ModelCase{0, false}, ModelCase{2, true}, ModelCase{7, false}, ModelCase{9, true}})
    {
        SCOPED_TRACE(c.model);
        CPrinterScript script;
        script.AddLine("Model");
        // Every case sets the letter flag, so an A4-layout model must come out on a Letter page.
        ASSERT_TRUE(PrintScriptOnPrinterModel(script, true, c.model, PdfPath().c_str()));
        const auto info = PdfInfo(ReadPdf());
        ASSERT_TRUE(info);
        // A page within 1 point of 612 points wide counts as Letter.
        const bool letterPage = std::abs(info->pageSizes[0].width - 612) < 1.0;
        const std::string fonts = RunTool("pdffonts '" + PdfPath() + "' 2>/dev/null");
        const auto words = WordBoxes(PdfPath());
        const Word* word = FindWord(words, "Model");
        ASSERT_TRUE(word);
        if (c.a4Layout)
        {
            EXPECT_TRUE(letterPage);
            EXPECT_NE(fonts.find(a4Family), std::string::npos) << fonts;
            EXPECT_NEAR(word->xMin, 75, 1.5);
        }
        else
        {
            // For receipt models only the 5-point indent is checked.
            EXPECT_NEAR(word->xMin, 5, 1.5);
        }
    }
    EXPECT_EQ(GetPrinterModelNames()[0], "TPOS Part. cut (paral.)");
    EXPECT_EQ(GetPrinterModelLayout(9), LAYOUT_A4);
}

TEST(PrinterModels, NamesMatchExactlyIncludingCase)
{
    const auto& names = GetPrinterModelNames();
    struct MatchCase
    {
        const char* name;
        int model;
    };
    for (const MatchCase& c : {MatchCase{"hp deskjet 5600 series", 2}, MatchCase{"HP DESKJET 5600 SERIES", 8},
                               MatchCase{"Star TSP100 Cutter (TSP143)", 7}, MatchCase{"OKI B2400 ", 8},
                               MatchCase{"", 8}, MatchCase{"HP Officejet 6100", 5}})
    {
        // The third argument is what comes back when no name matches exactly. A name that differs
        // only in case, one with a trailing blank, and the empty string all give that 8.
        EXPECT_EQ(FindPrinterModel(c.name, names, 8), c.model) << c.name;
    }
}

// CUPS queue names cannot hold the models' blanks, so no queue of a private scheduler is a known
// model: the set stays empty however many printers there are.
class InstalledPrinterModelsTest : public PrivateCupsTest
{
};

TEST_F(InstalledPrinterModelsTest, QueuesThatNameNoModelAreNotReported)
{
    ASSERT_TRUE(Cups().AddQueue("hp_deskjet_5600_series")) << Cups().Error();
    ASSERT_TRUE(Cups().AddQueue("OKI_B2400")) << Cups().Error();
    // Queues named with underscores in place of the blanks still do not match any model name.
    EXPECT_TRUE(GetInstalledPrinterModels().empty());
}

TEST(PrinterSelectSetting, TextFormIsTheModelName)
{
    struct TextCase
    {
        const char* text;
        eInstrumentPrinter value;
        const char* stored;
    };
    // Only the exact enumerator name is taken. Lower case and blanks both fall back to the
    // default, and the stored text then names that default.
    for (const TextCase& c : {TextCase{"OKI_MONO_B2400", OKI_MONO_B2400, "OKI_MONO_B2400"},
                              TextCase{"STAR_TSP100_ECO", STAR_TSP100_ECO, "STAR_TSP100_ECO"},
                              TextCase{"oki_mono_b2400", AXIOHM_TPOS2100, "AXIOHM_TPOS2100"},
                              TextCase{"OKI B2400", AXIOHM_TPOS2100, "AXIOHM_TPOS2100"}})
    {
        // Start away from the default, so a text that matches nothing must reset it.
        PrinterSelectSetting.FromString("HP_DESKJET_6940");
        PrinterSelectSetting.FromString(c.text);
        EXPECT_EQ(PrinterSelectSetting.Get(), c.value) << c.text;
        EXPECT_EQ(PrinterSelectSetting.ToString(), c.stored) << c.text;
    }
    PrinterSelectSetting.ResetToDefault(0);
    // PrinterSelectSetting is global, so the test leaves it at its default for the tests that
    // follow.
    EXPECT_EQ(PrinterSelectSetting.Get(), AXIOHM_TPOS2100);

    bool registered = false;
    // The setting must be listed in the singleton collection under the key "PrinterSelect", with
    // the user origin.
    for (CInstrumentSettingsItemBase* item :
         CSingleton<CInstrumentSettingsCollection>::Instance()->GetMembers())
        registered =
            registered || (*item->GetKey() == "PrinterSelect" && item->GetOrigin() == SETTINGS_ORIGIN_USER);
    EXPECT_TRUE(registered);
}
} // namespace
