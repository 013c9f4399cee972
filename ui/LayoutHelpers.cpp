/*
 * Implements the spacers. Each spacer holds a moving cell rectangle and a step, and each Next
 * copies the cell out and then advances it. CUIRectColumnYX builds columns on top of rows. It
 * takes a row from the Y spacer into m_row, cuts columns from it by accumulated fractions of the
 * block width, and NextColumnBlock starts a block further right with its rows back at the top.
 * CUIButtonDefault sizes and centres its first cell, and the X spacer then steps that cell along
 * the row.
 */
#include "ui/LayoutHelpers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

void CUIRectSpacerX::Next(RECT& out)
{
    out = m_cell;
    m_cell.left += m_step;
    m_cell.right += m_step;
}

CUIRectSpacerY::CUIRectSpacerY(const RECT& rect, int count)
    : m_cell(rect), m_step(count != 0 ? RectHeight(rect) / count : RectHeight(rect))
{
    m_cell.bottom = m_cell.top + m_step;
}

void CUIRectSpacerY::Next(RECT& out)
{
    out = m_cell;
    m_cell.top += m_step;
    m_cell.bottom += m_step;
}

void CUIRectSpacerY::NextOfHeight(RECT& out, int height)
{
    out = m_cell;
    out.bottom = out.top + height;
    // The cell moves by the given height but keeps its step height, so later Next calls return
    // rows of the step again.
    m_cell.top += height;
    m_cell.bottom += height;
}

CUIRectColumnYX::CUIRectColumnYX(const RECT& rect, int rowCount, int insetX, int insetY)
    : CUIRectSpacerY(rect, rowCount), m_row{}, m_block(rect), m_insetX(insetX), m_insetY(insetY),
      m_blockWidth(RectWidth(rect)), m_columnWidth(RectWidth(rect))
{
}

void CUIRectColumnYX::NextColumn(RECT& out, double fraction)
{
    if (!m_rowStarted)
    {
        NextRowColumn(out, fraction, 1.0);
        return;
    }
    out = m_row;
    // Both edges come from the running position, not from added widths, so truncation never builds
    // up across a row. With a width of 101 and two halves, the edges are 0, 50 and 101, giving
    // widths of 50 and 51.
    out.left = m_row.left + LONG(std::trunc(m_position * m_columnWidth));
    out.right = m_row.left + LONG(std::trunc((m_position + fraction) * m_columnWidth));
    m_position += fraction;
    // The inset is applied after the edges are set, so adjacent columns share an edge and show a
    // gap of twice the inset between them.
    InflateRect(&out, -m_insetX, -m_insetY);
}

void CUIRectColumnYX::NextRowColumn(RECT& out, double fraction, double rowFraction)
{
    m_position = 0.0;
    // A fraction of 1 takes a plain step; anything else takes trunc(step times fraction), so a
    // step of 40 with 0.5 gives a row of 20.
    if (std::fabs(rowFraction - 1.0) > DBL_EPSILON)
        NextOfHeight(m_row, int(std::trunc(m_step * rowFraction)));
    else
        CUIRectSpacerY::Next(m_row);
    // The flag is set before NextColumn runs, so that call cuts this row instead of starting
    // another.
    m_rowStarted = true;
    NextColumn(out, fraction);
}

void CUIRectColumnYX::CurrentRow(RECT& out)
{
    if (!m_rowStarted)
    {
        m_position = 0.0;
        CUIRectSpacerY::Next(m_row);
        m_rowStarted = true;
    }
    out = m_row;
}

int CUIRectColumnYX::NextColumnBlock(double fraction)
{
    // m_block starts as the whole rectangle, so the first block begins at its right edge. The
    // fraction always applies to the first width, m_blockWidth.
    m_block.left = m_block.right;
    m_block.right = m_block.left + LONG(std::trunc(m_blockWidth * fraction));
    m_columnWidth = m_blockWidth * fraction;
    // The Y spacer's cell goes back to the block's top, and the column position resets.
    m_cell = RECT{m_block.left, m_block.top, m_block.right, m_block.top + m_step};
    m_row = m_cell;
    m_position = 0.0;
    m_rowStarted = false;
    return m_block.top + m_step;
}

// Example: a row 400 wide and 50 high with 2 buttons has a step of 200 and an inset cell 160 wide.
// The reference is 84 wide, so adjust = 38 and the button is 84 wide. With 8 buttons the cell is
// 40 wide, adjust = max(-22, -12) = -12, and the button is 64 wide.
CUIButtonDefault::CUIButtonDefault(const RECT& rowRect, int count)
    : CUIRectSpacerX(rowRect, count != 0 ? RectWidth(rowRect) / count : RectWidth(rowRect))
{
    const int width = RectWidth(rowRect);
    const int height = RectHeight(rowRect);
    m_cell.right = m_cell.left + m_step;
    InflateRect(&m_cell, -(m_step / 10), -(height / 10));

    RECT reference{rowRect.left, rowRect.top, rowRect.left + width / 4, rowRect.bottom};
    // The reference is the first cell of a four-button row, inset the same way; buttons of any
    // count are matched to its width.
    InflateRect(&reference, -((width / 4) / 12), -(height / 10));

    const int adjust = std::max<int>((RectWidth(m_cell) - RectWidth(reference)) / 2, -12);
    m_cell.left += adjust;
    m_cell.right -= adjust;
}
