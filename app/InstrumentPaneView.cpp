#include "app/InstrumentPaneView.h"

#include "app/HistoryView.h"
#include "app/HistoryWorker.h"
#include "app/HomeView.h"
#include "app/ServerApp.h"

CNullInitializedPointer<CSettingsRegistry> SettingsStoreHolder;
CNullInitializedPointer<CInstrumentBase> InstrumentBaseHolder;
CNullInitializedPointer<CInstrumentPaneToolBar> PaneToolBarHolder;
CNullInitializedPointer<CLogImplementation> LogSinkHolder;

std::vector<CInstrumentMain*>& GetInstrumentMainList()
{
    static std::vector<CInstrumentMain*> list;
    return list;
}

CInstrumentPaneView::CInstrumentPaneView(CServerView* view, CFont* messageFont)
{
    // The first store becomes the program's store and starts loading the settings.
    SettingsStoreHolder.Set(new CSettingsRegistry);
    InstrumentBaseHolder.Set(new CInstrumentBase(messageFont, RECT(), view));
    SetNextControlId(500);
    LogSinkHolder.Set(new CLogImplementation(ProgramLogFile()));
    GetInstrumentMainList().push_back(new CInstrumentMain(InstrumentBaseHolder.Get()));
}

CInstrumentPaneView::~CInstrumentPaneView()
{
    // Nothing may be acknowledged once the History view, which lists and prints what is, has
    // gone; it goes before Home, the server's owner. So the server stops first, and History then
    // lists and prints all that was acknowledged before it goes.
    StopScribentSystem();
    // Then History lists and prints what was, while the log still takes a result left unprinted.
    if (auto* history = dynamic_cast<CHistoryWorker*>(HistoryViewFunctor.GetTarget()))
        history->Shutdown();
    PaneToolBarHolder.Kill();
    // Entries written from here on are dropped.
    LogSinkHolder.Kill();
    for (CInstrumentMain* window : GetInstrumentMainList())
        delete window;
    GetInstrumentMainList().clear();
    InstrumentBaseHolder.Kill();
    SettingsStoreHolder.Kill();
}

void ResizeInstrumentWindows(const RECT& client)
{
    RECT area = client;
    if (CInstrumentPaneToolBar* toolBar = PaneToolBarHolder.Get())
    {
        RECT band = client;
        band.bottom = client.top + 30;
        area.top = client.top + 30;
        toolBar->MoveWindow(&band);
    }
    ViewGrid.GridComputed = false;
    for (CInstrumentMain* window : GetInstrumentMainList())
        window->Resize(area);
}
