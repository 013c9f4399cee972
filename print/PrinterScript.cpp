#include "print/PrinterScript.h"

#include "foundation/Log.h"
#include "foundation/LoggedText.h"

#include <algorithm>
#include <cctype>
#include <utility>

const PrinterLayoutRecord PrinterLayouts[2] = {
    {"Verdana", {14, 18, 1, 70, 220, 200, 380, 180}},
    {"Arial", {8, 12, 2, 0, 70, 40, 100, 150}},
};

const std::string PrinterLayoutNames[2] = {"PRINT_LAYOUT_A4", "PRINT_LAYOUT_RECEIPT"};

namespace
{
constexpr int ModelCount = 8;
constexpr int ScriptMargin = 5;
// Points left free between a label and its value's column.
constexpr int LabelGap = 4;
const std::string NoText;

// The layouts of the models, by eInstrumentPrinter value: only the two receipt printers differ.
constexpr int ModelLayouts[ModelCount] = {LAYOUT_RECEIPT, LAYOUT_A4, LAYOUT_A4, LAYOUT_A4,
                                          LAYOUT_A4,      LAYOUT_A4, LAYOUT_A4, LAYOUT_RECEIPT};

bool IsKnownModel(int model)
{
    return model >= 0 && model < ModelCount;
}
} // namespace

bool CPrinterOutPutText::PrintWith(CPrivatePrint& job, int fontSlot, int variant, int flags, int indent)
{
    if (fontSlot < 0 || fontSlot >= CPrivatePrint::FontSlotCount)
        return false;
    if (!job.SelectFontVariant(fontSlot, variant))
        return false;
    // A text too wide for the page goes on over further lines, each with the item's alignment.
    for (const std::string& line : job.BreakText(m_text, flags, indent))
    {
        if (job.PrintText(fontSlot, line, flags, indent) != CPrivatePrint::PrintOk)
            return false;
    }
    return true;
}

bool CPrinterOutPutHeader::Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout)
{
    return PrintWith(job, fontSlot, FONT_SIZE2_BOLD, CPrivatePrint::AlignLeft,
                     layout.values[LAYOUT_LABEL_INDENT]);
}

bool CPrinterOutPutLine::Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout)
{
    return PrintWith(job, fontSlot, FONT_SIZE1_NORMAL, CPrivatePrint::AlignLeft,
                     layout.values[LAYOUT_LABEL_INDENT]);
}

bool CPrinterOutPutAddr::Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& /*layout*/)
{
    return PrintWith(job, fontSlot, FONT_SIZE1_BOLD, CPrivatePrint::AlignCenter, 0);
}

bool CPrinterOutPutColums2::Print(CPrivatePrint& job, int& fontSlot, const PrinterLayoutRecord& layout)
{
    if (fontSlot < 0 || fontSlot >= CPrivatePrint::FontSlotCount)
        return false;
    const int labelIndent = layout.values[LAYOUT_LABEL_INDENT];
    const int valueIndent = layout.values[LAYOUT_VALUE_INDENT];
    // The label keeps clear of its value's column; a row without value is the label's alone.
    if (!job.SelectFontVariant(fontSlot, FONT_SIZE1_BOLD))
        return false;
    const std::vector<std::string> labels =
        job.BreakText(m_label, CPrivatePrint::AlignLeft, labelIndent,
                      m_value.empty() ? 0 : valueIndent - labelIndent - LabelGap);
    if (!job.SelectFontVariant(fontSlot, FONT_SIZE1_NORMAL))
        return false;
    const std::vector<std::string> values = job.BreakText(m_value, CPrivatePrint::AlignLeft, valueIndent);

    // Line by line, each label line stays on the line so its value line lands beside it; the value
    // line then advances it, and a page break takes both along.
    const std::size_t lines = std::max(labels.size(), values.size());
    for (std::size_t line = 0; line < lines; ++line)
    {
        const std::string& label = line < labels.size() ? labels[line] : NoText;
        const std::string& value = line < values.size() ? values[line] : NoText;
        if (!job.SelectFontVariant(fontSlot, FONT_SIZE1_BOLD) ||
            job.PrintText(fontSlot, label, CPrivatePrint::AlignLeft | CPrivatePrint::StayOnLine,
                          labelIndent) != CPrivatePrint::PrintOk)
            return false;
        if (!job.SelectFontVariant(fontSlot, FONT_SIZE1_NORMAL) ||
            job.PrintText(fontSlot, value, CPrivatePrint::AlignLeft, valueIndent) != CPrivatePrint::PrintOk)
            return false;
    }
    return true;
}

bool CPrinterOutPutLogo::Print(CPrivatePrint& job, int& /*fontSlot*/, const PrinterLayoutRecord& layout)
{
    // A missing logo is only logged: the page prints without it and nobody waits on a box.
    if (m_bitmap == nullptr || m_bitmap->IsNull() || m_bitmap->GetWidth() <= 0 || m_bitmap->GetHeight() <= 0)
    {
        CLogClient("Printing").Warning("Logo cannot be printed: no bitmap loaded");
        return false;
    }
    const double ratio =
        static_cast<double>(m_bitmap->GetWidth()) / static_cast<double>(m_bitmap->GetHeight());
    const int width = layout.values[LAYOUT_LOGO_WIDTH];
    const int height = static_cast<int>(static_cast<double>(width) / ratio);
    const int code = job.PrintBitmap(*m_bitmap, m_alignment, CSize{width, height});
    if (code != CPrivatePrint::PrintOk)
        CLogClient("Printing").Error("Logo cannot be printed: code " + std::to_string(code));
    return code == CPrivatePrint::PrintOk;
}

CPrinterScript::~CPrinterScript()
{
    for (CPrinterOutPutBase* item : m_items)
        delete item;
}

void CPrinterScript::AddHeader(const std::string& text)
{
    AddItem(new CPrinterOutPutHeader(text));
}

void CPrinterScript::AddLine(const std::string& text)
{
    AddItem(new CPrinterOutPutLine(text));
}

void CPrinterScript::AddAddr(const std::string& text)
{
    AddItem(new CPrinterOutPutAddr(text));
}

void CPrinterScript::AddItem(CPrinterOutPutBase* item)
{
    if (item != nullptr)
        m_items.push_back(item);
}

int CPrinterScript::Run(CPrivatePrint& job, const PrinterLayoutRecord& layout)
{
    CLogClient log("Printing");
    int fontSlot = job.CreateFontSet(layout.face, layout.values[LAYOUT_SIZE1], layout.values[LAYOUT_SIZE2]);
    if (fontSlot < 0)
    {
        log.Error("Printer script on " + LoggedName(job.GetPrinterName()) + ": no font slot left (code -1)");
        return -1;
    }
    int code = job.SetMargins(ScriptMargin, ScriptMargin, ScriptMargin, ScriptMargin);
    if (code != CPrivatePrint::PrintOk)
    {
        log.Error("Printer script on " + LoggedName(job.GetPrinterName()) + ": margins failed with code " +
                  std::to_string(code));
        return code;
    }
    job.SetLineSpacing(layout.values[LAYOUT_LINE_SPACING]);
    job.SelectFontVariant(fontSlot, FONT_SIZE1_NORMAL);
    code = job.BeginPage();
    if (code != CPrivatePrint::PrintOk)
    {
        log.Error("Printer script on " + LoggedName(job.GetPrinterName()) + ": page failed with code " +
                  std::to_string(code));
        return code;
    }
    // A failing item loses its own lines only; the rest of the page still prints.
    for (std::size_t i = 0; i < m_items.size(); ++i)
    {
        if (!m_items[i]->Print(job, fontSlot, layout))
            log.Error("Printer script on " + LoggedName(job.GetPrinterName()) + ": item " +
                      std::to_string(i) + " failed");
    }
    // No page callback is ever installed on a script's job, so there is none to call here.
    const int ended = job.GetPrintingDC().EndPage();
    if (ended <= 0)
        log.Error("Printer script on " + LoggedName(job.GetPrinterName()) +
                  ": ending the page failed with code " + std::to_string(ended));
    return ended;
}

bool PrintScript(CPrinterScript& script, bool letterPaper, const std::string& printerName, int layout,
                 const char* outputFile)
{
    CLogClient log("Printing");
    CPrivatePrint job;
    // A printer that cannot be opened is the caller's to tell, with GetLastPrintError's reason.
    if (job.SelectPrinter(printerName.c_str(), outputFile) != CPrivatePrint::PrintOk)
        return false;
    const int index = (layout == LAYOUT_RECEIPT) ? LAYOUT_RECEIPT : LAYOUT_A4;
    // The printer's default paper, and this job's; receipt printers keep their roll.
    if (index == LAYOUT_A4)
        job.SetPaperSize(letterPaper ? DMPAPER_LETTER : DMPAPER_A4);

    CPrinterScriptRun run(job, PrinterLayouts[index], script);
    const int code = job.StartPrinting(run);
    if (code != CPrivatePrint::PrintOk)
    {
        log.Error("Printer " + LoggedName(printerName) + ": the document cannot be started: code " +
                  std::to_string(code));
        return false;
    }
    // The document counts as printed only once the print system has taken it.
    return job.EndPrinting() > 0;
}

bool PrintScriptOnPrinterModel(CPrinterScript& script, bool letterPaper, int model, const char* outputFile)
{
    const bool known = IsKnownModel(model);
    const int listed = known ? model : 0;
    // The queue that is this model when one is installed; else the model's own name.
    const std::map<eInstrumentPrinter, std::string> queues = GetInstalledPrinterQueues();
    const auto queue = queues.find(static_cast<eInstrumentPrinter>(listed));
    const std::string& name = queue != queues.end() ? queue->second : GetPrinterModelNames()[listed];
    return PrintScript(script, letterPaper, name, known ? ModelLayouts[model] : LAYOUT_A4, outputFile);
}

const std::array<std::string, 8>& GetPrinterModelNames()
{
    static const std::array<std::string, 8> names = {
        "TPOS Part. cut (paral.)",
        "HP Deskjet 6940 series",
        "hp deskjet 5600 series",
        "HP Officejet 6000 E609a Series",
        "HP Officejet Pro 8000 A809 Series",
        "HP Officejet 6100",
        "OKI B2400",
        "Star TSP100 Cutter (TSP143)",
    };
    return names;
}

int GetPrinterModelLayout(int model)
{
    return IsKnownModel(model) ? ModelLayouts[model] : LAYOUT_A4;
}

int FindPrinterModel(const std::string& name, const std::array<std::string, 8>& names, int defaultValue)
{
    for (int i = 0; i < ModelCount; ++i)
    {
        if (names[i] == name)
            return i;
    }
    return defaultValue;
}

namespace
{
// Whether the print system's word for a printer names the model: the same text whatever the case,
// or followed by what a driver adds (", hpcups 3.22").
bool NamesModel(const std::string& said, const std::string& model)
{
    if (said.size() < model.size())
        return false;
    for (std::size_t i = 0; i < model.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(said[i])) !=
            std::tolower(static_cast<unsigned char>(model[i])))
            return false;
    return said.size() == model.size() || said[model.size()] == ',';
}

int ModelOfPrinter(const PRINTER_INFO_5& printer)
{
    // A queue named exactly as a model is that model; CUPS queue names have no blanks, so mostly the
    // printer is known by what the print system says it is.
    const int named = FindPrinterModel(printer.pPrinterName, GetPrinterModelNames(), ModelCount);
    if (named < ModelCount)
        return named;
    for (int model = 0; model < ModelCount; ++model)
        if (NamesModel(printer.pMakeAndModel, GetPrinterModelNames()[model]) ||
            NamesModel(printer.pDescription, GetPrinterModelNames()[model]))
            return model;
    return ModelCount;
}
} // namespace

std::map<eInstrumentPrinter, std::string> GetInstalledPrinterQueues()
{
    std::map<eInstrumentPrinter, std::string> queues;
    std::vector<PRINTER_INFO_5> printers;
    if (!EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, printers))
    {
        CLogClient("Printing").Error("The installed printers cannot be listed");
        return queues;
    }
    for (const PRINTER_INFO_5& printer : printers)
    {
        if ((printer.Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) != 0)
            continue;
        const int model = ModelOfPrinter(printer);
        // The first queue of a model serves it.
        if (model < ModelCount)
            queues.emplace(static_cast<eInstrumentPrinter>(model), printer.pPrinterName);
    }
    return queues;
}

std::set<eInstrumentPrinter> GetInstalledPrinterModels()
{
    std::set<eInstrumentPrinter> models;
    for (const auto& [model, queue] : GetInstalledPrinterQueues())
        models.insert(model);
    return models;
}
