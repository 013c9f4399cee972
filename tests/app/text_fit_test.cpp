// Texts at their real lengths on the real views, read back by pixels: lines never stand over each
// other, a text too long for its field is cut at its end and marked there, a name (a printer's, a
// patient's, an owner's) in its middle so that both its ends show, and Home keeps all of its lines
// above its footer's buttons.
#include "app/CertificateView.h"
#include "app/HomeView.h"
#include "app/SetupView.h"
#include "foundation/OutsideText.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsStore.h"
#include "platform/Profile.h"
#include "print/PrintQueue.h"
#include "tests/tools/IntakeStandIn.h"
#include "tests/tools/ListeningSocket.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/TextInk.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"
#include "texts/TextIds.h"
#include "texts/TextSources.h"
#include "texts/TextTables.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A queue CUPS named after the printer's model, with the place added.
const std::string LongQueueName = "Brother_HL_L2350DW_series_Front_Desk_Reception";
const std::string RefusingQueue = "the printer does not accept jobs";

// The print queue with a printer that refuses as the test says, driven on the test's thread: Home
// and the Certificate view read its printouts that wait while it lives, as they read the shell's.
class CRefusingQueue : public CPrintQueue
{
public:
    CRefusingQueue(CInstrumentViewScribentHome& home, CInstrumentViewCertificate& certificate)
        : CPrintQueue({}, {}), m_home(home), m_certificate(certificate)
    {
        Open();
        m_home.SetPrintQueue(this);
        m_certificate.SetPrintQueue(this);
    }
    // What waits prints, so none is told as lost at the end.
    ~CRefusingQueue() override
    {
        m_home.SetPrintQueue(nullptr);
        m_certificate.SetPrintQueue(nullptr);
        Refuse({}, {});
        Shutdown();
    }

    // The printer, chosen under this name (none: the one chosen before), refuses from now on for
    // this reason (none: it prints); what was handed over is taken and tried at once.
    void Refuse(const std::string& printer, const std::string& reason)
    {
        if (!printer.empty())
            CSingleton<CScribentMasterData>::Instance()->SetSelectedPrinter(printer);
        m_reason = reason;
        m_now += RetryInterval;
        Step();
    }

protected:
    DWORD Now() const override { return m_now; }
    bool Print(const CPrintout&, const std::string&, std::string& reason) override
    {
        reason = m_reason;
        return m_reason.empty();
    }

public:
    using CPrintQueue::HasHandedOver;

private:
    CInstrumentViewScribentHome& m_home;
    CInstrumentViewCertificate& m_certificate;
    std::string m_reason;
    DWORD m_now = 1000000;
};

CResultPrintInputs Result(const std::string& patient)
{
    CResultPrintInputs inputs;
    inputs.patientId = patient;
    inputs.sampleId = "S7";
    inputs.testType = static_cast<eTestType>(0);
    inputs.values = {"12.5", "30.1"};
    inputs.testDate = "03/05/2024 07:08 AM";
    return inputs;
}

class TextFitTest : public ViewTestFixture<CInstrumentViewScribentHome, TempProfileTest>
{
protected:
    void SetUp() override
    {
        ViewTestFixture::SetUp();
        if (HasFatalFailure())
            return;
        store = std::make_unique<CSettingsRegistry>();
        BuildView(nullptr, &HomeViewFunctor);
        BuildBeside(setup, nullptr, &SetupViewFunctor);
        BuildBeside(certificate, nullptr, &CertificateViewFunctor);
        WriteProfileInt("Scribent", "PortNumberIP", FreeTcpPort());
    }

    void TearDown() override
    {
        ReleaseViews();
        store.reset();
        ViewTestFixture::TearDown();
    }

    // Home with the printouts that wait for the printer.
    CWnd& ShowHome(const CPrintWait& wait)
    {
        view->Show();
        view->OnTick1s();
        const CPrintWaitLine line = PrintWaitText(wait);
        view->printWaitText.SetText(line.text, line.nameStart, line.nameLength);
        view->PlaceTexts();
        return *view;
    }

    CWnd& ShowCertificate(int row, const std::string& text)
    {
        CBloodTypeCertificateData data(2, "Rex", {{"Patient ID:", "Rex"}, {"Test date:", "03/05/2024"}},
                                       {"Dr Vet", "Clinic"}, "lab", 0, 0);
        certificate->OnParam(data);
        certificate->SetItemText(row, text);
        certificate->Show();
        certificate->ShowWindow(SW_SHOW);
        return *certificate;
    }

    std::unique_ptr<CSettingsRegistry> store;
    std::unique_ptr<CInstrumentViewScribentSetup> setup;
    std::unique_ptr<CInstrumentViewCertificate> certificate;
};

// What a case expects of one field: its lines all shown, cut at its end with a mark, or its name
// cut in the middle, the mark between the name's start and its end.
enum class Cut
{
    None,
    AtTheEnd,
    InTheMiddle
};
struct FieldFit
{
    CTextField* field;
    Cut cut;
};

// The lines a field shows, one after the other.
std::string ShownText(CTextField& field)
{
    const CTextField::CTextFieldText lines = field.GetLines();
    std::string shown;
    for (int i = 0; i < lines.lineCount; ++i)
        shown += lines.line[size_t(i)];
    return shown;
}

// Checks the field as drawn; `name` names its PNG.
void ExpectFits(const FieldFit& fit, const std::string& name)
{
    CTextField& field = *fit.field;
    const QImage image = field.GetWidget()->grab().toImage();
    SaveShot(image, name);
    const CTextField::CTextFieldText lines = field.GetLines();
    int written = 0;
    for (int i = 0; i < lines.lineCount; ++i)
        written += lines.line[size_t(i)].empty() ? 0 : 1;
    // Each line its own band of ink: lines that stand over each other run into one.
    ASSERT_EQ(int(TextLineBands(image).size()), written) << "lines shown: " << lines.lineCount;
    // No line is cut at the field's edges: the outer columns stay clear.
    const int outer = 3;
    EXPECT_EQ(InkIn(image, QRect(0, 0, outer, image.height())), 0);
    EXPECT_EQ(InkIn(image, QRect(image.width() - outer, 0, outer, image.height())), 0);
    switch (fit.cut)
    {
    case Cut::None:
        EXPECT_EQ(lines.lineCount, field.GetWrappedLineCount());
        EXPECT_EQ(MarkedLines(image), 0);
        break;
    case Cut::AtTheEnd:
        EXPECT_GE(MarkedLines(image), 1) << "no line ends in a mark";
        break;
    case Cut::InTheMiddle:
    {
        // The text's start and its end show, the mark between them and at no line's end.
        EXPECT_EQ(MarkedLines(image), 0);
        const std::string shown = ShownText(field);
        const std::string whole = field.GetText();
        EXPECT_NE(shown.find(NameCutMark), std::string::npos) << shown;
        EXPECT_EQ(shown.substr(0, 4), whole.substr(0, 4)) << shown;
        EXPECT_EQ(shown.substr(shown.size() - 4), whole.substr(whole.size() - 4)) << shown;
        break;
    }
    }
}

TEST_F(TextFitTest, LongTextsStayInsideTheirFieldsAndMarkWhereTheyAreCut)
{
    ListeningSocket holder;
    ASSERT_NE(holder.Port(), 0);
    const std::string refusingQueue = "the printer does not accept jobs";
    // A printer named in a profile may be a long name with blanks.
    const std::string longPrinter =
        "Front desk laser printer in the reception room next to the waiting area of "
        "the small animal clinic, second floor, east wing, beside the lift";
    using Shown = std::pair<CWnd*, std::vector<FieldFit>>;
    struct Case
    {
        std::string name;
        std::function<Shown()> show;
    };
    const auto certificateRow = [this](int row, const std::string& text, Cut cut)
    {
        return [this, row, text, cut]
        {
            CWnd& shown = ShowCertificate(row, text);
            return Shown{&shown, {{&certificate->GetValueField(row), cut}}};
        };
    };
    std::vector<Case> cases = {
        {"home-long-queue-name",
         [&]() -> Shown
         {
             CWnd& home = ShowHome({1, 0, LongQueueName, refusingQueue});
             return {&home, {{&view->printWaitText, Cut::None}}};
         }},
        {"home-more-lines-than-the-screen-holds",
         [&]() -> Shown
         {
             WriteProfileInt("Scribent", "PortNumberIP", holder.Port());
             CWnd& home =
                 ShowHome({4, 1, longPrinter + ", " + longPrinter + ", " + longPrinter, refusingQueue});
             return {&home, {{&view->serverText, Cut::None}, {&view->printWaitText, Cut::InTheMiddle}}};
         }},
        {"setup-long-queue-name",
         [&]() -> Shown
         {
             WriteProfileString("Scribent", "SelectedPrinter", LongQueueName);
             setup->Show();
             return {setup.get(), {{&setup->GetValueField(SETUP_ITEM_PRINTER), Cut::InTheMiddle}}};
         }},
        {"certificate-long-owner", certificateRow(CERTIFICATE_ITEM_OWNER,
                                                  "Dr Maximiliane Alexandra von Hohenberg-Wittelsbach und "
                                                  "Schwarzenfeld-Oberkirchen, Tierarztpraxis am Stadtpark",
                                                  Cut::InTheMiddle)},
        {"certificate-long-breed",
         certificateRow(CERTIFICATE_ITEM_BREED,
                        "Cavalier King Charles Spaniel x Labrador Retriever x Bernese "
                        "Mountain Dog x Standard Poodle cross",
                        Cut::AtTheEnd)},
    };
    // Home at its fullest, in every language's table: the port held, printouts that wait, the
    // refusal and the line that Scribent's files were put back, the last in two lines at most.
    const struct
    {
        std::string name;
        eInstrumentLanguage language;
        // Instrument type 1's English table instead of the language's.
        bool typeOne;
    } tables[] = {{"en", EN, false}, {"dk", DK, false}, {"se", SE, false},
                  {"it", IT, false}, {"nl", NL, false}, {"fr", FR, false},
                  {"sp", SP, false}, {"de", DE, false}, {"en-type1", EN, true}};
    const eInstrumentLanguage savedLanguage = LanguageSetting.Get();
    for (const auto& table : tables)
        cases.push_back(
            {"home-port-held-printouts-wait-journal-refused-state-folder-put-back-" + table.name,
             [&, table]() -> Shown
             {
                 LanguageSetting.SetValue(table.language);
                 CInstrumentLanguage().ReTextAllFields();
                 WriteProfileInt("Scribent", "PortNumberIP", holder.Port());
                 CWnd& home = ShowHome({4, 1, "Front desk laser", "the print system does not answer"});
                 // As after the state folder went while the program ran.
                 view->putBackText.SetText(
                     table.typeOne
                         ? GetLanguageTextForType(INSTRUMENT_TYPE_PELLUCOR, EN, TextStateFolderPutBack)
                         : CInstrumentLanguage().GetText(TextStateFolderPutBack));
                 view->PlaceTexts();
                 EXPECT_LE(view->putBackText.GetWrappedLineCount(), 2) << view->putBackText.GetText();
                 return {&home,
                         {{&view->serverText, Cut::None},
                          {&view->printWaitText, Cut::None},
                          {&view->refusalText, Cut::None},
                          {&view->putBackText, Cut::None}}};
             }});
    // Analyzers are answered "not ready", as while the print journal cannot be written.
    CIntakeStandIn intake;
    intake.ready = false;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [window, fields] = c.show();
        ProcessPostedEvents();
        const QImage screen = window->GetWidget()->grab().toImage();
        SaveShot(screen, std::string("text-fit-") + c.name);
        for (std::size_t i = 0; i < fields.size(); ++i)
            ExpectFits(fields[i], std::string("text-fit-") + c.name + "-field-" + std::to_string(i));
        if (window != view.get())
            continue;
        // Nothing of Home's lines below the content: none under the footer's buttons, nothing
        // between them.
        for (const FieldFit& fit : fields)
            EXPECT_LE(fit.field->GetWidget()->geometry().bottom(), ViewGrid.ContentRect.bottom - 1);
        QImage footer = screen.copy(0, ViewGrid.ContentRect.bottom, screen.width(),
                                    screen.height() - ViewGrid.ContentRect.bottom);
        {
            QPainter blank(&footer);
            for (int button = HOME_FOOTER_HISTORY; button <= HOME_FOOTER_LIS_LOG; ++button)
                blank.fillRect(view->GetButton(eScribentHomeFooterBtn(button))
                                   .GetWidget()
                                   ->geometry()
                                   .translated(0, -ViewGrid.ContentRect.bottom),
                               Qt::white);
        }
        EXPECT_EQ(InkIn(footer, footer.rect()), 0) << "ink beside the footer's buttons";
    }
    LanguageSetting.SetValue(savedLanguage);
    CInstrumentLanguage().ReTextAllFields();
}
} // namespace

namespace
{
// Every text on Home shows all of its lines, each a band of ink of its own, above the footer; a
// line wider than the field (the queue's name) shows its start and the mark.
void ExpectHomeWhole(CInstrumentViewScribentHome& home, const std::string& name)
{
    ProcessPostedEvents();
    SaveShot(home.GetWidget()->grab().toImage(), "home-whole-" + name);
    for (CTextField* field : {&home.serverText, &home.printWaitText, &home.refusalText, &home.putBackText})
    {
        if (field->GetText().empty())
            continue;
        SCOPED_TRACE(field->GetText());
        const QImage image = field->GetWidget()->grab().toImage();
        EXPECT_EQ(field->GetLineCount(), field->GetWrappedLineCount());
        EXPECT_EQ(int(TextLineBands(image).size()), field->GetWrappedLineCount());
        EXPECT_LE(field->GetWidget()->geometry().bottom(), ViewGrid.ContentRect.bottom - 1);
    }
}

// Home's texts are whole whichever path set them: the start with printouts that already wait (Home
// is shown, and learns of them, before the window has its real size), a reason that changes while
// Home is shown, and a text that grows by a line.
TEST_F(TextFitTest, HomeShowsItsTextsWholeWhicheverPathSetThem)
{
    ListeningSocket holder;
    ASSERT_NE(holder.Port(), 0);
    CIntakeStandIn intake;
    const auto seconds = [this](int count)
    {
        for (int second = 0; second < count; ++second)
            view->OnTick1s();
    };
    // As the window's size reaches the views.
    const auto layOut = [this](const RECT& rect)
    {
        ViewGrid.GridComputed = false;
        view->Layout(rect);
    };
    struct Case
    {
        const char* name;
        std::function<void(CRefusingQueue&)> steps;
    };
    const Case cases[] = {
        {"start-with-printouts-waiting",
         [&](CRefusingQueue& queue)
         {
             queue.Add(Result("P1"));
             queue.Refuse(LongQueueName, RefusingQueue);
             // The program lays its views out over its window before the window has its size, shows
             // Home, then lays them out again at the size.
             layOut(RECT{});
             view->Show();
             layOut(screen);
             seconds(15);
         }},
        {"reason-changes-while-shown",
         [&](CRefusingQueue& queue)
         {
             queue.Add(Result("P1"));
             queue.Refuse("lab", "the print system does not answer");
             view->Show();
             seconds(1);
             queue.Refuse(LongQueueName, RefusingQueue);
             seconds(1);
         }},
        {"wait-grows-by-a-line",
         [&](CRefusingQueue& queue)
         {
             queue.Add(Result("P1"));
             queue.Refuse("Front desk colour laser printer", RefusingQueue);
             view->Show();
             seconds(1);
             const int before = view->printWaitText.GetWrappedLineCount();
             for (const char* patient : {"P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "P10", "P11"})
                 queue.Add(Result(patient));
             queue.Add(CBloodTypeCertificateData(2, "Rex", {{"Patient ID:", "Rex"}}, {"Dr Vet", "Clinic"},
                                                 "lab", 0, 0));
             queue.Refuse("Front desk colour laser printer", RefusingQueue);
             seconds(1);
             ASSERT_GT(view->printWaitText.GetWrappedLineCount(), before) << view->printWaitText.GetText();
         }},
        {"refusal-and-held-port-come-while-shown",
         [&](CRefusingQueue& queue)
         {
             queue.Add(Result("P1"));
             queue.Refuse(LongQueueName, RefusingQueue);
             view->Show();
             seconds(1);
             intake.ready = false;
             seconds(1);
             // The server text gets its fourth line as Home is shown again.
             WriteProfileInt("Scribent", "PortNumberIP", holder.Port());
             view->Show();
             seconds(1);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteProfileInt("Scribent", "PortNumberIP", FreeTcpPort());
        intake.ready = true;
        {
            CRefusingQueue queue(*view, *certificate);
            c.steps(queue);
            if (HasFatalFailure())
                return;
            ASSERT_FALSE(view->printWaitText.GetText().empty());
            EXPECT_NE(view->printWaitText.GetText().find(RefusingQueue), std::string::npos);
            ExpectHomeWhole(*view, c.name);
        }
        view->OnTick1s();
    }
}
} // namespace

namespace
{
// A certificate the printer refuses: once Print comes back the view says that it waits, and why,
// in the words Home uses, every line of it above the footer.
TEST_F(TextFitTest, ACertificateThePrinterRefusesSaysWhyItWaitsOnItsView)
{
    struct Case
    {
        const char* name;
        std::string printer;
    };
    const Case cases[] = {{"short-queue-name", "lab"},
                          {"42-character-queue-name", "HP_LaserJet_Pro_MFP_M428fdw_Reception_Desk"},
                          {"long-queue-name", LongQueueName}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefusingQueue queue(*view, *certificate);
        // The print thread hands the certificate to the queue, as the shell's queue takes it.
        certificate->SetPrintFunction([&queue](const CBloodTypeCertificateData& data) { queue.Add(data); });
        ShowCertificate(CERTIFICATE_ITEM_OWNER, "Berg");
        certificate->SendMessage(WM_COMMAND, certificate->GetButtonId(CERTIFICATE_FOOTER_PRINT), 0);
        ASSERT_TRUE(ProcessEventsUntil([&] { return queue.HasHandedOver(); }));
        queue.Refuse(c.printer, RefusingQueue);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return !certificate->GetButton(CERTIFICATE_FOOTER_PRINT).IsDisabled(); }));

        CTextField& field = certificate->printWaitText;
        EXPECT_EQ(field.GetText(), "1 certificate waits for printer \"" + c.printer + "\": " + RefusingQueue);
        ProcessPostedEvents();
        SaveShot(certificate->GetWidget()->grab().toImage(), std::string("certificate-waits-") + c.name);
        const QImage image = field.GetWidget()->grab().toImage();
        SaveShot(image, std::string("certificate-waits-") + c.name + "-field");
        EXPECT_EQ(field.GetLineCount(), field.GetWrappedLineCount());
        EXPECT_EQ(int(TextLineBands(image).size()), field.GetWrappedLineCount());
        EXPECT_LE(field.GetWidget()->geometry().bottom(), ViewGrid.ContentRect.bottom - 1);
        // Every letter shown, the name's end, its quote and the colon too: no line is cut, and
        // the lines hold the text, where the name breaks as where a blank does.
        EXPECT_EQ(MarkedLines(image), 0);
        EXPECT_EQ(InkIn(image, QRect(image.width() - 3, 0, 3, image.height())), 0);
        std::string shown = ShownText(field);
        std::string whole = field.GetText();
        std::erase(shown, ' ');
        std::erase(whole, ' ');
        EXPECT_EQ(shown, whole);
        // Below the rows, clear of them.
        EXPECT_GE(field.GetWidget()->geometry().top(),
                  certificate->GetValueField(CERTIFICATE_ITEM_GENDER).GetWidget()->geometry().bottom());
        certificate->SetPrintFunction(nullptr);
    }
    // The printer takes it: the line goes.
    certificate->OnTick1s();
    EXPECT_EQ(certificate->printWaitText.GetText(), "");
}
} // namespace

namespace
{
// A line that names the printer, as drawn: its lines each a band of ink of their own and inside the
// field, none ending in a mark. Answers the lines shown, one after the other, without blanks.
std::string ExpectNamingLine(CTextField& field, const std::string& shot)
{
    ProcessPostedEvents();
    const QImage image = field.GetWidget()->grab().toImage();
    SaveShot(image, shot);
    EXPECT_EQ(int(TextLineBands(image).size()), field.GetLineCount());
    EXPECT_EQ(MarkedLines(image), 0) << "a line cut at its end";
    EXPECT_EQ(InkIn(image, QRect(0, 0, 3, image.height())), 0);
    EXPECT_EQ(InkIn(image, QRect(image.width() - 3, 0, 3, image.height())), 0);
    EXPECT_LE(field.GetWidget()->geometry().bottom(), ViewGrid.ContentRect.bottom - 1);
    // However long the name, the field was handed only what a screen can show.
    EXPECT_LE(field.GetText().size(), 2 * MaxScreenNameLength);
    std::string shown = ShownText(field);
    std::erase(shown, ' ');
    return shown;
}

// The names a profile may hold, on every screen that names the chosen printer. Home's and the
// Certificate view's lines about the printouts that wait show a name whole, broken over lines where
// it is wider than one, and one that does not fit even so cut in its middle; the line's end, the
// name's closing quote, the colon and the reason, always shows. Settings shows it on its one line,
// cut in its middle where it is too wide, so that names which differ only at their end look
// different there.
TEST_F(TextFitTest, PrinterNamesShowWholeOrCutInTheirMiddleOnEveryScreen)
{
    const std::string west = "Clinic-Reception-Laser-Room2-Upstairs-West";
    const std::string east = "Clinic-Reception-Laser-Room2-Upstairs-East";
    const struct
    {
        const char* name;
        std::string printer;
        bool wholeOnWaitLines;
        bool wholeOnSettings;
    } cases[] = {
        {"short", "lab", true, true},
        {"42-characters-wide", "MAIN-RECEPTION-WORKGROUP-LASERJET-MFP-M428", true, false},
        {"differs-at-its-end-west", west, true, false},
        {"differs-at-its-end-east", east, true, false},
        {"two-megabytes", "Clinic-" + std::string(2 * 1024 * 1024, 'x') + "-Upstairs-West", false, false},
    };
    std::vector<QImage> settingsRows;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string wait = "1 result waits for printer \"" + c.printer + "\": " + RefusingQueue;
        std::string whole = wait;
        std::erase(whole, ' ');
        const std::string end = "\":" + std::string(RefusingQueue);
        std::string lineEnd =
            c.printer.substr(c.printer.size() - std::min<std::size_t>(c.printer.size(), 5)) + end;
        std::erase(lineEnd, ' ');
        CRefusingQueue queue(*view, *certificate);
        queue.Add(Result("P1"));
        queue.Refuse(c.printer, RefusingQueue);

        WriteProfileString("Scribent", "SelectedPrinter", c.printer);
        view->Show();
        view->OnTick1s();
        SaveShot(view->GetWidget()->grab().toImage(), std::string("names-home-") + c.name);
        ShowCertificate(CERTIFICATE_ITEM_OWNER, "Berg");
        certificate->OnTick1s();
        SaveShot(certificate->GetWidget()->grab().toImage(), std::string("names-certificate-") + c.name);
        for (CTextField* field : {&view->printWaitText, &certificate->printWaitText})
        {
            const std::string shown = ExpectNamingLine(
                *field, std::string("names-") + (field == &view->printWaitText ? "home-" : "certificate-") +
                            c.name + "-field");
            if (c.wholeOnWaitLines)
            {
                EXPECT_EQ(shown, whole);
                EXPECT_EQ(field->GetLineCount(), field->GetWrappedLineCount());
                continue;
            }
            // Cut in the name's middle: its start and its end show, and all that follows it.
            EXPECT_EQ(shown.rfind("1resultwaitsforprinter\"" + c.printer.substr(0, 7), 0), 0u) << shown;
            EXPECT_NE(shown.find(NameCutMark), std::string::npos) << shown;
            EXPECT_TRUE(shown.ends_with(lineEnd)) << shown;
        }

        setup->Show();
        CTextField& printer = setup->GetValueField(SETUP_ITEM_PRINTER);
        const std::string shown = ExpectNamingLine(printer, std::string("names-settings-") + c.name);
        SaveShot(setup->GetWidget()->grab().toImage(), std::string("names-settings-screen-") + c.name);
        EXPECT_EQ(printer.GetLineCount(), 1);
        if (c.wholeOnSettings)
            EXPECT_EQ(shown, c.printer);
        else
        {
            EXPECT_EQ(shown.substr(0, 6), c.printer.substr(0, 6)) << shown;
            EXPECT_NE(shown.find(NameCutMark), std::string::npos) << shown;
            EXPECT_TRUE(shown.ends_with(c.printer.substr(c.printer.size() - 4))) << shown;
        }
        if (c.printer == west || c.printer == east)
            settingsRows.push_back(printer.GetWidget()->grab().toImage());
    }
    // The two names that differ only at their end look different on Settings.
    ASSERT_EQ(settingsRows.size(), 2u);
    EXPECT_NE(settingsRows[0], settingsRows[1]);
}
} // namespace

namespace
{
// A text without its blanks, as lines broken at them hold it together.
std::string NoBlanks(std::string text)
{
    std::erase(text, ' ');
    return text;
}

// Where the lines of a wait line break inside the printer's name, as the field laid them out: no
// line starts with a colon, a hyphen or the closing quote, and a line that ends inside the name ends
// after a hyphen wherever its share of the name holds one. Only a name shown whole in fewer lines
// than its breaks after hyphens take may break inside its words.
void ExpectBreaksAfterHyphens(CTextField& field)
{
    const CTextField::CTextFieldText lines = field.GetLines();
    const bool insideWords = NoBlanks(ShownText(field)) == NoBlanks(field.GetText()) &&
                             field.GetWrappedLineCount() > field.GetLineCount();
    std::string shown;
    std::vector<std::size_t> ends;
    for (int i = 0; i < lines.lineCount; ++i)
    {
        const std::string& line = lines.line[size_t(i)];
        if (i > 0)
        {
            EXPECT_TRUE(line.empty() || (line[0] != ':' && line[0] != '-')) << "line " << i << ": " << line;
        }
        shown += line;
        ends.push_back(shown.size());
    }
    const std::size_t open = shown.find('"');
    const std::size_t close = shown.rfind('"');
    ASSERT_NE(open, close) << shown;
    for (std::size_t i = 0; i + 1 < ends.size(); ++i)
        EXPECT_NE(ends[i], close) << "the closing quote starts line " << i + 1 << ": " << shown;
    std::size_t lineStart = 0;
    for (const std::size_t end : ends)
    {
        if (end > open + 1 && end <= close && !insideWords)
        {
            // The hyphens of the line's share of the name, after its first letter.
            const std::size_t from = std::max(lineStart + 1, open + 1);
            if (shown.find('-', from) < end)
            {
                EXPECT_EQ(shown[end - 1], '-') << shown.substr(lineStart, end - lineStart);
            }
        }
        lineStart = end;
    }
}

// Home's and the Certificate view's wait lines break a printer's name after a hyphen, and never
// before the colon that follows it or before a hyphen: at the fields' own widths, and at each
// narrower one down to half of it, where the name is cut in its middle as well. Where the breaks
// after hyphens take more lines than the field has, the name breaks inside its words instead, and
// is cut only where even so it does not fit: no field cuts a name that a narrower one shows whole.
TEST_F(TextFitTest, WaitLinesBreakANameAfterAHyphenNeverBeforeAColonOrAHyphen)
{
    const struct
    {
        const char* name;
        std::string printer;
        int count;
        bool wholeAtOwnWidth;
    } cases[] = {
        {"42-characters-wide", "MAIN-RECEPTION-WORKGROUP-LASERJET-MFP-M428", 1, true},
        {"42-characters-wide-three-results", "MAIN-RECEPTION-WORKGROUP-LASERJET-MFP-M428", 3, true},
        {"differs-at-its-end", "Clinic-Reception-Laser-Room2-Upstairs-West", 1, true},
        {"differs-at-its-end-three-results", "Clinic-Reception-Laser-Room2-Upstairs-West", 3, true},
        {"ends-wide", "Clinic-Reception-Laser-Room2-Upstairs-Westwing", 1, true},
        {"no-hyphen", LongQueueName, 1, true},
        // Broken after its hyphens, the Certificate view's line would take four lines of its three.
        {"46-characters", "Reception-Front-Desk-ABCDEFGHIJKLMNOPQRST-West", 1, true},
        {"47-characters", "Reception-Front-Desk-ABCDEFGHIJKLMNOPQRSTU-West", 1, true},
        {"cut-in-its-middle", "Clinic-Reception-Laser-Room2-Upstairs-West-" + std::string(1000, 'x') + "-End",
         1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRefusingQueue queue(*view, *certificate);
        for (int i = 0; i < c.count; ++i)
            queue.Add(Result("P" + std::to_string(i)));
        queue.Refuse(c.printer, RefusingQueue);
        view->Show();
        view->OnTick1s();
        ShowCertificate(CERTIFICATE_ITEM_OWNER, "Berg");
        certificate->OnTick1s();
        for (CTextField* field : {&view->printWaitText, &certificate->printWaitText})
        {
            const std::string screen = field == &view->printWaitText ? "home" : "certificate";
            SCOPED_TRACE(screen);
            ASSERT_NE(field->GetText().find(c.printer.substr(0, 20)), std::string::npos) << field->GetText();
            const RECT own = field->GetRect();
            const int half = RectWidth(own) / 2;
            bool cutWider = false;
            for (int narrower = 0; narrower <= half; narrower += 3)
            {
                SCOPED_TRACE(narrower);
                RECT rect = own;
                rect.right -= narrower;
                field->SetRect(rect);
                const std::string shown = NoBlanks(ShownText(*field));
                const bool whole = shown == NoBlanks(field->GetText());
                if (narrower == 0)
                {
                    EXPECT_EQ(whole, c.wholeAtOwnWidth) << shown;
                }
                EXPECT_FALSE(whole && cutWider) << "whole here, cut at a wider width: " << shown;
                cutWider = cutWider || !whole;
                ExpectBreaksAfterHyphens(*field);
                if (narrower > 0 && narrower + 3 <= half)
                    continue;
                // As drawn at its own width and at about half of it.
                ProcessPostedEvents();
                const QImage image = field->GetWidget()->grab().toImage();
                SaveShot(image, "wait-breaks-" + screen + "-" + c.name + (narrower > 0 ? "-half" : ""));
                if (narrower == 0)
                    SaveShot(field->GetParent()->GetWidget()->grab().toImage(),
                             "wait-breaks-" + screen + "-" + c.name + "-screen");
                EXPECT_EQ(int(TextLineBands(image).size()), field->GetLineCount());
                EXPECT_EQ(MarkedLines(image), 0) << "a line cut at its end";
            }
            field->SetRect(own);
        }
    }
}
} // namespace
