#include "ui/Fields.h"

#include "foundation/OutsideText.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextWidth.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

BOOL CField::Create(CWnd* parentWindow, UINT id, const RECT& fieldRect, DWORD exStyle)
{
    parent = parentWindow;
    controlId = id;
    rect = fieldRect;
    if (!CreateEx(exStyle, nullptr, nullptr, WS_CHILD | WS_VISIBLE, fieldRect, parentWindow, id))
    {
        ReportWindowCreateError(int(id));
        clientRect = RECT();
        return FALSE;
    }
    // A field paints all of itself, so a field's repaint never repaints the view under it.
    SetOpaquePainting(true);
    GetClientRect(&clientRect);
    return TRUE;
}

void CField::SetRect(const RECT& fieldRect)
{
    rect = fieldRect;
    if (m_hWnd)
        MoveWindow(&fieldRect, TRUE);
    GetClientRect(&clientRect);
}

BOOL CTextField::Create(CWnd* /*parent*/, UINT /*id*/, const RECT& /*rect*/, DWORD /*exStyle*/)
{
    return FALSE;
}

void CTextField::SetRect(const RECT& fieldRect)
{
    CField::SetRect(fieldRect);
    std::string current = text.Get();
    if (!current.empty())
        LayOut(std::move(current), true, namePart);
    else
        Invalidate();
}

BOOL CTextField::Create(const std::string& caption, CWnd* parentWindow, UINT id, const RECT& fieldRect,
                        CFont* captionFont, const COLORREF& background, const COLORREF& foreground,
                        int captionAlignment, CBackGroundPainter* painter)
{
    font = captionFont;
    backgroundColour = background;
    textColour = foreground;
    alignment = captionAlignment;
    backgroundPainter = painter;
    const BOOL created = CField::Create(parentWindow, id, fieldRect, exStyle);
    if (!caption.empty())
        SetText(caption, true);
    return created;
}

bool CTextField::ForwardCommand(WPARAM wParam, LPARAM /*lParam*/)
{
    if (parent == nullptr || parent == this || !IsWindow(parent->m_hWnd))
        return false;
    parent->PostMessage(WM_COMMAND, wParam, 0);
    return true;
}

void CTextField::DrawContent(CSize& extent, CDC* dc, int dx, int dy)
{
    extent = CSize();
    if (dc == nullptr)
        return;
    const CTextFieldText model = lines.Get();
    CFont* previousFont = font ? dc->SelectObject(font) : nullptr;
    const int previousMode = dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(textColour);
    dc->SetTextAlign(textAlign);
    if (model.lineCount > 0)
    {
        extent = dc->GetTextExtent(model.line[0]);
        int y = firstLineCentre - extent.cy / 2;
        for (int i = 0; i < model.lineCount; ++i)
        {
            const std::string& line = model.line[size_t(i)];
            if (dc->GetTextExtent(line).cx > RectWidth(clientRect))
            {
                // Aligned as the others, a wider line would lose its start or both its ends unseen.
                const int margin = extent.cy / 4;
                dc->SetTextAlign(TA_LEFT);
                dc->TextOut(dx + clientRect.left + margin, dy + y,
                            CutToWidth(*dc, line, RectWidth(clientRect) - 2 * margin));
                dc->SetTextAlign(textAlign);
            }
            else
                dc->TextOut(dx + anchorX, dy + y, line);
            y += lineHeight;
        }
    }
    dc->SetBkMode(previousMode);
    if (font)
        dc->SelectObject(previousFont);
}

void CTextField::PaintBackground(CDC* dc)
{
    if (backgroundPainter)
        backgroundPainter->Blit(rect.left, rect.top, RectWidth(clientRect), RectHeight(clientRect), dc);
    else
        dc->FillSolidRect(&clientRect, backgroundColour);
}

void CTextField::AddExStyle(DWORD bits)
{
    exStyle |= bits;
}

namespace
{
// A colon, a hyphen or a quote that closes (one that follows no blank) belongs to what stands
// before it: no line starts with one.
bool MayStartLine(const std::string& segment, size_t at)
{
    if (at >= segment.size())
        return true;
    const char c = segment[at];
    return c != ':' && c != '-' && !(c == '"' && at > 0 && segment[at - 1] != ' ');
}

// The first blank from `from` on that a line may end at.
size_t NextBreak(const std::string& segment, size_t from)
{
    size_t blank = segment.find(' ', from);
    while (blank != std::string::npos && !MayStartLine(segment, blank + 1))
        blank = segment.find(' ', blank + 1);
    return blank;
}

// Of a word too wide for a line, the letters the line takes when `fitting` of them fit: up to its
// last hyphen among them where it breaks after hyphens, or else as many as fit, less those that
// would leave a colon, a hyphen, a closing quote or a blank at the next line's start.
size_t WordPiece(const std::string& segment, size_t start, size_t fitting, eWideWord wide)
{
    for (size_t end = start + fitting; wide == eWideWord::BreaksAfterHyphens && end > start + 1; --end)
        if (segment[end - 1] == '-' && MayStartLine(segment, end) && segment[end] != ' ')
            return end - start;
    for (size_t end = start + fitting; end > start; --end)
        if (MayStartLine(segment, end) && segment[end] != ' ')
            return end - start;
    return fitting;
}
} // namespace

std::vector<std::string> BreakTextIntoLines(const std::string& text, const LineFitsFunction& fits,
                                            eWideWord wide)
{
    std::vector<std::string> lines;
    const auto full = [&] { return lines.size() >= size_t(CTextField::MaxLines); };
    size_t position = 0;
    for (;;)
    {
        const size_t newline = text.find('\n', position);
        const std::string segment =
            text.substr(position, newline == std::string::npos ? std::string::npos : newline - position);
        size_t start = 0;
        while (!full())
        {
            if (fits(segment.substr(start)))
            {
                // A blank that ended the last line leaves no empty one behind it.
                if (start == 0 || start < segment.size())
                    lines.push_back(segment.substr(start));
                break;
            }
            // The line ends at the last blank before which it fits; a word too wide stands alone.
            size_t end = NextBreak(segment, start + 1);
            const size_t wordEnd = end == std::string::npos ? segment.size() : end;
            if (wide != eWideWord::StandsAlone && !fits(segment.substr(start, wordEnd - start)))
            {
                // Or goes on over further lines, each as much of it as fits, at least a letter. A
                // start grows no narrower by a letter more: the longest that fits is searched for in
                // halves.
                size_t length = 1;
                size_t tooLong = wordEnd - start;
                while (tooLong - length > 1)
                {
                    const size_t middle = length + (tooLong - length) / 2;
                    if (fits(segment.substr(start, middle)))
                        length = middle;
                    else
                        tooLong = middle;
                }
                length = WordPiece(segment, start, length, wide);
                lines.push_back(segment.substr(start, length));
                start += length;
                continue;
            }
            if (end == std::string::npos)
            {
                lines.push_back(segment.substr(start));
                break;
            }
            for (size_t next = NextBreak(segment, end + 1);
                 next != std::string::npos && fits(segment.substr(start, next - start));
                 next = NextBreak(segment, next + 1))
                end = next;
            lines.push_back(segment.substr(start, end - start));
            start = end + 1;
        }
        if (full() || newline == std::string::npos)
            break;
        position = newline + 1;
    }
    return lines;
}

namespace
{
// Measures texts as the field's buffer draws them: a memory DC on a bitmap, in the field's font.
class CTextMeasure
{
public:
    explicit CTextMeasure(CFont* font)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 1, 1);
        dc.SelectObject(&bitmap);
        if (font)
            dc.SelectObject(font);
    }
    int Width(const std::string& text) const { return int(dc.GetTextExtent(text).cx); }
    // The height of a line of the font, ascent and descent.
    int LineHeight() const { return int(dc.GetTextExtent(std::string()).cy); }

private:
    CDC dc;
    CBitmap bitmap;
};
} // namespace

int CTextField::SetText(std::string caption, bool wrap)
{
    const CNamePart whole{0, cutsInTheMiddle ? caption.size() : 0};
    return LayOut(std::move(caption), wrap, whole);
}

int CTextField::SetText(std::string caption, std::size_t nameStart, std::size_t nameLength)
{
    nameStart = std::min(nameStart, caption.size());
    return LayOut(std::move(caption), true, {nameStart, std::min(nameLength, caption.size() - nameStart)});
}

int CTextField::LayOut(std::string caption, bool wrap, CNamePart name)
{
    namePart = name;
    if (m_hWnd == nullptr)
        return 0;
    const CTextMeasure measure(font);
    const int width = RectWidth(clientRect);
    // Lines also stay below the character count they have always had for the font's height, so
    // that a text which fits keeps its line breaks; the drawn width is what keeps a line inside.
    LOGFONT logFont;
    const int fontHeight = font && font->GetLogFont(&logFont) ? int(logFont.lfHeight) : 0;
    const size_t maxChars = fontHeight > 0 ? size_t(double(width) * 2.5 / double(fontHeight)) : 0;
    const auto fitsWithin = [&](int room)
    {
        return [&, room](const std::string& line) {
            return !wrap || width <= 0 ||
                   ((maxChars == 0 || line.size() < maxChars) && measure.Width(line) <= room);
        };
    };
    // A line cut at its end stands a little inside the field (DrawContent); so do the pieces of a
    // word broken over lines, and a name cut in its middle.
    const int inner = width - 2 * (measure.LineHeight() / 4);
    const LineFitsFunction fits = fitsWithin(breakWords ? inner : width);
    const eWideWord wide = breakWords ? eWideWord::BreaksAfterHyphens : eWideWord::StandsAlone;
    std::vector<std::string> broken = BreakTextIntoLines(caption, fits, wide);
    text.Set(caption);
    wrappedLineCount = int(broken.size());

    // As many lines as fit at the font's height, spread over the field as before; a laid out field
    // shows at least one.
    const int height = RectHeight(clientRect);
    const int shown = height > 0 && measure.LineHeight() > 0 ? std::max(1, height / measure.LineHeight())
                                                             : CTextField::MaxLines;
    const auto inside = [&](const std::vector<std::string>& lines, const LineFitsFunction& fitting)
    { return int(lines.size()) <= shown && std::all_of(lines.begin(), lines.end(), fitting); };
    // Breaks after hyphens that take more lines than the field shows give way to breaks inside the
    // words where those fit: a name shown whole beats one cut in its middle.
    if (breakWords && !inside(broken, fits))
    {
        std::vector<std::string> inWords = BreakTextIntoLines(caption, fits, eWideWord::BreaksInside);
        if (inside(inWords, fits))
            broken = std::move(inWords);
    }
    if (name.length > NameCutMark.size() && width > 0 && !inside(broken, fits))
    {
        // The name loses letters from its middle until the lines fit; fewer letters never take
        // more lines, so the most that fit are searched for in halves. Where even the mark alone
        // does not make them fit, the rest is cut as any text is.
        const LineFitsFunction fitsCut = fitsWithin(inner);
        const std::string before = caption.substr(0, name.start);
        const std::string whole = caption.substr(name.start, name.length);
        const std::string after = caption.substr(name.start + name.length);
        const auto cut = [&](size_t length)
        { return BreakTextIntoLines(before + CutInTheMiddle(whole, length) + after, fitsCut, wide); };
        size_t fitting = NameCutMark.size();
        size_t tooLong = whole.size();
        while (tooLong - fitting > 1)
        {
            const size_t middle = fitting + (tooLong - fitting) / 2;
            if (inside(cut(middle), fitsCut))
                fitting = middle;
            else
                tooLong = middle;
        }
        broken = cut(fitting);
    }

    const int count = std::min(int(broken.size()), shown);
    CTextFieldText model;
    model.lineCount = count;
    for (size_t i = 0; i < size_t(count); ++i)
        model.line[i] = broken[i];
    if (std::any_of(broken.begin() + count, broken.end(),
                    [](const std::string& line) { return !line.empty(); }))
        model.line[size_t(count - 1)] += CutToWidthMark;
    lines.Set(model);

    lineHeight = count > 0 ? height / count : height;
    firstLineCentre = clientRect.top + lineHeight / 2;
    switch (alignment)
    {
    case 1:
        textAlign = TA_LEFT;
        anchorX = clientRect.left;
        break;
    case 2:
        textAlign = TA_RIGHT;
        anchorX = clientRect.right;
        break;
    default:
        textAlign = TA_CENTER;
        anchorX = clientRect.left + (clientRect.right - clientRect.left) / 2;
        break;
    }
    Invalidate();
    return wrappedLineCount;
}

int CTextField::SetText(std::string caption)
{
    return SetText(std::move(caption), true);
}

int CTextField::GetLineCount()
{
    return lines.Get().lineCount;
}

int CTextField::GetWrappedLineCount() const
{
    return wrappedLineCount;
}

std::string CTextField::GetText()
{
    return text.Get();
}

void CTextField::SetColours(const COLORREF& background, const COLORREF& foreground)
{
    backgroundColour = background;
    textColour = foreground;
    Invalidate();
}

void CTextField::SetBackgroundPainter(CBackGroundPainter* painter)
{
    backgroundPainter = painter;
    Invalidate();
}

void CTextField::SetAlignment(int value)
{
    alignment = value;
    Invalidate();
}

void CTextField::SetFont(CFont* value)
{
    font = value;
    Invalidate();
}

void CTextField::SetParentField(CTextField* field)
{
    CWnd::SetParent(field);
    parent = field;
}

void CTextField::Blit(int x, int y, int cx, int cy, CDC* target)
{
    if (target && memoryBitmap.GetSafeHandle())
        target->BitBlt(0, 0, cx, cy, &memoryDc, x, y, SRCCOPY);
}

LRESULT CTextField::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_LBUTTONUP:
        OnLButtonUp();
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(true);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk();
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged();
        return 0;
    default:
        return CField::WindowProc(message, wParam, lParam);
    }
}

BOOL CTextField::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Commands of buttons placed in a field travel up one level per posted message.
    if (ForwardCommand(wParam, lParam))
        return TRUE;
    return CField::OnCommand(wParam, lParam);
}

void CTextField::OnPaint()
{
    CPaintDC dc(this);
    if (m_hWnd == nullptr)
        return;
    if (memoryDc.GetSafeHdc() == nullptr)
        memoryDc.CreateCompatibleDC(&dc);
    const int width = RectWidth(clientRect);
    const int height = RectHeight(clientRect);
    if (memoryBitmap.GetSafeHandle() == nullptr || bitmapInfo.cx != width || bitmapInfo.cy != height)
    {
        memoryBitmap.DeleteObject();
        bitmapInfo = CSize();
        if (memoryBitmap.CreateCompatibleBitmap(&dc, width, height))
        {
            memoryDc.SelectObject(&memoryBitmap);
            bitmapInfo = CSize{width, height};
        }
    }
    if (memoryBitmap.GetSafeHandle() == nullptr)
        return;
    PaintBackground(&memoryDc);
    CSize extent;
    DrawContent(extent, &memoryDc, 0, 0);
    Blit(0, 0, width, height, &dc);
}
