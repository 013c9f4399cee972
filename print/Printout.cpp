/*
 * Turns printouts, each a result or a blood type certificate, into line-based text and back, and
 * keeps the file of waiting printouts. One Fields template per kind lists the fields once, and the
 * writer, the reader and the weigher all walk it, so writing, reading and Bytes cannot disagree on
 * order. Text fields are escaped so that each is one line. CFieldReader unescapes them and keeps
 * its first fault, so a read goes on quietly and is judged once at the end. The waiting file is a
 * heading, then the printouts, then an end mark with their count, and it is read all or nothing.
 */
#include "print/Printout.h"

#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "platform/Files.h"
#include "results/BloodTypeResults.h"
#include "results/TestTypeInfo.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <system_error>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace
{
// The first line of a file of waiting printouts; a file that does not start with it is not ours, or
// of another version.
const std::string FileHeading = "Scribent waiting printouts 1";
// The kind line is written before each printout's fields and picks the variant alternative the
// fields are read into.
const std::string ResultKind = "result";
const std::string CertificateKind = "certificate";
const std::string EndMark = "end ";

void AppendEscaped(std::string& out, const std::string& text)
{
    for (const char c : text)
    {
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // Each field ends in exactly one newline and holds no raw one, so a field is always one line;
    // a field holding a backslash followed by n is written with the backslash doubled, so it reads
    // back as those two characters and not as a line break.
    out += '\n';
}

// Reads line by line; the first fault is kept and every later read gives nothing.
class CFieldReader
{
public:
    explicit CFieldReader(std::string_view text) : m_text(text) {}

    bool Line(std::string& text)
    {
        if (!m_damage.empty())
            return false;
        const std::size_t end = m_text.find('\n', m_position);
        // The last line must end in a newline too, so text cut off mid-line is damage rather than
        // a short field.
        if (end == std::string_view::npos)
            return Damaged("it ends early, after line " + std::to_string(m_line));
        ++m_line;
        text.clear();
        for (std::size_t i = m_position; i < end; ++i)
        {
            if (m_text[i] != '\\')
            {
                text += m_text[i];
                continue;
            }
            // A lone backslash at the very end of a line finds no next character and counts as a
            // broken escape.
            const char next = ++i < end ? m_text[i] : '\0';
            if (next == '\\')
                text += '\\';
            else if (next == 'n')
                text += '\n';
            else if (next == 'r')
                text += '\r';
            else
                return Damaged("line " + std::to_string(m_line) + " holds a broken escape");
        }
        m_position = end + 1;
        return true;
    }

    // A whole number from low to high.
    template <class T> bool Number(T& value, long long low, long long high)
    {
        std::string text;
        if (!Line(text))
            return false;
        long long number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // from_chars must take the whole line, so a leading plus sign, a blank or a trailing
        // character fails; the range check also keeps the cast to T in bounds, as for the
        // std::size_t list counts.
        if (error != std::errc() || end != text.data() + text.size() || number < low || number > high)
            return Damaged("line " + std::to_string(m_line) + " is not a number from " + std::to_string(low) +
                           " to " + std::to_string(high));
        value = static_cast<T>(number);
        return true;
    }

    bool Damaged(const std::string& what)
    {
        if (m_damage.empty())
            m_damage = what;
        return false;
    }
    const std::string& Damage() const { return m_damage; }
    bool AtEnd() const { return m_position >= m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_position = 0;
    std::string m_damage;
    int m_line = 0;
};

// Each kind's fields in one order for writing, reading and weighing: none of them can drift. The
// bounds of enumeration fields come from the enumerations' own declarations, so that a value added
// there reads back: a journal that holds one is not damaged.
template <class Io, class Inputs>
void Fields(Io& io, Inputs& inputs) requires std::is_same_v<std::remove_const_t<Inputs>, CResultPrintInputs>
{
    for (int field = 0; field < LabInfoFieldCount; ++field)
    {
        // The field is copied out and passed on: writing and weighing use the copy, while reading
        // overwrites it and stores it back.
        std::string text = inputs.laboratoryInformation.GetField(field);
        io.Field(text);
        if constexpr (!std::is_const_v<Inputs>)
            inputs.laboratoryInformation.SetField(field, text);
    }
    // Bounds are inclusive: a read value outside low to high is damage.
    io.Enum(inputs.instrumentType, 0, INSTRUMENT_TYPE_OSTRANA);
    io.Enum(inputs.language, 0, std::size(InstrumentLanguageNames) - 1);
    io.Enum(inputs.dateFormat, 0, std::size(InstrumentDateFormatNames) - 1);
    io.Field(inputs.softwareVersion);
    // "None" for both is what a printout of an unknown test carries.
    io.Enum(inputs.testType, 0, TEST_TYPE_NONE);
    io.Enum(inputs.species, 0, PATIENT_SPECIES_NONE);
    io.Field(inputs.advisory);
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        io.Field(inputs.values[channel]);
        io.Field(inputs.ranges[channel]);
        io.Field(inputs.testNames[channel]);
    }
    io.Field(inputs.sampleId);
    io.Field(inputs.patientId);
    io.Field(inputs.testDate);
    io.Field(inputs.hematocrit);
}

template <class Io, class Data>
void Fields(Io& io, Data& data) requires std::is_same_v<std::remove_const_t<Data>, CBloodTypeCertificateData>
{
    io.Enum(data.resultClass, 0, BLOOD_TYPE_PROB_NONE);
    io.Field(data.markerText);
    io.List(data.rows,
            [&](auto& row)
            {
                io.Field(row.first);
                io.Field(row.second);
            });
    io.List(data.addressLines, [&](auto& line) { io.Field(line); });
    io.Field(data.printerName);
    // One past the layouts is none, one past the languages the user interface's language.
    io.Enum(data.layout, 0, std::size(PrinterLayouts));
    io.Enum(data.language, 0, std::size(InstrumentLanguageNames));
}

// Rows and address lines a certificate can hold, far above what one has: a count past it is damage.
constexpr long long MaxListLength = 1000;

class CWriteIo
{
public:
    explicit CWriteIo(std::string& out) : m_out(out) {}
    void Field(const std::string& text) { AppendEscaped(m_out, text); }
    // Bounds are checked only on reading; the writer puts the number down as it is.
    template <class E> void Enum(const E& value, long long, long long)
    {
        m_out += std::to_string(static_cast<long long>(value));
        m_out += '\n';
    }
    template <class T, class F> void List(const std::vector<T>& items, F each)
    {
        // The count goes down as a number line ahead of the items, where CReadIo::List expects it.
        Enum(items.size(), 0, 0);
        for (const T& item : items)
            each(item);
    }

private:
    std::string& m_out;
};

class CReadIo
{
public:
    explicit CReadIo(CFieldReader& in) : m_in(in) {}
    // The reader's answer is dropped here because, after a fault, each later read gives nothing,
    // and ReadPrintout checks the damage once at the end.
    void Field(std::string& text) { m_in.Line(text); }
    template <class E> void Enum(E& value, long long low, long long high) { m_in.Number(value, low, high); }
    template <class T, class F> void List(std::vector<T>& items, F each)
    {
        std::size_t count = 0;
        // On a bad count the list is left as it was and no item is read.
        if (!m_in.Number(count, 0, MaxListLength))
            return;
        // The count is at most MaxListLength, which bounds this allocation before any item is
        // read.
        items.resize(count);
        for (T& item : items)
            each(item);
    }

private:
    CFieldReader& m_in;
};

class CWeighIo
{
public:
    std::size_t bytes = 0;
    void Field(const std::string& text) { bytes += text.size(); }
    template <class E> void Enum(const E&, long long, long long) {}
    template <class T, class F> void List(const std::vector<T>& items, F each)
    {
        // Adds each element's own size plus, through each, its text lengths; enums add nothing
        // here, since they sit inside the printout that sizeof(CPrintout) counts. Two rows of two
        // strings add two pair sizes and the four texts' lengths.
        bytes += items.size() * sizeof(T);
        for (const T& item : items)
            each(item);
    }
};

void WritePrintout(std::string& out, const CPrintout& printout)
{
    out += printout.IsCertificate() ? CertificateKind : ResultKind;
    out += '\n';
    CWriteIo io(out);
    std::visit([&](const auto& content) { Fields(io, content); }, printout.content);
}

// The printout whose kind line the reader has just given.
bool ReadPrintout(CFieldReader& reader, const std::string& kind, CPrintout& printout)
{
    CReadIo io(reader);
    // The content is reset to a fresh value of the kind first, so whatever is read lands on
    // defaults.
    if (kind == ResultKind)
        printout.content = CResultPrintInputs();
    else if (kind == CertificateKind)
        printout.content = CBloodTypeCertificateData();
    else
        return reader.Damaged("it holds " + LoggedId(kind) + " where a printout should start");
    std::visit([&](auto& content) { Fields(io, content); }, printout.content);
    // True only when no read so far has failed, whether in this printout or an earlier one.
    return reader.Damage().empty();
}
} // namespace

std::size_t CPrintout::Bytes() const
{
    CWeighIo io;
    std::visit([&](const auto& fields) { Fields(io, fields); }, content);
    // Text is counted by its length, not by the strings' capacity.
    return sizeof(CPrintout) + io.bytes;
}

std::string CPrintout::Name() const
{
    if (const CBloodTypeCertificateData* certificate = Certificate())
        return "Certificate of patient " + LoggedId(certificate->markerText);
    const CResultPrintInputs& result = *Result();
    return "Result of patient " + LoggedId(result.patientId) + ", sample " + LoggedId(result.sampleId);
}

std::string PrintoutText(const CPrintout& printout)
{
    std::string text;
    text.reserve(512);
    WritePrintout(text, printout);
    return text;
}

bool ReadPrintoutText(std::string_view text, CPrintout& printout, std::string& damage)
{
    CFieldReader reader(text);
    std::string kind;
    // Each step runs only if the one before it succeeded; text left after a whole printout is
    // damage, so a text holds exactly one printout.
    if (reader.Line(kind) && ReadPrintout(reader, kind, printout) && !reader.AtEnd())
        reader.Damaged("it goes on after the printout");
    damage = reader.Damage();
    return damage.empty();
}

std::filesystem::path PrintJournalFile()
{
    return ProgramLogFile().parent_path() / "print-journal";
}

std::filesystem::path WaitingPrintoutsFile()
{
    return ProgramLogFile().parent_path() / "waiting-printouts";
}

std::filesystem::path DamagedFile(const std::filesystem::path& file)
{
    // The suffix is added to the whole path, so the damaged copy sits beside the file:
    // waiting-printouts becomes waiting-printouts.damaged.
    return file.string() + ".damaged";
}

std::string WaitingPrintoutsText(const std::vector<CPrintout>& printouts)
{
    std::string text = FileHeading + '\n';
    for (const CPrintout& printout : printouts)
        WritePrintout(text, printout);
    // The end mark carries the count, so a file cut off between printouts is caught; two printouts
    // end with the line "end 2".
    return text + EndMark + std::to_string(printouts.size()) + '\n';
}

CWaitingPrintouts ReadWaitingPrintoutsFile(const std::filesystem::path& file)
{
    CWaitingPrintouts contents;
    // A FIFO in its place would hold the start in the open: what stands there is told as damage.
    const CRegularFile opened(file.string(), O_RDONLY);
    if (!opened.IsOpen())
    {
        // A missing file is not damage: nothing is waiting, and the damage stays empty.
        if (opened.Outcome() != eFileOpen::Missing)
            contents.damage = opened.Failure();
        return contents;
    }
    std::string text;
    if (!ReadAll(opened.Fd(), text))
    {
        contents.damage =
            "it cannot be read (" + std::error_code(errno, std::generic_category()).message() + ")";
        return contents;
    }
    CFieldReader reader(text);
    std::string line;
    // An empty file fails here too, since it has no heading line.
    if (!reader.Line(line) || line != FileHeading)
    {
        contents.damage = "it does not start with \"" + FileHeading + "\"";
        return contents;
    }
    // A file that stops before its end mark leaves this loop with the reader's "ends early"
    // damage.
    while (reader.Line(line))
    {
        if (line.rfind(EndMark, 0) == 0)
        {
            // The mark must name exactly the count that was read, and nothing may follow it.
            if (line != EndMark + std::to_string(contents.printouts.size()))
                reader.Damaged("it ends with \"" + line + "\" after " +
                               std::to_string(contents.printouts.size()) + " printouts");
            else if (!reader.AtEnd())
                reader.Damaged("it goes on after its end");
            break;
        }
        CPrintout printout;
        // An unknown kind or a bad field has already set the damage.
        if (!ReadPrintout(reader, line, printout))
            break;
        // Each waited when it was kept.
        printout.waited = true;
        contents.printouts.push_back(std::move(printout));
    }
    contents.damage = reader.Damage();
    // All or nothing: any damage drops every printout read before it.
    if (!contents.damage.empty())
        contents.printouts.clear();
    return contents;
}
