#pragma once
// The named custom fields of a result: name and text pairs that the custom-data item of the
// result's test type adds, kept in the order added.
#include <string>
#include <vector>

class CCustomFileOutPut
{
public:
    CCustomFileOutPut(const std::string& name, const std::string& text) : name(name), text(text) {}
    CCustomFileOutPut(const CCustomFileOutPut& other) = default;
    CCustomFileOutPut& operator=(const CCustomFileOutPut& other) = default;
    virtual ~CCustomFileOutPut() = default;

    std::string name;
    std::string text;
};

// Owns copies; a name may occur more than once.
using CCustomFileOutPutList = std::vector<CCustomFileOutPut>;

// Appends a copy of the pair to the end of the list; nothing is filtered, empty texts included.
void AddCustomFileOutput(CCustomFileOutPutList& list, const std::string& name, const std::string& text);
