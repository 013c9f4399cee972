#pragma once
// The pane of the document view that brings up the instrument core: the settings store, the
// instrument base, the log sink and the main instrument window, and tears them down in the
// reverse order of need.
#include "app/ResultIntake.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "lis/ResultServer.h"
#include "print/PrintQueue.h"
#include "ui/InstrumentMain.h"
#include "ui/NullInitializedPointer.h"

#include <memory>
#include <vector>

class CServerView;

class CInstrumentPaneToolBar : public CWnd
{
};

class CInstrumentPaneView
{
public:
    CInstrumentPaneView(CServerView* view, CFont* messageFont);
    ~CInstrumentPaneView();
    CInstrumentPaneView(const CInstrumentPaneView&) = delete;
    CInstrumentPaneView& operator=(const CInstrumentPaneView&) = delete;

    CPrintQueue* GetPrintQueue() const { return m_printQueue.get(); }

private:
    // Results and certificates print through it; the History and Certificate views are handed it,
    // and Home, which tells what waits. It lives until every view that reaches it has gone.
    std::unique_ptr<CPrintQueue> m_printQueue;
    // Answers the connections: an acknowledged result must survive the program's end.
    std::unique_ptr<CResultIntake> m_intake;
};

// Where what the pane view makes lives, for the code that reaches it.
extern CNullInitializedPointer<CSettingsRegistry> SettingsStoreHolder;
extern CNullInitializedPointer<CInstrumentBase> InstrumentBaseHolder;
extern CNullInitializedPointer<CInstrumentPaneToolBar> PaneToolBarHolder;
extern CNullInitializedPointer<CLogImplementation> LogSinkHolder;
std::vector<CInstrumentMain*>& GetInstrumentMainList();

// Gives the main instrument windows the client area (below the tool bar, when there is one) and
// has the next layout compute the shared grid again.
void ResizeInstrumentWindows(const RECT& client);
