// The Setup view built standalone over a temporary profile and pressed with the mouse: the values
// it shows and the profile values each press writes, the printer chosen in the print dialog of a
// private CUPS scheduler, the version line from the executable's time, and where its items lie.
#include "app/KeyboardView.h"
#include "app/SetupView.h"

#include "app/ServerApp.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SettingsStore.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "platform/Profile.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "tests/tools/CupsFixture.h"
#include "tests/tools/RecordedMessageBoxes.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/ShownMessageBox.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "ui/KeyboardItems.h"

#include <QApplication>
#include <QImage>
#include <QPrintDialog>
#include <QWidget>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utime.h>
#include <vector>

namespace
{
// An executable last written on 19 December 2017 at 15:31:40 local time, made the program's own
// for the object's lifetime.
class ScopedExecutable
{
public:
    explicit ScopedExecutable(const std::filesystem::path& folder)
        : m_path((folder / "scribent").string()), m_saved(ExecutablePath)
    {
        std::ofstream(m_path) << "program";
        CTime written;
        if (CTime::FromLocal(2017, 12, 19, 15, 31, 40, written))
        {
            const utimbuf times{static_cast<time_t>(written.GetTime()),
                                static_cast<time_t>(written.GetTime())};
            m_made = ::utime(m_path.c_str(), &times) == 0;
        }
        ExecutablePath = m_path;
    }
    ~ScopedExecutable() { ExecutablePath = m_saved; }
    ScopedExecutable(const ScopedExecutable&) = delete;
    ScopedExecutable& operator=(const ScopedExecutable&) = delete;

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_saved;
    bool m_made = false;
};

// Stands in for the Keyboard view: keeps the item it is opened with, so the test can answer as
// the keyboard's buttons do.
class CStandInKeyboard : public CStandInView, public CViewParamCallBack<CKeyboardItemBase&>
{
public:
    explicit CStandInKeyboard(CInstrumentBase* host) : CStandInView(host, "Keyboard")
    {
        KeyboardViewFunctor.SetReceiver(this);
    }
    ~CStandInKeyboard() override { KeyboardViewFunctor.SetReceiver(nullptr); }
    void OnParam(CKeyboardItemBase& item) override { this->item = &item; }

    CKeyboardItemBase* item = nullptr;
};

class SetupViewTest : public ViewTestFixture<CInstrumentViewScribentSetup, TempProfileTest>
{
protected:
    void SetUp() override
    {
        ViewTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        store = std::make_unique<CSettingsRegistry>();
        BuildStandIn(home, &HomeViewFunctor, "ScribentHome");
        BuildStandIn(keyboard, &KeyboardViewFunctor);
        BuildView(&logClient, &SetupViewFunctor);
    }

    void TearDown() override
    {
        ReleaseViews();
        store.reset();
        ViewTestFixture::TearDown();
    }

    std::string Shown(eScribentSetupItems item) { return view->GetValueText(item); }

    // A press and release on the button, then the command it posted.
    void Press(eScribentSetupItems item)
    {
        Click(view->GetSetupButton(item).GetWidget(), {20, 20});
        ProcessPostedEvents();
    }

    static std::string Stored(const std::string& entry)
    {
        return GetProfileString("Scribent", entry, "(none)");
    }

    RecordingLogSink log;
    CLogClient logClient{LisLogModule};
    std::unique_ptr<CSettingsRegistry> store;
    std::unique_ptr<CStandInView> home;
    std::unique_ptr<CStandInKeyboard> keyboard;
};

TEST_F(SetupViewTest, AFreshProfileShowsTheDefaultsAndIsNotWritten)
{
    SetupViewFunctor.Open();
    ASSERT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
    EXPECT_TRUE(view->IsWindowVisible());

    EXPECT_EQ(view->GetTitle().GetText(), "Settings");
    struct Item
    {
        eScribentSetupItems item;
        const char* caption;
        const char* value;
    };
    for (const Item& i : {Item{SETUP_ITEM_IP_PORT, "IP Port", "3842"},
                          Item{SETUP_ITEM_PRINT_NEW_RESULTS, "Print new results", "Yes"},
                          Item{SETUP_ITEM_PRINTER, "Printer", ""}, Item{SETUP_ITEM_LAYOUT, "Layout", "A4"}})
    {
        SCOPED_TRACE(i.caption);
        EXPECT_EQ(view->GetSetupButton(i.item).GetText(), i.caption);
        EXPECT_EQ(Shown(i.item), i.value);
    }
    EXPECT_EQ(view->GetButton(SETUP_FOOTER_DONE).GetText(), "Done");
    EXPECT_FALSE(std::filesystem::exists(ProfileFile())) << ProfileText();
}

TEST_F(SetupViewTest, LayoutStepsBetweenReceiptAndA4FromWhateverIsStored)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> stored;
        const char* shownBefore;
        const char* written;
        const char* shownAfter;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, "A4", "RECIEPT", "Receipt"},
        {"receipt", "RECIEPT", "Receipt", "A4", "A4"},
        {"A4", "A4", "A4", "RECIEPT", "Receipt"},
        {"a name of no layout", "Receipt", "A4", "RECIEPT", "Receipt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.stored)
            WriteProfileString("Scribent", "PrinterLayout", *c.stored);
        view->Show();
        EXPECT_EQ(Shown(SETUP_ITEM_LAYOUT), c.shownBefore);
        Press(SETUP_ITEM_LAYOUT);
        EXPECT_EQ(Stored("PrinterLayout"), c.written);
        EXPECT_EQ(Shown(SETUP_ITEM_LAYOUT), c.shownAfter);
    }

    // Twice from A4: the receipt, then A4 again.
    WriteProfileString("Scribent", "PrinterLayout", "A4");
    view->Show();
    Press(SETUP_ITEM_LAYOUT);
    Press(SETUP_ITEM_LAYOUT);
    EXPECT_EQ(Stored("PrinterLayout"), "A4");
    EXPECT_EQ(Shown(SETUP_ITEM_LAYOUT), "A4");
}

TEST_F(SetupViewTest, PrintNewResultsTurnsAnyStoredOnValueOffThenOn)
{
    WriteProfileInt("Scribent", "AutoPrint", 5);
    view->Show();
    EXPECT_EQ(Shown(SETUP_ITEM_PRINT_NEW_RESULTS), "Yes");

    Press(SETUP_ITEM_PRINT_NEW_RESULTS);
    EXPECT_EQ(GetProfileInt("Scribent", "AutoPrint", -1), 0);
    EXPECT_EQ(Shown(SETUP_ITEM_PRINT_NEW_RESULTS), "No");

    Press(SETUP_ITEM_PRINT_NEW_RESULTS);
    EXPECT_EQ(GetProfileInt("Scribent", "AutoPrint", -1), 1);
    EXPECT_EQ(Shown(SETUP_ITEM_PRINT_NEW_RESULTS), "Yes");
}

TEST_F(SetupViewTest, ShowingReadsTheProfileAfreshAndDoneReturnsHome)
{
    view->Show();
    WriteProfileInt("Scribent", "PortNumberIP", 70000); // shown as its low 16 bits
    WriteProfileInt("Scribent", "AutoPrint", 0);
    WriteProfileString("Scribent", "SelectedPrinter", "Front desk");
    WriteProfileString("Scribent", "PrinterLayout", "RECIEPT");
    SetupViewFunctor.Open();
    EXPECT_EQ(Shown(SETUP_ITEM_IP_PORT), "4464");
    EXPECT_EQ(Shown(SETUP_ITEM_PRINT_NEW_RESULTS), "No");
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "Front desk");
    EXPECT_EQ(Shown(SETUP_ITEM_LAYOUT), "Receipt");

    // The port button only opens the keyboard on the port shown, and its Cancel comes back: nothing
    // is written.
    const std::string before = ProfileText();
    Press(SETUP_ITEM_IP_PORT);
    ASSERT_EQ(CViewSwitcher::Instance().GetCurrent(), keyboard.get());
    ASSERT_NE(keyboard->item, nullptr);
    EXPECT_EQ(keyboard->item->GetValue(), "4464");
    keyboard->item->OnCancel();
    EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
    EXPECT_EQ(ProfileText(), before);

    Click(view->GetButton(SETUP_FOOTER_DONE).GetWidget(), {20, 20});
    EXPECT_TRUE(ProcessEventsUntil([&] { return CViewSwitcher::Instance().GetCurrent() == home.get(); }));
    EXPECT_FALSE(view->IsWindowVisible());
    EXPECT_EQ(ProfileText(), before);
}

TEST_F(SetupViewTest, APortConfirmedOnTheKeyboardIsStored)
{
    view->StorePortEntry("");
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
    view->StorePortEntry("8080");
    EXPECT_EQ(GetProfileInt("Scribent", "PortNumberIP", -1), 8080);
    view->StorePortEntry("00443");
    EXPECT_EQ(GetProfileInt("Scribent", "PortNumberIP", -1), 443);
}

// A press whose value the profile does not take (here a folder lies in its place) says so in a box
// over Setup, captioned with the item, naming the file and why, as the log does; the value shown stays
// what the profile gives.
TEST_F(SetupViewTest, AValueTheProfileDoesNotTakeIsToldInABox)
{
    std::filesystem::create_directories(ProfileFile());
    SetupViewFunctor.Open();
    const std::string text = "The value was not stored in the profile \"" + ProfileFile().string() +
                             "\": it is no regular file but a folder.";
    struct
    {
        eScribentSetupItems item;
        std::function<void()> press;
        const char* caption;
        const char* entry;
        const char* shown;
    } const cases[] = {
        {SETUP_ITEM_PRINT_NEW_RESULTS, [&] { Press(SETUP_ITEM_PRINT_NEW_RESULTS); }, "Print new results",
         "AutoPrint", "Yes"},
        {SETUP_ITEM_LAYOUT, [&] { Press(SETUP_ITEM_LAYOUT); }, "Layout", "PrinterLayout", "A4"},
        // Stored as Setup shows again after the keyboard's Done.
        {SETUP_ITEM_IP_PORT,
         [&]
         {
             Press(SETUP_ITEM_IP_PORT);
             ASSERT_NE(keyboard->item, nullptr);
             keyboard->item->SetValue("8080");
             keyboard->item->OnDone();
         },
         "IP Port", "PortNumberIP", "3842"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caption);
        RecordedMessageBoxes boxes;
        c.press();
        EXPECT_EQ(CViewSwitcher::Instance().GetCurrent(), view.get());
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, c.caption);
        EXPECT_EQ(boxes.Shown()[0].text, text);
        EXPECT_EQ(boxes.Shown()[0].type, UINT(MB_OK | MB_ICONERROR));
        EXPECT_EQ(Shown(c.item), c.shown);
        EXPECT_EQ(
            log.TextsStartingWith(eLogError, "Settings",
                                  std::string("Scribent/") + c.entry + " was not stored in the profile ")
                .size(),
            1u);
    }
    std::filesystem::remove(ProfileFile());
}

// The profile the program wrote, removed by hand a moment before the press, before any look found it
// gone: the press takes it for a file another program writes anew, and the box over Setup says so.
TEST_F(SetupViewTest, APressOnAProfileJustRemovedShowsWhyItWasNotStored)
{
    SetupViewFunctor.Open();
    Press(SETUP_ITEM_PRINT_NEW_RESULTS);
    ASSERT_EQ(Stored("AutoPrint"), "0");
    const std::uintmax_t written = std::filesystem::file_size(ProfileFile());
    // No look at the file until the press: it is the first to find the file gone.
    SetProfileCheckInterval(std::chrono::hours(1));
    std::filesystem::remove(ProfileFile());

    // Shown as the program shows it, and answered as a person would once it is up.
    const ShownMessageBox box = AnswerTheMessageBox(parent, [&] { Press(SETUP_ITEM_PRINT_NEW_RESULTS); });
    SetProfileCheckInterval(ProfileCheckInterval);

    ASSERT_FALSE(box.screen.isNull()) << "no box was shown";
    SaveShot(box.screen, "setup-view-value-not-stored");
    EXPECT_EQ(box.caption.toStdString(), "Print new results");
    EXPECT_EQ(box.text.toStdString(), "The value was not stored in the profile \"" + ProfileFile().string() +
                                          "\": it was gone where the largest size read or written was " +
                                          std::to_string(written) + " bytes, also after a wait of " +
                                          std::to_string(ProfileCutShortWait.count()) +
                                          " ms: another program may be writing it; nothing was written.");
    EXPECT_EQ(Shown(SETUP_ITEM_PRINT_NEW_RESULTS), "Yes");
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
}

TEST_F(SetupViewTest, TheVersionLineTellsTheExecutablesTimeInEnglish)
{
    const ScopedExecutable executable(m_folder);
    ASSERT_TRUE(executable.Made());
    const eInstrumentLanguage savedLanguage = LanguageSetting.Get();
    LanguageSetting.SetValue(DE);
    view->Show();
    const std::string line = view->versionLine.GetText();
    const std::string yes = Shown(SETUP_ITEM_PRINT_NEW_RESULTS);
    LanguageSetting.SetValue(savedLanguage);

    EXPECT_EQ(line, "Software v. 19122017_1531");
    EXPECT_EQ(yes, "Ja"); // the values follow the language, the version does not
    EXPECT_EQ(
        log.Count(eLogMessage, LisLogModule, "BuildDateTime = " + executable.Path() + ", 19122017_1531"), 1);
    // When the program was built, as the compiler tells it: "Dec 19 2017, 15:31:09".
    const std::vector<std::string> built =
        log.TextsStartingWith(eLogMessage, LisLogModule, "Date and time is ");
    ASSERT_EQ(built.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        built[0], std::regex(R"(Date and time is [A-Z][a-z]{2} [ 123]\d \d{4}, \d\d:\d\d:\d\d)")))
        << built[0];

    // A file that cannot be read leaves the line as it was.
    ExecutablePath = (m_folder / "gone").string();
    view->Show();
    EXPECT_EQ(view->versionLine.GetText(), "Software v. 19122017_1531");
    EXPECT_EQ(log.TextsStartingWith(eLogMessage, LisLogModule, "BuildDateTime").size(), 1u);
    EXPECT_EQ(log.TextsStartingWith(eLogMessage, LisLogModule, "Date and time is ").size(), 2u);
}

// At 800 x 600 the four items fill the upper four of eight rows of the content, each row split in
// halves inset by 7 and 3 pixels; the version line takes the eighth row unit.
TEST_F(SetupViewTest, ItemsFillTheUpperRowsInHalvesAndTheVersionLineLiesBelow)
{
    WriteProfileString("Scribent", "SelectedPrinter", "Front desk");
    const ScopedExecutable executable(m_folder);
    view->Show();
    ASSERT_EQ(ViewGrid.ContentRect.top, 80);
    ASSERT_EQ(ViewGrid.ContentRect.bottom, 520);
    ASSERT_EQ(ViewGrid.RowUnit, 55);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const auto rects = view->GetItemRects(i);
        ASSERT_TRUE(rects);
        const int top = 83 + 47 * i;
        EXPECT_EQ(rects->button, (RECT{37, top + 3, 393, top + 44}));
        EXPECT_EQ(rects->value, (RECT{407, top + 3, 763, top + 44}));
    }
    EXPECT_EQ(view->versionLine.GetRect(), (RECT{20, 465, 780, 520}));

    const QImage shot = view->GetWidget()->grab().toImage();
    SaveShot(shot, "setup-view");
    // A value field is the pressable grey; between the items the view's background shows.
    EXPECT_EQ(shot.pixel(420, 95), qRgb(192, 192, 192));
    EXPECT_EQ(shot.pixel(400, 100), qRgb(247, 247, 247));
    EXPECT_EQ(view->versionLine.GetText(), "Software v. 19122017_1531");
}

// The print dialog of a private scheduler, answered by the test as a person would answer it.
class SetupViewPrinterTest : public SetupViewTest
{
protected:
    void SetUp() override
    {
        SetupViewTest::SetUp();
        if (HasFatalFailure())
            return;
        StartPrivateCups(cups);
        if (IsSkipped() || HasFatalFailure())
            return;
        savedBoxes = SetMessageBoxHandler(nullptr);
        InstallMessageBoxes(&parent);
    }

    void TearDown() override
    {
        SetPrintSystemTimeout(DefaultPrintSystemTimeout);
        SetPrintDialogHandler(nullptr);
        InstallMessageBoxes(nullptr);
        SetMessageBoxHandler(savedBoxes);
        cups.reset();
        SetupViewTest::TearDown();
    }

    // Answers every dialog with the answer, after choosing the printer when one is named.
    void Answer(int answer, std::optional<std::string> choose = std::nullopt)
    {
        SetPrintDialogHandler(
            [this, answer, choose](CPrintDialogRequest& request)
            {
                requests.push_back(request);
                const auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                openOverTheFrame.push_back(dialog != nullptr && dialog->isVisible() &&
                                           dialog->parentWidget() == parent.GetWidget()->window());
                if (choose)
                    request.printerName = *choose;
                return answer;
            });
    }

    static int JobsOnServer()
    {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(count, jobs);
        return count;
    }

    std::unique_ptr<PrivateCups> cups;
    MessageBoxHandler savedBoxes;
    std::vector<CPrintDialogRequest> requests;
    std::vector<bool> openOverTheFrame;
};

TEST_F(SetupViewPrinterTest, AcceptingTheDialogStoresItsQueueAndCancellingKeepsTheStoredOne)
{
    ASSERT_TRUE(cups->AddQueue("lab")) << cups->Error();
    ASSERT_TRUE(cups->AddQueue("front")) << cups->Error();
    ASSERT_TRUE(cups->SetDefault("front")) << cups->Error();
    view->Show();
    const int contextsBefore = CountPrinterDCs();

    struct Case
    {
        const char* name;
        int answer;
        std::optional<std::string> choose;
        const char* stored;
    };
    const Case cases[] = {
        {"accepted at the default printer", IDOK, std::nullopt, "front"},
        {"another queue chosen", IDOK, "lab", "lab"},
        {"cancelled", IDCANCEL, "front", "lab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        requests.clear();
        openOverTheFrame.clear();
        Answer(c.answer, c.choose);
        Press(SETUP_ITEM_PRINTER);
        // The print system is asked on a thread of its own, the dialog opened at its answer.
        ASSERT_TRUE(ProcessEventsUntil([&] { return requests.size() == 1u; }));
        // The dialog opens over the main frame at the default printer, without printing to a file.
        EXPECT_EQ(requests[0].printerName, "front");
        EXPECT_FALSE(requests[0].printToFileOffered);
        EXPECT_EQ(requests[0].parent, &parent);
        EXPECT_TRUE(openOverTheFrame[0]);
        EXPECT_EQ(Stored("SelectedPrinter"), c.stored);
        EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), c.stored);
        // The dialog's printer is let go of, and nothing reaches a printer.
        EXPECT_EQ(CountPrinterDCs(), contextsBefore);
    }
    EXPECT_EQ(JobsOnServer(), 0);
    EXPECT_FALSE(cups->WaitForJob("lab", std::chrono::milliseconds(0)));
    EXPECT_FALSE(cups->WaitForJob("front", std::chrono::milliseconds(0)));
}

// A hung print system: Printer says at once that the print system is asked, the window takes
// presses meanwhile, and then a box says why no dialog opens.
TEST_F(SetupViewPrinterTest, WhileTheHungPrintSystemIsAskedTheWindowTakesPresses)
{
    WriteProfileString("Scribent", "SelectedPrinter", "lab");
    view->Show();
    const auto printerValue = [this]
    { return view->GetValueField(SETUP_ITEM_PRINTER).GetWidget()->grab().toImage(); };
    const QImage chosen = printerValue();
    Answer(IDOK);
    RecordedMessageBoxes boxes;
    cups->Freeze(true);
    // The question is cut short below, not by the clock: a busy machine may take its two seconds
    // between two presses.
    SetPrintSystemTimeout(HangBoundMs);
    Press(SETUP_ITEM_PRINTER);
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "Asking the print system...");
    EXPECT_TRUE(printerValue() != chosen) << "the printer's value is drawn as before";
    // While it is asked the presses come back at once, and the printer's value
    // still says that it is asked.
    Press(SETUP_ITEM_PRINT_NEW_RESULTS);
    Press(SETUP_ITEM_PRINTER);
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(Stored("AutoPrint"), "0");
    EXPECT_EQ(Shown(SETUP_ITEM_PRINT_NEW_RESULTS), "No");
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "Asking the print system...");
    ProcessPostedEvents();
    SaveShot(parent.GetWidget()->grab().toImage(), "setup-view-asking-the-print-system");

    // The question's time-out runs out now. One answer for both
    // presses on Printer: one box, no dialog.
    SetPrintSystemTimeout(0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.Shown().empty(); }));
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    cups->Freeze(false);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "The printer cannot be chosen now: the print system does not answer.");
    EXPECT_EQ(boxes.Shown()[0].caption, "Printer");
    EXPECT_TRUE(requests.empty());
    // With the answer the stored printer shows again.
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "lab");
    EXPECT_TRUE(printerValue() == chosen) << "the printer's value is not drawn as before";
}

// With no thread to spare for asking the print system, Printer says so in the log and in a box,
// and stays as it was; the next press asks and opens the dialog.
TEST_F(SetupViewPrinterTest, PrinterWithoutAThreadToSpareSaysSoAndTheNextPressAsks)
{
    WriteProfileString("Scribent", "SelectedPrinter", "lab");
    view->Show();
    Answer(IDCANCEL);
    RecordedMessageBoxes boxes;
    {
        const CThreadStartLimit none(0);
        Press(SETUP_ITEM_PRINTER);
    }
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "The work cannot be started now; please try again.");
    EXPECT_EQ(boxes.Shown()[0].caption, "Printer");
    EXPECT_EQ(
        log.Count(eLogError, LisLogModule, "The print system cannot be asked: no thread for the question"),
        1);
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "lab");
    EXPECT_TRUE(requests.empty());

    // The print system answers only once the value has been read: a quick answer would otherwise
    // be taken while the press is.
    SetPrintSystemTimeout(HangBoundMs);
    cups->Freeze(true);
    Press(SETUP_ITEM_PRINTER);
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "Asking the print system...");
    cups->Freeze(false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return requests.size() == 1u; }));
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "lab");
}

TEST_F(SetupViewPrinterTest, ADialogAcceptedWithoutAnyPrinterKeepsTheStoredOne)
{
    WriteProfileString("Scribent", "SelectedPrinter", "gone");
    view->Show();
    const int contextsBefore = CountPrinterDCs();
    Answer(IDOK);
    Press(SETUP_ITEM_PRINTER);
    ASSERT_TRUE(ProcessEventsUntil([&] { return requests.size() == 1u; }));
    EXPECT_EQ(requests[0].printerName, "");
    EXPECT_EQ(Stored("SelectedPrinter"), "gone");
    EXPECT_EQ(Shown(SETUP_ITEM_PRINTER), "gone");
    EXPECT_EQ(CountPrinterDCs(), contextsBefore);
}
} // namespace
