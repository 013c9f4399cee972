// Views dispatch their buttons' commands to member operations; footer rows take consecutive ids,
// captions in the view's language, and the cells of the footer band.
#include "app/CertificateView.h"
#include "app/HistoryView.h"
#include "app/HomeView.h"
#include "app/LabInfoView.h"
#include "app/SetupView.h"
#include "app/ViewCommand.h"
#include "foundation/InstrumentIdentity.h"
#include "platform/Printing.h"
#include "tests/tools/UiTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "ui/ViewHeader.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

namespace
{
// Only an index type for the footer template: it has no enumerators, so every button index is made
// by casting an int, from 0 to N - 1.
enum eTestFooterBtn : int
{
};

// A view with a footer row of N buttons; button 0 and 1 are bound to handlers.
template <int N> class CFooterView : public CInstrumentViewBase<CFooterView<N>>
{
public:
    // The caption pointer is only stored here and read in OnCreate, so the array must outlive the
    // view's creation.
    CFooterView(CInstrumentBase* host, const int* captions)
        : CInstrumentViewBase<CFooterView<N>>(host, &COpticsModuleDummy::Instance(), nullptr, "Footer"),
          m_captions(captions)
    {
    }

    // Row of N footer buttons whose ids, captions, cells and visibility the tests inspect
    // directly.
    CUIFooterBtn<eTestFooterBtn, N> footer;
    CUIHeader header;
    // Ordered log of every command this view saw, one entry per handler call or per command the
    // base left unhandled; tests compare it whole.
    std::vector<std::string> handled;

    bool OnFirst(WPARAM*, LPARAM*)
    {
        handled.push_back("first");
        return true;
    }
    bool OnSecond(WPARAM* wParam, LPARAM*)
    {
        // Records the full wParam, so a test can check that this handler received exactly the
        // button's id with a zero high word.
        handled.push_back("second " + std::to_string(*wParam));
        return true;
    }

protected:
    int OnCreate(CREATESTRUCT* cs) override
    {
        // The header is created before the footer, so it takes an id before the row does.
        header.Create(this, 99);
        footer.Create(this, nullptr, m_captions);
        // Registration needs the ids that footer.Create has just assigned, so it must come after
        // that call.
        this->RegisterCommand(footer.GetButtonId(eTestFooterBtn(0)), &CFooterView::OnFirst);
        // A one-button row has no index 1, so the second handler is bound only when N > 1.
        if (N > 1)
            this->RegisterCommand(footer.GetButtonId(eTestFooterBtn(1)), &CFooterView::OnSecond);
        return CInstrumentViewBase<CFooterView<N>>::OnCreate(cs);
    }

    void Layout(const RECT& rect) override
    {
        CInstrumentViewBase<CFooterView<N>>::Layout(rect);
        header.Layout(this);
        footer.LayoutWide(ViewGrid.FooterRect);
    }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The base dispatches on the whole wParam; anything it leaves unhandled is logged as
        // "base" plus that value, e.g. "base 12345".
        const BOOL handledHere = CInstrumentViewBase<CFooterView<N>>::OnCommand(wParam, lParam);
        if (!handledHere)
            handled.push_back("base " + std::to_string(wParam));
        return handledHere;
    }

private:
    // Not owned; points at the caller's array of at least N caption ids.
    const int* m_captions;
};

class ViewCommandTest : public UiTestFixture<>
{
protected:
    void SetUp() override
    {
        UiTestFixture::SetUp();
        // The 800 x 600 host fixes the footer band asserted later as {20, 520, 780, 600}.
        ASSERT_TRUE(MakeViewHost(parent, host, RECT{0, 0, 800, 600}));
    }

    template <int N> std::unique_ptr<CFooterView<N>> MakeView(const int* captions)
    {
        auto view = std::make_unique<CFooterView<N>>(host.get(), captions);
        // Created hidden, then shown, so the visibility checks later see only what the footer
        // layouts hide.
        view->CreateHiddenWindow();
        view->ShowWindow(SW_SHOW);
        return view;
    }

    CWnd parent;
    std::unique_ptr<CInstrumentBase> host;
};

// Turns a widget's geometry into a RECT with exclusive right and bottom edges: left 66 and width
// 161 give right 227.
RECT RectOf(CWnd& window)
{
    const QRect g = window.GetWidget()->geometry();
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

TEST_F(ViewCommandTest, CommandsAreDispatchedByTheWholeParameter)
{
    const int captions[2] = {92, 93};
    auto view = MakeView<2>(captions);
    // Ids of the two bound buttons; the other two commands sent below match no registration.
    const UINT first = view->footer.GetButtonId(eTestFooterBtn(0));
    const UINT second = view->footer.GetButtonId(eTestFooterBtn(1));
    view->SendMessage(WM_COMMAND, first, 0);
    view->SendMessage(WM_COMMAND, second, 0);
    // A notification code other than a click is not a registered key.
    view->SendMessage(WM_COMMAND, (1u << 16) | first, 0);
    // An id that no button has falls through to the base as well.
    view->SendMessage(WM_COMMAND, 12345, 0);
    const std::vector<std::string> expected = {"first", "second " + std::to_string(second),
                                               "base " + std::to_string((1u << 16) | first), "base 12345"};
    EXPECT_EQ(view->handled, expected);

    // A real click on a footer button reaches its handler through the posted command.
    view->handled.clear();
    // The buttons need a size before the click point 20, 20 can land inside the first one.
    view->footer.LayoutWide(ViewGrid.FooterRect);
    Click(view->footer.GetButton(eTestFooterBtn(0)).GetWidget(), {20, 20});
    // The click posts its command, so events are processed until the handler has logged something;
    // the test fails if that never happens.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !view->handled.empty(); }));
    EXPECT_EQ(view->handled, std::vector<std::string>{"first"});
}

TEST_F(ViewCommandTest, FooterRowsTakeConsecutiveIdsAndCaptionsInTheViewsLanguage)
{
    // Each view is built with the caption table of a real view, so the captions checked below are
    // the ones those views show.
    auto history = MakeView<4>(ScribentHistoryFooterCaptions);
    auto home = MakeView<3>(ScribentHomeFooterCaptions);
    auto setup = MakeView<1>(ScribentSetupFooterCaptions);
    auto certificate = MakeView<2>(CertificateFooterCaptions);
    auto labInfo = MakeView<2>(LabInfoFooterCaptions);

    const UINT historyFirst = history->footer.GetButtonId(eTestFooterBtn(0));
    // Ids within one row follow each other: with the first id at k, button i has k + i.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(history->footer.GetButtonId(eTestFooterBtn(i)), historyFirst + UINT(i));
    // The next row starts after this one; every view's header took its id before its row.
    const UINT homeFirst = home->footer.GetButtonId(eTestFooterBtn(0));
    EXPECT_GT(homeFirst, historyFirst + 3);
    EXPECT_EQ(home->footer.GetButtonId(eTestFooterBtn(2)), homeFirst + 2);

    struct Row
    {
        std::function<std::string(int)> caption;
        std::vector<std::string> expected;
    };
    // Expected captions per table, in button order; each lambda reads its view's footer by index.
    const Row rows[] = {
        {[&](int i) { return history->footer.GetCaption(i); },
         {"Print selected", "Export to DSV file", "Certificate", "Done"}},
        {[&](int i) { return home->footer.GetCaption(i); }, {"History", "Settings", "LIS log"}},
        {[&](int i) { return setup->footer.GetCaption(i); }, {"Done"}},
        {[&](int i) { return certificate->footer.GetCaption(i); }, {"Cancel", "Print"}},
        {[&](int i) { return labInfo->footer.GetCaption(i); }, {"Cancel", "Done"}},
    };
    for (const Row& row : rows)
        for (size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_EQ(row.caption(int(i)), row.expected[i]);
    // An index past the end of the row reads as an empty caption.
    EXPECT_EQ(history->footer.GetCaption(4), "");
    history->footer.SetCaption(9, "ignored");

    // In a row of four at 800 x 600 every button is 160 pixels wide: the first two History
    // captions take two lines.
    history->footer.LayoutWide(ViewGrid.FooterRect);
    const int lines[4] = {2, 2, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        CFunctionBtn& button = history->footer.GetButton(eTestFooterBtn(i));
        EXPECT_EQ(RectWidth(RectOf(button)), 160) << i;
        EXPECT_EQ(button.GetLineCount(), lines[i]) << i;
    }
    // Pending events are handled first so the saved image shows the finished layout.
    ProcessPostedEvents();
    SaveShot(history->GetWidget()->grab().toImage(), "footer-history-row");

    // A caption id of 0 leaves the button without caption.
    const int none[1] = {0};
    auto blank = MakeView<1>(none);
    EXPECT_EQ(blank->footer.GetCaption(0), "");
}

// Defines the wide layout by comparison: button i must sit in the i-th cell that CUIButtonDefault
// hands out over the same band for N buttons, and stay visible. The view is taken by value and
// destroyed on return.
template <int N> void ExpectWideCells(ViewCommandTest* test, std::unique_ptr<CFooterView<N>> view)
{
    view->footer.LayoutWide(ViewGrid.FooterRect);
    CUIButtonDefault cells(ViewGrid.FooterRect, N);
    for (int i = 0; i < N; ++i)
    {
        RECT cell;
        cells.Next(cell);
        CFunctionBtn& button = view->footer.GetButton(eTestFooterBtn(i));
        EXPECT_EQ(RectOf(button), cell) << N << " buttons, button " << i;
        EXPECT_TRUE(button.IsWindowVisible());
    }
    (void)test;
}

TEST_F(ViewCommandTest, FooterLayoutsPlaceTheButtonsInTheFooterBand)
{
    const int captions[5] = {92, 93, 92, 93, 92};
    ExpectWideCells<1>(this, MakeView<1>(captions));
    // The pixel values below are worked from this band, 760 wide and 80 high.
    ASSERT_EQ(ViewGrid.FooterRect, (RECT{20, 520, 780, 600}));
    ExpectWideCells<2>(this, MakeView<2>(captions));
    ExpectWideCells<3>(this, MakeView<3>(captions));
    ExpectWideCells<4>(this, MakeView<4>(captions));
    ExpectWideCells<5>(this, MakeView<5>(captions));

    // The worked example: three buttons, the first from 46 to 207 pixels into the band.
    auto three = MakeView<3>(captions);
    three->footer.LayoutWide(ViewGrid.FooterRect);
    // The band starts at x 20, so 66 and 227 are 46 and 207 into it; these wide buttons are 161
    // wide and inset 8 from the band's top and bottom.
    EXPECT_EQ(RectOf(three->footer.GetButton(eTestFooterBtn(0))), (RECT{66, 528, 227, 592}));
    EXPECT_EQ(RectOf(three->footer.GetButton(eTestFooterBtn(2))), (RECT{572, 528, 733, 592}));

    // Tight: equal cells over the whole band.
    three->footer.LayoutTight(ViewGrid.FooterRect);
    // 760 split three ways gives cells of 253: the first runs 20 to 273, the third starts at 20 +
    // 2 × 253 = 526 and ends at 779, one pixel short of the band.
    EXPECT_EQ(RectOf(three->footer.GetButton(eTestFooterBtn(0))), (RECT{20, 520, 273, 600}));
    EXPECT_EQ(RectOf(three->footer.GetButton(eTestFooterBtn(2))), (RECT{526, 520, 779, 600}));

    // Subsets: only the listed buttons, in list order; the others hidden.
    three->footer.LayoutWideSubset(ViewGrid.FooterRect, {2, 0});
    CUIButtonDefault two(ViewGrid.FooterRect, 2);
    RECT firstCell;
    RECT secondCell;
    two.Next(firstCell);
    two.Next(secondCell);
    EXPECT_EQ(RectOf(three->footer.GetButton(eTestFooterBtn(2))), firstCell);
    EXPECT_EQ(RectOf(three->footer.GetButton(eTestFooterBtn(0))), secondCell);
    EXPECT_FALSE(three->footer.GetButton(eTestFooterBtn(1)).IsWindowVisible());
    EXPECT_TRUE(three->footer.GetButton(eTestFooterBtn(2)).IsWindowVisible());

    // A single listed button, laid out tight, fills the whole band to 780 exactly.
    three->footer.LayoutTightSubset(ViewGrid.FooterRect, {1});
    EXPECT_EQ(RectOf(three->footer.GetButton(eTestFooterBtn(1))), (RECT{20, 520, 780, 600}));
    EXPECT_FALSE(three->footer.GetButton(eTestFooterBtn(0)).IsWindowVisible());

    // An empty list hides every button.
    three->footer.LayoutWideSubset(ViewGrid.FooterRect, {});
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(three->footer.GetButton(eTestFooterBtn(i)).IsWindowVisible());
}

TEST_F(ViewCommandTest, TheHeaderTitleIsCentredBlackOnTheHeaderColourOrRedOrangeWhenHighlighted)
{
    const int captions[1] = {92};
    auto view = MakeView<1>(captions);
    CFieldBtnBase<CTextField>& title = view->header.GetTitle();
    // The title fills the header band exactly.
    EXPECT_EQ(RectOf(title), ViewGrid.HeaderRect);
    EXPECT_EQ(title.GetText(), "History"); // no colon in this program

    const auto shot = [&]
    {
        ProcessPostedEvents();
        view->GetWidget()->repaint();
        return title.GetWidget()->grab().toImage();
    };
    QImage image = shot();
    SaveShot(image, "header-title");
    // Both corners, two pixels in, show the background grey 247, 247, 247.
    EXPECT_EQ(image.pixel(2, 2), qRgb(247, 247, 247));
    EXPECT_EQ(image.pixel(image.width() - 3, image.height() - 3), qRgb(247, 247, 247));
    // The ink: black, centred across the band.
    long sumX = 0;
    long count = 0;
    bool black = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
            {
                sumX += x;
                ++count;
                // Anti-aliased edges are grey, so at least one pure black pixel is required to
                // show that the ink itself is black.
                black = black || image.pixel(x, y) == qRgb(0, 0, 0);
            }
    ASSERT_GT(count, 0);
    EXPECT_TRUE(black);
    EXPECT_NEAR(double(sumX) / count, image.width() / 2.0, 10);

    // Highlights the header with text id 99; the search below stops at the first exact 255, 45, 0
    // pixel.
    view->header.SetTextId(view.get(), 99, true);
    image = shot();
    bool redOrange = false;
    for (int y = 0; y < image.height() && !redOrange; ++y)
        for (int x = 0; x < image.width() && !redOrange; ++x)
            redOrange = image.pixel(x, y) == qRgb(255, 45, 0);
    EXPECT_TRUE(redOrange);
}
} // namespace
