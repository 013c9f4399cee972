#include "app/HistoryView.h"

#include "app/CertificateView.h"
#include "foundation/Collections.h"
#include "foundation/LoggedText.h"
#include "foundation/OutsideText.h"
#include "foundation/ScribentMasterData.h"
#include "foundation/StringHelpers.h"
#include "platform/Dialogs.h"
#include "platform/Drives.h"
#include "results/TestTypeInfo.h"
#include "texts/TextIds.h"
#include "ui/LayoutHelpers.h"

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

CViewFunctor HistoryViewFunctor;

namespace
{
// The worker's news that rows changed; sent, so the worker waits until the lists have taken it.
constexpr UINT WM_HISTORY_ROWS_CHANGED = WM_USER + 0x61;

// Shares of the content's height: the instrument list, a gap, the result list.
constexpr double InstrumentListShare = 0.2;
constexpr double GapShare = 0.01;
constexpr double ResultListShare = 0.79;

// Applies the row changes in order, so that selected rows move with their entries; then the count
// (unchanged unless the control missed changes) is set again, which also redraws replaced rows.
// A list with no news is not redrawn unless `redraw`; returns whether it had news.
// The changes go to the control in runs, a few steps however many rows changed.
template <class E>
bool ApplyToList(CViewListCtrlOwnerData& control, CHistoryListInfoBase<E>& rows, bool redraw = false)
{
    bool replaced = false;
    const std::vector<CHistoryRowChange> changes = rows.TakeRowChanges(&replaced);
    const int count = rows.GetCount();
    const bool news = !changes.empty() || replaced;
    if (control.list.m_hWnd == nullptr || (!news && !redraw && count == control.list.GetItemCount()))
        return news;
    std::vector<LVITEMRUN> runs;
    runs.reserve(changes.size());
    for (const CHistoryRowChange& change : changes)
        runs.push_back({change.inserted, change.row, change.count});
    if (!runs.empty() && !control.list.ChangeItems(runs))
        CLogClient("History").Error("The History list could not take " +
                                    ToString(static_cast<unsigned long>(runs.size())) +
                                    " changes of its rows; its rows are counted afresh");
    control.list.SetItemCountEx(count, LVSICF_NOSCROLL);
    return news;
}

// A text an analyzer sent goes into a cell with each control character as a blank, so a TAB, CR or
// LF cannot shift the columns and no NUL, ESC or BEL reaches the file.
void WriteCells(TTextFileWriter& writer, int columnCount, const std::function<std::string(int)>& cell)
{
    std::string line;
    for (int column = 0; column < columnCount; ++column)
        line += ControlsAsBlanks(cell(column)) + '\t';
    writer.WriteLine(line);
}
} // namespace

void CUIScribentHistory::CreateUi(CInstrumentViewInterface* view, CInstrumentBase* host)
{
    for (CViewListCtrlOwnerData& list : lists)
        list.CreateWithCallback(view, host, RECT{}, nullptr);
    CViewListCtrlOwnerData& instruments = lists[LIS_VIEW_LIST_INSTRUMENTS];
    for (int column = 0; column < LisInstrumentColumnCount; ++column)
        instruments.InsertColumn(column, LisInstrumentColumnTitle(column), LisInstrumentColumnWidths[column]);
    CViewListCtrlOwnerData& results = lists[LIS_VIEW_LIST_RESULTS];
    for (int column = 0; column < LisResultColumnCount; ++column)
        results.InsertColumn(column, LisResultColumnTitle(column, true), LisResultColumnWidths[column]);
    CUIFooterBtn::Create(view, nullptr, ScribentHistoryFooterCaptions);
}

void CUIScribentHistory::LayoutUi(const RECT& content, const RECT& footer)
{
    CUIRectColumnYX rows(content, 1, 0, 0);
    RECT instrumentRect;
    RECT gap;
    RECT resultRect;
    rows.NextRowColumn(instrumentRect, 1.0, InstrumentListShare);
    rows.NextRowColumn(gap, 1.0, GapShare);
    rows.NextRowColumn(resultRect, 1.0, ResultListShare);
    lists[LIS_VIEW_LIST_INSTRUMENTS].SetColumnWidths(instrumentRect, LisInstrumentColumnWidths);
    lists[LIS_VIEW_LIST_RESULTS].SetColumnWidths(resultRect, LisResultColumnWidths);
    LayoutWide(footer);
}

CInstrumentViewScribentHistory::CInstrumentViewScribentHistory(CInstrumentBase* host,
                                                               CCartridgeMonitorInterface* opticsModule,
                                                               CLogClient* logClient)
    : CInstrumentViewBase(host, opticsModule, logClient, "ScribentHistory"),
      CHistoryWorker(GetHistoryListInfoResults(), GetHistoryListInfoInstruments())
{
}

CInstrumentViewScribentHistory::~CInstrumentViewScribentHistory()
{
    // The worker reaches the list controls through this view: it ends before any part goes.
    Shutdown();
}

int CInstrumentViewScribentHistory::OnCreate(CREATESTRUCT* cs)
{
    const int result = CInstrumentViewBase::OnCreate(cs);
    if (result == -1)
        return result;
    CUIHeader::Create(this, TextHistory);
    CreateUi(this, m_host);
    RegisterCommand(GetButtonId(HISTORY_FOOTER_PRINT_SELECTED),
                    &CInstrumentViewScribentHistory::OnPrintSelected);
    RegisterCommand(GetButtonId(HISTORY_FOOTER_DONE), &CInstrumentViewScribentHistory::OnDone);
    RegisterCommand(GetButtonId(HISTORY_FOOTER_EXPORT), &CInstrumentViewScribentHistory::OnExportToDsvFile);
    RegisterCommand(GetButtonId(HISTORY_FOOTER_CERTIFICATE), &CInstrumentViewScribentHistory::OnCertificate);
    GetList(LIS_VIEW_LIST_INSTRUMENTS).callback = &m_instruments;
    GetList(LIS_VIEW_LIST_RESULTS).callback = &m_results;
    ApplyRowChanges();
    // Started once the controls exist that its row changes go to.
    m_rowsWindow = m_hWnd;
    SetRowSink(this);
    Start();
    return result;
}

void CInstrumentViewScribentHistory::Layout(const RECT& rect)
{
    CInstrumentViewBase::Layout(rect);
    CUIHeader::Layout(this);
    LayoutUi(ViewGrid.ContentRect, ViewGrid.FooterRect);
}

BOOL CInstrumentViewScribentHistory::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!GetList(LIS_VIEW_LIST_INSTRUMENTS).OnNotify(int(wParam), header, result))
        GetList(LIS_VIEW_LIST_RESULTS).OnNotify(int(wParam), header, result);
    return CInstrumentViewBase::OnNotify(wParam, lParam, result);
}

LRESULT CInstrumentViewScribentHistory::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HISTORY_ROWS_CHANGED)
    {
        ApplyRowChanges();
        return 0;
    }
    return CInstrumentViewBase::WindowProc(message, wParam, lParam);
}

void CInstrumentViewScribentHistory::OnHistoryRowsChanged()
{
    // Through the copy: the user-interface thread clears m_hWnd when the window goes, and a send to
    // a window that is gone fails cleanly.
    ::SendMessage(m_rowsWindow, WM_HISTORY_ROWS_CHANGED, 0, 0);
}

void CInstrumentViewScribentHistory::ApplyRowChanges()
{
    // Under both locks, so that what the controls show and the lists hold agree for whoever holds
    // them next.
    Critical resultLock(m_results.GetMutex());
    Critical instrumentLock(m_instruments.GetMutex());
    // A result's cells are in its instrument's language and format: news of the instruments
    // redraws the results too.
    const bool instrumentNews = ApplyToList(GetList(LIS_VIEW_LIST_INSTRUMENTS), m_instruments);
    ApplyToList(GetList(LIS_VIEW_LIST_RESULTS), m_results, instrumentNews);
}

std::vector<int> CInstrumentViewScribentHistory::SelectedResultRows()
{
    Critical lock(m_results.GetMutex());
    // Results that arrived since the selection was made move it first: the rows then name the
    // results the user selected.
    ApplyRowChanges();
    std::vector<int> rows;
    if (GetList(LIS_VIEW_LIST_RESULTS).list.GetSelectedCount() == 0)
        return rows;
    for (const CViewListCtrl::SelectedRow& selected : GetList(LIS_VIEW_LIST_RESULTS).GetSelectedRows())
        rows.push_back(selected.row);
    return rows;
}

bool CInstrumentViewScribentHistory::OnPrintSelected(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    {
        Critical lock(m_results.GetMutex());
        const std::vector<int> rows = SelectedResultRows();
        if (rows.empty())
            return true;
        CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
        if (masterData && !masterData->GetSelectedPrinter().empty())
        {
            PrintResultRows(rows);
            return true;
        }
    }
    // Nothing is printed, and the user learns why at once: a press that showed nothing would be
    // pressed again. The box waits without the list's lock, so new results are listed meanwhile.
    CLogClient("History").Warning("Print selected printed nothing: no printer is chosen");
    MessageBox(this, "No printer is chosen: choose one in Settings > Printer.", GetText(TextPrintSelected),
               MB_OK | MB_ICONERROR);
    return true;
}

bool CInstrumentViewScribentHistory::OnDone(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    HomeViewFunctor.Open();
    return true;
}

bool CInstrumentViewScribentHistory::OnCertificate(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    if (masterData == nullptr || masterData->GetPrinterLayout() != LAYOUT_A4)
        return true;
    std::unique_ptr<CBloodTypeCertificateData> data;
    {
        // Held from reading the selection to building the data, so the row still names the same
        // result; the Certificate view opens without it.
        Critical lock(m_results.GetMutex());
        const std::vector<int> rows = SelectedResultRows();
        if (rows.size() != 1)
            return true;
        data.reset(BuildCertificateData(rows.front()));
    }
    if (data)
        CertificateViewFunctor.OpenWithReturn(&HistoryViewFunctor, *data);
    return true;
}

namespace
{
// The clinic's address as the certificate shows it: one line a field, city, state and zip on one
// line, the contact fields with their labels; empty fields left out.
std::vector<std::string> AddressLines(const CLaboratoryInformation& lab, const CInstrumentLanguageText& texts)
{
    std::vector<std::string> lines;
    for (const unsigned field : {LAB_INFO_DOC, LAB_INFO_NAME, LAB_INFO_ADDR1, LAB_INFO_ADDR2})
        if (const std::string value = lab.GetField(field); !value.empty())
            lines.push_back(value);
    std::string place = lab.GetField(LAB_INFO_CITY);
    if (const std::string state = lab.GetField(LAB_INFO_STATE); !state.empty())
        place += (place.empty() ? "" : ", ") + state;
    if (const std::string zip = lab.GetField(LAB_INFO_ZIP); !zip.empty())
        place += (place.empty() ? "" : " ") + zip;
    if (!place.empty())
        lines.push_back(place);
    const std::pair<unsigned, int> contacts[] = {{LAB_INFO_TLF, TextPhoneNumber},
                                                 {LAB_INFO_FAX, TextFax},
                                                 {LAB_INFO_EMAIL, TextEmail},
                                                 {LAB_INFO_WEB, TextWeb}};
    for (const auto& [field, label] : contacts)
        if (const std::string value = lab.GetField(field); !value.empty())
            lines.push_back(texts.GetText(label) + ": " + value);
    return lines;
}
} // namespace

CBloodTypeCertificateData* CInstrumentViewScribentHistory::BuildCertificateData(int row)
{
    // Held to the end: the entries stay while the data is built.
    Critical lock(m_results.GetMutex());
    const CZelLisExportDataEntry* result = m_results.GetEntry(row);
    const CZelLisExportInstrumentEntry* instrument =
        result ? m_results.FindInstrumentEntry(result->GetConnectionId()) : nullptr;
    if (instrument == nullptr)
        return nullptr;
    CLaboratoryInformation lab;
    instrument->GetLaboratoryInformation(lab);
    const eInstrumentLanguage language = instrument->GetLanguage();
    const eInstrumentDateFormat dateFormat =
        instrument->GetDateFormat(instrument->GetInstrumentType(), language);
    const eTestType testType = result->GetTestType(language);
    const std::string patientId = result->GetPatientId();
    const std::string testDate = result->GetTestDateText(dateFormat);
    CTestTypeInfoBase& testTypes = GetTestTypeInfo();
    if (!testTypes.IsRecognisedType(testType) || !testTypes.HasCertificate(testType))
        return nullptr;
    const CInstrumentLanguageHandler texts(language);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {texts.GetText(TextPatientId) + ":", patientId}, {texts.GetText(TextTestDate) + ":", testDate}};
    const bool feline = testType == 21;
    const int kind =
        feline ? result->GetCertificateKind(language, TextBPositive, TextABPositive, TextAPositive)
               : result->GetCertificateKind(language, TextDea1Negative, TextInconclusive, TextDea1Positive);
    if (kind == 3)
        return nullptr;
    CScribentMasterData* masterData = CSingleton<CScribentMasterData>::Instance();
    return new CBloodTypeCertificateData(kind, patientId, rows, AddressLines(lab, texts),
                                         masterData ? masterData->GetSelectedPrinter() : std::string(),
                                         masterData ? int(masterData->GetPrinterLayout()) : 2, int(language));
}

bool CInstrumentViewScribentHistory::OnExportToDsvFile(WPARAM* /*wParam*/, LPARAM* /*lParam*/)
{
    CFileDialog dialog(FALSE, ".txt", nullptr,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER |
                           OFN_LONGNAMES,
                       "text files (*.txt)|*.txt|", nullptr, 0, TRUE);
    if (dialog.DoModal() != IDOK)
        return true;
    if (!ExportToFile(dialog.GetPathName()))
        MessageBox(this, GetText(TextExportToDsvFile), GetText(TextCouldNotWriteToFile), MB_OK);
    return true;
}

bool CInstrumentViewScribentHistory::ExportToFile(const std::string& path)
{
    // Written beside the target and renamed at the end: a file that failed halfway never stands
    // under the chosen name.
    const std::string partial = path + ".partial";
    bool written = false;
    std::string reason;
    {
        TTextFileWriter writer;
        if (writer.Open(partial, std::ios::out | std::ios::trunc | std::ios::binary))
        {
            WriteCells(writer, LisInstrumentColumnCount,
                       [](int column) { return LisInstrumentColumnTitle(column); });
            WriteInstrumentRows(writer);
            writer.WriteLine(std::string());
            WriteCells(writer, LisResultColumnCount,
                       [](int column) { return LisResultColumnTitle(column, false); });
            WriteResultRows(writer);
            const bool failedBeforeClose = writer.Fail();
            writer.Close();
            written = !failedBeforeClose && !writer.Fail();
        }
        reason = writer.FailureReason();
    }
    std::error_code error;
    if (written)
    {
        std::filesystem::rename(MapProgramPath(partial), MapProgramPath(path), error);
        reason = error.message();
    }
    if (!written || error)
    {
        // The message box names no file and no cause; the log keeps both.
        CLogClient("History").Error("Export to DSV file: could not write " + LoggedName(path) + ": " +
                                    reason);
        std::filesystem::remove(MapProgramPath(partial), error);
        return false;
    }
    return true;
}

void CInstrumentViewScribentHistory::WriteInstrumentRows(TTextFileWriter& writer)
{
    Critical lock(m_instruments.GetMutex());
    for (int row = 0; row < m_instruments.GetInstrumentCount(); ++row)
    {
        const CZelLisExportInstrumentEntry* instrument = m_instruments.GetEntry(row);
        if (instrument == nullptr)
            continue;
        WriteCells(writer, LisInstrumentColumnCount,
                   [&](int column) { return LisInstrumentCellText(*instrument, column); });
    }
}

void CInstrumentViewScribentHistory::WriteResultRows(TTextFileWriter& writer)
{
    Critical lock(m_results.GetMutex());
    for (int row = 0; row < m_results.GetResultCount(); ++row)
    {
        const CZelLisExportDataEntry* result = m_results.GetEntry(row);
        const CZelLisExportInstrumentEntry* instrument =
            result ? m_results.FindInstrumentEntry(result->GetConnectionId()) : nullptr;
        if (instrument == nullptr)
            continue;
        WriteCells(writer, LisResultColumnCount,
                   [&](int column) { return LisResultCellText(*result, *instrument, column); });
    }
}
