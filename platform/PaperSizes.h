#pragma once
// The papers of Printing.h: the Windows paper codes, the print system's paper names, the paper a
// job gets unless it sets its own, and the one stored as a printer's default. For platform/ only.
#include "platform/PrintSystem.h"

#include <QMarginsF>
#include <QPageSize>

#include <optional>
#include <string>

// A paper as the print system names it, with the printer's unprintable border for it.
struct CPaper
{
    QPageSize size{QPageSize::A4};
    std::string pwgName = "iso_a4_210x297mm";
    std::string optionName = "A4";
    QMarginsF marginsMm;
};

// The paper of a Windows paper code; none for a code no paper has.
std::optional<CPaper> PaperOfCode(WORD paperSize);
// The paper the print system names so (its own name, a legacy or a driver's); none for a name it
// does not know.
std::optional<CPaper> PaperOfName(const std::string& name);
// The paper a job on this printer gets unless it sets its own: the user's default, else the
// printer's, else A4; with the printer's border when it tells one.
CPaper PaperFor(const CPrinterAttributes& printer, const std::string& utf8Name);
