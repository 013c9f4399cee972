#pragma once
// The store of the program's own settings (integers, texts and floating-point values by
// section and entry, each read with a default), and the settings clients whose items are
// loaded once when the first store is made.
#include "foundation/Collections.h"
#include "platform/Thread.h"

#include <atomic>
#include <memory>
#include <string>

class CSettingsInterface
{
public:
    // The first store becomes the current one and starts the one-shot loading thread;
    // a store made while another is current does neither.
    CSettingsInterface();
    // Leaves no current store, whichever store this is.
    virtual ~CSettingsInterface();
    CSettingsInterface(const CSettingsInterface&) = delete;
    CSettingsInterface& operator=(const CSettingsInterface&) = delete;

    // The writes tell whether the store took the value.
    virtual int GetInt(const std::string& section, const std::string& entry, int defaultValue) = 0;
    virtual bool WriteInt(const std::string& section, const std::string& entry, int value) = 0;
    virtual std::string GetString(const std::string& section, const std::string& entry,
                                  std::string defaultValue) = 0;
    virtual bool WriteString(const std::string& section, const std::string& entry, std::string value) = 0;
    virtual double GetDouble(const std::string& section, const std::string& entry, double defaultValue) = 0;
    virtual bool WriteDouble(const std::string& section, const std::string& entry, double value) = 0;

private:
    // Waited for when the store goes, so the thread never outlives what it walks.
    std::unique_ptr<CWinThread> m_loadThread;
};

// Tells the log that the stored text of an entry was not taken, and what happens instead; once
// for each entry and text, so that a value read for every result does not flood the log.
void WarnAboutStoredValue(const std::string& section, const std::string& entry, const std::string& stored,
                          const std::string& instead);

// The current store, null before the pane view makes it and after it is deleted: every
// reader then takes its own default and every writer does nothing.
inline std::atomic<CSettingsInterface*> CurrentSettingsInterface{nullptr};

// The store on the per-user profile. A stored text that had to give way to the default, a profile
// that cannot be read, and each write the profile did not take are told in the log; why a write
// was not taken is GetProfileWriteFailure's on the writing thread.
class CSettingsRegistry : public CSettingsInterface
{
public:
    int GetInt(const std::string& section, const std::string& entry, int defaultValue) override;
    bool WriteInt(const std::string& section, const std::string& entry, int value) override;
    std::string GetString(const std::string& section, const std::string& entry,
                          std::string defaultValue) override;
    bool WriteString(const std::string& section, const std::string& entry, std::string value) override;
    double GetDouble(const std::string& section, const std::string& entry, double defaultValue) override;
    bool WriteDouble(const std::string& section, const std::string& entry, double value) override;
};

// Looks at the profile's file as the store's reads do (at most once a check interval) and tells a
// change of its state. The tick thread calls it, so that a profile removed or edited is told, and
// found so for the next write, also while nothing reads a setting.
void LookAtTheProfile();

class CSettingsItemBase;

// What loads a settings item from the store.
class CSettingsItemLoader
{
public:
    virtual ~CSettingsItemLoader() = default;
    virtual void Load(CSettingsItemBase* item) = 0;
};

class CSettingsItemBase
{
public:
    virtual ~CSettingsItemBase() = default;
    // Null when nothing loads the item.
    CSettingsItemLoader* m_loader = nullptr;
};

class CSettingsClient;

class CSettingsListManager : public CObjectCollectorHandler<CSettingsClient>
{
public:
    // Asks every item of every client to load itself: the manager's lock, then each client's.
    void LoadAll();
};

// A named group of settings items, registered with the manager while it lives. The load thread
// may walk to a client at any time, so a client joins the manager only when it is whole and
// leaves it before any of it goes.
class CSettingsClient final : public CCollectorsItem<CSettingsClient>,
                              public CObjectCollectorHandler<CSettingsItemBase>
{
public:
    explicit CSettingsClient(const std::string& name);
    ~CSettingsClient() override { Detach(); }

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};

// The loading thread's body: loads every client's items once.
UINT SettingsLoadThread(LPVOID);
