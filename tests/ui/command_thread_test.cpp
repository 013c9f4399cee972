#include "platform/Printing.h"
#include "platform/Window.h"
#include "tests/tools/HangWatch.h"
#include "ui/CommandThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
using CPayload = CPayload2Thread<CWinCmd, 1>;

// Records each command; holds it while release is reset, for HangBound at most: a test that never
// releases it fails rather than hangs.
class RecordingCommand : public CWinCmd2Thread
{
public:
    ~RecordingCommand() override { StopAndWait(); }

    void Execute(int first, int second) override
    {
        ++runs;
        this->first = first;
        this->second = second;
        thread = std::this_thread::get_id();
        entered.SetEvent();
        EXPECT_EQ(WaitForSingleObject(release, HangBoundMs), WAIT_OBJECT_0) << "the command was not released";
    }

    std::atomic<int> runs{0};
    // Written by the command, read once its thread has ended.
    int first = 0;
    int second = 0;
    std::thread::id thread;
    CEvent entered{FALSE, TRUE};
    CEvent release{TRUE, TRUE};
};

// Waits for the thread and gives its exit code; -1 when it has not ended within HangBound.
DWORD Finish(CWinThread* thread)
{
    if (WaitForSingleObject(thread->m_hThread, HangBoundMs) != WAIT_OBJECT_0)
    {
        ADD_FAILURE() << "the command's thread did not end";
        return DWORD(-1);
    }
    return thread->GetExitCode();
}

TEST(CommandThread, ExecuteRunsOnAThreadOfItsOwnWithTheNumbers)
{
    RecordingCommand command;
    CWinThread* thread = command.Start(7, -3);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(Finish(thread), 0u);
    EXPECT_EQ(command.runs.load(), 1);
    EXPECT_EQ(command.first, 7);
    EXPECT_EQ(command.second, -3);
    EXPECT_NE(command.thread, std::this_thread::get_id());
    EXPECT_FALSE(command.IsRunning());
}

TEST(CommandThread, ASecondStartWhileOneRunsIsRefusedAndOneAfterTheEndRuns)
{
    RecordingCommand command;
    command.release.ResetEvent();
    CWinThread* thread = command.Start(1, 2);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(command.entered, HangBoundMs), WAIT_OBJECT_0)
        << "the command did not start";
    EXPECT_TRUE(command.IsRunning());
    EXPECT_EQ(command.Start(3, 4), nullptr);

    command.release.SetEvent();
    EXPECT_EQ(Finish(thread), 0u);
    EXPECT_EQ(command.runs.load(), 1);
    EXPECT_EQ(command.first, 1);

    thread = command.Start(5, 6);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(Finish(thread), 0u);
    EXPECT_EQ(command.runs.load(), 2);
    EXPECT_EQ(command.first, 5);
    EXPECT_EQ(command.second, 6);
}

TEST(CommandThread, ThreadProcedureRunsTheCommandAndDeletesItsParameter)
{
    EXPECT_EQ(CPayload::ThreadProc(nullptr), 1u);
    // Without payload nothing runs, but the parameter still goes (a leak shows under the sanitizers).
    EXPECT_EQ(CPayload::ThreadProc(new CPayload::CPayloadParam(CWinCmd(1, 2), nullptr)), 0u);

    RecordingCommand command;
    EXPECT_EQ(CPayload::ThreadProc(new CPayload::CPayloadParam(CWinCmd(8, 9), &command)), 0u);
    EXPECT_EQ(command.runs.load(), 1);
    EXPECT_EQ(command.first, 8);
    EXPECT_EQ(command.second, 9);
}

constexpr UINT WM_REENABLE = WM_USER + 31;

// The window a command reports to, as the Print button is re-enabled after a print.
class ReportWindow : public CWnd
{
public:
    int reports = 0; // user-interface thread only

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_REENABLE)
            return CWnd::WindowProc(message, wParam, lParam);
        ++reports;
        return 42;
    }
};

// An owner that runs a print-like command on its own thread: it pauses, for HangBound at most so
// that only a stop ends the pause early however slow the machine, and then touches the owner and,
// when it has one, sends to the owner's window.
class PausingOwner : public CWinCmd2Thread
{
public:
    PausingOwner(std::atomic<int>& pauseEnded, std::atomic<LRESULT>& answer, HWND window)
        : pauseEnded(pauseEnded), answer(answer), window(window)
    {
    }
    ~PausingOwner() override { StopAndWait(); }

    void Execute(int, int) override
    {
        paused.SetEvent();
        pauseEnded = PauseUnlessStopping(HangBoundMs) ? FullPause : Stopped;
        // Freed memory here shows under the sanitizers.
        buttonEnabled = true;
        if (window)
            answer = SendMessage(window, WM_REENABLE);
    }

    static constexpr int FullPause = 1;
    static constexpr int Stopped = 2;
    CEvent paused{FALSE, TRUE};

private:
    std::atomic<int>& pauseEnded;
    std::atomic<LRESULT>& answer;
    HWND window;
    bool buttonEnabled = false;
};

TEST(CommandThread, DestroyingTheOwnerDuringThePauseEndsThePauseAndWaitsForTheCommand)
{
    std::atomic<int> pauseEnded{0};
    std::atomic<LRESULT> answer{0};
    auto owner = std::make_unique<PausingOwner>(pauseEnded, answer, nullptr);
    ASSERT_NE(owner->Start(0, 0), nullptr);
    ASSERT_EQ(WaitForSingleObject(owner->paused, HangBoundMs), WAIT_OBJECT_0) << "the command did not start";
    // The owner's wait for its command has no bound of its own.
    UnlessHung("the owner to go", [&] { owner.reset(); });
    // The command had finished by the time the owner was gone, and not by waiting out its pause.
    EXPECT_EQ(pauseEnded.load(), PausingOwner::Stopped);
}

TEST(CommandThread, ACommandSendingToTheOwnersWindowWhileTheOwnerGoesDoesNotDeadlock)
{
    ASSERT_TRUE(EnsureGuiApplication());
    ReportWindow window;
    ASSERT_TRUE(window.Create(nullptr, "Report", 0, RECT{0, 0, 100, 50}, nullptr, 0));
    std::atomic<int> pauseEnded{0};
    std::atomic<LRESULT> answer{0};
    auto owner = std::make_unique<PausingOwner>(pauseEnded, answer, window.m_hWnd);
    ASSERT_NE(owner->Start(0, 0), nullptr);
    ASSERT_EQ(WaitForSingleObject(owner->paused, HangBoundMs), WAIT_OBJECT_0) << "the command did not start";

    // The send can only be served here, while the owner waits for the command; a wait that does not
    // serve it would never end.
    UnlessHung("the owner to go while its command sends to the owner's window", [&] { owner.reset(); });
    EXPECT_EQ(pauseEnded.load(), PausingOwner::Stopped);
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(window.reports, 1);
}
} // namespace
