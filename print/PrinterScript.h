#pragma once
// Everything the program prints is built first as a printer script: an ordered list of output
// items that draw themselves one after the other on a print job, in one of two print layouts.
// Also the printer models the analyzers know and the matching of installed printers to them.
#include "foundation/ScribentMasterData.h"
#include "foundation/SettingsCatalogue.h"
#include "print/PrivatePrint.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Indexes of PrinterLayoutRecord::values; all values are points (1/72 inch).
enum ePrinterLayoutValue : int
{
    LAYOUT_SIZE1 = 0,        // normal text
    LAYOUT_SIZE2 = 1,        // headers
    LAYOUT_LINE_SPACING = 2, // added below every text line
    LAYOUT_LABEL_INDENT = 3, // labels, headers and plain lines
    LAYOUT_VALUE_INDENT = 4, // values of label/value rows
    LAYOUT_UNUSED5 = 5,
    LAYOUT_UNUSED6 = 6,
    LAYOUT_LOGO_WIDTH = 7,
};

struct PrinterLayoutRecord
{
    std::string face;
    int values[8] = {};
};

// Indexed by ePrinterLayoutDefs: 0 A4, 1 receipt.
extern const PrinterLayoutRecord PrinterLayouts[2];
// Carried with the layouts; nothing reads them.
extern const std::string PrinterLayoutNames[2];

// The four variants of a font slot (CPrivatePrint::CreateFontSet).
enum ePrinterFontVariant : int
{
    FONT_SIZE1_NORMAL = 0,
    FONT_SIZE1_BOLD = 1,
    FONT_SIZE2_NORMAL = 2,
    FONT_SIZE2_BOLD = 3,
};

class CPrinterOutPutBase
{
public:
    virtual ~CPrinterOutPutBase() = default;
    // Draws the item at the job's print position with the script's font slot; true when the
    // job's drawing succeeded.
    virtual bool Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout) = 0;
};

// A bitmap, layout value 7 wide, its height keeping the bitmap's proportions. The bitmap is not
// owned and must outlive the script.
class CPrinterOutPutLogo : public CPrinterOutPutBase
{
public:
    CPrinterOutPutLogo(const CImage* bitmap, int alignment) : m_bitmap(bitmap), m_alignment(alignment) {}
    bool Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout) override;

private:
    const CImage* m_bitmap;
    int m_alignment;
};

// A text item printed with one font variant, alignment and indent; a text too wide for the page
// goes on over further lines.
class CPrinterOutPutText : public CPrinterOutPutBase
{
public:
    explicit CPrinterOutPutText(std::string text) : m_text(std::move(text)) {}
    const std::string& GetText() const { return m_text; }

protected:
    bool PrintWith(CPrivatePrint& job, int fontSlot, int variant, int flags, int indent);

    std::string m_text;
};

// Size 2 bold, left, at the label indent.
class CPrinterOutPutHeader : public CPrinterOutPutText
{
public:
    using CPrinterOutPutText::CPrinterOutPutText;
    bool Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout) override;
};

// Size 1 normal, left, at the label indent.
class CPrinterOutPutLine : public CPrinterOutPutText
{
public:
    using CPrinterOutPutText::CPrinterOutPutText;
    bool Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout) override;
};

// Size 1 bold, centred on the page.
class CPrinterOutPutAddr : public CPrinterOutPutText
{
public:
    using CPrinterOutPutText::CPrinterOutPutText;
    bool Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout) override;
};

// A bold label at the label indent and a normal value at the value indent, side by side. Either
// that is too wide for its column (the label's ends short of the value indent, unless there is no
// value) goes on over further lines, and the row grows by them.
class CPrinterOutPutColums2 : public CPrinterOutPutBase
{
public:
    CPrinterOutPutColums2(std::string label, std::string value)
        : m_label(std::move(label)), m_value(std::move(value))
    {
    }
    bool Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout) override;

private:
    std::string m_label;
    std::string m_value;
};

class CPrinterScript
{
public:
    CPrinterScript() = default;
    virtual ~CPrinterScript();
    CPrinterScript(const CPrinterScript&) = delete;
    CPrinterScript& operator=(const CPrinterScript&) = delete;

    void AddHeader(const std::string& text);
    void AddLine(const std::string& text);
    void AddAddr(const std::string& text);
    // The script owns the item from now on.
    void AddItem(CPrinterOutPutBase* item);

    // Prints every item on one page run of the job's open document: -1 when no font slot can be
    // made, else the platform's answer of ending the page (or the failing step's code).
    int Run(CPrivatePrint& job, const PrinterLayoutRecord& layout);

    const std::vector<CPrinterOutPutBase*>& GetItems() const { return m_items; }

private:
    std::vector<CPrinterOutPutBase*> m_items;
};

// Runs a script on a job inside its document. Owns nothing.
class CPrinterScriptRun : public CPrinterScriptInterface
{
public:
    CPrinterScriptRun(CPrivatePrint& job, const PrinterLayoutRecord& layout, CPrinterScript& script)
        : m_job(job), m_layout(layout), m_script(script)
    {
    }
    int Run() override { return m_script.Run(m_job, m_layout); }

private:
    CPrivatePrint& m_job;
    const PrinterLayoutRecord& m_layout;
    CPrinterScript& m_script;
};

// Prints the script as one document on the named printer in the layout (0 A4, 1 receipt; any
// other index is taken as A4). The A4 layout gets Letter paper when letterPaper is set, else A4;
// the receipt layout keeps the printer's paper. With an output file the document goes to that
// PDF file instead of the printer. False on any failure, a job the print system refused included
// (each one is logged; GetLastPrintError says why).
bool PrintScript(CPrinterScript& script, bool letterPaper, const std::string& printerName, int layout,
                 const char* outputFile = nullptr);

// Prints on the installed queue of the known model (its own name when none is installed) with the
// model's layout; a model of 8 or more is model 0 in the A4 layout.
bool PrintScriptOnPrinterModel(CPrinterScript& script, bool letterPaper, int model,
                               const char* outputFile = nullptr);

// The printer names of the eight known models, by eInstrumentPrinter value.
const std::array<std::string, 8>& GetPrinterModelNames();
// The layout each known model prints with (ePrinterLayoutDefs).
int GetPrinterModelLayout(int model);
// The first model whose name equals the text exactly (case included), else the default.
int FindPrinterModel(const std::string& name, const std::array<std::string, 8>& names, int defaultValue);
// The known models that are installed and not offline, each with the first queue that is it: a
// queue named as the model, or one whose make and model or description the print system gives as
// the model's name; empty when the printers cannot be listed.
std::map<eInstrumentPrinter, std::string> GetInstalledPrinterQueues();
// The models of GetInstalledPrinterQueues.
std::set<eInstrumentPrinter> GetInstalledPrinterModels();
