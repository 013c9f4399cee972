/*
 * Keeps the queue of waiting printouts, results and certificates, in a line-based file and reads
 * it back. A file is a heading line, then for each printout a kind line and its fields, then an
 * end mark carrying the count. ResultFields and CertificateFields give each kind's field order
 * once, and CWriteIo and CReadIo walk it to write or to read, so both sides use the same sequence.
 * Writing goes to a ".partial" file that is renamed over the target only after a complete write;
 * reading stops at the first damage and then returns no printouts at all, only the damage text.
 */
#include "app/PrintWaitFile.h"

#include "foundation/Log.h"

#include <charconv>
#include <fstream>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
// The first line; a file that does not start with it is not ours, or of another version.
const std::string FileHeading = "Scribent waiting printouts 1";
const std::string ResultKind = "result";
const std::string CertificateKind = "certificate";
const std::string EndMark = "end ";

// One field a line: texts are bytes, so only the line end and the escape itself are escaped.
std::string Escaped(const std::string& text)
{
    // A line break becomes the two characters backslash and n, and a backslash becomes two
    // backslashes, so every field takes exactly one line of the file.
    std::string out;
    out.reserve(text.size());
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
    return out;
}

class CFieldWriter
{
public:
    explicit CFieldWriter(std::ofstream& out) : m_out(out) {}
    void Text(const std::string& text) { m_out << Escaped(text) << '\n'; }
    void Number(long long value) { m_out << value << '\n'; }

private:
    std::ofstream& m_out;
};

// Reads field by field; the first fault is kept and every later read gives nothing.
class CFieldReader
{
public:
    explicit CFieldReader(std::ifstream& in) : m_in(in) {}

    // After the first damage every read fails at once, so the field templates can run to their end
    // without checking each call.
    bool Text(std::string& text)
    {
        std::string line;
        if (!m_damage.empty())
            return false;
        if (!std::getline(m_in, line))
            return Damaged("it ends early, after line " + std::to_string(m_line));
        // m_line counts the lines read, so a message names the line just read, counting from 1.
        ++m_line;
        text.clear();
        for (std::size_t i = 0; i < line.size(); ++i)
        {
            if (line[i] != '\\')
            {
                text += line[i];
                continue;
            }
            // A backslash at the very end of a line reads as '\0' and so counts as a broken
            // escape, as does any other letter after it, such as "\q".
            const char next = ++i < line.size() ? line[i] : '\0';
            if (next == '\\')
                text += '\\';
            else if (next == 'n')
                text += '\n';
            else if (next == 'r')
                text += '\r';
            else
                return Damaged("line " + std::to_string(m_line) + " holds a broken escape");
        }
        return true;
    }

    // A whole number from low to high.
    template <class T> bool Number(T& value, long long low, long long high)
    {
        std::string text;
        if (!Text(text))
            return false;
        long long number = 0;
        // The whole line must be the number: "12 " or "+12" fail, and so does "-1" when low is 0.
        // The cast to T comes only after the range check, so it holds whenever the range fits T.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size() || number < low || number > high)
            return Damaged("line " + std::to_string(m_line) + " is not a number from " + std::to_string(low) +
                           " to " + std::to_string(high));
        value = static_cast<T>(number);
        return true;
    }

    bool Damaged(const std::string& what)
    {
        // Only the first damage is kept, as later faults usually follow from it; returning false
        // lets callers write return Damaged(...).
        if (m_damage.empty())
            m_damage = what;
        return false;
    }
    const std::string& Damage() const { return m_damage; }
    // True only when no byte is left, so even a single blank line after the end mark counts as
    // more content.
    bool AtEnd() { return m_in.peek() == std::ifstream::traits_type::eof(); }

private:
    std::ifstream& m_in;
    std::string m_damage;
    int m_line = 0;
};

// Each kind's fields in one order for writing and reading: the reader and the writer cannot drift.
template <class Io, class Inputs> void ResultFields(Io& io, Inputs& inputs)
{
    // When writing, Inputs is const and the text read from GetField is written; when reading, the
    // same text is overwritten by the read field and stored back with SetField.
    for (int field = 0; field < LabInfoFieldCount; ++field)
    {
        std::string text = inputs.laboratoryInformation.GetField(field);
        io.Field(text);
        if constexpr (!std::is_const_v<Inputs>)
            inputs.laboratoryInformation.SetField(field, text);
    }
    // The ranges are enforced by the reader only; CWriteIo ignores them.
    io.Enum(inputs.instrumentType, 0, 2);
    io.Enum(inputs.language, 0, 9);
    io.Enum(inputs.dateFormat, 0, 1);
    io.Field(inputs.softwareVersion);
    // 24 is "none", 5 "no species": what a printout of an unknown test carries.
    io.Enum(inputs.testType, 0, 24);
    io.Enum(inputs.species, 0, 5);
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

template <class Io, class Data> void CertificateFields(Io& io, Data& data)
{
    // Each list is stored as its count followed by each item's fields, so the reader knows how
    // many items to read.
    io.Enum(data.resultClass, 0, 3);
    io.Field(data.markerText);
    io.List(data.rows,
            [&](auto& row)
            {
                io.Field(row.first);
                io.Field(row.second);
            });
    io.List(data.addressLines, [&](auto& line) { io.Field(line); });
    io.Field(data.printerName);
    io.Enum(data.layout, 0, 2);
    io.Enum(data.language, 0, 10);
}

// Rows and address lines a certificate can hold, far above what one has: a count past it is damage.
constexpr long long MaxListLength = 1000;

class CWriteIo
{
public:
    explicit CWriteIo(std::ofstream& out) : m_out(out) {}
    void Field(const std::string& text) { m_out.Text(text); }
    // The value is written as a whole number, so each enum must convert to long long.
    template <class E> void Enum(const E& value, long long, long long) { m_out.Number(value); }
    template <class T, class F> void List(const std::vector<T>& items, F each)
    {
        m_out.Number(static_cast<long long>(items.size()));
        for (const T& item : items)
            each(item);
    }

private:
    CFieldWriter m_out;
};

class CReadIo
{
public:
    explicit CReadIo(CFieldReader& in) : m_in(in) {}
    void Field(std::string& text) { m_in.Text(text); }
    template <class E> void Enum(E& value, long long low, long long high) { m_in.Number(value, low, high); }
    // If the count fails or exceeds MaxListLength the list is left untouched and the reader is
    // already damaged, so no oversized vector is made from a bad count.
    template <class T, class F> void List(std::vector<T>& items, F each)
    {
        std::size_t count = 0;
        if (!m_in.Number(count, 0, MaxListLength))
            return;
        items.resize(count);
        for (T& item : items)
            each(item);
    }

private:
    CFieldReader& m_in;
};
} // namespace

// An estimate of the memory one printout holds: its own size plus the lengths of its texts; each
// certificate row adds two string objects and each address line one.
std::size_t CQueuedPrintout::Bytes() const
{
    std::size_t bytes = sizeof(CQueuedPrintout);
    for (int field = 0; field < LabInfoFieldCount; ++field)
        bytes += result.laboratoryInformation.GetField(field).size();
    for (const std::string* text :
         {&result.softwareVersion, &result.advisory, &result.values[0], &result.values[1], &result.ranges[0],
          &result.ranges[1], &result.testNames[0], &result.testNames[1], &result.sampleId, &result.patientId,
          &result.testDate, &result.hematocrit, &certificate.markerText, &certificate.printerName})
        bytes += text->size();
    for (const auto& [label, value] : certificate.rows)
        bytes += sizeof(label) * 2 + label.size() + value.size();
    for (const std::string& line : certificate.addressLines)
        bytes += sizeof(line) + line.size();
    return bytes;
}

namespace
{
// An identifier as a log line names it: a peer may send one of a megabyte, which no line should hold.
std::string Shortened(const std::string& id)
{
    // E.g. an id of 70 characters becomes its first 64 followed by "...".
    constexpr std::size_t MaxLength = 64;
    return id.size() <= MaxLength ? id : id.substr(0, MaxLength) + "...";
}
} // namespace

std::string CQueuedPrintout::Name() const
{
    if (kind == Kind::Certificate)
        return "Certificate of patient \"" + Shortened(certificate.markerText) + "\"";
    return "Result of patient \"" + Shortened(result.patientId) + "\", sample \"" +
           Shortened(result.sampleId) + "\"";
}

std::filesystem::path PrintWaitFile()
{
    // The file lies in the same directory as the program log.
    return ProgramLogFile().parent_path() / "waiting-printouts";
}

std::filesystem::path DamagedPrintWaitFile(const std::filesystem::path& file)
{
    return file.string() + ".damaged";
}

bool WritePrintWaitFile(const std::filesystem::path& file, const std::deque<CQueuedPrintout>& printouts,
                        std::string& failure)
{
    std::error_code error;
    // A failure to create the directory is not reported here; it surfaces when the open below
    // fails.
    std::filesystem::create_directories(file.parent_path(), error);
    // The existing file stays untouched until the new one has been written in full and closed.
    const std::filesystem::path partial = file.string() + ".partial";
    bool written = false;
    {
        std::ofstream out(partial, std::ios::out | std::ios::trunc | std::ios::binary);
        if (out)
        {
            CWriteIo io(out);
            out << FileHeading << '\n';
            for (const CQueuedPrintout& printout : printouts)
            {
                if (printout.kind == CQueuedPrintout::Kind::Certificate)
                {
                    out << CertificateKind << '\n';
                    CertificateFields(io, printout.certificate);
                }
                else
                {
                    out << ResultKind << '\n';
                    ResultFields(io, printout.result);
                }
            }
            // The count in the end mark lets the reader tell a whole file from one cut short after
            // a complete printout.
            out << EndMark << printouts.size() << '\n';
            out.close();
            // The stream's failure flags persist, so this also catches any failed write before the
            // close.
            written = !out.fail();
        }
    }
    if (written)
        std::filesystem::rename(partial, file, error);
    if (!written || error)
    {
        // The partial file is removed in both cases; that removal reuses error, whose message was
        // taken first.
        failure = written ? error.message() : "it cannot be written";
        std::filesystem::remove(partial, error);
        return false;
    }
    return true;
}

CPrintWaitFileContents ReadPrintWaitFile(const std::filesystem::path& file)
{
    CPrintWaitFileContents contents;
    std::ifstream in(file, std::ios::in | std::ios::binary);
    // A file that does not exist or cannot be opened gives no printouts and no damage.
    if (!in)
        return contents;
    CFieldReader reader(in);
    CReadIo io(reader);
    std::string line;
    if (!reader.Text(line) || line != FileHeading)
        reader.Damaged("it does not start with \"" + FileHeading + "\"");
    while (reader.Damage().empty())
    {
        if (!reader.Text(line))
            break;
        // A line starting with "end " must carry exactly the number of printouts read, and nothing
        // may follow it.
        if (line.rfind(EndMark, 0) == 0)
        {
            if (line != EndMark + std::to_string(contents.printouts.size()))
                reader.Damaged("it ends with \"" + line + "\" after " +
                               std::to_string(contents.printouts.size()) + " printouts");
            else if (!reader.AtEnd())
                reader.Damaged("it goes on after its end");
            break;
        }
        // Only a certificate sets kind; a result relies on CQueuedPrintout's default kind.
        CQueuedPrintout printout;
        if (line == ResultKind)
        {
            // Damage inside the fields is not checked here; the printout is still added, and the
            // loop condition stops on the next pass.
            ResultFields(io, printout.result);
        }
        else if (line == CertificateKind)
        {
            printout.kind = CQueuedPrintout::Kind::Certificate;
            CertificateFields(io, printout.certificate);
        }
        else
        {
            reader.Damaged("it holds \"" + line.substr(0, 40) + "\" where a printout should start");
            break;
        }
        // Each waited when it was kept.
        printout.waited = true;
        contents.printouts.push_back(std::move(printout));
    }
    contents.damage = reader.Damage();
    // All or nothing: after any damage the printouts already read are dropped.
    if (!contents.damage.empty())
        contents.printouts.clear();
    return contents;
}
