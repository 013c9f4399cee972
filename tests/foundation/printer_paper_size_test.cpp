#include "foundation/PrinterPaperSize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        pclose(pipe);
    }
    return out;
}

std::filesystem::path MakeTempDir(const char* prefix)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Printing runs on a worker thread, as automatic printing does.
void OnWorker(const std::function<void()>& work)
{
    std::thread worker(work);
    worker.join();
}

// A private CUPS scheduler on a socket in a temporary folder, with HOME and the server root
// there too: nothing of the machine's own CUPS set-up is read or written.
class PrivateCupsTest : public ::testing::Test
{
protected:
    static constexpr const char* PrinterName = "Scribent_Test_Printer";

    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        m_dir = MakeTempDir("scribent-cups-");
        ASSERT_FALSE(m_dir.empty());
        std::filesystem::permissions(m_dir, std::filesystem::perms::all &
                                                ~std::filesystem::perms::others_write &
                                                ~std::filesystem::perms::group_write);
        for (const char* sub : {"spool", "cache", "state", "tmp", "home"})
            std::filesystem::create_directories(m_dir / sub);
        m_socket = (m_dir / "cups.sock").string();
        std::ofstream(m_dir / "cupsd.conf")
            << "Listen " << m_socket << "\nBrowsing No\nDefaultAuthType None\n"
            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
            << "  </Limit>\n</Policy>\n";
        const std::string d = m_dir.string();
        std::ofstream(m_dir / "cups-files.conf")
            << "User lp\nGroup lp\nServerRoot " << d << "\nRequestRoot " << d << "/spool\nCacheDir " << d
            << "/cache\nStateDir " << d << "/state\nTempDir " << d << "/tmp\nErrorLog " << d
            << "/error_log\nAccessLog " << d << "/access_log\nPageLog " << d
            << "/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice Yes\n";
        m_pid = fork();
        if (m_pid == 0)
        {
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (d + "/cupsd.conf").c_str(), "-s",
                  (d + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(m_pid, 0);
        for (int i = 0; i < 100 && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(m_socket))
            GTEST_SKIP() << "the private CUPS scheduler did not start";
        // CUPS reads these once per thread: every CUPS call of the tests runs on a fresh thread.
        setenv("CUPS_SERVER", m_socket.c_str(), 1);
        setenv("CUPS_SERVERROOT", d.c_str(), 1);
        m_oldHome = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        setenv("HOME", (d + "/home").c_str(), 1);
        const std::string added = Shell("lpadmin -h '" + m_socket + "' -p " + PrinterName +
                                        " -v file:///dev/null -E 2>&1; echo rc=$?");
        ASSERT_THAT(added, HasSubstr("rc=0")) << added;
    }

    void TearDown() override
    {
        unsetenv("CUPS_SERVER");
        unsetenv("CUPS_SERVERROOT");
        if (m_oldHome)
            setenv("HOME", m_oldHome->c_str(), 1);
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // The lpoptions file libcups wrote for this user, in the temporary home or server root.
    std::string Lpoptions() const
    {
        std::string text;
        for (const auto& path : {m_dir / "home" / ".cups" / "lpoptions", m_dir / "lpoptions"})
        {
            std::ifstream in(path);
            text.append(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

    std::filesystem::path m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
    std::optional<std::string> m_oldHome;
};

TEST_F(PrivateCupsTest, PaperSizeBecomesThePerUserDefaultOfThatPrinterOnly)
{
    struct Case
    {
        const char* printer;
        WORD paper;
        bool stored;
        const char* lpoptions;
    };
    for (const Case& c :
         {Case{PrinterName, DMPAPER_LETTER, true, "media=Letter"},
          Case{PrinterName, DMPAPER_A4, true, "media=A4"},
          Case{"No_Such_Printer", DMPAPER_A4, false, "media=A4"}, Case{PrinterName, 70, false, "media=A4"}})
    {
        SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.paper));
        bool stored = !c.stored;
        OnWorker([&] { stored = SetPrinterPaperSize(c.printer, c.paper); });
        EXPECT_EQ(stored, c.stored);
        const std::string options = Lpoptions();
        EXPECT_THAT(options, HasSubstr(std::string("Dest ") + PrinterName)) << options;
        EXPECT_THAT(options, HasSubstr(c.lpoptions)) << options;
        EXPECT_THAT(options, Not(HasSubstr("No_Such_Printer")));
    }
}

TEST_F(PrivateCupsTest, PrinterIsOpenedByNameListedAndGetsItsDefaultPaper)
{
    OnWorker(
        [&]
        {
            std::vector<PRINTER_INFO_5> printers;
            ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, printers));
            ASSERT_EQ(printers.size(), 1u);
            EXPECT_EQ(printers[0].pPrinterName, PrinterName);
            EXPECT_EQ(printers[0].Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE, 0u);
        });
    for (WORD paper : {DMPAPER_LETTER, DMPAPER_A4})
    {
        SCOPED_TRACE(paper);
        OnWorker([&] { ASSERT_TRUE(SetPrinterPaperSize(PrinterName, paper)); });
        OnWorker(
            [&]
            {
                CDC dc;
                ASSERT_TRUE(dc.CreateDC(nullptr, PrinterName, nullptr, nullptr));
                ASSERT_GT(dc.StartDoc(""), 0);
                // Letter is 11 inches high, A4 11.69: the printable height tells them apart.
                const int height = dc.GetDeviceCaps(VERTRES);
                if (paper == DMPAPER_LETTER)
                    EXPECT_LE(height, 6600);
                else
                    EXPECT_GT(height, 6600);
                EXPECT_GT(dc.StartPage(), 0);
                EXPECT_GT(dc.EndPage(), 0);
                EXPECT_GT(dc.EndDoc(), 0);
            });
    }
    OnWorker(
        [&]
        {
            Shell("cupsdisable -h '" + m_socket + "' " + PrinterName);
            std::vector<PRINTER_INFO_5> printers;
            ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, printers));
            ASSERT_EQ(printers.size(), 1u);
            EXPECT_EQ(printers[0].Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE,
                      PRINTER_ATTRIBUTE_WORK_OFFLINE);
        });
}

TEST_F(PrivateCupsTest, UnknownPrinterDoesNotOpenAndStartsNoJob)
{
    OnWorker(
        [&]
        {
            EXPECT_EQ(CreateDC(nullptr, "No_Such_Printer", nullptr, nullptr), nullptr);
            CDC dc;
            EXPECT_FALSE(dc.CreateDC(nullptr, "No_Such_Printer", nullptr, nullptr));
            EXPECT_EQ(dc.StartDoc(""), SP_ERROR);
            cups_job_t* jobs = nullptr;
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
            cupsFreeJobs(count, jobs);
            EXPECT_EQ(count, 0);
        });
}
} // namespace
