// Text fields: wrapping by character count, line placement, backgrounds, commands travelling up.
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

TEST(TextBreaking, FollowsTheCharacterCount)
{
    struct Case
    {
        const char* name;
        std::string text;
        int maxChars;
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
        {"no wrapping without a limit", "abc def ghi", 0, {"abc def ghi"}},
        {"segments break each on their own", "abc def ghi\nxy", 8, {"abc def", "ghi", "xy"}},
        {"at most 30 lines", manyText, 8, many},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakTextIntoLines(c.text, c.maxChars), c.expected) << c.name;
}

TEST_F(FieldTest, SetTextWrapsByTheFontHeightAndTheWidth)
{
    CTextField field;
    // Without a window nothing is stored.
    EXPECT_EQ(field.SetText("abc def ghi", true), 0);
    EXPECT_EQ(field.GetText(), "");

    // 64 pixels at a font 20 high: 8 characters a line.
    ASSERT_TRUE(field.Create("", &parent, 10, RECT{0, 0, 64, 60}, &font, RGB(255, 255, 255), 0, 0, nullptr));
    EXPECT_EQ(field.SetText("abc def ghi", true), 2);
    EXPECT_EQ(field.GetLines().line[0], "abc def");
    EXPECT_EQ(field.SetText("abc def ghi", false), 1);
    // Moving re-breaks with wrapping, however the text was set.
    field.SetRect(RECT{0, 0, 64, 60});
    EXPECT_EQ(field.GetLineCount(), 2);
    EXPECT_EQ(field.GetLineHeight(), 30);
    EXPECT_EQ(field.GetFirstLineCentre(), 15);

    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "x\n";
    EXPECT_EQ(field.SetText(many, true), 30);

    // No font, or a font of negative height, never wraps.
    CFont negative;
    negative.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana");
    field.SetFont(&negative);
    EXPECT_EQ(field.SetText("abc def ghi", true), 1);
    field.SetFont(nullptr);
    EXPECT_EQ(field.SetText("abc def ghi", true), 1);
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
