#include "foundation/PrinterPaperSize.h"
#include "tests/tools/CupsFixture.h"

#include "tests/tools/TestEnvironment.h"
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// The shared scheduler with HOME and the client's server root in its folder as well, so the
// user's own lpoptions are never read or written.
class PrinterPaperSizeTest : public PrivateCupsTest
{
protected:
    static constexpr const char* PrinterName = "Scribent_Test_Printer";

    void SetUp() override
    {
        // Printing needs the GUI application, made on the main thread before any print call.
        ASSERT_TRUE(EnsureGuiApplication());
        PrivateCupsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::filesystem::path home = Cups().Folder() / "home";
        std::filesystem::create_directories(home);
        m_oldServerRoot = Saved("CUPS_SERVERROOT");
        m_oldHome = Saved("HOME");
        // CUPS reads these once per thread: every CUPS call of the tests runs on a fresh thread.
        setenv("CUPS_SERVERROOT", Cups().Folder().c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        ASSERT_TRUE(Cups().AddQueue(PrinterName)) << Cups().Error() << "\n" << Cups().LogTail();
    }

    void TearDown() override
    {
        Restore("CUPS_SERVERROOT", m_oldServerRoot);
        Restore("HOME", m_oldHome);
        PrivateCupsTest::TearDown();
    }

    // The lpoptions file libcups wrote for this user, in the temporary home or server root.
    std::string Lpoptions() const
    {
        std::string text;
        const std::filesystem::path& folder = m_cups->Folder();
        for (const auto& path : {folder / "home" / ".cups" / "lpoptions", folder / "lpoptions"})
        {
            std::ifstream in(path);
            text.append(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

private:
    static std::optional<std::string> Saved(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> m_oldServerRoot;
    std::optional<std::string> m_oldHome;
};

TEST_F(PrinterPaperSizeTest, PaperSizeBecomesThePerUserDefaultOfThatPrinterOnly)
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

TEST_F(PrinterPaperSizeTest, PrinterIsOpenedByNameListedAndGetsItsDefaultPaper)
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
            Shell("cupsdisable -h '" + Cups().ServerSocket() + "' " + PrinterName);
            std::vector<PRINTER_INFO_5> printers;
            ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, printers));
            ASSERT_EQ(printers.size(), 1u);
            EXPECT_EQ(printers[0].Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE,
                      PRINTER_ATTRIBUTE_WORK_OFFLINE);
        });
}

TEST_F(PrinterPaperSizeTest, UnknownPrinterDoesNotOpenAndStartsNoJob)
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
