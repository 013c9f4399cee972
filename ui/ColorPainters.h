#pragma once
// Colour painters: everything that fills a background (views, the main window, buttons) paints
// through one of these. Each does nothing when handed no device context.
#include "platform/Gdi.h"

class CColorRectBase
{
public:
    virtual ~CColorRectBase() = default;
    virtual void Paint(const RECT& rect, CDC* dc) = 0;
};

class CColorRect : public CColorRectBase
{
public:
    explicit CColorRect(COLORREF colour = 0) : m_colour(colour) {}
    void SetColour(const COLORREF& colour) { m_colour = colour; }
    void Paint(const RECT& rect, CDC* dc) override;

private:
    COLORREF m_colour;
};

// A frame of the given width around what the inner painter paints.
class CColorRectBoundary : public CColorRectBase
{
public:
    CColorRectBoundary(COLORREF colour, CColorRectBase* inner, int width)
        : m_colour(colour), m_inner(inner), m_width(width)
    {
    }
    void SetColour(const COLORREF& colour) { m_colour = colour; }
    void Paint(const RECT& rect, CDC* dc) override;

private:
    COLORREF m_colour;
    CColorRectBase* m_inner; // not owned
    int m_width;
};

// Mode 1 draws concentric ellipses; any other mode a vertical ramp from the start colour at the
// top to the end colour at the bottom.
class CColorRectGradient : public CColorRectBase
{
public:
    CColorRectGradient(int mode, COLORREF start, COLORREF end) : m_mode(mode), m_start(start), m_end(end) {}
    void SetColours(const COLORREF& start, const COLORREF& end)
    {
        m_start = start;
        m_end = end;
    }
    void Paint(const RECT& rect, CDC* dc) override;

private:
    void PaintRamp(const RECT& rect, CDC& dc) const;
    void PaintEllipses(const RECT& rect, CDC& dc) const;

    int m_mode;
    COLORREF m_start;
    COLORREF m_end;
};

// One colour channel of a gradient: its value at a step is start + trunc(step x i), modulo 256.
class CColorGradientLine
{
public:
    CColorGradientLine(int start, int end, double steps) : m_start(start), m_step((end - start) / steps) {}
    int At(double i) const;

private:
    int m_start;
    double m_step;
};

// The analyzer's own view background: a fill, optionally six circles, and its picture when the
// program has one (it has not: the picture is left out).
class CTolvaneBackGround : public CColorRectBase
{
public:
    explicit CTolvaneBackGround(bool drawEllipses) : m_drawEllipses(drawEllipses) {}
    void Paint(const RECT& rect, CDC* dc) override;

private:
    bool m_drawEllipses;
};
