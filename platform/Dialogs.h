#pragma once
// The program's dialogs: the save-file dialog, the print dialog and the message box with a
// caption. All are parented to the application's main window. Tests answer them through a handler
// instead of a person; without a GUI application the save dialog answers "cancel", the message box
// "OK", and the print dialog cannot be made.
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <filesystem>
#include <functional>
#include <string>

constexpr int IDCANCEL = 2;

// Save-file dialog flags (all ours to number): ask before replacing a file, hide the read-only
// box, the folder must exist, the modern look, long names.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002;
constexpr DWORD OFN_HIDEREADONLY = 0x0004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;

// What a save-file dialog asks; the filter is "description|pattern|..." as the program writes it.
struct CFileDialogRequest
{
    bool open = false;
    std::string defaultExtension;
    std::string fileName;
    DWORD flags = 0;
    std::string filter;
    // The folder the dialog opens in: the user's home folder, never the program's working folder.
    std::filesystem::path folder;
};

// Answers a dialog: IDOK with the chosen path (Windows-1252, the program's form), or IDCANCEL.
using FileDialogHandler = std::function<int(const CFileDialogRequest& request, std::string& path)>;
// Returns the handler installed before; an empty handler restores the real dialog.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

class CFileDialog
{
public:
    // Only the save mode exists (open = FALSE); the extension is added to a name without one.
    CFileDialog(BOOL open, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr, DWORD flags = 0,
                LPCSTR filter = nullptr, CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
    virtual ~CFileDialog() = default;

    // IDOK with a path chosen, IDCANCEL otherwise. User-interface thread.
    virtual int DoModal();
    std::string GetPathName() const { return m_path; }

private:
    CFileDialogRequest m_request;
    std::string m_path;
};

// Print dialog flags (ours to number): no page range to choose, no printing to a file.
constexpr DWORD PD_NOPAGENUMS = 0x0008;
constexpr DWORD PD_DISABLEPRINTTOFILE = 0x0080;

// What the print dialog shows while it is open. The printer is the one it started at, the default
// printer (empty when there is none); a handler may name another, as a person picks one.
struct CPrintDialogRequest
{
    std::string printerName;
    bool printToFileOffered = false;
    bool pageRangeOffered = false;
    // The window the dialog is modal over.
    CWnd* parent = nullptr;
};
// Answers the open dialog: IDOK accepts it with the request's printer, anything else cancels it.
using PrintDialogHandler = std::function<int(CPrintDialogRequest& request)>;
// Returns the handler installed before; an empty handler restores the person.
PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);

// The printer chooser over the system's print queues. An accepted dialog makes a device context
// for the chosen printer, which the dialog deletes unless the caller takes it.
class CPrintDialog
{
public:
    // Only the print dialog exists (printSetupOnly = FALSE).
    CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent = nullptr);
    virtual ~CPrintDialog();
    CPrintDialog(const CPrintDialog&) = delete;
    CPrintDialog& operator=(const CPrintDialog&) = delete;

    // IDOK or IDCANCEL; -1 when the dialog cannot be made (off the user-interface thread, no GUI
    // application).
    virtual int DoModal();
    // The chosen queue, Windows-1252; empty when the accepted dialog offered no printer.
    std::string GetDeviceName() const { return m_deviceName; }
    int GetCopies() const { return m_copies; }
    // Hands the device context of the accepted dialog over; the caller deletes it.
    HDC GetPrinterDC();

private:
    DWORD m_flags;
    CWnd* m_parent;
    std::string m_deviceName;
    int m_copies = 0;
    HDC m_dc = nullptr;
};

// What a message box with a caption shows; the handler of AfxMessageBox answers both kinds, and
// this one, when set, answers those with a caption first.
struct CMessageBoxRequest
{
    std::string text;
    std::string caption;
    UINT type = MB_OK;
};
using CaptionedMessageBoxHandler = std::function<int(const CMessageBoxRequest& request)>;
CaptionedMessageBoxHandler SetCaptionedMessageBoxHandler(CaptionedMessageBoxHandler handler);

// A message box with its own caption over the owner's top-level window (the main window when the
// owner is null); the answer (IDOK ...). With neither, it stands alone when there is a display,
// and goes where AfxMessageBox's text goes offscreen. User-interface thread.
int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type = MB_OK);

// Makes AfxMessageBox show a real box over the main window from now on (the application calls it
// once its main window exists); boxes asked for on other threads still go to standard error.
void InstallMessageBoxes(CWnd* mainWindow);

// Ends every dialog and message box open now as if cancelled, and runs then from the message loop
// once the outermost of them has returned to its caller; until then no new one opens (each answers
// at once as if cancelled). False, with nothing done, when none is open or off the user-interface
// thread. A window that closes while a dialog's loop runs inside its handler would pull the
// handler's objects away from under it.
bool EndModalLoops(std::function<void()> then);
