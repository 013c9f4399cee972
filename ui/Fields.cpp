#include "ui/Fields.h"

#include "foundation/StringHelpers.h"
#include "foundation/TextWidth.h"

#include <cmath>
#include <cstddef>
#include <string>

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
    const std::string current = text.Get();
    if (!current.empty())
        SetText(current, true);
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
            if (markCut && dc->GetTextExtent(line).cx > RectWidth(clientRect))
            {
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

std::vector<std::string> BreakTextIntoLines(const std::string& text, int maxChars)
{
    std::vector<std::string> lines;
    const auto full = [&] { return lines.size() >= size_t(CTextField::MaxLines); };
    const auto append = [&](std::string line)
    {
        if (!full())
            lines.push_back(std::move(line));
    };
    const size_t limit = maxChars > 0 ? size_t(maxChars) : 0;
    size_t position = 0;
    for (;;)
    {
        const size_t newline = text.find('\n', position);
        const std::string segment =
            text.substr(position, newline == std::string::npos ? std::string::npos : newline - position);
        if (limit > 0 && segment.size() >= limit)
        {
            // Lines shorter than the limit, broken at the last blank that keeps them so; a word of
            // the limit's length or more stands alone.
            size_t start = 0;
            size_t lastBreak = std::string::npos;
            size_t search = 0;
            while (!full())
            {
                const size_t blank = segment.find(' ', search);
                const size_t end = blank == std::string::npos ? segment.size() : blank;
                if (end - start < limit || lastBreak == std::string::npos)
                {
                    if (blank == std::string::npos)
                    {
                        if (start < segment.size())
                            append(segment.substr(start));
                        break;
                    }
                    lastBreak = blank;
                    search = blank + 1;
                    continue;
                }
                if (lastBreak > start)
                    append(segment.substr(start, lastBreak - start));
                start = lastBreak + 1;
                lastBreak = std::string::npos;
                search = start;
            }
        }
        else
            append(segment);
        if (full() || newline == std::string::npos)
            break;
        position = newline + 1;
    }
    return lines;
}

int CTextField::SetText(std::string caption, bool wrap)
{
    if (m_hWnd == nullptr)
        return 0;
    LOGFONT logFont;
    const int height = font && font->GetLogFont(&logFont) ? int(logFont.lfHeight) : 0;
    int maxChars = 0;
    if (wrap && height > 0)
        maxChars = int(std::trunc(double(RectWidth(clientRect)) * 2.5 / double(height)));
    const std::vector<std::string> broken = BreakTextIntoLines(caption, maxChars);
    text.Set(std::move(caption));

    CTextFieldText model;
    model.lineCount = int(broken.size());
    for (size_t i = 0; i < broken.size(); ++i)
        model.line[i] = broken[i];
    lines.Set(model);

    const int count = model.lineCount;
    lineHeight = count > 0 ? RectHeight(clientRect) / count : RectHeight(clientRect);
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
    return count;
}

int CTextField::SetText(std::string caption)
{
    return SetText(std::move(caption), true);
}

int CTextField::GetLineCount()
{
    return lines.Get().lineCount;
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

void CTextField::SetMarkCut(bool mark)
{
    markCut = mark;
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
