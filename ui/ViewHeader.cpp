/*
 * Builds a view's header title and keeps its text, place and colours. Create makes the title with
 * the next control id, the title font and the view's background painter, registers its text for
 * language changes, then places it with Layout and colours it through SetTextId. On a narrow
 * header the title is left-aligned, shortened, and its text goes through CColonAdder::Format.
 */
#include "ui/ViewHeader.h"

#include "foundation/InstrumentIdentity.h"
#include "texts/TextIds.h"
#include "ui/InstrumentFont.h"

void CUIHeader::Create(CInstrumentViewInterface* view, int textId)
{
    // Set before the title gets any text, because this header is handed to ApplyText as the
    // formatter whose Format reads the flag.
    addColon = IsNarrowHeader(view);
    title.Create(std::string(), view, UINT(TakeNextControlId()), RECT(), CTitleFont::Instance().GetFont(),
                 HeaderBackColour, HeaderTextColour, UseLeftAlignment(view) ? 1 : 0,
                 GetViewBackGroundPainter(view));
    if (textId != TextEmpty && view)
    {
        view->ApplyText(&title, textId, this);
        CInstrumentLanguage::RegisterTextField(
            CInstrumentLanguage::CTextFieldLanguageId(&title, textId, this));
    }
    Layout(view);
    SetTextId(view, textId, false);
}

void CUIHeader::Layout(CInstrumentViewInterface* view)
{
    RECT rect = ViewGrid.HeaderRect;
    if (IsNarrowHeader(view))
        rect.right -= (RectWidth(rect) * 11) / 30;
    title.SetRect(rect);
}

void CUIHeader::SetTextId(CInstrumentViewInterface* view, int textId, bool highlight)
{
    if (view)
        view->ApplyText(&title, textId, this);
    SetColours(highlight);
}

bool CUIHeader::IsNarrowHeader(CInstrumentViewInterface* /*view*/)
{
    return InstrumentTypeVariable.Get() != 1 && !IsScribentInstrument();
}

void CUIHeader::SetColours(bool highlight)
{
    title.SetColours(HeaderBackColour, highlight ? AlarmTextColour : HeaderTextColour);
}

bool CUIHeader::UseLeftAlignment(CInstrumentViewInterface* view)
{
    return IsNarrowHeader(view);
}

void CUIHeader::Format(CTextFieldBase* field, int textId, std::string& text, CInstrumentLanguage* language)
{
    if (addColon)
        CColonAdder::Format(field, textId, text, language);
}
