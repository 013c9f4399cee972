#include "platform/Dialogs.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex handlerMutex;
FileDialogHandler& FileHandler()
{
    static FileDialogHandler handler;
    return handler;
}
CaptionedMessageBoxHandler& CaptionHandler()
{
    static CaptionedMessageBoxHandler handler;
    return handler;
}
std::atomic<CWnd*> mainWindow{nullptr};

QString ToQString(const std::string& cp1252)
{
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

bool OnGuiThread()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

QWidget* ParentWidget(CWnd* owner)
{
    CWnd* window = owner ? owner : mainWindow.load();
    QWidget* widget = window ? window->GetWidget() : nullptr;
    return widget ? widget->window() : nullptr;
}

// "description|pattern|description|pattern|" as Qt's "description (pattern);;...".
QString QtFilter(const std::string& filter)
{
    const QStringList parts = ToQString(filter).split('|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    {
        const QString pattern = parts[i + 1];
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + pattern + ")");
    }
    return filters.join(";;");
}

template <class H> H Swap(H& slot, H handler)
{
    std::lock_guard lock(handlerMutex);
    std::swap(slot, handler);
    return handler;
}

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
}

int CFileDialog::DoModal()
{
    m_path.clear();
    if (const FileDialogHandler handler = Current(FileHandler()))
        return handler(m_request, m_path) == IDOK ? IDOK : IDCANCEL;
    if (m_request.open || !OnGuiThread())
        return IDCANCEL;
    QFileDialog dialog(ParentWidget(nullptr), QString(), ToQString(m_request.fileName), QtFilter(m_request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    std::string extension = m_request.defaultExtension;
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    dialog.setDefaultSuffix(ToQString(extension));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (m_request.flags & OFN_OVERWRITEPROMPT) == 0);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    m_path = Utf8ToCp1252(dialog.selectedFiles().front().toStdString());
    return IDOK;
}

int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type)
{
    if (const CaptionedMessageBoxHandler handler = Current(CaptionHandler()))
        return handler(CMessageBoxRequest{text, caption, type});
    if (!OnGuiThread() || mainWindow.load() == nullptr)
        return AfxMessageBox(caption.empty() ? text : caption + ": " + text, type);
    QMessageBox box((type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon, ToQString(caption),
                    ToQString(text), QMessageBox::Ok, ParentWidget(owner));
    box.exec();
    return IDOK;
}

void InstallMessageBoxes(CWnd* window)
{
    mainWindow = window;
    SetMessageBoxHandler(
        [](const std::string& text, UINT type)
        {
            if (!OnGuiThread() || mainWindow.load() == nullptr)
            {
                std::fprintf(stderr, "Scribent: %s\n", Cp1252ToUtf8(text).c_str());
                return IDOK;
            }
            QMessageBox box((type & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::NoIcon,
                            QApplication::applicationName(), ToQString(text), QMessageBox::Ok,
                            ParentWidget(nullptr));
            box.exec();
            return IDOK;
        });
}
