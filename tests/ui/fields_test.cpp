// Text fields: lines broken by their drawn width, as many as fit, line placement, backgrounds, commands
// travelling up.
#include "platform/Printing.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "ui/Buttons.h"
#include "ui/Fields.h"
#include "ui/InstrumentFont.h"

#include <QImage>
#include <gtest/gtest.h>

#include <thread>

namespace
{
using Lines = std::vector<std::string>;

class FieldTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        ASSERT_TRUE(parent.Create(nullptr, "fields", 0, RECT{0, 0, 400, 300}, nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        font.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_SWISS, "Verdana");
    }

    // The field as shown, after every pending paint.
    static QImage Shot(CWnd& window)
    {
        ProcessPostedEvents();
        return window.GetWidget()->grab().toImage();
    }

    CCommandRecorder parent;
    CFont font;
};

TEST(TextBreaking, BreaksAtTheLastBlankBeforeWhichTheLineFits)
{
    struct Case
    {
        const char* name;
        std::string text;
        int maxChars; // a line fits below it; 0: any line fits
        Lines expected;
    };
    Lines many;
    std::string manyText;
    for (int i = 0; i < 35; ++i)
        manyText += std::to_string(i) + "\n";
    for (int i = 0; i < 30; ++i)
        many.push_back(std::to_string(i));
    const Case cases[] = {
        {"empty text: one empty line", "", 8, {""}},
        {"trailing line break: one more, empty, line", "word\n", 8, {"word", ""}},
        {"three short words at 8", "abc def ghi", 8, {"abc def", "ghi"}},
        {"no blanks stays one line", "abcdefghijklmnop", 8, {"abcdefghijklmnop"}},
        {"a long word stands alone", "ab abcdefghij cd", 8, {"ab", "abcdefghij", "cd"}},
        {"a further blank stays at the next line's start", "abcdefg  hi", 8, {"abcdefg", " hi"}},
        {"a blank that ends a line leaves no empty one", "abcdefgh ", 8, {"abcdefgh"}},
        {"no wrapping without a limit", "abc def ghi", 0, {"abc def ghi"}},
        {"segments break each on their own", "abc def ghi\nxy", 8, {"abc def", "ghi", "xy"}},
        {"no break at a blank before a hyphen", "abcdef - gh", 8, {"abcdef -", "gh"}},
        {"nor at one before a colon", "abcdef : gh", 8, {"abcdef :", "gh"}},
        {"a hyphen breaks only a word that is broken", "ab abcd-efghij", 8, {"ab", "abcd-efghij"}},
        {"at most 30 lines", manyText, 8, many},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakTextIntoLines(c.text, [&](const std::string& line)
                                     { return c.maxChars <= 0 || int(line.size()) < c.maxChars; }),
                  c.expected)
            << c.name;
}

// A word too wide goes on over further lines, each up to its last hyphen that fits, or else as much
// of it as fits; broken inside, each as much of it as fits. No line starts with a colon, a hyphen or
// a closing quote. Blanks still break first, and a word that fits is never broken.
TEST(TextBreaking, AWordTooWideGoesOnOverFurtherLinesWhenAsked)
{
    const struct
    {
        const char* name;
        std::string text;
        Lines afterHyphens;
        Lines inside; // none: as after hyphens
    } cases[] = {
        {"a long word", "ab abcdefghij cd", {"ab", "abcdefg", "hij cd"}, {}},
        {"a long last word", "ab abcdefghijklmnop", {"ab", "abcdefg", "hijklmn", "op"}, {}},
        {"a long first word", "abcdefghij", {"abcdefg", "hij"}, {}},
        {"words that fit are kept whole", "abc def ghi", {"abc def", "ghi"}, {}},
        {"after a hyphen",
         "ab abcd-efghij cd",
         {"ab", "abcd-", "efghij", "cd"},
         {"ab", "abcd-ef", "ghij cd"}},
        {"after the last hyphen that fits", "ab-cd-efghij", {"ab-cd-", "efghij"}, {"ab-cd-e", "fghij"}},
        {"never before a hyphen", "abcdefg-hij", {"abcdef", "g-hij"}, {}},
        {"never before a colon", "x \"abcde\": y", {"x", "\"abcd", "e\": y"}, {}},
        {"nor before the quote that closes", "x \"abcdef\" y", {"x", "\"abcde", "f\" y"}, {}},
        {"a quote that opens may start a line", "ab \"cdefghij\"", {"ab", "\"cdefgh", "ij\""}, {}},
        {"a hyphen that starts a word ends no piece", "-abcdefghij", {"-abcdef", "ghij"}, {}},
    };
    const auto fits = [](const std::string& line) { return line.size() < 8; };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BreakTextIntoLines(c.text, fits, eWideWord::BreaksAfterHyphens), c.afterHyphens) << c.name;
        EXPECT_EQ(BreakTextIntoLines(c.text, fits, eWideWord::BreaksInside),
                  c.inside.empty() ? c.afterHyphens : c.inside)
            << c.name;
    }
}

// The size of the text drawn in the font, as a field's buffer draws it.
CSize DrawnSize(CFont& font, const std::string& text)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, 1, 1);
    dc.SelectObject(&bitmap);
    dc.SelectObject(&font);
    return dc.GetTextExtent(text);
}

TEST_F(FieldTest, SetTextBreaksByTheDrawnWidthAndShowsWhatFitsTheHeight)
{
    CTextField field;
    // Without a window nothing is stored.
    EXPECT_EQ(field.SetText("abc def ghi", true), 0);
    EXPECT_EQ(field.GetText(), "");

    // A negative height asks for a character height: no character count holds the lines back.
    CFont measured;
    measured.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana");
    const int pair = DrawnSize(measured, "abc def").cx;
    const int cell = DrawnSize(measured, "").cy;
    ASSERT_GT(cell, 0);
    struct Case
    {
        const char* name;
        std::string text;
        bool wrap;
        int width;
        int height;
        Lines shown;
        int wrapped;
    };
    const Case cases[] = {
        {"two words fit their drawn width", "abc def abc", true, pair, 10 * cell, {"abc def", "abc"}, 2},
        {"a pixel less breaks after each",
         "abc def abc",
         true,
         pair - 1,
         10 * cell,
         {"abc", "def", "abc"},
         3},
        {"without wrapping one line", "abc def abc", false, pair - 1, 10 * cell, {"abc def abc"}, 1},
        {"as many lines as fit the height, the last marked",
         "a\nb\nc\nd",
         true,
         pair,
         3 * cell - 1,
         {"a", "b..."},
         4},
        {"a field lower than a line shows one", "a\nb", true, pair, cell / 2, {"a..."}, 2},
        {"empty lines left out need no mark", "a\n\n", true, pair, cell, {"a"}, 3},
    };
    ASSERT_TRUE(
        field.Create("", &parent, 10, RECT{0, 0, 10, 10}, &measured, RGB(255, 255, 255), 0, 0, nullptr));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        field.SetRect(RECT{0, 0, c.width, c.height});
        EXPECT_EQ(field.SetText(c.text, c.wrap), c.wrapped);
        EXPECT_EQ(field.GetWrappedLineCount(), c.wrapped);
        const CTextField::CTextFieldText lines = field.GetLines();
        EXPECT_EQ(Lines(lines.line.begin(), lines.line.begin() + lines.lineCount), c.shown);
        EXPECT_EQ(field.GetLineCount(), int(c.shown.size()));
        // The field's height spread over the lines shown.
        EXPECT_EQ(field.GetLineHeight(), c.height / int(c.shown.size()));
        EXPECT_EQ(field.GetFirstLineCentre(), field.GetLineHeight() / 2);
    }
    // Moving breaks the text again, with wrapping, however it was set.
    field.SetRect(RECT{0, 0, pair - 1, 10 * cell});
    EXPECT_EQ(field.GetLineCount(), 3);

    // A font asked for by its cell height keeps the lines as short as they have always been: a
    // character count from the height, 64 x 2.5 / 20 = 8, where the drawn width would hold more.
    ASSERT_LE(DrawnSize(font, "iii lll iii").cx, 64);
    field.SetFont(&font);
    field.SetRect(RECT{0, 0, 64, 60});
    EXPECT_EQ(field.SetText("iii lll iii", true), 2);
    EXPECT_EQ(field.GetLines().line[0], "iii lll");

    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "x\n";
    EXPECT_EQ(field.SetText(many, true), CTextField::MaxLines);
}

// A field that breaks words shows a name wider than its lines broken after its hyphens where it has
// the lines for that, broken inside its words where it has fewer, and cut in its middle only where
// even so it does not fit. The lines it counts are those after its hyphens, the height it may get.
TEST_F(FieldTest, AWideNameBreaksInsideItsWordsBeforeItIsCut)
{
    CFont mono;
    mono.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans Mono");
    const int cell = DrawnSize(mono, "").cy;
    ASSERT_GT(cell, 0);
    // Eight letters a line inside the margins a broken word keeps.
    const int width = DrawnSize(mono, "ab-cdefg").cx + 2 * (cell / 4);
    ASSERT_GT(DrawnSize(mono, "ab-cdefgh").cx, DrawnSize(mono, "ab-cdefg").cx);
    const std::string name = "ab-cdefghijklmno";
    const struct
    {
        int lines;
        Lines shown;
    } cases[] = {
        {3, {"ab-", "cdefghij", "klmno"}},
        {2, {"ab-cdefg", "hijklmno"}},
        {1, {"ab-...no"}},
    };
    CTextField field;
    ASSERT_TRUE(field.Create("", &parent, 15, RECT{0, 0, 10, 10}, &mono, RGB(255, 255, 255), 0, 0, nullptr));
    field.SetBreakWords(true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        field.SetRect(RECT{0, 0, width, c.lines * cell});
        EXPECT_EQ(field.SetText(name, 0, name.size()), 3);
        const CTextField::CTextFieldText lines = field.GetLines();
        EXPECT_EQ(Lines(lines.line.begin(), lines.line.begin() + lines.lineCount), c.shown);
        EXPECT_EQ(field.GetWrappedLineCount(), 3);
        SaveShot(Shot(field), "field-wide-name-" + std::to_string(c.lines) + "-lines");
    }
}

// Dark pixels of an image, by row and column.
struct Ink
{
    int top = -1;
    int bottom = -1;
    long sumX = 0;
    long count = 0;
};
Ink InkIn(const QImage& image, int fromY, int toY)
{
    Ink ink;
    for (int y = fromY; y < toY; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
            {
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
                ink.sumX += x;
                ++ink.count;
            }
    return ink;
}

TEST_F(FieldTest, TwoLineCaptionsSitInTheMiddleOfTheirBands)
{
    CTextField field;
    CFont* type0 = CButtonFont::Instance().GetFont();
    ASSERT_TRUE(
        field.Create("", &parent, 11, RECT{20, 20, 181, 84}, type0, RGB(255, 255, 255), 0, 0, nullptr));
    ASSERT_EQ(field.SetText("Print selected", true), 2); // 161 x 2.5 / 30: 13 characters a line
    const QImage image = Shot(field);
    ASSERT_EQ(image.size(), QSize(161, 64));
    SaveShot(image, "field-two-line-caption");
    const Ink upper = InkIn(image, 0, 32);
    const Ink lower = InkIn(image, 32, 64);
    ASSERT_GT(upper.count, 0);
    ASSERT_GT(lower.count, 0);
    // Each line in its own band of 32 rows, about centred on it, and centred across.
    EXPECT_NEAR((upper.top + upper.bottom) / 2.0, 16, 6);
    EXPECT_NEAR((lower.top + lower.bottom) / 2.0, 48, 6);
    EXPECT_NEAR(double(upper.sumX) / upper.count, 80, 8);
    EXPECT_NEAR(double(lower.sumX) / lower.count, 80, 8);

    // A single word with a line feed sits in the upper half.
    field.SetText("Done\n", true);
    const QImage single = Shot(field);
    EXPECT_GT(InkIn(single, 0, 32).count, 0);
    EXPECT_EQ(InkIn(single, 32, 64).count, 0);

    // Alignment moves the lines only at the next SetText.
    field.SetAlignment(1);
    EXPECT_NEAR(double(InkIn(Shot(field), 0, 32).sumX) / InkIn(Shot(field), 0, 32).count, 80, 8);
    field.SetText("Done", true);
    EXPECT_LT(double(InkIn(Shot(field), 0, 64).sumX) / InkIn(Shot(field), 0, 64).count, 50);
}

// Paints a solid colour: stands for the view's buffer under a field.
class CSolidBackground : public CBackGroundPainter
{
public:
    void Blit(int /*x*/, int /*y*/, int cx, int cy, CDC* target) override
    {
        RECT r{0, 0, cx, cy};
        target->FillSolidRect(&r, RGB(10, 200, 30));
        ++calls;
    }
    int calls = 0;
};

TEST_F(FieldTest, TheBackgroundComesFromThePainterOrIsSolid)
{
    CSolidBackground under;
    CTextField transparent;
    ASSERT_TRUE(transparent.Create("", &parent, 12, RECT{0, 0, 50, 40}, nullptr, 0, 0, 0, &under));
    EXPECT_EQ(Shot(transparent).pixel(25, 20), qRgb(10, 200, 30));

    CTextField solid;
    ASSERT_TRUE(solid.Create("", &parent, 13, RECT{60, 0, 110, 40}, nullptr, RGB(200, 0, 0), 0, 0, nullptr));
    EXPECT_EQ(Shot(solid).pixel(25, 20), qRgb(200, 0, 0));

    // A field inside a field takes the outer field's buffer as its background.
    CTextField inner;
    ASSERT_TRUE(inner.Create("", &solid, 14, RECT{10, 10, 30, 30}, nullptr, 0, 0, 0, &solid));
    EXPECT_EQ(Shot(inner).pixel(5, 5), qRgb(200, 0, 0));
    solid.SetColours(RGB(0, 0, 250), 0);
    Shot(solid);
    EXPECT_EQ(Shot(inner).pixel(5, 5), qRgb(0, 0, 250));
}

TEST_F(FieldTest, CommandsTravelUpOneLevelPerPostedMessage)
{
    CTextField panel;
    ASSERT_TRUE(panel.Create("", &parent, 20, RECT{0, 0, 200, 100}, nullptr, 0, 0, 0, nullptr));
    CFieldBtnBase<CTextField> button;
    ASSERT_TRUE(button.Create("Go", &panel, 21, RECT{10, 10, 60, 40}, &font, 0, 0, 0, nullptr));
    Click(button.GetWidget(), {5, 5});
    EXPECT_TRUE(parent.commands.empty()); // posted, not sent
    ASSERT_TRUE(ProcessEventsUntil([&] { return !parent.commands.empty(); }));
    EXPECT_EQ(parent.commands, std::vector<WPARAM>{21});

    // A field without a parent to pass it on to handles the command as a window does.
    CTextField loose;
    EXPECT_FALSE(loose.ForwardCommand(5, 0));
}

TEST_F(FieldTest, TheTextCanBeReadOnAnotherThreadWhileItIsSet)
{
    CTextField field;
    ASSERT_TRUE(field.Create("start", &parent, 30, RECT{0, 0, 100, 30}, &font, 0, 0, 0, nullptr));
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            while (!done)
            {
                const std::string text = field.GetText();
                ASSERT_TRUE(text == "start" || text.rfind("text ", 0) == 0) << text;
            }
        });
    for (int i = 0; i < 2000; ++i)
        field.SetText("text " + std::to_string(i));
    done = true;
    reader.join();
}
} // namespace
