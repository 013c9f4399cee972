#include "print/JournalFormat.h"

#include "foundation/StringHelpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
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

// A source's bytes through a window of a megabyte or so: a file is never held whole.
class CBytes
{
public:
    static constexpr std::size_t Chunk = std::size_t(1) << 20;
    static constexpr std::uint64_t npos = ~std::uint64_t(0);

    explicit CBytes(CJournalSource& source) : m_source(source), m_size(source.Size()) {}

    std::uint64_t Size() const { return m_size; }
    // The `count` bytes from `at` on, fewer only at the end or where reading fails; valid until the
    // next call.
    std::string_view At(std::uint64_t at, std::size_t count)
    {
        if (at >= m_size)
            return {};
        count = std::size_t(std::min<std::uint64_t>(count, m_size - at));
        if (at < m_at || at + count > m_at + m_window.size())
            Fill(at, count);
        return std::string_view(m_window).substr(std::size_t(at - m_at), count);
    }
    // What the window holds from `from` on, before `to` and at least a byte of it; valid until the
    // next call.
    std::string_view Part(std::uint64_t from, std::uint64_t to)
    {
        to = std::min(to, m_size);
        if (from >= to)
            return {};
        if (from < m_at || from >= m_at + m_window.size())
            Fill(from, 1);
        return std::string_view(m_window).substr(std::size_t(from - m_at),
                                                 std::size_t(std::min<std::uint64_t>(to - from, Chunk)));
    }
    // The first offset of `c` in [from, to); npos where there is none.
    std::uint64_t Find(char c, std::uint64_t from, std::uint64_t to = npos)
    {
        while (from < to)
        {
            const std::string_view part = Part(from, to);
            if (part.empty())
                break;
            const std::size_t found = part.find(c);
            if (found != std::string_view::npos)
                return from + found;
            from += part.size();
        }
        return npos;
    }
    bool OnlyZeros(std::uint64_t from, std::uint64_t to)
    {
        while (from < to)
        {
            const std::string_view part = Part(from, to);
            if (part.empty() || part.find_first_not_of('\0') != std::string_view::npos)
                return part.empty();
            from += part.size();
        }
        return true;
    }

private:
    void Fill(std::uint64_t at, std::size_t count)
    {
        // A large entry once read leaves no large window behind.
        if (count <= Chunk && m_window.capacity() > 4 * Chunk)
            std::string().swap(m_window);
        const std::size_t wanted = std::max(count, std::size_t(std::min<std::uint64_t>(Chunk, m_size - at)));
        m_window.resize(wanted);
        m_window.resize(m_source.ReadAt(at, m_window.data(), wanted));
        m_at = at;
        // A source that gives less than it said it holds ends there.
        if (m_window.size() < count)
            m_size = at + m_window.size();
    }

    CJournalSource& m_source;
    std::uint64_t m_size;
    std::string m_window;
    std::uint64_t m_at = 0;
};

// The done mark of `id` written over its slot in part: each byte the slot's or the mark's.
bool IsTornDoneMark(CBytes& bytes, std::uint64_t at, std::uint64_t id)
{
    const std::string mark = DoneEntry(id);
    const std::string slot = DoneSlot(id);
    const std::string_view text = bytes.At(at, mark.size());
    if (text.size() < mark.size())
        return false;
    for (std::size_t i = 0; i < mark.size(); ++i)
        if (text[i] != mark[i] && text[i] != slot[i])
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

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An entry's first line, from its checksum on, as far as it goes.
bool StartsAsAFirstLine(std::string_view line)
{
    std::size_t at = 0;
    for (; at < line.size() && at < 8; ++at)
        if (!IsHexDigit(line[at]))
            return false;
    // Then " <kind>", and " <digits>" twice.
    if (at < line.size() && line[at++] != ' ')
        return false;
    if (at < line.size() && line[at] != '+' && line[at] != '-')
        return false;
    ++at;
    for (int number = 0; number < 2 && at < line.size(); ++number)
    {
        if (line[at++] != ' ')
            return false;
        const std::size_t digits = at;
        while (at < line.size() && IsDigit(line[at]))
            ++at;
        if (at < line.size() && (at == digits || number == 1))
            return false;
    }
    return at >= line.size();
}

struct CEntryAt
{
    char kind = 0;
    std::uint64_t id = 0;
    std::uint64_t bodyAt = 0;
    std::uint64_t end = 0;
};

// The first line of the entry at `at`, if it is one: a marker, a checksum, then a kind, an id and a
// length that fits in `size`. Its checksum is not checked.
bool FirstLineAt(CBytes& bytes, std::uint64_t at, std::uint64_t size, CEntryAt& entry,
                 std::uint32_t& checksum)
{
    const std::string_view text = bytes.At(at, LongestLine);
    if (text.size() < ChecksumEnd + 2 || text.substr(0, Marker.size()) != Marker)
        return false;
    const std::size_t lineEnd = text.find('\n', ChecksumEnd);
    if (lineEnd == std::string_view::npos)
        return false;
    std::uint64_t numbers[2] = {};
    const std::string_view digits = text.substr(Marker.size(), 8);
    // Only as written: the checksum does not cover its own digits.
    if (lineEnd < ChecksumEnd + 2 || !std::all_of(digits.begin(), digits.end(), IsHexDigit) ||
        text[ChecksumEnd - 1] != ' ' ||
        !ReadNumbers(text.substr(ChecksumEnd + 1, lineEnd - ChecksumEnd - 1), numbers, 2) ||
        numbers[1] > size - (at + lineEnd + 1))
        return false;
    std::from_chars(digits.data(), digits.data() + digits.size(), checksum, 16);
    entry.kind = text[ChecksumEnd];
    entry.id = numbers[0];
    entry.bodyAt = at + lineEnd + 1;
    entry.end = entry.bodyAt + numbers[1];
    return entry.kind == '+' || (entry.kind == '-' && numbers[1] == 0);
}

// The entry at `at`, if it is whole and checks out.
bool EntryAt(CBytes& bytes, std::uint64_t at, CEntryAt& entry)
{
    std::uint32_t checksum = 0;
    if (!FirstLineAt(bytes, at, bytes.Size(), entry, checksum))
        return false;
    // A part at a time: a damaged length may name most of the file.
    std::uint32_t crc = 0;
    for (std::uint64_t from = at + ChecksumEnd; from < entry.end;)
    {
        const std::string_view part = bytes.Part(from, entry.end);
        if (part.empty())
            return false;
        crc = Crc32(part, crc);
        from += part.size();
    }
    return crc == checksum;
}

bool IsMarkerAt(CBytes& bytes, std::uint64_t at)
{
    return bytes.At(at, Marker.size()) == Marker;
}

// What a write cut short leaves from `at` to the end: the start of one entry, perhaps followed by
// zeros where the room it was to take was not written.
bool IsCutShort(CBytes& bytes, std::uint64_t at)
{
    if (bytes.Size() - at > LargestEntryBytes)
        return false;
    std::string_view written = bytes.At(at, std::size_t(bytes.Size() - at));
    written = written.substr(0, written.find_last_not_of('\0') + 1);
    if (written.size() < Marker.size())
        return Marker.substr(0, written.size()) == written;
    if (written.substr(0, Marker.size()) != Marker)
        return false;
    if (written.find('\n') == std::string_view::npos)
        return written.size() <= LongestLine && StartsAsAFirstLine(written.substr(Marker.size()));
    // A whole first line: its body was not all written. A body never holds a marker, so one that
    // starts inside what its length claims is another entry's, and the length is damage.
    const std::uint64_t writtenEnd = at + written.size();
    CEntryAt entry;
    std::uint32_t checksum = 0;
    if (!FirstLineAt(bytes, at, std::numeric_limits<std::uint64_t>::max(), entry, checksum) ||
        entry.end <= writtenEnd)
        return false;
    const std::string_view body = bytes.At(entry.bodyAt, std::size_t(writtenEnd - entry.bodyAt));
    for (std::size_t marker = body.find(Marker[0]); marker != std::string_view::npos;
         marker = body.find(Marker[0], marker + 1))
        if (Marker.substr(0, body.size() - marker) == body.substr(marker, Marker.size()))
            return false;
    return true;
}

// The done slot of the printout `id` stands at `at`, blank or with its mark cut short.
void SlotRead(CContents& contents, std::uint64_t id, std::uint64_t at)
{
    const auto live = contents.live.find(id);
    if (live != contents.live.end())
        live->second.slotAt = std::size_t(at);
}

// The first offset from `from` on where an entry starts that checks out; npos when none does.
// `markers` counts the markers before it.
std::uint64_t NextEntry(CBytes& bytes, std::uint64_t from, std::size_t* markers = nullptr)
{
    CEntryAt entry;
    for (std::uint64_t at = bytes.Find(Marker[0], from); at != CBytes::npos;
         at = bytes.Find(Marker[0], at + 1))
    {
        if (!IsMarkerAt(bytes, at))
            continue;
        if (EntryAt(bytes, at, entry))
            return at;
        if (markers)
            ++*markers;
    }
    return CBytes::npos;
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
CContents ReadVersion2(CBytes& bytes, bool headingWhole)
{
    CContents contents;
    // What was skipped, and why its first entry was.
    std::uint64_t firstOffset = 0;
    std::uint64_t droppedBytes = 0;
    std::size_t droppedEntries = 0;
    std::uint64_t lastSkipped = 0;
    int places = 0;
    std::string firstReason;
    std::uint64_t at = headingWhole ? Heading.size() : 0;
    // Where the done slot of the last printout read stands, and its id.
    std::uint64_t slotAt = CBytes::npos;
    std::uint64_t slotId = 0;
    // Skipped up to `next`, with `entries` markers seen there.
    const auto skip =
        [&](std::uint64_t next, std::size_t entries, const std::string& reason, std::size_t fewestEntries)
    {
        // An entry that checks out but cannot be used, right after damage, is the same place.
        if (firstReason.empty() || at != lastSkipped)
            ++places;
        if (firstReason.empty())
        {
            firstOffset = at;
            firstReason = reason;
        }
        droppedBytes += next - at;
        droppedEntries += std::max(entries, fewestEntries);
        at = lastSkipped = next;
    };
    // Never what a cut write leaves, even with no entry after it.
    if (!headingWhole)
    {
        std::size_t markers = 0;
        const std::uint64_t next = std::min(NextEntry(bytes, 0, &markers), bytes.Size());
        skip(next, markers, "the file " + NoHeading, 0);
    }
    while (at < bytes.Size())
    {
        CEntryAt entry;
        std::string reason;
        if (!EntryAt(bytes, at, entry))
        {
            // A done mark cut short by a power cut: its printout prints again.
            if (at == slotAt && IsTornDoneMark(bytes, at, slotId))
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
            const std::string_view text = bytes.At(at, std::size_t(entry.end - at));
            if (entry.id > contents.lastId && text.size() == entry.end - at &&
                ReadPrintoutText(text.substr(std::size_t(entry.bodyAt - at)), live.printout, damage))
            {
                contents.lastId = entry.id;
                live.entry.assign(text);
                live.entry += DoneSlot(entry.id);
                contents.live.emplace(entry.id, std::move(live));
                at = slotAt = entry.end;
                slotId = entry.id;
                continue;
            }
            reason = damage.empty() ? "does not follow the one before" : "is not a printout: " + damage;
        }
        // Skipped up to the next entry that checks out; with none, what is left is a write cut short
        // or damage as any other.
        std::size_t markers = IsMarkerAt(bytes, at) ? 1 : 0;
        std::uint64_t next = NextEntry(bytes, at + 1, &markers);
        if (next == CBytes::npos)
        {
            if (IsCutShort(bytes, at))
                break;
            next = bytes.Size();
        }
        skip(next, markers, "the first " + reason, 1);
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
CContents ReadVersion1(CBytes& bytes)
{
    CContents contents;
    std::uint64_t at = HeadingVersion1.size();
    int entry = 0;
    const std::uint64_t size = bytes.Size();
    while (at < size)
    {
        ++entry;
        const std::uint64_t lineEnd = bytes.Find('\n', at);
        if (lineEnd == CBytes::npos || bytes.OnlyZeros(at, size))
            break;
        const std::string line(lineEnd - at <= LongestLine ? bytes.At(at, std::size_t(lineEnd - at)) : "");
        std::uint64_t numbers[3] = {};
        if (line.size() > 1 && line[0] == '-' && ReadNumbers(std::string_view(line).substr(1), numbers, 1))
        {
            contents.live.erase(numbers[0]);
            at = lineEnd + 1;
            continue;
        }
        if (line.size() < 2 || line[0] != '+' ||
            !ReadNumbers(std::string_view(line).substr(1), numbers, 3, 16))
        {
            contents.damage = "entry " + std::to_string(entry) + " does not start as an entry does";
            break;
        }
        const std::uint64_t textStart = lineEnd + 1;
        if (numbers[1] > size - textStart)
            break;
        const std::uint64_t textEnd = textStart + numbers[1];
        std::uint32_t sum = 2166136261u;
        for (std::uint64_t from = textStart; from < textEnd;)
        {
            const std::string_view part = bytes.Part(from, textEnd);
            if (part.empty())
                break;
            for (const char c : part)
                sum = (sum ^ std::uint8_t(c)) * 16777619u;
            from += part.size();
        }
        if (sum != numbers[2])
        {
            if (bytes.OnlyZeros(textEnd, size))
                break;
            contents.damage = "entry " + std::to_string(entry) + " does not match its checksum";
            break;
        }
        CLiveEntry live;
        std::string damage;
        const std::string_view body = bytes.At(textStart, std::size_t(numbers[1]));
        if (numbers[0] <= contents.lastId || body.size() != numbers[1] ||
            !ReadPrintoutText(body, live.printout, damage))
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

class CTextSource : public CJournalSource
{
public:
    explicit CTextSource(std::string_view text) : m_text(text) {}
    std::uint64_t Size() const override { return m_text.size(); }
    std::size_t ReadAt(std::uint64_t at, char* to, std::size_t count) override
    {
        return m_text.copy(to, count, std::size_t(at));
    }

private:
    std::string_view m_text;
};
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

CContents Read(CJournalSource& source)
{
    CBytes bytes(source);
    // The start, to tell which version wrote it; a heading of a newer one may hold more digits.
    const std::string start(bytes.At(0, Heading.size() + LongestLine));
    if (start.substr(0, Heading.size()) == Heading)
        return ReadVersion2(bytes, true);
    // A file cut short while it was first written holds nothing yet.
    if (bytes.Size() <= Heading.size() &&
        (std::string_view(Heading).substr(0, start.size()) == start ||
         std::string_view(HeadingVersion1).substr(0, start.size()) == start))
        return {};
    // Version 1 never wrote a marker: its heading over an entry of this version is a damaged one.
    if (start.substr(0, HeadingVersion1.size()) == HeadingVersion1 &&
        NextEntry(bytes, HeadingVersion1.size()) == CBytes::npos)
        return ReadVersion1(bytes);
    CContents contents;
    // Kept whole for the program that wrote it; a damaged digit that reads as a newer version
    // cannot be told from one.
    if (NamesNewerVersion(start))
        contents.newerVersion = true;
    else
        contents = ReadVersion2(bytes, false);
    return contents;
}

CContents Read(std::string_view text)
{
    CTextSource source(text);
    return Read(source);
}
} // namespace PrintJournalFormat
