// The save-file dialog, the print dialog and the message box: the real Qt dialogs over the main
// window, answered here as a person would, and the handlers through which the program's tests
// answer them.
#include "platform/App.h"
#include "platform/Dialogs.h"
#include "platform/Printing.h"
#include "tests/tools/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureGuiApplication());
        ASSERT_TRUE(main.Create(nullptr, "main", 0, RECT{0, 0, 300, 200}, nullptr, 0));
        main.ShowWindow(SW_SHOW);
        InstallMessageBoxes(&main);
    }
    void TearDown() override
    {
        InstallMessageBoxes(nullptr);
        SetMessageBoxHandler(nullptr);
    }

    // Runs the answer as soon as the dialog (the one the test waits for, when it says) is up, as the
    // person in front of it would.
    static void WhenModal(
        std::function<void(QWidget*)> answer,
        std::function<bool(QWidget*)> awaited = [](QWidget*) { return true; })
    {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout,
                         [timer, answer, awaited]
                         {
                             if (QWidget* modal = QApplication::activeModalWidget(); modal && awaited(modal))
                             {
                                 timer->stop();
                                 timer->deleteLater();
                                 answer(modal);
                             }
                         });
        timer->start(5);
    }

    CWnd main;
};

TEST_F(DialogsTest, TheSaveDialogAsksForATextFileOverTheMainWindow)
{
    // A home folder of the test's own, which the working folder is not.
    const std::filesystem::path home = MakeTemporaryFolder("scribent-home-");
    ASSERT_FALSE(home.empty());
    const ScopedEnvironment homeVariable("HOME", home.string());
    QString folder;
    QString suffix;
    QStringList filters;
    QWidget* parent = nullptr;
    bool confirmsOverwrite = false;
    WhenModal(
        [&](QWidget* modal)
        {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            folder = dialog->directory().absolutePath();
            suffix = dialog->defaultSuffix();
            filters = dialog->nameFilters();
            parent = dialog->parentWidget();
            confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectFile("/tmp/scribent-export-test");
            static_cast<QDialog*>(dialog)->accept();
        });
    CFileDialog dialog(FALSE, ".txt", nullptr,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER |
                           OFN_LONGNAMES,
                       "text files (*.txt)|*.txt|");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "/tmp/scribent-export-test.txt");
    // It opens in the user's home folder, not in the folder the program was started from.
    EXPECT_EQ(folder.toStdString(), home.string());
    EXPECT_EQ(suffix, "txt");
    EXPECT_EQ(filters, QStringList{"text files (*.txt)"});
    EXPECT_EQ(parent, main.GetWidget());
    EXPECT_TRUE(confirmsOverwrite);

    WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPathName(), "");
    std::filesystem::remove_all(home);
}

TEST_F(DialogsTest, AHandlerAnswersTheSaveDialogInsteadOfAPerson)
{
    CFileDialogRequest seen;
    const FileDialogHandler previous = SetFileDialogHandler(
        [&](const CFileDialogRequest& request, std::string& path)
        {
            seen = request;
            path = "d:/export.txt";
            return IDOK;
        });
    CFileDialog dialog(FALSE, ".txt", nullptr, OFN_OVERWRITEPROMPT, "text files (*.txt)|*.txt|");
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), "d:/export.txt");
    EXPECT_EQ(seen.defaultExtension, ".txt");
    EXPECT_EQ(seen.filter, "text files (*.txt)|*.txt|");
    EXPECT_EQ(seen.flags, OFN_OVERWRITEPROMPT);
    EXPECT_EQ(seen.folder, QFile::encodeName(QDir::homePath()).toStdString());
    SetFileDialogHandler([](const CFileDialogRequest&, std::string&) { return IDCANCEL; });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    SetFileDialogHandler(previous);
}

TEST_F(DialogsTest, MessageBoxesShowTheirTextAndCaptionOverTheMainWindow)
{
    QString text;
    QString title;
    QWidget* parent = nullptr;
    WhenModal(
        [&](QWidget* modal)
        {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            parent = box->parentWidget();
            box->accept();
        });
    EXPECT_EQ(MessageBox(nullptr, "Export to DSV file", "Could not write to file", MB_OK), IDOK);
    EXPECT_EQ(text, "Export to DSV file");
    EXPECT_EQ(title, "Could not write to file");
    EXPECT_EQ(parent, main.GetWidget());

    // The program's own boxes without a caption are real boxes too, once installed.
    WhenModal(
        [&](QWidget* modal)
        {
            text = static_cast<QMessageBox*>(modal)->text();
            static_cast<QMessageBox*>(modal)->accept();
        });
    EXPECT_EQ(AfxMessageBox("Could not create or load ID = 7, ErrorCode = 0"), IDOK);
    EXPECT_EQ(text, "Could not create or load ID = 7, ErrorCode = 0");

    // Tests answer them without a person.
    CMessageBoxRequest seen;
    const CaptionedMessageBoxHandler previous = SetCaptionedMessageBoxHandler(
        [&](const CMessageBoxRequest& request)
        {
            seen = request;
            return IDOK;
        });
    MessageBox(&main, "Export to DSV file", "Could not write to file", MB_OK);
    EXPECT_EQ(seen.caption, "Could not write to file");
    EXPECT_EQ(seen.text, "Export to DSV file");
    SetCaptionedMessageBoxHandler(previous);
}

// Offscreen and before the program has a window, a box is one line on standard error, which
// names the program once.
TEST_F(DialogsTest, WithoutAWindowOrADisplayABoxIsOneLineOnStandardError)
{
    InstallMessageBoxes(nullptr);
    SetMessageBoxHandler(nullptr);
    const struct
    {
        const char* caption;
        const char* line;
    } cases[] = {
        {"Could not write to file", "Scribent: Could not write to file: Export to DSV file\n"},
        {"Scribent", "Scribent: Export to DSV file\n"},
        {"", "Scribent: Export to DSV file\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caption);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBox(nullptr, "Export to DSV file", c.caption, MB_OK | MB_ICONERROR), IDOK);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    }
}
// Whatever printers the machine has: the dialog's own choice is what it gives.
TEST_F(DialogsTest, ThePrintDialogOpensOverTheMainWindowWithoutPrintingToAFile)
{
    const int contextsBefore = CountPrinterDCs();
    QWidget* parent = nullptr;
    bool toFile = true;
    bool pageRange = true;
    QString chosen;
    WhenModal(
        [&](QWidget* modal)
        {
            auto* dialog = qobject_cast<QPrintDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            parent = dialog->parentWidget();
            toFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
            pageRange = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
            dialog->accept();
            chosen = dialog->printer()->printerName();
        });
    {
        CPrintDialog dialog(FALSE, PD_NOPAGENUMS | PD_DISABLEPRINTTOFILE);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(parent, main.GetWidget());
        EXPECT_FALSE(toFile);
        EXPECT_FALSE(pageRange);
        EXPECT_EQ(dialog.GetDeviceName(), chosen.toStdString());
        // The context is handed over once; the caller deletes it.
        HDC dc = dialog.GetPrinterDC();
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dialog.GetPrinterDC(), nullptr);
        EXPECT_EQ(CountPrinterDCs(), contextsBefore + 1);
        DeleteDC(dc);
        EXPECT_EQ(CountPrinterDCs(), contextsBefore);

        WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        // Opening it again lets go of the context not taken; a cancelled dialog makes none.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(CountPrinterDCs(), contextsBefore);
        EXPECT_EQ(dialog.GetPrinterDC(), nullptr);
        EXPECT_EQ(dialog.GetDeviceName(), "");

        WhenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(CountPrinterDCs(), contextsBefore + 1);
    }
    // A dialog that ends with its context deletes it.
    EXPECT_EQ(CountPrinterDCs(), contextsBefore);
}

TEST_F(DialogsTest, AHandlerAnswersThePrintDialogWhileItIsOpen)
{
    std::vector<CPrintDialogRequest> seen;
    std::vector<bool> open;
    const PrintDialogHandler previous = SetPrintDialogHandler(
        [&](CPrintDialogRequest& request)
        {
            seen.push_back(request);
            open.push_back(qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()) != nullptr);
            return seen.size() == 1 ? IDOK : IDCANCEL;
        });
    CPrintDialog dialog(FALSE, PD_DISABLEPRINTTOFILE);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetDeviceName(), seen.at(0).printerName);
    EXPECT_FALSE(seen[0].printToFileOffered);
    EXPECT_TRUE(seen[0].pageRangeOffered);
    EXPECT_EQ(seen[0].parent, &main);
    EXPECT_TRUE(open[0]);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPrinterDC(), nullptr);

    // Off the user-interface thread no dialog can be made, and nobody is asked.
    int answer = 0;
    std::thread other([&] { answer = dialog.DoModal(); });
    other.join();
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(seen.size(), 2u);
    SetPrintDialogHandler(previous);
}

// The main frame closed while a dialog is open over it, as a signal or the window's close does:
// the dialog ends first as if cancelled and its caller returns; only then does the frame go.
TEST_F(DialogsTest, ClosingTheFrameEndsTheOpenDialogAsCancelledBeforeTheFrameGoes)
{
    const auto saveDialog = []
    {
        CFileDialog dialog(FALSE, ".txt", nullptr, OFN_OVERWRITEPROMPT, "text files (*.txt)|*.txt|");
        return dialog.DoModal();
    };
    const auto isQuestion = [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; };
    struct Case
    {
        const char* name;
        std::function<int()> open;
        int answer;
        // Brings the dialog to where it is closed; by default it is closed as it opens.
        std::function<void(QWidget*)> prepare;
    };
    const Case cases[] = {
        {"save dialog", saveDialog, IDCANCEL, nullptr},
        // A question the dialog asks over itself, as the save dialog asks before replacing a file.
        {"save dialog with its own question over it", saveDialog, IDCANCEL,
         [](QWidget* modal)
         {
             QTimer::singleShot(0, modal,
                                [modal] {
                                    QMessageBox::question(
                                        modal, "Save As",
                                        "results.txt already exists.\nDo you want to replace it?");
                                });
         }},
        {"print dialog",
         []
         {
             CPrintDialog dialog(FALSE, PD_NOPAGENUMS | PD_DISABLEPRINTTOFILE);
             return dialog.DoModal();
         },
         IDCANCEL, nullptr},
        {"message box with a caption",
         [] { return MessageBox(nullptr, "Export to DSV file", "Could not write"); }, IDOK, nullptr},
        {"message box", [] { return AfxMessageBox("Could not create or load ID = 7"); }, IDOK, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* frame = new CFrameWnd;
        ASSERT_TRUE(frame->LoadFrame("frame", WS_OVERLAPPEDWINDOW, nullptr, {}));
        frame->ShowWindow(SW_SHOW);
        InstallMessageBoxes(frame);
        const HWND window = frame->m_hWnd;
        const auto close = [frame](QWidget*) { frame->PostMessage(WM_CLOSE); };
        if (c.prepare)
            WhenModal(
                [&](QWidget* modal)
                {
                    c.prepare(modal);
                    WhenModal(close, isQuestion);
                });
        else
            WhenModal(close);

        EXPECT_EQ(c.open(), c.answer);
        EXPECT_TRUE(IsWindow(window)) << "the frame went while the dialog's caller still ran";
        // Nothing opens in between: a box asked for now answers at once.
        bool shownMeanwhile = false;
        QTimer::singleShot(0,
                           [&]
                           {
                               if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                               {
                                   shownMeanwhile = true;
                                   modal->reject();
                               }
                           });
        EXPECT_EQ(AfxMessageBox("meanwhile"), IDOK);
        EXPECT_FALSE(shownMeanwhile);
        EXPECT_TRUE(Eventually(
            [&]
            {
                QCoreApplication::processEvents();
                return !IsWindow(window);
            }));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        InstallMessageBoxes(&main);
    }
}
} // namespace
