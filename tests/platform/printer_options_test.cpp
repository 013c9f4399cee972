// The printer defaults file as print jobs store their paper in it: written only when the paper
// changes, always whole and with every other line, however many processes write it at once.
#include "platform/PrinterOptions.h"

#include "platform/Printing.h"
#include "tests/tools/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace
{
// Each test gets a fresh temporary folder that stands as both CUPS_SERVERROOT and HOME, so the
// file StoreUserMedia writes lands inside it whether or not the test runs as root; TearDown
// removes the folder.
class PrinterOptionsFileTest : public ::testing::Test
{
protected:
    // With an empty folder path the defaults file would resolve relative to the working directory,
    // so the test stops before writing anything.
    void SetUp() override { ASSERT_FALSE(m_folder.empty()); }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Creates the .cups folder that the non-root path needs, then writes the text exactly as
    // given, with no newline added, which the instance case relies on.
    void WriteOptions(const std::string& text) const
    {
        std::filesystem::create_directories(m_file.parent_path());
        std::ofstream(m_file, std::ios::trunc) << text;
    }
    // The names beside the file, the file's own included: a writer's copy left behind shows here.
    std::set<std::string> NamesBeside() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_file.parent_path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The struct is zeroed and the stat result ignored, so a missing file reads as inode 0; in the
    // no-file case any inode after the store then counts as a replacement.
    struct stat Status() const
    {
        struct stat status = {};
        ::stat(m_file.c_str(), &status);
        return status;
    }

    // Members initialise in declaration order: the folder is made first, both environment settings
    // copy its path, and the file path is built from it last.
    std::filesystem::path m_folder = MakeTemporaryFolder("scribent-lpoptions-");
    ScopedEnvironment m_serverRoot{"CUPS_SERVERROOT", m_folder.string()};
    ScopedEnvironment m_home{"HOME", m_folder.string()};
    // Root's defaults are everyone's, in the server root; other users keep theirs in their home.
    std::filesystem::path m_file =
        ::getuid() == 0 ? m_folder / "lpoptions" : m_folder / ".cups" / "lpoptions";
};

// A store that leaves Lab's paper as it is must keep the inode and the modification time; any
// change must give a new inode, a new file at the same path.
TEST_F(PrinterOptionsFileTest, FileIsReplacedOnlyWhenThePrintersPaperChanges)
{
    // before is the text ahead of the store, nullopt for no file; replaced is whether the inode
    // must differ. The file stays only where every Default or Dest line for Lab already holds
    // exactly A4. Lab/draft lines are not Lab's, a rewritten media option moves to the end of its
    // line, and a missing Lab line is appended.
    struct Case
    {
        const char* what;
        std::optional<std::string> before;
        std::string after;
        bool replaced;
    };
    // Lab stores A4 each time.
    const Case cases[] = {
        {"the printer's line holds A4",
         "Dest Other media=Legal\nDest Lab copies=2 media=A4 sides=one-sided\n",
         "Dest Other media=Legal\nDest Lab copies=2 media=A4 sides=one-sided\n", false},
        {"its Default line holds A4", "Default Lab media=A4\nDest Lab/draft media=Letter\n",
         "Default Lab media=A4\nDest Lab/draft media=Letter\n", false},
        {"another paper",
         "Dest Other media=Legal\n"
         "Default Lab copies=2 media=Letter job-sheets=none\n"
         "Dest Lab/draft media=Letter\n",
         "Dest Other media=Legal\n"
         "Default Lab copies=2 job-sheets=none media=A4\n"
         "Dest Lab/draft media=Letter\n",
         true},
        {"a paper whose name begins with A4", "Dest Lab media=A4Small\n", "Dest Lab media=A4\n", true},
        {"one of two lines holds A4", "Default Lab media=A4\nDest Lab media=Letter\n",
         "Default Lab media=A4\nDest Lab media=A4\n", true},
        {"no paper yet", "Dest Lab copies=2\n", "Dest Lab copies=2 media=A4\n", true},
        {"only an instance of it", "Dest Other media=Legal\nDest Lab/draft media=A4",
         "Dest Other media=Legal\nDest Lab/draft media=A4\nDest Lab media=A4\n", true},
        {"no file yet", std::nullopt, "Dest Lab media=A4\n", true},
    };
    // A year back: any write now would move the time far from it, so exact equality of seconds and
    // nanoseconds below shows there was no write.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_file);
        if (c.before)
        {
            WriteOptions(*c.before);
            // A time and a mode of its own: a rewrite in place or a new file would not keep both.
            std::filesystem::last_write_time(m_file, longAgo);
            std::filesystem::permissions(m_file, std::filesystem::perms(0640));
        }
        const struct stat before = Status();

        ASSERT_TRUE(StoreUserMedia("Lab", "A4")) << GetLastPrintError();

        EXPECT_EQ(FileText(m_file), c.after);
        const struct stat after = Status();
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        if (!c.replaced)
        {
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        // Even a replaced file must carry the old file's 0640 mode; with no earlier file there is
        // no mode to keep.
        if (c.before)
        {
            EXPECT_EQ(after.st_mode & 0777, 0640u);
        }
        EXPECT_EQ(NamesBeside(), std::set<std::string>{"lpoptions"});
    }
}

// With both roots set to a plain file, neither the .cups folder nor the file under it can be made,
// root or not, and the error must name that path.
TEST_F(PrinterOptionsFileTest, FileThatCannotBeMadeIsReported)
{
    // Where its folder should be, a plain file.
    std::ofstream(m_folder / "plain") << "";
    const ScopedEnvironment serverRoot("CUPS_SERVERROOT", (m_folder / "plain").string());
    const ScopedEnvironment home("HOME", (m_folder / "plain").string());

    EXPECT_FALSE(StoreUserMedia("Lab", "A4"));
    EXPECT_THAT(GetLastPrintError(),
                AllOf(HasSubstr("printer defaults cannot"), HasSubstr((m_folder / "plain").string())));
}

TEST_F(PrinterOptionsFileTest, FileThatCannotBeReadIsKeptAndReported)
{
    // Root reads any file: the writer runs as nobody, in a process of its own.
    const std::filesystem::path file = m_folder / ".cups" / "lpoptions";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "Dest Other media=Legal\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_write);
    // As root, the folder, the .cups folder and the file go to uid and gid 65534, so the dropped
    // child can reach the file but cannot read it.
    constexpr uid_t Nobody = 65534;
    if (::getuid() == 0)
    {
        for (const auto& path : {m_folder, file.parent_path(), file})
            ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
    }
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
    {
        // Group is set before user, since a process that is no longer root cannot change its
        // group; exit 2 marks a failed drop, 1 a wrong result, and 0 a refused store that was
        // rightly reported.
        if (::getuid() == 0 && (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
            ::_exit(2);
        const bool stored = StoreUserMedia("Lab", "A4");
        const bool told =
            GetLastPrintError().find("cannot be read from " + file.string()) != std::string::npos;
        ::_exit(!stored && told ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Read permission comes back so the parent can see that the text was kept and that no other
    // name was left in the folder.
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(FileText(file), "Dest Other media=Legal\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

// An exclusive flock is held on a descriptor of this test throughout the store; the store must
// still return true and add its line, so it cannot wait for that lock for good.
TEST_F(PrinterOptionsFileTest, WriterThatNeverLetsGoDelaysTheOthersButDoesNotStopThem)
{
    WriteOptions("Dest Other media=Legal\n");
    const int held = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_TRUE(StoreUserMedia("Lab", "A4")) << GetLastPrintError();

    ::close(held);
    EXPECT_EQ(FileText(m_file), "Dest Other media=Legal\nDest Lab media=A4\n");
}

// Two forked children each store paper for 100 printers of their own, alternating A4 and Letter,
// while the parent reads; a child's exit code is its count of failed stores.
TEST_F(PrinterOptionsFileTest, WritersInTwoProcessesAtOnceLoseNeitherTheFileNorALine)
{
    WriteOptions("Dest Other media=Legal\n");
    // Each adds printers of its own, one per store, so every store replaces the file.
    constexpr int Stores = 100;
    const std::array<std::string, 2> prefixes = {"First_", "Second_"};
    std::vector<pid_t> writers;
    for (const std::string& prefix : prefixes)
    {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0)
        {
            int failed = 0;
            for (int i = 0; i < Stores; ++i)
                failed += StoreUserMedia(prefix + std::to_string(i), i % 2 ? "Letter" : "A4") ? 0 : 1;
            ::_exit(std::min(failed, 100));
        }
        writers.push_back(writer);
    }
    // Read while they write: the file is always there and whole, and a line once in it stays.
    int reads = 0;
    // lines starts at 1 for the Other line; missing counts failed opens, broken counts texts
    // without the first line or ending mid-line, and shrunk counts reads with fewer lines than
    // seen before.
    int missing = 0;
    int broken = 0;
    int shrunk = 0;
    std::size_t lines = 1;
    std::vector<int> exitStatus;
    // The first callable reaps finished children without blocking, reads the file once and returns
    // true when no child is left; the second gives the most lines seen so far.
    const bool ended = WhileProgressing(
        [&]
        {
            for (auto writer = writers.begin(); writer != writers.end();)
            {
                int status = -1;
                if (::waitpid(*writer, &status, WNOHANG) == *writer)
                {
                    exitStatus.push_back(status);
                    writer = writers.erase(writer);
                }
                else
                    ++writer;
            }
            std::ifstream in(m_file);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            ++reads;
            missing += in ? 0 : 1;
            broken += text.rfind("Dest Other media=Legal\n", 0) == 0 && text.ends_with('\n') ? 0 : 1;
            const std::size_t now = TimesIn(text, "\n");
            shrunk += now < lines ? 1 : 0;
            lines = std::max(lines, now);
            return writers.empty();
        },
        [&] { return lines; });
    ASSERT_TRUE(ended) << "the writers stopped at " << lines << " lines";
    for (const int status : exitStatus)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GT(reads, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(shrunk, 0);

    const std::string text = FileText(m_file);
    // One Other line plus one line per store: 1 + 2 × 100 = 201.
    EXPECT_EQ(TimesIn(text, "\n"), 1u + prefixes.size() * Stores) << text;
    for (const std::string& prefix : prefixes)
        for (int i = 0; i < Stores; ++i)
            EXPECT_EQ(TimesIn(text, "Dest " + prefix + std::to_string(i) +
                                        " media=" + (i % 2 ? "Letter" : "A4") + "\n"),
                      1u)
                << prefix << i;
    EXPECT_EQ(NamesBeside(), std::set<std::string>{"lpoptions"});
}
} // namespace
