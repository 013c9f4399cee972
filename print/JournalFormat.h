#pragma once
// The print journal's file: how its entries are written and read back.
//
// Version 2, what this version writes: a heading line, then entries one after the other, nothing
// between them, e.g. printout 1 handed over and printed, printout 2 handed over:
//
//   Scribent print journal 2\n
//   \rPJ <checksum> + 1 187\n<187 bytes: the printout's text>
//   \rPJ 84789e86 - 1 0\n
//   \rPJ <checksum> + 2 190\n<190 bytes>
//   \rPJ 3cc4f9e3 - 0 0\n
//
// An entry is the marker "\rPJ " (a carriage return, "PJ" and a blank), its checksum as 8 hex
// digits and a blank, then what the checksum covers: its kind ("+" a printout handed over, "-" the
// done mark of one), its id and the length of its body in bytes, in decimal and separated by
// blanks, a line end, and its body: for "+" the printout's text as PrintoutText writes it, for
// "-" nothing. The checksum is the CRC-32 of zlib and zip (python3: zlib.crc32) of the bytes from
// the kind to the end of the body. Ids of "+" entries grow; a done mark follows the entry it marks.
// A printout's text never holds a raw carriage return, so a marker never stands inside a body.
// By hand: "cat -v" shows each marker as "^MPJ " at the start of a line, and
// python3 -c 'import zlib; print("%08x" % zlib.crc32(b"- 1 0\n"))' gives the checksum above.
//
// Done slots: a "+" entry is written with its done slot right behind it, the done mark of id 0
// (which no printout has) with as many digits as the entry's id ("- 0 0" above, "- 000 0" behind
// entry 123). Its printout's done mark is later written over the slot, in place: the two are the
// same length, so marking a printout done never needs new room on a full disk. A reader of version 2
// before slots reads a slot as the done mark of nothing. A done mark that a power cut wrote only in
// part, right behind its entry, reads as no mark: the printout prints again, nothing else is lost,
// and it is no damage. Done marks appended as their own entries, as files before slots have them,
// read as they always did.
//
// Reading: an entry that does not check out is skipped, and the reader goes on at the next marker
// whose entry checks out, so damage loses only the entries it touched; a damaged done mark lets its
// printout print again. A write cut short leaves at most the start of one entry at the end of the
// file: its marker or a part of it, a part of its first line, or that line with a stated length
// that runs past the bytes written, the room the write was to take perhaps still holding zeros;
// that is no fault. A marker inside the bytes such a length claims is another entry's: the length
// is damage. Anything else that runs to the end is damage, as it is anywhere: an entry whose
// whole stated length is there and does not check out, or a tail longer than LargestEntryBytes. A
// damaged heading is dropped as damage is, reading on at the first entry that checks out; it is a
// fault even with none after it. A version 1 heading over an entry of this version is a damaged one
// too. Only a heading that starts "Scribent print journal " and names a larger version, then a line
// end, is refused whole, nothing of it read: it is a newer program's file. A damaged version digit
// that reads as a larger version (2 turned 3) cannot be told from that and is refused too. The file
// is read a part at a time, never held whole: only the entries that live stay in memory.
//
// Version 1, read once at start (which writes the file anew in version 2): the heading
// "Scribent print journal 1", then "+ <id> <length> <checksum>\n<body>" and "- <id>\n", the
// checksum FNV-1a of the body alone, in hex; nothing after a damaged entry was kept.
#include "print/Printout.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace PrintJournalFormat
{
// The first line of a journal this version writes.
extern const std::string Heading;
// Larger than any entry the program writes, with its done slot: a printout holds the fields of one
// result, which comes in a message of at most a megabyte, escaped, or a certificate's few lines. A
// tail longer than this is no write cut short.
constexpr std::uint64_t LargestEntryBytes = std::uint64_t(16) << 20;

// The entry of a printout handed over; its text as PrintoutText wrote it. Without its done slot.
std::string AddEntry(std::uint64_t id, std::string_view printoutText);
std::string DoneEntry(std::uint64_t id);
// What is written behind the entry of `id`, for its done mark to take its place.
std::string DoneSlot(std::uint64_t id);
// The length of the done mark of `id`, and so of its slot.
std::size_t DoneMarkBytes(std::uint64_t id);
// The entry followed by its done slot, as the journal writes it.
std::string AddEntryWithSlot(std::uint64_t id, std::string_view printoutText);

struct CLiveEntry
{
    CPrintout printout;
    // As this version writes it, with its done slot.
    std::string entry;
    // Where its done slot stands in the text read; npos when it has none there.
    std::size_t slotAt = std::string_view::npos;
};

struct CContents
{
    // What is not marked done.
    std::map<std::uint64_t, CLiveEntry> live;
    // The highest id handed over.
    std::uint64_t lastId = 0;
    // Empty when whole, or only an end cut short is missing; else what was lost, and where.
    std::string damage;
    // A newer version's file: nothing of it is read.
    bool newerVersion = false;
};

// Where a journal's bytes come from: the reader asks for a part at a time.
class CJournalSource
{
public:
    virtual ~CJournalSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Up to `count` bytes from `at` on; how many, fewer only at the end or where reading fails.
    virtual std::size_t ReadAt(std::uint64_t at, char* to, std::size_t count) = 0;
};

// A journal of this version or the one before.
CContents Read(CJournalSource& source);
CContents Read(std::string_view text);
} // namespace PrintJournalFormat
