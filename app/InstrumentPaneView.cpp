#include "app/InstrumentPaneView.h"

#include "app/CertificateView.h"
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
    // What the journal kept from the last run prints first, before the server takes new results; the
    // journal is left alone while another copy may run on this profile.
    m_printQueue = std::make_unique<CPrintQueue>();
    // The lock beside the journal is put back first, should their folder go: a copy started there is refused.
    m_printQueue->SetJournalPlaceKeeper(KeepsItsProfileInPlace, ItsProfileIsHeldElsewhere);
    m_printQueue->Start(HoldsItsProfile, [queue = m_printQueue.get()] { PrintJournalOpenedLate(queue); });
    m_intake = std::make_unique<CResultIntake>(*m_printQueue);
    CurrentMessageIntake.store(m_intake.get());
    GetInstrumentMainList().push_back(new CInstrumentMain(InstrumentBaseHolder.Get()));
    // The server starts only after this: no result comes before the views have the queue.
    if (auto* history = dynamic_cast<CHistoryWorker*>(HistoryViewFunctor.GetTarget()))
        history->SetPrintQueue(m_printQueue.get());
    if (auto* certificate = dynamic_cast<CInstrumentViewCertificate*>(CertificateViewFunctor.GetTarget()))
        certificate->SetPrintQueue(m_printQueue.get());
    if (auto* home = dynamic_cast<CInstrumentViewScribentHome*>(HomeViewFunctor.GetTarget()))
        home->SetPrintQueue(m_printQueue.get());
}

CInstrumentPaneView::~CInstrumentPaneView()
{
    // Nothing may be acknowledged once the intake or the History view, which lists what is, has
    // gone; History goes before Home, the server's owner. So the server stops first: every result
    // acknowledged by then is queued for History and, when it prints, in the print queue's journal.
    StopScribentSystem();
    CurrentMessageIntake.store(nullptr);
    // Then History lists what was queued; it prints nothing.
    if (auto* history = dynamic_cast<CHistoryWorker*>(HistoryViewFunctor.GetTarget()))
        history->Shutdown();
    // Prints for a few seconds at most and keeps the rest in the journal for the next start, logged
    // while the log still takes it. A certificate handed over after it is logged as unprinted; the
    // queue itself stays until the views have gone.
    m_printQueue->Shutdown();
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
