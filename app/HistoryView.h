#pragma once
// The screen of received data: the instruments of the connected analyzers above, their results
// below (newest first), both filling by themselves as entries arrive; reprint, export to a
// tab-separated file, blood-typing certificate and back to Home.
#include "app/HistoryLists.h"
#include "app/HistoryWorker.h"
#include "app/ViewCommand.h"
#include "foundation/TextFile.h"
#include "print/BloodTypeCertificate.h"
#include "texts/TextIds.h"
#include "ui/ViewHeader.h"
#include "ui/ViewListCtrl.h"

#include <string>
#include <vector>

// The footer row: its buttons and their caption text ids.
enum eScribentHistoryFooterBtn : int
{
    HISTORY_FOOTER_PRINT_SELECTED,
    HISTORY_FOOTER_EXPORT,
    HISTORY_FOOTER_CERTIFICATE,
    HISTORY_FOOTER_DONE
};
inline constexpr int ScribentHistoryFooterCaptions[4] = {TextPrintSelected, TextExportToDsvFile,
                                                         TextCertificate, TextDone};

enum eLisViewListCtrls : int
{
    LIS_VIEW_LIST_INSTRUMENTS,
    LIS_VIEW_LIST_RESULTS,
};
using CLisViewListCtrlsType = CEnumType<eLisViewListCtrls, 2, 0>;

// The user-interface half: the footer row and the two owner-data lists.
class CUIScribentHistory : public CUIBase, public CUIFooterBtn<eScribentHistoryFooterBtn, 4>
{
public:
    void CreateUi(CInstrumentViewInterface* view, CInstrumentBase* host);
    // The instrument list above the result list in the content, the footer row in the footer band.
    void LayoutUi(const RECT& content, const RECT& footer);

    CViewListCtrlOwnerData& GetList(eLisViewListCtrls which) { return lists[which]; }

protected:
    CViewListCtrlOwnerData lists[2]{CViewListCtrlOwnerData(ViewListCtrlStyle),
                                    CViewListCtrlOwnerData(ViewListCtrlStyle)};
};

// Opens the History view.
extern CViewFunctor HistoryViewFunctor;

class CInstrumentViewScribentHistory : public CInstrumentViewBase<CInstrumentViewScribentHistory>,
                                       public CUIHeader,
                                       public CUIScribentHistory,
                                       public CHistoryWorker,
                                       public CHistoryRowSink
{
public:
    CInstrumentViewScribentHistory(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                                   CLogClient* logClient);
    ~CInstrumentViewScribentHistory() override;

    bool OnPrintSelected(WPARAM* wParam, LPARAM* lParam);
    bool OnExportToDsvFile(WPARAM* wParam, LPARAM* lParam);
    bool OnCertificate(WPARAM* wParam, LPARAM* lParam);
    bool OnDone(WPARAM* wParam, LPARAM* lParam);

    // The export file, written under a temporary name and renamed when every write worked; false,
    // with nothing left behind, when one failed.
    bool ExportToFile(const std::string& path);
    void WriteInstrumentRows(TTextFileWriter& writer);
    void WriteResultRows(TTextFileWriter& writer);

    // Brings the list controls level with the lists (user-interface thread).
    void ApplyRowChanges();
    // The selected result rows in ascending order, taken once the controls are level with the
    // lists. They name the selected results while the caller holds the result list's lock.
    std::vector<int> SelectedResultRows();

    // The certificate data of a listed blood-typing result whose value is one of the three result
    // words, in its analyzer's language; null otherwise. The caller deletes it.
    CBloodTypeCertificateData* BuildCertificateData(int row);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void Layout(const RECT& rect) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Worker thread: waits until the user-interface thread has applied the changes.
    void OnHistoryRowsChanged() override;

private:
    // The window the worker sends its row changes to, taken before the worker starts.
    HWND m_rowsWindow = nullptr;
};
