// The blood-typing certificate: where its parts go on the page for a given printable size, and a
// certificate printed to a PDF file and read back, words by their boxes and the marker by its
// black pixels.
#include "print/BloodTypeCertificate.h"

#include "foundation/Collections.h"
#include "foundation/InstrumentIdentity.h"
#include "foundation/SettingsCatalogue.h"
#include "platform/Printing.h"

#include "tests/tools/PdfWords.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/WidgetInput.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Layout = CBloodTypeCertificateLayout;

// Device units of the 600 dpi printer context in PDF points.
constexpr double PointsPerUnit = 72.0 / 600.0;
// A PDF file's page is printable to its edges: A4 at 600 dpi.
constexpr int PageWidth = 4961;
constexpr int PageHeight = 7016;

Layout PageLayout(std::size_t rows, std::size_t addressLines, int resultClass)
{
    return ComputeBloodTypeCertificateLayout(0, PageWidth, PageHeight, rows, addressLines, resultClass);
}

CBloodTypeCertificateData Certificate(int resultClass, const std::string& marker,
                                      std::vector<std::string> addressLines)
{
    return CBloodTypeCertificateData(resultClass, marker,
                                     {{"Patient ID:", marker},
                                      {"Test date:", "03/05/2024 07:08 AM"},
                                      {"Owner:", "Anna Berg"},
                                      {"Age:", "7"},
                                      {"Breed:", "Collie"},
                                      {"Gender:", "Female"}},
                                     std::move(addressLines), "Lab printer", 0, 0);
}
} // namespace

TEST(BloodTypeCertificateLayout, FormPositionsOnAnA4Width)
{
    const int height = 6600;
    for (const auto& [resultClass, left, right] : {std::tuple{0, 1636, 2306}, {1, 909, 1579}, {2, 182, 852}})
    {
        SCOPED_TRACE(resultClass);
        const Layout layout = ComputeBloodTypeCertificateLayout(0, 4800, height, 2, 3, resultClass);
        // Each position adds its fractions first; truncating each fraction would lose a unit here.
        EXPECT_EQ(layout.labelX, 320);
        EXPECT_EQ(layout.middle, 2171);
        EXPECT_EQ(layout.valueX, 937);
        EXPECT_EQ(layout.addressBlock.left, 2720);
        EXPECT_EQ(layout.addressBlock.right, 4388);
        EXPECT_EQ(layout.marker.left, left);
        EXPECT_EQ(layout.marker.right, right);
        // The rows 40 mm down and 35 mm high, the marker 128 mm down and 5 mm high, of 297.
        EXPECT_EQ(layout.topY, 888);
        EXPECT_EQ(layout.bottomY, 888 + 777);
        EXPECT_EQ(layout.addressBlock.top, layout.topY);
        EXPECT_EQ(layout.addressBlock.bottom, layout.bottomY);
        EXPECT_EQ(layout.marker.top, 2844);
        EXPECT_EQ(layout.marker.bottom, 2955);
        // The triangle stands on the marker, a third of its height each way.
        const LONG cx = (left + right) / 2;
        EXPECT_EQ(layout.triangle[0].x, cx);
        EXPECT_EQ(layout.triangle[0].y, 2844 - 37);
        EXPECT_EQ(layout.triangle[1].x, cx - 37);
        EXPECT_EQ(layout.triangle[2].x, cx + 37);
        EXPECT_EQ(layout.triangle[1].y, 2844);
        EXPECT_EQ(layout.triangle[2].y, 2844);
    }
}

TEST(BloodTypeCertificateLayout, RowsShareTheAreaOnlyBeyondSevenAndAddressesSpillIntoColumns)
{
    struct Case
    {
        int screenType;
        std::size_t rows;
        int divisor;
    };
    for (const Case& c : {Case{0, 0, 7}, Case{0, 6, 7}, Case{0, 7, 7}, Case{0, 8, 8}, Case{0, 10, 10},
                          Case{2, 8, 8}, Case{1, 7, 8}, Case{1, 9, 9}})
    {
        SCOPED_TRACE(testing::Message() << "screen " << c.screenType << " rows " << c.rows);
        const Layout layout = ComputeBloodTypeCertificateLayout(c.screenType, 4800, 6600, c.rows, 0, 0);
        EXPECT_EQ(layout.rowHeight, (layout.bottomY - layout.topY) / c.divisor);
        ASSERT_EQ(layout.rows.size(), c.rows);
        for (std::size_t row = 0; row < c.rows; ++row)
        {
            EXPECT_EQ(layout.rows[row].x, layout.labelX);
            EXPECT_EQ(layout.rows[row].y, layout.topY + LONG(row) * layout.rowHeight);
        }
    }

    // Seven lines a column: nine lines make a second column for the last two, level with the first.
    const Layout layout = ComputeBloodTypeCertificateLayout(0, 4800, 6600, 2, 9, 0);
    const RECT& block = layout.addressBlock;
    EXPECT_EQ(layout.addressLineHeight, RectHeight(block) / 7);
    EXPECT_EQ(layout.addressColumnWidth, RectWidth(block) / 2);
    ASSERT_EQ(layout.addressLines.size(), 9u);
    for (LONG line = 0; line < 9; ++line)
    {
        SCOPED_TRACE(line);
        const LONG column = line / 7;
        EXPECT_EQ(layout.addressLines[line].x, block.left - 120 + column * layout.addressColumnWidth);
        EXPECT_EQ(layout.addressLines[line].y, block.top - 90 + (line % 7) * layout.addressLineHeight);
    }
    // Seven lines stay in one column over the whole width.
    EXPECT_EQ(ComputeBloodTypeCertificateLayout(0, 4800, 6600, 2, 7, 0).addressColumnWidth, RectWidth(block));
    EXPECT_EQ(ComputeBloodTypeCertificateLayout(0, 4800, 6600, 2, 0, 0).addressColumnWidth, 0);
    // The other screen type has eight lines a column.
    EXPECT_EQ(ComputeBloodTypeCertificateLayout(1, 4800, 6600, 2, 9, 0).addressLines[8].y,
              ComputeBloodTypeCertificateLayout(1, 4800, 6600, 2, 9, 0).addressLines[0].y);
}

class BloodTypeCertificatePrint : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        ASSERT_TRUE(EnsureGuiApplication());
    }

    std::string PdfPath() const { return (m_folder / "certificate.pdf").string(); }

    // The page as a grey image, by default at 60 dpi: one pixel is ten device units.
    QImage Rendered(int dpi = 60) const
    {
        const std::string base = (m_folder / "page").string();
        Shell("pdftoppm -r " + std::to_string(dpi) + " -gray -png -singlefile '" + PdfPath() + "' '" + base +
              "'");
        return QImage(QString::fromStdString(base + ".png"));
    }
};

TEST_F(BloodTypeCertificatePrint, RowsAddressAndMarkerLandWhereTheFormExpectsThem)
{
    for (const int resultClass : {0, 1, 2})
    {
        SCOPED_TRACE(resultClass);
        std::vector<std::string> address = {
            "Dr Vet",      "Clinic",         "Main St 1",     "Town N1",   "Phone number: 555 0100",
            "Email: mail", "Web: w.example", "Fax: 555 0101", "Ninth line"};
        ASSERT_TRUE(PrintBloodTypeCertificate(Certificate(resultClass, "Rex", address), PdfPath().c_str()));
        const std::vector<PdfWord> words = PdfWords(PdfPath());
        const Layout layout = PageLayout(6, address.size(), resultClass);

        // Labels in one column, values in another, each value level with its label.
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"Patient", "Rex"}, {"Test", "03/05/2024"}, {"Owner:", "Anna"},
            {"Age:", "7"},      {"Breed:", "Collie"},   {"Gender:", "Female"}};
        for (std::size_t row = 0; row < rows.size(); ++row)
        {
            SCOPED_TRACE(rows[row].first);
            const PdfWord* label = FindPdfWord(words, rows[row].first);
            ASSERT_NE(label, nullptr);
            // The patient ID is also the marker's text, further down.
            const PdfWord* value = FindPdfWord(words, rows[row].second);
            if (value != nullptr && value->yMin > label->yMax)
                value = FindPdfWord(words, rows[row].second, value);
            ASSERT_NE(value, nullptr);
            EXPECT_NEAR(label->xMin, layout.labelX * PointsPerUnit, 1);
            EXPECT_NEAR(label->yMin, layout.rows[row].y * PointsPerUnit, 1.5);
            EXPECT_NEAR(value->xMin, layout.valueX * PointsPerUnit, 1);
            EXPECT_NEAR(value->yMin, label->yMin, 0.5);
        }
        // Seven rows' room for six rows.
        EXPECT_EQ(layout.rowHeight, (layout.bottomY - layout.topY) / 7);

        // The address in the right half, seven lines down, then a second column level with the first.
        // The phone line is wider than its half of the block: it takes two lines of its column, and
        // the lines after it move down by one.
        const PdfWord* doctor = FindPdfWord(words, "Dr");
        const PdfWord* phone = FindPdfWord(words, "Phone");
        const PdfWord* web = FindPdfWord(words, "Web:");
        const PdfWord* fax = FindPdfWord(words, "Fax:");
        const PdfWord* ninth = FindPdfWord(words, "Ninth");
        ASSERT_TRUE(doctor && phone && web && fax && ninth);
        const std::vector<PdfWord> phoneLines = FindPdfText(words, "Phone number: 555 0100");
        ASSERT_FALSE(phoneLines.empty());
        EXPECT_NEAR(phoneLines.back().yMin - phone->yMin, layout.addressLineHeight * PointsPerUnit, 0.5);
        for (const PdfWord& word : phoneLines)
            EXPECT_LT(word.xMax, fax->xMin) << word.text;
        EXPECT_NEAR(doctor->xMin, (layout.addressBlock.left - 120) * PointsPerUnit, 1);
        EXPECT_NEAR(doctor->yMin, (layout.addressBlock.top - 90) * PointsPerUnit, 1.5);
        EXPECT_NEAR(web->xMin, doctor->xMin, 0.5);
        EXPECT_NEAR(web->yMin - doctor->yMin, 7 * layout.addressLineHeight * PointsPerUnit, 0.5);
        EXPECT_NEAR(fax->yMin, doctor->yMin, 0.5);
        EXPECT_NEAR(fax->xMin - doctor->xMin, layout.addressColumnWidth * PointsPerUnit, 0.5);
        EXPECT_NEAR(ninth->xMin, fax->xMin, 0.5);

        // The marker text sits in the marker of its class.
        const PdfWord* marker = FindPdfWord(words, "Rex");
        ASSERT_NE(marker, nullptr);
        if (marker->yMin < layout.bottomY * PointsPerUnit)
            marker = FindPdfWord(words, "Rex", marker);
        ASSERT_NE(marker, nullptr);
        const double markerLeft = layout.marker.left * PointsPerUnit;
        const double markerRight = layout.marker.right * PointsPerUnit;
        EXPECT_GT(marker->xMin, markerLeft);
        EXPECT_LT(marker->xMax, markerRight);
        EXPECT_NEAR((marker->xMin + marker->xMax) / 2, (markerLeft + markerRight) / 2, 1);
        EXPECT_NEAR((marker->yMin + marker->yMax) / 2,
                    (layout.marker.top + layout.marker.bottom) / 2 * PointsPerUnit, 1.5);
    }
}

TEST_F(BloodTypeCertificatePrint, AnEmptyMarkerTextStillDrawsTheBlackMarkerAndTriangle)
{
    ASSERT_TRUE(PrintBloodTypeCertificate(Certificate(1, "", {"Clinic"}), PdfPath().c_str()));
    const QImage page = Rendered();
    ASSERT_FALSE(page.isNull());
    const Layout layout = PageLayout(6, 1, 1);
    const auto grey = [&](double x, double y) { return qGray(page.pixel(int(x / 10), int(y / 10))); };
    const RECT& marker = layout.marker;
    const double cx = (marker.left + marker.right) / 2.0;
    const double third = RectHeight(marker) / 3.0;
    EXPECT_LT(grey(cx, (marker.top + marker.bottom) / 2.0), 60);
    EXPECT_LT(grey(marker.left + 30, marker.bottom - 30), 60);
    EXPECT_LT(grey(cx, marker.top - third / 3), 60);
    // Paper beside the marker, beside the triangle and above its apex.
    EXPECT_GT(grey(marker.left - 60, (marker.top + marker.bottom) / 2.0), 200);
    EXPECT_GT(grey(cx + third + 40, marker.top - 20), 200);
    EXPECT_GT(grey(cx, marker.top - third - 40), 200);
    // The other classes' places stay empty.
    for (const int other : {0, 2})
    {
        const RECT& place = PageLayout(6, 1, other).marker;
        EXPECT_GT(grey((place.left + place.right) / 2.0, (place.top + place.bottom) / 2.0), 200) << other;
    }
}

// Texts too long for their column go on over further lines inside it, and what follows in that
// column moves down: the owner beside its label and clear of the address, a long label clear of
// its value, the patient ID in its row, and a clinic line in the address column. Every word is
// printed and nothing is printed over.
TEST_F(BloodTypeCertificatePrint, LongTextsGoOnOverFurtherLinesInsideTheirColumns)
{
    // One word, as patient IDs are: it is cut where the line ends.
    const std::string patient = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWX";
    const std::string owner = NumberedWords("Owner", 60);
    const std::string label = NumberedWords("Label", 24) + ":";
    const std::string clinic = NumberedWords("Clinic", 80);
    const CBloodTypeCertificateData data(1, patient,
                                         {{"Patient ID:", patient},
                                          {"Test date:", "03/05/2024 07:08 AM"},
                                          {"Owner:", owner},
                                          {label, "7"},
                                          {"Breed:", "Collie"},
                                          {"Gender:", "Female"}},
                                         {"Dr Vet", clinic, "Main St 1", "Town N1"}, "Lab printer", 0, 0);
    ASSERT_TRUE(PrintBloodTypeCertificate(data, PdfPath().c_str()));
    const std::vector<PdfWord> words = PdfWords(PdfPath());
    const Layout layout = PageLayout(6, 4, 1);
    const auto points = [](double units) { return units * PointsPerUnit; };

    // The rows and the address above the marker.
    std::vector<PdfWord> form;
    for (const PdfWord& word : words)
        if (word.yMin < points(layout.marker.top))
            form.push_back(word);

    for (const auto& [one, other] : OverlappingPdfWords(words))
        ADD_FAILURE() << "\"" << one.text << "\" and \"" << other.text << "\" overlap";

    struct Column
    {
        const char* what;
        std::string text;
        double left; // device units
        double right;
    };
    const double addressLeft = layout.addressBlock.left - 120;
    for (const Column& column :
         {Column{"patient ID", patient, double(layout.valueX), double(layout.middle)},
          Column{"owner", owner, double(layout.valueX), double(layout.middle)},
          Column{"label", label, double(layout.labelX), double(layout.valueX)},
          Column{"clinic", clinic, addressLeft, addressLeft + layout.addressColumnWidth}})
    {
        SCOPED_TRACE(column.what);
        const std::vector<PdfWord> found = FindPdfText(form, column.text);
        ASSERT_FALSE(found.empty()) << "not every word of \"" << column.text << "\" is printed";
        EXPECT_GT(found.back().yMin, found.front().yMax) << "on one line";
        for (const PdfWord& word : found)
        {
            EXPECT_GE(word.xMin, points(column.left) - 1) << word.text;
            EXPECT_LE(word.xMax, points(column.right) + 1) << word.text;
        }
    }
}

// A patient ID too wide for the marker: the marker keeps its size on the form's scale (the scale's
// words lie below it), and its one line shows the start of the ID and the mark where it is cut.
TEST_F(BloodTypeCertificatePrint, AnIdTooWideForTheMarkerIsCutAndTheMarkerKeepsItsSize)
{
    struct Case
    {
        const char* what;
        std::string id;
    };
    const Case cases[] = {
        {"one word", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOP"},
        {"words", "Rex vom Schwarzwald Kennel Nord 2024 Wurf B Nr 0815"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PrintBloodTypeCertificate(Certificate(1, c.id, {"Dr Vet"}), PdfPath().c_str()));
        const Layout layout = PageLayout(6, 1, 1);
        const auto points = [](double units) { return units * PointsPerUnit; };
        // Everything from just above the marker down: the rows end well above it.
        std::vector<PdfWord> marker;
        for (const PdfWord& word : PdfWords(PdfPath()))
            if (word.yMin > points(layout.marker.top - 100))
                marker.push_back(word);
        ASSERT_FALSE(marker.empty()) << "no marker text";

        // One line inside the marker, centred in it.
        std::string shown;
        for (const PdfWord& word : marker)
        {
            shown += word.text;
            EXPECT_GT(word.xMin, points(layout.marker.left)) << word.text;
            EXPECT_LT(word.xMax, points(layout.marker.right)) << word.text;
            EXPECT_NEAR((word.yMin + word.yMax) / 2, points(layout.marker.top + layout.marker.bottom) / 2,
                        1.5)
                << word.text;
        }
        // The start of the ID, then the mark.
        std::string id = c.id;
        id.erase(std::remove(id.begin(), id.end(), ' '), id.end());
        ASSERT_GT(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...") << shown;
        const std::string start = shown.substr(0, shown.size() - 3);
        EXPECT_GE(start.size(), 8u) << shown;
        EXPECT_LT(start.size(), id.size()) << shown;
        EXPECT_EQ(id.compare(0, start.size(), start), 0) << shown;

        // Black to the marker's bottom edge, paper below it (a pixel is two device units).
        const QImage page = Rendered(300);
        ASSERT_FALSE(page.isNull());
        SaveShot(page.copy(QRect(0, (layout.marker.top - 400) / 2, page.width(), 800 / 2)),
                 std::string("certificate-marker-long-id-") + c.what);
        const auto grey = [&](double x, double y) { return qGray(page.pixel(int(x / 2), int(y / 2))); };
        for (const LONG x : {layout.marker.left + 6, layout.marker.right - 8})
        {
            EXPECT_LT(grey(x, layout.marker.bottom - 8), 60) << x;
            for (const LONG below : {8, 60, 200, 400})
                EXPECT_GT(grey(x, layout.marker.bottom + below), 200) << x << ", " << below << " below";
        }
    }
}

// A field from an analyzer is cut to what a printed field holds, in its row and in the marker:
// a hundred thousand letters draw no thousands of lines past the page. (What falls off the page
// is not in the page's text, so the drawing shows in the size of the file.)
TEST_F(BloodTypeCertificatePrint, AFieldLongerThanAPrintoutHoldsIsCut)
{
    std::string patient;
    while (patient.size() < 100000)
        patient += "QWERTYUIOP";
    const CBloodTypeCertificateData data(1, patient, {{"Patient ID:", patient}, {"Breed:", "Collie"}},
                                         {"Dr Vet"}, "Lab printer", 0, 0);
    ASSERT_TRUE(PrintBloodTypeCertificate(data, PdfPath().c_str()));
    EXPECT_NE(FindPdfWord(PdfWords(PdfPath()), "Vet"), nullptr);
    // About 14 KB with the cut; the whole field made 90 KB.
    EXPECT_LT(std::filesystem::file_size(PdfPath()), 40000u);
}

// Certificates print on threads of their own, and every print shares the certificate's fonts.
TEST_F(BloodTypeCertificatePrint, CertificatesPrintOnSeveralThreadsAtOnce)
{
    std::vector<std::string> files;
    for (int n = 0; n < 3; ++n)
        files.push_back((m_folder / ("certificate" + std::to_string(n) + ".pdf")).string());
    std::vector<std::thread> threads;
    std::atomic<int> printed{0};
    for (int n = 0; n < 3; ++n)
        threads.emplace_back(
            [&, n]
            {
                if (PrintBloodTypeCertificate(Certificate(n, "P" + std::to_string(n), {"Clinic"}),
                                              files[n].c_str()))
                    ++printed;
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(printed, 3);
    for (int n = 0; n < 3; ++n)
    {
        const std::vector<PdfWord> words = PdfWords(files[n]);
        int markers = 0;
        for (const PdfWord& word : words)
            markers += word.text == "P" + std::to_string(n) ? 1 : 0;
        // In the patient row and in the marker.
        EXPECT_EQ(markers, 2) << files[n];
        EXPECT_NE(FindPdfWord(words, "Gender:"), nullptr);
    }
}

TEST_F(BloodTypeCertificatePrint, WithoutPrinterOrLayoutItGoesToThePrinterModelAndSaysSo)
{
    RecordingLogSink sink;
    // The log names the patient as any identifier, cut short.
    const std::string patient = "Rex " + std::string(60, 'x');
    CBloodTypeCertificateData data = Certificate(0, patient, {"Clinic"});
    data.printerName = "";
    // The model's printer is no queue here: nothing is printed, and the log names the model's printer.
    EXPECT_FALSE(PrintBloodTypeCertificate(data));
    bool named = false;
    for (const RecordingLogSink::Entry& entry : sink.Entries())
        named = named || entry.text == "Certificate of patient \"Rex " + std::string(36, 'x') +
                                           "...\" (64 characters): no printer selected, printing on the "
                                           "model's printer \"" +
                                           GetPrinterModelNames()[PrinterSelectSetting.Get()] + "\"";
    EXPECT_TRUE(named);

    // A layout of none also goes to the model's printer, here into the file.
    data.printerName = "Lab printer";
    data.layout = 2;
    EXPECT_TRUE(PrintBloodTypeCertificate(data, PdfPath().c_str()));
    EXPECT_TRUE(std::filesystem::exists(PdfPath()));
}
