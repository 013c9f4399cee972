/*
 * Implements the LIS traffic log: a four-column list, an auto-scroll box, and Clear, Save and Done
 * buttons. Connection threads call Update, which queues a copy of each event under m_pendingMutex
 * and posts at most one WM_COMMAND at a time to the view's window. On the user-interface thread,
 * AppendLisRecord and Show drain the queue through TakePending, which appends rows under
 * m_listMutex and trims the list to MaxRows. The Instance subclass attaches the observer only once
 * constructed and detaches it first on destruction. Save writes the list as tab-separated text and
 * deletes a file it could not write whole.
 */
#include "app/LisLogView.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/LoggedText.h"
#include "foundation/TextFile.h"
#include "lis/LisInterpreter.h"
#include "platform/Dialogs.h"
#include "platform/Drives.h"
#include "texts/TextIds.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <system_error>

// CInstrumentViewDataExportInstance leaves the view through this functor.
CViewFunctorReturn LisLogViewFunctor;

namespace
{
// Column widths in percent of the list width, in the order of ColumnTitleIds.
constexpr unsigned ColumnPercent[4] = {15, 10, 5, 75};
// The titles of the list and of the saved file are English in every language.
constexpr int ColumnTitleIds[4] = {TextTime, TextLogRef, TextLogDir, TextLogTxt};

std::string EnglishText(int textId)
{
    // A default-language instance, so the text does not follow the Language setting.
    return CInstrumentLanguageDefault().GetText(textId);
}

void SetButtonCaption(CInstrumentViewInterface* view, CFunctionBtn& button, int textId)
{
    view->ApplyText(&button, textId);
    CInstrumentLanguage::RegisterTextField(CInstrumentLanguage::CTextFieldLanguageId(&button, textId));
}

void PlaceButton(CFunctionBtn& button, const RECT& cell)
{
    // Shows the button in case it was hidden, then places it.
    if (button.m_hWnd)
        button.ShowWindow(SW_SHOWNORMAL);
    button.SetRectAndText(cell);
}
} // namespace

void CUIDataExport::CreateUi(CInstrumentViewInterface* view, CInstrumentBase* host)
{
    list.Create(view, host);
    std::array<std::string, 4> titles;
    // The titles are set once at creation and are not registered for re-texting, unlike the
    // buttons.
    for (int column = 0; column < 4; ++column)
        titles[std::size_t(column)] = EnglishText(ColumnTitleIds[column]);
    list.InsertColumns(&titles);

    autoScroll.Create(view, host);
    // The auto-scroll caption is also set once in English and not registered, so a language change
    // leaves it as it is.
    if (autoScroll.button.m_hWnd)
        autoScroll.button.SetWindowText(EnglishText(TextAutoScroll));

    // Clear, Save and Done take three consecutive control ids in that order, whether or not Save
    // is laid out.
    for (CFunctionBtn* button : {&clear, &save, &done})
        button->Create(std::string(), view, UINT(TakeNextControlId()), RECT());
    SetButtonCaption(view, clear, TextClear);
    SetButtonCaption(view, save, TextSave);
    SetButtonCaption(view, done, TextDone);
}

void CUIDataExport::LayoutUi()
{
    const RECT& content = ViewGrid.ContentRect;
    // A twentieth of the content height is kept below the list for the auto-scroll box: content
    // 400 high gives a list 380 high and a strip 20 high.
    const int strip = RectHeight(content) / 20;
    const RECT listRect{content.left, content.top, content.right, content.bottom - strip};
    list.SetColumnWidths(listRect, ColumnPercent);
    autoScroll.Move(RECT{content.left, content.bottom - strip, content.right, content.bottom});

    // Save exists only in this program; the analyzers' own log has Clear and Done.
    const bool withSave = IsScribentInstrument();
    const int count = withSave ? 3 : 2;
    const RECT& footer = ViewGrid.FooterRect;
    RECT cells[3];
    if (InstrumentTypeVariable.Get() == 1)
    {
        // Equal cells by integer division; any remainder is left at the right, as with 800 wide
        // and three buttons, where the steps of 266 cover 798.
        const int step = RectWidth(footer) / count;
        for (int i = 0; i < count; ++i)
            cells[i] = RECT{footer.left + i * step, footer.top, footer.left + (i + 1) * step, footer.bottom};
    }
    else
    {
        CUIButtonDefault spacer(footer, count);
        for (int i = 0; i < count; ++i)
            spacer.Next(cells[i]);
    }
    PlaceButton(clear, cells[0]);
    if (withSave)
        PlaceButton(save, cells[1]);
    else if (save.m_hWnd)
        save.ShowWindow(SW_HIDE);
    // Done always takes the last cell: the third with Save, the second without.
    PlaceButton(done, cells[count - 1]);
}

// m_eventCommandId is a control id of its own, not tied to any control, used only for the posted
// event messages.
CInstrumentViewDataExport::CInstrumentViewDataExport(CInstrumentBase* host,
                                                     CCartridgeMonitorInterface* opticsModule,
                                                     CLogClient* logClient)
    : CInstrumentViewBase<CInstrumentViewDataExport>(host, opticsModule, logClient, "LisExport"),
      m_eventCommandId(UINT(TakeNextControlId()))
{
}

CInstrumentViewDataExport::~CInstrumentViewDataExport()
{
    // Once the handle is cleared, an Update that still arrives finds no window and returns without
    // queuing.
    CObserverLisCom::Detach();
    m_eventWindow = nullptr;
    // Copies still queued for the window go with it, unhandled; m_pending frees them.
    if (m_hWnd)
        DestroyWindow();
}

int CInstrumentViewDataExport::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase<CInstrumentViewDataExport>::OnCreate(cs);
    if (result == -1)
        return result;
    // The header title depends on the instrument.
    CUIHeader::Create(this, IsScribentInstrument() ? TextLisLog : TextDataExportTitle);
    CreateUi(this, m_host);
    SetTitleColours();

    // Update posts m_eventCommandId as a WM_COMMAND, which this maps to AppendLisRecord on the
    // user-interface thread.
    RegisterCommand(m_eventCommandId, &CInstrumentViewDataExport::AppendLisRecord);
    RegisterCommand(UINT(autoScroll.controlId), &CInstrumentViewDataExport::ToggleAutoScroll);
    RegisterCommand(clear.GetControlId(), &CInstrumentViewDataExport::OnClear);
    RegisterCommand(save.GetControlId(), &CInstrumentViewDataExport::OnSave);
    RegisterCommand(done.GetControlId(), &CInstrumentViewDataExport::OnDone);

    // Auto-scroll starts on, in both the flag and the check box.
    autoScroll.check = true;
    if (autoScroll.button.m_hWnd)
        autoScroll.button.SendMessage(BM_SETCHECK, BST_CHECKED, 0);

    // From here on the events have a window to go to.
    m_eventWindow = m_hWnd;
    return result;
}

void CInstrumentViewDataExport::Update(const CLisCom& event)
{
    // Runs on connection threads; before OnCreate sets the window and after destruction clears it,
    // events are dropped.
    const HWND window = m_eventWindow.load();
    if (window == nullptr)
        return;
    // Copied before taking the lock, so the allocation does not hold the mutex.
    auto copy = std::make_unique<CLisCom>(event);
    std::unique_ptr<CLisCom> dropped;
    {
        Critical lock(&m_pendingMutex);
        m_pending.push_back(std::move(copy));
        // Events that the limit would drop at once never become rows; freed outside the lock.
        if (m_pending.size() > size_t(MaxRows))
        {
            dropped = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // While hidden, events only queue. While shown, std::exchange sets the post mark and
        // returns its earlier value, so only the first event since the last drain posts, and later
        // ones wait for that message.
        if (!m_shown || std::exchange(m_postPending, true))
            return;
    }
    // A failed post clears the mark, so the next event tries again instead of waiting on a message
    // that never comes.
    if (!::PostMessage(window, WM_COMMAND, WPARAM(m_eventCommandId), 0))
    {
        Critical lock(&m_pendingMutex);
        m_postPending = false;
    }
}

void CInstrumentViewDataExport::Show()
{
    {
        Critical lock(&m_pendingMutex);
        // Set before TakePending, which takes nothing while m_shown is false.
        m_shown = true;
    }
    // What came while the view was hidden is listed before it shows, in the colour of its last event.
    TakePending(MaxRows);
    SetTitleColours();
    CInstrumentViewBase<CInstrumentViewDataExport>::Show();
}

void CInstrumentViewDataExport::Hide()
{
    {
        Critical lock(&m_pendingMutex);
        // From here on Update only queues and TakePending takes nothing, until Show.
        m_shown = false;
    }
    CInstrumentViewBase<CInstrumentViewDataExport>::Hide();
}

void CInstrumentViewDataExport::Layout(const RECT& rect)
{
    CInstrumentViewBase<CInstrumentViewDataExport>::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi();
}

void CInstrumentViewDataExport::SetTitleColours()
{
    // Red-orange until an event has shown that the traffic runs.
    CUIHeader::SetColours(!m_status);
}

std::string CInstrumentViewDataExport::DirectionText(int kind)
{
    switch (kind)
    {
    case LISCOM_RECEIVED:
        return "IN";
    case LISCOM_SENT:
        return "OUT";
    default:
        // Any kind other than received or sent shows as SYS.
        return "SYS";
    }
}

bool CInstrumentViewDataExport::AppendLisRecord(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    // One share at a time; TakePending posts again for whatever remains.
    TakePending(RowsPerMessage);
    return true;
}

void CInstrumentViewDataExport::TakePending(size_t limit)
{
    std::vector<std::unique_ptr<CLisCom>> events;
    bool more = false;
    {
        Critical lock(&m_pendingMutex);
        // A busy link is listed a share at a time, so that the user-interface thread draws and
        // answers between the shares; a hidden view takes no share until it is shown.
        const size_t share = m_shown ? std::min(m_pending.size(), limit) : 0;
        const auto end = m_pending.begin() + long(share);
        events.assign(std::make_move_iterator(m_pending.begin()), std::make_move_iterator(end));
        m_pending.erase(m_pending.begin(), end);
        more = m_shown && !m_pending.empty();
        // When events remain, TakePending posts the next message itself, so the mark stays set; an
        // empty queue clears it and lets the next Update post.
        m_postPending = more;
    }
    if (more && !::PostMessage(m_eventWindow.load(), WM_COMMAND, WPARAM(m_eventCommandId), 0))
    {
        Critical lock(&m_pendingMutex);
        m_postPending = false;
    }
    if (events.empty())
        return;
    // Only the last event's status sets the title colours.
    if (events.back()->GetStatus() != m_status)
    {
        m_status = events.back()->GetStatus();
        SetTitleColours();
    }
    // Without a window the events are still taken off the queue and freed, but never listed.
    if (m_hWnd == nullptr)
        return;

    Critical lock(&m_listMutex);
    CListCtrl& rows = list.list;
    // The rows the new ones push out go in one step: row by row, a busy link would keep the
    // user-interface thread deleting.
    const int overflow = rows.GetItemCount() + int(events.size()) - MaxRows;
    // Example: with MaxRows − 2 rows listed and five new events, overflow is 3, so the three
    // oldest rows go before any insertion.
    if (overflow > 0)
        rows.DeleteItems(0, overflow);
    int row = -1;
    for (const auto& pending : events)
    {
        const CLisCom& event = *pending;
        const std::string time = LisTimeToText(event.GetTime());
        LVITEM item;
        item.mask = list.itemMask;
        // Appended at the end, so rows stay in arrival order with the oldest at row 0.
        item.iItem = rows.GetItemCount();
        item.pszText = const_cast<char*>(time.c_str());
        row = rows.InsertItem(&item);
        // A failed insert skips the other columns and leaves row negative, so if it was the last
        // event there is no scroll.
        if (row < 0)
            continue;
        list.SetItemText(unsigned(row), EXPORT_VIEW_REF, std::to_string(event.GetConnectionId()));
        list.SetItemText(unsigned(row), EXPORT_VIEW_DIR, DirectionText(event.GetKind()));
        list.SetItemText(unsigned(row), EXPORT_VIEW_TXT, event.GetReadableText());
    }
    // Scrolls only to the last row inserted, and only while the box is checked.
    if (autoScroll.check && row >= 0)
        list.EnsureVisible(unsigned(row));
}

bool CInstrumentViewDataExport::ToggleAutoScroll(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    // The flag decides; the check box is set to match it.
    autoScroll.check = !autoScroll.check;
    if (autoScroll.button.m_hWnd)
        autoScroll.button.SendMessage(BM_SETCHECK, autoScroll.check ? BST_CHECKED : BST_UNCHECKED, 0);
    return true;
}

bool CInstrumentViewDataExport::OnClear(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    if (m_hWnd)
    {
        // Takes the list lock that TakePending and WriteRows hold while they change or read rows.
        Critical lock(&m_listMutex);
        list.list.DeleteAllItems();
    }
    return true;
}

bool CInstrumentViewDataExport::OnSave(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    CFileDialog dialog(FALSE, ".txt", nullptr,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER |
                           OFN_LONGNAMES,
                       "text files (*.txt)|*.txt|", this);
    // A cancelled dialog is not a failure and shows nothing.
    if (dialog.DoModal() != IDOK)
        return true;
    if (!WriteRows(dialog.GetPathName()))
        MessageBox(this, GetText(TextSave), GetText(TextCouldNotWriteToFile), MB_OK);
    return true;
}

bool CInstrumentViewDataExport::WriteRows(const std::string& path)
{
    TTextFileWriter file;
    // The message box names no file and no cause; the log keeps both.
    const auto logFailure = [&] {
        CLogClient("LIS log").Error("Save: could not write " + LoggedName(path) + ": " +
                                    file.FailureReason());
    };
    // A truncating binary write, so the file holds only this save, with line endings exactly as
    // WriteLine writes them.
    if (!file.Open(path, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary))
    {
        logFailure();
        return false;
    }
    bool written = true;
    const auto writeLine = [&](const std::string& line)
    {
        file.WriteLine(line);
        // written latches false at the first failed line and cannot become true again.
        written = written && !file.Fail();
    };

    // Each title is followed by a tab, the last included, as in the row lines.
    std::string titles;
    for (const int id : ColumnTitleIds)
        titles += EnglishText(id) + '\t';
    writeLine(titles);
    writeLine(std::string(SeparatorLength, '-'));
    {
        Critical lock(&m_listMutex);
        const int rows = list.list.GetItemCount();
        // Stops at the first failed write instead of trying every row.
        for (int row = 0; row < rows && written; ++row)
        {
            std::string line;
            for (unsigned column = 0; column < 4; ++column)
                line += list.GetItemText(unsigned(row), column) + '\t';
            writeLine(line);
        }
    }
    // What the stream still buffers is written here, and can fail here.
    file.Close();
    written = written && !file.Fail();
    if (!written)
    {
        logFailure();
        // A cut-off log must not pass for the whole one.
        std::error_code ignored;
        // Removes only a regular file at the mapped path; errors are ignored, and a failed removal
        // still returns false with nothing more logged.
        const std::filesystem::path onDisk = MapProgramPath(path);
        if (std::filesystem::is_regular_file(onDisk, ignored))
            std::filesystem::remove(onDisk, ignored);
    }
    return written;
}

bool CInstrumentViewDataExport::OnDone(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    // CInstrumentViewDataExportInstance's Leave returns through LisLogViewFunctor.
    Leave();
    return true;
}

BOOL CInstrumentViewDataExport::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The list handles its own notifications first; anything it does not take goes to the base
    // view.
    if (header && list.OnNotify(int(header->idFrom), const_cast<NMHDR*>(header), result))
        return TRUE;
    return CInstrumentViewBase<CInstrumentViewDataExport>::OnNotify(wParam, lParam, result);
}

CInstrumentViewDataExportInstance::CInstrumentViewDataExportInstance(CInstrumentBase* host,
                                                                     CCartridgeMonitorInterface* opticsModule,
                                                                     CLogClient* logClient)
    : CInstrumentViewDataExport(host, opticsModule, logClient)
{
    // The object is whole: connection threads may reach it from now on.
    CObserverLisCom::Attach();
}

CInstrumentViewDataExportInstance::~CInstrumentViewDataExportInstance()
{
    // Before anything of the view goes, no connection thread may be inside Update.
    CObserverLisCom::Detach();
}

void CInstrumentViewDataExportInstance::Leave()
{
    LisLogViewFunctor.Back();
}
