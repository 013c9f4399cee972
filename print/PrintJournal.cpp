#include "print/PrintJournal.h"

#include "foundation/LoggedText.h"
#include "foundation/StringHelpers.h"
#include "platform/System.h"
#include "print/JournalFormat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace
{
using PrintJournalFormat::DoneEntry;
using PrintJournalFormat::Heading;

// A journal file read a part at a time, never held whole. A file that is not there reads as empty;
// one that cannot be read says why.
class CJournalFile : public PrintJournalFormat::CJournalSource
{
public:
    explicit CJournalFile(const std::filesystem::path& file) : m_file(file.string(), O_RDONLY)
    {
        // A FIFO or a device in its place would hold the start in the open: it cannot be read.
        if (m_file.IsOpen())
            m_size = std::uint64_t(m_file.Status().st_size);
        else if (m_file.Outcome() != eFileOpen::Missing)
            m_failure = m_file.Failure();
    }

    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t at, char* to, std::size_t count) override
    {
        std::size_t got = 0;
        while (got < count)
        {
            const ssize_t read = ::pread(m_file.Fd(), to + got, count - got, off_t(at + got));
            if (read < 0 && errno == EINTR)
                continue;
            if (read < 0)
                Failed(errno);
            else if (read == 0)
                m_failure = "it became shorter while it was read";
            if (read <= 0)
                break;
            got += std::size_t(read);
        }
        return got;
    }
    // Why it cannot be read; empty where it can, or is not there.
    const std::string& Failure() const { return m_failure; }

private:
    void Failed(int error)
    {
        if (error != 0 && m_failure.empty())
            m_failure = std::error_code(error, std::generic_category()).message();
        m_size = 0;
    }

    CRegularFile m_file;
    std::uint64_t m_size = 0;
    std::string m_failure;
};

// The journal's contents; `failure` tells why one that is there cannot be read, and then they are
// empty.
PrintJournalFormat::CContents ReadJournalFile(const std::filesystem::path& file, std::string& failure)
{
    CJournalFile source(file);
    PrintJournalFormat::CContents contents;
    if (source.Failure().empty())
        contents = PrintJournalFormat::Read(source);
    failure = source.Failure();
    if (!failure.empty())
        contents = {};
    return contents;
}

// Opens the file the journal is written anew in. Something else in its place (a FIFO a mistaken
// mkfifo left, a device, a socket) is never waited on: it is set aside whole as the journal's own
// would be, and the file made again. A folder there may hold someone's files: it stays, and the
// rewrite fails until it goes.
bool OpenRewriteFile(CAppendFile& out, const std::string& partial, CLogClient& log, std::string& failure)
{
    std::error_code error;
    if (out.Open(partial, true, failure) || out.Outcome() != eFileOpen::NotRegular ||
        std::filesystem::is_directory(partial, error))
        return out.IsOpen();
    const std::string why = failure;
    std::string asideFailure;
    const std::string name = RenameToFreeName(partial, partial + ".unreadable", asideFailure);
    if (name.empty())
    {
        failure = "its rewrite file " + LoggedName(partial) + " cannot be written (" + why +
                  "), nor set aside (" + asideFailure + ")";
        return false;
    }
    log.Error("The print journal's rewrite file " + LoggedName(partial) + " cannot be written (" + why +
              "): it was set aside whole as " + LoggedName(name));
    return out.Open(partial, true, failure);
}

} // namespace

CPrintJournalContents ReadPrintJournal(const std::filesystem::path& file)
{
    std::string unreadable;
    PrintJournalFormat::CContents read = ReadJournalFile(file, unreadable);
    CPrintJournalContents contents;
    for (auto& [id, live] : read.live)
        contents.entries.push_back({id, std::move(live.printout)});
    contents.damage =
        read.newerVersion ? "it was written by a newer version of the program" : std::move(read.damage);
    return contents;
}

void CPrintJournal::CWrites::Add(std::uint64_t id, const std::string& entry)
{
    bytes += entry;
    slots.emplace_back(id, bytes.size() - PrintJournalFormat::DoneMarkBytes(id));
}

void CPrintJournal::CWrites::Add(const CWrites& writes)
{
    for (const auto& [id, at] : writes.slots)
        slots.emplace_back(id, bytes.size() + at);
    bytes += writes.bytes;
}

void CPrintJournal::CWrites::Clear()
{
    bytes.clear();
    slots.clear();
}

CPrintJournal::CPrintJournal(std::filesystem::path file)
    : m_log("Printing"), m_file(std::move(file)),
      m_failureLog(m_log, eLogError,
                   "The print journal " + LoggedName(m_file.string()) + " cannot be written")
{
}

CPrintJournal::~CPrintJournal()
{
    Close();
}

std::string CPrintJournal::SetAside(CAside aside)
{
    // Moved to the first free name: a file set aside never replaces another.
    std::string failure;
    const std::string name = RenameToFreeName(aside.file.string(), aside.name, failure);
    if (!name.empty())
        return "was set aside " + aside.how + LoggedName(name) + aside.then;
    aside.failure = failure;
    m_asides.push_back(std::move(aside));
    return "cannot be set aside (" + failure + "), and stays untouched until it can be";
}

std::string CPrintJournal::AsideFailure(const CAside& aside) const
{
    // Said after "The print journal <file> cannot be written: ".
    return (aside.file == m_file ? std::string("it")
                                 : "the file of waiting printouts " + LoggedName(aside.file.string())) +
           " must first be set aside, which fails (" + aside.failure + ")";
}

bool CPrintJournal::SetAsideWaiting(std::string& failure)
{
    while (!m_asides.empty())
    {
        CAside& aside = m_asides.front();
        const std::string name = RenameToFreeName(aside.file.string(), aside.name, aside.failure);
        if (name.empty())
        {
            failure = AsideFailure(aside);
            return false;
        }
        m_log.Message(aside.what + " was set aside " + aside.how + LoggedName(name) + aside.then);
        m_asides.erase(m_asides.begin());
    }
    return true;
}

void CPrintJournal::RemoveOlderFile()
{
    if (m_olderFile.empty())
        return;
    // Only once its printouts are safe in the journal; left, they would print again at the next start.
    std::error_code error;
    std::string failure;
    if (!std::filesystem::remove(m_olderFile, error) && error)
        failure = error.message();
    else if (!SyncFolder(m_olderFile.parent_path().string(), failure))
        failure = "its folder cannot be synced: " + failure;
    if (!failure.empty())
        m_log.Error("The file of waiting printouts " + LoggedName(m_olderFile.string()) +
                    " cannot be removed (" + failure +
                    "): the print journal holds its printouts, which print again at the next start should it "
                    "stay");
    m_olderFile.clear();
}

std::vector<CPrintJournal::CEntry> CPrintJournal::Open(const std::filesystem::path& olderFile)
{
    std::vector<CEntry> entries;
    std::string unreadable;
    PrintJournalFormat::CContents contents = ReadJournalFile(m_file, unreadable);
    const std::string journal = "The print journal " + LoggedName(m_file.string());
    Critical commitLock(&m_commitMutex);
    if (!unreadable.empty())
    {
        // Read as empty, it would be written over with nothing: it is kept whole for a look.
        m_log.Error(journal + " cannot be read (" + unreadable + "): none of its printouts prints; it " +
                    SetAside({m_file, m_file.string() + ".unreadable", "whole as ", "", journal}));
    }
    else if (contents.newerVersion)
    {
        // Kept whole: the version that wrote it prints it once it runs again.
        m_log.Error(journal +
                    " was written by a newer version of the program: this version prints none of its "
                    "printouts; it " +
                    SetAside({m_file, m_file.string() + ".newer", "whole as ",
                              ", for the newer version to read as " + LoggedName(m_file.filename().string()),
                              journal}));
    }
    else if (!contents.damage.empty())
    {
        // Never fatal: what the damage did not touch prints, and the file stays for a look.
        m_log.Error(journal + " is damaged (" + contents.damage + "); it " +
                    SetAside({m_file, DamagedFile(m_file).string(), "as ", "", journal}) + ", and the " +
                    Counted(int(contents.live.size()), "printout", "printouts") + " it still held " +
                    (contents.live.size() == 1 ? "is kept until it prints" : "are kept until they print"));
    }
    else if (!contents.live.empty())
    {
        // What becomes of them the print queue tells once it knows: they print, or wait for the
        // printer, its choice or the journal.
        m_log.Message(Counted(int(contents.live.size()), "printout was", "printouts were") +
                      " not printed when the program ended: the print journal keeps " +
                      (contents.live.size() == 1 ? "it" : "them") + " until " +
                      (contents.live.size() == 1 ? "it prints" : "they print"));
    }
    for (auto& [id, live] : contents.live)
        entries.push_back({id, std::move(live.printout)});
    // A damaged file set aside is no longer where the next start looks: its printouts need no marks.
    // Only the journal's own file can wait in m_asides here.
    const bool readFileStays = contents.damage.empty() || !m_asides.empty();
    bool slotless = false;
    {
        // Where the file read holds their done slots: used only should that file stay in use, since
        // a file written anew places them itself.
        Critical lock(&m_mutex);
        m_nextId = contents.lastId + 1;
        for (auto& [id, live] : contents.live)
        {
            m_liveBytes += live.entry.size();
            const bool slot = readFileStays && live.slotAt != std::string_view::npos;
            slotless = slotless || !slot;
            m_live.emplace(id, CLive{std::make_shared<const std::string>(std::move(live.entry)),
                                     slot ? live.slotAt : NoSlot});
        }
    }
    CWaitingPrintouts older;
    if (!olderFile.empty())
    {
        older = ReadWaitingPrintoutsFile(olderFile);
        if (!older.damage.empty())
        {
            const std::string what = "The file of waiting printouts " + LoggedName(olderFile.string());
            m_log.Error(what + " is damaged (" + older.damage + "); it " +
                        SetAside({olderFile, DamagedFile(olderFile).string(), "as ", "", what}) +
                        " and nothing of it is printed");
        }
        else if (!older.printouts.empty())
        {
            m_log.Message(
                Counted(int(older.printouts.size()), "printout", "printouts") +
                " that waited for the printer when the program ended " +
                (older.printouts.size() == 1 ? "is kept until it prints" : "are kept until they print"));
            m_olderFile = olderFile;
        }
    }
    for (CPrintout& printout : older.printouts)
    {
        const std::uint64_t id = Append(printout);
        entries.push_back({id, std::move(printout)});
    }
    std::string failure;
    int writeError = 0;
    // Nothing is written until what could not be set aside is: the file read stays as it is.
    if (m_asides.empty() && Rewrite(failure, writeError))
    {
        RemoveOlderFile();
        return entries;
    }
    Critical fileLock(&m_fileMutex);
    m_rewriteDue = true;
    Failed(m_asides.empty() ? failure : AsideFailure(m_asides.front()), writeError);
    if (!readFileStays || contents.live.empty())
        return entries;
    // A full disk or a read-only folder at start: what prints meanwhile is marked done in the file
    // read, in its slots, until it can be written anew; nothing else is written there. Where that
    // file cannot be opened, or holds entries without slots, their marks would be lost, and the next
    // start would print them again: none prints until the journal is written anew.
    std::string ignored;
    m_out.Open(m_file.string(), false, ignored);
    if (!m_out.IsOpen() || slotless)
        m_marksRefused = true;
    // A file read whole that only could not be opened (a read-only folder) is opened again by the
    // commits that fail to write it anew: once it opens, marks go into its slots, as on a full disk.
    m_reopenForMarks = !m_out.IsOpen() && !slotless && m_asides.empty();
    return entries;
}

void CPrintJournal::StartCommitting()
{
    if (m_thread)
        return;
    m_thread = BeginOwnedThread(&CPrintJournal::Run, this);
    if (!m_thread)
        m_log.Error("The print journal " + LoggedName(m_file.string()) +
                    " has no thread of its own: it is synced only when it closes");
}

UINT CPrintJournal::Run(LPVOID param)
{
    auto* journal = static_cast<CPrintJournal*>(param);
    DWORD lookedAt = GetTickCount();
    for (;;)
    {
        // A journal that fails is written anew from memory as soon as the disk takes it again.
        const bool appended = journal->m_appended.Wait(
                                  journal->m_failing ? RetryInterval : PlaceCheckInterval) == WAIT_OBJECT_0;
        // Appends that follow within the interval go with this one.
        if (journal->m_stop.Wait(CommitInterval) == WAIT_OBJECT_0)
            break;
        bool commit = appended || journal->m_failing;
        // Here, not on the appends' path: they take no look of their own.
        if (GetTickCount() - lookedAt >= PlaceCheckInterval)
        {
            lookedAt = GetTickCount();
            commit = journal->LookAtItsPlace() || commit;
        }
        if (commit)
            journal->Commit();
    }
    return 0;
}

namespace
{
// "no printout waiting", "the printout that waits", "the 3 printouts that wait".
std::string WaitingPrintouts(std::size_t count)
{
    if (count == 0)
        return "no printout waiting";
    return count == 1 ? "the printout that waits" : "the " + ToString(count) + " printouts that wait";
}
} // namespace

bool CPrintJournal::LookAtItsPlace()
{
    // The lock first: the journal goes back only into a folder this process holds.
    const std::string refused = m_keepPlace ? m_keepPlace() : std::string();
    // The file in use is replaced only under this lock.
    Critical commitLock(&m_commitMutex);
    const bool moved = m_out.IsOpen() && !m_out.IsAt(m_file.string());
    // Written on into where it went, it would be where the next start does not look.
    if (moved && !m_displaced)
    {
        const std::string went = "The print journal " + LoggedName(m_file.string()) +
                                 " was moved, replaced or removed while the program ran: ";
        // Another copy holds its place: this one ends, and leaves what waits where it went.
        if (!refused.empty() && m_placeTakenElsewhere && m_placeTakenElsewhere())
        {
            const std::string where = m_out.Where();
            const std::size_t waiting = LiveCount();
            std::string kept = "no printout waits";
            if (waiting > 0 && !where.empty())
                kept = WaitingPrintouts(waiting) + (waiting == 1 ? " stays in " : " stay in ") +
                       LoggedName(where) + ", where the next start does not read " +
                       (waiting == 1 ? "it" : "them");
            else if (waiting > 0)
                kept = "no file holds " + WaitingPrintouts(waiting);
            m_log.Tell(eLogError,
                       went + "another copy holds its place, so this one ends without writing it there; " +
                           kept);
        }
        else
            m_log.Tell(eLogError, went + "it is written anew in its place with " +
                                      WaitingPrintouts(LiveCount()) +
                                      "; until it is, analyzers are answered not ready");
    }
    m_displaced = moved;
    m_placeRefused = refused;
    m_backUntold = m_backUntold || moved || !refused.empty();
    if (m_backUntold)
        m_putBack = false;
    // Where the end finds what it holds, should it not go back.
    if (moved)
        m_displacedTo = m_out.Where();
    if (!moved && refused.empty())
    {
        Critical fileLock(&m_fileMutex);
        // Told once the file in its place takes results again.
        if (m_backUntold && m_out.IsOpen() && !m_rewriteDue)
        {
            m_backUntold = false;
            m_putBack = true;
            m_log.Tell(eLogMessage, "The print journal " + LoggedName(m_file.string()) +
                                        " and the profile's lock are back in their place with " +
                                        WaitingPrintouts(LiveCount()) + ": analyzers are answered again");
        }
        return false;
    }
    Critical fileLock(&m_fileMutex);
    m_rewriteDue = true;
    return true;
}

std::uint64_t CPrintJournal::AddLive(const std::string& text)
{
    const std::uint64_t id = m_nextId++;
    auto entry = std::make_shared<const std::string>(PrintJournalFormat::AddEntryWithSlot(id, text));
    m_pending.Add(id, *entry);
    m_liveBytes += entry->size();
    m_live.emplace_hint(m_live.end(), id, CLive{std::move(entry), NoSlot});
    return id;
}

std::uint64_t CPrintJournal::Append(const CPrintout& printout)
{
    const std::string text = PrintoutText(printout);
    std::uint64_t id = 0;
    {
        Critical lock(&m_mutex);
        id = AddLive(text);
    }
    {
        // Written at once: a killed process loses nothing handed over; the next commit syncs it.
        Critical fileLock(&m_fileMutex);
        std::string failure;
        if (!WritePending(failure))
            Failed(failure, m_out.Error());
    }
    m_appended.SetEvent();
    return id;
}

std::vector<std::uint64_t> CPrintJournal::AppendWritten(const std::vector<CPrintout>& printouts)
{
    std::vector<std::string> texts;
    texts.reserve(printouts.size());
    for (const CPrintout& printout : printouts)
        texts.push_back(PrintoutText(printout));
    std::vector<std::uint64_t> ids;
    ids.reserve(texts.size());
    // Held until it is known whether they were written: no other write can take them along.
    Critical fileLock(&m_fileMutex);
    if (m_rewriteDue || !m_out.IsOpen())
    {
        m_refusedSinceWritten = true;
        return ids;
    }
    std::size_t fileBytes = 0;
    std::size_t entryBytes = 0;
    bool othersPending = false;
    {
        Critical lock(&m_mutex);
        fileBytes = m_fileBytes;
        othersPending = !m_pending.bytes.empty();
        for (const std::string& text : texts)
        {
            ids.push_back(AddLive(text));
            entryBytes += m_live.rbegin()->second.entry->size();
        }
    }
    std::string failure;
    if (WritePending(failure))
    {
        if (m_refusedSinceWritten.exchange(false))
            WrittenAgain();
        m_appended.SetEvent();
        return ids;
    }
    m_refusedSinceWritten = true;
    {
        Critical lock(&m_mutex);
        for (const std::uint64_t id : ids)
        {
            const auto live = m_live.find(id);
            m_liveBytes -= live->second.entry->size();
            m_live.erase(live);
        }
        // The write may have taken another thread's appends along, which the cut takes back.
        othersPending = othersPending || m_fileBytes - fileBytes != entryBytes;
        m_fileBytes = fileBytes;
    }
    ids.clear();
    // A whole entry left in the file would print at the next start, and again when the analyzer
    // sends its result once more.
    std::string cut;
    if (!m_out.TruncateTo(fileBytes, cut))
        m_log.Error("The print journal " + LoggedName(m_file.string()) +
                    " cannot be cut back after a failed write (" + cut +
                    "): a result refused now may print twice should the program end before the journal is "
                    "written anew");
    else if (!othersPending)
        // The file is as it was: done marks go on into it, and the next result tries again.
        m_rewriteDue = false;
    Failed(failure, m_out.Error());
    // The thread writes the file anew once the disk takes it.
    m_appended.SetEvent();
    return ids;
}

void CPrintJournal::MarkDone(std::uint64_t id)
{
    const std::string mark = DoneEntry(id);
    Critical fileLock(&m_fileMutex);
    std::uint64_t slotAt = NoSlot;
    {
        Critical lock(&m_mutex);
        const auto live = m_live.find(id);
        if (live == m_live.end())
            return;
        if (m_out.IsOpen())
            slotAt = live->second.slotAt;
        m_liveBytes -= live->second.entry->size();
        m_live.erase(live);
        // An entry not in the file in use has no slot there: its mark is appended, as any write.
        if (slotAt == NoSlot)
        {
            m_pending.bytes += mark;
        }
        else
        {
            m_unsynced = true;
            // The new file of a rewrite under way learns of it as an appended mark.
            if (m_rewriting)
                m_meanwhile.bytes += mark;
        }
    }
    std::string failure;
    if (slotAt == NoSlot ? !WritePending(failure) : !m_out.WriteAt(slotAt, mark, failure))
    {
        // What part of it reached the file is unknown: the next commit writes the file anew, and
        // nothing more prints until then.
        m_rewriteDue = true;
        m_marksRefused = true;
        Failed(failure, m_out.Error());
    }
    m_appended.SetEvent();
}

CPrintJournal::CWrites CPrintJournal::TakePending(std::uint64_t& at)
{
    CWrites pending;
    at = m_fileBytes;
    // The next commit writes the file anew, with this.
    if (m_rewriteDue || !m_out.IsOpen())
        return pending;
    std::swap(pending, m_pending);
    m_unsynced = m_unsynced || !pending.bytes.empty();
    m_fileBytes += pending.bytes.size();
    return pending;
}

void CPrintJournal::Placed(const CWrites& writes, std::uint64_t at)
{
    for (const auto& [id, slot] : writes.slots)
    {
        const auto live = m_live.find(id);
        if (live != m_live.end())
            live->second.slotAt = at + slot;
    }
}

bool CPrintJournal::WritePending(std::string& failure)
{
    CWrites pending;
    std::uint64_t at = 0;
    {
        Critical lock(&m_mutex);
        pending = TakePending(at);
    }
    const bool written = Write(pending.bytes, failure);
    // A rewrite under way takes it into the new file as well; a write that failed goes into neither,
    // and the rewrite is done again from what lives.
    Critical lock(&m_mutex);
    if (written)
        Placed(pending, at);
    if (m_rewriting && written)
        m_meanwhile.Add(pending);
    else if (m_rewriting)
        m_failedMeanwhile = true;
    return written;
}

bool CPrintJournal::Write(const std::string& bytes, std::string& failure)
{
    if (bytes.empty() || m_out.Append(bytes, failure))
        return true;
    // What part of it reached the file is unknown: the next commit writes the file anew.
    m_rewriteDue = true;
    return false;
}

bool CPrintJournal::Commit()
{
    // One commit at a time: the file is replaced, closed and reopened only here.
    Critical commitLock(&m_commitMutex);
    std::string failure;
    int writeError = 0;
    bool committed = false;
    bool unsynced = false;
    bool rewrite = false;
    // A file that could not be set aside is never written over: no rewrite until it is.
    if (!SetAsideWaiting(failure))
    {
        Critical fileLock(&m_fileMutex);
        Failed(failure);
        ++m_commits;
        return false;
    }
    // Nor is a folder that another copy may hold.
    if (!m_placeRefused.empty())
    {
        Critical fileLock(&m_fileMutex);
        m_rewriteDue = true;
        Failed("it is put back in its place only once this copy holds its profile's lock there: " +
               m_placeRefused);
        ++m_commits;
        return false;
    }
    {
        Critical fileLock(&m_fileMutex);
        rewrite = m_rewriteDue || !m_out.IsOpen();
        if (!rewrite)
        {
            Critical lock(&m_mutex);
            const std::size_t bytes = m_fileBytes + m_pending.bytes.size();
            // After a refused append, what is done makes room, should a new file of what lives fit.
            rewrite = (bytes > CompactBytes && bytes > 2 * m_liveBytes) ||
                      (m_refusedSinceWritten && bytes > Heading.size() + m_liveBytes);
        }
        if (!rewrite && WritePending(failure))
        {
            committed = true;
            Critical lock(&m_mutex);
            std::swap(unsynced, m_unsynced);
        }
        else if (!rewrite)
            writeError = m_out.Error();
    }
    if (rewrite)
        committed = Rewrite(failure, writeError);
    if (committed && rewrite)
        RemoveOlderFile();
    // The sync holds up no append: they go on writing to the same file meanwhile.
    if (committed && unsynced && !m_out.Sync(failure))
    {
        committed = false;
        writeError = m_out.Error();
    }
    Critical fileLock(&m_fileMutex);
    if (!committed)
    {
        // A rewrite that failed leaves the old file as it was.
        if (!rewrite)
            m_rewriteDue = true;
        Failed(failure, writeError);
        std::string ignored;
        if (m_reopenForMarks && m_out.Open(m_file.string(), false, ignored))
        {
            m_reopenForMarks = false;
            m_marksRefused = false;
        }
    }
    else if (!m_writesRefused || !m_rewriteDue)
    {
        // A rewrite fits what lives, which need not mean that a new entry fits: after a refused one
        // the run goes on in the log until one was written.
        if (!m_refusedSinceWritten)
            WrittenAgain();
        m_failing = false;
        // Written anew and synced, with no write refused since: marks reach the file again. Told
        // after the failure has gone, so that no one reads marks taken while it still stands.
        m_writesRefused = false;
    }
    // Once IsFailing tells what it found.
    ++m_commits;
    return committed;
}

void CPrintJournal::WrittenAgain()
{
    if (m_failureLog.IsFailing())
        m_failureLog.EndedWithLine("The print journal " + LoggedName(m_file.string()) + " is written again");
}

bool CPrintJournal::Rewrite(std::string& failure, int& writeError)
{
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const std::string>>> live;
    std::size_t liveBytes = 0;
    {
        Critical fileLock(&m_fileMutex);
        CWrites pending;
        std::uint64_t at = 0;
        {
            // What is pending is in what lives, or done with it; what comes later is kept aside.
            Critical lock(&m_mutex);
            live.reserve(m_live.size());
            for (const auto& [id, entry] : m_live)
                live.emplace_back(id, entry.entry);
            liveBytes = m_liveBytes;
            pending = TakePending(at);
            m_pending.Clear();
            m_rewriting = true;
            m_failedMeanwhile = false;
            m_meanwhile.Clear();
        }
        // The old file stays whole, and in use, until the new one takes its place.
        std::string ignored;
        if (Write(pending.bytes, ignored))
        {
            Critical lock(&m_mutex);
            Placed(pending, at);
        }
        else
            writeError = m_out.Error();
    }
    CWrites text;
    text.bytes = Heading;
    text.bytes.reserve(Heading.size() + liveBytes);
    for (const auto& [id, entry] : live)
        text.Add(id, *entry);
    live.clear();
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    const std::filesystem::path partial = m_file.string() + ".new";
    CAppendFile out;
    bool written = OpenRewriteFile(out, partial.string(), m_log, failure) &&
                   out.Append(text.bytes, failure) && out.Sync(failure);
    // Where the done slots stand in the new file.
    std::vector<std::pair<std::uint64_t, std::size_t>> slots = std::move(text.slots);
    std::size_t bytes = text.bytes.size();
    text.bytes = std::string();
    const auto follow = [&](const CWrites& writes)
    {
        for (const auto& [id, at] : writes.slots)
            slots.emplace_back(id, bytes + at);
        bytes += writes.bytes.size();
    };
    // What was appended and marked done meanwhile follows, most of it before the lock is taken.
    CWrites meanwhile;
    {
        Critical lock(&m_mutex);
        std::swap(meanwhile, m_meanwhile);
    }
    written = written && out.Append(meanwhile.bytes, failure) && out.Sync(failure);
    follow(meanwhile);
    if (written)
        Rewriting();
    // Freeing the old file takes the file system tens of milliseconds when it is big: that happens
    // as this lets go of it, after the lock.
    CAppendFile old;
    std::string ignored;
    if (written && std::filesystem::exists(m_file, error))
        old.Open(m_file.string(), false, ignored);
    bool replaced = false;
    {
        Critical fileLock(&m_fileMutex);
        {
            Critical lock(&m_mutex);
            m_rewriting = false;
            meanwhile.Clear();
            std::swap(meanwhile, m_meanwhile);
        }
        // What a failed write held is in neither file: the old one stays, to be written anew.
        if (m_failedMeanwhile && written)
        {
            written = false;
            failure = "a write failed while it was written anew";
        }
        // The next commit syncs this.
        written = written && out.Append(meanwhile.bytes, failure);
        follow(meanwhile);
        if (out.Error() != 0)
            writeError = out.Error();
        out.Close();
        if (written)
        {
            std::filesystem::rename(partial, m_file, error);
            if (error)
                failure = error.message();
            replaced = !error;
        }
        if (replaced)
        {
            m_displaced = false;
            m_out.Close();
            written = m_out.Open(m_file.string(), false, failure);
            m_rewriteDue = !written;
            // The new file holds what lives, with a slot for each mark, or it cannot be marked in.
            m_marksRefused = !written;
            {
                Critical lock(&m_mutex);
                m_fileBytes = bytes;
                m_unsynced = !meanwhile.bytes.empty();
                // Both in the order of their ids: one walk, short under the locks.
                auto slot = slots.begin();
                for (auto& [id, entry] : m_live)
                {
                    while (slot != slots.end() && slot->first < id)
                        ++slot;
                    entry.slotAt = slot != slots.end() && slot->first == id ? slot->second : NoSlot;
                }
            }
            // What was pending while the old file was not written to.
            if (written && !WritePending(failure))
            {
                written = false;
                writeError = m_out.Error();
            }
        }
    }
    old.Close();
    if (!replaced)
    {
        std::filesystem::remove(partial, error);
        return false;
    }
    if (written && !SyncFolder(m_file.parent_path().string(), failure))
    {
        Critical fileLock(&m_fileMutex);
        m_rewriteDue = true;
        written = false;
    }
    return written;
}

void CPrintJournal::Failed(const std::string& failure, int writeError)
{
    m_failureLog.Failed(failure + (m_failureLog.IsFailing()
                                       ? ""
                                       : "; analyzers are answered not ready while results "
                                         "are printed, and a certificate handed over "
                                         "meanwhile is lost if the program ends before it "
                                         "prints"));
    {
        Critical lock(&m_failureMutex);
        m_failure = failure;
        m_failing = true;
    }
    // A full disk still takes marks in their slots; a disk that refuses writes otherwise may take
    // none, and what such a write left in the file is not known: only a file written anew takes
    // marks again. Told after the failure, so that what is held for it is held with its reason.
    if (writeError != 0 && !IsFullDiskError(writeError))
    {
        m_rewriteDue = true;
        m_writesRefused = true;
    }
}

std::string CPrintJournal::GetFailure() const
{
    Critical lock(&m_failureMutex);
    return m_failing ? m_failure : std::string();
}

void CPrintJournal::Close()
{
    if (m_thread)
    {
        m_stop.SetEvent();
        m_appended.SetEvent();
        WaitForSingleObject(m_thread->m_hThread, INFINITE);
        m_thread.reset();
    }
    // Once: what the program's end told of the journal stays true.
    if (m_closed.exchange(true))
        return;
    // The end's line names a file that holds what it counts: one moved away is put back first.
    if (m_out.IsOpen())
        LookAtItsPlace();
    if (m_out.IsOpen() || m_rewriteDue)
        m_closedWhole = Commit();
    Critical commitLock(&m_commitMutex);
    Critical fileLock(&m_fileMutex);
    m_out.Close();
}

std::vector<std::uint64_t> CPrintJournal::KeptForTheNextStart()
{
    std::vector<std::uint64_t> ids;
    if (m_closedWhole)
    {
        Critical lock(&m_mutex);
        ids.reserve(m_live.size());
        for (const auto& [id, live] : m_live)
            ids.push_back(id);
        return ids;
    }
    // What reached the file is not known in full: it is read as the next start reads it. Nothing at
    // its path is this run's where it did not go back: what is there is another copy's, or nothing.
    const std::filesystem::path file = KeptIn();
    if (file.empty())
        return ids;
    for (const CEntry& entry : ReadPrintJournal(file).entries)
        ids.push_back(entry.id);
    return ids;
}

std::filesystem::path CPrintJournal::KeptIn()
{
    Critical commitLock(&m_commitMutex);
    return m_closedWhole || !m_displaced ? m_file : m_displacedTo;
}

std::size_t CPrintJournal::LiveCount()
{
    Critical lock(&m_mutex);
    return m_live.size();
}

std::size_t CPrintJournal::FileBytes()
{
    Critical lock(&m_mutex);
    return m_fileBytes;
}
