#pragma once
// The header of a view: its title field across the header band, its text from a text id in the
// view's language, black on the header colour or red-orange when highlighted.
#include "texts/ReTexting.h"
#include "ui/Buttons.h"
#include "ui/LayoutHelpers.h"

class CUIHeader : public CUIBase, public CInstrumentLanguage::CColonAdder
{
public:
    // Creates the title with the next control id and shows the text of the id (none for 0), kept
    // in the view's language.
    virtual void Create(CInstrumentViewInterface* view, int textId);
    virtual void Layout(CInstrumentViewInterface* view);
    virtual void SetTextId(CInstrumentViewInterface* view, int textId, bool highlight);
    // The analyzers' own narrow header; never in this program.
    virtual bool IsNarrowHeader(CInstrumentViewInterface* view);
    virtual void SetColours(bool highlight);
    virtual bool UseLeftAlignment(CInstrumentViewInterface* view);

    // A colon only on a narrow header, and never after an empty title.
    void Format(CTextFieldBase* field, int textId, std::string& text, CInstrumentLanguage* language) override;

    CFieldBtnBase<CTextField>& GetTitle() { return title; }

protected:
    CFieldBtnBase<CTextField> title;
    bool addColon = false;
};
