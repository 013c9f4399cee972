#pragma once
// The fonts of the views: one process-wide font per font type, whose face and character set
// follow the Language setting. Every font registers itself, so that all of them can be made
// again after a language change.
#include "foundation/Collections.h"
#include "platform/Gdi.h"
#include "texts/ReTexting.h"

class CInstrumentFont : public CCollectorsItem<CInstrumentFont>
{
public:
    CInstrumentFont(int height, int weight);
    ~CInstrumentFont() override;

    CFont* GetFont() { return &m_font; }
    // Makes the font again for the current language.
    void Recreate();

private:
    CFont m_font;
    const int m_height;
    const int m_weight;
};

class CInstrumentFontCollection : public CObjectCollector<CInstrumentFont>, public CFontRecreator
{
public:
    static CInstrumentFontCollection& Instance();
    // Under the collection's lock, every registered font with its own height and weight.
    void RecreateAll() override;

private:
    CInstrumentFontCollection() = default;
};

// (Re)creates the font for the current language: face and character set from the language,
// the height and weight given (weight 400 for Japanese and Chinese).
void CreateInstrumentFont(CFont& font, int height, int weight);

// Height and weight of a font type on the current screen type; types outside 0 to 7 give those
// of type 0.
int InstrumentFontTypeHeight(int type);
int InstrumentFontTypeWeight(int type);

class CInstrumentTypeFont : public CInstrumentFont
{
protected:
    using CInstrumentFont::CInstrumentFont;
};

template <int N> class CInstrumentFontType : public CInstrumentTypeFont
{
public:
    static CInstrumentFontType& Instance()
    {
        static CInstrumentFontType font;
        return font;
    }

private:
    CInstrumentFontType() : CInstrumentTypeFont(InstrumentFontTypeHeight(N), InstrumentFontTypeWeight(N)) {}
};

// The font types by their use on the screens.
using CButtonFont = CInstrumentFontType<0>;      // user buttons: function buttons, keyboard keys
using CTitleFont = CInstrumentFontType<1>;       // view titles, item captions, the keyboard's editors
using CHeadingFont = CInstrumentFontType<3>;     // Home's address line, the Network screen's headings
using CValueFont = CInstrumentFontType<4>;       // values beside captions, status lines, buttons of type 2
using CSmallButtonFont = CInstrumentFontType<6>; // buttons of type 5
