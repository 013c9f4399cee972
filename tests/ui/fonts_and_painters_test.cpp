/*
 * Checks three things: how instrument fonts take their face, character set and weight from the
 * language setting; how the shared font objects are rebuilt after a language change; and how the
 * colour painters fill, ramp and frame rectangles. LanguageGuard puts back the language each test
 * changes, so tests do not depend on the order they run in. PainterTest gives each test a fresh 40
 * x 300 white bitmap in a memory device context, and At reads pixels back from it.
 */
#include "foundation/SettingsCatalogue.h"
#include "tests/tools/UiTestFixture.h"
#include "texts/ReTexting.h"
#include "ui/ColorPainters.h"
#include "ui/InstrumentFont.h"

#include <QImage>
#include <gtest/gtest.h>

namespace
{
// Keeps the language setting from construction and writes it back on destruction. As a fixture
// member, it undoes every SetValue a test makes.
class LanguageGuard
{
public:
    LanguageGuard() : m_saved(LanguageSetting.Get()) {}
    ~LanguageGuard() { LanguageSetting.SetValue(m_saved); }

private:
    eInstrumentLanguage m_saved;
};

// A failed read counts as a non-fatal failure, so the caller goes on to compare fields.
LOGFONT LogFontOf(CFont& font)
{
    LOGFONT lf;
    EXPECT_TRUE(font.GetLogFont(&lf));
    return lf;
}

class InstrumentFonts : public UiTestFixture<>
{
protected:
    LanguageGuard guard;
};

TEST_F(InstrumentFonts, FaceCharacterSetAndWeightFollowTheLanguage)
{
    struct Case
    {
        eInstrumentLanguage language;
        const char* face;
        int charSet;
        int weight;
    };
    // Every case asks for weight 700. EN and DE keep it, while JP and CH get 400 and their own
    // character sets.
    for (const Case& c : {Case{EN, "Arial", 0, 700}, Case{DE, "Arial", 0, 700}, Case{JP, "tahoma", 128, 400},
                          Case{CH, "simsun", 134, 400}})
    {
        LanguageSetting.SetValue(c.language);
        CFont font;
        CreateInstrumentFont(font, 20, 700);
        const LOGFONT lf = LogFontOf(font);
        EXPECT_STREQ(lf.lfFaceName, c.face) << c.language;
        EXPECT_EQ(lf.lfCharSet, c.charSet) << c.language;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.language;
        EXPECT_EQ(lf.lfHeight, 20) << c.language;
        EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
        EXPECT_EQ(lf.lfPitchAndFamily, FF_SWISS | DEFAULT_PITCH);
    }
}

TEST_F(InstrumentFonts, TypesTakeTheirSizeAndAreMadeAgainAfterALanguageChange)
{
    LanguageSetting.SetValue(EN);
    // The font types are singletons. This reference is the object rebuilt below, so later reads
    // through it see the recreation.
    CInstrumentFont& itemFont = CValueFont::Instance();
    EXPECT_EQ(&itemFont, &CValueFont::Instance());
    EXPECT_EQ(LogFontOf(*itemFont.GetFont()).lfHeight, 20);
    EXPECT_EQ(LogFontOf(*itemFont.GetFont()).lfWeight, 700);
    EXPECT_EQ(LogFontOf(*CSmallButtonFont::Instance().GetFont()).lfHeight, 18);

    // The re-texting reaches the fonts through the collection.
    LanguageSetting.SetValue(JP);
    CFontRecreator* recreator = CurrentFontRecreator.load();
    ASSERT_EQ(recreator, static_cast<CFontRecreator*>(&CInstrumentFontCollection::Instance()));
    // RecreateAll is called by hand, and the same CInstrumentFont object then reports the new face
    // and weight.
    recreator->RecreateAll();
    EXPECT_STREQ(LogFontOf(*itemFont.GetFont()).lfFaceName, "tahoma");
    EXPECT_EQ(LogFontOf(*itemFont.GetFont()).lfWeight, 400);
    LanguageSetting.SetValue(EN);
    recreator->RecreateAll();
    EXPECT_STREQ(LogFontOf(*itemFont.GetFont()).lfFaceName, "Arial");
}

// Paints into a fresh white bitmap.
class PainterTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 40, 300));
        dc.SelectObject(&bitmap);
        RECT all{0, 0, 40, 300};
        dc.FillSolidRect(&all, RGB(255, 255, 255));
    }
    QRgb At(int x, int y) const { return bitmap.GetImage().pixel(x, y); }

    CDC dc;
    CBitmap bitmap;
};

TEST_F(PainterTest, ARampStepsRowByRowAndWrapsNothingWithinItsColours)
{
    // Ramps over 255 rows from black to white: row y gets trunc(255 x y / 255), so row 100 is 100
    // and row 254 stops just short of white.
    CColorRectGradient(0, RGB(0, 0, 0), RGB(255, 255, 255)).Paint(RECT{0, 0, 40, 255}, &dc);
    EXPECT_EQ(At(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(At(39, 100), qRgb(100, 100, 100));
    EXPECT_EQ(At(20, 254), qRgb(254, 254, 254)); // trunc(255 / 255 x 254)
    EXPECT_EQ(At(20, 255), qRgb(255, 255, 255)); // below the rectangle: untouched

    // Equal end colours give a flat fill. Sampling every 37th row at varying columns checks that
    // no row wraps or drifts.
    CColorRectGradient(0, RGB(247, 247, 247), RGB(247, 247, 247)).Paint(RECT{0, 0, 40, 300}, &dc);
    for (int y = 0; y < 300; y += 37)
        EXPECT_EQ(At(y % 40, y), qRgb(247, 247, 247)) << y;
}

TEST_F(PainterTest, DegenerateRectanglesAndNoDeviceContextPaintNothing)
{
    CColorRectGradient ramp(0, RGB(1, 2, 3), RGB(4, 5, 6));
    // Top equals bottom, so the height is zero. A null device context paints nothing either, so
    // row 10 stays white.
    ramp.Paint(RECT{0, 10, 40, 10}, &dc); // less than a pixel high
    ramp.Paint(RECT{0, 0, 40, 300}, nullptr);
    EXPECT_EQ(At(0, 10), qRgb(255, 255, 255));
    // Ellipses over a rectangle without width: the first ellipse only, and no endless rings.
    CColorRectGradient(1, RGB(0, 0, 255), RGB(255, 0, 0)).Paint(RECT{5, 5, 5, 50}, &dc);
    // The full square must still paint its centre after the zero-width ellipse call has returned.
    CColorRectGradient(1, RGB(0, 0, 255), RGB(255, 0, 0)).Paint(RECT{0, 0, 40, 40}, &dc);
    EXPECT_NE(At(20, 20), qRgb(255, 255, 255));
}

TEST_F(PainterTest, ABoundaryFramesWhatItsInnerPainterPaints)
{
    CColorRect inner(RGB(0, 255, 0));
    // A 3-pixel frame: rows and columns 0 to 2 and 37 to 39 are grey, and the inner painter fills
    // 3 to 36.
    CColorRectBoundary framed(RGB(192, 192, 192), &inner, 3);
    framed.Paint(RECT{0, 0, 40, 40}, &dc);
    EXPECT_EQ(At(0, 0), qRgb(192, 192, 192));
    EXPECT_EQ(At(2, 20), qRgb(192, 192, 192));
    EXPECT_EQ(At(3, 3), qRgb(0, 255, 0));
    EXPECT_EQ(At(36, 36), qRgb(0, 255, 0));
    EXPECT_EQ(At(37, 36), qRgb(192, 192, 192));
}
} // namespace
