#pragma once
// Whether this process holds its profile: one copy per profile, known by a lock beside the log
// (platform/InstanceLock.h). A copy that can lock neither the file nor its folder cannot tell, runs,
// and asks again until it can; the print journal waits for the answer.
#include "platform/InstanceLock.h"
#include "platform/Sync.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

class CProfileHold
{
public:
    enum class eState
    {
        Held,
        Unknown,
        HeldElsewhere,
    };

    // `end` ends the program from any thread, when a copy that could not tell finds another holding
    // the profile.
    explicit CProfileHold(std::function<void()> end) : m_end(std::move(end)) {}

    // At start, before the program has its log: takes the lock on `lockFile`. HeldElsewhere and
    // Unknown are said on standard output and in the log.
    eState Take(const std::filesystem::path& lockFile);
    // Any thread: whether this copy holds its profile. While it cannot tell, each call tries again,
    // and the change is said: held, or held by another copy, which ends this one.
    bool Holds();
    eState State() const { return m_state.load(); }
    // Any thread, at most every second or so (the print journal's thread): while this copy holds
    // its profile, takes the lock again where its file or folder was moved, replaced or removed, so
    // that a copy started there is refused; said once. Empty while it holds the lock in its place;
    // else why it does not (after "cannot be written: "), and the journal is not put back meanwhile.
    // Where another copy took the new place first, this one ends as a copy that finds its profile
    // held elsewhere does (said, and `end` called), and the answer stays so. The log file is opened
    // anew where it belongs first, should it have gone with the folder (ReopenLogFileWhereItBelongs).
    // Copies refused meanwhile are let go of (CInstanceLock::TakeQueuedCopies).
    std::string KeepInPlace();
    // The line that refuses a start, or ends a late one, naming the copy that holds the profile.
    std::string AlreadyRunsText() const;

private:
    // Once in the program's life: the guard on the state folder's path could not be taken.
    void TellGuardFailure(bool atStart);
    // The answer of KeepInPlace where another copy holds the lock file's place.
    std::string OtherCopyHoldsText() const;

    const std::function<void()> m_end;
    std::filesystem::path m_lockFile;
    // Held for the life of the process; taken again under m_mutex while the state is Unknown. The
    // copies queued on its guard are taken without m_mutex.
    CInstanceLock m_lock;
    CMutex m_mutex;
    // The lock was found away from its place, and told so; under m_mutex.
    bool m_displaced = false;
    // Under m_mutex.
    bool m_guardFailureTold = false;
    std::atomic<eState> m_state{eState::Held};
};
