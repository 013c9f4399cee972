#include "platform/InstanceLock.h"

#include "tests/tools/ForeignGuardHolder.h"
#include "tests/tools/GuardFlood.h"
#include "tests/tools/HangWatch.h"
#include "tests/tools/SocketRefusal.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The lock taken in a process of its own, which then waits until it is killed; where asked, in a
// process the system refuses sockets.
class HolderProcess
{
public:
    explicit HolderProcess(const std::filesystem::path& file, bool withoutSockets = false)
    {
        int told[2];
        if (::pipe(told) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(told[0]);
            CInstanceLock lock;
            char result = -2;
            if (!withoutSockets || RefuseSockets())
                result = static_cast<char>(lock.Take(file));
            const std::string report = std::string(1, result) + lock.GetGuardFailure();
            [[maybe_unused]] const ssize_t written = ::write(told[1], report.data(), report.size());
            ::close(told[1]);
            for (;;)
                ::pause();
        }
        ::close(told[1]);
        pollfd readable{told[0], POLLIN, 0};
        char report[512];
        ssize_t got = 0;
        if (m_pid > 0 && ::poll(&readable, 1, 30000) > 0 &&
            (got = ::read(told[0], report, sizeof report)) >= 1)
        {
            m_result = report[0];
            m_guardFailure.assign(report + 1, static_cast<std::size_t>(got - 1));
        }
        ::close(told[0]);
    }
    ~HolderProcess() { Kill(); }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    // What its Take returned; -1 when it did not tell, -2 when sockets could not be refused.
    int Result() const { return m_result; }
    const std::string& GuardFailure() const { return m_guardFailure; }
    long Pid() const { return m_pid; }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_result = -1;
    std::string m_guardFailure;
};

class InstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_folder.empty()); }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::filesystem::path m_folder = MakeTemporaryFolder("scribent-lock-");
    // In a folder that does not exist yet, as on a first start.
    std::filesystem::path m_file = m_folder / "state" / "scribent" / "scribent.lock";
};

TEST_F(InstanceLockTest, AnotherProcessIsRefusedWithTheHoldersIdUntilTheHolderIsKilled)
{
    HolderProcess first(m_file);
    ASSERT_EQ(first.Result(), CInstanceLock::Taken);
    EXPECT_EQ(FileText(m_file), std::to_string(first.Pid()) + "\n");

    CInstanceLock second;
    EXPECT_EQ(second.Take(m_file), CInstanceLock::HeldElsewhere);
    EXPECT_EQ(second.GetHolder(), first.Pid());
    // A refused copy leaves the holder's id as it was.
    EXPECT_EQ(FileText(m_file), std::to_string(first.Pid()) + "\n");

    // Killed, the holder leaves no lock behind; its id in the file is replaced by the new holder's.
    first.Kill();
    ASSERT_EQ(second.Take(m_file), CInstanceLock::Taken) << second.GetError();
    EXPECT_EQ(FileText(m_file), std::to_string(::getpid()) + "\n");
    HolderProcess third(m_file);
    EXPECT_EQ(third.Result(), CInstanceLock::HeldElsewhere);

    // Let go, it is free for the next. (A child forked meanwhile shares the open file, and with it
    // the lock, until it ends.)
    third.Kill();
    second.Release();
    HolderProcess fourth(m_file);
    EXPECT_EQ(fourth.Result(), CInstanceLock::Taken);
}

TEST_F(InstanceLockTest, ASecondLockInTheSameProcessIsRefusedAndTheFirstHolds)
{
    CInstanceLock first;
    ASSERT_EQ(first.Take(m_file), CInstanceLock::Taken);
    // Taking it again changes nothing.
    EXPECT_EQ(first.Take(m_file), CInstanceLock::Taken);
    {
        CInstanceLock second;
        EXPECT_EQ(second.Take(m_file), CInstanceLock::HeldElsewhere);
        EXPECT_EQ(second.GetHolder(), ::getpid());
    }
    // The refused one's end let go of nothing.
    HolderProcess other(m_file);
    EXPECT_EQ(other.Result(), CInstanceLock::HeldElsewhere);
}

TEST_F(InstanceLockTest, AFileOfAnEndedHolderOrOfGarbageDoesNotHold)
{
    for (const std::string& text : {std::string("999999999\n"), std::string("\x01garbage"), std::string()})
    {
        std::filesystem::create_directories(m_file.parent_path());
        std::ofstream(m_file, std::ios::binary | std::ios::trunc) << text;
        CInstanceLock lock;
        EXPECT_EQ(lock.Take(m_file), CInstanceLock::Taken) << lock.GetError();
        EXPECT_EQ(FileText(m_file), std::to_string(::getpid()) + "\n");
    }
}

TEST_F(InstanceLockTest, AFolderThatCannotBeMadeFailsWithTheReason)
{
    std::ofstream(m_folder / "state") << "a file where the folder should be";
    CInstanceLock lock;
    EXPECT_EQ(lock.Take(m_file), CInstanceLock::Failed);
    EXPECT_NE(lock.GetError().find(m_file.string()), std::string::npos) << lock.GetError();
}
// The folder as a user may leave it, and two copies that take the lock in turn: the other one in a
// process of its own, which holds what it took until it ends, and this one.
struct LockStep
{
    enum
    {
        Mode,       // the folder's permissions become `mode`
        FileMode,   // the lock file's permissions become `mode`
        OtherTakes, // another process takes the lock and keeps it
        OtherEnds,
        WeTake,
    } what;
    mode_t mode = 0;
    CInstanceLock::EResult expected = CInstanceLock::Taken;
};

struct FolderCase
{
    const char* name;
    std::vector<LockStep> steps;
};

constexpr auto Taken = CInstanceLock::Taken;
constexpr auto Held = CInstanceLock::HeldElsewhere;
constexpr auto Failed = CInstanceLock::Failed;
LockStep ModeOf(mode_t mode)
{
    return {LockStep::Mode, mode};
}
LockStep FileModeOf(mode_t mode)
{
    return {LockStep::FileMode, mode};
}
LockStep Other(CInstanceLock::EResult expected)
{
    return {LockStep::OtherTakes, 0, expected};
}
LockStep We(CInstanceLock::EResult expected)
{
    return {LockStep::WeTake, 0, expected};
}
const LockStep OtherEnds{LockStep::OtherEnds};

TEST_F(InstanceLockTest, TwoCopiesFindEachOtherWhateverTheFolderAllows)
{
    const WithoutFileRightsOverride rights;
    if (!rights.FileRightsHold())
        GTEST_SKIP() << "a folder's permissions must hold for this process, and the superuser's right to "
                        "override them cannot be set aside here";
    const std::vector<FolderCase> cases = {
        {"a writable folder", {Other(Taken), We(Held)}},
        // A read-only lock file, as a read-only file system leaves it: it can be opened only to read.
        {"a read-only folder that holds the lock file",
         {Other(Taken), OtherEnds, FileModeOf(0444), ModeOf(0555), Other(Taken), We(Held)}},
        {"a read-only folder without the lock file", {ModeOf(0555), Other(Taken), We(Held)}},
        {"a folder made read-only while the lock is held",
         {Other(Taken), FileModeOf(0444), ModeOf(0555), We(Held)}},
        // The second makes the file the first could not, and finds the first by the folder.
        {"a folder made writable while a copy without the file holds it",
         {ModeOf(0555), Other(Taken), ModeOf(0755), We(Held)}},
        // Only the file can be opened: it holds by itself.
        {"a folder that can be searched but not read, with the lock file",
         {Other(Taken), OtherEnds, ModeOf(0111), Other(Taken), We(Held)}},
        // Nothing can be opened: the first cannot tell, yet its guard on the path refuses the next;
        // once the folder opens, it takes the lock.
        {"a folder that cannot be opened",
         {ModeOf(0000), We(Failed), Other(Held), ModeOf(0755), We(Taken), Other(Held)}},
    };
    for (const FolderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = m_file.parent_path();
        std::filesystem::create_directories(folder);
        std::unique_ptr<HolderProcess> other;
        CInstanceLock we;
        for (const LockStep& step : c.steps)
        {
            switch (step.what)
            {
            case LockStep::Mode:
                ASSERT_EQ(::chmod(folder.c_str(), step.mode), 0);
                break;
            case LockStep::FileMode:
                ASSERT_EQ(::chmod(m_file.c_str(), step.mode), 0);
                if ((step.mode & 0222) == 0)
                {
                    // Else the row would never reach a lock file that takes no writes.
                    const int opened = ::open(m_file.c_str(), O_WRONLY);
                    EXPECT_LT(opened, 0) << "the read-only lock file opens for writing";
                    if (opened >= 0)
                        ::close(opened);
                }
                break;
            case LockStep::OtherTakes:
                other = std::make_unique<HolderProcess>(m_file);
                EXPECT_EQ(other->Result(), step.expected);
                break;
            case LockStep::OtherEnds:
                other.reset();
                break;
            case LockStep::WeTake:
                EXPECT_EQ(we.Take(m_file), step.expected) << we.GetError();
                if (step.expected == Held)
                {
                    EXPECT_EQ(we.GetHolder(), other ? other->Pid() : -1);
                }
                if (step.expected == Failed)
                {
                    EXPECT_NE(we.GetError().find("cannot open " + m_file.string() + ": Permission denied"),
                              std::string::npos)
                        << we.GetError();
                    EXPECT_NE(we.GetError().find("cannot open its folder: Permission denied"),
                              std::string::npos)
                        << we.GetError();
                }
                break;
            }
        }
        other.reset();
        we.Release();
        ::chmod(folder.c_str(), 0755);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}
} // namespace

namespace
{
// What a user or a clean-up tool does to the lock's place while the lock is held.
struct LockPlaceCase
{
    const char* name;
    void (*change)(const std::filesystem::path& file);
    // Another copy started in the new place before this one looked: on the same path, which the
    // guard refuses, or by a link to the folder's parent, which only the lock files can refuse.
    enum
    {
        NoOther,
        OtherOnItsPath,
        OtherByALink,
    } other;
    // The folder's parent takes no writes from then on.
    bool parentReadOnly;
    CInstanceLock::EResult again;
};

std::filesystem::path MovedLockFolder(const std::filesystem::path& file)
{
    return file.parent_path().string() + ".moved";
}

void MoveLockFolder(const std::filesystem::path& file)
{
    std::filesystem::rename(file.parent_path(), MovedLockFolder(file));
}

void ReplaceLockFolder(const std::filesystem::path& file)
{
    MoveLockFolder(file);
    std::filesystem::create_directory(file.parent_path());
}

void RemoveLockFolder(const std::filesystem::path& file)
{
    std::filesystem::remove_all(file.parent_path());
}

void RemoveLockFile(const std::filesystem::path& file)
{
    std::filesystem::remove(file);
}

void ReplaceLockFile(const std::filesystem::path& file)
{
    std::filesystem::remove(file);
    std::ofstream(file) << "1\n";
}

TEST_F(InstanceLockTest, ALockWhosePlaceWentIsTakenAgainThereAndRefusesTheNextCopy)
{
    const std::vector<LockPlaceCase> cases = {
        {"the folder moved", MoveLockFolder, LockPlaceCase::NoOther, false, Taken},
        {"the folder replaced by an empty one", ReplaceLockFolder, LockPlaceCase::NoOther, false, Taken},
        {"the folder removed", RemoveLockFolder, LockPlaceCase::NoOther, false, Taken},
        {"the lock file removed", RemoveLockFile, LockPlaceCase::NoOther, false, Taken},
        {"the lock file replaced", ReplaceLockFile, LockPlaceCase::NoOther, false, Taken},
        {"another copy in the new folder first", ReplaceLockFolder, LockPlaceCase::OtherOnItsPath, false,
         Taken},
        {"another copy by a link to the new folder first", ReplaceLockFolder, LockPlaceCase::OtherByALink,
         false, Held},
        {"the folder removed, its parent read-only", RemoveLockFolder, LockPlaceCase::NoOther, true, Failed},
    };
    const std::filesystem::path parent = m_file.parent_path().parent_path();
    const std::filesystem::path link = m_folder / "link";
    std::filesystem::create_directory_symlink(parent, link);
    for (const LockPlaceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CInstanceLock we;
        ASSERT_EQ(we.Take(m_file), Taken) << we.GetError();
        EXPECT_TRUE(we.InPlace(m_file));
        c.change(m_file);
        EXPECT_FALSE(we.InPlace(m_file));
        std::unique_ptr<HolderProcess> other;
        if (c.other == LockPlaceCase::OtherOnItsPath)
        {
            other = std::make_unique<HolderProcess>(m_file);
            EXPECT_EQ(other->Result(), Held);
            // Refused before it made anything there.
            EXPECT_FALSE(std::filesystem::exists(m_file));
            // Forked, it shares what this process holds, the moved locks among them.
            other->Kill();
        }
        if (c.other == LockPlaceCase::OtherByALink)
        {
            other =
                std::make_unique<HolderProcess>(link / m_file.parent_path().filename() / m_file.filename());
            ASSERT_EQ(other->Result(), Taken);
        }
        {
            const WithoutFileRightsOverride rights;
            if (c.parentReadOnly && rights.FileRightsHold())
            {
                ASSERT_EQ(::chmod(parent.c_str(), 0555), 0);
            }
            if (!c.parentReadOnly || rights.FileRightsHold())
            {
                EXPECT_EQ(we.TakeAgain(m_file), c.again) << we.GetError();
            }
            ::chmod(parent.c_str(), 0755);
        }
        if (c.again == Held)
        {
            EXPECT_EQ(we.GetHolder(), other->Pid());
            EXPECT_FALSE(we.InPlace(m_file));
            other->Kill();
        }
        if (c.again == Failed)
        {
            EXPECT_NE(we.GetError().find("cannot open " + m_file.string()), std::string::npos)
                << we.GetError();
        }
        // Once it can, it is taken again: a copy started there is refused, and what was moved away
        // guards nothing any more.
        if (c.again != Taken)
        {
            EXPECT_EQ(we.TakeAgain(m_file), Taken) << we.GetError();
        }
        EXPECT_TRUE(we.InPlace(m_file));
        EXPECT_EQ(FileText(m_file), std::to_string(::getpid()) + "\n");
        EXPECT_EQ(HolderProcess(m_file).Result(), Held);
        if (std::filesystem::exists(MovedLockFolder(m_file)))
        {
            EXPECT_EQ(HolderProcess(MovedLockFolder(m_file) / m_file.filename()).Result(), Taken);
        }
        we.Release();
        std::error_code ignored;
        std::filesystem::remove_all(m_file.parent_path(), ignored);
        std::filesystem::remove_all(MovedLockFolder(m_file), ignored);
    }
}
} // namespace

namespace
{
// What becomes of the state folder while a copy holds it, as a user, a clean-up tool or a network file
// system that comes back without its locks leaves it.
struct GuardCase
{
    const char* name;
    void (*change)(const std::filesystem::path& folder, const std::filesystem::path& moved);
    // What a copy that finds the folder so gets where no guard refuses it: by another path, or once the
    // holder is gone.
    CInstanceLock::EResult unguarded;
};

TEST_F(InstanceLockTest, TheGuardOnTheFoldersPathRefusesTheNextCopyWhateverBecameOfTheFolder)
{
    namespace fs = std::filesystem;
    const GuardCase cases[] = {
        {"moved", [](const fs::path& folder, const fs::path& moved) { fs::rename(folder, moved); }, Taken},
        {"replaced by an empty folder",
         [](const fs::path& folder, const fs::path& moved)
         {
             fs::rename(folder, moved);
             fs::create_directory(folder);
         },
         Taken},
        // Its files copied, the copies put in its place: none of them is locked.
        {"replaced by a copy of itself",
         [](const fs::path& folder, const fs::path& moved)
         {
             const fs::path copy = folder.string() + ".copy";
             fs::copy(folder, copy, fs::copy_options::recursive);
             fs::rename(folder, moved);
             fs::rename(copy, folder);
         },
         Taken},
        {"removed", [](const fs::path& folder, const fs::path&) { fs::remove_all(folder); }, Taken},
        {"replaced by a file",
         [](const fs::path& folder, const fs::path& moved)
         {
             fs::rename(folder, moved);
             std::ofstream(folder) << "no folder";
         },
         Failed},
    };
    const fs::path folder = m_file.parent_path();
    const fs::path moved = folder.string() + ".moved";
    const fs::path link = m_folder / "link";
    fs::create_directory_symlink(folder.parent_path(), link);
    const fs::path byLink = link / folder.filename() / m_file.filename();
    for (const GuardCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        HolderProcess holder(m_file);
        ASSERT_EQ(holder.Result(), Taken);
        c.change(folder, moved);
        const fs::file_type left = fs::symlink_status(folder).type();
        const bool lockFileLeft = fs::exists(m_file);
        CInstanceLock second;
        EXPECT_EQ(second.Take(m_file), Held) << second.GetError();
        EXPECT_EQ(second.GetHolder(), holder.Pid());
        // Refused before it made anything there.
        EXPECT_EQ(fs::symlink_status(folder).type(), left);
        EXPECT_EQ(fs::exists(m_file), lockFileLeft);
        // Another path to the folder is another key: there the lock files alone decide.
        {
            CInstanceLock other;
            EXPECT_EQ(other.Take(byLink), c.unguarded) << other.GetError();
        }
        // Killed, the holder lets go of it.
        holder.Kill();
        EXPECT_EQ(second.Take(m_file), c.unguarded) << second.GetError();
        second.Release();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(moved, ignored);
    }
}

// A path too long for a name is known by its hash: the same folder, however spelled, is refused, a
// folder whose path begins alike is not.
TEST_F(InstanceLockTest, TheGuardOnALongPathRefusesThatPathAlone)
{
    namespace fs = std::filesystem;
    const std::string name(120, 'x');
    const fs::path file = m_folder / (name + "a") / "scribent.lock";
    HolderProcess holder(file);
    ASSERT_EQ(holder.Result(), Taken);
    fs::rename(file.parent_path(), m_folder / "moved");
    CInstanceLock same;
    EXPECT_EQ(same.Take(m_folder / "moved" / ".." / (name + "a") / "." / "scribent.lock"), Held);
    EXPECT_EQ(same.GetHolder(), holder.Pid());
    CInstanceLock alike;
    EXPECT_EQ(alike.Take(m_folder / (name + "b") / "scribent.lock"), Taken) << alike.GetError();
    EXPECT_EQ(alike.GetGuardFailure(), "");
}

// Where the system gives no socket (a sandbox, a policy), the copy says why and the lock files alone
// hold: a second copy is refused while the folder stays, and not once it went.
TEST_F(InstanceLockTest, WhereTheSystemRefusesTheGuardTheLockFilesAloneHold)
{
    if (!CanRefuseSockets())
        GTEST_SKIP() << "sockets cannot be refused on this machine";
    HolderProcess holder(m_file, true);
    if (holder.Result() == -2)
        GTEST_SKIP() << "the system takes no filter of system calls here";
    ASSERT_EQ(holder.Result(), Taken);
    EXPECT_EQ(holder.GuardFailure(),
              "the system refuses the name it would take (Address family not supported by protocol)");
    CInstanceLock second;
    EXPECT_EQ(second.Take(m_file), Held);
    EXPECT_EQ(second.GetHolder(), holder.Pid());
    std::filesystem::rename(m_file.parent_path(), m_file.parent_path().string() + ".moved");
    EXPECT_EQ(second.Take(m_file), Taken) << second.GetError();
    EXPECT_EQ(second.GetGuardFailure(), "");
}
} // namespace

namespace
{
// Refused copies stay queued on a holder that does not take them (TakeQueuedCopies): once the queue is
// full, a copy that cannot learn the holder's id still learns that the name is its user's, and is
// refused all the same, its folder moved or not.
TEST_F(InstanceLockTest, TheGuardRefusesCopiesPastTheHoldersQueue)
{
    HolderProcess holder(m_file);
    ASSERT_EQ(holder.Result(), Taken);
    std::filesystem::rename(m_file.parent_path(), m_file.parent_path().string() + ".moved");
    int named = 0;
    for (int copy = 0; copy < 300; ++copy)
    {
        CInstanceLock late;
        ASSERT_EQ(late.Take(m_file), Held) << copy;
        named += late.GetHolder() == holder.Pid() ? 1 : 0;
    }
    EXPECT_GT(named, 0);
    EXPECT_FALSE(std::filesystem::exists(m_file.parent_path()));
}
} // namespace

namespace
{
// Copies that keep coming never hold the holder at its look: each takes at most what the queue holds
// and returns, also where the flood, on the holder's processor, queues a copy anew for each one taken.
TEST_F(InstanceLockTest, ALookAtTheGuardsQueueTakesAtMostWhatItHoldsWhileCopiesKeepComing)
{
    constexpr int QueueHolds = CInstanceLock::GuardBacklog + 1;
    CInstanceLock holder;
    ASSERT_EQ(holder.Take(m_file), Taken);
    const int cpu = LastAllowedProcessor();
    const OnProcessor pinned(cpu);
    ASSERT_TRUE(pinned.Pinned());
    {
        GuardFlood flood(m_file.parent_path(), cpu);
        ASSERT_TRUE(
            Eventually([&] { return flood.Connections() >= QueueHolds || !flood.Stopped().empty(); }));
        for (int look = 0; look < 10; ++look)
        {
            SCOPED_TRACE(look);
            const int taken = UnlessHung("a look at the guard's queue while copies keep coming",
                                         [&] { return holder.TakeQueuedCopies(); });
            EXPECT_LE(taken, QueueHolds);
            // At real-time priority the flood fills the queue again before the holder takes the next.
            if (flood.RealTime())
            {
                EXPECT_EQ(taken, QueueHolds);
            }
        }
        EXPECT_EQ(flood.Stopped(), "");
        // Refused, the flood ends.
        holder.Release();
    }
    CInstanceLock late;
    EXPECT_EQ(late.Take(m_file), Taken) << late.GetError();
}
} // namespace

namespace
{
// Anyone can take the guard's name, made of the user id and the path: another user's process that
// holds it, answering or with its queue full, keeps no copy from starting. The lock files alone then
// refuse a second copy.
TEST_F(InstanceLockTest, AnotherUsersProcessOnTheGuardsNameKeepsNoCopyFromStarting)
{
    const struct
    {
        const char* name;
        int backlog;
        int queued;
    } cases[] = {
        {"answering", 128, 0},
        {"its queue of 0 full", 0, 1},
        {"its queue of 128 full", 128, 129},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForeignGuardHolder other(m_file.parent_path(), c.backlog, c.queued);
        if (!other.Unavailable().empty())
            GTEST_SKIP() << other.Unavailable();
        CInstanceLock we;
        ASSERT_EQ(we.Take(m_file), Taken) << we.GetError();
        // Whose a full queue is, the system's socket diagnostics tell where they can.
        const std::string named =
            "a process of another user (process " + std::to_string(other.Pid()) + ") holds its name";
        const std::vector<std::string> told =
            c.queued == 0 ? std::vector<std::string>{named}
                          : std::vector<std::string>{"a process of another user holds its name",
                                                     "what holds its name does not answer (Resource "
                                                     "temporarily unavailable)"};
        EXPECT_NE(std::find(told.begin(), told.end(), we.GetGuardFailure()), told.end())
            << we.GetGuardFailure();
        CInstanceLock second;
        EXPECT_EQ(second.Take(m_file), Held);
        EXPECT_EQ(second.GetHolder(), ::getpid());
        EXPECT_EQ(second.GetGuardFailure(), we.GetGuardFailure());
    }
}
} // namespace
