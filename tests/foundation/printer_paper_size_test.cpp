/*
 * Checks against a private print scheduler that holds one queue. SetPrinterPaperSize must store a
 * paper code as the media default of that one printer in the lpoptions files, and refuse unknown
 * codes and printers. Printer enumeration and device contexts must see the queue and its paper,
 * and an unknown printer must open nothing. SetUp makes the GUI application, starts the scheduler
 * through PrivateCupsTest and adds the queue. Each print call then runs inside OnWorker. Lpoptions
 * joins the per-user and system-wide files, so a test sees a default in whichever of the two it
 * was written.
 */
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

#include <unistd.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// The private scheduler keeps the printer defaults in its folder, never the user's own.
class PrinterPaperSizeTest : public PrivateCupsTest
{
protected:
    // The only queue SetUp adds, so the enumeration test expects it to be the one printer listed.
    static constexpr const char* PrinterName = "Scribent_Test_Printer";

    void SetUp() override
    {
        // Printing needs the GUI application, made on the main thread before any print call.
        ASSERT_TRUE(EnsureGuiApplication());
        PrivateCupsTest::SetUp();
        // A skipped or failed base SetUp leaves no scheduler to add a queue to, so the fixture
        // stops before AddQueue.
        if (IsSkipped() || HasFatalFailure())
            return;
        // On failure the message carries the scheduler's error and the tail of its log.
        ASSERT_TRUE(Cups().AddQueue(PrinterName)) << Cups().Error() << "\n" << Cups().LogTail();
    }

    // The lpoptions files of this user and of everyone, in the scheduler's folder.
    std::string Lpoptions() const
    {
        // Starts empty and stays so while neither file exists, since a file that cannot be opened
        // reads as no characters.
        std::string text;
        const std::filesystem::path& folder = m_cups->Folder();
        for (const auto& path : {folder / "home" / ".cups" / "lpoptions", folder / "lpoptions"})
        {
            std::ifstream in(path);
            text.append(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }
};

// Cases run in order on the same files, so a refused case expects whatever media the case before
// it left: the unknown printer, 48 and 0 still find A4, and 91 still finds Tabloid from code 4.
TEST_F(PrinterPaperSizeTest, PaperSizeBecomesThePerUserDefaultOfThatPrinterOnly)
{
    struct Case
    {
        const char* printer;
        WORD paper;
        bool stored;
        const char* lpoptions;
    };
    // Every standard paper code is taken, named as the drivers know it; an unknown code or printer
    // leaves the default as it was.
    for (const Case& c :
         {Case{PrinterName, DMPAPER_LETTER, true, "media=Letter"},
          Case{PrinterName, DMPAPER_A4, true, "media=A4"},
          Case{"No_Such_Printer", DMPAPER_LETTER, false, "media=A4"},
          Case{PrinterName, 48, false, "media=A4"}, Case{PrinterName, 0, false, "media=A4"},
          Case{PrinterName, 5, true, "media=Legal"}, Case{PrinterName, 20, true, "media=Env10"},
          Case{PrinterName, 70, true, "media=A6"}, Case{PrinterName, 4, true, "media=Tabloid"},
          Case{PrinterName, 91, false, "media=Tabloid"}, Case{PrinterName, 11, true, "media=A5"}})
    {
        SCOPED_TRACE(std::string(c.printer) + " " + std::to_string(c.paper));
        // Starts at the opposite of the expected result, so a lambda that never ran fails the
        // check instead of matching by chance.
        bool stored = !c.stored;
        OnWorker([&] { stored = SetPrinterPaperSize(c.printer, c.paper); });
        EXPECT_EQ(stored, c.stored);
        const std::string options = Lpoptions();
        EXPECT_THAT(options, HasSubstr(std::string("Dest ") + PrinterName)) << options;
        EXPECT_THAT(options, HasSubstr(c.lpoptions)) << options;
        // A refused unknown printer gets no line of its own.
        EXPECT_THAT(options, Not(HasSubstr("No_Such_Printer")));
        // One line for the printer, with one paper.
        EXPECT_EQ(options.find("media="), options.rfind("media=")) << options;
    }
}

TEST_F(PrinterPaperSizeTest, OtherDefaultsInTheOptionsFileAreKept)
{
    // Root's defaults are everyone's; other users keep theirs in their home.
    const std::filesystem::path file =
        ::getuid() == 0 ? m_cups->Folder() / "lpoptions" : m_cups->Folder() / "home" / ".cups" / "lpoptions";
    std::filesystem::create_directories(file.parent_path());
    {
        std::ofstream out(file);
        // Three lines: another printer's defaults, a Default line for the test printer with
        // options before and after its media, and an instance of the test printer after a slash.
        out << "Dest Other_Printer media=Legal sides=two-sided-long-edge\n"
            << "Default " << PrinterName << " copies=2 media=Letter job-sheets=none\n"
            << "Dest " << PrinterName << "/draft media=Letter\n";
    }
    bool stored = false;
    OnWorker([&] { stored = SetPrinterPaperSize(PrinterName, DMPAPER_A4); });
    EXPECT_TRUE(stored);
    std::ifstream in(file);
    const std::string options{std::istreambuf_iterator<char>(in), {}};
    // Only the Default line's media changes: it leaves its place, is written last with the new
    // paper, and the other options keep their order. The other printer's line and the /draft
    // instance line stay byte for byte.
    EXPECT_EQ(options, std::string("Dest Other_Printer media=Legal sides=two-sided-long-edge\n") +
                           "Default " + PrinterName + " copies=2 job-sheets=none media=A4\n" + "Dest " +
                           PrinterName + "/draft media=Letter\n");
}

TEST_F(PrinterPaperSizeTest, PrinterIsOpenedByNameListedAndGetsItsDefaultPaper)
{
    OnWorker(
        [&]
        {
            std::vector<PRINTER_INFO_5> printers;
            // Local and connected printers are both listed; only the queue SetUp added may show,
            // and while enabled it carries no offline flag.
            ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, printers));
            ASSERT_EQ(printers.size(), 1u);
            EXPECT_EQ(printers[0].pPrinterName, PrinterName);
            EXPECT_EQ(printers[0].Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE, 0u);
        });
    for (WORD paper : {DMPAPER_LETTER, DMPAPER_A4})
    {
        SCOPED_TRACE(paper);
        // Stored in its own OnWorker call before the device context is made, so the context opens
        // with that paper as its default.
        OnWorker([&] { ASSERT_TRUE(SetPrinterPaperSize(PrinterName, paper)); });
        OnWorker(
            [&]
            {
                CDC dc;
                ASSERT_TRUE(dc.CreateDC(nullptr, PrinterName, nullptr, nullptr));
                // StartDoc, StartPage, EndPage and EndDoc each return above zero when they
                // succeed; the job is opened first and closed last.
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
            // The -h option points cupsdisable at the private scheduler's socket, so only the test
            // queue is stopped, and the next listing must flag it offline.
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
            // Both the plain CreateDC and the CDC wrapper refuse the unknown name, and StartDoc on
            // the unopened CDC reports SP_ERROR.
            EXPECT_EQ(CreateDC(nullptr, "No_Such_Printer", nullptr, nullptr), nullptr);
            CDC dc;
            EXPECT_FALSE(dc.CreateDC(nullptr, "No_Such_Printer", nullptr, nullptr));
            EXPECT_EQ(dc.StartDoc(""), SP_ERROR);
            cups_job_t* jobs = nullptr;
            // Asks the default connection for all jobs, finished or not, and frees the list before
            // the check so it is freed whatever the count. Zero shows no job reached the
            // scheduler.
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
            cupsFreeJobs(count, jobs);
            EXPECT_EQ(count, 0);
        });
}
} // namespace
