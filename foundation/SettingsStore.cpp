/*
 * Reads and writes the program's settings on the per-user profile, logs what goes wrong there, and
 * loads the settings clients' items on a thread. The first CSettingsInterface made claims
 * CurrentSettingsInterface and starts SettingsLoadThread, which runs LoadAll on
 * CSingleton<CSettingsListManager>. The destructor clears the pointer and waits for that thread.
 * Every read calls Note, so a change of the profile's state reaches the log. Bad stored texts go
 * through WarnAboutStoredValue, and refused writes go through TellWhenNotWritten.
 */
#include "foundation/SettingsStore.h"

#include "foundation/Log.h"
#include "foundation/LoggedText.h"
#include "foundation/StringHelpers.h"
#include "platform/Profile.h"

#include <functional>
#include <locale>
#include <map>
#include <sstream>

CSettingsInterface::CSettingsInterface()
{
    CSettingsInterface* none = nullptr;
    // The exchange writes this only while the pointer is null, in one atomic step, so two stores
    // made at once cannot both become current.
    if (!CurrentSettingsInterface.compare_exchange_strong(none, this))
        return;
    m_loadThread = BeginOwnedThread(SettingsLoadThread, nullptr);
    // The store stays current without the thread; m_loadThread stays empty, so the destructor
    // waits for nothing.
    if (!m_loadThread)
        CLogClient("Settings").Error("The settings load thread cannot start: no setting is loaded ahead");
}

CSettingsInterface::~CSettingsInterface()
{
    // Whichever store goes, none is current after it: readers take their defaults, and the
    // pointer can never be left on a store that is gone.
    CurrentSettingsInterface.store(nullptr);
    if (m_loadThread)
    {
        // Blocks until LoadAll has walked every client, however long the loaders take.
        WaitForSingleObject(m_loadThread->m_hThread, INFINITE);
        m_loadThread.reset();
    }
}

namespace
{
constexpr std::size_t QuotedLength = 40;
const std::string LogModule = "Settings";

// Set while a warning is written: the log client made for it reads its own trace level, and a
// bad value there must not start another warning.
thread_local bool warning = false;

void Warn(const std::string& text)
{
    if (warning)
        return;
    warning = true;
    CLogClient(LogModule).Warning(text);
    warning = false;
}

// Each change of the profile's state, once: whichever reader's read found it tells it.
void Note()
{
    eProfileState state = PROFILE_STATE_READABLE;
    std::string why;
    if (!TakeProfileStateChange(state, &why))
        return;
    const std::string file = GetProfileFileName();
    switch (state)
    {
    case PROFILE_STATE_READABLE:
        Warn("The profile " + file + " can be read again: its settings apply");
        break;
    case PROFILE_STATE_NONE:
        Warn("The profile " + file + " is gone: every setting takes its default");
        break;
    case PROFILE_STATE_UNREADABLE:
        Warn("The profile " + file +
             " cannot be read (no permission, or no file in its place): every setting takes its default");
        break;
    case PROFILE_STATE_DAMAGED:
        Warn("The profile " + file +
             " cannot be read (it holds no settings but binary garbage): every setting takes its default");
        break;
    // Only this state quotes the reason, as TakeProfileStateChange gave it.
    case PROFILE_STATE_NOT_A_FILE:
        Warn("The profile " + file + " cannot be read (" + why +
             "): it is not opened, every setting takes its default and none is stored");
        break;
    }
}

// Each write the profile did not take, with why: the value of a press that did not stay.
bool TellWhenNotWritten(BOOL written, const std::string& section, const std::string& entry)
{
    // Logged as an error directly, not through Warn, so neither the reentrancy flag nor any
    // once-only rule holds back a refused write.
    if (!written)
        CLogClient(LogModule).Error(section + "/" + entry + " was not stored in the profile " +
                                    LoggedName(GetProfileFileName()) + ": " + GetProfileWriteFailure());
    // Any nonzero BOOL counts as written.
    return written != FALSE;
}
} // namespace

void LookAtTheProfile()
{
    // Its result is unused; Note then tells any change of state that the look found.
    ProfileContentsVersion();
    Note();
}

void WarnAboutStoredValue(const std::string& section, const std::string& entry, const std::string& stored,
                          const std::string& instead)
{
    static CMutex toldMutex;
    static std::map<std::string, std::size_t> told;
    const std::string key = section + "/" + entry;
    // Only a hash of the text is kept. For one entry and message, "abc" read twice warns once, but
    // "abc" then "abd" warns twice.
    const std::size_t text = std::hash<std::string>{}(stored);
    {
        // Two readers of one entry may each have their own say about its text.
        Critical lock(&toldMutex);
        // Entry and message are joined by a newline, so GetInt's "no number, 5 used instead" and
        // GetDouble's "no number, 0 used instead" are tracked apart.
        const auto it = told.find(key + "\n" + instead);
        if (it != told.end() && it->second == text)
            return;
        told[key + "\n" + instead] = text;
    }
    // A text longer than 40 characters is cut to its first 40 plus "...", so a 100-character text
    // is quoted in 43.
    const std::string quoted = stored.size() > QuotedLength ? stored.substr(0, QuotedLength) + "..." : stored;
    Warn(key + " = \"" + quoted + "\": " + instead);
}

int CSettingsRegistry::GetInt(const std::string& section, const std::string& entry, int defaultValue)
{
    eProfileRead outcome = PROFILE_READ_STORED;
    const int value = GetProfileInt(section, entry, defaultValue, &outcome);
    Note();
    // The text is read again, with an empty default, only to quote it in the warning.
    if (outcome == PROFILE_READ_NOT_A_NUMBER)
        WarnAboutStoredValue(section, entry, GetProfileString(section, entry, std::string()),
                             "no number, " + ToString(defaultValue) + " used instead");
    return value;
}

bool CSettingsRegistry::WriteInt(const std::string& section, const std::string& entry, int value)
{
    return TellWhenNotWritten(WriteProfileInt(section, entry, value), section, entry);
}

std::string CSettingsRegistry::GetString(const std::string& section, const std::string& entry,
                                         std::string defaultValue)
{
    std::string text = GetProfileString(section, entry, defaultValue);
    Note();
    return text;
}

bool CSettingsRegistry::WriteString(const std::string& section, const std::string& entry, std::string value)
{
    return TellWhenNotWritten(WriteProfileString(section, entry, value), section, entry);
}

double CSettingsRegistry::GetDouble(const std::string& section, const std::string& entry, double defaultValue)
{
    // The default goes in as text, so a missing entry parses back to the default as far as
    // ToString keeps its digits.
    const std::string text = GetString(section, entry, ToString(defaultValue));
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    // A text that is no number, or a number out of range, reads as 0.
    if (!(stream >> value))
    {
        value = 0.0;
        WarnAboutStoredValue(section, entry, text, "no number, 0 used instead");
    }
    return value;
}

bool CSettingsRegistry::WriteDouble(const std::string& section, const std::string& entry, double value)
{
    return TellWhenNotWritten(WriteProfileString(section, entry, ToString(value)), section, entry);
}

void CSettingsListManager::LoadAll()
{
    // While the manager's lock is held no client can join or leave, and each client's lock keeps
    // its items in place while they load.
    Critical managerLock(GetMutex());
    const auto& clients = GetMembersLocked();
    for (size_t c = 0; c < clients.size(); ++c)
    {
        CSettingsClient* client = clients[c];
        if (!client)
            continue;
        Critical clientLock(client->GetMutex());
        const auto& items = client->GetMembersLocked();
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (items[i] && items[i]->m_loader)
                items[i]->m_loader->Load(items[i]);
        }
    }
}

CSettingsClient::CSettingsClient(const std::string& name)
    : CCollectorsItem<CSettingsClient>(CSingleton<CSettingsListManager>::Instance()), m_name(name)
{
    // Attach comes last, after m_name is set, so the load thread never reaches a half-built
    // client.
    Attach();
}

UINT SettingsLoadThread(LPVOID)
{
    // With no manager, nothing loads and the thread still ends with 0.
    if (CSettingsListManager* manager = CSingleton<CSettingsListManager>::Instance())
        manager->LoadAll();
    return 0;
}
