// The Certificate view built standalone, its printing held at a gate of the test's own: the rows a
// certificate gets from what the user filled in, the gender steps, Print while a print runs, a new
// opening during a print, Print without a print queue, and the view's end during the pause after a
// print.
#include "app/CertificateView.h"

#include "foundation/OutsideText.h"
#include "foundation/SettingsStore.h"
#include "platform/Thread.h"
#include "tests/tools/RecordedMessageBoxes.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Rows = std::vector<std::pair<std::string, std::string>>;

// Keeps what the view would print instead of printing it; while closed it holds the print
// thread in its print.
class CPrintGate
{
public:
    void Print(const CBloodTypeCertificateData& data)
    {
        std::unique_lock<std::mutex> lock(mutex);
        printed.push_back(data);
        opened.wait(lock, [this] { return isOpen; });
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex);
        isOpen = false;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            isOpen = true;
        }
        opened.notify_all();
    }
    std::vector<CBloodTypeCertificateData> Printed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return printed;
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = true;
    std::vector<CBloodTypeCertificateData> printed;
};

CBloodTypeCertificateData Canine(const std::string& patientId = "Rex")
{
    return CBloodTypeCertificateData(2, patientId, {{"Patient ID:", patientId}, {"Test date:", "03/05/2024"}},
                                     {"Dr Vet", "Clinic"}, "lab", 0, 0);
}

class CertificateViewTest : public ViewTestFixture<CInstrumentViewCertificate, TempProfileTest>
{
protected:
    CertificateViewTest() { screen = RECT{0, 0, 1024, 768}; }

    void SetUp() override
    {
        ViewTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_store = std::make_unique<CSettingsRegistry>();
        BuildView();
        view->SetPrintFunction([this](const CBloodTypeCertificateData& data) { gate.Print(data); });
        view->Show();
        view->ShowWindow(SW_SHOW);
    }

    void TearDown() override
    {
        gate.Open();
        ReleaseViews();
        m_store.reset();
        ViewTestFixture::TearDown();
    }

    void Command(UINT controlId) { view->SendMessage(WM_COMMAND, controlId, 0); }
    void StepGender(int times)
    {
        for (int i = 0; i < times; ++i)
            Command(view->GetFunctionButton(CERTIFICATE_ITEM_GENDER).GetControlId());
    }
    CFunctionBtn& PrintButton() { return view->GetButton(CERTIFICATE_FOOTER_PRINT); }
    void PressPrint() { Command(view->GetButtonId(CERTIFICATE_FOOTER_PRINT)); }
    bool PrintEnabledAgain()
    {
        return ProcessEventsUntil([&] { return !PrintButton().IsDisabled(); });
    }

    std::unique_ptr<CSettingsRegistry> m_store;
    CPrintGate gate;
};

TEST_F(CertificateViewTest, CaptionsAndAFreshOpeningShowOnlyThePatient)
{
    const std::vector<std::string> captions = {"Patient ID:", "Owner:", "Age:", "Breed:", "Gender:"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(view->GetCaptionField(row).GetText(), captions[row]);
    EXPECT_EQ(view->GetTitle().GetText(), "Certificate");
    EXPECT_EQ(view->GetButton(CERTIFICATE_FOOTER_CANCEL).GetText(), "Cancel");
    EXPECT_EQ(PrintButton().GetText(), "Print");

    CBloodTypeCertificateData data = Canine();
    view->OnParam(data);
    view->SetItemText(CERTIFICATE_ITEM_OWNER, "Berg");
    view->GetKeyboardItem(CERTIFICATE_ITEM_OWNER).SetValue("Berg");
    StepGender(2);
    ProcessPostedEvents();
    SaveShot(parent.GetWidget()->grab().toImage(), "certificate-view");

    // The next opening forgets everything the last one was given.
    // A name in two written forms shows in its first.
    CBloodTypeCertificateData next = Canine("Bello|Belo");
    view->OnParam(next);
    EXPECT_EQ(view->GetItemText(CERTIFICATE_ITEM_PATIENT_ID), "Bello");
    for (int row = 1; row < 5; ++row)
        EXPECT_EQ(view->GetItemText(row), "") << row;
    EXPECT_EQ(view->GetKeyboardItem(CERTIFICATE_ITEM_OWNER).GetValue(), "");
    EXPECT_EQ(view->GetKeyboardItem(CERTIFICATE_ITEM_PATIENT_ID).GetValue(), "Bello|Belo");
    EXPECT_EQ(view->GetGender(), 3);
    EXPECT_EQ(view->GetCertificateData().markerText, "Bello|Belo");
}

// The columns of the image that hold ink (dark pixels), and the rows each of them inks.
struct Ink
{
    int first = -1;
    int last = -1;
    int top = -1;
    int bottom = -1;
};

Ink InkOf(const QImage& image, int fromX, int toX)
{
    Ink ink;
    for (int x = fromX; x < toX; ++x)
        for (int y = 0; y < image.height(); ++y)
        {
            if (qGray(image.pixel(x, y)) >= 96)
                continue;
            if (ink.first < 0)
                ink.first = x;
            ink.last = x;
            if (ink.top < 0 || y < ink.top)
                ink.top = y;
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// A patient ID too long for its row, without a blank to wrap at: the row shows its start and ends
// in a mark where it is cut; the certificate gets it whole.
// A patient's ID too wide for its row shows its start and its end, the mark between them, as a
// screen cuts every name; a peer's megabyte reaches the field bounded. The certificate prints the
// whole ID either way.
TEST_F(CertificateViewTest, ALongPatientIdShowsBothEndsWithTheMarkBetween)
{
    const struct
    {
        const char* name;
        std::string id;
    } cases[] = {
        {"wider than the row", "K9-2024-0815-4711-0042-0815-4711-0042-0815-4711-0042-0815-4711-9"},
        {"a peer's megabyte", "K9-" + std::string(1000000, '7') + "-end"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CBloodTypeCertificateData data = Canine(c.id);
        view->OnParam(data);
        ProcessPostedEvents();
        CTextField& field = view->GetValueField(CERTIFICATE_ITEM_PATIENT_ID);
        SaveShot(parent.GetWidget()->grab().toImage(),
                 std::string("certificate-view-long-id-") + (c.id.size() > 100 ? "megabyte" : "wide"));
        const QImage row = field.GetWidget()->grab().toImage();
        const Ink text = InkOf(row, 0, row.width());
        ASSERT_GE(text.first, 0) << "no text in the row";
        // Both ends stand inside the row, not cut at its edges.
        EXPECT_GT(text.first, 1);
        EXPECT_LT(text.last, row.width() - 2);
        // The last ink is the ID's last digit or letter, not the mark's dots low on the line.
        const Ink end = InkOf(row, text.last - 1, text.last + 1);
        EXPECT_LT(end.top, text.top + (text.bottom - text.top) / 2);
        const CTextField::CTextFieldText lines = field.GetLines();
        ASSERT_EQ(lines.lineCount, 1);
        const std::string& shown = lines.line[0];
        EXPECT_EQ(shown.substr(0, 6), c.id.substr(0, 6)) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 4), c.id.substr(c.id.size() - 4)) << shown;
        EXPECT_NE(shown.find("..."), std::string::npos) << shown;
        EXPECT_LE(field.GetText().size(), MaxScreenNameLength);

        EXPECT_EQ(view->GetItemText(CERTIFICATE_ITEM_PATIENT_ID), c.id);
        EXPECT_EQ(view->CompleteCertificate().rows.front().second, c.id);
    }
}

TEST_F(CertificateViewTest, GenderStepsThroughFourValuesAndRoundAgain)
{
    CBloodTypeCertificateData data = Canine();
    view->OnParam(data);
    const std::vector<std::string> steps = {"Female", "Female neutered", "Male", "Male neutered", "Female"};
    for (const std::string& expected : steps)
    {
        // The value field steps as its "<" does.
        Command(view->GetValueField(CERTIFICATE_ITEM_GENDER).GetControlId());
        EXPECT_EQ(view->GetItemText(CERTIFICATE_ITEM_GENDER), expected);
    }
    view->ShowGenderText(view.get(), 4);
    EXPECT_EQ(view->GetItemText(CERTIFICATE_ITEM_GENDER), "");
}

TEST_F(CertificateViewTest, RowsLeftEmptyStayOffTheCertificate)
{
    struct Case
    {
        const char* what;
        CBloodTypeCertificateData data;
        std::vector<std::pair<int, std::string>> typed;
        int genderSteps;
        Rows rows;
        std::string marker;
    };
    const std::vector<Case> cases = {
        {"nothing filled in", Canine(), {}, 0, {{"Patient ID:", "Rex"}, {"Test date:", "03/05/2024"}}, "Rex"},
        {"everything",
         Canine(),
         {{1, "Berg"}, {2, "7"}, {3, "Collie"}},
         2,
         {{"Patient ID:", "Rex"},
          {"Test date:", "03/05/2024"},
          {"Owner:", "Berg"},
          {"Age:", "7"},
          {"Breed:", "Collie"},
          {"Gender:", "Female neutered"}},
         "Rex"},
        {"owner typed and cleared, breed only",
         Canine(),
         {{1, "Berg"}, {1, ""}, {3, "Collie"}},
         0,
         {{"Patient ID:", "Rex"}, {"Test date:", "03/05/2024"}, {"Breed:", "Collie"}},
         "Rex"},
        {"patient ID emptied keeps its row",
         Canine(),
         {{0, ""}, {2, "3"}},
         1,
         {{"Patient ID:", ""}, {"Test date:", "03/05/2024"}, {"Age:", "3"}, {"Gender:", "Female"}},
         ""},
        {"data without rows gets the patient ID's row",
         CBloodTypeCertificateData(0, "Rex", {}, {}, "lab", 0, 0),
         {{0, "Max"}},
         0,
         {{"Patient ID:", "Max"}},
         "Rex"},
        {"the labels in the certificate's language",
         CBloodTypeCertificateData(0, "Rex", {{"Patienten-Nr.:", "Rex"}}, {}, "lab", 0, DE),
         {{1, "Berg"}},
         1,
         {{"Patienten-Nr.:", "Rex"}, {"Besitzer:", "Berg"}, {"Geschlecht:", "Weiblich"}},
         "Rex"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CBloodTypeCertificateData data = c.data;
        view->OnParam(data);
        for (const auto& [row, text] : c.typed)
            view->SetItemText(row, text);
        StepGender(c.genderSteps);
        const CBloodTypeCertificateData completed = view->CompleteCertificate();
        EXPECT_EQ(completed.rows, c.rows);
        EXPECT_EQ(completed.markerText, c.marker);
        EXPECT_EQ(completed.addressLines, c.data.addressLines);
        EXPECT_EQ(completed.resultClass, c.data.resultClass);
        EXPECT_EQ(completed.printerName, "lab");
        // The view keeps its data as given: each print completes a copy.
        EXPECT_EQ(view->GetCertificateData().rows, c.data.rows);
    }
}

TEST_F(CertificateViewTest, PrintIsRefusedWhileAPrintRunsAndUsesWhatItWasPressedOn)
{
    CBloodTypeCertificateData data = Canine();
    view->OnParam(data);
    view->SetItemText(CERTIFICATE_ITEM_OWNER, "Berg");
    gate.Close();
    PressPrint();
    EXPECT_TRUE(PrintButton().IsDisabled());
    ProcessPostedEvents();
    SaveShot(parent.GetWidget()->grab().toImage(), "certificate-view-printing");
    ASSERT_TRUE(ProcessEventsUntil([&] { return gate.Printed().size() == 1; }));

    // A real click on the disabled button and a command already queued both print nothing.
    QWidget* button = PrintButton().GetWidget();
    Click(button, button->rect().center());
    PressPrint();
    ProcessPostedEvents();

    // A new opening while the printer works changes only later prints.
    CBloodTypeCertificateData other = Canine("Bello");
    view->OnParam(other);
    gate.Open();
    ASSERT_TRUE(PrintEnabledAgain());
    const std::vector<CBloodTypeCertificateData> printed = gate.Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].markerText, "Rex");
    EXPECT_EQ(printed[0].rows.back(), (std::pair<std::string, std::string>{"Owner:", "Berg"}));

    PressPrint();
    ASSERT_TRUE(ProcessEventsUntil([&] { return gate.Printed().size() == 2; }));
    EXPECT_EQ(gate.Printed()[1].markerText, "Bello");
    EXPECT_EQ(gate.Printed()[1].rows.size(), 2u);
}

// With no thread to spare Print prints nothing and says so, in the log and in a box over the view;
// the next press prints.
TEST_F(CertificateViewTest, PrintWithoutAThreadToSpareSaysSoAndTheNextPressPrints)
{
    RecordingLogSink log;
    RecordedMessageBoxes boxes;
    CBloodTypeCertificateData data = Canine();
    view->OnParam(data);
    {
        const CThreadStartLimit none(0);
        PressPrint();
    }
    EXPECT_FALSE(PrintButton().IsDisabled());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "The work cannot be started now; please try again.");
    EXPECT_EQ(boxes.Shown()[0].caption, "Print");
    EXPECT_EQ(log.Count(eLogError, "Printing",
                        "The certificate was not printed: no thread could start to hand it over"),
              1);
    EXPECT_TRUE(gate.Printed().empty());

    PressPrint();
    ASSERT_TRUE(ProcessEventsUntil([&] { return gate.Printed().size() == 1; }));
    EXPECT_EQ(gate.Printed()[0].markerText, "Rex");
}

// Without the shell's print queue a certificate would be in no journal: nothing prints, the log says
// why, and Print comes back.
TEST_F(CertificateViewTest, WithoutAPrintQueueNothingPrintsAndTheLogSaysWhy)
{
    RecordingLogSink log;
    view->SetPrintFunction(nullptr);
    CBloodTypeCertificateData data = Canine();
    view->OnParam(data);
    PressPrint();
    ASSERT_TRUE(PrintEnabledAgain());
    std::vector<std::string> printing;
    for (const RecordingLogSink::Entry& entry : log.Entries())
        if (entry.module == "Printing")
            printing.push_back(entry.text);
    EXPECT_EQ(printing,
              std::vector<std::string>{
                  "Certificate of patient \"Rex\" was not printed: there is no print queue to hand it to"});
    EXPECT_TRUE(gate.Printed().empty());
}

TEST_F(CertificateViewTest, TheViewMayGoDuringThePauseAfterAPrint)
{
    CBloodTypeCertificateData data = Canine();
    view->OnParam(data);
    PressPrint();
    ASSERT_TRUE(ProcessEventsUntil([&] { return gate.Printed().size() == 1; }));
    // The print is done and the thread pauses: the window and the view go now.
    view->DestroyWindow();
    view.reset();
    ProcessPostedEvents();
}

TEST_F(CertificateViewTest, CancelReturnsToTheViewThatOpenedIt)
{
    CInstrumentViewInterface opener(host.get(), &COpticsModuleDummy::Instance(), nullptr, "Opener");
    opener.CreateHiddenWindow();
    CViewFunctor openerFunctor;
    openerFunctor.SetTarget(&opener);
    CBloodTypeCertificateData data = Canine();
    CertificateViewFunctor.SetTarget(view.get());
    CertificateViewFunctor.OpenWithReturn(&openerFunctor, data);
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
    PressPrint();
    Command(view->GetButtonId(CERTIFICATE_FOOTER_CANCEL));
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), &opener);
    EXPECT_TRUE(ProcessEventsUntil([&] { return gate.Printed().size() == 1; }));
    CViewSwitcher::Instance().Forget(&opener);
    CertificateViewFunctor.SetTarget(nullptr);
}
} // namespace
