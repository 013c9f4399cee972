// A print job opened by queue name goes through the scheduler and reaches the printer's device
// as a PDF with our text on the paper asked for; a name the scheduler does not know prints nothing.
#include "print/PrivatePrint.h"

#include "tests/tools/CupsFixture.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace
{
using PrivatePrintCups = PrivateCupsLabTest;

// Job script that prints a header in font variant 3, then a patient line in variant 0, both on one
// page.
class TwoLines : public CPrinterScriptInterface
{
public:
    explicit TwoLines(CPrivatePrint& job) : m_job(job) {}
    int Run() override
    {
        // Margins and spacing are set before the page begins, and a negative slot or a nonzero
        // BeginPage stops the script with -1 before any text.
        const int slot = m_job.CreateFontSet("DejaVu Sans", 14, 18);
        m_job.SetMargins(0, 0, 0, 0);
        m_job.SetLineSpacing(1);
        if (slot < 0 || m_job.BeginPage() != 0)
            return -1;
        m_job.SelectFontVariant(slot, 3);
        // Each PrintText return is added to m_codes, so Codes() is zero when those returns add up
        // to zero.
        m_codes += m_job.PrintText(slot, "Test results:", CPrivatePrint::AlignLeft, 70);
        m_job.SelectFontVariant(slot, 0);
        m_codes += m_job.PrintText(slot, "Patient ID: Bella", CPrivatePrint::AlignLeft, 70);
        // The page's EndPage result becomes the script's result, which StartPrinting is expected
        // to pass back as 0.
        return m_job.GetPrintingDC().EndPage();
    }
    int Codes() const { return m_codes; }

private:
    CPrivatePrint& m_job;
    int m_codes = 0;
};

// Counts the jobs of every destination, including completed ones, because CUPS_WHICHJOBS_ALL is
// passed with no destination name and myjobs set to 0; the list is freed before the count is
// returned.
int JobsOnServer()
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    return count;
}

TEST_F(PrivatePrintCups, JobByQueueNameArrivesAsPdfOnThePaperOfTheJob)
{
    struct Case
    {
        WORD paper;
        double width;
        double height;
    };
    // Page sizes are in points at 72 per inch: Letter is 8.5 × 72 = 612 by 11 × 72 = 792, and A4
    // is about 595 by 842.
    for (const Case& c : {Case{DMPAPER_LETTER, 612, 792}, Case{DMPAPER_A4, 595, 842}})
    {
        SCOPED_TRACE(c.paper);
        {
            CPrivatePrint job;
            ASSERT_EQ(job.SelectPrinter("lab"), 0);
            EXPECT_EQ(job.GetPrinterName(), "lab");
            ASSERT_TRUE(job.SetPaperSize(c.paper));
            TwoLines lines(job);
            ASSERT_EQ(job.StartPrinting(lines), 0);
            EXPECT_EQ(lines.Codes(), 0);
            EXPECT_GT(job.EndPrinting(), 0);
        }
        const auto received = Cups().WaitForJob("lab", HangBound);
        ASSERT_TRUE(received) << Cups().LogTail();
        const auto text = PdfText(*received);
        ASSERT_TRUE(text);
        const auto header = text->find("Test results:");
        const auto patient = text->find("Patient ID: Bella");
        ASSERT_NE(header, std::string::npos) << *text;
        ASSERT_NE(patient, std::string::npos) << *text;
        // The header must come before the patient line in the extracted text.
        EXPECT_LT(header, patient);
        const auto info = PdfInfo(*received);
        ASSERT_TRUE(info);
        ASSERT_EQ(info->pageSizes.size(), 1u);
        // The 1-point tolerance takes in rounding, such as A4's 595.28 being read as 595.
        EXPECT_NEAR(info->pageSizes[0].width, c.width, 1.0);
        EXPECT_NEAR(info->pageSizes[0].height, c.height, 1.0);
    }
}

TEST_F(PrivatePrintCups, ThePaperOfAJobBecomesThePrintersDefaultForTheNextJobs)
{
    struct Case
    {
        WORD paper;
        double height;
    };
    for (const Case& c : {Case{DMPAPER_LETTER, 792}, Case{DMPAPER_A4, 842}})
    {
        SCOPED_TRACE(c.paper);
        // true runs first, so the job with no paper of its own must still come out at the height
        // the previous job set.
        for (const bool setsPaper : {true, false})
        {
            {
                CPrivatePrint job;
                ASSERT_EQ(job.SelectPrinter("lab"), 0);
                if (setsPaper)
                {
                    ASSERT_TRUE(job.SetPaperSize(c.paper));
                }
                TwoLines lines(job);
                ASSERT_EQ(job.StartPrinting(lines), 0);
                EXPECT_GT(job.EndPrinting(), 0);
            }
            const auto received = Cups().WaitForJob("lab", HangBound);
            ASSERT_TRUE(received) << Cups().LogTail();
            const auto info = PdfInfo(*received);
            ASSERT_TRUE(info);
            ASSERT_EQ(info->pageSizes.size(), 1u);
            EXPECT_NEAR(info->pageSizes[0].height, c.height, 1.0) << (setsPaper ? "the job" : "the next job");
        }
    }
}

TEST_F(PrivatePrintCups, UnknownPrinterGivesCodeNineAndNoJob)
{
    {
        CPrivatePrint job;
        EXPECT_EQ(job.SelectPrinter("no-such-printer"), 9);
        TwoLines lines(job);
        // Nothing can start on a printer that was never opened.
        EXPECT_EQ(job.StartPrinting(lines), 14);
    }
    // Zero jobs in any state shows that nothing was submitted, not only that nothing is pending.
    EXPECT_EQ(JobsOnServer(), 0);
    EXPECT_FALSE(Cups().WaitForJob("lab", std::chrono::milliseconds(500)));
}
} // namespace
