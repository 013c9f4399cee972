#include "platform/InstanceLock.h"

#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The lock taken in a process of its own, which then waits until it is killed.
class HolderProcess
{
public:
    explicit HolderProcess(const std::filesystem::path& file)
    {
        int told[2];
        if (::pipe(told) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
        {
            ::close(told[0]);
            CInstanceLock lock;
            const char result = static_cast<char>(lock.Take(file));
            [[maybe_unused]] const ssize_t written = ::write(told[1], &result, 1);
            for (;;)
                ::pause();
        }
        ::close(told[1]);
        pollfd readable{told[0], POLLIN, 0};
        char result = -1;
        if (m_pid > 0 && ::poll(&readable, 1, 30000) > 0 && ::read(told[0], &result, 1) == 1)
            m_result = result;
        ::close(told[0]);
    }
    ~HolderProcess() { Kill(); }
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;

    // What its Take returned; -1 when it did not tell.
    int Result() const { return m_result; }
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
} // namespace
