/*
 * Tests of the window layer: messages sent and posted across threads, handles of destroyed
 * windows, the order in which a parent and its children are destroyed, sizing and frame styles,
 * drawing on a memory DC, and painting through a paint DC. RecordingWindow answers WM_TEST and
 * WM_COMMAND itself and records each message's wParam and the thread it ran on, so a test can
 * check the value a send returns, the order of posted messages and where they ran. WindowTest
 * creates each window with a 100 by 50 rectangle, as a visible child when it has a parent and as a
 * hidden top-level window otherwise. MemoryDcTest draws into a 200 by 100 bitmap that starts white
 * and measures what was drawn by its non-white pixels.
 */
#include "platform/Printing.h"
#include "platform/System.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "tests/tools/TestEnvironment.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A private message id above WM_USER, so it cannot match a system message.
constexpr UINT WM_TEST = WM_USER + 7;

// A window that records the messages it handles and the thread they run on.
class RecordingWindow : public CWnd
{
public:
    // The thread id lets a test check that a message ran on the window's thread and not on the
    // sender's or poster's.
    struct Handled
    {
        UINT message;
        WPARAM wParam;
        std::thread::id thread;
    };

    std::vector<Handled> handled;
    // An optional list shared by several windows; PostNcDestroy appends the name, which records
    // the order of destruction.
    std::vector<std::string>* destroyed = nullptr;
    std::string name;

protected:
    // Answers both messages without the base handler and returns twice wParam, so sending 21
    // yields 42.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEST || message == WM_COMMAND)
        {
            handled.push_back({message, wParam, std::this_thread::get_id()});
            return LRESULT(wParam * 2);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override
    {
        if (destroyed)
            destroyed->push_back(name);
    }
};

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureGuiApplication()); }

    static RECT Rect(int width, int height) { return RECT{0, 0, width, height}; }

    static void Create(CWnd& window, CWnd* parent = nullptr, UINT id = 0)
    {
        ASSERT_TRUE(
            window.Create(nullptr, "Test", parent ? WS_CHILD | WS_VISIBLE : 0, Rect(100, 50), parent, id));
    }
};

// Runs the send on a worker and serves it here until the worker is done.
LRESULT SendFromWorker(HWND window, WPARAM wParam, DWORD* lastError = nullptr)
{
    // Stays -1 unless the worker writes a result. The tuple lives on this stack and can be handed
    // to the thread because this function waits for the thread to end before returning.
    LRESULT result = -1;
    std::tuple<HWND, WPARAM, LRESULT*, DWORD*> args{window, wParam, &result, lastError};
    std::unique_ptr<CWinThread> thread = BeginOwnedThread(
        [](LPVOID param) -> UINT
        {
            auto* a = static_cast<std::tuple<HWND, WPARAM, LRESULT*, DWORD*>*>(param);
            *std::get<2>(*a) = SendMessage(std::get<0>(*a), WM_TEST, std::get<1>(*a), 0);
            if (std::get<3>(*a))
                *std::get<3>(*a) = GetLastError();
            return 0;
        },
        &args);
    // This thread owns the window, so the worker's send can only be handled while this wait serves
    // incoming sends; HangBoundMs limits the wait.
    EXPECT_EQ(WaitForSingleObjectServingSends(thread->m_hThread, HangBoundMs), WAIT_OBJECT_0);
    return result;
}

TEST_F(WindowTest, ASendFromAnotherThreadRunsOnTheWindowsThreadWhileItWaits)
{
    RecordingWindow window;
    Create(window);
    EXPECT_EQ(SendFromWorker(window.m_hWnd, 21), 42);
    ASSERT_EQ(window.handled.size(), 1u);
    EXPECT_EQ(window.handled[0].thread, std::this_thread::get_id());

    // On the window's own thread a send is a direct call.
    EXPECT_EQ(window.SendMessage(WM_TEST, 5), 10);
    EXPECT_EQ(window.handled.size(), 2u);
}

// No one serves sends on this thread, so the sender blocks. Once it is seen sleeping, the result
// is still -1. Destroying the window releases it with 0 and ERROR_INVALID_WINDOW_HANDLE.
TEST_F(WindowTest, ASendToAWindowDestroyedBeforeItIsServedFails)
{
    auto window = std::make_unique<RecordingWindow>();
    Create(*window);
    const HWND handle = window->m_hWnd;
    std::atomic<pid_t> senderThread{0};
    std::atomic<LRESULT> result{-1};
    std::atomic<DWORD> error{0};
    std::thread sender(
        [&]
        {
            senderThread = gettid();
            result = SendMessage(handle, WM_TEST, 3, 0);
            error = GetLastError();
        });
    // Nothing serves sends here: once the sender sleeps, it waits for the window, which goes.
    EXPECT_TRUE(Eventually([&] { return senderThread != 0 && ThreadSleeps(senderThread); }));
    EXPECT_EQ(result.load(), -1);
    window.reset();
    sender.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(error.load(), ERROR_INVALID_WINDOW_HANDLE);
}

// The first window is destroyed at the end of its scope. A window created afterwards must get a
// different handle, and the old handle must fail for post, send and IsWindow on a fresh thread.
TEST_F(WindowTest, AHandleOfADestroyedWindowFailsFromAnyThreadAndIsNeverReused)
{
    HWND old = nullptr;
    {
        RecordingWindow window;
        Create(window);
        old = window.m_hWnd;
        EXPECT_TRUE(IsWindow(old));
    }
    RecordingWindow next;
    Create(next);
    EXPECT_NE(next.m_hWnd, old);
    std::async(std::launch::async,
               [old]
               {
                   EXPECT_FALSE(IsWindow(old));
                   EXPECT_FALSE(PostMessage(old, WM_TEST, 1, 0));
                   EXPECT_EQ(SendMessage(old, WM_TEST, 1, 0), 0);
                   EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
               })
        .get();
    EXPECT_FALSE(IsWindow(nullptr));
}

// Posts from another thread run only once this thread processes posted events; they must arrive in
// posting order 1 to 5, all on this thread.
TEST_F(WindowTest, PostedMessagesArriveInOrderOnTheWindowsThread)
{
    RecordingWindow window;
    Create(window);
    std::thread poster(
        [&]
        {
            for (WPARAM i = 1; i <= 5; ++i)
                EXPECT_TRUE(PostMessage(window.m_hWnd, WM_COMMAND, i, 0));
        });
    poster.join();
    EXPECT_TRUE(window.handled.empty()); // queued, not called on the poster's thread
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(window.handled.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(window.handled[i].wParam, i + 1);
        EXPECT_EQ(window.handled[i].thread, std::this_thread::get_id());
    }
}

// Counts, and swallows, the events that reach one object: an event for a window that is gone is
// seen here before it could reach freed memory.
class EventsTo : public QObject
{
public:
    // Installs an application-wide filter on construction and removes it on destruction. Only
    // events addressed to the target are counted and swallowed; all others pass.
    explicit EventsTo(QObject* target) : m_target(target)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventsTo() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        if (watched != m_target)
            return false;
        ++count;
        return true;
    }

private:
    QObject* m_target;
};

// The filter is installed after the window is deleted and holds the old widget pointer only to
// compare it. A count of 0 shows the queued message was dropped rather than delivered, while the
// other window still gets its own.
TEST_F(WindowTest, APostedMessageToAWindowThatGoesIsDropped)
{
    auto gone = std::make_unique<RecordingWindow>();
    RecordingWindow staying;
    Create(*gone);
    Create(staying);
    QObject* goneWidget = gone->GetWidget();
    EXPECT_TRUE(gone->PostMessage(WM_COMMAND, 1));
    EXPECT_TRUE(staying.PostMessage(WM_COMMAND, 2));
    gone.reset();
    EventsTo toGone(goneWidget); // only compared, never used
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(toGone.count, 0); // nothing reached the deleted window
    ASSERT_EQ(staying.handled.size(), 1u);
    EXPECT_EQ(staying.handled[0].wParam, 2u);
}

// Destruction runs from the innermost window out: grandchild, child, parent. Each child's handle
// is cleared and becomes invalid, and later calls on the object do nothing.
TEST_F(WindowTest, DestroyingAParentDestroysItsChildrenFirst)
{
    std::vector<std::string> destroyed;
    RecordingWindow parent;
    RecordingWindow child;
    RecordingWindow grandchild;
    parent.name = "parent";
    child.name = "child";
    grandchild.name = "grandchild";
    for (RecordingWindow* window : {&parent, &child, &grandchild})
        window->destroyed = &destroyed;
    Create(parent);
    Create(child, &parent, 500);
    Create(grandchild, &child, 501);
    EXPECT_EQ(child.GetDlgCtrlID(), 500);
    EXPECT_EQ(child.GetParent(), &parent);
    const HWND childHandle = child.m_hWnd;

    EXPECT_TRUE(parent.DestroyWindow());
    EXPECT_EQ(destroyed, (std::vector<std::string>{"grandchild", "child", "parent"}));
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(childHandle));
    // The objects stay; their window operations do nothing now.
    child.ShowWindow(SW_SHOW);
    child.MoveWindow(0, 0, 10, 10);
    EXPECT_FALSE(child.IsWindowVisible());
}

// The two moves report 800 by 600 once and 0 by 0 for the negative size, so the first (0,0) entry
// is reported when the window is created with an empty rectangle. Negative sizes are clamped to an
// empty client area.
TEST_F(WindowTest, MoveWindowReportsTheNewSizeAndAnEmptyRectangleIsNoFault)
{
    struct SizedWindow : CWnd
    {
        std::vector<std::pair<int, int>> sizes;
        void OnSize(UINT, int cx, int cy) override { sizes.emplace_back(cx, cy); }
    } window;
    ASSERT_TRUE(window.Create(nullptr, "", 0, RECT{}, nullptr, 0));
    window.MoveWindow(0, 0, 800, 600, FALSE);
    window.MoveWindow(0, 0, 800, 600, FALSE); // same size: no second report
    window.MoveWindow(0, 0, -5, -5, FALSE);
    RECT client;
    window.GetClientRect(&client);
    EXPECT_EQ(client, (RECT{0, 0, 0, 0}));
    EXPECT_EQ(window.sizes, (std::vector<std::pair<int, int>>{{0, 0}, {800, 600}, {0, 0}}));
}

// Removing the maximize box and the sizing border pins both the minimum and the maximum size to
// the current 800 by 600; the minimize button stays.
TEST_F(WindowTest, AFrameWithoutSizingBorderOrMaximizeBoxKeepsItsSize)
{
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, "Caption", WS_OVERLAPPEDWINDOW, RECT{0, 0, 800, 600}, nullptr, 0));
    frame.ModifyStyle(WS_MAXIMIZEBOX, 0, SWP_FRAMECHANGED);
    frame.ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
    QWidget* widget = frame.GetWidget();
    EXPECT_EQ(widget->minimumSize(), QSize(800, 600));
    EXPECT_EQ(widget->maximumSize(), QSize(800, 600));
    EXPECT_FALSE(widget->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(widget->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(frame.GetWindowText(), "Caption");
}

// Drawing on a memory DC.
class MemoryDcTest : public ::testing::Test
{
protected:
    // The bitmap must be selected into the DC before Clear, which fills the whole 200 by 100 area
    // white.
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 200, 100));
        dc.SelectObject(&bitmap);
        Clear();
    }

    void Clear()
    {
        RECT all{0, 0, 200, 100};
        CBrush white(RGB(255, 255, 255));
        dc.FillRect(&all, &white);
    }

    // The smallest rectangle holding every pixel that is not white.
    QRect Ink() const
    {
        // Unites a one-pixel rectangle for each non-white pixel. With no ink the result is an
        // empty QRect.
        const QImage& image = bitmap.GetImage();
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    ink |= QRect(x, y, 1, 1);
        return ink;
    }

    CDC dc;
    CBitmap bitmap;
};

// Height -30 asks for a 30-unit character height. The expected left edge depends on the alignment:
// left at 100, centre at 100 - cx/2, right at 100 - cx. For example, with an extent of 60, centred
// text should start near 70, within 4 units.
TEST_F(MemoryDcTest, TextIsPlacedByItsTopEdgeAndAlignedByItsReferencePoint)
{
    CFont font;
    ASSERT_TRUE(font.CreateFont(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans"));
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    const CSize extent = dc.GetTextExtent("HH");

    struct Case
    {
        UINT align;
        int expectedLeft;
    };
    for (const Case& c : {Case{TA_LEFT, 100}, Case{TA_CENTER, int(100 - extent.cx / 2)},
                          Case{TA_RIGHT, int(100 - extent.cx)}})
    {
        Clear();
        dc.SetTextAlign(c.align | TA_TOP);
        ASSERT_TRUE(dc.TextOut(100, 20, "HH"));
        const QRect ink = Ink();
        EXPECT_NEAR(ink.left(), c.expectedLeft, 4) << c.align;
        // A capital's top lies a little below the cell's top, never above it or at the baseline.
        EXPECT_GE(ink.top(), 20);
        EXPECT_LT(ink.top(), 20 + 12);
        EXPECT_LE(ink.bottom(), 20 + extent.cy);
    }
}

// A positive height sets the cell height, so the extent is about 40. A negative one sets the
// character height, which makes the cell taller. GetLogFont returns the requested 40 and face name
// unchanged.
TEST_F(MemoryDcTest, FontHeightsFollowTheRequest)
{
    CFont cell;
    CFont character;
    ASSERT_TRUE(cell.CreateFont(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    ASSERT_TRUE(character.CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));
    dc.SelectObject(&cell);
    EXPECT_NEAR(dc.GetTextExtent("Ag").cy, 40, 1);
    dc.SelectObject(&character);
    EXPECT_GT(dc.GetTextExtent("Ag").cy, 41); // the cell is taller than the character height
    LOGFONT lf;
    ASSERT_TRUE(cell.GetLogFont(&lf));
    EXPECT_EQ(lf.lfHeight, 40);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
}

// Copies 20 by 20 from source (5,5) to (100,40). Destination (100,40) takes source (5,5), which is
// black because only the square was filled; (105,45) takes source (10,10), the red corner; x=121
// lies past the copied span of 100 to 119.
TEST_F(MemoryDcTest, BitBltCopiesTheSourceRegionAndBitmapsCanGoWhileSelected)
{
    CDC source;
    ASSERT_TRUE(source.CreateCompatibleDC(&dc));
    auto sourceBitmap = std::make_unique<CBitmap>();
    ASSERT_TRUE(sourceBitmap->CreateCompatibleBitmap(&source, 50, 50));
    source.SelectObject(sourceBitmap.get());
    RECT square{10, 10, 20, 20};
    source.FillSolidRect(&square, RGB(255, 0, 0));

    ASSERT_TRUE(dc.BitBlt(100, 40, 20, 20, &source, 5, 5, SRCCOPY));
    const QImage& image = bitmap.GetImage();
    EXPECT_EQ(image.pixel(100, 40), qRgb(0, 0, 0));       // source (5,5): black
    EXPECT_EQ(image.pixel(105, 45), qRgb(255, 0, 0));     // source (10,10): red
    EXPECT_EQ(image.pixel(121, 45), qRgb(255, 255, 255)); // outside the copy

    // Deleting a selected bitmap takes it out of its DC; the DC then draws nothing.
    sourceBitmap.reset();
    EXPECT_FALSE(source.FillRect(&square, nullptr));
    EXPECT_FALSE(dc.BitBlt(0, 0, 10, 10, &source, 0, 0, SRCCOPY));
    CBitmap empty;
    EXPECT_FALSE(empty.CreateCompatibleBitmap(&dc, 0, 10));
}

// The ellipse is bounded by (10,10) and (90,90): its centre (50,50) is brush green, (50,10) lies
// on the 2-wide blue outline, and (5,5) is outside it.
TEST_F(MemoryDcTest, EllipsesUseTheSelectedPenAndBrush)
{
    CPen pen(PS_SOLID, 2, RGB(0, 0, 255));
    CBrush brush(RGB(0, 255, 0));
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    ASSERT_TRUE(dc.Ellipse(10, 10, 90, 90));
    const QImage& image = bitmap.GetImage();
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(50, 10), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
}

// A window paints through CPaintDC while Qt paints it.
TEST_F(WindowTest, APaintDcDrawsOnTheWindow)
{
    // grab() makes Qt paint the widget, which runs OnPaint; the paint DC fills the whole 100 by 50
    // client area, so the centre pixel shows the fill colour.
    struct PaintedWindow : CWnd
    {
        void OnPaint() override
        {
            CPaintDC dc(this);
            RECT all{0, 0, 100, 50};
            dc.FillSolidRect(&all, RGB(10, 20, 30));
        }
    } window;
    ASSERT_TRUE(window.Create(nullptr, "", WS_VISIBLE, Rect(100, 50), nullptr, 0));
    const QImage shot = window.GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixel(50, 25), qRgb(10, 20, 30));
    // Outside a paint, a paint DC draws nothing and does not fail hard.
    CPaintDC outside(&window);
    RECT all{0, 0, 100, 50};
    EXPECT_FALSE(outside.FillRect(&all, nullptr));
}
} // namespace
