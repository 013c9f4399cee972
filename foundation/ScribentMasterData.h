#pragma once
// The program's own settings in the profile section "Scribent": the result printer, the
// print layout, automatic printing and the LIS server's port. Nothing is cached, so every
// read sees the last write; without a settings store reads give the defaults and writes
// are dropped.
#include "foundation/Collections.h"

#include <string>

enum ePrinterLayoutDefs : int
{
    LAYOUT_A4 = 0,
    LAYOUT_RECEIPT = 1,
};

// The layout names as they are stored; the receipt's spelling is the stored one.
const std::string& PrinterLayoutName(ePrinterLayoutDefs layout);

class CScribentMasterData
{
public:
    virtual ~CScribentMasterData() = default;

    // Empty: no printer selected, nothing is printed.
    std::string GetSelectedPrinter();
    void SetSelectedPrinter(const std::string& printer);
    // A stored text that names no layout, in any other spelling or case, is A4.
    ePrinterLayoutDefs GetPrinterLayout();
    // A value outside the two layouts writes "A4".
    void SetPrinterLayout(ePrinterLayoutDefs layout);
    bool GetAutoPrint();
    void SetAutoPrint(bool autoPrint);
    // The low 16 bits of the stored number.
    unsigned short GetPortNumber();
    void SetPortNumber(unsigned short port);
};
