#pragma once
// The default paper of a printer, for every job printed on it afterwards.
#include "platform/Printing.h"

#include <string>

// Stores the paper (DMPAPER_A4, DMPAPER_LETTER) as the per-user default "media" of the CUPS
// destination of that name (lpoptions). False for a printer CUPS does not know, a paper we do not
// know, or when the options cannot be written. Nothing is broadcast: programs read the default
// when they start a job, and nothing here may wait on a GUI thread.
bool SetPrinterPaperSize(const std::string& printerName, WORD paperSize);

// Applies the paper to the job of an opened printer device context, so the page in hand is
// right whatever the printer's default; call it before the document starts.
bool SetPrinterPaperSize(HDC printerDC, WORD paperSize);
