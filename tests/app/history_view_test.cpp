// The History view built standalone with its worker running: the row texts of the example result,
// the export file byte for byte and its failures, Print selected and Certificate after new results
// arrived, and the view's end while its worker is busy.
#include "app/CertificateView.h"
#include "app/HistoryView.h"

#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Dialogs.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/ShownMessageBox.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"

#include <QImage>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The view with its printing counted instead of sent to a printer.
class CTestHistoryView : public CInstrumentViewScribentHistory
{
public:
    using CInstrumentViewScribentHistory::CInstrumentViewScribentHistory;
    // The worker prints into `printed`: it ends before that goes.
    ~CTestHistoryView() override { Shutdown(); }

    // Stands in for printing: looks each requested row up in the view's result list and records
    // that result's patient id, or "?" when the row has no entry. It returns the number of rows
    // asked for, so the caller counts every row as printed.
    int PrintResultRows(const std::vector<int>& rows) override
    {
        for (const int row : rows)
        {
            const CZelLisExportDataEntry* result = m_results.GetResultEntry(row);
            printed.push_back(result ? result->GetPatientId() : "?");
        }
        return int(rows.size());
    }

    // Patient ids in the order their rows were handed over to print; tests clear it before each
    // click they check.
    std::vector<std::string> printed;
};

// Goes through the process-wide informer singleton, the same path a connection uses; the tests
// call it from the test thread or from a thread of their own.
void Publish(const CZelLisExportEntryTypeBase& entry)
{
    CSingleton<CInformerZelLisExportDataEntry>::Instance()->Inform(entry);
}

// Opened in binary mode so the CR LF line ends reach the comparison exactly as written.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads to the end of the file; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The instrument table's title row of the export: sixteen titles, each followed by a tab, the last
// one too, then CR LF. This matches the sixteen cells the instrument rows are compared with.
const std::string InstrumentTitles = "Instrument\tSerial number\tUS/Europe format\tLanguage\tSoftware v.\t"
                                     "Veterinarian\tClinic name\tAddress 1\tAddress 2\tCity\tState\tZip\t"
                                     "Phone number\tFax\tEmail\tWeb\t\r\n";
// The result table's title row: twelve titles, with "Test results" and "Normal range" twice, once
// per channel. ExportCellsKeepTheirColumns also uses it to find where the result line starts.
const std::string ResultTitles =
    "Serial number\tTest date\tPatient ID\tSample ID\tTest type\tSpecies\t"
    "Hematocrit\tTest results\tNormal range\tTest results\tNormal range\tAdvisory\t\r\n";

class HistoryViewTest : public ViewTestFixture<CTestHistoryView, TempProfileTest>
{
protected:
    // Set in the constructor because SetUp builds the view with it; a subclass constructor runs
    // after this one and can replace it.
    HistoryViewTest() { screen = RECT{0, 0, 1024, 768}; }

    void SetUp() override
    {
        ViewTestFixture::SetUp();
        // When the base setup failed, nothing below may touch the view or the settings.
        if (HasFatalFailure())
            return;
        // The example's test time is local time; keep it away from the machine's zone.
        setenv("TZ", "UTC", 1);
        // tzset makes the new TZ take effect in this process, so the expected date texts below do
        // not depend on the machine.
        tzset();
        // The settings registry lives for the whole test and is reset in TearDown only after the
        // views are gone.
        m_store = std::make_unique<CSettingsRegistry>();
        // The certificate tests expect this name in their data; the no-printer test sets an empty
        // name instead.
        CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter("Lab printer");
        BuildView();
        view->Show();
        view->ShowWindow(SW_SHOW);
    }

    void TearDown() override
    {
        // The views end first, while the settings store they were built with still exists.
        ReleaseViews();
        m_store.reset();
        // The message-box handler installed by Export refers to that call's local vector, and the
        // dialog handler captures this fixture, so neither may outlive the test.
        SetFileDialogHandler({});
        SetCaptionedMessageBoxHandler({});
        ViewTestFixture::TearDown();
    }

    // The list control field of one of the view's two lists.
    CListCtrlField& List(eLisViewListCtrls which) { return view->GetList(which).list; }

    // Publishes on a connection thread of the test's own and waits until the controls show the rows.
    void PublishAndShow(const std::vector<const CZelLisExportEntryTypeBase*>& entries, int results,
                        int instruments)
    {
        // Publishes every entry in order on a separate thread while this thread keeps processing
        // events, because the controls only change on the user-interface thread.
        std::thread connection(
            [&]
            {
                for (const CZelLisExportEntryTypeBase* entry : entries)
                    Publish(*entry);
            });
        // EXPECT rather than ASSERT, so the function always reaches join: destroying a joinable
        // std::thread ends the program.
        EXPECT_TRUE(ProcessEventsUntil(
            [&]
            {
                return List(LIS_VIEW_LIST_RESULTS).GetItemCount() == results &&
                       List(LIS_VIEW_LIST_INSTRUMENTS).GetItemCount() == instruments;
            }));
        connection.join();
    }

    // The texts of cells 0 to columns-1 of one row, read from the control rather than from the
    // list data.
    std::vector<std::string> RowTexts(eLisViewListCtrls which, int row, int columns)
    {
        std::vector<std::string> texts;
        for (int column = 0; column < columns; ++column)
            texts.push_back(List(which).GetItemText(row, column));
        return texts;
    }

    // Chooses the path in the save dialog and keeps the message boxes shown.
    std::vector<CMessageBoxRequest> Export(const std::filesystem::path& path)
    {
        // Opens in the user's home folder.
        const ScopedEnvironment home("HOME", m_folder.string());
        // Checks what the view asks of the save dialog and answers with the given path. The
        // expected folder is m_folder because HOME points there for the duration of this call.
        SetFileDialogHandler(
            [this, path](const CFileDialogRequest& request, std::string& chosen)
            {
                EXPECT_EQ(request.defaultExtension, ".txt");
                EXPECT_EQ(request.filter, "text files (*.txt)|*.txt|");
                EXPECT_EQ(request.folder, m_folder);
                chosen = path.string();
                return IDOK;
            });
        std::vector<CMessageBoxRequest> boxes;
        // Every box shown is answered with OK and kept, so a successful export returns an empty
        // vector.
        SetCaptionedMessageBoxHandler(
            [&boxes](const CMessageBoxRequest& request)
            {
                boxes.push_back(request);
                return IDOK;
            });
        // The export runs while the message is handled, so the boxes are all collected when the
        // call returns.
        view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_EXPORT), 0);
        return boxes;
    }

    std::unique_ptr<CSettingsRegistry> m_store;
};

TEST_F(HistoryViewTest, RowsOfTheExampleInTheAnalyzersDateFormat)
{
    // One analyzer date format, with the texts its instrument row and its result row must show.
    struct Case
    {
        std::string dateFormat;
        std::vector<std::string> instrument;
        std::vector<std::string> result;
    };
    // The same example in both formats. In the European form the test date has its day and month
    // swapped and no AM/PM, and decimals use a comma, as in "12,3 s". A range with no decimals,
    // "72-102", is the same in both forms.
    const std::vector<Case> cases = {
        {"USA",
         {"Tolvane Analyzer", "A7", "USA", "English", "2.0", "Dr Vet", "Clinic", "Main St 1", "", "Town", "",
          "N1", "555 0100", "", "mail", ""},
         {"A7", "03/05/2024 07:08 AM", "Rex", "S7", "PT/aPTT Combo", "", "", "12.3 s", "10.0-14.0", "80.1 s",
          "72-102", ""}},
        {"Europe",
         {"Tolvane Analyzer", "A7", "Europe", "English", "2.0", "Dr Vet", "Clinic", "Main St 1", "", "Town",
          "", "N1", "555 0100", "", "mail", ""},
         {"A7", "05/03/2024 07:08", "Rex", "S7", "PT/aPTT Combo", "", "", "12,3 s", "10,0-14,0", "80,1 s",
          "72-102", ""}},
    };
    // Each case uses a new connection id, and closing it empties both lists, so every case starts
    // with no rows.
    std::uint32_t connection = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dateFormat);
        const ExampleMessage example = MakeExample("Tolvane Analyzer", c.dateFormat, connection);
        // One result row and one instrument row are expected.
        PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
        EXPECT_EQ(RowTexts(LIS_VIEW_LIST_INSTRUMENTS, 0, LisInstrumentColumnCount), c.instrument);
        EXPECT_EQ(RowTexts(LIS_VIEW_LIST_RESULTS, 0, LisResultColumnCount), c.result);
        // Its printout was handed over before its analyzer was answered, not by the list.
        EXPECT_TRUE(view->printed.empty());
        const CZelLisExportEntry closed(ZEL_LIS_EXPORT_CONNECTION_CLOSED, connection++);
        // Waits until both lists are empty, which the next case's counts of one rely on.
        PublishAndShow({&closed}, 0, 0);
    }
}

TEST_F(HistoryViewTest, ExportOfTheExampleIsExactlyTheFile)
{
    const ExampleMessage example = MakeExample();
    PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
    const std::filesystem::path path = m_folder / "export.txt";
    // An empty vector means the export showed no message box.
    EXPECT_TRUE(Export(path).empty());
    // The instrument table, one empty CR LF line, then the result table. Each cell is followed by
    // a tab and each line ends in CR LF; empty cells show as two tabs in a row.
    const std::string expected =
        InstrumentTitles +
        "Tolvane Analyzer\tA7\tUSA\tEnglish\t2.0\tDr Vet\tClinic\tMain St 1\t\tTown\t\tN1\t555 "
        "0100\t\tmail\t\t\r\n"
        "\r\n" +
        ResultTitles +
        "A7\t03/05/2024 07:08 AM\tRex\tS7\tPT/aPTT Combo\t\t\t12.3 s\t10.0-14.0\t80.1 s\t72-102\t\t\r\n";
    EXPECT_EQ(ReadFile(path), expected);
    // Nothing named with the ".partial" suffix may remain next to the exported file.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
}

TEST_F(HistoryViewTest, ExportCellsKeepTheirColumns)
{
    struct Case
    {
        std::string name;
        bool withResult;
        std::string patientId;
        std::string expected;
    };
    // Each control character in a cell becomes exactly one space, so the text keeps its length:
    // the six bytes "R\tx\r\ny" give the six bytes "R x  y". The third id is built with an
    // explicit length of 11 because it holds a NUL byte. Its eight bytes below 0x20, together with
    // DEL, become spaces, and the two bytes at or above 0x80 stay as they are.
    const std::vector<Case> cases = {
        {"empty lists", false, "", InstrumentTitles + "\r\n" + ResultTitles},
        {"TAB, CR and LF in a patient id", true, "R\tx\r\ny", "R x  y"},
        // Every control character an analyzer may send; letters of the code page stay.
        {"NUL, BEL, ESC, DEL and other controls in a patient id", true,
         std::string("R\0x\a\x1b\x01\x1f\x7fy\xe9\x80", 11), "R x     y\xe9\x80"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = m_folder / (c.name + ".txt");
        // With nothing published, the file is only the two title rows and the empty line between
        // them.
        if (!c.withResult)
        {
            EXPECT_TRUE(Export(path).empty());
            EXPECT_EQ(ReadFile(path), c.expected);
            continue;
        }
        ExampleMessage example = MakeExample();
        // Replaced before publishing, so the worker lists the changed id.
        example.result->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, c.patientId);
        PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
        EXPECT_TRUE(Export(path).empty());
        const std::string text = ReadFile(path);
        // Everything after the last result title row is the single result line.
        const std::string resultLine = text.substr(text.rfind(ResultTitles) + ResultTitles.size());
        // The patient cell must sit between the test date and the sample id. A tab or line break
        // kept in the id would shift every cell after it.
        EXPECT_EQ(resultLine, "A7\t03/05/2024 07:08 AM\t" + c.expected +
                                  "\tS7\tPT/aPTT Combo\t\t\t12.3 s\t10.0-14.0\t80.1 s\t72-102\t\t\r\n");
        // Each case on empty lists.
        const CZelLisExportEntry closed(ZEL_LIS_EXPORT_CONNECTION_CLOSED, 1);
        PublishAndShow({&closed}, 0, 0);
    }
}

TEST_F(HistoryViewTest, AFailedExportSaysSoAndLeavesNoFile)
{
    const ExampleMessage example = MakeExample();
    PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
    // Records the log lines written from here on; the second export's failure adds to the first.
    RecordingLogSink log;

    // A folder that does not exist cannot take the file at all.
    const std::filesystem::path missing = m_folder / "missing" / "export.txt";
    // Exactly one OK box, whose text and caption do not name the file.
    std::vector<CMessageBoxRequest> boxes = Export(missing);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Export to DSV file");
    EXPECT_EQ(boxes[0].caption, "Could not write to file");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK));
    // The log says which file and why, which the box does not.
    EXPECT_EQ(log.TextsStartingWith(eLogError, "History", "Export to DSV file: could not write"),
              std::vector<std::string>{"Export to DSV file: could not write \"" + missing.string() +
                                       "\": No such file or directory"});

    // A disk that fills up after the first bytes: the writes fail on the way.
    const std::filesystem::path path = m_folder / "export.txt";
    {
        // The size limit holds only inside these braces. The export is longer than 100 bytes (the
        // instrument title row alone is), so a write fails part of the way through.
        FileSizeLimit limit(100);
        boxes = Export(path);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Could not write to file");
    // After the failed write, neither the target file nor a ".partial" file remains.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".partial"));
    const std::vector<std::string> lines =
        log.TextsStartingWith(eLogError, "History", "Export to DSV file: could not write");
    // The first line is the missing-folder failure from above; the second belongs to this export.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Export to DSV file: could not write \"" + path.string() + "\": File too large");
}

TEST_F(HistoryViewTest, PrintSelectedPrintsTheSelectedResultsAfterNewOnesArrived)
{
    CSingleton<CScribentMasterData>::Instance()->SetAutoPrint(false);
    const ExampleMessage example = MakeExample();
    std::vector<std::unique_ptr<CZelLisExportDataEntry>> results;
    for (const char* patient : {"P1", "P2", "P3"})
    {
        // Copies of the example result that differ only in their patient id.
        results.push_back(std::make_unique<CZelLisExportDataEntry>(*example.result));
        results.back()->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, patient);
    }
    PublishAndShow({example.instrument.get(), results[0].get(), results[1].get(), results[2].get()}, 3, 1);
    // Rows: P3, P2, P1. The user selects P2 and P1.
    CListCtrlField& list = List(LIS_VIEW_LIST_RESULTS);
    // Rows 1 and 2 of the control, which show P2 and P1.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);

    // A new result arrives and is listed before the control hears of it: the worker waits to tell
    // the control until the user-interface thread is free, and the click comes first.
    auto newer = std::make_unique<CZelLisExportDataEntry>(*example.result);
    newer->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, "P4");
    // Published on the test thread with no events processed, so the control cannot yet take the
    // new row.
    Publish(*newer);
    // Polls the list data instead of the control: four results listed while the control still
    // shows three.
    ASSERT_TRUE(Eventually([] { return GetHistoryListInfoResults().GetResultCount() == 4; }));
    EXPECT_EQ(list.GetItemCount(), 3);
    // The list data now reads P4, P3, P2, P1. Mapping the selected control rows 1 and 2 straight
    // onto the data would hand over P3 and P2; the click must still print P2 and P1.
    view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_PRINT_SELECTED), 0);
    EXPECT_EQ(view->printed, (std::vector<std::string>{"P2", "P1"}));
    // By the time the click has been handled, the control has caught up with the fourth row.
    EXPECT_EQ(list.GetItemCount(), 4);

    // Nothing selected: nothing printed.
    list.SetItemState(-1, 0, LVIS_SELECTED);
    view->printed.clear();
    view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_PRINT_SELECTED), 0);
    EXPECT_TRUE(view->printed.empty());
    // Lets posted updates run before the fixture ends the view.
    ProcessPostedEvents();
}

// With no printer chosen, Print selected hands nothing over to print, and a box over the view says
// why at once.
TEST_F(HistoryViewTest, PrintSelectedWithNoPrinterChosenPrintsNothingAndSaysWhy)
{
    CSingleton<CScribentMasterData>::Instance()->SetAutoPrint(false);
    // An empty name counts as no printer chosen.
    CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter("");
    const ExampleMessage example = MakeExample();
    PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
    List(LIS_VIEW_LIST_RESULTS).SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);

    // Clicks the real button inside the call and captures the box shown over the parent while it
    // runs.
    const ShownMessageBox box =
        AnswerTheMessageBox(parent,
                            [&]
                            {
                                Click(view->GetButton(HISTORY_FOOTER_PRINT_SELECTED).GetWidget(), {20, 20});
                                ProcessPostedEvents();
                            });
    // A null image means no box appeared during the click.
    ASSERT_FALSE(box.screen.isNull()) << "no box was shown";
    SaveShot(box.screen, "history-view-print-selected-no-printer");
    EXPECT_EQ(box.caption.toStdString(), "Print selected");
    EXPECT_EQ(box.text.toStdString(), "No printer is chosen: choose one in Settings > Printer.");
    EXPECT_TRUE(view->printed.empty());
}

// Analyzers that sent in turn leave one at a time: their rows go at once, the other rows stay in
// their order, and the rows the user selected stay selected where they remain.
TEST_F(HistoryViewTest, AnAnalyzersRowsGoAndTheSelectionStaysOnTheRowsThatRemain)
{
    CSingleton<CScribentMasterData>::Instance()->SetAutoPrint(false);
    struct Case
    {
        const char* name;
        // Results sent by each of the three analyzers.
        int each;
        // Which of analyzers 1 to 3 closes its connection.
        std::uint32_t leaving;
        // Patients "<connection>-<number>" selected before the analyzer leaves.
        std::vector<std::string> selected;
    };
    // In "few rows", analyzer 2 leaves. Of the selected rows, 3-2, 1-2 and 1-0 remain, in that row
    // order, and they are what the click must print. In the last case every selected row belongs
    // to the analyzer that leaves, so nothing is printed.
    const Case cases[] = {
        {"few rows", 3, 2, {"3-2", "2-2", "1-2", "2-0", "1-0"}},
        {"many rows", 12, 1, {"3-11", "2-11", "1-11", "3-5", "1-5", "2-0", "1-0"}},
        {"every selected row goes", 12, 3, {"3-11", "3-4"}},
    };
    std::uint32_t connectionBase = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Connection ids 111 to 113 in the first case, then 121 to 123 and 131 to 133, so no case
        // meets the ids of the one before.
        connectionBase += 10;
        std::vector<std::unique_ptr<CZelLisExportEntryTypeBase>> entries;
        for (std::uint32_t analyzer = 1; analyzer <= 3; ++analyzer)
        {
            auto instrument = std::make_unique<CZelLisExportInstrumentEntry>(connectionBase + analyzer);
            // The serial number is "A" followed by the connection id, for example "A111".
            instrument->Set("Tolvane Analyzer", "A" + std::to_string(connectionBase + analyzer), "USA",
                            "English", "2.0", CLaboratoryInformation());
            entries.push_back(std::move(instrument));
        }
        std::vector<std::string> listed;
        for (int number = 0; number < c.each; ++number)
            for (std::uint32_t analyzer = 1; analyzer <= 3; ++analyzer)
            {
                auto result = std::make_unique<CZelLisExportDataEntry>(connectionBase + analyzer);
                result->SetStatus(1);
                // Each round shares one test time among the three analyzers, and the time rises
                // with each round.
                result->SetTestTime(1709622489 + number);
                const std::string patient = std::to_string(analyzer) + "-" + std::to_string(number);
                result->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, patient);
                result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, "PT");
                entries.push_back(std::move(result));
                // Inserted at the front because each new row is expected on top: the last one
                // published, "3-<each-1>", comes first.
                listed.insert(listed.begin(), patient);
            }
        std::vector<const CZelLisExportEntryTypeBase*> published;
        for (const auto& entry : entries)
            published.push_back(entry.get());
        PublishAndShow(published, 3 * c.each, 3);
        CListCtrlField& list = List(LIS_VIEW_LIST_RESULTS);
        for (const std::string& patient : c.selected)
        {
            // The row of that patient in the expected order, which the selection uses as the
            // control's row.
            const auto row = std::find(listed.begin(), listed.end(), patient) - listed.begin();
            list.SetItemState(int(row), LVIS_SELECTED, LVIS_SELECTED);
        }

        Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, connectionBase + c.leaving));
        // Only the rows of the two analyzers that stay remain.
        ASSERT_TRUE(ProcessEventsUntil([&] { return list.GetItemCount() == 2 * c.each; }));
        const std::string gone = std::to_string(c.leaving) + "-";
        std::vector<std::string> remaining;
        std::vector<std::string> stillSelected;
        for (const std::string& patient : listed)
            if (patient.rfind(gone, 0) != 0)
            {
                remaining.push_back(patient);
                if (std::find(c.selected.begin(), c.selected.end(), patient) != c.selected.end())
                    stillSelected.push_back(patient);
            }
        // The remaining rows keep their relative order.
        for (int row = 0; row < list.GetItemCount(); ++row)
            EXPECT_EQ(list.GetItemText(row, LIS_RESULT_PATIENT_ID), remaining[std::size_t(row)]) << row;
        EXPECT_EQ(List(LIS_VIEW_LIST_INSTRUMENTS).GetItemCount(), 2);
        view->printed.clear();
        view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_PRINT_SELECTED), 0);
        // Only the selected rows that remain are printed, in row order.
        EXPECT_EQ(view->printed, stillSelected);

        // The others leave too, for the next case.
        for (std::uint32_t analyzer = 1; analyzer <= 3; ++analyzer)
            if (analyzer != c.leaving)
                Publish(CZelLisExportEntry(ZEL_LIS_EXPORT_CONNECTION_CLOSED, connectionBase + analyzer));
        // Both lists must be empty before the next case selects rows by position.
        ASSERT_TRUE(ProcessEventsUntil([&] { return list.GetItemCount() == 0; }));
        ASSERT_TRUE(ProcessEventsUntil([&] { return List(LIS_VIEW_LIST_INSTRUMENTS).GetItemCount() == 0; }));
    }
}

TEST_F(HistoryViewTest, CertificateOnlyForOneListedBloodTypingResult)
{
    CSingleton<CScribentMasterData>::Instance()->SetAutoPrint(false);
    const ExampleMessage example = MakeExample();
    PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
    // A coagulation result makes no certificate; a row beyond the list neither.
    EXPECT_EQ(std::unique_ptr<CBloodTypeCertificateData>(view->BuildCertificateData(0)), nullptr);
    EXPECT_EQ(std::unique_ptr<CBloodTypeCertificateData>(view->BuildCertificateData(5)), nullptr);
    List(LIS_VIEW_LIST_RESULTS).SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    CInstrumentViewInterface* before = CViewSwitcher::Instance().GetCurrent();
    view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_CERTIFICATE), 0);
    // With the coagulation row selected, the Certificate button leaves the current view in place.
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), before);
}

namespace
{
// Keeps the data the Certificate view would be opened with.
class CertificateReceiver : public CViewParamCallBack<CBloodTypeCertificateData&>
{
public:
    // Registers as the receiver of the certificate functor for its own lifetime; the destructor
    // clears it again.
    CertificateReceiver() { CertificateViewFunctor.SetReceiver(this); }
    ~CertificateReceiver() override { CertificateViewFunctor.SetReceiver(nullptr); }
    // A copy would clear the registration when it ended, while the original still expected data.
    CertificateReceiver(const CertificateReceiver&) = delete;
    CertificateReceiver& operator=(const CertificateReceiver&) = delete;

    // Keeps a copy, so the data outlive the call.
    void OnParam(CBloodTypeCertificateData& data) override { received.push_back(data); }

    std::vector<CBloodTypeCertificateData> received;
};
} // namespace

TEST_F(HistoryViewTest, CertificateOfABloodTypingResultCarriesItsClassRowsAndAddress)
{
    CSingleton<CScribentMasterData>::Instance()->SetAutoPrint(false);
    struct Case
    {
        std::string testName;
        std::string value;
        int kind; // -1: no certificate
    };
    const std::vector<Case> cases = {
        {"Blood type", "DEA 1 negative", 0},
        {"Blood type", "Inconclusive", 1},
        {"Blood type 35 %", "DEA 1 positive", 2},
        // The feline card with both tests names its outcomes in the other order.
        {"Feline Blood Typing", "B positive", 0},
        {"Feline Blood Typing", "AB positive", 1},
        {"Feline Blood Typing", "A positive", 2},
        // Words of the other kind, the compact form and the single feline cards make none.
        {"Feline Blood Typing", "DEA 1 positive", -1},
        {"Blood type", "A positive", -1},
        {"Blood type", "BLTY = 5|10|85", -1},
        {"Feline A Blood Typing", "A positive", -1},
        {"Feline B Blood Typing", "B positive", -1},
    };
    // A new connection per case, closed at the end of the case, as in the row-text test.
    std::uint32_t connection = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.testName + ": " + c.value);
        const ExampleMessage example = MakeExample("Tolvane Analyzer", "USA", connection);
        example.result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, c.testName);
        example.result->SetChannelText(0, ZEL_LIS_EXPORT_VALUE, c.value);
        // An empty test name on channel 1 leaves channel 0 as the only test of the result.
        example.result->SetChannelText(1, ZEL_LIS_EXPORT_TEST_NAME, "");
        PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
        List(LIS_VIEW_LIST_RESULTS).SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);

        // Made per case, after publishing, so each case counts only its own click.
        CertificateReceiver receiver;
        view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_CERTIFICATE), 0);
        if (c.kind < 0)
        {
            EXPECT_TRUE(receiver.received.empty());
        }
        else
        {
            ASSERT_EQ(receiver.received.size(), 1u);
            const CBloodTypeCertificateData& data = receiver.received[0];
            EXPECT_EQ(data.resultClass, c.kind);
            EXPECT_EQ(data.markerText, "Rex");
            EXPECT_EQ(data.rows, (std::vector<std::pair<std::string, std::string>>{
                                     {"Patient ID:", "Rex"}, {"Test date:", "03/05/2024 07:08 AM"}}));
            // The instrument's empty cells (address 2, state, fax and web) are left out. City and
            // zip share one line, and phone and email get labels.
            EXPECT_EQ(data.addressLines, (std::vector<std::string>{"Dr Vet", "Clinic", "Main St 1", "Town N1",
                                                                   "Phone number: 555 0100", "Email: mail"}));
            // The printer name comes from the fixture's SetUp.
            EXPECT_EQ(data.printerName, "Lab printer");
            EXPECT_EQ(data.layout, 0);
            EXPECT_EQ(data.language, 0);
        }
        const CZelLisExportEntry closed(ZEL_LIS_EXPORT_CONNECTION_CLOSED, connection++);
        PublishAndShow({&closed}, 0, 0);
    }
}

TEST_F(HistoryViewTest, CertificateNeedsTheA4LayoutAndExactlyOneSelectedRow)
{
    CScribentMasterData* settings = CSingleton<CScribentMasterData>::Instance();
    settings->SetAutoPrint(false);
    ExampleMessage example = MakeExample();
    example.result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, "Blood type");
    example.result->SetChannelText(0, ZEL_LIS_EXPORT_VALUE, "DEA 1 positive");
    // A second, equal result, so two rows can be selected.
    const CZelLisExportDataEntry second(*example.result);
    PublishAndShow({example.instrument.get(), example.result.get(), &second}, 2, 1);
    CertificateReceiver receiver;
    const auto certificate = [&]
    { view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_CERTIFICATE), 0); };

    // With nothing selected, no certificate is made.
    certificate();
    List(LIS_VIEW_LIST_RESULTS).SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    List(LIS_VIEW_LIST_RESULTS).SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    certificate();
    EXPECT_TRUE(receiver.received.empty());

    // Only row 1 is left selected, so the layout is the one condition still failing.
    List(LIS_VIEW_LIST_RESULTS).SetItemState(0, 0, LVIS_SELECTED);
    settings->SetPrinterLayout(LAYOUT_RECEIPT);
    certificate();
    EXPECT_TRUE(receiver.received.empty());

    settings->SetPrinterLayout(LAYOUT_A4);
    certificate();
    ASSERT_EQ(receiver.received.size(), 1u);
    // "DEA 1 positive" under "Blood type" gives class 2.
    EXPECT_EQ(receiver.received[0].resultClass, 2);
}

TEST_F(HistoryViewTest, CertificateIsOfTheSelectedResultAfterANewOneArrived)
{
    CSingleton<CScribentMasterData>::Instance()->SetAutoPrint(false);
    ExampleMessage example = MakeExample();
    example.result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, "Blood type");
    example.result->SetChannelText(0, ZEL_LIS_EXPORT_VALUE, "DEA 1 positive");
    std::vector<std::unique_ptr<CZelLisExportDataEntry>> results;
    for (const char* patient : {"P1", "P2", "P3"})
    {
        results.push_back(std::make_unique<CZelLisExportDataEntry>(*example.result));
        results.back()->SetHeaderText(ZEL_LIS_EXPORT_PATIENT_ID, patient);
    }
    // Only P1 and P2 are published here; P3 comes later on the test thread.
    PublishAndShow({example.instrument.get(), results[0].get(), results[1].get()}, 2, 1);
    // Rows: P2, P1. The user selects P1.
    CListCtrlField& list = List(LIS_VIEW_LIST_RESULTS);
    // Row 1 of the control shows P1.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);

    // P3 is listed before the control hears of it, and the click comes first.
    Publish(*results[2]);
    ASSERT_TRUE(Eventually([] { return GetHistoryListInfoResults().GetResultCount() == 3; }));
    // The data list reads P3, P2, P1 while the control shows two rows.
    EXPECT_EQ(list.GetItemCount(), 2);
    CertificateReceiver receiver;
    view->SendMessage(WM_COMMAND, view->GetButtonId(HISTORY_FOOTER_CERTIFICATE), 0);
    ASSERT_EQ(receiver.received.size(), 1u);
    // Mapping control row 1 straight onto the data would give P2; the certificate must be of P1.
    EXPECT_EQ(receiver.received[0].markerText, "P1");
    ProcessPostedEvents();
}

TEST_F(HistoryViewTest, ShowsAnInstrumentAndAResult)
{
    const ExampleMessage example = MakeExample();
    PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
    ProcessPostedEvents();
    // Grabs the parent widget so the saved shot shows the view in its frame.
    const QImage image = parent.GetWidget()->grab().toImage();
    SaveShot(image, "history-view");
    EXPECT_FALSE(image.isNull());
}

// The view as the program shows it in an 800 x 600 window, with the message font.
class HistoryViewAt800By600Test : public HistoryViewTest
{
protected:
    HistoryViewAt800By600Test()
    {
        // Runs after HistoryViewTest's constructor and before SetUp, so the view is built at 800 x
        // 600.
        screen = RECT{0, 0, 800, 600};
        messageFont = true;
    }
};

TEST_F(HistoryViewAt800By600Test, CellsThatFitTheirColumnsShowWhole)
{
    ExampleMessage example = MakeExample();
    example.result->SetChannelText(0, ZEL_LIS_EXPORT_TEST_NAME, "Blood type");
    example.result->SetChannelText(0, ZEL_LIS_EXPORT_VALUE, "DEA 1 positive");
    PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
    ProcessPostedEvents();
    // Texts of at most the width of their columns in the message font. The test date and
    // "DEA 1 positive" are wider than their 9 and 7 percent of an 800-pixel window and are cut short:
    // the screen shows how much of them is seen.
    struct Cell
    {
        eLisViewListCtrls list;
        int column;
        const char* text;
    };
    const Cell cells[] = {
        {LIS_VIEW_LIST_INSTRUMENTS, 1, "A7"},     {LIS_VIEW_LIST_INSTRUMENTS, 2, "USA"},
        {LIS_VIEW_LIST_INSTRUMENTS, 4, "2.0"},    {LIS_VIEW_LIST_INSTRUMENTS, 5, "Dr Vet"},
        {LIS_VIEW_LIST_INSTRUMENTS, 6, "Clinic"}, {LIS_VIEW_LIST_INSTRUMENTS, 7, "Main St 1"},
        {LIS_VIEW_LIST_INSTRUMENTS, 9, "Town"},   {LIS_VIEW_LIST_INSTRUMENTS, 14, "mail"},
        {LIS_VIEW_LIST_RESULTS, 0, "A7"},         {LIS_VIEW_LIST_RESULTS, 2, "Rex"},
        {LIS_VIEW_LIST_RESULTS, 3, "S7"},         {LIS_VIEW_LIST_RESULTS, 8, "10.0-14.0"},
        {LIS_VIEW_LIST_RESULTS, 9, "80.1 s"},     {LIS_VIEW_LIST_RESULTS, 10, "72-102"},
    };
    for (const Cell& cell : cells)
    {
        // ASSERT stops the test if the control is not a table view, before it is used.
        auto* table = qobject_cast<QTableView*>(List(cell.list).GetWidget());
        ASSERT_NE(table, nullptr);
        // Compares the text as drawn, which would be cut short if it did not fit its column.
        EXPECT_EQ(ShownCellText(table, 0, cell.column), cell.text) << cell.list << ", " << cell.column;
    }
    SaveShot(parent.GetWidget()->grab().toImage(), "history-800x600");
}

// Counts the cell texts a list asks for while it draws.
class CountedCellTexts : public CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack
{
public:
    // Keeps the list's current callback as inner and puts itself in its place, so every cell text
    // the list asks for passes through here.
    explicit CountedCellTexts(CViewListCtrlOwnerData& list) : list(list), inner(*list.callback)
    {
        list.callback = this;
    }
    // Puts the inner callback back; each wrapper must end before its list does.
    ~CountedCellTexts() override { list.callback = &inner; }
    void GetCellText(std::string& text, int column, int row) override
    {
        ++asked;
        inner.GetCellText(text, column, row);
    }
    // Selection counts pass through unchanged.
    void OnSelectionCount(int count) override { inner.OnSelectionCount(count); }

    CViewListCtrlOwnerData& list;
    CViewListCtrlOwnerData::CViewListCtrlOwnerDataCallBack& inner;
    int asked = 0;
};

TEST_F(HistoryViewTest, AListIsRedrawnForItsOwnNewsAndResultsForTheirInstruments)
{
    CSingleton<CScribentMasterData>::Instance()->SetAutoPrint(false);
    const ExampleMessage example = MakeExample();
    PublishAndShow({example.instrument.get(), example.result.get()}, 1, 1);
    ProcessPostedEvents();
    // Installed only after the first rows are drawn and posted events have run, so both counts
    // start from nothing.
    CountedCellTexts instruments(view->GetList(LIS_VIEW_LIST_INSTRUMENTS));
    CountedCellTexts results(view->GetList(LIS_VIEW_LIST_RESULTS));

    // A new result: the instrument list has no news and is not drawn again.
    PublishAndShow({example.result.get()}, 2, 1);
    EXPECT_TRUE(ProcessEventsUntil([&] { return results.asked > 0; }));
    ProcessPostedEvents();
    // After all posted events have run, the instrument list has still not asked for a cell text.
    EXPECT_EQ(instruments.asked, 0);

    // The instrument again, now in the European format: its results' dates change with it.
    const ExampleMessage europe = MakeExample("Tolvane Analyzer", "Europe");
    results.asked = 0;
    // An instrument from the same analyzer in the European format replaces its row, so the counts
    // stay at two results and one instrument.
    PublishAndShow({europe.instrument.get()}, 2, 1);
    EXPECT_TRUE(ProcessEventsUntil([&] { return instruments.asked > 0 && results.asked > 0; }));
    // The result's date follows its instrument's new format, which only happens when the results
    // list is redrawn.
    EXPECT_EQ(List(LIS_VIEW_LIST_RESULTS).GetItemText(0, LIS_RESULT_TEST_DATE), "05/03/2024 07:08");
}

TEST_F(HistoryViewTest, EndsWhileItsWorkerIsBusy)
{
    const ExampleMessage example = MakeExample();
    // Far more entries than the view can show at once, so some are still queued when the view
    // ends.
    std::thread connection(
        [&]
        {
            Publish(*example.instrument);
            for (int i = 0; i < 300; ++i)
                Publish(*example.result);
        });
    // Some rows shown, many still queued or on their way to the controls.
    ASSERT_TRUE(ProcessEventsUntil([&] { return List(LIS_VIEW_LIST_RESULTS).GetItemCount() > 5; }));
    // Ends the view while entries are still arriving; its destructor shuts the worker down first.
    view.reset();
    // Joined only after the view has ended, so the last entries are published to a worker that has
    // already stopped.
    connection.join();
    // Ending the view leaves both lists empty.
    EXPECT_EQ(GetHistoryListInfoResults().GetResultCount(), 0);
    EXPECT_EQ(GetHistoryListInfoInstruments().GetInstrumentCount(), 0);
}
} // namespace
