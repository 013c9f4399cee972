// The application's views, registered in the order in which they are built and destroyed.
#include "app/CertificateView.h"
#include "app/HistoryView.h"
#include "app/HomeView.h"
#include "app/KeyboardView.h"
#include "app/LabInfoView.h"
#include "app/LanguageView.h"
#include "app/LisLogView.h"
#include "app/NetworkView.h"
#include "app/RegionView.h"
#include "app/SetupView.h"
#include "ui/ViewInterface.h"

// These items are namespace-scope objects in one file, so C++ constructs them in the order of
// these lines and destroys them in the reverse order: the History item is constructed first and
// destroyed last, and the Region item the other way round. A line inserted here takes that place
// in both orders.
TInstrumentViewItem<CInstrumentViewScribentHistory> HistoryViewItem(&HistoryViewFunctor);
TInstrumentViewItem<CInstrumentViewScribentHome> HomeViewItem(&HomeViewFunctor);
TInstrumentViewItem<CInstrumentViewScribentSetup> SetupViewItem(&SetupViewFunctor);
TInstrumentViewItem<CInstrumentViewCertificate> CertificateViewItem(&CertificateViewFunctor);
// The item is named for the lis log, but it holds CInstrumentViewDataExportInstance.
TInstrumentViewItem<CInstrumentViewDataExportInstance> LisLogViewItem(&LisLogViewFunctor);
TInstrumentViewItem<CInstrumentViewKeyboard> KeyboardViewItem(&KeyboardViewFunctor);
TInstrumentViewItem<CInstrumentViewLabInfo> LabInfoViewItem(&LabInfoViewFunctor);
TInstrumentViewItem<CInstrumentViewLanguage> LanguageViewItem(&LanguageViewFunctor);
TInstrumentViewItem<CInstrumentViewNetwork> NetworkViewItem(&NetworkViewFunctor);
TInstrumentViewItem<CInstrumentViewRegion> RegionViewItem(&RegionViewFunctor);
