/*
 * Appends one name and text pair, as a copy, to a result's list.
 */
#include "results/CustomFileOutput.h"

void AddCustomFileOutput(CCustomFileOutPutList& list, const std::string& name, const std::string& text)
{
    const CCustomFileOutPut pair(name, text);
    list.push_back(pair);
}
