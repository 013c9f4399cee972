#include "app/ProfileHold.h"

#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/SafeVar.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <limits>

namespace
{
// One line on standard output and in the log, before the program has its log.
void SayAtStart(int type, const std::string& line)
{
    // Without a bound: only a running copy, which counts the file's size, starts a new file.
    CLogImplementation log(ProgramLogFile(), nullptr, std::numeric_limits<std::uintmax_t>::max());
    CLogClient("Scribent").Tell(type, line);
}

// Something else in the lock file's place is left there; the lock on its folder still keeps a
// second copy from starting, so the program runs.
std::string LockFileLeftText(const CInstanceLock& lock, const std::filesystem::path& file)
{
    return "the lock file " + LoggedName(Utf8ToCp1252(file.string())) + " is left as it is (" +
           lock.GetFileRefusal() +
           "): the lock on its folder alone keeps another copy from running for this profile.";
}
} // namespace

void CProfileHold::TellGuardFailure(bool atStart)
{
    const std::string& failure = m_lock.GetGuardFailure();
    if (failure.empty() || m_guardFailureTold)
        return;
    m_guardFailureTold = true;
    const std::string line = "Scribent cannot guard the path of its state folder " +
                             LoggedName(Utf8ToCp1252(m_lockFile.parent_path().string())) +
                             " against a second copy: " + Utf8ToCp1252(failure) +
                             "; it goes on with the lock file alone.";
    if (atStart)
        SayAtStart(eLogWarning, line);
    else
        CLogClient("Scribent").Tell(eLogWarning, line);
}

std::string CProfileHold::AlreadyRunsText() const
{
    const long holder = m_lock.GetHolder();
    return "Scribent already runs for this profile" +
           (holder > 0 ? " (process " + std::to_string(holder) + ")." : std::string("."));
}

CProfileHold::eState CProfileHold::Take(const std::filesystem::path& lockFile)
{
    Critical lock(&m_mutex);
    m_lockFile = lockFile;
    switch (m_lock.Take(m_lockFile))
    {
    case CInstanceLock::Taken:
        m_state = eState::Held;
        TellGuardFailure(true);
        if (!m_lock.GetFileRefusal().empty())
            SayAtStart(eLogWarning, LockFileLeftText(m_lock, m_lockFile));
        break;
    case CInstanceLock::HeldElsewhere:
        m_state = eState::HeldElsewhere;
        SayAtStart(eLogError, AlreadyRunsText());
        break;
    case CInstanceLock::Failed:
        // Not knowing must not keep the program from running, nor let it print what another copy
        // prints: the journal waits until it can tell.
        m_state = eState::Unknown;
        TellGuardFailure(true);
        SayAtStart(eLogWarning, "Scribent cannot tell whether it already runs for this profile: " +
                                    Utf8ToCp1252(m_lock.GetError()) +
                                    ". Until it can, it prints nothing, and analyzers keep the results it "
                                    "would print; it tries again every second.");
        break;
    }
    return m_state.load();
}

bool CProfileHold::Holds()
{
    if (m_state.load() != eState::Unknown)
        return m_state.load() == eState::Held;
    Critical lock(&m_mutex);
    if (m_state.load() != eState::Unknown)
        return m_state.load() == eState::Held;
    switch (m_lock.Take(m_lockFile))
    {
    case CInstanceLock::Failed:
        return false;
    case CInstanceLock::Taken:
    {
        // What becomes of printouts and results is said once the journal has opened.
        m_state = eState::Held;
        TellGuardFailure(false);
        CLogClient log("Scribent");
        log.Tell(eLogMessage, "Scribent can tell now that no other copy runs for this profile.");
        if (!m_lock.GetFileRefusal().empty())
            log.Tell(eLogWarning, LockFileLeftText(m_lock, m_lockFile));
        return true;
    }
    case CInstanceLock::HeldElsewhere:
        break;
    }
    // The other copy prints what waits; what the user handed this one meanwhile (a reprint, a
    // certificate) is logged as not printed at its end.
    m_state = eState::HeldElsewhere;
    CLogClient("Scribent")
        .Tell(eLogError, AlreadyRunsText() + " This copy, which could not tell so before, ends.");
    m_end();
    return false;
}

std::string CProfileHold::KeepInPlace()
{
    // So that a copy refused later still learns which process holds its profile; outside the lock,
    // which Holds takes on other threads.
    m_lock.TakeQueuedCopies();
    Critical lock(&m_mutex);
    // Another copy holds the place, and this one ends: nothing of it goes back there.
    if (m_state.load() == eState::HeldElsewhere)
        return OtherCopyHoldsText();
    // A copy that cannot tell yet asks through Holds.
    if (m_state.load() != eState::Held)
    {
        m_displaced = false;
        return {};
    }
    // The log beside it first, made anew where the folder went: what is said from now on, this
    // lock's line included, is where a technician reads it.
    ReopenLogFileWhereItBelongs();
    if (m_lock.InPlace(m_lockFile))
    {
        m_displaced = false;
        return {};
    }
    const std::string file = LoggedName(Utf8ToCp1252(m_lockFile.string()));
    const CInstanceLock::EResult taken = m_lock.TakeAgain(m_lockFile);
    // Told once, after the first try: a lock taken back at once held nothing up.
    if (!m_displaced)
    {
        m_displaced = true;
        CLogClient("Scribent")
            .Tell(eLogError, "The lock file " + file +
                                 " was moved, replaced or removed while the program ran: " +
                                 (taken == CInstanceLock::Taken
                                      ? "it was taken again in its place, so that no other copy runs for "
                                        "this profile"
                                  : taken == CInstanceLock::HeldElsewhere
                                      ? "another copy holds it in its place, so this one ends"
                                      : "it is taken again in its place, so that no other copy runs for "
                                        "this profile; until it is, analyzers are answered not ready"));
    }
    switch (taken)
    {
    case CInstanceLock::Taken:
        m_displaced = false;
        return {};
    case CInstanceLock::HeldElsewhere:
        // Another copy started there first and prints what comes: this one ends as a late start
        // does, and its end names where what it holds waits (the journal it keeps where it went).
        m_state = eState::HeldElsewhere;
        CLogClient("Scribent")
            .Tell(eLogError, AlreadyRunsText() + " This copy, whose lock file was moved, replaced or "
                                                 "removed while it ran, ends.");
        m_end();
        return OtherCopyHoldsText();
    case CInstanceLock::Failed:
        break;
    }
    return "the lock file " + file + " cannot be taken again in its place (" +
           Utf8ToCp1252(m_lock.GetError()) + ")";
}

std::string CProfileHold::OtherCopyHoldsText() const
{
    const long holder = m_lock.GetHolder();
    return "another copy" + (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
           " holds the lock file " + LoggedName(Utf8ToCp1252(m_lockFile.string())) + " in its place";
}
