#pragma once
// What the text tests share: languages by number, and texts written in UTF-8.
#include "foundation/SettingsCatalogue.h"
#include "platform/CodePage.h"

#include <string>

inline eInstrumentLanguage Language(int value)
{
    return static_cast<eInstrumentLanguage>(value);
}

// The tests write texts in UTF-8; the tables hold Windows-1252.
inline std::string Cp(const char* utf8)
{
    return Utf8ToCp1252(utf8);
}
