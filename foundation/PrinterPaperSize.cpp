#include "foundation/PrinterPaperSize.h"

#include "platform/CodePage.h"

#include <cups/cups.h>

namespace
{
const char* MediaOfPaper(WORD paperSize)
{
    switch (paperSize)
    {
    case DMPAPER_LETTER:
        return "Letter";
    case DMPAPER_A4:
        return "A4";
    default:
        return nullptr;
    }
}
} // namespace

bool SetPrinterPaperSize(const std::string& printerName, WORD paperSize)
{
    const char* media = MediaOfPaper(paperSize);
    if (media == nullptr || printerName.empty())
        return false;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    bool stored = false;
    if (cups_dest_t* dest = cupsGetDest(Cp1252ToUtf8(printerName).c_str(), nullptr, count, dests))
    {
        dest->num_options = cupsAddOption("media", media, dest->num_options, &dest->options);
        stored = cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
    }
    cupsFreeDests(count, dests);
    return stored;
}

bool SetPrinterPaperSize(HDC printerDC, WORD paperSize)
{
    return SetPrintJobPaperSize(printerDC, paperSize) != FALSE;
}
