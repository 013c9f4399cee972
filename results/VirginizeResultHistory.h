#pragma once
// The result data's share of a factory reset: the data directory and the result history file.
#include "foundation/FactoryReset.h"
#include "foundation/Log.h"
#include "platform/Sync.h"

// The result history's lock and log client, made before any result history exists.
extern CMutex ResultHistoryMutex;
extern CLogClient ResultHistoryLogClient;

class CVirginizeResultHistory : public CInstrumentVirginizeObserver
{
public:
    // Same as DeleteResultHistory.
    void Virginize(CLogClient* logClient) override;
    // Deletes d:/data with everything in it and makes it again, empty.
    void DeleteResultData(CLogClient* logClient) override;
    // The result data, then d:/history.zel through the result history, which is made when needed.
    void DeleteResultHistory(CLogClient* logClient) override;
};

// The program's two factory-reset observers.
extern CVirginizeInstrumentSettings VirginizeInstrumentSettings;
extern CVirginizeResultHistory VirginizeResultHistory;
