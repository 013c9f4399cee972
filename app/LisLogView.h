#pragma once
// The LIS log view: the traffic of every LIS connection as a live list of at most 1000 rows, time,
// connection, direction and text with control bytes by name. It observes the traffic events from
// start-up on; while the view is hidden the newest 1000 wait and become rows when it is shown, so a
// busy link costs the user-interface thread nothing until someone looks. Clear empties the list and
// Save writes it to a text file.
#include "app/ViewCommand.h"
#include "lis/LisCom.h"
#include "platform/Sync.h"
#include "ui/ViewButton.h"
#include "ui/ViewHeader.h"
#include "ui/ViewListCtrl.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// The columns of the list.
enum eExportViewFields : int
{
    EXPORT_VIEW_TIME,
    EXPORT_VIEW_REF,
    EXPORT_VIEW_DIR,
    EXPORT_VIEW_TXT
};

// Opens the LIS log view with the view to return to.
extern CViewFunctorReturn LisLogViewFunctor;

// The controls of the view: the list, the Auto scroll check box and the Clear, Save and Done
// buttons.
class CUIDataExport : public CUIBase
{
public:
    CUIDataExport() : list(ViewListCtrlStyle) {}

    // The list with its English column titles, the check box, then the three buttons with their
    // captions in the view's language.
    void CreateUi(CInstrumentViewInterface* view, CInstrumentBase* host);
    void LayoutUi();

    CViewListCtrl list;
    CViewButtonCheck autoScroll;
    CFunctionBtn clear;
    CFunctionBtn save;
    CFunctionBtn done;
};

class CInstrumentViewDataExport : public CInstrumentViewBase<CInstrumentViewDataExport>,
                                  public CObserverLisCom,
                                  public CUIHeader,
                                  public CUIDataExport
{
public:
    static constexpr int MaxRows = 1000;
    static constexpr int RowsPerMessage = 200;
    static constexpr int SeparatorLength = 75;

    // The most derived class joins the traffic informer (Attach) as the last step of its
    // constructor, and leaves it (Detach) first thing in its destructor.
    CInstrumentViewDataExport(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                              CLogClient* logClient);
    ~CInstrumentViewDataExport() override;

    // On a connection thread, under the informer's lock: copies the event and posts the copy.
    void Update(const CLisCom& event) override;

    void Show() override;
    void Hide() override;
    void Layout(const RECT& rect) override;

    // The commands.
    // Takes every copy that arrived: one row each, the oldest rows dropped beyond the limit.
    bool AppendLisRecord(WPARAM* wParam, LPARAM* lParam);
    bool ToggleAutoScroll(WPARAM* wParam, LPARAM* lParam);
    bool OnClear(WPARAM* wParam, LPARAM* lParam);
    bool OnSave(WPARAM* wParam, LPARAM* lParam);
    bool OnDone(WPARAM* wParam, LPARAM* lParam);
    // Done: back to the view that opened this one.
    virtual void Leave() = 0;

    UINT GetEventCommandId() const { return m_eventCommandId; }
    bool IsAutoScroll() const { return autoScroll.check; }
    bool GetStatusFlag() const { return m_status; }

    // The readable texts of an event's row, as the list shows them.
    static std::string DirectionText(int kind);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void SetTitleColours();
    // Lists up to limit pending copies, the oldest first, and posts for the rest.
    void TakePending(size_t limit);
    // The heading lines and every row; false when any write failed.
    bool WriteRows(const std::string& path);

    CMutex m_listMutex;
    const UINT m_eventCommandId;
    bool m_status = false;

    // Where events go; set once the window and its commands exist, cleared before it goes.
    std::atomic<HWND> m_eventWindow{nullptr};
    // Copies not yet taken by AppendLisRecord, in order, at most MaxRows; whether a message to
    // take them is on its way; and whether the view is shown, for only then is one posted. One
    // message takes all that arrived meanwhile, so a busy link does not flood the user
    // interface's queue. Copies whose message never arrives (the window went first) are freed
    // with the view.
    CMutex m_pendingMutex;
    std::deque<std::unique_ptr<CLisCom>> m_pending;
    bool m_postPending = false;
    bool m_shown = false;
};

// The registered LIS log view: Done goes back through its functor.
class CInstrumentViewDataExportInstance : public CInstrumentViewDataExport
{
public:
    CInstrumentViewDataExportInstance(CInstrumentBase* host, CCartridgeMonitorInterface* opticsModule,
                                      CLogClient* logClient);
    ~CInstrumentViewDataExportInstance() override;

    void Leave() override;
};
