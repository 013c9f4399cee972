// What a printing step that fails is said to have failed of: a print system that hangs is asked
// with a bounded wait, and a process out of file descriptors says so instead of blaming the print
// system.
#include "platform/Printing.h"
#include "tests/tools/CupsFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
class PrintSystemErrors : public PrivateCupsLabTest
{
protected:
    // One page on "lab", every step as the program takes it; false at the first step that fails.
    static bool PrintAPage()
    {
        CDC dc;
        if (!dc.CreateDC(nullptr, "lab", nullptr, nullptr))
            return false;
        const bool printed = dc.StartDoc("Scribent") > 0 && dc.StartPage() > 0 &&
                             dc.TextOut(300, 300, "Page") && dc.EndPage() > 0 && dc.EndDoc() > 0;
        dc.DeleteDC();
        return printed;
    }
};

// Takes every free file descriptor of the process but the few given, as a process that has run
// out of them has none; gives them back at its end.
class DescriptorsTaken
{
public:
    explicit DescriptorsTaken(int leftFree)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        // A low ceiling keeps the filling short.
        rlimit lower = m_limit;
        lower.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 512);
        ::setrlimit(RLIMIT_NOFILE, &lower);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
        for (int i = 0; i < leftFree && !m_taken.empty(); ++i)
        {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~DescriptorsTaken()
    {
        for (const int fd : m_taken)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

private:
    rlimit m_limit{};
    std::vector<int> m_taken;
};

TEST_F(PrintSystemErrors, WhetherThePrintSystemAnswersIsAskedWithABoundedWait)
{
    // No default printer is an answer too.
    EXPECT_TRUE(PrintSystemAnswers(HangBoundMs)) << GetLastPrintError();
    Cups().Freeze(true);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(PrintSystemAnswers(500));
    // Less than the default wait, which a check that ignores the half second asked for would take,
    // yet far more than that half second, so a busy machine stays green.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(DefaultPrintSystemTimeout));
    EXPECT_EQ(GetLastPrintError(), "the print system does not answer");
    Cups().Freeze(false);
    EXPECT_TRUE(PrintSystemAnswers(HangBoundMs)) << GetLastPrintError();
}

// With no descriptor free, then one, two ...: each step that cannot get one (the connection, the
// print file) tells so, until there are enough to print.
TEST_F(PrintSystemErrors, RunningOutOfFileDescriptorsIsToldAsSuch)
{
    // Fonts and the print system's client are set up by a first page, as in a program that has
    // printed before.
    ASSERT_TRUE(PrintAPage()) << GetLastPrintError();
    ASSERT_TRUE(Cups().WaitForJob("lab"));
    std::vector<std::string> failures;
    bool printed = false;
    for (int leftFree = 0; leftFree < 16 && !printed; ++leftFree)
    {
        std::string error;
        {
            DescriptorsTaken taken(leftFree);
            printed = PrintAPage();
            error = GetLastPrintError();
        }
        if (printed)
            break;
        failures.push_back(error);
        EXPECT_THAT(error, HasSubstr("Too many open files")) << leftFree << " descriptors free";
        EXPECT_THAT(error, Not(HasSubstr("does not answer"))) << leftFree << " descriptors free";
    }
    EXPECT_TRUE(printed);
    EXPECT_FALSE(failures.empty());
    EXPECT_TRUE(Cups().WaitForJob("lab"));
}
} // namespace
