/*
 * Looks up the height and weight of eight font types, with one column per screen type, and builds
 * GDI fonts whose face and character set follow the language setting. Each CInstrumentFont joins
 * the process-wide collection when it is constructed and keeps its own height and weight. That
 * lets RecreateAll rebuild every font after a language change.
 */
#include "ui/InstrumentFont.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"

#include <cstring>

namespace
{
// One row per font type; index 1 of each pair is used on screen type 1, index 0 on any other.
struct FontTypeRow
{
    int height[2];
    int weight[2];
};
// By font type; columns for screen types 0 and 1.
constexpr FontTypeRow FontTypes[8] = {
    {{30, 35}, {400, 400}}, {{35, 35}, {400, 400}}, {{30, 29}, {400, 400}}, {{35, 42}, {400, 400}},
    {{20, 24}, {700, 400}}, {{24, 29}, {400, 400}}, {{18, 16}, {700, 700}}, {{70, 70}, {700, 700}},
};

const FontTypeRow& RowOf(int type)
{
    // An out-of-range type falls back to row 0, so type 9 or -1 gives height 30 on screen type 0.
    return FontTypes[type >= 0 && type < 8 ? type : 0];
}

int ScreenColumn()
{
    // Any instrument type other than 1 reads column 0.
    return InstrumentTypeVariable.Get() == 1 ? 1 : 0;
}

// Faces and CharSets are parallel tables, both indexed by the entry FaceEntry returns.
const char* const Faces[12] = {"Arial",  "tahoma", "simsun", "Arial",  "tahoma", "tahoma",
                               "tahoma", "tahoma", "tahoma", "tahoma", "tahoma", "tahoma"};
constexpr BYTE CharSets[12] = {0, 204, 134, 134, 178, 129, 177, 162, 222, 128, 161, 163};

int FaceEntry(eInstrumentLanguage language)
{
    // Only JP and CH get entries of their own (9 and 2); every other language uses entry 0.
    switch (language)
    {
    case JP:
        return 9;
    case CH:
        return 2;
    default:
        return 0;
    }
}
} // namespace

int InstrumentFontTypeHeight(int type)
{
    // For example, type 4 on screen type 1 gives height 24.
    return RowOf(type).height[ScreenColumn()];
}

int InstrumentFontTypeWeight(int type)
{
    return RowOf(type).weight[ScreenColumn()];
}

void CreateInstrumentFont(CFont& font, int height, int weight)
{
    const int entry = FaceEntry(LanguageSetting.Get());
    // These two entries force FW_NORMAL, so type 6's weight of 700 becomes 400 there.
    if (entry == 9 || entry == 2)
        weight = FW_NORMAL;
    // Releases the previous GDI font so the same CFont can take the new one on every recreation.
    font.DeleteObject();
    const BYTE charSet = CharSets[entry];
    switch (charSet)
    {
    case 161:
    case 162:
    case 163:
    case 177:
    case 178:
    case 204:
    case 222:
        // For the listed character sets the height grows by one, so a height of 30 becomes 31.
        ++height;
        break;
    default:
        break;
    }
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS | DEFAULT_PITCH;
    std::strncpy(lf.lfFaceName, Faces[entry], LF_FACESIZE - 1);
    font.CreateFontIndirect(&lf);
}

CInstrumentFontCollection& CInstrumentFontCollection::Instance()
{
    static CInstrumentFontCollection collection;
    return collection;
}

void CInstrumentFontCollection::RecreateAll()
{
    // The members are read only under the collection's mutex, held for the whole loop.
    Critical lock(GetMutex());
    for (CInstrumentFont* font : GetMembersLocked())
        font->Recreate();
}

CInstrumentFont::CInstrumentFont(int height, int weight)
    : CCollectorsItem<CInstrumentFont>(this, &CInstrumentFontCollection::Instance()), m_height(height),
      m_weight(weight)
{
    // The font is built only after the base constructor has registered this object in the
    // collection.
    CreateInstrumentFont(m_font, m_height, m_weight);
}

CInstrumentFont::~CInstrumentFont()
{
    m_font.DeleteObject();
}

void CInstrumentFont::Recreate()
{
    CreateInstrumentFont(m_font, m_height, m_weight);
}
