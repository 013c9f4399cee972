#pragma once
// The print queue's promise kept on disk: every printout handed over is appended to a journal beside
// the log, and marked done once the print system has taken its job; at start what is not marked
// done prints again. Each append and done mark is written to the file at once, one write each, so a
// killed process loses nothing; an entry is written with the room its done mark takes, which the
// mark later overwrites in place, so a full disk never refuses a done mark (a disk turned read-only or
// failing may refuse every one: nothing prints then until the file is written anew); syncs are grouped: a
// thread of the journal's own syncs at most CommitInterval after an append, whatever the print thread is
// doing, so a power cut a second after a hand-over loses nothing either. A job the print system took prints
// again only after a kill in the moment between its taking and the write of its done mark. The file is
// rewritten with what lives once it holds mostly done entries, without holding up appends and done marks:
// they go on into the old file meanwhile and follow into the new one as it takes the old one's place.
#include "foundation/Log.h"
#include "foundation/RepeatedFailureLog.h"
#include "platform/Files.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "print/Printout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CPrintJournal
{
public:
    static constexpr DWORD CommitInterval = 200;
    // While the file cannot be written, the thread writes it anew from what lives this often,
    // without waiting for the next append.
    static constexpr DWORD RetryInterval = 1000;
    // Rewritten when it holds more than this and more than twice what lives.
    static constexpr std::size_t CompactBytes = std::size_t(1) << 20;
    // The thread looks this often whether the file at the journal's path is still the one it
    // writes: its folder may be moved, replaced or removed while the program runs.
    static constexpr DWORD PlaceCheckInterval = 1000;

    explicit CPrintJournal(std::filesystem::path file);
    ~CPrintJournal();
    CPrintJournal(const CPrintJournal&) = delete;
    CPrintJournal& operator=(const CPrintJournal&) = delete;

    struct CEntry
    {
        std::uint64_t id = 0;
        CPrintout printout;
    };

    // Reads what is not done, oldest first, and writes it to a new journal, synced. A damaged journal
    // is set aside (logged) and every entry the damage did not touch is kept; an end cut short by a
    // power cut is no damage (print/JournalFormat.h). The printouts of an older version's file of waiting
    // printouts are taken once, behind them, and that file is removed once the journal holds them. A
    // file that cannot be set aside stays untouched: the journal is not written, and refuses results,
    // until a commit sets it aside. Before anything else.
    std::vector<CEntry> Open(const std::filesystem::path& olderFile = {});
    // Starts the thread that commits the appends; tests call Commit themselves instead.
    void StartCommitting();
    // Any thread; written to the file before it returns. The id marks it done. One the file does not
    // take now lives in memory until the file can be written anew.
    std::uint64_t Append(const CPrintout& printout);
    // Any thread: for what an analyzer may forget once it is kept. The printouts are kept only when
    // their entries reached the file in full, in one write, and their ids are returned in order;
    // otherwise none of them is kept, what the write left of them is cut off the file, and the ids
    // are empty.
    std::vector<std::uint64_t> AppendWritten(const std::vector<CPrintout>& printouts);
    // Any thread; written to the file before it returns, in the room its entry left for it.
    void MarkDone(std::uint64_t id);
    // Writes and syncs what was appended, and rewrites the file when it is due. False when the file
    // cannot be written (logged once).
    bool Commit();
    // Stops the thread and commits, once; nothing is appended after it.
    void Close();
    // Before StartCommitting: what else its folder holds for this process, put back in its place by
    // each look (the profile's lock); it answers empty while that is in place, else why not, and the
    // journal is not put back meanwhile. `takenElsewhere`, where given, says after a refusal whether
    // another copy holds that place, so that this one ends instead of putting the journal back.
    void SetPlaceKeeper(std::function<std::string()> keep, std::function<bool()> takenElsewhere = {})
    {
        m_keepPlace = std::move(keep);
        m_placeTakenElsewhere = std::move(takenElsewhere);
    }
    // Whether the file at its path is still the one written: where it was moved, replaced or removed
    // (told once), results are refused from now on and the next commit writes it anew in its place
    // from what lives; true then, and while the place keeper refuses. The first look that finds it
    // written in its place again, the place keeper refusing nothing, tells so once. The thread looks
    // every PlaceCheckInterval and before the last commit; tests call it themselves.
    bool LookAtItsPlace();
    // Whether the file, found displaced in this run, was told back in its place with the place
    // keeper's lock and is there still: Home says it was put back only then. Any thread.
    bool IsPutBack() const { return m_putBack; }

    const std::filesystem::path& File() const { return m_file; }
    // Entries not marked done; and the file's size as written.
    std::size_t LiveCount();
    std::size_t FileBytes();
    // Whether the last write or commit failed: what is handed over lives in memory only. Any thread,
    // without waiting for a write.
    bool IsFailing() const { return m_failing; }
    // Why the last write or commit failed, while IsFailing. Any thread.
    std::string GetFailure() const;
    // Whether the last append that had to be written was refused: written anew, the file may hold
    // what lives and still have no room for a new entry. Any thread.
    bool HasRefused() const { return m_refusedSinceWritten; }
    // Whether a done mark written now reaches the file the next start reads: false from a mark the
    // file did not take, or a start whose file read cannot be marked in (it cannot be opened to
    // write, or holds entries without slots), until the journal is written anew, or the file read
    // opens to write (tried by every commit that cannot write it anew); and false from any write or
    // sync the file refuses otherwise than for a full disk (a read-only file system, an I/O error),
    // until the journal is written anew. A full disk never makes it false: marks are written in
    // their slots. Printed while it is false, a printout would print again at the next start. Any
    // thread, without waiting.
    bool TakesDoneMarks() const { return !m_marksRefused && !m_writesRefused; }
    // Once closed: the ids of what the file holds undone, which the next start prints, in order. When
    // the last commit wrote everything, that is what lives, and the file is not read again.
    std::vector<std::uint64_t> KeptForTheNextStart();
    // Once closed: the file that holds them. File(), or where it went when it was not put back in its
    // place; empty where it stands nowhere.
    std::filesystem::path KeptIn();
    // How many commits have ended, the thread's and the callers', whatever they found; counted one
    // at a time, under the commit's lock. Any thread: tests wait on it.
    std::size_t CommitCount() const { return m_commits; }

protected:
    // A rewrite's new file is written and synced, and no lock is held: tests hold it here.
    virtual void Rewriting() {}

private:
    static UINT Run(LPVOID param);
    // Bytes for the file, and where in them the done slots of their entries stand.
    struct CWrites
    {
        std::string bytes;
        std::vector<std::pair<std::uint64_t, std::size_t>> slots;
        // An entry that ends with its done slot.
        void Add(std::uint64_t id, const std::string& entry);
        void Add(const CWrites& writes);
        void Clear();
    };
    struct CLive
    {
        // The entry with its done slot, as written; shared with a rewrite, which writes it with no
        // lock held.
        std::shared_ptr<const std::string> entry;
        // Where its done slot stands in the file in use; NoSlot while it is not known to be there.
        std::uint64_t slotAt;
    };
    static constexpr std::uint64_t NoSlot = ~std::uint64_t(0);

    // With m_mutex held: a new entry of what lives, pending for the file; its id.
    std::uint64_t AddLive(const std::string& text);
    // With m_fileMutex held: the pending appends to the file, without sync.
    bool WritePending(std::string& failure);
    // With m_fileMutex and m_mutex held: what WritePending writes, taken from what is pending, and
    // the offset it is written at; nothing while the file is not written to.
    CWrites TakePending(std::uint64_t& at);
    // With m_mutex held: `writes` are in the file in use from offset `at` on.
    void Placed(const CWrites& writes, std::uint64_t at);
    // With m_fileMutex held: to the file, without sync.
    bool Write(const std::string& bytes, std::string& failure);
    // With m_commitMutex held: a new file of what lives, synced, in place of the old one; it takes
    // m_fileMutex only for a moment at its start and its end. When it fails, the old file stays;
    // `writeError` then holds the errno of a write or sync that failed on the way, if any did.
    bool Rewrite(std::string& failure, int& writeError);
    // A file read at start, to be set aside under the first free of `name`, `name`.2, ...
    struct CAside
    {
        std::filesystem::path file;
        std::string name;
        // The log's words around the name taken.
        std::string how;
        std::string then;
        // The log's words for the file.
        std::string what;
        // Why it could not be set aside last.
        std::string failure = {};
    };
    // The log's words for a journal not written for it.
    std::string AsideFailure(const CAside& aside) const;
    // With m_commitMutex held: sets the file aside, or keeps it in m_asides for the next commit; the
    // log's words for which, after "it ".
    std::string SetAside(CAside aside);
    // With m_commitMutex held: sets aside what could not be set aside before, logged; false, with
    // what failed, while a file still cannot be.
    bool SetAsideWaiting(std::string& failure);
    // With m_commitMutex held, once the journal was written anew: the older file whose printouts it
    // now holds goes.
    void RemoveOlderFile();
    // With m_fileMutex held; `writeError` is the errno of the write or sync that failed, 0 where
    // something else did.
    void Failed(const std::string& failure, int writeError = 0);
    // With m_fileMutex held: ends the run of failures in the log.
    void WrittenAgain();

    CLogClient m_log;
    const std::filesystem::path m_file;
    // One run while it fails: its start, a count of the tries again at most once a minute, its end.
    CRepeatedFailureLog m_failureLog;

    // Taken before m_fileMutex: the file is replaced, closed and opened under it.
    CMutex m_commitMutex;
    // Files that could not be set aside: while there are any, the journal's file is not written
    // (m_out stays closed, so results are refused) and the older file is not removed. Under
    // m_commitMutex.
    std::vector<CAside> m_asides;
    // An older file of waiting printouts whose printouts are in the journal once it is written anew.
    // Under m_commitMutex.
    std::filesystem::path m_olderFile;
    // Taken before m_mutex: writes to the file, and whether it needs a rewrite before the next.
    CMutex m_fileMutex;
    CAppendFile m_out;
    bool m_rewriteDue = false;
    // An append was refused, and none has been written since; written under m_fileMutex.
    std::atomic<bool> m_refusedSinceWritten{false};
    // A write failed while a rewrite ran: what it held is in neither file, so that rewrite fails and
    // the next one writes what lives.
    bool m_failedMeanwhile = false;
    // Written under m_fileMutex.
    std::atomic<bool> m_failing{false};
    // A done mark may not reach the file: TakesDoneMarks. Written under m_fileMutex.
    std::atomic<bool> m_marksRefused{false};
    // A write or sync failed otherwise than for a full disk: the file may take no mark at all, and
    // is written anew before one counts again (TakesDoneMarks). Written under m_fileMutex.
    std::atomic<bool> m_writesRefused{false};
    // The file read at start could not be opened to mark in, and is tried again. Under m_fileMutex.
    bool m_reopenForMarks = false;
    // Close's commit wrote everything: the file holds exactly what lives.
    bool m_closedWhole = false;
    std::function<std::string()> m_keepPlace;
    std::function<bool()> m_placeTakenElsewhere;
    // Under m_commitMutex: the file in use is no longer at its path, which was told; and why the
    // place keeper refuses it to be put back there.
    bool m_displaced = false;
    std::string m_placeRefused;
    // Where the file in use stood at the last look that found it displaced; empty where nowhere.
    std::filesystem::path m_displacedTo;
    // A displacement was told, or the place keeper refused, and the place is not told back yet.
    bool m_backUntold = false;
    std::atomic<bool> m_putBack{false};
    mutable CMutex m_failureMutex;
    std::string m_failure;

    // What lives and what is not written yet.
    CMutex m_mutex;
    std::uint64_t m_nextId = 1;
    std::map<std::uint64_t, CLive> m_live;
    std::size_t m_liveBytes = 0;
    std::size_t m_fileBytes = 0;
    CWrites m_pending;
    bool m_unsynced = false;
    // While a rewrite runs: what was written to the old file since it took what lives.
    bool m_rewriting = false;
    CWrites m_meanwhile;

    std::atomic<std::size_t> m_commits{0};
    std::atomic<bool> m_closed{false};
    CEvent m_appended{FALSE, FALSE};
    CEvent m_stop{FALSE, TRUE};
    std::unique_ptr<CWinThread> m_thread;
};

// What a journal holds that is not done, oldest first, as a start reads it; tests look with it.
struct CPrintJournalContents
{
    std::vector<CPrintJournal::CEntry> entries;
    // Empty when whole, or only its end was cut short; else the entries and bytes dropped, and where.
    std::string damage;
};
CPrintJournalContents ReadPrintJournal(const std::filesystem::path& file);
