#pragma once
// The analyzers' own record of every measured result: one line per result in d:/history.zel,
// appended when a result data output is announced, read back newest first through a filter, and
// announced to history observers (the newest entry). Nothing in this program announces data
// outputs or reads the history; the factory reset deletes the file.
//
// A record is one line ending in CR LF with eight TAB-separated fields: the test time in the
// stored form, "type|species|hematocrit", the patient ID, the second text, the texts of channel 0
// and 1, the result code and the closing text.
#include "foundation/Collections.h"
#include "foundation/InstrumentTime.h"
#include "foundation/Log.h"
#include "platform/Sync.h"
#include "results/ResultDataOutput.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One record as read.
class CResultHistoryEntry
{
public:
    CResultHistoryEntry() = default;
    CResultHistoryEntry(const CResultHistoryEntry&) = default;
    CResultHistoryEntry& operator=(const CResultHistoryEntry&) = default;
    virtual ~CResultHistoryEntry() = default;

    // 0 to 43.
    int code = 0;
    // The eight fields; text 0 in the display form "%m/%d/%Y %I:%M %p".
    std::array<std::string, 8> texts;
    CInstrumentTime testTime;
    int testType = 0;
    // 5: none.
    int species = 5;
    // Per cent; 101: none.
    int hematocrit = 101;
};

// What ReadHistory keeps; every switch starts off.
class CResultHistoryFilter
{
public:
    // Contained in the patient ID, A to Z matching a to z.
    bool byPatientId = false;
    std::string patientId;
    bool bySecondText = false;
    std::string secondText;
    // Both bounds inclusive, in seconds since 1970.
    bool byFromTime = false;
    std::int64_t fromTime = 0;
    bool byToTime = false;
    std::int64_t toTime = 0;
    // An empty list keeps nothing.
    bool byTestType = false;
    std::vector<int> testTypes;
    // 0 only code 0, 44 every code but 0, 1 to 43 only that code, anything else every code.
    bool byCode = false;
    int code = 0;
};

// The announcement of history entries; valid only during the observer's call.
class CHistoryUpdate
{
public:
    const std::deque<CResultHistoryEntry>* entries = nullptr;
    int value = 0;
};

class CObserverResultHistory : public CObserver<CObserverResultHistory, const CHistoryUpdate>
{
protected:
    explicit CObserverResultHistory(CObjectCollector<CObserver>* informer) : CObserver(informer) {}
};

// Writes every announced data output to the file. Writing, reading and deleting are serialised
// by the history mutex, which the factory reset shares.
class CResultHistory : public CObserverResultData
{
public:
    // Observes the given data informer (the process-wide one by default) once the most derived
    // constructor calls Attach.
    explicit CResultHistory(CInformerResultData* dataInformer);

    // Writes the record and, unless it is a calibration or could not be written, announces the
    // newest entry.
    void Update(const CDataOutput& data) override;

    // Appends one record, creating a missing file; false when it could not be written (logged).
    // Texts that would break the record or make the line too long to read are mended first.
    bool PerformHistoryFileWrite(const CDataOutput& data);
    // The kept records, newest first.
    void ReadHistory(std::deque<CResultHistoryEntry>& entries, const CResultHistoryFilter& filter);
    void DeleteHistoryFile();

    // Reads the newest record and announces it.
    virtual void PublishNewestEntry() = 0;

protected:
    CMutex& m_mutex;
    CLogClient& m_logClient;
};

// The informer of history announcements and the result history in one. The program's one is
// CSingleton<CInformerResultHistory>, made on first use; tests make their own.
class CInformerResultHistory : public CInformer<CObserverResultHistory, const CHistoryUpdate>,
                               public CResultHistory
{
public:
    CInformerResultHistory();
    explicit CInformerResultHistory(CInformerResultData* dataInformer);
    ~CInformerResultHistory() override;

    // An empty history announces nothing.
    void PublishNewestEntry() override;
};
