#include "print/JournalFormat.h"

#include "foundation/StringHelpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <utility>

namespace PrintJournalFormat
{
const std::string Heading = "Scribent print journal 2\n";

namespace
{
constexpr std::string_view HeadingWords = "Scribent print journal ";
constexpr std::uint64_t Version = 2;
const std::string HeadingVersion1 = "Scribent print journal 1\n";
const std::string NoHeading = "does not start with \"" + Heading.substr(0, Heading.size() - 1) + "\"";
constexpr std::string_view Marker = "\rPJ ";
// The marker, the checksum and its blank: what comes before the bytes the checksum covers.
constexpr std::size_t ChecksumEnd = Marker.size() + 9;
// The longest line an entry can start with: an id and a length of 20 digits each, and what is around
// them.
constexpr std::size_t LongestLine = ChecksumEnd + 48;

constexpr std::array<std::uint32_t, 256> Crc32Table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

// Goes on from the checksum of the bytes before, as zlib's crc32 does.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t before = 0)
{
    static constexpr std::array<std::uint32_t, 256> table = Crc32Table();
    std::uint32_t crc = ~before;
    for (const char c : bytes)
        crc = table[(crc ^ std::uint8_t(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// With room for `more` bytes after it.
std::string Entry(char kind, std::string_view id, std::string_view body, std::size_t more = 0)
{
    // What the checksum covers before the body: "<kind> <id> <length>\n".
    std::string covered(1, kind);
    covered += ' ';
    covered += id;
    covered += ' ';
    covered += std::to_string(body.size());
    covered += '\n';
    std::uint32_t checksum = Crc32(body, Crc32(covered));
    std::string entry;
    entry.reserve(ChecksumEnd + covered.size() + body.size() + more);
    entry += Marker;
    entry.resize(ChecksumEnd, ' ');
    for (std::size_t digit = ChecksumEnd - 1; digit-- > Marker.size(); checksum >>= 4)
        entry[digit] = "0123456789abcdef"[checksum & 0xF];
    entry += covered;
    entry += body;
    return entry;
}

// The done mark of `id` written over its slot in part: each byte the slot's or the mark's.
bool IsTornDoneMark(std::string_view text, std::size_t at, std::uint64_t id)
{
    const std::string mark = DoneEntry(id);
    const std::string slot = DoneSlot(id);
    if (text.size() - at < mark.size())
        return false;
    for (std::size_t i = 0; i < mark.size(); ++i)
        if (text[at + i] != mark[i] && text[at + i] != slot[i])
            return false;
    return true;
}

// Numbers of a line, each after one blank; the last in `lastBase`.
bool ReadNumbers(std::string_view line, std::uint64_t* numbers, int count, int lastBase = 10)
{
    const char* at = line.data();
    const char* end = line.data() + line.size();
    for (int i = 0; i < count; ++i)
    {
        if (at == end || *at != ' ')
            return false;
        const auto [next, error] = std::from_chars(at + 1, end, numbers[i], i == count - 1 ? lastBase : 10);
        if (error != std::errc() || next == at + 1)
            return false;
        at = next;
    }
    return at == end;
}

struct CEntryAt
{
    char kind = 0;
    std::uint64_t id = 0;
    std::string_view body;
    std::size_t end = 0;
};

// The entry at `at`, if it is whole and checks out.
bool EntryAt(std::string_view text, std::size_t at, CEntryAt& entry)
{
    if (text.size() - at < ChecksumEnd + 2 || text.substr(at, Marker.size()) != Marker)
        return false;
    const std::size_t lineEnd = text.substr(0, at + LongestLine).find('\n', at + ChecksumEnd);
    if (lineEnd == std::string_view::npos)
        return false;
    std::uint32_t checksum = 0;
    std::uint64_t numbers[2] = {};
    const std::string_view digits = text.substr(at + Marker.size(), 8);
    const std::size_t kind = at + ChecksumEnd;
    // Only as written: the checksum does not cover its own digits.
    if (lineEnd < kind + 2 || digits.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        text[kind - 1] != ' ' || !ReadNumbers(text.substr(kind + 1, lineEnd - kind - 1), numbers, 2) ||
        numbers[1] > text.size() - lineEnd - 1)
        return false;
    std::from_chars(digits.data(), digits.data() + digits.size(), checksum, 16);
    entry.kind = text[kind];
    entry.id = numbers[0];
    entry.body = text.substr(lineEnd + 1, std::size_t(numbers[1]));
    entry.end = lineEnd + 1 + entry.body.size();
    return (entry.kind == '+' || (entry.kind == '-' && entry.body.empty())) &&
           Crc32(text.substr(kind, entry.end - kind)) == checksum;
}

// The done slot of the printout `id` stands at `at`, blank or with its mark cut short.
void SlotRead(CContents& contents, std::uint64_t id, std::size_t at)
{
    const auto live = contents.live.find(id);
    if (live != contents.live.end())
        live->second.slotAt = at;
}

// What a cut write leaves at the end: nothing, or the room it was to take still holding zeros.
bool OnlyZeros(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '\0'; });
}

// The first offset from `from` on where an entry starts that checks out; npos when none does.
std::size_t NextEntry(std::string_view text, std::size_t from)
{
    CEntryAt entry;
    for (std::size_t at = text.find(Marker[0], from); at != std::string_view::npos;
         at = text.find(Marker[0], at + 1))
        if (EntryAt(text, at, entry))
            return at;
    return std::string_view::npos;
}

// The heading of a version after this one: its words whole, then a larger number and the line end.
bool NamesNewerVersion(std::string_view text)
{
    if (text.substr(0, HeadingWords.size()) != HeadingWords)
        return false;
    const char* digits = text.data() + HeadingWords.size();
    const char* end = text.data() + text.size();
    std::uint64_t version = 0;
    const auto [next, error] = std::from_chars(digits, end, version);
    return next != digits && next != end && *next == '\n' &&
           (error == std::errc::result_out_of_range || (error == std::errc() && version > Version));
}

// `headingWhole` false: the heading is dropped as damage is, up to the first entry that checks out.
CContents ReadVersion2(std::string_view text, bool headingWhole)
{
    CContents contents;
    // What was skipped, and why its first entry was.
    std::size_t firstOffset = 0;
    std::size_t droppedBytes = 0;
    std::size_t droppedEntries = 0;
    std::size_t lastSkipped = 0;
    int places = 0;
    std::string firstReason;
    std::size_t at = headingWhole ? Heading.size() : 0;
    // Where the done slot of the last printout read stands, and its id.
    std::size_t slotAt = std::string_view::npos;
    std::uint64_t slotId = 0;
    const auto skip = [&](std::size_t next, const std::string& reason, std::size_t fewestEntries)
    {
        const std::string_view skipped = text.substr(at, next - at);
        std::size_t entries = 0;
        for (std::size_t marker = 0; (marker = skipped.find(Marker, marker)) != std::string_view::npos;
             ++marker)
            ++entries;
        // An entry that checks out but cannot be used, right after damage, is the same place.
        if (firstReason.empty() || at != lastSkipped)
            ++places;
        if (firstReason.empty())
        {
            firstOffset = at;
            firstReason = reason;
        }
        droppedBytes += skipped.size();
        droppedEntries += std::max(entries, fewestEntries);
        at = lastSkipped = next;
    };
    // Never what a cut write leaves, even with no entry after it.
    if (!headingWhole)
        skip(std::min(NextEntry(text, 0), text.size()), "the file " + NoHeading, 0);
    while (at < text.size())
    {
        CEntryAt entry;
        std::string reason;
        if (!EntryAt(text, at, entry))
        {
            // A done mark cut short by a power cut: its printout prints again.
            if (at == slotAt && IsTornDoneMark(text, at, slotId))
            {
                SlotRead(contents, slotId, at);
                at += DoneSlot(slotId).size();
                continue;
            }
            reason = "does not check out";
        }
        else if (entry.kind == '-')
        {
            if (entry.id == 0 && at == slotAt && entry.end - at == DoneSlot(slotId).size())
                SlotRead(contents, slotId, at);
            contents.live.erase(entry.id);
            at = entry.end;
            continue;
        }
        else
        {
            CLiveEntry live;
            std::string damage;
            if (entry.id > contents.lastId && ReadPrintoutText(entry.body, live.printout, damage))
            {
                contents.lastId = entry.id;
                live.entry.assign(text.data() + at, entry.end - at);
                live.entry += DoneSlot(entry.id);
                contents.live.emplace(entry.id, std::move(live));
                at = slotAt = entry.end;
                slotId = entry.id;
                continue;
            }
            reason = damage.empty() ? "does not follow the one before" : "is not a printout: " + damage;
        }
        // Skipped up to the next entry that checks out; with none, the end was cut short.
        const std::size_t next = NextEntry(text, at + 1);
        if (next == std::string_view::npos)
            break;
        skip(next, "the first " + reason, 1);
    }
    // A marker the damage hit is not seen, so the entries may be more.
    const std::string entries =
        "at least " + Counted(static_cast<long long>(droppedEntries), "entry", "entries");
    if (places > 0)
        contents.damage =
            Counted(static_cast<long long>(droppedBytes), "byte", "bytes") +
            (places == 1 ? " at offset " : " in " + std::to_string(places) + " places from offset ") +
            std::to_string(firstOffset) + " dropped, " +
            (headingWhole          ? entries
             : droppedEntries == 0 ? "the heading"
                                   : "the heading and " + entries) +
            ": " + firstReason;
    return contents;
}

// Version 1 stopped at the first damage.
CContents ReadVersion1(std::string_view text)
{
    CContents contents;
    std::size_t at = HeadingVersion1.size();
    int entry = 0;
    while (at < text.size())
    {
        ++entry;
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string_view::npos || OnlyZeros(text.substr(at)))
            break;
        const std::string_view line = text.substr(at, lineEnd - at);
        std::uint64_t numbers[3] = {};
        if (line.size() > 1 && line[0] == '-' && ReadNumbers(line.substr(1), numbers, 1))
        {
            contents.live.erase(numbers[0]);
            at = lineEnd + 1;
            continue;
        }
        if (line.size() < 2 || line[0] != '+' || !ReadNumbers(line.substr(1), numbers, 3, 16))
        {
            contents.damage = "entry " + std::to_string(entry) + " does not start as an entry does";
            break;
        }
        const std::size_t textStart = lineEnd + 1;
        if (numbers[1] > text.size() - textStart)
            break;
        const std::size_t textEnd = textStart + std::size_t(numbers[1]);
        const std::string_view body = text.substr(textStart, std::size_t(numbers[1]));
        std::uint32_t sum = 2166136261u;
        for (const char c : body)
            sum = (sum ^ std::uint8_t(c)) * 16777619u;
        if (sum != numbers[2])
        {
            if (OnlyZeros(text.substr(textEnd)))
                break;
            contents.damage = "entry " + std::to_string(entry) + " does not match its checksum";
            break;
        }
        CLiveEntry live;
        std::string damage;
        if (numbers[0] <= contents.lastId || !ReadPrintoutText(body, live.printout, damage))
        {
            contents.damage =
                "entry " + std::to_string(entry) +
                (damage.empty() ? " does not follow the one before" : " is not a printout: " + damage);
            break;
        }
        contents.lastId = numbers[0];
        live.entry = AddEntry(numbers[0], body) + DoneSlot(numbers[0]);
        contents.live.emplace(numbers[0], std::move(live));
        at = textEnd;
    }
    return contents;
}
} // namespace

std::string AddEntry(std::uint64_t id, std::string_view printoutText)
{
    return Entry('+', std::to_string(id), printoutText);
}

std::size_t DoneMarkBytes(std::uint64_t id)
{
    // The marker, checksum and blank, then "- <id> 0\n".
    std::size_t digits = 1;
    for (; id >= 10; id /= 10)
        ++digits;
    return ChecksumEnd + digits + 5;
}

std::string AddEntryWithSlot(std::uint64_t id, std::string_view printoutText)
{
    std::string entry = Entry('+', std::to_string(id), printoutText, DoneMarkBytes(id));
    entry += DoneSlot(id);
    return entry;
}

std::string DoneEntry(std::uint64_t id)
{
    return Entry('-', std::to_string(id), {});
}

std::string DoneSlot(std::uint64_t id)
{
    return Entry('-', std::string(std::to_string(id).size(), '0'), {});
}

CContents Read(std::string_view text)
{
    if (text.substr(0, Heading.size()) == Heading)
        return ReadVersion2(text, true);
    // A file cut short while it was first written holds nothing yet.
    if (std::string_view(Heading).substr(0, text.size()) == text ||
        std::string_view(HeadingVersion1).substr(0, text.size()) == text)
        return {};
    // Version 1 never wrote a marker: its heading over an entry of this version is a damaged one.
    if (text.substr(0, HeadingVersion1.size()) == HeadingVersion1 &&
        NextEntry(text, HeadingVersion1.size()) == std::string_view::npos)
        return ReadVersion1(text);
    CContents contents;
    // Kept whole for the program that wrote it; a damaged digit that reads as a newer version
    // cannot be told from one.
    if (NamesNewerVersion(text))
        contents.newerVersion = true;
    else
        contents = ReadVersion2(text, false);
    return contents;
}
} // namespace PrintJournalFormat
