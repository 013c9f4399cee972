// Item columns with caption, value and "<" button: the control ids of their rows, captions in the
// view's language, rows at least eight to the column, and rows that are hidden, without value or
// not to be changed.
#include "app/FunctionColumns.h"

#include "foundation/InstrumentIdentity.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/tools/WidgetInput.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
enum eElevenRows : int
{
};
enum eFiveRows : int
{
};

// The column with rows chosen to be not changeable, without value or hidden.
template <class E, int N> class CTestColumn : public CUIFunctionColumnType2<E, N, 1>
{
public:
    std::set<int> fixed;
    std::set<int> withoutValue;
    std::set<int> hidden;

    bool IsItemEnabled(int row) override { return fixed.count(row) == 0; }
    bool IsItemShown(int row) override { return withoutValue.count(row) == 0; }
    bool IsItemVisible(int row) override { return hidden.count(row) == 0; }
};

template <class E, int N> class CColumnView : public CInstrumentViewBase<CColumnView<E, N>>
{
public:
    CColumnView(CInstrumentBase* host, const int* captions, CTestColumn<E, N>* column)
        : CInstrumentViewBase<CColumnView<E, N>>(host, &COpticsModuleDummy::Instance(), nullptr, "Column"),
          m_captions(captions), m_column(column)
    {
    }

    int firstId = 0;

protected:
    int OnCreate(CREATESTRUCT* cs) override
    {
        firstId = TakeNextControlId();
        SetNextControlId(firstId);
        m_column->Create(this, nullptr, m_captions);
        return CInstrumentViewBase<CColumnView<E, N>>::OnCreate(cs);
    }

    void Layout(const RECT& rect) override
    {
        CInstrumentViewBase<CColumnView<E, N>>::Layout(rect);
        m_column->LayoutWide(ViewGrid.ContentRect);
    }

private:
    const int* m_captions;
    CTestColumn<E, N>* m_column;
};

class FunctionColumnTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        SetAsTheMainWindowDoes();
        ASSERT_TRUE(parent.Create(nullptr, "views", 0, RECT{0, 0, 800, 600}, nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        host = std::make_unique<CInstrumentBase>(nullptr, RECT{0, 0, 800, 600}, &parent);
    }

    template <class E, int N>
    std::unique_ptr<CColumnView<E, N>> Build(CTestColumn<E, N>& column, const int* captions)
    {
        auto view = std::make_unique<CColumnView<E, N>>(host.get(), captions, &column);
        view->CreateHiddenWindow();
        view->Show();
        return view;
    }

    CWnd parent;
    std::unique_ptr<CInstrumentBase> host;
};

// Caption text ids; an entry of 0 leaves its caption empty.
const int ElevenCaptions[11] = {2, 6, 92, 93, 99, 109, 197, 0, 237, 238, 400};

TEST_F(FunctionColumnTest, ElevenRowsTakeThreeIdsEachAndFillTheContentAtThe800By600Screen)
{
    CTestColumn<eElevenRows, 11> column;
    const auto view = Build(column, ElevenCaptions);
    ASSERT_EQ(ViewGrid.ContentRect, (RECT{20, 80, 780, 520}));

    // The content less 10 pixels at the sides and a hundredth of its height above and below is
    // (30, 84, 770, 516): eleven rows of 39 pixels.
    for (int row = 0; row < 11; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(column.GetCaptionField(row).GetControlId(), UINT(view->firstId + 3 * row));
        EXPECT_EQ(column.GetValueField(row).GetControlId(), UINT(view->firstId + 3 * row + 1));
        EXPECT_EQ(column.GetFunctionButton(row).GetControlId(), UINT(view->firstId + 3 * row + 2));
        EXPECT_EQ(column.GetFunctionButton(row).GetText(), "<");

        const auto rects = column.GetItemRects(row);
        ASSERT_TRUE(rects);
        const int top = 84 + 39 * row;
        // 48 % of 740 is 355: inset by 7 and grown 14 to the right it keeps its width, and the
        // full row height.
        EXPECT_EQ(rects->caption, (RECT{37, top, 392, top + 39}));
        EXPECT_EQ(rects->value, (RECT{392, top + 3, 711, top + 36}));
        EXPECT_EQ(rects->button.left, 725);
        EXPECT_NEAR(rects->button.right, 763, 1);
        EXPECT_EQ(rects->button.top, top + 3);
        EXPECT_EQ(rects->button.bottom, top + 36);
    }
    EXPECT_FALSE(column.GetItemRects(11));

    EXPECT_EQ(column.GetCaptionField(0).GetText(), "Settings");
    EXPECT_EQ(column.GetCaptionField(6).GetText(), "IP Port");
    EXPECT_EQ(column.GetCaptionField(7).GetText(), "");
    EXPECT_FALSE(TextFieldRegistry.FindFirst(&column.GetCaptionField(7)));
    ASSERT_TRUE(TextFieldRegistry.FindFirst(&column.GetCaptionField(6)));
    EXPECT_EQ(TextFieldRegistry.FindFirst(&column.GetCaptionField(6))->textId, 197);

    column.SetValueText(3, "Clinic Sunnyside");
    column.SetValueText(11, "beyond the rows");
    EXPECT_EQ(column.GetValueField(3).GetText(), "Clinic Sunnyside");
    SaveShot(view->GetWidget()->grab().toImage(), "function-column-11-rows");
}

TEST_F(FunctionColumnTest, FiveRowsTakeTheUpperFiveOfEightRows)
{
    const int captions[5] = {2, 6, 92, 93, 99};
    CTestColumn<eFiveRows, 5> column;
    const auto view = Build(column, captions);
    // 432 / 8 = 54 pixels a row; rows 5 to 7 stay empty.
    for (int row = 0; row < 5; ++row)
    {
        SCOPED_TRACE(row);
        const auto rects = column.GetItemRects(row);
        ASSERT_TRUE(rects);
        EXPECT_EQ(rects->caption, (RECT{37, 84 + 54 * row, 392, 84 + 54 * (row + 1)}));
        EXPECT_EQ(rects->value.top, 84 + 54 * row + 3);
    }
    const QImage shot = view->GetWidget()->grab().toImage();
    SaveShot(shot, "function-column-5-rows");
    // The last value field is the pressable grey; below it the view's background.
    EXPECT_EQ(shot.pixel(550, 84 + 54 * 4 + 27), qRgb(192, 192, 192));
    EXPECT_EQ(shot.pixel(550, 84 + 54 * 5 + 27), qRgb(247, 247, 247));
}

TEST_F(FunctionColumnTest, RowsNotToBeChangedWithoutValueOrHidden)
{
    const int captions[5] = {2, 6, 92, 93, 99};
    CTestColumn<eFiveRows, 5> column;
    column.fixed = {1};
    column.withoutValue = {2};
    column.hidden = {3};
    const auto view = Build(column, captions);

    // Not to be changed: a value on the view's background and no "<".
    EXPECT_FALSE(column.GetFunctionButton(1).IsWindowVisible());
    EXPECT_TRUE(column.GetValueField(1).IsWindowVisible());
    // Without value: the caption reaches to the value's right edge.
    const auto withoutValue = column.GetItemRects(2);
    ASSERT_TRUE(withoutValue);
    EXPECT_EQ(withoutValue->caption.right, 711);
    EXPECT_EQ(withoutValue->value, RECT{});
    EXPECT_FALSE(column.GetValueField(2).IsWindowVisible());
    // Hidden: no rectangles, and row 4 moves up into its place.
    EXPECT_EQ(column.GetItemRects(3)->caption, RECT{});
    EXPECT_EQ(column.GetItemRects(4)->caption.top, 84 + 54 * 3);

    column.ShowAll(SW_HIDE);
    for (int row = 0; row < 5; ++row)
        EXPECT_FALSE(column.GetFunctionButton(row).IsWindowVisible()) << row;
    column.ShowAll(SW_SHOWNORMAL);
    for (int row = 0; row < 5; ++row)
    {
        EXPECT_EQ(column.GetFunctionButton(row).IsWindowVisible(), row != 1) << row;
        EXPECT_TRUE(column.GetCaptionField(row).IsWindowVisible()) << row;
    }
    const QImage shot = view->GetWidget()->grab().toImage();
    SaveShot(shot, "function-column-special-rows");
    EXPECT_EQ(shot.pixel(550, 84 + 54 + 27), qRgb(247, 247, 247));
}
} // namespace
