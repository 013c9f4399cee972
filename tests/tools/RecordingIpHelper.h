#pragma once
// Stands in for the machine's IP helper while it lives: it answers from its own values and records
// every call, so that no test changes the machine's network.
#include "lis/IpHelper.h"

#include <string>
#include <vector>

class RecordingIpHelper : public CIpHelperInterface
{
public:
    RecordingIpHelper() : m_before(SetIpHelper(this)) {}
    ~RecordingIpHelper() override { SetIpHelper(m_before); }
    RecordingIpHelper(const RecordingIpHelper&) = delete;
    RecordingIpHelper& operator=(const RecordingIpHelper&) = delete;

    bool GetAdaptorIp(std::string& address, std::string& mask) override
    {
        calls.push_back("GetAdaptorIp");
        if (failReads)
            return false;
        address = adapterAddress;
        mask = adapterMask;
        return true;
    }
    bool GetAdaptorDefaultGateway(std::string& gateway) override
    {
        calls.push_back("GetAdaptorDefaultGateway");
        if (failReads)
            return false;
        gateway = adapterGateway;
        return true;
    }
    bool AddAdaptorIp(const std::string& address, const std::string& mask) override
    {
        calls.push_back("AddAdaptorIp " + address + " " + mask);
        added = !failChanges;
        return !failChanges;
    }
    // Only what was added or set is undone, as the machine's own does.
    bool RemAdaptorIp() override
    {
        calls.push_back("RemAdaptorIp");
        added = false;
        return true;
    }
    bool SetDefGate(const std::string& gateway) override
    {
        calls.push_back("SetDefGate " + gateway);
        gatewaySet = !failChanges;
        return !failChanges;
    }
    bool RemDefGate() override
    {
        calls.push_back("RemDefGate");
        gatewaySet = false;
        return true;
    }
    std::string GetErrorText() override { return "Access is denied., Error=5"; }

    // The calls that change the machine's network.
    std::vector<std::string> Changes() const
    {
        std::vector<std::string> changes;
        for (const std::string& call : calls)
            if (call.rfind("AddAdaptorIp", 0) == 0 || call.rfind("SetDefGate", 0) == 0)
                changes.push_back(call);
        return changes;
    }

    std::string adapterAddress = "192.168.7.20";
    std::string adapterMask = "255.255.255.0";
    std::string adapterGateway = "192.168.7.1";
    bool failReads = false;
    bool failChanges = false;
    bool added = false;
    bool gatewaySet = false;
    std::vector<std::string> calls;

private:
    CIpHelperInterface* m_before;
};
