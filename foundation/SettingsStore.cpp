#include "foundation/SettingsStore.h"

#include "foundation/StringHelpers.h"
#include "platform/Profile.h"

#include <locale>
#include <sstream>

CSettingsInterface::CSettingsInterface()
{
    CSettingsInterface* none = nullptr;
    if (!CurrentSettingsInterface.compare_exchange_strong(none, this))
        return;
    m_loadThread = AfxBeginThread(SettingsLoadThread, nullptr, 0, 0, CREATE_SUSPENDED);
    m_loadThread->m_bAutoDelete = FALSE;
    m_loadThread->ResumeThread();
}

CSettingsInterface::~CSettingsInterface()
{
    // Whichever store goes, none is current after it: readers take their defaults, and the
    // pointer can never be left on a store that is gone.
    CurrentSettingsInterface.store(nullptr);
    if (m_loadThread)
    {
        WaitForSingleObject(m_loadThread->m_hThread, INFINITE);
        delete m_loadThread;
    }
}

int CSettingsRegistry::GetInt(const std::string& section, const std::string& entry, int defaultValue)
{
    return GetProfileInt(section, entry, defaultValue);
}

void CSettingsRegistry::WriteInt(const std::string& section, const std::string& entry, int value)
{
    WriteProfileInt(section, entry, value);
}

std::string CSettingsRegistry::GetString(const std::string& section, const std::string& entry,
                                         std::string defaultValue)
{
    return GetProfileString(section, entry, defaultValue);
}

void CSettingsRegistry::WriteString(const std::string& section, const std::string& entry, std::string value)
{
    WriteProfileString(section, entry, value);
}

double CSettingsRegistry::GetDouble(const std::string& section, const std::string& entry, double defaultValue)
{
    const std::string text = GetProfileString(section, entry, ToString(defaultValue));
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    // A text that is no number, or a number out of range, reads as 0.
    if (!(stream >> value))
        value = 0.0;
    return value;
}

void CSettingsRegistry::WriteDouble(const std::string& section, const std::string& entry, double value)
{
    WriteProfileString(section, entry, ToString(value));
}

void CSettingsListManager::LoadAll()
{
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
    Attach();
}

UINT SettingsLoadThread(LPVOID)
{
    if (CSettingsListManager* manager = CSingleton<CSettingsListManager>::Instance())
        manager->LoadAll();
    return 0;
}
