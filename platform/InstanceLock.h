#pragma once
// One running copy per folder: a lock on a file that the system lets go of when the process that
// holds it ends in any way, a kill included, so that no lock outlives its holder and none can
// keep the program from starting. The holder's process id is written into the file for the copy
// that is refused.
#include <filesystem>
#include <string>

class CInstanceLock
{
public:
    enum EResult
    {
        Taken,
        // Another process holds it; GetHolder says which.
        HeldElsewhere,
        // The file cannot be made or locked; GetError says why.
        Failed,
    };

    CInstanceLock() = default;
    // Lets the lock go.
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Takes the lock on `file`, made with its folder when missing, for as long as this object or
    // the process lives. Held by another open of the file, in this process or another, it is
    // refused. Taken again while held, it stays taken. Programs this process starts do not hold
    // it; a child forked without a new program shares it until it ends.
    EResult Take(const std::filesystem::path& file);
    void Release();

    // The process holding the lock after HeldElsewhere; 0 when that could not be told.
    long GetHolder() const { return m_holder; }
    const std::string& GetError() const { return m_error; }

private:
    int m_file = -1;
    long m_holder = 0;
    std::string m_error;
};
