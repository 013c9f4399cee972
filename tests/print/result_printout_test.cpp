// Received results handed to the print queue as History hands them, printed to PDF files and read
// back: the lines and their order, fonts, indents and paper of both layouts, the clinic's address
// lines, the range texts, the rows chosen, and what is not printed.
#include "print/ResultPrintout.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Printing.h"
#include "print/PrintQueue.h"
#include "results/TestTypeInfo.h"
#include "texts/TextTables.h"

#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/PdfWords.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The History lists as the printout sees them.
class FakeLists : public CResultPrintoutLookup
{
public:
    const CZelLisExportDataEntry* GetResultEntry(int row) override
    {
        if (row < 0 || row >= static_cast<int>(results.size()))
            return nullptr;
        return results[row];
    }
    const CZelLisExportInstrumentEntry* FindInstrumentEntry(std::uint32_t connectionId) override
    {
        ++lookups;
        for (const CZelLisExportInstrumentEntry* instrument : instruments)
        {
            if (instrument->GetConnectionId() == connectionId)
                return instrument;
        }
        return nullptr;
    }

    std::vector<const CZelLisExportDataEntry*> results;
    std::vector<const CZelLisExportInstrumentEntry*> instruments;
    int lookups = 0;
};

// The print queue with its journal in a folder of the test, its rounds driven on the test's thread.
// A result it prints goes to the PDF file in place of the printer chosen, in the layout chosen, as
// the queue prints it on that printer; without a file, to the printer.
class CPdfPrintQueue : public CPrintQueue
{
public:
    CPdfPrintQueue(const std::filesystem::path& folder, std::string pdf)
        : CPrintQueue(folder / "print-journal", folder / "waiting-printouts"), m_pdf(std::move(pdf))
    {
        Open();
    }
    ~CPdfPrintQueue() override { Shutdown(); }

    // Hands over copies of the rows' printouts, as History's Print selected does, and prints them;
    // how many were handed over.
    int PrintRows(CResultPrintoutLookup& lists, const std::vector<int>& rows)
    {
        const std::vector<CResultPrintInputs> printouts = GatherResultRows(lists, rows);
        for (const CResultPrintInputs& inputs : printouts)
            Add(inputs);
        Step();
        return int(printouts.size());
    }
    // How many the print system took.
    int Printed() const { return m_printed; }

protected:
    bool Print(const CPrintout& printout, const std::string& printer, std::string& reason) override
    {
        bool printed = false;
        if (m_pdf.empty())
            printed = CPrintQueue::Print(printout, printer, reason);
        else
            printed = PrintResultOn(*printout.Result(), printer,
                                    int(CSingleton<CScribentMasterData>::Instance()->GetPrinterLayout()),
                                    m_pdf.c_str());
        if (printed)
            ++m_printed;
        return printed;
    }

private:
    const std::string m_pdf;
    int m_printed = 0;
};

class ResultPrintoutTest : public TempProfileTest
{
protected:
    void SetUp() override
    {
        TempProfileTest::SetUp();
        ASSERT_TRUE(EnsureGuiApplication());
        m_store = std::make_unique<CSettingsRegistry>();
        m_data = CSingleton<CScribentMasterData>::Instance();
        ASSERT_NE(m_data, nullptr);
        m_data->SetSelectedPrinter("Lab printer");
        m_data->SetPrinterLayout(LAYOUT_A4);
    }

    void TearDown() override
    {
        m_store.reset();
        TempProfileTest::TearDown();
    }

    std::string PdfPath() const { return (m_folder / "result.pdf").string(); }

    std::string ReadPdf() const
    {
        std::ifstream file(PdfPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // The journal's folder of the queues the test makes.
    std::filesystem::path State() const { return m_folder / "state"; }

    // Prints the one result through the lists and the print queue, as History does.
    bool PrintExample(const ExampleMessage& message)
    {
        FakeLists lists;
        lists.results = {message.result.get()};
        lists.instruments = {message.instrument.get()};
        CPdfPrintQueue queue(State(), PdfPath());
        return queue.PrintRows(lists, {0}) == 1 && queue.Printed() == 1;
    }

    std::vector<std::string> PrintedLines()
    {
        const auto text = PdfText(ReadPdf());
        EXPECT_TRUE(text.has_value());
        return text ? SqueezedLines(*text) : std::vector<std::string>{};
    }

    ScopedTimeZone m_zone{"UTC0"};
    std::unique_ptr<CSettingsRegistry> m_store;
    CScribentMasterData* m_data = nullptr;
};

TEST_F(ResultPrintoutTest, ExamplePrintsItsLinesFontsIndentsAndPaperInBothLayouts)
{
    struct Case
    {
        ePrinterLayoutDefs layout;
        const char* fontFace;
        int size1;
        int size2;
        int labelIndent;
        int valueIndent;
    };
    const ExampleMessage message = MakeExample();
    for (const Case& c :
         {Case{LAYOUT_A4, "Verdana", 14, 18, 70, 220}, Case{LAYOUT_RECEIPT, "Arial", 8, 12, 0, 70}})
    {
        SCOPED_TRACE(c.fontFace);
        m_data->SetPrinterLayout(c.layout);
        ASSERT_TRUE(PrintExample(message));

        EXPECT_EQ(PrintedLines(), ExampleLines);

        const auto info = PdfInfo(ReadPdf());
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->pages, 1);
        // Both the A4 layout and a PDF file's own paper are A4.
        ASSERT_EQ(info->pageSizes.size(), 1u);
        EXPECT_NEAR(info->pageSizes[0].width, 595, 1);
        EXPECT_NEAR(info->pageSizes[0].height, 842, 1);

        // The layout's face or the one that stands in for it, regular and bold.
        const std::string face =
            Shell("fc-match -f '%{postscriptname[0]}' '" + std::string(c.fontFace) + "'");
        const std::string fonts = Shell("pdffonts '" + PdfPath() + "'");
        EXPECT_NE(fonts.find(face), std::string::npos) << face << " in\n" << fonts;
        EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;

        const std::vector<PdfWord> words = PdfWords(PdfPath());
        const PdfWord* header = FindPdfWord(words, "Test");
        const PdfWord* dateLabel = FindPdfWord(words, "Test", header);
        const PdfWord* patientLabel = FindPdfWord(words, "Patient");
        const PdfWord* patient = FindPdfWord(words, "Rex");
        const PdfWord* doctor = FindPdfWord(words, "Dr");
        ASSERT_TRUE(header && dateLabel && patientLabel && patient && doctor);
        // PdfWord boxes are as tall as the font's ascent and descent: the same share of every size.
        const double headerHeight = header->yMax - header->yMin;
        const double lineHeight = dateLabel->yMax - dateLabel->yMin;
        EXPECT_NEAR(headerHeight / lineHeight, double(c.size2) / c.size1, 0.05);
        EXPECT_GT(lineHeight, c.size1 * 0.9);
        EXPECT_LT(lineHeight, c.size1 * 1.4);
        // Indents count from the 5 point margin.
        EXPECT_NEAR(patientLabel->xMin, 5 + c.labelIndent, 1.5);
        EXPECT_NEAR(header->xMin, 5 + c.labelIndent, 1.5);
        EXPECT_NEAR(patient->xMin, 5 + c.valueIndent, 1.5);
        EXPECT_NEAR(patient->yMin, patientLabel->yMin, 2);
        // Address lines are centred on the page, each on its own.
        const PdfWord* vet = FindPdfWord(words, "Vet", doctor);
        const PdfWord* clinic = FindPdfWord(words, "Clinic");
        ASSERT_TRUE(vet && clinic);
        const double centre = (doctor->xMin + vet->xMax) / 2;
        EXPECT_NEAR(centre, 595.0 / 2, 8);
        EXPECT_NEAR((clinic->xMin + clinic->xMax) / 2, centre, 1.5);
        // The logo stands above everything.
        const std::string images = Shell("pdfimages -list '" + PdfPath() + "' | tail -n +3 | wc -l");
        EXPECT_EQ(std::stoi(images), 1);
        EXPECT_GT(doctor->yMin, 40);
    }
}

TEST_F(ResultPrintoutTest, AnalyzerTypesDecideHeaderPaperAndLogo)
{
    struct Case
    {
        const char* typeName;
        bool header;
        double width;
        double height;
    };
    for (const Case& c : {Case{"Tolvane Analyzer", true, 595, 842}, Case{"Pellucor Dornik", false, 612, 792},
                          Case{"Ostrana Nimbra COAG", true, 595, 842}})
    {
        SCOPED_TRACE(c.typeName);
        ASSERT_TRUE(PrintExample(MakeExample(c.typeName)));
        const std::vector<std::string> lines = PrintedLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.typeName), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Test results:"), c.header ? 1 : 0);
        const auto info = PdfInfo(ReadPdf());
        ASSERT_TRUE(info.has_value());
        ASSERT_EQ(info->pageSizes.size(), 1u);
        EXPECT_NEAR(info->pageSizes[0].width, c.width, 1);
        EXPECT_NEAR(info->pageSizes[0].height, c.height, 1);
    }

    // Each brand keeps its own logo for the run, whatever printed first.
    const CImage* tolvane = LoadPrinterLogo(INSTRUMENT_TYPE_TOLVANE);
    const CImage* pellucor = LoadPrinterLogo(INSTRUMENT_TYPE_PELLUCOR);
    const CImage* ostrana = LoadPrinterLogo(INSTRUMENT_TYPE_OSTRANA);
    ASSERT_TRUE(tolvane && pellucor && ostrana);
    EXPECT_FALSE(tolvane->IsNull() || pellucor->IsNull() || ostrana->IsNull());
    EXPECT_NE(tolvane->GetImage(), pellucor->GetImage());
    EXPECT_NE(tolvane->GetImage(), ostrana->GetImage());
    EXPECT_EQ(LoadPrinterLogo(static_cast<eInstrumentType>(7)), tolvane);
    EXPECT_EQ(LoadPrinterLogo(INSTRUMENT_TYPE_PELLUCOR), pellucor);
}

TEST_F(ResultPrintoutTest, RangeTextLosesItsLabelAfterTheSeparatorIsSwapped)
{
    struct Case
    {
        const char* dateFormat;
        const char* range;
        const char* printed;
    };
    for (const Case& c : {Case{"USA", "Normal range: 10.0-14.0", "(10.0-14.0)"},
                          Case{"Europe", "Normal range: 10.0-14.0", "(10,0-14,0)"},
                          Case{"USA", "ref Normal range :: 10.0-14.0", "(10.0-14.0)"},
                          Case{"USA", "10.0-14.0 normal", "(10.0-14.0 normal)"}})
    {
        SCOPED_TRACE(c.range);
        const ExampleMessage message = MakeExample("Tolvane Analyzer", c.dateFormat);
        message.result->SetChannelText(0, ZEL_LIS_EXPORT_NORMAL_RANGE, c.range);
        ASSERT_TRUE(PrintExample(message));
        const std::vector<std::string> lines = PrintedLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.printed), 1);
    }
    EXPECT_EQ(StripNormalRangeLabel("Normal range", "Normal range"), "");
    EXPECT_EQ(StripNormalRangeLabel("x", ""), "x");
}

TEST_F(ResultPrintoutTest, AddressLinesCombineCityStateAndCode)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, std::string>> fields;
        std::vector<std::string> lines; // before the instrument name
    };
    const std::vector<Case> cases = {
        {"city alone", {{LAB_INFO_CITY, "Town"}}, {"Town"}},
        {"city, state and code",
         {{LAB_INFO_CITY, "Town"}, {LAB_INFO_STATE, "ST"}, {LAB_INFO_ZIP, "N1"}},
         {"Town, ST N1"}},
        {"code alone", {{LAB_INFO_ZIP, "N1"}}, {"N1"}},
        {"state alone", {{LAB_INFO_STATE, "ST"}}, {"ST"}},
        {"alternatives", {{LAB_INFO_NAME, "Klinik|Clinic"}, {LAB_INFO_FAX, "1|2"}}, {"Klinik", "Fax: 1"}},
        {"after the code",
         {{LAB_INFO_ADDR2, "Yard"}, {LAB_INFO_CITY, "Town"}, {LAB_INFO_WEB, "w.example"}},
         {"Yard", "Town", "Web: w.example"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExampleMessage message = MakeExample();
        CLaboratoryInformation lab;
        for (const auto& [field, text] : c.fields)
            lab.SetField(field, text);
        message.instrument->Set("Tolvane Analyzer", "A7", "USA", "English", "2.0", lab);
        ASSERT_TRUE(PrintExample(message));
        const std::vector<std::string> lines = PrintedLines();
        std::vector<std::string> expected = c.lines;
        expected.push_back("Tolvane Analyzer");
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    }
}

namespace
{
// A test type that names one channel only, as the fibrinogen types do. The program's own item of
// that type, once it exists, registers first and answers instead.
class OneNamedChannelItem : public CCustomDataItemBase
{
public:
    OneNamedChannelItem() : CCustomDataItemBase(2, true, false, 262, 0, 0) {}
    int GetChannelNameTextId(int channel) override { return channel == 0 ? 262 : 0; }
    int GetChannelTestNameTextId(int channel) override { return channel == 0 ? 262 : 0; }
};
} // namespace

TEST_F(ResultPrintoutTest, OneNamedChannelPrintsTheResultsLabelOnItsOwnRow)
{
    const OneNamedChannelItem item;
    // Find a type that names one channel and that a result is recognised as.
    CTestTypeInfoBase& info = GetTestTypeInfo();
    const ExampleMessage message = MakeExample();
    message.result->SetChannelText(1, ZEL_LIS_EXPORT_TEST_NAME, "");
    message.result->SetHeaderText(ZEL_LIS_EXPORT_ADVISORY, "Check sample");
    bool found = false;
    for (int type = 0; type < 24 && !found; ++type)
    {
        const bool oneNamed =
            info.GetChannelNameTextId(type, 0) != 0 && info.GetChannelNameTextId(type, 1) == 0;
        const std::string testName = GetLanguageText(EN, info.GetChannelTestNameTextId(type, 0));
        if (!oneNamed || testName.empty() || info.IsCalibrationType(type))
            continue;
        message.result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, testName);
        found = message.result->GetTestType(EN) == type;
    }
    ASSERT_TRUE(found) << "no test type with one named channel answers";
    ASSERT_TRUE(PrintExample(message));
    const std::vector<std::string> lines = PrintedLines();
    const std::vector<std::string> tail = {"Sample ID: S7", "Test results:", "12.3 s", "(10.0-14.0)",
                                           "Advisory: Check sample"};
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
}

// Species, hematocrit and a value without range.
TEST_F(ResultPrintoutTest, BodyFollowsTheTestType)
{
    const ExampleMessage message = MakeExample();
    message.result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, "PT Cat");
    message.result->SetChannelText(1, ZEL_LIS_EXPORT_NORMAL_RANGE, "");
    ASSERT_TRUE(PrintExample(message));
    const std::vector<std::string> lines = PrintedLines();
    const std::vector<std::string> tail = {"Species: Cat", "Patient ID: Rex", "Sample ID: S7",
                                           "PT: 12.3 s",   "(10.0-14.0)",     "aPTT: 80.1 s"};
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
}

// A test this program does not know prints each channel the analyzer sent, under the analyzer's
// own test name, as the History lists show it; its heading, date and type as a known test's, the
// type being the names the analyzer sent.
TEST_F(ResultPrintoutTest, UnknownTestPrintsEachChannelUnderTheSentTestName)
{
    struct Channel
    {
        const char* name;
        const char* value;
        const char* unit;
        const char* range;
    };
    struct Case
    {
        const char* what;
        Channel channels[2];
        std::string type;
        std::vector<std::string> rows; // after the sample ID, before the advisory
    };
    const std::vector<Case> cases = {
        {"two named channels",
         {{"Mystery", "7.7", "mg", "5.0-9.0"}, {"Other", "3", "", ""}},
         "Mystery/Other",
         {"Mystery: 7.7 mg", "(5.0-9.0)", "Other: 3"}},
        {"a value without its name",
         {{"Mystery", "7.7", "mg", "5.0-9.0"}, {"", "80.1", "s", "72-102"}},
         "Mystery",
         {"Mystery: 7.7 mg", "(5.0-9.0)", "Test results: 80.1 s", "(72-102)"}},
        {"only the second channel",
         {{"", "", "", "1-2"}, {"Mystery", "7.7", "mg", ""}},
         "Mystery",
         {"Mystery: 7.7 mg"}},
        {"one name on both channels",
         {{"Mystery", "7.7", "mg", "5.0-9.0"}, {"Mystery", "", "", ""}},
         "Mystery",
         {"Mystery: 7.7 mg", "(5.0-9.0)", "Mystery:"}},
        {"a name without a value",
         {{"Mystery", "", "", "5.0-9.0"}, {"", "", "", ""}},
         "Mystery",
         {"Mystery:"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ExampleMessage message = MakeExample();
        for (int channel = 0; channel < 2; ++channel)
        {
            const Channel& sent = c.channels[channel];
            message.result->SetChannelText(channel, ZEL_LIS_EXPORT_TEST_NAME, sent.name);
            message.result->SetChannelText(channel, ZEL_LIS_EXPORT_VALUE, sent.value);
            message.result->SetChannelText(channel, ZEL_LIS_EXPORT_UNIT, sent.unit);
            message.result->SetChannelText(channel, ZEL_LIS_EXPORT_NORMAL_RANGE, sent.range);
        }
        message.result->SetHeaderText(ZEL_LIS_EXPORT_ADVISORY, "Check sample");
        ASSERT_EQ(message.result->GetTestType(EN), 24);
        ASSERT_TRUE(PrintExample(message));

        std::vector<std::string> tail = {
            "Tolvane Analyzer",     "Software v.: 2.0", "Test results:", "Test date: 03/05/2024 07:08 AM",
            "Test type: " + c.type, "Patient ID: Rex",  "Sample ID: S7"};
        tail.insert(tail.end(), c.rows.begin(), c.rows.end());
        tail.push_back("Advisory: Check sample");
        const std::vector<std::string> lines = PrintedLines();
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
        if (&c == &cases.front())
            Shell("mkdir -p '" SCRIBENT_UI_PNGS "' && pdftoppm -png -r 60 -singlefile '" + PdfPath() +
                  "' '" SCRIBENT_UI_PNGS "/result_unknown_test'");
    }
}

// Texts too long for their column go on over further lines inside it, in both layouts: every word
// is printed, none leaves its column or the paper, and nothing below is printed over.
TEST_F(ResultPrintoutTest, LongTextsGoOnOverFurtherLinesInsideTheirColumns)
{
    const std::string clinic = NumberedWords("Clinic", 80);
    // One word, as patient IDs are: it is cut where the line ends.
    const std::string patient = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWX";
    const std::string advisory = NumberedWords("Advice", 200);
    const std::string version = NumberedWords("Version", 100);
    const std::string testName = NumberedWords("Assay", 40);
    ASSERT_EQ(patient.size(), 60u);

    ExampleMessage message = MakeExample();
    CLaboratoryInformation lab;
    lab.SetField(LAB_INFO_NAME, clinic);
    lab.SetField(LAB_INFO_CITY, "Town");
    message.instrument->Set("Tolvane Analyzer", "A7", "USA", "English", version, lab);
    message.result->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, patient);
    message.result->SetHeaderText(ZEL_LIS_EXPORT_ADVISORY, advisory);
    message.result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, testName);
    message.result->SetChannelText(1, ZEL_LIS_EXPORT_TEST_NAME, "");

    struct Case
    {
        ePrinterLayoutDefs layout;
        double labelX; // points: the margin and the indents
        double valueX;
    };
    for (const Case& c : {Case{LAYOUT_A4, 75, 225}, Case{LAYOUT_RECEIPT, 5, 75}})
    {
        SCOPED_TRACE(c.layout);
        m_data->SetPrinterLayout(c.layout);
        ASSERT_TRUE(PrintExample(message));
        const auto info = PdfInfo(ReadPdf());
        ASSERT_TRUE(info && info->pageSizes.size() == 1u);
        const double right = info->pageSizes[0].width - 5;
        const std::vector<PdfWord> words = PdfWords(PdfPath());

        for (const auto& [one, other] : OverlappingPdfWords(words))
            ADD_FAILURE() << "\"" << one.text << "\" and \"" << other.text << "\" overlap";

        // The test name is printed twice: as the test type above the patient ID, and as the label of
        // its value below.
        const PdfWord* patientLabel = FindPdfWord(words, "Patient");
        ASSERT_TRUE(patientLabel);
        std::vector<PdfWord> head;
        std::vector<PdfWord> body;
        for (const PdfWord& word : words)
            (word.yMin < patientLabel->yMin - 1 ? head : body).push_back(word);

        struct Column
        {
            const char* what;
            std::string text;
            double left;
            double right;
            const std::vector<PdfWord>& in;
        };
        // Labels keep clear of the values, centred lines of both margins.
        for (const Column& column :
             {Column{"clinic", clinic, 5, right, words}, Column{"version", version, c.labelX, right, words},
              Column{"test type", testName, c.valueX, right, head},
              Column{"patient ID", patient, c.valueX, right, words},
              Column{"test name", testName + ":", c.labelX, c.valueX - 1, body},
              Column{"advisory", advisory, c.valueX, right, words}})
        {
            SCOPED_TRACE(column.what);
            const std::vector<PdfWord> found = FindPdfText(column.in, column.text);
            ASSERT_FALSE(found.empty()) << "not every word of \"" << column.text << "\" is printed";
            for (const PdfWord& word : found)
            {
                EXPECT_GE(word.xMin, column.left - 1) << word.text;
                EXPECT_LE(word.xMax, column.right + 1) << word.text;
            }
        }
        // The unknown test's value stands beside the first line of its label.
        const PdfWord* label = FindPdfWord(body, "Assay01");
        const PdfWord* value = FindPdfWord(body, "12.3");
        ASSERT_TRUE(label && value);
        EXPECT_NEAR(value->xMin, c.valueX, 1.5);
        EXPECT_NEAR(value->yMin, label->yMin, 1);
    }
}

TEST_F(ResultPrintoutTest, RowsWithoutEntryOrInstrumentAreSkippedAndTheLookupIsReused)
{
    const ExampleMessage first = MakeExample("Tolvane Analyzer", "USA", 1);
    const ExampleMessage orphan = MakeExample("Tolvane Analyzer", "USA", 2);
    FakeLists lists;
    lists.results = {first.result.get(), nullptr, orphan.result.get(), first.result.get()};
    lists.instruments = {first.instrument.get()};

    CPdfPrintQueue queue(State(), PdfPath());
    EXPECT_EQ(queue.PrintRows(lists, {0, 0, 1, -1, 4, 2}), 2);
    EXPECT_EQ(queue.Printed(), 2);
    // Once for connection 1, once for the orphan's connection 2.
    EXPECT_EQ(lists.lookups, 2);
    EXPECT_EQ(queue.PrintRows(lists, {3}), 1);
    EXPECT_EQ(queue.Printed(), 3);
    EXPECT_EQ(PrintedLines(), ExampleLines);
}

// A control character in a field prints as one blank, TAB as any other: a patient ID an analyzer
// padded with them takes the room blanks would, and the sample ID and the results stay on the page.
TEST_F(ResultPrintoutTest, ControlCharactersInAFieldPrintAsBlanks)
{
    const struct
    {
        const char* what;
        std::string patient;
        std::vector<std::string> lines;
    } cases[] = {
        {"300 TABs", std::string(300, '\t'), {"Patient ID:"}},
        {"300 TABs between two words", "Rex" + std::string(300, '\t') + "7", {"Patient ID: Rex", "7"}},
        {"a TAB between two words", "Rex\t7", {"Patient ID: Rex 7"}},
        {"300 other control bytes", std::string(300, '\x01'), {"Patient ID:"}},
        {"control bytes of each kind",
         std::string("Rex\x01\x1f\x7f\r\n\v\f\x1b") + "7",
         {"Patient ID: Rex 7"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExampleMessage message = MakeExample();
        message.result->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, c.patient);
        ASSERT_TRUE(PrintExample(message));
        const auto info = PdfInfo(ReadPdf());
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->pages, 1);
        std::vector<std::string> expected = ExampleLines;
        const auto patient = std::find(expected.begin(), expected.end(), "Patient ID: Rex");
        ASSERT_NE(patient, expected.end());
        expected.insert(expected.erase(patient), c.lines.begin(), c.lines.end());
        EXPECT_EQ(PrintedLines(), expected);
    }
}

// With no printer chosen nothing prints: the result waits for a choice. An unknown printer fails
// with its reason, and the result waits for it; the print queue, which knows whether the result
// waits, is the one that logs it, and nothing is logged as an error.
TEST_F(ResultPrintoutTest, NoSelectedPrinterPrintsNothingAndAnUnknownOneFailsWithItsReason)
{
    const ExampleMessage message = MakeExample();
    FakeLists lists;
    lists.results = {message.result.get()};
    lists.instruments = {message.instrument.get()};
    RecordingLogSink sink;
    m_data->SetSelectedPrinter("");
    {
        CPdfPrintQueue queue(m_folder / "unchosen", PdfPath());
        EXPECT_EQ(queue.PrintRows(lists, {0}), 1);
        EXPECT_EQ(queue.Printed(), 0);
        const CPrintWait wait = queue.GetPrintWait();
        EXPECT_EQ(wait.count, 1);
        EXPECT_EQ(wait.printer, "");
        EXPECT_EQ(wait.reason, "no printer is chosen; choose one in Settings > Printer");
    }
    EXPECT_FALSE(std::filesystem::exists(PdfPath()));

    m_data->SetSelectedPrinter("No such printer");
    {
        CPdfPrintQueue queue(m_folder / "unknown", "");
        EXPECT_EQ(queue.PrintRows(lists, {0}), 1);
        EXPECT_EQ(queue.Printed(), 0);
        const CPrintWait wait = queue.GetPrintWait();
        EXPECT_EQ(wait.count, 1);
        EXPECT_EQ(wait.printer, "No such printer");
        EXPECT_FALSE(wait.reason.empty());
        EXPECT_EQ(wait.reason, GetLastPrintError());
    }
    for (const RecordingLogSink::Entry& entry : sink.Entries())
        EXPECT_NE(entry.type, eLogError) << entry.text;
}
} // namespace
