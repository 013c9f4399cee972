/*
 * Both overloads pass the paper code to the platform printing calls, and any nonzero result counts
 * as success.
 */
#include "foundation/PrinterPaperSize.h"

bool SetPrinterPaperSize(const std::string& printerName, WORD paperSize)
{
    return SetPrinterDefaultPaper(printerName.c_str(), paperSize) != FALSE;
}

bool SetPrinterPaperSize(HDC printerDC, WORD paperSize)
{
    return SetPrintJobPaperSize(printerDC, paperSize) != FALSE;
}
