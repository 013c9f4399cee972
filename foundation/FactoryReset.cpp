/*
 * Gives the settings' share of the factory reset: both editable origins go back to defaults for
 * the current instrument type and are saved, then listeners are told.
 */
#include "foundation/FactoryReset.h"

#include "foundation/InstrumentIdentity.h"
#include "foundation/Log.h"
#include "foundation/SettingsCollection.h"

// Joins the informer at once with its own this; once the informer is destroyed, Instance gives
// null and nothing is listed.
CInstrumentVirginizeObserver::CInstrumentVirginizeObserver()
    : CCollectorsItem<CInstrumentVirginizeObserver>(this,
                                                    CSingleton<CInstrumentVirginizeInformer>::Instance())
{
}

void CVirginizeInstrumentSettings::Virginize(CLogClient* logClient)
{
    const int instrumentType = InstrumentTypeVariable.Get();
    CInstrumentSettingsCollection* collection = CSingleton<CInstrumentSettingsCollection>::Instance();
    // Stays false when the collection singleton is gone, so that case is logged as a failure too.
    bool saved = false;
    if (collection)
    {
        collection->Reset(SETTINGS_ORIGIN_USER, instrumentType);
        collection->Reset(SETTINGS_ORIGIN_INSTRUMENT, instrumentType);
        // Both files are written whatever the first save gives.
        const bool userSaved = collection->Save(SETTINGS_ORIGIN_USER);
        const bool instrumentSaved = collection->Save(SETTINGS_ORIGIN_INSTRUMENT);
        saved = userSaved && instrumentSaved;
    }
    // Listeners are told whether or not the saves succeeded.
    InstrumentSettingsChangedCollection.NotifyAll();
    if (!saved && logClient)
        logClient->Error("Could not reset settings!");
}

void CVirginizeInstrumentSettings::DeleteResultData(CLogClient* /*logClient*/) {}

void CVirginizeInstrumentSettings::DeleteResultHistory(CLogClient* /*logClient*/) {}
