#pragma once
// The complete output of one measurement in the result model shared with the analyzers, and the
// one informer that announces it (the result history is its observer). Nothing in this program
// produces one; the custom-data items fill its custom outputs when asked.
#include "foundation/Collections.h"
#include "foundation/InstrumentTime.h"
#include "results/CustomFileOutput.h"

#include <string>
#include <vector>

// One measuring channel of a data output.
struct CDataOutputChannel
{
    // The algorithm outputs as texts, indexed by the result index of the test type's algorithm
    // descriptor; an index past the end means the algorithm gave no such output.
    std::vector<std::string> values;
    // The channel's result text.
    std::string text;
};

// A plain structure: filled by its producer, read by reference, never derived from.
struct CDataOutput
{
    // Channels 0 and 1 always exist: the custom-data items read both without asking.
    static constexpr int ChannelCount = 2;

    int code = 0;
    // An eTestType; 24 is none.
    int testType = 24;
    // An ePatientSpecies; 5 is none.
    int species = 5;
    // Per cent; above 100 means none.
    unsigned int hematocrit = 101;
    // The cartridge-calibration item adds its calibration results only when this is 0.
    int outputFlag = 0;
    CInstrumentTime testTime;
    std::string patientId;
    std::string secondText;
    std::string closingText;
    CCustomFileOutPutList customOutput;
    std::vector<CDataOutputChannel> channels = std::vector<CDataOutputChannel>(ChannelCount);

    // A copy of the channel's result text; the empty text for a channel that does not exist.
    std::string GetChannelText(int channel) const;
    // Appends the pair to customOutput.
    void AddOutput(const std::string& name, const std::string& text);
};

class CObserverResultData;

// Reached as CSingleton<CInformerResultData>::Instance(), made when the first observer registers.
// Inform calls every observer in registration order on the producer's thread, under the
// informer's lock; the producer keeps the output.
class CInformerResultData : public CInformer<CObserverResultData, const CDataOutput>
{
};

class CObserverResultData : public CObserver<CObserverResultData, const CDataOutput>
{
public:
    // Observes the process-wide informer, making it when needed; once it is gone at exit the
    // observer registers nowhere. The concrete observer joins with Attach at the end of its own
    // constructor.
    CObserverResultData();
    explicit CObserverResultData(CInformerResultData* informer);

    // Update (const CDataOutput&) runs under the informer's lock: never block on a lock that the
    // producer's thread may hold elsewhere. It may register or detach observers on that thread.
};
