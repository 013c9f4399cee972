#include "app/ProfileHold.h"
#include "app/ServerApp.h"
#include "foundation/Log.h"
#include "platform/Dialogs.h"
#include "platform/InstanceLock.h"
#include "tests/tools/HangWatch.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/SocketRefusal.h"
#include "tests/tools/StandardOutputFile.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/UiTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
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

// Whether a copy holds its profile, from its start on: the lock's folder as the start finds it, and
// who holds the profile once a copy that could not tell can.
struct HoldCase
{
    const char* name;
    // At the start the folder cannot be opened (a file stands where it goes).
    bool folderBlocked;
    // Another copy holds the profile: from the start, or once the folder is mended.
    bool otherCopy;
    CProfileHold::eState atStart;
    CProfileHold::eState atEnd;
    // What the copy says once the folder is mended.
    std::string said;
};

class ProfileHoldTest : public TempProfileTest
{
};

TEST_F(ProfileHoldTest, AStartThatCannotTellSaysOnceWhatItFindsLaterAndEndsOnlyWhenAnotherHoldsIt)
{
    using eState = CProfileHold::eState;
    const std::string already =
        "Scribent already runs for this profile (process " + std::to_string(::getpid()) + ").";
    const HoldCase cases[] = {
        {"alone", false, false, eState::Held, eState::Held, ""},
        {"another copy at the start", false, true, eState::HeldElsewhere, eState::HeldElsewhere, ""},
        {"cannot tell, then alone", true, false, eState::Unknown, eState::Held,
         "Scribent can tell now that no other copy runs for this profile.\n"},
        {"cannot tell, then another copy", true, true, eState::Unknown, eState::HeldElsewhere,
         already + " This copy, which could not tell so before, ends.\n"},
    };
    // A copy that comes later on the same path is refused by the guard on it, even while this one
    // cannot tell: the other one comes by a link to the folder's parent, where only the lock files
    // find this one.
    std::filesystem::create_directory_symlink(m_folder, m_folder / "link");
    for (const HoldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = m_folder / c.name;
        const std::filesystem::path lockFile = folder / "scribent.lock";
        if (c.folderBlocked)
            std::ofstream(folder) << "a file where the folder goes";
        CInstanceLock other;
        if (c.otherCopy && !c.folderBlocked)
        {
            ASSERT_EQ(other.Take(lockFile), CInstanceLock::Taken);
        }
        int ends = 0;
        CProfileHold hold([&] { ++ends; });
        EXPECT_EQ(hold.Take(lockFile), c.atStart);
        EXPECT_EQ(hold.Holds(), c.atStart == eState::Held);
        // However often it is asked, while it cannot tell it stays so.
        EXPECT_EQ(hold.Holds(), c.atStart == eState::Held);
        if (c.folderBlocked)
        {
            CInstanceLock onItsPath;
            EXPECT_EQ(onItsPath.Take(lockFile), CInstanceLock::HeldElsewhere);
            EXPECT_EQ(onItsPath.GetHolder(), ::getpid());
            std::filesystem::remove(folder);
            std::filesystem::create_directories(folder);
            if (c.otherCopy)
            {
                ASSERT_EQ(other.Take(m_folder / "link" / c.name / "scribent.lock"), CInstanceLock::Taken);
            }
        }
        StandardOutputFile said;
        for (int ask = 0; ask < 3; ++ask)
            EXPECT_EQ(hold.Holds(), c.atEnd == eState::Held);
        EXPECT_EQ(said.Take(), c.said);
        EXPECT_EQ(hold.State(), c.atEnd);
        // Only a copy that ran before it knew ends itself; a refused start ends by its caller.
        EXPECT_EQ(ends, c.folderBlocked && c.otherCopy ? 1 : 0);
    }
}

// Something else in the lock file's place is never opened to wait on, nor written into: it is left
// as it is, and the lock on the folder alone holds the profile, as the start says on standard output
// and in the log.
TEST_F(ProfileHoldTest, ALockFileThatIsNoRegularFileIsLeftAndItsFolderHoldsTheProfile)
{
    std::filesystem::create_directory_symlink(m_folder, m_folder / "link");
    for (const CNoRegularFile& kind : NoRegularFiles())
    {
        SCOPED_TRACE(kind.name);
        const std::filesystem::path lockFile = m_folder / kind.name / "scribent.lock";
        std::filesystem::create_directories(lockFile.parent_path());
        ASSERT_TRUE(kind.make(lockFile));
        CProfileHold hold([] {});
        StandardOutputFile output;
        const CProfileHold::eState state = UnlessHung("the lock's take", [&] { return hold.Take(lockFile); });
        const std::string said = output.Take();
        EXPECT_EQ(state, CProfileHold::eState::Held);
        const std::string line = "the lock file \"" + lockFile.string() +
                                 "\" is left as it is (it is no regular file but " + kind.name +
                                 "): the lock on its folder alone keeps another copy from running for this "
                                 "profile.";
        EXPECT_EQ(said, "Scribent: " + line + "\n");
        // The log's entry begins in upper case, as every source's do.
        EXPECT_NE(FileText(ProgramLogFile()).find("\tWarning\tScribent\tT" + line.substr(1) + "\n"),
                  std::string::npos)
            << FileText(ProgramLogFile());
        EXPECT_EQ(std::filesystem::status(lockFile).type(), kind.type);
        // By a link: on its own path the guard would refuse it before the folder's lock.
        CInstanceLock other;
        EXPECT_EQ(other.Take(m_folder / "link" / kind.name / "scribent.lock"), CInstanceLock::HeldElsewhere);
        EXPECT_EQ(other.GetHolder(), ::getpid());
    }
}

// The held lock's folder moved, replaced or removed while the program runs: the lock is taken again
// in its place, said once each time it went, in the log at its path (opened anew there first, the
// folder made anew where it went), not in the log that went with the folder.
TEST_F(ProfileHoldTest, ALockWhosePlaceWentIsTakenAgainThereAndSaidOnceInTheLogThere)
{
    namespace fs = std::filesystem;
    const fs::path folder = m_folder / "state";
    const fs::path lockFile = folder / "scribent.lock";
    const fs::path logFile = folder / "scribent.log";
    CProfileHold hold([] { ADD_FAILURE() << "a copy that holds its profile ends"; });
    ASSERT_EQ(hold.Take(lockFile), CProfileHold::eState::Held);
    CLogImplementation log(logFile, nullptr);
    CLogClient("Scribent").Message("before");
    int moves = 0;
    const auto moveAway = [&] { fs::rename(folder, m_folder / ("moved" + std::to_string(++moves))); };
    const std::string told =
        "the lock file \"" + lockFile.string() +
        "\" was moved, replaced or removed while the program ran: it was taken again in its "
        "place, so that no other copy runs for this profile";
    struct Step
    {
        const char* name;
        std::function<void()> change;
        bool said;
        // The log went with the folder, or with it: the one at its path starts anew.
        bool logAnew;
    };
    const Step steps[] = {
        {"in place", [] {}, false, false},
        {"moved", moveAway, true, true},
        {"asked again", [] {}, false, false},
        {"moved again", moveAway, true, true},
        {"removed", [&] { fs::remove_all(folder); }, true, true},
        {"the lock file alone replaced",
         [&]
         {
             fs::remove(lockFile);
             std::ofstream(lockFile) << "1\n";
         },
         true, false},
    };
    const std::string line = "\tError\tScribent\tT" + told.substr(1) + "\n";
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const std::string logBefore = FileText(logFile);
        step.change();
        StandardOutputFile said;
        EXPECT_EQ(hold.KeepInPlace(), "");
        EXPECT_EQ(said.Take(), step.said ? "Scribent: " + told + "\n" : "");
        EXPECT_EQ(hold.State(), CProfileHold::eState::Held);
        const std::string logged = FileText(logFile);
        EXPECT_EQ(TimesIn(logged, line), (step.logAnew ? 0 : TimesIn(logBefore, line)) + (step.said ? 1 : 0))
            << logged;
        EXPECT_EQ(logged.find("\tbefore\n") == std::string::npos, step.logAnew || moves > 0) << logged;
        // Nothing more went into the log that went with the folder.
        const fs::path movedLog = m_folder / ("moved" + std::to_string(moves)) / "scribent.log";
        if (step.logAnew && fs::exists(movedLog))
        {
            EXPECT_EQ(TimesIn(FileText(movedLog), line), TimesIn(logBefore, line));
        }
    }
    CInstanceLock late;
    EXPECT_EQ(late.Take(lockFile), CInstanceLock::HeldElsewhere);
    EXPECT_EQ(late.GetHolder(), ::getpid());
}

// Where another copy took the moved lock's new place first, this copy ends as a copy that finds its
// profile held elsewhere does: said once, in the log at its path after the lock's line, and the
// answer stays that the other copy holds the place.
TEST_F(ProfileHoldTest, ACopyThatFindsItsLockTakenWhereItWasEnds)
{
    namespace fs = std::filesystem;
    const fs::path folder = m_folder / "state";
    const fs::path lockFile = folder / "scribent.lock";
    const fs::path logFile = folder / "scribent.log";
    int ends = 0;
    CProfileHold hold([&] { ++ends; });
    ASSERT_EQ(hold.Take(lockFile), CProfileHold::eState::Held);
    CLogImplementation log(logFile, nullptr);
    // The log then goes with the folder: what the look says must not go there.
    CLogClient("Scribent").Message("before");
    fs::rename(folder, m_folder / "moved");
    ASSERT_NE(FileText(m_folder / "moved" / "scribent.log").find("\tbefore\n"), std::string::npos);
    // The other copy, started in the new place before this one looked; by a link to the folder's
    // parent, since on the same path the guard would refuse it.
    fs::create_directory_symlink(m_folder, m_folder / "link");
    CInstanceLock other;
    ASSERT_EQ(other.Take(m_folder / "link" / "state" / "scribent.lock"), CInstanceLock::Taken);
    // No word of taking it back: it ends.
    const std::string lockLine =
        "lock file \"" + lockFile.string() +
        "\" was moved, replaced or removed while the program ran: another copy holds it in "
        "its place, so this one ends\n";
    const std::string ended =
        "Scribent already runs for this profile (process " + std::to_string(::getpid()) +
        "). This copy, whose lock file was moved, replaced or removed while it ran, ends.";
    const std::string otherHolds = "another copy (process " + std::to_string(::getpid()) +
                                   ") holds the lock file \"" + lockFile.string() + "\" in its place";
    for (int ask = 0; ask < 3; ++ask)
    {
        SCOPED_TRACE(ask);
        StandardOutputFile output;
        EXPECT_EQ(hold.KeepInPlace(), otherHolds);
        const std::string said = output.Take();
        EXPECT_EQ(TimesIn(said, lockLine), ask == 0 ? 1u : 0u) << said;
        EXPECT_EQ(TimesIn(said, ended + "\n"), ask == 0 ? 1u : 0u) << said;
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(hold.State(), CProfileHold::eState::HeldElsewhere);
        EXPECT_FALSE(hold.Holds());
    }
    const std::string logged = FileText(logFile);
    const std::size_t lockAt = logged.find("\tError\tScribent\tThe " + lockLine);
    const std::size_t endAt = logged.find("\tError\tScribent\t" + ended + "\n");
    ASSERT_NE(lockAt, std::string::npos) << logged;
    EXPECT_NE(endAt, std::string::npos) << logged;
    EXPECT_LT(lockAt, endAt) << logged;
    // Nothing of it went into the log that went with the folder.
    EXPECT_EQ(FileText(m_folder / "moved" / "scribent.log").find(lockLine), std::string::npos);
}

// Refused copies queue on the guard of the copy that holds the profile, which lets go of them as it
// keeps its lock in place: so each copy refused later, its folder moved or not, still learns which
// process holds the profile.
TEST_F(ProfileHoldTest, CopiesRefusedBeyondTheGuardsQueueStillLearnTheHoldersId)
{
    namespace fs = std::filesystem;
    const fs::path lockFile = m_folder / "state" / "scribent.lock";
    CProfileHold hold([] { ADD_FAILURE() << "a copy that holds its profile ends"; });
    ASSERT_EQ(hold.Take(lockFile), CProfileHold::eState::Held);
    // Moved, the lock files no longer tell: the guard alone refuses and names the holder.
    fs::rename(lockFile.parent_path(), m_folder / "moved");
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        int named = 0;
        for (int copy = 0; copy < 100; ++copy)
        {
            CInstanceLock late;
            ASSERT_EQ(late.Take(lockFile), CInstanceLock::HeldElsewhere) << copy;
            named += late.GetHolder() == ::getpid() ? 1 : 0;
        }
        EXPECT_EQ(named, 100);
        const StandardOutputFile said;
        EXPECT_EQ(hold.KeepInPlace(), "");
    }
}

// Where the system gives no socket for the guard on the state folder's path, the start says so once,
// however often a copy that cannot tell takes the lock again, and the lock file alone holds.
TEST_F(ProfileHoldTest, AGuardTheSystemRefusesIsSaidOnceAndTheLockFileAloneHolds)
{
    namespace fs = std::filesystem;
    if (!CanRefuseSockets())
        GTEST_SKIP() << "sockets cannot be refused on this machine";
    const fs::path folder = m_folder / "blocked";
    const fs::path lockFile = folder / "scribent.lock";
    std::ofstream(folder) << "a file where the folder goes";
    // The copy runs in a process of its own, which the filter cannot leave; what it says comes back
    // through a pipe.
    std::fflush(stdout);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(out[0]);
        if (::dup2(out[1], STDOUT_FILENO) < 0 || !RefuseSockets())
            ::_exit(2);
        CProfileHold hold([] {});
        const bool unknown =
            hold.Take(lockFile) == CProfileHold::eState::Unknown && !hold.Holds() && !hold.Holds();
        std::error_code ignored;
        fs::remove(folder, ignored);
        fs::create_directories(folder, ignored);
        const bool held = hold.Holds() && hold.Holds();
        CInstanceLock second;
        const bool refused = second.Take(lockFile) == CInstanceLock::HeldElsewhere;
        std::fflush(stdout);
        ::_exit(unknown && held && refused ? 0 : 1);
    }
    ::close(out[1]);
    std::string said;
    char block[4096];
    for (ssize_t got; (got = ::read(out[0], block, sizeof block)) > 0;)
        said.append(block, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "the system takes no filter of system calls here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    const std::string guard = "cannot guard the path of its state folder \"" + folder.string() +
                              "\" against a second copy: the system refuses the name it would take (Address "
                              "family not supported by protocol); it goes on with the lock file alone.";
    EXPECT_EQ(TimesIn(said, guard), 1u) << said;
    EXPECT_LT(said.find(guard), said.find("cannot tell whether it already runs")) << said;
    EXPECT_NE(said.find("Scribent can tell now that no other copy runs for this profile."), std::string::npos)
        << said;
    EXPECT_EQ(TimesIn(FileText(ProgramLogFile()), "\tWarning\tScribent\tScribent " + guard + "\n"), 1u)
        << FileText(ProgramLogFile());
}
} // namespace
