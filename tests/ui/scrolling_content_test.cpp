/*
 * Tests CScrollingContent and CSettingScrollingView through window-style calls whose windows
 * expose Qt widgets. The fixture starts a GUI application and a 400 x 300 parent, and Make
 * rebuilds a content window with fixed scroll ranges and one child, so each scroll case starts
 * fresh. The tests check three things: scroll messages move the position and shift the child by
 * the same amount, a synthesized click on a real Qt scroll bar arrow scrolls one line, and the
 * painted background is a vertical gradient. A last test sends WM_NOTIFY through recording items
 * to see which of them are offered it.
 */
#include "ui/ScrollingContent.h"

#include "platform/Printing.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class ScrollingContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(parent.Create(nullptr, "", 0, RECT{0, 0, 400, 300}, nullptr, 0));
        // The next control created gets id 900, which the background test reads back through
        // GetDlgCtrlID.
        SetNextControlId(900);
    }

    // A content window with range 0 to 100 and page 20 on both bars (scroll limit 81), the
    // positions given, and one child at (20, 50).
    void Make(int horizontal, int vertical)
    {
        content = std::make_unique<CScrollingContent>();
        child = std::make_unique<CWnd>();
        content->CreateInRect(&parent, &host, RECT{0, 0, 300, 200});
        ASSERT_NE(content->m_hWnd, nullptr);
        for (int bar : {SB_HORZ, SB_VERT})
        {
            SCROLLINFO info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMax = 100;
            // With nMax 100 and nPage 20, the highest position is 100 - 20 + 1 = 81, the scroll
            // limit the cases below expect.
            info.nPage = 20;
            info.nPos = bar == SB_HORZ ? horizontal : vertical;
            content->SetScrollInfo(bar, &info);
        }
        // The child is created after the positions are set, so it starts at (20, 50) whatever the
        // start is; only the message's change moves it.
        ASSERT_TRUE(
            child->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{20, 50, 60, 70}, content.get(), 1));
    }

    QPoint ChildAt() const { return child->GetWidget()->pos(); }

    CWnd parent;
    CInstrumentBase host{nullptr, RECT{0, 0, 400, 300}, &parent};
    std::unique_ptr<CScrollingContent> content;
    std::unique_ptr<CWnd> child;
};

TEST_F(ScrollingContentTest, ScrollMessagesMoveThePositionAndTheChildren)
{
    struct Case
    {
        UINT message;
        UINT code;
        int start;
        int position; // of the message
        int expected;
    };
    // A line is 1 and SB_PAGEDOWN or SB_PAGEUP moves 10, half the page of 20. Results are clamped
    // to 0..81, as in 75 + 10 giving 81. At either end, the page codes take the message's own
    // position instead.
    const Case cases[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, 0, 1},
        {WM_VSCROLL, SB_LINEDOWN, 81, 0, 81}, // at the scroll limit
        {WM_VSCROLL, SB_LINEUP, 10, 0, 9},
        {WM_VSCROLL, SB_LINEUP, 0, 0, 0},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 0, 10}, // half a page
        {WM_VSCROLL, SB_PAGEDOWN, 75, 0, 81},
        {WM_VSCROLL, SB_PAGEDOWN, 81, 30, 30}, // at the limit the message's position counts
        {WM_VSCROLL, SB_PAGEUP, 50, 0, 40},
        {WM_VSCROLL, SB_PAGEUP, 5, 0, 0},
        {WM_VSCROLL, SB_PAGEUP, 0, 30, 30},
        {WM_VSCROLL, SB_THUMBTRACK, 10, 33, 33},
        {WM_VSCROLL, SB_THUMBPOSITION, 50, 12, 12},
        {WM_VSCROLL, SB_TOP, 40, 0, 0},
        {WM_VSCROLL, SB_BOTTOM, 0, 0, 81},
        {WM_VSCROLL, 8, 40, 70, 40}, // other codes do nothing
        {WM_HSCROLL, SB_LINEDOWN, 0, 0, 1},
        {WM_HSCROLL, SB_PAGEDOWN, 20, 0, 30},
        {WM_HSCROLL, SB_BOTTOM, 0, 0, 81},
    };
    for (const Case& c : cases)
    {
        const bool vertical = c.message == WM_VSCROLL;
        const int bar = vertical ? SB_VERT : SB_HORZ;
        Make(vertical ? 0 : c.start, vertical ? c.start : 0);
        // MAKEWPARAM puts the scroll code in the low word and the message's position in the high
        // word.
        content->SendMessage(c.message, MAKEWPARAM(int(c.code), c.position), 0);
        const std::string what = (vertical ? "vertical " : "horizontal ") + std::to_string(c.code) +
                                 " from " + std::to_string(c.start);
        EXPECT_EQ(content->GetScrollPos(bar), c.expected) << what;
        EXPECT_EQ(content->GetScrollPos(vertical ? SB_HORZ : SB_VERT), 0) << what;
        // The children shift opposite to the scroll. For example, going from 0 to 1 gives moved =
        // -1, so the child is expected at (20, 49).
        const int moved = c.start - c.expected;
        EXPECT_EQ(ChildAt(), vertical ? QPoint(20, 50 + moved) : QPoint(20 + moved, 50)) << what;
    }
}

TEST_F(ScrollingContentTest, AClickOnTheBarsArrowScrollsByOneLine)
{
    // The parent is shown so the vertical bar is visible, which is asserted below before clicking.
    parent.ShowWindow(SW_SHOW);
    Make(0, 40);
    QScrollBar* vertical = nullptr;
    for (QScrollBar* bar : content->GetWidget()->findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical)
            vertical = bar;
    ASSERT_NE(vertical, nullptr);
    ASSERT_TRUE(vertical->isVisible());
    // The option is filled from the bar's state so that the style can report where its add-line
    // (down) arrow lies for this bar.
    QStyleOptionSlider option;
    option.initFrom(vertical);
    option.orientation = Qt::Vertical;
    option.minimum = vertical->minimum();
    option.maximum = vertical->maximum();
    option.sliderPosition = option.sliderValue = vertical->value();
    option.pageStep = vertical->pageStep();
    const QPoint arrow =
        vertical->style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, vertical)
            .center();
    // A press with the left button held, then a release with no buttons, both sent at the arrow's
    // centre, form one click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    {
        QMouseEvent event(type, arrow, vertical->mapToGlobal(arrow), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vertical, &event);
    }
    // From 40, one line down gives 41, and the child moves up from 50 to 49.
    EXPECT_EQ(content->GetScrollPos(SB_VERT), 41);
    EXPECT_EQ(vertical->value(), 41);
    EXPECT_EQ(ChildAt(), QPoint(20, 49));
}

TEST_F(ScrollingContentTest, TheBackgroundRunsFromTheTopColourToTheBottomColour)
{
    content = std::make_unique<CScrollingContent>();
    content->Create(&parent, &host);
    EXPECT_EQ(content->GetDlgCtrlID(), 900);
    // Create without a rectangle leaves the widget at zero size until MoveWindow gives it 120 x
    // 200.
    EXPECT_EQ(content->GetWidget()->size(), QSize(0, 0));
    content->MoveWindow(0, 0, 120, 200);
    const QImage shot = content->GetWidget()->grab().toImage();
    // Each channel may differ by up to 2 to allow for rounding in the gradient.
    const auto near = [](QRgb pixel, COLORREF colour)
    {
        return std::abs(qRed(pixel) - GetRValue(colour)) <= 2 &&
               std::abs(qGreen(pixel) - GetGValue(colour)) <= 2 &&
               std::abs(qBlue(pixel) - GetBValue(colour)) <= 2;
    };
    EXPECT_TRUE(near(shot.pixel(60, 0), RGB(214, 237, 255)));
    EXPECT_TRUE(near(shot.pixel(60, 199), RGB(226, 242, 239)));
    // Row 100 is about halfway down, so it should be near the channel midpoints: (214+226)/2 =
    // 220, (237+242)/2 ≈ 239, (255+239)/2 = 247.
    EXPECT_TRUE(near(shot.pixel(60, 100), RGB(220, 239, 247)));
}

// Items that record which notifications they were offered.
class OfferedItem : public CViewItemBase
{
public:
    OfferedItem(int id, std::vector<int>* offers) : m_offers(offers) { controlId = id; }
    bool OnNotify(int id, NMHDR* header, LRESULT* result) override
    {
        // Each offer is recorded before the base class decides whether this item takes the
        // notification.
        m_offers->push_back(controlId);
        EXPECT_EQ(header->code, -12);
        return CViewItemBase::OnNotify(id, header, result);
    }
    void Move(const RECT&) override {}
    void Show(bool) override {}
    void Enable(bool) override {}
    void Create(CWnd*, CInstrumentBase*) override {}

private:
    std::vector<int>* m_offers;
};

TEST_F(ScrollingContentTest, ANotificationIsOfferedToTheItemsInOrderUntilOneTakesIt)
{
    std::vector<int> offers;
    OfferedItem first(1, &offers);
    OfferedItem second(2, &offers);
    OfferedItem third(3, &offers);
    CSettingScrollingView view;
    view.Create(&parent, &host);
    // Items are offered the notification row by row and left to right within a row: 1, 2, then 3.
    view.rows = {{&first, &second}, {&third}};

    struct Case
    {
        int id;
        std::vector<int> offered;
    };
    // Id 2 stops at the second item, and id 3 reaches the third. Id 9 matches no item, so all
    // three items are offered it.
    for (const Case& c : {Case{2, {1, 2}}, Case{3, {1, 2, 3}}, Case{9, {1, 2, 3}}})
    {
        offers.clear();
        NMHDR header;
        header.idFrom = std::uintptr_t(c.id);
        header.code = -12;
        view.SendMessage(WM_NOTIFY, WPARAM(c.id), reinterpret_cast<LPARAM>(&header));
        EXPECT_EQ(offers, c.offered) << c.id;
    }
}
} // namespace
