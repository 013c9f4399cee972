/*
 * Gives bounds-checked access to the channel texts, appends custom outputs, and builds result-data
 * observers, by default on the process-wide informer singleton.
 */
#include "results/ResultDataOutput.h"

std::string CDataOutput::GetChannelText(int channel) const
{
    // A negative or past-the-end channel gives the empty text instead of an out-of-range read.
    if (channel < 0 || static_cast<size_t>(channel) >= channels.size())
        return std::string();
    return channels[static_cast<size_t>(channel)].text;
}

void CDataOutput::AddOutput(const std::string& name, const std::string& text)
{
    AddCustomFileOutput(customOutput, name, text);
}

CObserverResultData::CObserverResultData() : CObserverResultData(CSingleton<CInformerResultData>::Instance())
{
}

CObserverResultData::CObserverResultData(CInformerResultData* informer) : CObserver(informer) {}
