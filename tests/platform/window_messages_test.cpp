// Qt's input reaches windows as the messages a Windows program expects, with the Windows rules
// for the mouse: a release outside the pressed window belongs to the window under the mouse.
#include "platform/Printing.h"
#include "platform/Window.h"
#include "tests/tools/WidgetInput.h"

#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One recorded message. The defaulted equality lets EXPECT_EQ compare a whole journal with an
// expected list, window names included.
struct Message
{
    std::string window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// Prints the message id and both parameters in hex so a failing comparison shows readable values,
// then switches the stream back to decimal.
std::ostream& operator<<(std::ostream& out, const Message& m)
{
    return out << m.window << " " << std::hex << m.message << " " << m.wParam << " " << m.lParam << std::dec;
}

// A function-local static shared by every CRecorder, so messages to top, left and right form one
// sequence in the order they arrived. Tests clear it before each input they check.
std::vector<Message>& Journal()
{
    static std::vector<Message> journal;
    return journal;
}

// A window that writes down the input messages it gets; handlers can refuse a message by not
// passing it on to the base handler.
class CRecorder : public CWnd
{
public:
    explicit CRecorder(std::string name) : m_name(std::move(name)) {}

    bool refuseKeyDown = false;
    bool trackLeave = false;
    int defaults = 0;
    int paints = 0;

protected:
    // Records only the listed input messages, and before the base handling runs, so a message is
    // journaled even when a handler later refuses it. Every message, recorded or not, still goes
    // on to CWnd::WindowProc.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message)
        {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSELEAVE:
        case WM_CAPTURECHANGED:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            Journal().push_back({m_name, message, wParam, lParam});
            break;
        default:
            break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    // Counts key-downs and characters that reach default handling. A refused key-down never gets
    // here, so typing one key gives 1 when key-downs are refused and 2 otherwise.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN || message == WM_CHAR)
            ++defaults;
        return CWnd::DefWindowProc(message, wParam, lParam);
    }

    // With trackLeave set, each press asks for a single leave notice for this window. The
    // mouse-leave test expects exactly one WM_MOUSELEAVE from that one request.
    void OnLButtonDown(UINT flags, CPoint point) override
    {
        if (trackLeave)
        {
            TRACKMOUSEEVENT request;
            request.dwFlags = TME_LEAVE;
            request.hwndTrack = m_hWnd;
            TrackMouseEvent(&request);
        }
        CWnd::OnLButtonDown(flags, point);
    }

    // Refusing means skipping the base handler, which keeps the key-down away from DefWindowProc
    // while its journal entry stays.
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        if (!refuseKeyDown)
            CWnd::OnKeyDown(key, repeat, flags);
    }

    // The invalidate test waits for this count to rise to learn that a paint actually ran.
    void OnPaint() override
    {
        ++paints;
        CWnd::OnPaint();
    }

private:
    std::string m_name;
};

// Top is 300 by 200; left covers (10,10)-(110,60) and right covers (150,10)-(250,60) in top's
// coordinates. The space between and below the children belongs to top, which the release cases
// rely on.
class WindowMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(top.Create(nullptr, "top", 0, RECT{0, 0, 300, 200}, nullptr, 0));
        ASSERT_TRUE(left.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 60}, &top, 1));
        ASSERT_TRUE(right.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{150, 10, 250, 60}, &top, 2));
        top.ShowWindow(SW_SHOW);
        // Delivers the events from creating and showing the windows first, so clearing the journal
        // afterwards leaves none of them in it.
        ProcessPostedEvents();
        Journal().clear();
    }

    CRecorder top{"top"};
    CRecorder left{"left"};
    CRecorder right{"right"};
};

using Messages = std::vector<Message>;

TEST_F(WindowMessagesTest, QtInputBecomesTheWindowsMessages)
{
    QWidget* l = left.GetWidget();
    struct Case
    {
        const char* name;
        std::function<void()> input;
        Messages expected;
    };
    // In the expected key messages the low word of lParam is a repeat count of 1. The key-up also
    // sets bits 30 and 31, which is 0xC000 in the high word. A character outside the code page,
    // sent with key 0, is expected to produce no message at all.
    const Case cases[] = {
        {"press and release inside",
         [&] {
             Click(l, {5, 7});
         },
         {{"left", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7)},
          {"left", WM_LBUTTONUP, 0, MAKELPARAM(5, 7)}}},
        {"double click",
         [&] {
             DoubleClick(l, {3, 4});
         },
         {{"left", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4)},
          {"left", WM_LBUTTONUP, 0, MAKELPARAM(3, 4)},
          {"left", WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 4)},
          {"left", WM_LBUTTONUP, 0, MAKELPARAM(3, 4)}}},
        // Qt hands the release to the pressed widget; it belongs to the window under the mouse.
        {"release over another window",
         [&]
         {
             Press(l, {5, 5});
             Release(l, {150, 5}); // (160, 15) in the top window: 10, 5 in the right one
         },
         {{"left", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)},
          {"right", WM_LBUTTONUP, 0, MAKELPARAM(10, 5)}}},
        {"release over the parent",
         [&]
         {
             // (5,100) in left is (15,110) in top, below both children, so top receives the
             // release in its own coordinates.
             Press(l, {5, 5});
             Release(l, {5, 100});
         },
         {{"left", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)},
          {"top", WM_LBUTTONUP, 0, MAKELPARAM(15, 110)}}},
        {"key with a character",
         [&] { TypeKey(l, Qt::Key_A, "a"); },
         {{"left", WM_KEYDOWN, 'A', 1},
          {"left", WM_CHAR, 'a', 1},
          {"left", WM_KEYUP, 'A', LPARAM(1) | (LPARAM(0xC000) << 16)}}},
        {"extended key without a character",
         [&] { SendKey(l, QEvent::KeyPress, Qt::Key_Left); },
         {{"left", WM_KEYDOWN, VK_LEFT, 1 | KF_EXTENDED_BIT}}},
        {"backspace types its control character",
         [&] { SendKey(l, QEvent::KeyPress, Qt::Key_Backspace, "\b"); },
         {{"left", WM_KEYDOWN, VK_BACK, 1}, {"left", WM_CHAR, 8, 1}}},
        {"a character of the code page",
         [&] { SendKey(l, QEvent::KeyPress, 0, QString::fromUtf8("é")); },
         {{"left", WM_CHAR, 0xE9, 1}}},
        {"a character the code page lacks",
         [&] { SendKey(l, QEvent::KeyPress, 0, QString::fromUtf8("ł")); },
         {}},
    };
    // Clearing before each case limits the comparison to that case's input; the case name is
    // printed with any failure.
    for (const Case& c : cases)
    {
        Journal().clear();
        c.input();
        EXPECT_EQ(Journal(), c.expected) << c.name;
    }
}

// Left is 100 wide, so x values of 150 and 160 are outside it while the button is held. Two moves
// outside still produce only one leave notice, and the release back inside goes to left.
TEST_F(WindowMessagesTest, MouseLeaveIsToldOncePerRequestAlsoWhileTheButtonIsHeld)
{
    left.trackLeave = true;
    QWidget* l = left.GetWidget();
    Press(l, {5, 5});
    MoveHeld(l, {50, 30}); // still inside
    MoveHeld(l, {150, 30});
    MoveHeld(l, {160, 30});
    MoveHeld(l, {50, 30}); // back inside
    Release(l, {50, 30});
    const Messages expected = {{"left", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)},
                               {"left", WM_MOUSELEAVE, 0, 0},
                               {"left", WM_LBUTTONUP, 0, MAKELPARAM(50, 30)}};
    EXPECT_EQ(Journal(), expected);

    // Without a request, leaving says nothing.
    Journal().clear();
    left.trackLeave = false;
    // Without a pending request, a Qt leave event sent straight to the widget must produce
    // nothing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(l, &leave);
    EXPECT_TRUE(Journal().empty());
}

// Hiding the window that holds the press ends that press with WM_CAPTURECHANGED. Showing and
// hiding it again with no press held adds nothing, so the journal still equals the same two
// entries.
TEST_F(WindowMessagesTest, APressEndedByAnotherWindowTakingTheMouseIsACaptureChange)
{
    QWidget* l = left.GetWidget();
    Press(l, {5, 5});
    left.ShowWindow(SW_HIDE);
    const Messages expected = {{"left", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)},
                               {"left", WM_CAPTURECHANGED, 0, 0}};
    EXPECT_EQ(Journal(), expected);
    // Hidden again without a press: nothing.
    left.ShowWindow(SW_SHOW);
    left.ShowWindow(SW_HIDE);
    EXPECT_EQ(Journal(), expected);
}

TEST_F(WindowMessagesTest, AHandlerThatRefusesAMessageStopsOnlyThatMessage)
{
    left.refuseKeyDown = true;
    TypeKey(left.GetWidget(), Qt::Key_B, "b");
    // The key-down did not reach the window's own handling, its character did.
    EXPECT_EQ(left.defaults, 1);
    // The journal holds key-down, character and key-up, because recording happens before the
    // refusal; the character is the second entry.
    ASSERT_EQ(Journal().size(), 3u);
    EXPECT_EQ(Journal()[1].message, UINT(WM_CHAR));

    left.refuseKeyDown = false;
    left.defaults = 0;
    TypeKey(left.GetWidget(), Qt::Key_B, "b");
    EXPECT_EQ(left.defaults, 2);
}

TEST_F(WindowMessagesTest, InvalidateFromAnotherThreadPaintsOnTheWindowsThread)
{
    // Waits for the first paint so the count taken next is a baseline, and a later rise can only
    // come from the worker's Invalidate.
    ProcessEventsUntil([&] { return left.paints > 0; });
    const int before = left.paints;
    std::thread worker([&] { left.Invalidate(); });
    worker.join();
    EXPECT_TRUE(ProcessEventsUntil([&] { return left.paints > before; }));

    // A window gone before the request is served is not painted, and nothing fails.
    std::atomic<bool> posted{false};
    // Right is destroyed before any events are processed, so its pending paint request finds the
    // window gone. The test passes if the worker finished and processing the queue does not fail.
    std::thread late(
        [&]
        {
            right.Invalidate();
            posted = true;
        });
    late.join();
    right.DestroyWindow();
    ProcessPostedEvents();
    EXPECT_TRUE(posted);
}

// FromHandle finds the object only on the thread that created the window; another thread gets
// nullptr, and so does any thread once the window is destroyed.
TEST_F(WindowMessagesTest, FromHandleFindsOnlyWindowsOfTheCallingThread)
{
    EXPECT_EQ(CWnd::FromHandle(left.m_hWnd), &left);
    CWnd* seen = &left;
    std::thread other([&] { seen = CWnd::FromHandle(left.m_hWnd); });
    other.join();
    EXPECT_EQ(seen, nullptr);
    const HWND gone = right.m_hWnd;
    right.DestroyWindow();
    EXPECT_EQ(CWnd::FromHandle(gone), nullptr);
}
} // namespace

namespace
{
// Deletes itself when its window goes, as frames do.
class CSelfDeleting : public CWnd
{
public:
    // The flag lives in the caller, so it can still be read after the object has deleted itself.
    explicit CSelfDeleting(bool& gone) : m_gone(gone) {}
    ~CSelfDeleting() override { m_gone = true; }

protected:
    // The object deletes itself after its window's last message.
    void PostNcDestroy() override { delete this; }

private:
    bool& m_gone;
};

// Runs once with a posted WM_CLOSE and once with a sent one. After ProcessPostedEvents the object
// may already be freed, so only the caller's flag is read.
TEST(WindowLifetime, AWindowThatDeletesItselfWhileHandlingAMessageIsNotTouchedAfterwards)
{
    ASSERT_TRUE(EnsureGuiApplication());
    for (const bool posted : {true, false})
    {
        bool gone = false;
        auto* window = new CSelfDeleting(gone);
        ASSERT_TRUE(window->Create(nullptr, "closing", 0, RECT{0, 0, 50, 50}, nullptr, 0));
        // The default close destroys the window; its last message deletes the object.
        if (posted)
            window->PostMessage(WM_CLOSE);
        else
            window->SendMessage(WM_CLOSE);
        ProcessPostedEvents();
        EXPECT_TRUE(gone) << (posted ? "posted" : "sent");
    }
}
} // namespace
