// The print-test scheduler itself: a document sent through the CUPS API must reach the queue's
// device byte for byte and read back with its text and page sizes, or no print test can be trusted.
#include "tests/tools/CupsFixture.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// One page of the hand-made PDF: width and height in points become its MediaBox, and text goes
// unescaped into a PDF string literal, so it must not contain parentheses or backslashes.
struct Page
{
    int width;
    int height;
    std::string text;
};

// A small PDF written by hand, one line of Helvetica per page, so the test does not depend on
// the code that will later draw our reports.
std::string MakePdf(const std::vector<Page>& pages)
{
    // Objects are numbered from 1 in push order: catalog 1, page tree 2, font 3, then page i as 4
    // + 2i and its content as 5 + 2i; two pages give kids 4 and 6 with contents 5 and 7.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        const Page& page = pages[i];
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) + " " +
                          std::to_string(page.height) +
                          "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * i) +
                          " 0 R >>");
        // The line starts 50 points from the left and 80 below the top edge, e.g. at 762 on an
        // 842-high page.
        const std::string content =
            "BT /F1 14 Tf 50 " + std::to_string(page.height - 80) + " Td (" + page.text + ") Tj ET";
        // Length counts only the content bytes, not the newlines around them.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }

    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        // Taken before appending, so each offset points at that object's "N 0 obj" line, as the
        // cross-reference table needs.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // One more entry than objects: entry 0 is the head of the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets)
    {
        // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, the n flag
        // and a space-newline; the buffer leaves room for the terminator.
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    // startxref gives the byte offset of the xref keyword recorded above.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

class CupsFixture : public PrivateCupsTest
{
protected:
    // Prints through the CUPS API as the program does; the job id, 0 when refused.
    int Print(const std::string& queue, const std::string& pdf, const std::string& name)
    {
        const std::string path = (Cups().Folder() / (name + ".pdf")).string();
        std::ofstream(path, std::ios::binary) << pdf;
        // No job options are passed.
        return cupsPrintFile(queue.c_str(), path.c_str(), name.c_str(), 0, nullptr);
    }
};

TEST_F(CupsFixture, PrintedPdfReachesTheDeviceUnchangedAndReadsBack)
{
    ASSERT_TRUE(Cups().AddQueue("lab")) << Cups().Error();
    const std::string pdf =
        MakePdf({{595, 842, "Hematology report for Bella"}, {792, 612, "Chemistry page two"}});

    ASSERT_GT(Print("lab", pdf, "report"), 0) << cupsLastErrorString() << "\n" << Cups().LogTail();
    const auto received = Cups().WaitForJob("lab");
    ASSERT_TRUE(received) << Cups().LogTail();
    // Byte for byte: the device must receive exactly what was printed.
    EXPECT_EQ(*received, pdf);

    const auto text = PdfText(*received);
    ASSERT_TRUE(text);
    const auto first = text->find("Hematology report for Bella");
    const auto second = text->find("Chemistry page two");
    ASSERT_NE(first, std::string::npos) << *text;
    ASSERT_NE(second, std::string::npos) << *text;
    // Page breaks in the extracted text show as form feeds, so one must follow the first page's
    // text.
    EXPECT_NE(text->find('\f', first), std::string::npos) << "pages run together";
    EXPECT_LT(first, second);

    const auto info = PdfInfo(*received);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 2);
    ASSERT_EQ(info->pageSizes.size(), 2u);
    EXPECT_DOUBLE_EQ(info->pageSizes[0].width, 595);
    EXPECT_DOUBLE_EQ(info->pageSizes[0].height, 842);
    EXPECT_DOUBLE_EQ(info->pageSizes[1].width, 792);
    EXPECT_DOUBLE_EQ(info->pageSizes[1].height, 612);
}

// Jobs keep their order per queue and never land on another queue's device.
TEST_F(CupsFixture, EachQueueFeedsOnlyItsOwnDevice)
{
    ASSERT_TRUE(Cups().AddQueue("front")) << Cups().Error();
    ASSERT_TRUE(Cups().AddQueue("back")) << Cups().Error();
    // Separate ports give each queue its own device to read from.
    ASSERT_NE(Cups().QueuePort("front"), Cups().QueuePort("back"));

    const std::string one = MakePdf({{595, 842, "front first"}});
    const std::string two = MakePdf({{595, 842, "back only"}});
    const std::string three = MakePdf({{595, 842, "front second"}});
    ASSERT_GT(Print("front", one, "one"), 0) << cupsLastErrorString();
    ASSERT_GT(Print("back", two, "two"), 0) << cupsLastErrorString();
    ASSERT_GT(Print("front", three, "three"), 0) << cupsLastErrorString();

    // Each queue is read on its own; order is checked only within "front".
    EXPECT_EQ(Cups().WaitForJob("back"), two) << Cups().LogTail();
    EXPECT_EQ(Cups().WaitForJob("front"), one) << Cups().LogTail();
    EXPECT_EQ(Cups().WaitForJob("front"), three) << Cups().LogTail();
}

TEST_F(CupsFixture, UnknownQueueIsRefused)
{
    ASSERT_TRUE(Cups().AddQueue("lab")) << Cups().Error();
    EXPECT_EQ(Print("no-such-queue", MakePdf({{595, 842, "lost"}}), "lost"), 0);
    // libcups reports the missing destination in its own words, not always as not-found.
    EXPECT_NE(cupsLastError(), IPP_STATUS_OK);
    cups_job_t* jobs = nullptr;
    // A refused print must leave no job at all, finished ones included.
    EXPECT_EQ(cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL), 0);
    cupsFreeJobs(0, jobs);
    // A name with a space and a slash is not accepted as a queue.
    EXPECT_FALSE(Cups().AddQueue("bad name/with slash"));
}

TEST(PdfReadBack, BytesThatAreNoPdfGiveNothing)
{
    // Skips with the scheduler's own reason when it cannot run.
    if (!PrivateCups::Unavailable().empty())
        GTEST_SKIP() << PrivateCups::Unavailable();
    EXPECT_FALSE(PdfInfo("this is plain text, not a document"));
    EXPECT_FALSE(PdfText(""));
    const std::string pdf = MakePdf({{612, 792, "Letter"}});
    // A third of a valid document lacks its cross-reference table and trailer, so it must be
    // rejected too.
    EXPECT_FALSE(PdfInfo(pdf.substr(0, pdf.size() / 3)));
}
} // namespace
