// Build-time tool: reads the text tables kept as UTF-8 data files (texts/data/<table>.txt) and
// writes them as Windows-1252 C++ arrays for scribent_texts.
//
// A data line is a decimal text id, a TAB and the text, in which "\n", "\r" and "\\" stand for a
// line feed, a carriage return and a backslash. In a translated table the text "@english" marks
// an entry whose translation is still pending: it holds a copy of the English text until then.
//
// Usage: TextTableGenerator <data folder> <output .cpp>
// Any fault in the data fails the build, naming the file and line.
#include "platform/CodePage.h"
#include "texts/TextTableSizes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Only this exact text may follow an '@' at the start of a text; any other text starting with '@'
// is refused, so no real text can begin with that character.
const std::string PendingMarker = "@english";

// One data file: firstId 0 marks a language table, whose ids fall in two ranges; count is how many
// entries its generated array holds; mayBePending allows the pending marker.
struct TableFile
{
    const char* name; // the data file, without ".txt"
    int firstId;
    int count;
    bool mayBePending;
};

// The text id of a table's entry: a language table's entries run from id 0 and go on at the
// added ids.
int IdAt(const TableFile& file, int index)
{
    // Positions past the 577 base texts map onto the added ids: with CommonTextCount 83,
    // FirstAddedTextId is 660, so index 577 gives 660 and index 585 gives 668.
    if (file.firstId == 0 && index >= LanguageTextCount)
        return FirstAddedTextId + index - LanguageTextCount;
    return file.firstId + index;
}

// A language table accepts ids 0 to 576 and 660 to 668; the common table accepts its own 577 to
// 659.
bool InTable(const TableFile& file, int id)
{
    if (file.firstId == 0)
        return (id >= 0 && id < LanguageTextCount) ||
               (id >= FirstAddedTextId && id < FirstAddedTextId + AddedTextCount);
    return id >= file.firstId && id < file.firstId + file.count;
}

// In the order of the generated arrays: the eight language tables by language value, the
// English table of instrument type 1, then the common table.
const TableFile Tables[] = {
    {"en", 0, LanguageTableSize, false},       {"dk", 0, LanguageTableSize, true},
    {"se", 0, LanguageTableSize, true},        {"it", 0, LanguageTableSize, true},
    {"nl", 0, LanguageTableSize, true},        {"fr", 0, LanguageTableSize, true},
    {"sp", 0, LanguageTableSize, true},        {"de", 0, LanguageTableSize, true},
    {"en-type1", 0, LanguageTableSize, false}, {"common", LanguageTextCount, CommonTextCount, false},
};
// Both counts index Tables: entries 0 to 8 are the language tables and entry 9 is the common one.
constexpr int LanguageTableCount = 9;
constexpr int CommonTableIndex = 9;

// A pending entry keeps an empty text until main copies the English one into it.
struct Entry
{
    std::string text; // Windows-1252
    bool pending = false;
};

// Counts faults instead of stopping at the first, so one run reports every fault in every file.
class Errors
{
public:
    void Add(const std::string& where, const std::string& what)
    {
        std::cerr << where << ": error: " << what << "\n";
        ++m_count;
    }
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

// Turns the data file's escapes into bytes, e.g. the data text a\nb (a backslash and n) becomes a,
// LF, b; on the first fault it sets problem and returns nothing.
std::optional<std::string> Unescape(const std::string& raw, std::string& problem)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        const char c = raw[i];
        // Lines are split on LF only, so a file with CRLF line ends leaves a CR at the end of each
        // text and is refused here.
        if (c == '\t' || c == '\r')
        {
            problem = "a TAB or CR in the text (write a CR as \\r)";
            return std::nullopt;
        }
        if (c != '\\')
        {
            out += c;
            continue;
        }
        if (i + 1 == raw.size())
        {
            problem = "a lone backslash at the end of the text";
            return std::nullopt;
        }
        const char next = raw[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else
        {
            problem = std::string("unknown escape \\") + next;
            return std::nullopt;
        }
    }
    return out;
}

// The Windows-1252 bytes of a UTF-8 text, or nothing when a character has no byte of its own in
// the code page. A line feed and a carriage return are the only control characters allowed.
std::optional<std::string> ToCp1252(const std::string& utf8, std::string& problem)
{
    // Converting back must give the same UTF-8, so any text that does not survive the round trip
    // exactly is refused.
    const std::string bytes = Utf8ToCp1252(utf8);
    if (Cp1252ToUtf8(bytes) != utf8)
    {
        problem = "a character that does not encode in Windows-1252, or bytes that are not UTF-8";
        return std::nullopt;
    }
    for (const char c : bytes)
    {
        const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
        // Bytes below 0x20, DEL and 0x80 to 0x9F count as control; LF and CR pass, as they come
        // from the \n and \r escapes.
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (control && c != '\n' && c != '\r')
        {
            problem = "a control character, or a byte the code page leaves undefined";
            return std::nullopt;
        }
    }
    return bytes;
}

bool ParseId(const std::string& digits, int& id)
{
    // At most four digits and no leading zero, so 0 and 42 pass while 042, 12345 and -1 fail;
    // whether the id belongs to the table is InTable's test.
    if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    id = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return false;
        id = id * 10 + (c - '0');
    }
    return true;
}

// Returns file.count entries in array order; an unreadable file gives an empty vector, and a
// missing id stays a default entry, each with an error recorded.
std::vector<Entry> ReadTable(const std::filesystem::path& folder, const TableFile& file, Errors& errors)
{
    const std::filesystem::path path = folder / (std::string(file.name) + ".txt");
    const std::string name = path.string();
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        errors.Add(name, "cannot read the file");
        return {};
    }
    // Read in binary, so the bytes reach the parser unchanged, CRs included.
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::map<int, Entry> entries;
    std::size_t start = 0;
    int lineNumber = 0;
    // A trailing LF ends the loop without an empty line, but an empty line inside the file has no
    // TAB and is reported.
    while (start < content.size())
    {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string line = content.substr(start, end - start);
        start = end + 1;
        const std::string where = name + ":" + std::to_string(++lineNumber);

        const std::size_t tab = line.find('\t');
        int id = 0;
        if (tab == std::string::npos || !ParseId(line.substr(0, tab), id))
        {
            errors.Add(where, "malformed line: expected a text id, a TAB and the text");
            continue;
        }
        if (!InTable(file, id))
        {
            errors.Add(where, "text id " + std::to_string(id) + " is outside this table");
            continue;
        }
        // The first line of an id is kept; each later one is reported.
        if (entries.count(id) != 0)
        {
            errors.Add(where, "text id " + std::to_string(id) + " is repeated");
            continue;
        }

        const std::string raw = line.substr(tab + 1);
        Entry entry;
        if (!raw.empty() && raw[0] == '@')
        {
            if (raw != PendingMarker || !file.mayBePending)
            {
                errors.Add(where, "\"" + raw + "\" is not a marker this table may hold");
                continue;
            }
            entry.pending = true;
        }
        else
        {
            std::string problem;
            const std::optional<std::string> utf8 = Unescape(raw, problem);
            // ToCp1252 runs only after Unescape succeeded, so problem names whichever step failed.
            const std::optional<std::string> bytes = utf8 ? ToCp1252(*utf8, problem) : std::nullopt;
            if (!bytes)
            {
                errors.Add(where, "text id " + std::to_string(id) + ": " + problem);
                continue;
            }
            entry.text = *bytes;
        }
        entries.emplace(id, std::move(entry));
    }

    // Filled by position, with IdAt giving the id each position needs, so the lines may come in
    // any order in the file.
    std::vector<Entry> table(file.count);
    for (int i = 0; i < file.count; ++i)
    {
        const auto found = entries.find(IdAt(file, i));
        if (found == entries.end())
            errors.Add(name, "text id " + std::to_string(IdAt(file, i)) + " is missing");
        else
            table[i] = found->second;
    }
    return table;
}

// Octal escapes of three digits, so no following character can join an escape.
std::string Literal(const std::string& bytes)
{
    std::string out = "\"";
    for (const char c : bytes)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        // Only printable ASCII other than quote and backslash is copied as is; e.g. LF becomes
        // \012 and a quote \042.
        if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\')
        {
            out += c;
        }
        else
        {
            // Five bytes hold a backslash, three octal digits and the terminator; byte values up
            // to 255 never need more than three digits.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", b);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string Source(const std::vector<std::vector<Entry>>& tables)
{
    std::ostringstream out;
    // The static_assert makes the generated file fail to compile when the sizes the generator was
    // built with differ from those the program sees.
    out << "// Generated by TextTableGenerator from texts/data; edit the data files instead.\n"
        << "#include \"texts/TextTableData.h\"\n\n"
        << "namespace TextTableData\n{\n"
        << "static_assert(LanguageTextCount == " << LanguageTextCount
        << " && CommonTextCount == " << CommonTextCount << " && LanguageTableCount == " << LanguageTableCount
        << " && FirstAddedTextId == " << FirstAddedTextId << " && LanguageTableSize == " << LanguageTableSize
        << ");\n\n"
        << "using namespace std::string_view_literals;\n\n"
        << "const std::string_view LanguageTextSources[LanguageTableCount][LanguageTableSize] = {\n";
    for (int t = 0; t < LanguageTableCount; ++t)
    {
        out << "    { // " << Tables[t].name << "\n";
        for (int i = 0; i < Tables[t].count; ++i)
            out << "        " << Literal(tables[t][i].text) << "sv,\n";
        out << "    },\n";
    }
    // The common table, entry 9, goes to an array of its own.
    out << "};\n\nconst std::string_view CommonTextSources[CommonTextCount] = {\n";
    for (const Entry& entry : tables[CommonTableIndex])
        out << "    " << Literal(entry.text) << "sv,\n";
    out << "};\n\n";

    // A Pending_<t> array is written only for a table with pending ids, sixteen to a line;
    // positions run in id order, so the ids come out ascending.
    for (int t = 0; t < LanguageTableCount; ++t)
    {
        std::vector<int> pending;
        for (int i = 0; i < Tables[t].count; ++i)
            if (tables[t][i].pending)
                pending.push_back(IdAt(Tables[t], i));
        if (pending.empty())
            continue;
        out << "static constexpr int Pending_" << t << "[] = {";
        for (std::size_t i = 0; i < pending.size(); ++i)
            out << (i % 16 == 0 ? "\n    " : " ") << pending[i] << ",";
        out << "\n};\n";
    }
    out << "\nconst std::span<const int> PendingTranslationIdSources[LanguageTableCount] = {\n";
    for (int t = 0; t < LanguageTableCount; ++t)
    {
        // Must decide exactly as the loop above did, so each Pending_<t> named here was written
        // there; the other tables get an empty span.
        bool any = false;
        for (const Entry& entry : tables[t])
            any = any || entry.pending;
        out << "    " << (any ? "Pending_" + std::to_string(t) : std::string("std::span<const int>()"))
            << ", // " << Tables[t].name << "\n";
    }
    out << "};\n} // namespace TextTableData\n";
    return out.str();
}
} // namespace

// Exits with 2 on wrong arguments, 1 on a data or write fault, and 0 once the output is in place.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: TextTableGenerator <data folder> <output .cpp>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::filesystem::path output = argv[2];

    Errors errors;
    std::vector<std::vector<Entry>> tables;
    for (const TableFile& file : Tables)
        tables.push_back(ReadTable(folder, file, errors));
    if (errors.Count() != 0)
    {
        std::cerr << "text tables: " << errors.Count() << " error(s); no tables written\n";
        // Removing the old output stops a build from going on with tables that no longer match the
        // data.
        std::filesystem::remove(output);
        return 1;
    }

    // A pending translation shows the English text until it arrives.
    for (int t = 0; t < LanguageTableCount; ++t)
        for (int i = 0; i < Tables[t].count; ++i)
            if (tables[t][i].pending)
                tables[t][i].text = tables[0][i].text;

    // The tables go to a neighbouring .tmp file first and are renamed into place only after the
    // write has flushed, so a failed write leaves no partial output under the real name.
    const std::filesystem::path temporary = output.string() + ".tmp";
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << Source(tables);
        // The stream closes at the end of this block, before the rename.
        if (!out.flush())
        {
            std::cerr << temporary.string() << ": error: cannot write\n";
            return 1;
        }
    }
    std::filesystem::rename(temporary, output);
    return 0;
}
