#pragma once
// The program's own settings in the profile section "Scribent": the result printer, the
// print layout, automatic printing and the LIS server's port. Every read sees the last write; the
// profile keeps what it read in memory, and only the printer's name is kept here as well, since
// the print thread asks for it at every try and a profile may name a printer in megabytes: it is
// read again once what the profile holds changed. Without a settings store reads give the defaults
// and writes are dropped. Each setter tells whether the store took the value.
#include "foundation/Collections.h"

#include <optional>
#include <string>

// The port the LIS server listens on until another is stored.
constexpr unsigned short DefaultLisPort = 3842;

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
    bool SetSelectedPrinter(const std::string& printer);
    // A stored text that names no layout, in any other spelling or case, is A4.
    ePrinterLayoutDefs GetPrinterLayout();
    // A value outside the two layouts writes "A4".
    bool SetPrinterLayout(ePrinterLayoutDefs layout);
    bool GetAutoPrint();
    bool SetAutoPrint(bool autoPrint);
    // The low 16 bits of the stored number.
    unsigned short GetPortNumber();
    // The port the server may listen on: the one the stored text names exactly (decimal digits
    // for 1 to 65535, blanks around them allowed), the default when none is stored. Empty, with a
    // warning in the log, for any other text: 0 or 65536 would let the system pick a port, and
    // 70000 is not 4464.
    std::optional<unsigned short> GetServerPort();
    bool SetPortNumber(unsigned short port);
};

// The stored port number of the process-wide master data; the default once that is gone.
unsigned short StoredPort();
