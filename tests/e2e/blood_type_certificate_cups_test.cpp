// A blood-typing certificate printed on the queue its data names reaches that printer's device
// through the scheduler as one A4 page: the rows with their values, the clinic's address and the
// marker text inside the column of the result's class.
#include "print/BloodTypeCertificate.h"

#include "platform/Printing.h"

#include "tests/tools/CupsFixture.h"
#include "tests/tools/PdfWords.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class BloodTypeCertificateCups : public PrivateCupsLabTest
{
protected:
    // The job's words, read from a copy of its bytes.
    std::vector<PdfWord> WordsOf(const std::string& pdf)
    {
        const std::filesystem::path path = Cups().Folder() / "certificate.pdf";
        std::ofstream(path, std::ios::binary) << pdf;
        return PdfWords(path.string());
    }
};

TEST_F(BloodTypeCertificateCups, TheQueueReceivesTheRowsTheAddressAndTheMarker)
{
    const CBloodTypeCertificateData data(
        0, "Rex",
        {{"Patient ID:", "Rex"},
         {"Test date:", "03/05/2024 07:08 AM"},
         {"Owner:", "Anna Berg"},
         {"Age:", "7"},
         {"Breed:", "Collie"},
         {"Gender:", "Female neutered"}},
        {"Dr Vet", "Clinic", "Main St 1", "Town N1", "Phone number: 555 0100"}, "lab", 0, 0);
    ASSERT_TRUE(PrintBloodTypeCertificate(data));
    const auto received = Cups().WaitForJob("lab", HangBound);
    ASSERT_TRUE(received) << Cups().LogTail();

    const auto info = PdfInfo(*received);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->pages, 1);
    ASSERT_EQ(info->pageSizes.size(), 1u);
    EXPECT_NEAR(info->pageSizes[0].width, 595, 1);
    EXPECT_NEAR(info->pageSizes[0].height, 842, 1);

    const auto text = PdfText(*received);
    ASSERT_TRUE(text);
    const std::vector<std::string> lines = SqueezedLines(*text);
    for (const std::string expected :
         {"Patient ID: Rex", "Test date: 03/05/2024 07:08 AM", "Owner: Anna Berg", "Age: 7", "Breed: Collie",
          "Gender: Female neutered", "Dr Vet", "Clinic", "Main St 1", "Town N1", "Phone number: 555 0100"})
    {
        bool found = false;
        for (const std::string& line : lines)
            found = found || line.find(expected) != std::string::npos;
        EXPECT_TRUE(found) << expected << " in\n" << *text;
    }

    // The marker text is the only word below the rows, in the rightmost of the three markers (class
    // 0). The printer's printable area decides the page width W: the first address line stands at
    // W/2 - 120 units right of the labels, which stand 14/210 W into the area.
    const std::vector<PdfWord> words = WordsOf(*received);
    const PdfWord* label = FindPdfWord(words, "Patient");
    const PdfWord* gender = FindPdfWord(words, "Gender:");
    const PdfWord* doctor = FindPdfWord(words, "Dr");
    ASSERT_TRUE(label && gender && doctor);
    std::vector<const PdfWord*> below;
    for (const PdfWord& word : words)
        if (word.yMin > gender->yMax + 20)
            below.push_back(&word);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0]->text, "Rex");
    const double width = 2 * (doctor->xMin - label->xMin + 120 * 72.0 / 600);
    const double origin = label->xMin - 14.0 / 210 * width;
    // Class 0 spans 71.6 to 100.9 of 210.
    const double centre = (below[0]->xMin + below[0]->xMax) / 2 - origin;
    EXPECT_NEAR(centre, (71.6 + 100.9) / 2 / 210 * width, 2);
    EXPECT_GT(below[0]->xMin - origin, 71.6 / 210 * width);
    EXPECT_LT(below[0]->xMax - origin, 100.9 / 210 * width);
}

// On the printer's own printable area, too, long texts go on over further lines: every word
// reaches the paper and nothing is printed over; the marker shows the ID's start.
TEST_F(BloodTypeCertificateCups, LongTextsReachThePaperWholeAndApart)
{
    const std::string patient = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWX";
    const std::string owner = NumberedWords("Owner", 60);
    const std::string clinic = NumberedWords("Clinic", 80);
    const CBloodTypeCertificateData data(
        2, patient,
        {{"Patient ID:", patient}, {"Test date:", "03/05/2024 07:08 AM"}, {"Owner:", owner}, {"Age:", "7"}},
        {"Dr Vet", clinic, "Main St 1", "Town N1"}, "lab", 0, 0);
    ASSERT_TRUE(PrintBloodTypeCertificate(data));
    const auto received = Cups().WaitForJob("lab", HangBound);
    ASSERT_TRUE(received) << Cups().LogTail();
    const auto info = PdfInfo(*received);
    ASSERT_TRUE(info && info->pageSizes.size() == 1u);

    const std::vector<PdfWord> words = WordsOf(*received);
    for (const auto& [one, other] : OverlappingPdfWords(words))
        ADD_FAILURE() << "\"" << one.text << "\" and \"" << other.text << "\" overlap";
    for (const PdfWord& word : words)
    {
        EXPECT_GE(word.xMin, 0) << word.text;
        EXPECT_LE(word.xMax, info->pageSizes[0].width) << word.text;
    }
    for (const std::string& text : {patient, owner, clinic})
    {
        const std::vector<PdfWord> found = FindPdfText(words, text);
        ASSERT_FALSE(found.empty()) << "not every word of \"" << text << "\" is printed";
        EXPECT_GT(found.back().yMin, found.front().yMax) << text << " on one line";
    }
    // The start of the patient ID again in the marker, below the rows, cut to the marker's width.
    const PdfWord* age = FindPdfWord(words, "Age:");
    ASSERT_NE(age, nullptr);
    std::vector<PdfWord> below;
    std::copy_if(words.begin(), words.end(), std::back_inserter(below),
                 [&](const PdfWord& word) { return word.yMin > age->yMax + 20; });
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].text, patient.substr(0, below[0].text.size() - 3) + "...");
}
} // namespace
