#include "app/ServerApp.h"
#include "foundation/Log.h"
#include "platform/Dialogs.h"
#include "platform/InstanceLock.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/UiTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class SingleCopyStartTest : public UiTestFixture<TempProfileTest>
{
};

TEST_F(SingleCopyStartTest, AStartOnAProfileInUseSaysSoAndFailsBeforeItWritesAnything)
{
    // The running copy; in this process, which the lock tells apart from the start as it would
    // another process.
    CInstanceLock running;
    ASSERT_EQ(running.Take(ProgramLogFile().parent_path() / "scribent.lock"), CInstanceLock::Taken);
    std::vector<CMessageBoxRequest> boxes;
    const CaptionedMessageBoxHandler before = SetCaptionedMessageBoxHandler(
        [&](const CMessageBoxRequest& request)
        {
            boxes.push_back(request);
            return IDOK;
        });
    {
        CServerApp app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_NE(app.ExitInstance(), 0);
    }
    SetCaptionedMessageBoxHandler(before);

    const std::string said =
        "Scribent already runs for this profile (process " + std::to_string(::getpid()) + ").";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, said);
    EXPECT_EQ(boxes[0].caption, "Scribent");
    EXPECT_TRUE(boxes[0].type & MB_ICONERROR);
    EXPECT_NE(FileText(ProgramLogFile()).find("\tError\tScribent\t" + said + "\n"), std::string::npos)
        << FileText(ProgramLogFile());
    // Beside the log and the lock nothing was made: no profile, no printouts.
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder))
        if (entry.is_regular_file())
            made.push_back(entry.path().filename().string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"scribent.lock", "scribent.log"}));
}
} // namespace
