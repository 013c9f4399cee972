#pragma once
// The factory reset: every registered observer does its own share of returning the analyzer
// model to its delivered state when asked.
#include "foundation/Collections.h"

class CLogClient;

// Each operation takes the log client of the code that starts the reset, or null.
class CInstrumentVirginizeObserver : public CCollectorsItem<CInstrumentVirginizeObserver>
{
public:
    // Registers with CSingleton<CInstrumentVirginizeInformer>.
    CInstrumentVirginizeObserver();
    ~CInstrumentVirginizeObserver() override = default;

    // The full reset: settings and data.
    virtual void Virginize(CLogClient* logClient) = 0;
    virtual void DeleteResultData(CLogClient* logClient) = 0;
    // The result data and the result history.
    virtual void DeleteResultHistory(CLogClient* logClient) = 0;
};

// Reached only as CSingleton<CInstrumentVirginizeInformer>; holds the observers in
// registration order and does not own them.
class CInstrumentVirginizeInformer : public CObjectCollectorHandler<CInstrumentVirginizeObserver>
{
};

// The settings' share: origins user and instrument back to their defaults and saved; the
// factory values stay.
class CVirginizeInstrumentSettings : public CInstrumentVirginizeObserver
{
public:
    // Resets the items even when the files cannot be written; a failed save is logged once,
    // as "Could not reset settings!", when a client is given.
    void Virginize(CLogClient* logClient) override;
    // Settings have no result data.
    void DeleteResultData(CLogClient* logClient) override;
    void DeleteResultHistory(CLogClient* logClient) override;
};
