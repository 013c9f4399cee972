#pragma once
// One running copy per folder: a lock that the system lets go of when the process that holds it
// ends in any way, a kill included, so that no lock outlives its holder and none can keep the
// program from starting. It needs no write: a folder that takes none (read-only, full) is locked as
// well as any other. The holder's process id is written into the lock file where it can be; the
// copy that is refused learns it from the system's table of locks.
// The files go with their folder, should it be moved or replaced: so a name in the system's abstract
// socket namespace, made from the user and the folder's path, guards that path as well for as long as
// the holder runs, whatever becomes of the folder.
#include <filesystem>
#include <mutex>
#include <string>

class CInstanceLock
{
public:
    enum EResult
    {
        Taken,
        // Another process holds it; GetHolder says which.
        HeldElsewhere,
        // Neither the file nor its folder can be opened or locked; GetError says why.
        Failed,
    };

    CInstanceLock() = default;
    // Lets the lock go.
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the guard on the user and the path of `file`'s folder, then the lock on `file` and on its
    // folder, for as long as this object or the process lives. The guard refuses another holder of
    // the same path whatever became of the folder; where it cannot be taken GetGuardFailure says why
    // and the lock files alone decide. A copy refused holds nothing; one that Failed keeps the guard.
    // The file is made with its folder when missing; where it cannot be made or written it is
    // locked as it is, opened to read, and where it is not there at all only the folder is locked.
    // Either held by another open, in this process or another, refuses it; so copies that found the
    // folder in different states (writable, read-only) still find each other. Taken again while
    // held, it stays taken. Programs this process starts do not hold it; a child forked without a
    // new program shares it until it ends. Something else in the file's place (a FIFO, a device, a
    // socket, a folder) is left as it is, and only the folder is locked.
    EResult Take(const std::filesystem::path& file);
    // Lets everything go, the guard included.
    void Release();
    // Takes and closes the refused copies that queued on the guard, without waiting: a holder that
    // does so every second or so keeps its queue free, so that each refused copy learns its id. At
    // most what the queue holds (GuardBacklog + 1), so that copies that keep coming never hold the
    // caller; how many it took. Safe beside the other calls on another thread.
    int TakeQueuedCopies();

    // Refused copies queue on the holder until it takes them; past this many (and one, as the system
    // counts) a refused copy no longer learns the holder's id, and is refused all the same.
    static constexpr int GuardBacklog = 128;

    // Whether what it holds is what stands at `file` and at its folder now: false once either was
    // moved, replaced or removed, when the lock guards that place no more.
    bool InPlace(const std::filesystem::path& file) const;
    // Takes it again on what stands at `file` and its folder now, made where missing, as Take does;
    // what is still in place stays held, and what was moved is let go once its new place is held.
    // HeldElsewhere where another open took the new place first; Failed where neither can be taken.
    // The guard stays as it is: it was never in the folder.
    EResult TakeAgain(const std::filesystem::path& file);

    // Why the guard on the folder's path is not held (the system refused the name, a process of
    // another user holds it, or what holds it does not answer and cannot be told to be this user's);
    // empty while it is held.
    const std::string& GetGuardFailure() const { return m_guardFailure; }

    // Why the lock file was left as it is while the folder alone is locked ("it is no regular file
    // but a FIFO"); empty when it was not.
    const std::string& GetFileRefusal() const { return m_fileRefusal; }

    // The process holding the lock after HeldElsewhere; 0 when that could not be told.
    long GetHolder() const { return m_holder; }
    const std::string& GetError() const { return m_error; }

private:
    // Takes the guard unless it is held: false where another copy of this user holds it.
    bool TakeGuard(const std::filesystem::path& folder);

    // Written under m_guardMutex, which TakeQueuedCopies holds: it may run on another thread.
    int m_guard = -1;
    std::mutex m_guardMutex;
    std::string m_guardFailure;
    int m_file = -1;
    int m_folder = -1;
    long m_holder = 0;
    std::string m_error;
    std::string m_fileRefusal;
};
