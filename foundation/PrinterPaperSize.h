#pragma once
// The default paper of a printer, for every job printed on it afterwards.
#include "platform/Printing.h"

#include <string>

// Stores the paper (a Windows paper code: DMPAPER_A4, DMPAPER_LETTER, ...) as this user's default
// for the printer of that name. False for a printer the print system does not know, a paper code
// it does not know, or when the default cannot be stored; the default is then unchanged. Nothing
// is announced: every print job reads the printer's defaults when it starts.
bool SetPrinterPaperSize(const std::string& printerName, WORD paperSize);

// Applies the paper to the job of an opened printer device context, so the page in hand is
// right whatever the printer's default; call it before the document starts.
bool SetPrinterPaperSize(HDC printerDC, WORD paperSize);
