#pragma once
// Fields: everything a view shows apart from its standard controls is an owner-drawn child window
// that paints its own background and text into a buffer of its own. A text field shows up to 30
// lines, as many as fit its height, wrapped where they would grow wider than the field in its font
// (or longer than the character count its font's height has always given them), over a solid colour
// or over the part of its parent's buffer that lies under it, so fields look transparent over the
// view's background.
#include "foundation/SafeVar.h"
#include "platform/Window.h"
#include "texts/ReTexting.h"
#include "ui/ViewInterface.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What a field does with the mouse; the text field does nothing, buttons click.
class CFieldMouseInterface
{
public:
    virtual ~CFieldMouseInterface() = default;
    virtual void OnLButtonUp() = 0;
    virtual void OnLButtonDown(bool trackLeave) = 0;
    virtual void OnCaptureChanged() = 0;
    virtual void OnMouseLeave() = 0;
    virtual void OnLButtonDblClk() = 0;
};

class CField : public CWnd
{
public:
    // A visible child window without caption in the parent's coordinates; a failure is reported
    // with the id.
    virtual BOOL Create(CWnd* parent, UINT id, const RECT& rect, DWORD exStyle);
    // Moves the window there, when it exists, and takes its new client rectangle.
    virtual void SetRect(const RECT& rect);

    const RECT& GetRect() const { return rect; }
    const RECT& GetClientRectangle() const { return clientRect; }
    UINT GetControlId() const { return controlId; }

protected:
    using CWnd::Create;

    CWnd* parent = nullptr;
    UINT controlId = 0;
    RECT clientRect;
    RECT rect;
};

class CTextField : public CField,
                   public CBackGroundPainter,
                   public CFieldMouseInterface,
                   public CTextFieldBase
{
public:
    static constexpr int MaxLines = 30;

    // Text fields are created only with their text and looks (below).
    BOOL Create(CWnd* parent, UINT id, const RECT& rect, DWORD exStyle) override;
    // Lays the text out again for the new size (with wrapping); without text only repaints.
    void SetRect(const RECT& rect) override;
    virtual BOOL Create(const std::string& text, CWnd* parent, UINT id, const RECT& rect, CFont* font,
                        const COLORREF& backgroundColour, const COLORREF& textColour, int alignment,
                        CBackGroundPainter* backgroundPainter);
    // Posts the command on to the parent window; false when there is none to take it.
    virtual bool ForwardCommand(WPARAM wParam, LPARAM lParam);
    // Draws the lines shifted by (dx, dy); the extent is the size of the first line. A line wider
    // than the field (a single word, or a last line with its mark) shows its start, left-aligned a
    // little inside the field, and ends in "..." where it is cut.
    virtual void DrawContent(CSize& extent, CDC* dc, int dx, int dy);
    virtual void PaintBackground(CDC* dc);
    // Takes effect at the next creation.
    virtual void AddExStyle(DWORD bits);
    // Breaks the text into lines (at blanks, when wrapping, as the header says) and shows as many
    // as fit the field's height at its font's, the last one shown ending in "..." when more follow.
    // Lines keep the field's height divided among them. Answers the number of lines the text takes,
    // shown or not; 0 (nothing stored) without a window.
    virtual int SetText(std::string text, bool wrap);
    int SetText(std::string text) override;
    // The text with a name from outside in it, `nameLength` characters from `nameStart` (a
    // printer's in its quotes, say), wrapped: where its lines do not fit the field, however its wide
    // words break, the name is cut in its middle (NameCutMark in place of what is left out) until
    // they do, so that its start, its end and the words around it show. Answers the lines the whole
    // text takes.
    int SetText(std::string text, std::size_t nameStart, std::size_t nameLength);
    // The lines shown.
    virtual int GetLineCount();
    // The lines the text took at the last SetText, shown or not, a wide word broken after its
    // hyphens: the height a layout may give it.
    int GetWrappedLineCount() const;
    // Any thread: the text is read by printing threads while the user interface may set it.
    virtual std::string GetText();
    virtual void SetColours(const COLORREF& background, const COLORREF& text);
    virtual void SetBackgroundPainter(CBackGroundPainter* painter);
    // The lines move at the next SetText.
    virtual void SetAlignment(int alignment);
    // The line breaks change at the next SetText.
    virtual void SetFont(CFont* font);
    // A word wider than the field goes on over further lines instead of standing cut on one, broken
    // after its hyphens, or inside it where those breaks take more lines than the field shows;
    // takes effect at the next SetText.
    void SetBreakWords(bool breaking) { breakWords = breaking; }
    // Each text the field is given is a name as a whole (a printer's, a patient's): one that does not
    // fit is cut in its middle, as SetText with a name cuts it, not at its end. Takes effect at the
    // next SetText.
    void SetCutsInTheMiddle(bool cutting) { cutsInTheMiddle = cutting; }
    // Makes the field a child of the other field (or of none) and sends its commands there.
    virtual void SetParentField(CTextField* field);

    // Copies cx x cy pixels at (x, y) of the field's buffer to (0, 0) of the target.
    void Blit(int x, int y, int cx, int cy, CDC* target) override;

    void OnLButtonUp() override {}
    void OnLButtonDown(bool /*trackLeave*/) override {}
    void OnCaptureChanged() override {}
    void OnMouseLeave() override {}
    void OnLButtonDblClk() override {}

    struct CTextFieldText
    {
        int lineCount = 0;
        std::array<std::string, MaxLines> line;
    };
    CTextFieldText GetLines() { return lines.Get(); }
    int GetLineHeight() const { return lineHeight; }
    int GetFirstLineCentre() const { return firstLineCentre; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

    CBitmap memoryBitmap;
    UINT textAlign = TA_CENTER;
    CDC memoryDc;
    CSize bitmapInfo;
    CBackGroundPainter* backgroundPainter = nullptr;
    CSafeVar<CTextFieldText> lines;
    CSafeVar<std::string> text;
    CFont* font = nullptr;
    COLORREF backgroundColour = 0;
    COLORREF textColour = 0;
    int alignment = 0;
    int firstLineCentre = 0;
    int anchorX = 0;
    int lineHeight = 0;
    DWORD exStyle = 0;
    int wrappedLineCount = 0;
    bool breakWords = false;
    bool cutsInTheMiddle = false;

private:
    // Where the text's name stands; no name when its length is 0.
    struct CNamePart
    {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    // Breaks the text into the lines shown, its name cut where they would not fit otherwise.
    int LayOut(std::string text, bool wrap, CNamePart name);
    // Of the last text set, for a layout at a new size.
    CNamePart namePart;
};

// Whether a line fits a field.
using LineFitsFunction = std::function<bool(const std::string&)>;
// What becomes of a word too wide for a line: it stands alone on one, or goes on over further lines,
// each ending after its last hyphen that fits or else with as much of it as fits, or each with as
// much of it as fits.
enum class eWideWord
{
    StandsAlone,
    BreaksAfterHyphens,
    BreaksInside
};
// The lines a text breaks into, at most CTextField::MaxLines: each segment between line feeds breaks
// at the last blank before which the line fits; a word too wide starts a line of its own, where it
// stands alone or goes on over further lines as `wide` says. No line starts with a colon, a hyphen
// or a quote that closes: a blank before a colon or a hyphen is no place to break, and a word breaks
// before the letter in front of one instead.
std::vector<std::string> BreakTextIntoLines(const std::string& text, const LineFitsFunction& fits,
                                            eWideWord wide = eWideWord::StandsAlone);
