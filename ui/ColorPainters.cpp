/*
 * Implements the painters behind every background: a solid fill, a frame drawn around an inner
 * painter, a gradient that is either a vertical ramp or a set of concentric ellipses, and the
 * analyzer's view background. Both gradient forms work out each colour channel per row or ring
 * through CColorGradientLine, whose step is (end - start) / steps. Every Paint returns at once
 * without a device context. The ellipse and background painters select their own pen and brush and
 * put back the previous ones before returning.
 */
#include "ui/ColorPainters.h"

#include "foundation/InstrumentIdentity.h"

#include <cmath>

int CColorGradientLine::At(double i) const
{
    // Modulo 256 of the truncated value, as a colour channel wraps.
    const long value = m_start + long(std::trunc(m_step * i));
    // Adding 256 before the second modulo folds negatives back into range: -3 gives -3, then 253,
    // then 253; 300 gives 44.
    return int(((value % 256) + 256) % 256);
}

void CColorRect::Paint(const RECT& rect, CDC* dc)
{
    if (dc == nullptr)
        return;
    CBrush brush(m_colour);
    dc->FillRect(&rect, &brush);
}

void CColorRectBoundary::Paint(const RECT& rect, CDC* dc)
{
    if (dc == nullptr)
        return;
    CBrush brush(m_colour);
    dc->FillRect(&rect, &brush);
    RECT inner = rect;
    // The negative inflation shrinks every side by m_width, so a 100 by 40 rectangle with a width
    // of 2 leaves a 96 by 36 inner rectangle.
    InflateRect(&inner, -m_width, -m_width);
    m_inner->Paint(inner, dc);
}

void CColorRectGradient::Paint(const RECT& rect, CDC* dc)
{
    if (dc == nullptr)
        return;
    if (m_mode == 1)
        PaintEllipses(rect, *dc);
    else
        PaintRamp(rect, *dc);
}

void CColorRectGradient::PaintRamp(const RECT& rect, CDC& dc) const
{
    const LONG width = RectWidth(rect);
    const LONG height = RectHeight(rect);
    // An empty or inverted rectangle paints nothing, and no channel is ever built with a step
    // count of zero.
    if (height < 1)
        return;
    // With a height of 4, a start of 0 and an end of 200, the step is 50, so the rows get 0, 50,
    // 100 and 150.
    const CColorGradientLine red(GetRValue(m_start), GetRValue(m_end), double(height));
    const CColorGradientLine green(GetGValue(m_start), GetGValue(m_end), double(height));
    const CColorGradientLine blue(GetBValue(m_start), GetBValue(m_end), double(height));
    for (LONG i = 0; i < height; ++i)
    {
        const RECT row{rect.left, rect.top + i, rect.left + width, rect.top + i + 1};
        CBrush brush(RGB(BYTE(red.At(double(i))), BYTE(green.At(double(i))), BYTE(blue.At(double(i)))));
        dc.FillRect(&row, &brush);
    }
}

void CColorRectGradient::PaintEllipses(const RECT& rect, CDC& dc) const
{
    const LONG width = RectWidth(rect);
    const LONG height = RectHeight(rect);
    CBrush fill(m_start);
    dc.FillRect(&rect, &fill);
    // A rectangle without width has no rings to step through: the first ellipse is all.
    const double span = std::trunc(1.2 * double(width));
    CPen first(PS_SOLID, 2, m_start);
    CPen* oldPen = dc.SelectObject(&first);
    CBrush* oldBrush = dc.SelectObject(&fill);
    dc.Ellipse(rect.left, rect.top, rect.right, rect.bottom);
    if (width > 0 && height >= 0 && span > 0)
    {
        const CColorGradientLine red(GetRValue(m_start), GetRValue(m_end), span);
        const CColorGradientLine green(GetGValue(m_start), GetGValue(m_end), span);
        const CColorGradientLine blue(GetBValue(m_start), GetBValue(m_end), span);
        // The vertical inset grows by height / width per ring so the rings keep the rectangle's
        // shape: at 100 by 40 the ratio is 0.4, and ring 10 is inset by about 4 at top and bottom.
        const double ratio = double(height) / double(width);
        double inset = 0;
        for (LONG k = 1;; ++k)
        {
            inset += ratio;
            const RECT ring{rect.left + k, rect.top + LONG(std::trunc(inset)), rect.right - k,
                            rect.bottom - LONG(std::trunc(inset))};
            CPen pen(PS_SOLID, 2,
                     RGB(BYTE(red.At(double(k))), BYTE(green.At(double(k))), BYTE(blue.At(double(k)))));
            dc.SelectObject(&pen);
            dc.Ellipse(ring.left, ring.top, ring.right, ring.bottom);
            // The first pen goes back in before this ring's pen is destroyed at the end of the
            // iteration, so the context never holds a deleted pen.
            dc.SelectObject(&first);
            // The ring that went past zero width or height is still drawn before the loop stops.
            if (RectWidth(ring) < 0 || RectHeight(ring) < 0)
                break;
        }
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}

void CTolvaneBackGround::Paint(const RECT& rect, CDC* dc)
{
    if (dc == nullptr)
        return;
    // On any other instrument type, the circles take the same colour as the fill.
    const bool ownEdition = InstrumentTypeVariable.Get() == 0;
    CBrush fill(ownEdition ? RGB(120, 238, 208) : RGB(247, 247, 247));
    dc->FillRect(&rect, &fill);
    if (m_drawEllipses)
    {
        const COLORREF circle = ownEdition ? RGB(165, 255, 229) : RGB(247, 247, 247);
        struct Circle
        {
            double x, y, size;
        };
        static constexpr Circle Circles[] = {{329.3, 85.1, 77.7},   {421.8, 92.5, 77.7},
                                             {410.7, 25.9, 44.4},   {173.9, 384.8, 55.5},
                                             {236.8, 333.0, 114.7}, {151.7, 111.0, 277.5}};
        CBrush brush(circle);
        CPen pen(PS_SOLID, 1, circle);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        // The circles use fixed device coordinates, with (x, y) as the top-left corner and size as
        // the side, and take no account of rect.
        for (const Circle& c : Circles)
            dc->Ellipse(int(std::lround(c.x)), int(std::lround(c.y)), int(std::lround(c.x + c.size)),
                        int(std::lround(c.y + c.size)));
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    // Pictures 336 and 355 are not among the program's resources, so no picture is drawn.
}
