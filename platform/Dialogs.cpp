/*
 * Runs the program's dialogs and message boxes on Qt widgets. Each DoModal and MessageBox first
 * looks for a test handler, read under a shared mutex, and builds a real Qt dialog only when none
 * is set; that dialog is parented to the top-level widget of its owner or of the main window.
 * Every real dialog runs through RunModal, which counts the nested loops. EndModalLoops can then
 * reject them all, innermost first, turn new ones away while it does so, and queue the waiting
 * callbacks once the count falls back to zero.
 */
#include "platform/Dialogs.h"

#include "platform/Printing.h"
#include "platform/QtText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// Guards the three handler slots, so Swap and Current never see a std::function halfway through
// being assigned.
std::mutex handlerMutex;
// Function-local statics, so each slot exists the first time it is used, whatever order static
// objects are initialised in.
FileDialogHandler& FileHandler()
{
    static FileDialogHandler handler;
    return handler;
}
PrintDialogHandler& PrintHandler()
{
    static PrintDialogHandler handler;
    return handler;
}
CaptionedMessageBoxHandler& CaptionHandler()
{
    static CaptionedMessageBoxHandler handler;
    return handler;
}
// Atomic because MessageBox reads it before checking which thread it is on, while
// InstallMessageBoxes stores it.
std::atomic<CWnd*> mainWindow{nullptr};

// The dialogs' loops running now, what waits for the last of them to return, and whether they are
// being ended (until what waited has run); user-interface thread only.
int modalLoops = 0;
std::vector<std::function<void()>> afterModalLoops;
bool endingModalLoops = false;

// True only inside a QApplication, where widgets can exist, and only on the thread that owns it; a
// plain QCoreApplication or a worker thread gets false.
bool OnGuiThread()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// False offscreen, where windows are drawn but nobody sees them.
bool HasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// Falls back from the owner to the main window and returns its top-level widget, so the dialog is
// modal over the whole window and not over a child control.
QWidget* ParentWidget(CWnd* owner)
{
    CWnd* window = owner ? owner : mainWindow.load();
    QWidget* widget = window ? window->GetWidget() : nullptr;
    return widget ? widget->window() : nullptr;
}

// "description|pattern|description|pattern|" as Qt's "description (pattern);;...".
QString QtFilter(const std::string& filter)
{
    // Example: "Text|*.txt|All|*.*|" splits into four parts (the empty tail is skipped) and gives
    // "Text (*.txt);;All (*.*)". A description that already holds '(' is kept as it is, and a last
    // description with no pattern is dropped.
    const QStringList parts = ToQString(filter).split('|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    {
        const QString pattern = parts[i + 1];
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    return filters.join(";;");
}

// The dialog's own loop. While the program is being closed none opens: it answers as cancelled.
int RunModal(QDialog& dialog)
{
    // Turned away while EndModalLoops is unwinding, so code that reacts to a cancelled dialog
    // cannot open a new loop that would hold up the ending.
    if (endingModalLoops)
        return QDialog::Rejected;
    ++modalLoops;
    const int answer = dialog.exec();
    // Only the outermost loop, on its return, clears the flag and runs the callbacks; inner loops
    // only decrement. std::exchange empties the list, so callbacks queued later start a fresh one.
    if (--modalLoops == 0 && endingModalLoops)
    {
        // Queued, so that the caller first takes its answer and returns to the loop.
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [waiting = std::exchange(afterModalLoops, {})]
                           {
                               endingModalLoops = false;
                               for (const std::function<void()>& then : waiting)
                                   then();
                           });
    }
    return answer;
}

// Swapping under the lock returns the old handler, which the caller can later put back.
template <class H> H Swap(H& slot, H handler)
{
    std::lock_guard lock(handlerMutex);
    std::swap(slot, handler);
    return handler;
}

// Returns a copy that the caller invokes outside the lock, so a handler that installs another
// handler does not deadlock on the mutex.
template <class H> H Current(H& slot)
{
    std::lock_guard lock(handlerMutex);
    return slot;
}
} // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler)
{
    return Swap(FileHandler(), std::move(handler));
}

PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler)
{
    return Swap(PrintHandler(), std::move(handler));
}

CaptionedMessageBoxHandler SetCaptionedMessageBoxHandler(CaptionedMessageBoxHandler handler)
{
    return Swap(CaptionHandler(), std::move(handler));
}

CFileDialog::CFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* /*parent*/, DWORD /*size*/, BOOL /*vistaStyle*/)
{
    m_request.open = open != FALSE;
    m_request.defaultExtension = defaultExtension ? defaultExtension : "";
    m_request.fileName = fileName ? fileName : "";
    m_request.flags = flags;
    m_request.filter = filter ? filter : "";
    // Encoded with the file system's encoding, so decodeName in DoModal gives back the same
    // folder.
    m_request.folder = QFile::encodeName(QDir::homePath()).toStdString();
}

int CFileDialog::DoModal()
{
    // Cleared first, so GetPathName is empty after any cancel.
    m_path.clear();
    // Any answer from the handler other than IDOK counts as a cancel, and a handler answers the
    // open mode too.
    if (const FileDialogHandler handler = Current(FileHandler()))
        return handler(m_request, m_path) == IDOK ? IDOK : IDCANCEL;
    // The open mode has no real dialog, and off the GUI thread none can be built; both answer
    // cancel.
    if (m_request.open || !OnGuiThread())
        return IDCANCEL;
    QFileDialog dialog(ParentWidget(nullptr), QString(), QFile::decodeName(m_request.folder.c_str()),
                       QtFilter(m_request.filter));
    if (!m_request.fileName.empty())
        dialog.selectFile(ToQString(m_request.fileName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Drops one leading dot, so ".txt" becomes "txt", the form Qt's default suffix takes.
    std::string extension = m_request.defaultExtension;
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    dialog.setDefaultSuffix(ToQString(extension));
    // Qt asks before replacing a file by default; this turns the question off unless
    // OFN_OVERWRITEPROMPT was given.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (m_request.flags & OFN_OVERWRITEPROMPT) == 0);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_path = FromQString(dialog.selectedFiles().front());
    return IDOK;
}

CPrintDialog::CPrintDialog(BOOL /*printSetupOnly*/, DWORD flags, CWnd* parent)
    : m_flags(flags), m_parent(parent)
{
}

CPrintDialog::~CPrintDialog()
{
    ::DeleteDC(m_dc);
}

HDC CPrintDialog::GetPrinterDC()
{
    // Clearing m_dc hands over ownership, so neither the destructor nor the next DoModal deletes
    // the context the caller now holds.
    HDC dc = m_dc;
    m_dc = nullptr;
    return dc;
}

int CPrintDialog::DoModal()
{
    ::DeleteDC(m_dc);
    // Resets the previous answer, so after a cancel GetDeviceName is empty and GetCopies is 0.
    m_dc = nullptr;
    m_deviceName.clear();
    m_copies = 0;
    if (!OnGuiThread())
        return -1;
    // Copied once before the dialog runs, so replacing the handler during the run does not change
    // this run.
    const PrintDialogHandler handler = Current(PrintHandler());

    // Ownership moves into CreatePrinterDC on acceptance; on cancel the printer is freed when this
    // function returns.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    if (!defaultPrinter.isEmpty())
        printer->setPrinterName(defaultPrinter);
    CWnd* parent = m_parent ? m_parent : mainWindow.load();
    QPrintDialog dialog(printer.get(), ParentWidget(parent));
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    if (m_flags & PD_DISABLEPRINTTOFILE)
        options &= ~QAbstractPrintDialog::PrintDialogOptions(QAbstractPrintDialog::PrintToFile);
    if (m_flags & PD_NOPAGENUMS)
        options &= ~QAbstractPrintDialog::PrintDialogOptions(QAbstractPrintDialog::PrintPageRange);
    dialog.setOptions(options);

    std::string chosen;
    if (handler)
    {
        // Answered from inside the dialog's own loop, as a person would answer it.
        QTimer::singleShot(0, &dialog,
                           [&]
                           {
                               CPrintDialogRequest request;
                               request.printerName = FromQString(printer->printerName());
                               request.printToFileOffered =
                                   dialog.testOption(QAbstractPrintDialog::PrintToFile);
                               request.pageRangeOffered =
                                   dialog.testOption(QAbstractPrintDialog::PrintPageRange);
                               request.parent = parent;
                               if (handler(request) == IDOK)
                               {
                                   chosen = request.printerName;
                                   dialog.accept();
                               }
                               else
                               {
                                   dialog.reject();
                               }
                           });
    }
    if (RunModal(dialog) != QDialog::Accepted)
        return IDCANCEL;
    // The handler may name a different printer than the one the dialog still holds, so its choice
    // is applied here, after the loop.
    if (handler && FromQString(printer->printerName()) != chosen)
        printer->setPrinterName(ToQString(chosen));
    m_deviceName = FromQString(printer->printerName());
    m_copies = printer->copyCount();
    m_dc = CreatePrinterDC(std::move(printer));
    return IDOK;
}

int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type)
{
    // A caption handler, when set, answers before any real or fallback box is considered.
    if (const CaptionedMessageBoxHandler handler = Current(CaptionHandler()))
        return handler(CMessageBoxRequest{text, caption, type});
    // Without any window, before the program has one, a box stands alone where a display shows it;
    // offscreen nobody could answer it.
    const bool alone = owner == nullptr && mainWindow.load() == nullptr;
    // Falls back off the GUI thread, or when there is no main window and the box cannot stand
    // alone on a display. Example: an owner given with no main window installed makes alone false,
    // so the box falls back even when there is a display.
    if (!OnGuiThread() || (mainWindow.load() == nullptr && !(alone && HasDisplay())))
    {
        // That line names the program already.
        const bool namesProgram = caption.empty() || caption == "Scribent";
        return AfxMessageBox(namesProgram ? text : caption + ": " + text, type);
    }
    // Only MB_ICONERROR picks an icon; the box offers only OK, so it answers IDOK whatever buttons
    // the type asks for.
    QMessageBox box((type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon, ToQString(caption),
                    ToQString(text), QMessageBox::Ok, alone ? nullptr : ParentWidget(owner));
    RunModal(box);
    return IDOK;
}

void InstallMessageBoxes(CWnd* window)
{
    mainWindow = window;
    SetMessageBoxHandler(
        [](const std::string& text, UINT type)
        {
            // Off the GUI thread, or before a main window is installed, the text goes to standard
            // error in place of a box.
            if (!OnGuiThread() || mainWindow.load() == nullptr)
                return FallBackToStandardError(text);
            QMessageBox box((type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon,
                            QApplication::applicationName(), ToQString(text), QMessageBox::Ok,
                            ParentWidget(nullptr));
            RunModal(box);
            return IDOK;
        });
}

bool EndModalLoops(std::function<void()> then)
{
    // With no loop running there is nothing to end and then is not stored.
    if (!OnGuiThread() || modalLoops == 0)
        return false;
    afterModalLoops.push_back(std::move(then));
    // Set before any dialog closes, so a dialog whose handler tries to open another gets an
    // immediate cancel.
    endingModalLoops = true;
    // Innermost first, the dialogs' own questions included (replace the file?). Each one hidden
    // leaves the stack of modal windows; one that stays ends the round.
    QWidget* last = nullptr;
    // Example: a save dialog with its replace question open; the question is rejected first, then
    // the save dialog becomes the active modal widget and is rejected. A widget that ignores close
    // stays active, and the repeat check stops the loop.
    while (QWidget* modal = QApplication::activeModalWidget())
    {
        if (modal == last)
            break;
        last = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    return true;
}
