// Reads arbitrary bytes as a print journal, and a whole journal with the input written over a part
// of it, and checks what the reader promises: what it reads writes back and reads the same, and
// damage, in the heading too, loses only the entries it changed, is logged when whole entries
// follow it or when it is no write cut short, and never hides a printout behind a damaged done
// mark; only a heading that names a newer version refuses the whole file.
#include "fuzz/FuzzFile.h"
#include "print/JournalFormat.h"
#include "print/PrintJournal.h"
#include "print/Printout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Its sample id needs escapes in the journal.
CPrintout ResultOf(const std::string& patient)
{
    CResultPrintInputs inputs;
    inputs.patientId = patient;
    inputs.sampleId = "\r\n\\";
    return CPrintout(inputs);
}

struct CWhole
{
    std::string text;
    // Where each entry starts, then the end: A, B, C, the done mark of B, D.
    std::vector<std::size_t> starts;
};

const CWhole& WholeJournal()
{
    static const CWhole whole = []
    {
        CWhole journal{PrintJournalFormat::Heading, {}};
        const std::string entries[] = {
            PrintJournalFormat::AddEntry(1, PrintoutText(ResultOf("A"))),
            PrintJournalFormat::AddEntry(2, PrintoutText(ResultOf("B"))),
            PrintJournalFormat::AddEntry(3, PrintoutText(ResultOf("C"))),
            PrintJournalFormat::DoneEntry(2),
            PrintJournalFormat::AddEntry(4, PrintoutText(ResultOf("D"))),
        };
        for (const std::string& entry : entries)
        {
            journal.starts.push_back(journal.text.size());
            journal.text += entry;
        }
        journal.starts.push_back(journal.text.size());
        return journal;
    }();
    return whole;
}

// A heading that starts as this version's and names a larger version, then a line end: the file
// is refused whole, whatever follows.
bool NamesNewerVersion(std::string_view text)
{
    constexpr std::string_view words = "Scribent print journal ";
    if (text.substr(0, words.size()) != words)
        return false;
    const std::size_t end = text.find_first_not_of("0123456789", words.size());
    if (end == words.size() || end == std::string_view::npos || text[end] != '\n')
        return false;
    const std::string_view digits = text.substr(words.size(), end - words.size());
    const std::string_view version = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    return version.size() > 1 || (version.size() == 1 && version[0] > '2');
}

// The whole journal with the input written over it, its heading too, from an offset the input's
// first two bytes give.
void CheckDamage(std::string_view input)
{
    const CWhole& whole = WholeJournal();
    if (input.size() < 2)
        return;
    const std::size_t offset = (std::uint8_t(input[0]) | std::uint8_t(input[1]) << 8) % whole.text.size();
    input = input.substr(2, whole.text.size() - offset);
    std::string text = whole.text;
    text.replace(offset, input.size(), input);
    const PrintJournalFormat::CContents read = PrintJournalFormat::Read(text);
    if (NamesNewerVersion(text))
    {
        if (!read.live.empty() || !read.newerVersion)
            std::abort();
        return;
    }
    // What changed, if anything.
    std::size_t first = 0;
    while (first < whole.text.size() && text[first] == whole.text[first])
        ++first;
    std::size_t last = text.size();
    while (last > first && text[last - 1] == whole.text[last - 1])
        --last;
    const auto intact = [&](int entry)
    { return whole.starts[entry + 1] <= first || whole.starts[entry] >= last; };
    // A, C and D, and B when its done mark is damaged: each kept unless the damage changed it.
    const struct
    {
        int entry;
        std::uint64_t id;
        bool kept;
    } expected[] = {{0, 1, true}, {1, 2, !intact(3)}, {2, 3, true}, {4, 4, true}};
    for (const auto& e : expected)
        if (e.kept && intact(e.entry) && read.live.count(e.id) == 0)
            std::abort();
    // Damage with a whole entry after it is never silent, but for a done mark of C written in part
    // where its slot would stand, which a power cut leaves.
    const std::string mark = PrintJournalFormat::DoneEntry(3);
    const std::string slot = PrintJournalFormat::DoneSlot(3);
    bool tornMark = first >= whole.starts[3] && last <= whole.starts[3] + mark.size();
    for (std::size_t i = 0; tornMark && i < mark.size(); ++i)
        tornMark = text[whole.starts[3] + i] == mark[i] || text[whole.starts[3] + i] == slot[i];
    if (first < last && last <= whole.starts[4] && read.damage.empty() && !tornMark)
        std::abort();
    // Nor is a change to the text of the last entry, whose whole length stays in the file, unless
    // its end turned to zeros, as the room of a write cut short holds.
    const std::size_t lastText = whole.text.find('\n', whole.starts[4]) + 1;
    if (first >= lastText && first < last && text.back() != '\0' && read.damage.empty())
        std::abort();
}

// What was read, written anew, reads the same.
void CheckWrittenAgain(const CPrintJournalContents& read)
{
    std::string text = PrintJournalFormat::Heading;
    for (const CPrintJournal::CEntry& entry : read.entries)
        text += PrintJournalFormat::AddEntry(entry.id, PrintoutText(entry.printout));
    const CPrintJournalContents again = ReadPrintJournal(CFuzzFile(text).Path());
    if (!again.damage.empty() || again.entries.size() != read.entries.size())
        std::abort();
    for (std::size_t i = 0; i < read.entries.size(); ++i)
        if (again.entries[i].id != read.entries[i].id ||
            PrintoutText(again.entries[i].printout) != PrintoutText(read.entries[i].printout))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The input alone, after the heading of this version or the one before, or over a whole journal.
    switch (data[0] % 4)
    {
    case 0:
        CheckWrittenAgain(ReadPrintJournal(CFuzzFile(input).Path()));
        break;
    case 1:
        CheckWrittenAgain(
            ReadPrintJournal(CFuzzFile(PrintJournalFormat::Heading + std::string(input)).Path()));
        break;
    case 2:
        CheckWrittenAgain(
            ReadPrintJournal(CFuzzFile("Scribent print journal 1\n" + std::string(input)).Path()));
        break;
    default:
        CheckDamage(input);
    }
    return 0;
}
