#pragma once
// Rectangle helpers that cut a band of the shared grid into rows, columns or button cells. They
// are short-lived values made for one layout pass; every division truncates toward zero, so the
// cells land on the same pixels on every screen the grid is computed for.
#include "platform/Gdi.h"

class CUIRectSpacerBase
{
public:
    virtual ~CUIRectSpacerBase() = default;
    virtual void Next(RECT& out) = 0;
};

// Cells side by side: each Next hands out the cell and moves it right by the step.
class CUIRectSpacerX : public CUIRectSpacerBase
{
public:
    CUIRectSpacerX(const RECT& cell, int step) : m_cell(cell), m_step(step) {}
    void Next(RECT& out) override;

protected:
    RECT m_cell;
    int m_step;
};

// Rows one below the other: the height divided by the count, or the whole height for a count of 0.
// Nothing stops at the bottom: calls past the last row go on below the rectangle.
class CUIRectSpacerY : public CUIRectSpacerBase
{
public:
    CUIRectSpacerY(const RECT& rect, int count);
    void Next(RECT& out) override;
    // A row of the given height; the rows after it keep the step as their height.
    void NextOfHeight(RECT& out, int height);

protected:
    RECT m_cell;
    int m_step;
};

// Rows from the Y spacer, and inside the current row columns given as fractions of the width of
// the current block of columns. Column cells are inset on each side.
class CUIRectColumnYX : public CUIRectSpacerY
{
public:
    CUIRectColumnYX(const RECT& rect, int rowCount, int insetX, int insetY);

    // The next column of the current row; before any row, the first column of a new full row.
    void NextColumn(RECT& out, double fraction);
    // Starts a row of the step times rowFraction and returns its first column.
    void NextRowColumn(RECT& out, double fraction, double rowFraction);
    void CurrentRow(RECT& out);
    // Starts a block of columns right of the current one, of the fraction of the first block's width,
    // with its rows from the top again; returns the bottom of its first row.
    int NextColumnBlock(double fraction);

protected:
    RECT m_row;
    RECT m_block;
    int m_insetX;
    int m_insetY;
    double m_position = 0.0;
    double m_blockWidth;
    double m_columnWidth;
    bool m_rowStarted = false;
};

// The cells of a row of buttons. Every button is about as wide as one of a row of four, centred in
// its cell, so rows of different counts line up; in rows of more than four a button grows by at
// most 12 pixels on each side.
class CUIButtonDefault : public CUIRectSpacerX
{
public:
    CUIButtonDefault(const RECT& rowRect, int count);
};

// Base of the user-interface halves of views and of the header.
class CUIBase
{
public:
    virtual ~CUIBase() = default;
};
