// Texts at their real lengths on the real views, read back by pixels: lines never stand over each
// other, a text too long for its field is cut at its end only and marked there, and Home keeps all
// of its lines above its footer's buttons.
#include "app/CertificateView.h"
#include "app/HomeView.h"
#include "app/SetupView.h"
#include "foundation/SettingsStore.h"
#include "platform/Profile.h"
#include "print/PrintQueue.h"
#include "tests/tools/IntakeStandIn.h"
#include "tests/tools/ListeningSocket.h"
#include "tests/tools/TestEnvironment.h"
#include "tests/tools/TextInk.h"
#include "tests/tools/ViewTestFixture.h"
#include "tests/tools/WidgetInput.h"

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
        view->printWaitText.SetText(PrintWaitText(wait));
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

// What a case expects of one field: its lines all shown, or cut with a mark.
struct FieldFit
{
    CTextField* field;
    bool cut;
};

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
    // The text's start shows and its end is cut, never both ends: the outer columns stay clear.
    const int outer = 3;
    EXPECT_EQ(InkIn(image, QRect(0, 0, outer, image.height())), 0);
    EXPECT_EQ(InkIn(image, QRect(image.width() - outer, 0, outer, image.height())), 0);
    if (!fit.cut)
    {
        EXPECT_EQ(lines.lineCount, field.GetWrappedLineCount());
        return;
    }
    EXPECT_GE(MarkedLines(image), 1) << "no line ends in a mark";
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
        const char* name;
        std::function<Shown()> show;
    };
    const auto certificateRow = [this](int row, const std::string& text)
    {
        return [this, row, text]
        {
            CWnd& shown = ShowCertificate(row, text);
            return Shown{&shown, {{&certificate->GetValueField(row), true}}};
        };
    };
    const Case cases[] = {
        {"home-long-queue-name",
         [&]() -> Shown
         {
             CWnd& home = ShowHome({1, 0, LongQueueName, refusingQueue});
             return {&home, {{&view->printWaitText, true}}};
         }},
        {"home-port-held-printouts-wait-journal-refused",
         [&]() -> Shown
         {
             WriteProfileInt("Scribent", "PortNumberIP", holder.Port());
             CWnd& home = ShowHome({4, 1, "Front desk laser", "the print system does not answer"});
             return {
                 &home,
                 {{&view->serverText, false}, {&view->printWaitText, false}, {&view->refusalText, false}}};
         }},
        {"home-more-lines-than-the-screen-holds",
         [&]() -> Shown
         {
             WriteProfileInt("Scribent", "PortNumberIP", holder.Port());
             CWnd& home =
                 ShowHome({4, 1, longPrinter + ", " + longPrinter + ", " + longPrinter, refusingQueue});
             return {&home, {{&view->serverText, false}, {&view->printWaitText, true}}};
         }},
        {"setup-long-queue-name",
         [&]() -> Shown
         {
             WriteProfileString("Scribent", "SelectedPrinter", LongQueueName);
             setup->Show();
             return {setup.get(), {{&setup->GetValueField(SETUP_ITEM_PRINTER), true}}};
         }},
        {"certificate-long-owner",
         certificateRow(CERTIFICATE_ITEM_OWNER, "Dr Maximiliane Alexandra von Hohenberg-Wittelsbach und "
                                                "Schwarzenfeld-Oberkirchen, Tierarztpraxis am Stadtpark")},
        {"certificate-long-breed",
         certificateRow(CERTIFICATE_ITEM_BREED,
                        "Cavalier King Charles Spaniel x Labrador Retriever x Bernese "
                        "Mountain Dog x Standard Poodle cross")},
    };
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
}
} // namespace
