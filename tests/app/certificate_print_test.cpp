// A blood-typing certificate made as a user makes it, in the whole application: an analyzer sends
// a canine result, History's Certificate opens the view with the patient, owner and age are typed
// on the on-screen keyboard, the gender is stepped, and Print delivers one page to the selected
// queue of a private scheduler. Cancel returns to History, and the next opening starts empty.
#include "app/CertificateView.h"
#include "app/HistoryLists.h"
#include "app/HistoryView.h"
#include "app/HomeView.h"
#include "app/KeyboardView.h"
#include "foundation/Collections.h"
#include "foundation/ScribentMasterData.h"
#include "tests/tools/AnalyzerSimulator.h"
#include "tests/tools/AppFixture.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/ExampleResult.h"
#include "tests/tools/KeyboardInput.h"
#include "tests/tools/WidgetInput.h"
#include "ui/ViewFunctor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
class CertificatePrintTest : public InProcessAppTest
{
protected:
    // The private print scheduler starts before the application, so the queue "lab" named in the
    // settings already exists. If the scheduler skipped or failed, the application is never
    // started.
    void SetUp() override
    {
        StartPrivateCups(cups, "lab");
        if (IsSkipped() || HasFatalFailure())
            return;
        InProcessAppTest::SetUp();
    }
    // Shuts the application down before the scheduler it may still be printing to.
    void TearDown() override
    {
        InProcessAppTest::TearDown();
        cups.reset();
    }
    // AutoPrint 0 keeps the arriving result from printing by itself, so the job WaitForJob sees
    // comes from the Print button. The selected printer is the queue SetUp started.
    void StoreSettings() override
    {
        WriteProfileInt("Scribent", "AutoPrint", 0);
        WriteProfileString("Scribent", "SelectedPrinter", "lab");
    }

    static CInstrumentViewInterface* Current() { return CViewSwitcher::Instance().GetCurrent(); }
    // Views are taken from their functors, so comparing a view's address with Current() checks
    // which view is on screen.
    template <class V> static V& View(CViewFunctor& functor)
    {
        return *dynamic_cast<V*>(functor.GetTarget());
    }
    CInstrumentViewScribentHome& Home() { return View<CInstrumentViewScribentHome>(HomeViewFunctor); }
    CInstrumentViewScribentHistory& History()
    {
        return View<CInstrumentViewScribentHistory>(HistoryViewFunctor);
    }
    CInstrumentViewCertificate& Certificate()
    {
        return View<CInstrumentViewCertificate>(CertificateViewFunctor);
    }
    CInstrumentViewKeyboard& Keyboard() { return View<CInstrumentViewKeyboard>(KeyboardViewFunctor); }
    CUIKeyBoard& Keys() { return Keyboard().GetKeyboard(); }

    // Types letters as shown on the keys: upper case through Caps.
    void TypeLetters(const std::string& text)
    {
        for (const char c : text)
        {
            // The keys are labelled in upper case, and Caps is pressed before and after each
            // capital. Worked case: "Berg" clicks Caps, B, Caps, then E, R and G.
            const bool upper = c >= 'A' && c <= 'Z';
            if (upper)
                ClickAndWait(Keys().capsKey);
            ClickAndWait(KeyLabelled(Keys().letterKeys, std::string(1, upper ? c : char(c - 'a' + 'A'))));
            if (upper)
                ClickAndWait(Keys().capsKey);
        }
    }

    std::unique_ptr<PrivateCups> cups;
};

// A match anywhere inside any line counts, so "Dr Vet" is found within a longer line.
bool HasLine(const std::vector<std::string>& lines, const std::string& expected)
{
    for (const std::string& line : lines)
        if (line.find(expected) != std::string::npos)
            return true;
    return false;
}

TEST_F(CertificatePrintTest, HistoryCertificatePrintDeliversTheCompletedCertificate)
{
    // UTC pins the printed test time to the expected text whatever the machine's zone is.
    ScopedTimeZone zone("UTC0");
    AnalyzerSimulator analyzer;
    // The header's sender fields become the clinic, address, phone and email lines checked on the
    // printout, and patient "Rex" becomes the patient ID.
    const std::vector<std::string> records = {
        "H|\\^&|||Tolvane Analyzer^2.0^^K9|Dr Vet^Clinic^Main St 1^^Town^^N1^555 "
        "0100^^mail^|||||USA^English\r",
        "P|1|Rex||||||||||||S7\r",
        "R|1|^^^Blood type|DEA 1 positive|||||F|||" + ExampleTestTimeText + "\r",
        "C|1||C^X9\r",
        "L|1|N\r",
    };
    bool sent = false;
    OnWorkerServingSends([&] { sent = analyzer.Connect(port) && analyzer.SendMessage(records); });
    ASSERT_TRUE(sent);

    ClickAndWait(Home().GetButton(HOME_FOOTER_HISTORY));
    ASSERT_EQ(Current(), &History());
    CListCtrlField& results = History().GetList(LIS_VIEW_LIST_RESULTS).list;
    // Waits for the result to reach the list; on failure the message shows how many results the
    // history holds.
    ASSERT_TRUE(ProcessEventsUntil([&] { return results.GetItemCount() == 1; }))
        << "results listed: " << GetHistoryListInfoResults().GetResultCount();
    results.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    ClickAndWait(History().GetButton(HISTORY_FOOTER_CERTIFICATE));
    ASSERT_EQ(Current(), &Certificate());
    EXPECT_EQ(Certificate().GetItemText(CERTIFICATE_ITEM_PATIENT_ID), "Rex");

    // The owner through the value field, the age through its "<"; a breed typed and cancelled.
    ClickAndWait(Certificate().GetValueField(CERTIFICATE_ITEM_OWNER));
    ASSERT_EQ(Current(), &Keyboard());
    EXPECT_EQ(Keyboard().GetHeader().GetTitle().GetText(), "Owner");
    TypeLetters("Berg");
    ClickAndWait(Keys().doneButton);
    ASSERT_EQ(Current(), &Certificate());
    // The age row's function button opens the keyboard in numeric mode.
    ClickAndWait(Certificate().GetFunctionButton(CERTIFICATE_ITEM_AGE));
    EXPECT_TRUE(Keyboard().IsNumericMode());
    ClickDigits(Keys(), "7");
    ClickAndWait(Keys().doneButton);
    // The breed is typed and then cancelled, so it stays empty and the printout must have no
    // "Breed:" line.
    ClickAndWait(Certificate().GetFunctionButton(CERTIFICATE_ITEM_BREED));
    TypeLetters("Collie");
    ClickAndWait(Keys().cancelButton);
    ASSERT_EQ(Current(), &Certificate());
    // One step from the unset gender gives "Female", which the printout is checked for.
    ClickAndWait(Certificate().GetFunctionButton(CERTIFICATE_ITEM_GENDER));
    EXPECT_EQ(Certificate().GetItemText(CERTIFICATE_ITEM_OWNER), "Berg");
    EXPECT_EQ(Certificate().GetItemText(CERTIFICATE_ITEM_AGE), "7");
    EXPECT_EQ(Certificate().GetItemText(CERTIFICATE_ITEM_BREED), "");
    EXPECT_EQ(Certificate().GetItemText(CERTIFICATE_ITEM_GENDER), "Female");
    SaveShot(app.m_pMainWnd->GetWidget()->grab().toImage(), "certificate-view-filled");

    CFunctionBtn& print = Certificate().GetButton(CERTIFICATE_FOOTER_PRINT);
    ClickAndWait(print);
    // Print disables itself while the job runs and is enabled again once it is done, as checked
    // below.
    EXPECT_TRUE(print.IsDisabled());
    std::optional<std::string> job;
    OnWorkerServingSends([&] { job = cups->WaitForJob("lab", HangBound); });
    ASSERT_TRUE(job) << cups->LogTail();
    const auto text = PdfText(*job);
    ASSERT_TRUE(text);
    const std::vector<std::string> lines = SqueezedLines(*text);
    for (const std::string expected :
         {"Patient ID: Rex", "Test date: 03/05/2024 07:08 AM", "Owner: Berg", "Age: 7", "Gender: Female",
          "Dr Vet", "Clinic", "Main St 1", "Town N1", "Phone number: 555 0100", "Email: mail"})
        EXPECT_TRUE(HasLine(lines, expected)) << expected << " in\n" << *text;
    EXPECT_FALSE(HasLine(lines, "Breed:")) << *text;
    EXPECT_TRUE(ProcessEventsUntil([&] { return !print.IsDisabled(); }));

    // Cancel discards the entries: the next opening keeps the patient ID from the result, but
    // owner, age and gender start empty.
    ClickAndWait(Certificate().GetButton(CERTIFICATE_FOOTER_CANCEL));
    ASSERT_EQ(Current(), &History());
    ClickAndWait(History().GetButton(HISTORY_FOOTER_CERTIFICATE));
    ASSERT_EQ(Current(), &Certificate());
    EXPECT_EQ(Certificate().GetItemText(CERTIFICATE_ITEM_PATIENT_ID), "Rex");
    for (const int row : {CERTIFICATE_ITEM_OWNER, CERTIFICATE_ITEM_AGE, CERTIFICATE_ITEM_GENDER})
        EXPECT_EQ(Certificate().GetItemText(row), "") << row;
    analyzer.Disconnect();
}
} // namespace
