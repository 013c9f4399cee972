#pragma once
// The machine's IPv4 address and default gateway as the views show them, and the fixed address
// and gateway the network settings apply. The functions share one state (no lock: only the
// user-interface thread calls them) and report failures through their result and the last
// error, which GetIpHelperErrorText puts into words.
#include "platform/WinTypes.h"

#include <string>

// Each reads its table afresh; on failure the table is gone and the last error says why.
bool ReadIpAddrTable();
bool ReadIpForwardTable();

// The number of entries of the address table the last ReadIpAddrTable left, 0 without one.
DWORD GetIpAddrTableEntryCount();

// Reads the address table and gives entry n's address and mask in dotted form.
bool GetAdaptorIp(std::string& address, std::string& mask, int n);

// The address and mask of the adapter AddAdaptorIp gives an address to: the first entry of the
// address table that is not a loopback one, or entry 0 when all are.
bool GetFirstAdaptorIp(std::string& address, std::string& mask);

// The next hop of the first default route in dotted form, and true when there is one; without
// one the text is "0.0.0.0". The route found is kept for RemDefGate to write back, except while
// the route SetDefGate wrote is in force: then the one it replaced stays kept.
bool GetAdaptorDefaultGateway(std::string& gateway);

// Gives the first adapter the address, first removing the one added before.
bool AddAdaptorIp(const std::string& address, const std::string& mask);
// Removes the address AddAdaptorIp added, if any; true when nothing was left to remove.
bool RemAdaptorIp();

// Replaces the next hop of the default route; the replaced route is written back by RemDefGate.
bool SetDefGate(const std::string& gateway);
bool RemDefGate();

// The system's text for the last error, then ", Error=" and the code in decimal.
std::string GetIpHelperErrorText();

// At process exit.
void FreeIpHelperTables();

// What the network settings ask of the functions above, through one replaceable object: their
// tests put a recorder in its place, so that no test changes the machine's network.
class CIpHelperInterface
{
public:
    virtual ~CIpHelperInterface() = default;
    virtual bool GetAdaptorIp(std::string& address, std::string& mask) = 0;
    virtual bool GetAdaptorDefaultGateway(std::string& gateway) = 0;
    virtual bool AddAdaptorIp(const std::string& address, const std::string& mask) = 0;
    virtual bool RemAdaptorIp() = 0;
    virtual bool SetDefGate(const std::string& gateway) = 0;
    virtual bool RemDefGate() = 0;
    virtual std::string GetErrorText() = 0;
};

// The one in use: the machine's own unless a test set another.
CIpHelperInterface& GetIpHelper();
// Null puts the machine's own back; answers the one before.
CIpHelperInterface* SetIpHelper(CIpHelperInterface* helper);
