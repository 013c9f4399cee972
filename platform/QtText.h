#pragma once
// Texts crossing into Qt, for the platform's own sources only (no public header includes this):
// the program's Windows-1252 bytes on one side, Qt's Unicode strings on the other.
#include "platform/CodePage.h"

#include <QString>

#include <string>

inline QString ToQString(const std::string& cp1252)
{
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}

// Characters the code page lacks become '?'.
inline std::string FromQString(const QString& text)
{
    return Utf8ToCp1252(text.toStdString());
}
