#include "ui/LayoutHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <ostream>
#include <vector>

static void PrintTo(const RECT& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace
{
// The bands of the grid of an 800 x 600 window.
constexpr RECT FooterBand{20, 520, 780, 600};
constexpr RECT ContentBand{20, 80, 780, 520};

std::vector<RECT> Cells(CUIRectSpacerBase& spacer, int count)
{
    std::vector<RECT> cells(count);
    for (RECT& cell : cells)
        spacer.Next(cell);
    return cells;
}

struct ButtonRow
{
    int count;
    std::vector<RECT> cells;
};

void PrintTo(const ButtonRow& row, std::ostream* out)
{
    *out << row.count << " buttons";
}

class ButtonRows : public ::testing::TestWithParam<ButtonRow>
{
};

TEST_P(ButtonRows, CellsOfTheFooterBand)
{
    const ButtonRow& row = GetParam();
    CUIButtonDefault buttons(FooterBand, row.count);
    EXPECT_EQ(Cells(buttons, int(row.cells.size())), row.cells);
}

// Buttons are a four-button row's width (160) and centred in their cells; with five they would be
// 122 wide and grow by the most allowed, 12 on each side.
INSTANTIATE_TEST_SUITE_P(
    LayoutHelpers, ButtonRows,
    ::testing::Values(
        ButtonRow{1, {{320, 528, 480, 592}}}, ButtonRow{2, {{130, 528, 290, 592}, {510, 528, 670, 592}}},
        ButtonRow{3, {{66, 528, 227, 592}, {319, 528, 480, 592}, {572, 528, 733, 592}}},
        ButtonRow{4, {{35, 528, 195, 592}, {225, 528, 385, 592}, {415, 528, 575, 592}, {605, 528, 765, 592}}},
        ButtonRow{5,
                  {{23, 528, 169, 592},
                   {175, 528, 321, 592},
                   {327, 528, 473, 592},
                   {479, 528, 625, 592},
                   {631, 528, 777, 592}}},
        // As one button; a further cell lies a whole band further right.
        ButtonRow{0, {{320, 528, 480, 592}, {1080, 528, 1240, 592}}}),
    [](const auto& info) { return "Count" + std::to_string(info.param.count); });

TEST(LayoutHelpers, RowSpacerCutsTheHeightAndGoesOnBelowTheRectangle)
{
    CUIRectSpacerY rows(ContentBand, 8);
    const std::vector<RECT> cells = Cells(rows, 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cells[i], (RECT{20, 80 + 55 * i, 780, 135 + 55 * i})) << "row " << i;
    EXPECT_EQ(cells[8], (RECT{20, 520, 780, 575}));

    CUIRectSpacerY whole(ContentBand, 0);
    EXPECT_EQ(Cells(whole, 2), (std::vector<RECT>{ContentBand, RECT{20, 520, 780, 960}}));
}

TEST(LayoutHelpers, RowOfAGivenHeightKeepsTheStepForTheRowsAfterIt)
{
    CUIRectSpacerY rows(ContentBand, 8);
    RECT row;
    rows.Next(row);
    rows.NextOfHeight(row, 20);
    EXPECT_EQ(row, (RECT{20, 135, 780, 155}));
    rows.Next(row);
    EXPECT_EQ(row, (RECT{20, 155, 780, 210}));
    rows.NextOfHeight(row, 100);
    EXPECT_EQ(row, (RECT{20, 210, 780, 310}));
    rows.Next(row);
    EXPECT_EQ(row, (RECT{20, 310, 780, 365}));
}

// Four rows of 110 over the content band, columns inset by 2 and 3.
class RectColumnYX : public ::testing::Test
{
protected:
    CUIRectColumnYX columns{ContentBand, 4, 2, 3};
    RECT cell;
};

TEST_F(RectColumnYX, ColumnsBeforeAnyRowStartAFullRowAndTruncateTheirEdges)
{
    columns.NextColumn(cell, 1.0 / 3);
    EXPECT_EQ(cell, (RECT{22, 83, 271, 187}));
    // 760 x 2/3 is 506.67: the edge lies at 506, not 507.
    columns.NextColumn(cell, 1.0 / 3);
    EXPECT_EQ(cell, (RECT{275, 83, 524, 187}));
    columns.NextColumn(cell, 1.0 / 3);
    EXPECT_EQ(cell, (RECT{528, 83, 778, 187}));
    columns.CurrentRow(cell);
    EXPECT_EQ(cell, (RECT{20, 80, 780, 190}));
}

TEST_F(RectColumnYX, RowsOfAFractionOfTheStep)
{
    columns.NextRowColumn(cell, 0.5, 0.5);
    EXPECT_EQ(cell, (RECT{22, 83, 398, 132}));
    columns.CurrentRow(cell);
    EXPECT_EQ(cell, (RECT{20, 80, 780, 135}));

    // Within the double epsilon of 1 a row is a whole step, not trunc(109.99...).
    columns.NextRowColumn(cell, 0.25, 1.0 - DBL_EPSILON / 2);
    EXPECT_EQ(cell, (RECT{22, 138, 208, 242}));
    columns.NextColumn(cell, 0.75);
    EXPECT_EQ(cell, (RECT{212, 138, 778, 242}));

    columns.NextRowColumn(cell, 1.0, 1.0);
    EXPECT_EQ(cell, (RECT{22, 248, 778, 352}));
}

TEST_F(RectColumnYX, CurrentRowBeforeAnyRowStartsOne)
{
    columns.CurrentRow(cell);
    EXPECT_EQ(cell, (RECT{20, 80, 780, 190}));
    columns.NextColumn(cell, 0.5);
    EXPECT_EQ(cell, (RECT{22, 83, 398, 187}));
    columns.NextRowColumn(cell, 0.5, 1.0);
    EXPECT_EQ(cell, (RECT{22, 193, 398, 297}));
}

TEST(LayoutHelpers, BlocksOfColumnsFollowOneAnotherAndStartFromTheTop)
{
    // The helper is made over the first block; the next blocks lie right of it.
    CUIRectColumnYX columns(ContentBand, 4, 0, 0);
    RECT cell;
    columns.NextColumn(cell, 0.5);
    columns.NextRowColumn(cell, 0.5, 1.0);
    EXPECT_EQ(cell, (RECT{20, 190, 400, 300}));

    EXPECT_EQ(columns.NextColumnBlock(0.5), 190);
    columns.NextColumn(cell, 0.5);
    EXPECT_EQ(cell, (RECT{780, 80, 970, 190}));
    columns.NextColumn(cell, 0.5);
    EXPECT_EQ(cell, (RECT{970, 80, 1160, 190}));
    columns.NextRowColumn(cell, 1.0, 1.0);
    EXPECT_EQ(cell, (RECT{780, 190, 1160, 300}));

    // Fractions are of the first block's width, 760.
    EXPECT_EQ(columns.NextColumnBlock(0.25), 190);
    columns.CurrentRow(cell);
    EXPECT_EQ(cell, (RECT{1160, 80, 1350, 190}));
    columns.NextColumn(cell, 1.0);
    EXPECT_EQ(cell, (RECT{1160, 80, 1350, 190}));
}
} // namespace
