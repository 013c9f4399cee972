/*
 * Reads and changes the machine's IPv4 address and default route through system table calls,
 * keeping one shared state between calls. Each query re-reads its table into a malloc'd buffer.
 * AddAdaptorIp and RemAdaptorIp share the context of the one address added.
 * GetAdaptorDefaultGateway, SetDefGate and RemDefGate share the saved original route and the route
 * written in its place. CSystemIpHelper forwards to these functions, and SetIpHelper can put
 * another object in its place.
 */
#include "lis/IpHelper.h"

#include "platform/IpHelperApi.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace
{
// The tables come from std::malloc, so they must be released with std::free.
struct FreeBuffer
{
    void operator()(void* buffer) const { std::free(buffer); }
};

// Set only when AddIPAddress succeeds; addressContext is what DeleteIPAddress needs to remove that
// address.
bool addedFlag = false;
std::unique_ptr<MIB_IPADDRTABLE, FreeBuffer> addressTable;
std::unique_ptr<MIB_IPFORWARDTABLE, FreeBuffer> routeTable;
// savedDefaultRoute is the default route before SetDefGate changed it; setRoute is non-null only
// while SetDefGate's route is in force.
std::unique_ptr<MIB_IPFORWARDROW> savedDefaultRoute;
std::unique_ptr<MIB_IPFORWARDROW> setRoute;
DWORD addressContext = 0;
DWORD addressTableSize = 0;
DWORD routeTableSize = 0;
DWORD lastError = 0;

// The first call passes no buffer so that it reports the size needed. When no buffer of that size
// can be had, the sizing call's result becomes the last error. Any failure leaves the table empty.
template <class Table>
bool ReadTable(std::unique_ptr<Table, FreeBuffer>& table, DWORD& size, DWORD (*read)(Table*, DWORD&))
{
    lastError = 0;
    table.reset();
    size = 0;
    const DWORD sizeResult = read(nullptr, size);
    table.reset(static_cast<Table*>(std::malloc(size)));
    if (!table)
    {
        lastError = sizeResult;
        return false;
    }
    lastError = read(table.get(), size);
    if (lastError != 0)
    {
        table.reset();
        return false;
    }
    return true;
}

std::string DottedText(DWORD address)
{
    in_addr in{};
    in.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

bool ParseDotted(const std::string& text, DWORD& address)
{
    in_addr in{};
    if (inet_pton(AF_INET, text.c_str(), &in) != 1)
        return false;
    address = in.s_addr;
    return true;
}

bool IsLoopback(DWORD address)
{
    // In host order the top byte is the first octet, so any 127.x.x.x address counts as loopback.
    return (ntohl(address) >> 24) == 127;
}

// Loopback interfaces come first in the table; the adapter meant is a real one.
const MIB_IPADDRROW* FindAdapterRow()
{
    if (!addressTable || addressTable->entryCount == 0)
        return nullptr;
    for (DWORD i = 0; i < addressTable->entryCount; ++i)
        if (!IsLoopback(addressTable->Rows()[i].address))
            return &addressTable->Rows()[i];
    return &addressTable->Rows()[0];
}

class CSystemIpHelper : public CIpHelperInterface
{
public:
    // The interface takes no index: it always answers for the adapter that AddAdaptorIp would use.
    bool GetAdaptorIp(std::string& address, std::string& mask) override
    {
        return GetFirstAdaptorIp(address, mask);
    }
    bool GetAdaptorDefaultGateway(std::string& gateway) override
    {
        return ::GetAdaptorDefaultGateway(gateway);
    }
    bool AddAdaptorIp(const std::string& address, const std::string& mask) override
    {
        return ::AddAdaptorIp(address, mask);
    }
    bool RemAdaptorIp() override { return ::RemAdaptorIp(); }
    bool SetDefGate(const std::string& gateway) override { return ::SetDefGate(gateway); }
    bool RemDefGate() override { return ::RemDefGate(); }
    std::string GetErrorText() override { return GetIpHelperErrorText(); }
};

CSystemIpHelper SystemIpHelper;
// Never null, because SetIpHelper replaces a null with SystemIpHelper.
CIpHelperInterface* CurrentIpHelper = &SystemIpHelper;
} // namespace

bool ReadIpAddrTable()
{
    return ReadTable(addressTable, addressTableSize, &GetIpAddrTable);
}

bool ReadIpForwardTable()
{
    return ReadTable(routeTable, routeTableSize, &GetIpForwardTable);
}

DWORD GetIpAddrTableEntryCount()
{
    return addressTable ? addressTable->entryCount : 0;
}

bool GetAdaptorIp(std::string& address, std::string& mask, int n)
{
    if (!ReadIpAddrTable())
        return false;
    // n must be below entryCount, so with 3 entries n = 3 fails.
    if (n < 0 || addressTable->entryCount < static_cast<DWORD>(n) + 1)
        return false;
    const MIB_IPADDRROW& row = addressTable->Rows()[n];
    address = DottedText(row.address);
    mask = DottedText(row.mask);
    return true;
}

bool GetFirstAdaptorIp(std::string& address, std::string& mask)
{
    if (!ReadIpAddrTable())
        return false;
    const MIB_IPADDRROW* row = FindAdapterRow();
    if (!row)
    {
        lastError = IPHELPER_ERROR_NOT_FOUND;
        return false;
    }
    address = DottedText(row->address);
    mask = DottedText(row->mask);
    return true;
}

bool GetAdaptorDefaultGateway(std::string& gateway)
{
    if (!ReadIpForwardTable())
        return false;
    if (routeTable->entryCount == 0)
    {
        lastError = IPHELPER_ERROR_EMPTY_ROUTE_TABLE;
        return false;
    }

    const MIB_IPFORWARDROW* found = nullptr;
    for (DWORD i = 0; i < routeTable->entryCount && !found; ++i)
        if (routeTable->Rows()[i].destination == 0)
            found = &routeTable->Rows()[i];

    // While our own route is in force the default route found is that one; the route to write
    // back stays the one it replaced.
    if (!setRoute)
    {
        savedDefaultRoute.reset();
        if (found)
        {
            // A copy is kept because the next table read frees the row that found points into.
            savedDefaultRoute.reset(new (std::nothrow) MIB_IPFORWARDROW(*found));
            if (!savedDefaultRoute)
            {
                lastError = IPHELPER_ERROR_NOT_ENOUGH_MEMORY;
                return false;
            }
        }
    }

    if (!found)
    {
        lastError = IPHELPER_ERROR_NO_DEFAULT_ROUTE;
        gateway = "0.0.0.0";
        return false;
    }
    gateway = DottedText(found->nextHop);
    return true;
}

bool AddAdaptorIp(const std::string& address, const std::string& mask)
{
    if (!ReadIpAddrTable())
        return false;
    RemAdaptorIp();

    const MIB_IPADDRROW* adapter = FindAdapterRow();
    if (!adapter)
    {
        lastError = IPHELPER_ERROR_NOT_FOUND;
        return false;
    }

    DWORD addressValue = 0;
    DWORD maskValue = 0;
    if (!ParseDotted(address, addressValue) || !ParseDotted(mask, maskValue))
    {
        lastError = IPHELPER_ERROR_INVALID_PARAMETER;
        return false;
    }

    DWORD context = 0;
    lastError = AddIPAddress(addressValue, maskValue, adapter->interfaceIndex, context);
    // An address already present counts as success, but addedFlag stays as it was, so RemAdaptorIp
    // will not remove that address.
    if (lastError == IPHELPER_ERROR_ADDRESS_EXISTS)
    {
        lastError = 0;
        return true;
    }
    if (lastError != 0)
        return false;
    addedFlag = true;
    addressContext = context;
    return true;
}

bool RemAdaptorIp()
{
    if (!addedFlag)
        return true;
    // The flag and context are cleared even when deletion fails, so a failed removal is not tried
    // again.
    lastError = DeleteIPAddress(addressContext);
    addedFlag = false;
    addressContext = 0;
    return lastError == 0;
}

bool RemDefGate()
{
    if (!setRoute)
        return true;
    // When a saved route exists, the error from the deletion is overwritten by the error from
    // restoring the saved route. setRoute is cleared either way.
    lastError = DeleteIpForwardEntry(*setRoute);
    if (savedDefaultRoute)
        lastError = CreateIpForwardEntry(*savedDefaultRoute);
    setRoute.reset();
    return lastError == 0;
}

bool SetDefGate(const std::string& gateway)
{
    if (!ReadIpForwardTable())
        return false;
    // This restores the original route first. With setRoute now null, the gateway read below saves
    // the route that is actually in force.
    RemDefGate();

    std::unique_ptr<MIB_IPFORWARDROW> route(new (std::nothrow) MIB_IPFORWARDROW{});
    if (!route)
    {
        lastError = IPHELPER_ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }

    std::string current;
    if (!GetAdaptorDefaultGateway(current))
    {
        // Nothing to redirect: a machine without a default route keeps it that way.
        lastError = 0;
        return true;
    }

    *route = *savedDefaultRoute;
    // GetAdaptorDefaultGateway succeeded with setRoute null, so savedDefaultRoute is set. The
    // route is that copy with only its next hop changed.
    if (!ParseDotted(gateway, route->nextHop))
    {
        lastError = IPHELPER_ERROR_INVALID_PARAMETER;
        return false;
    }
    lastError = SetIpForwardEntry(*route);
    if (lastError != 0)
        return false;
    // Kept only after a successful write, so RemDefGate undoes nothing that failed.
    setRoute = std::move(route);
    return true;
}

std::string GetIpHelperErrorText()
{
    // A last error of 87, for example, ends the text with ", Error=87".
    return FormatIpHelperMessage(lastError) + ", Error=" + std::to_string(lastError);
}

// Only memory is released here; an added address or written route stays on the machine.
void FreeIpHelperTables()
{
    addressTable.reset();
    routeTable.reset();
    savedDefaultRoute.reset();
    setRoute.reset();
}

CIpHelperInterface& GetIpHelper()
{
    return *CurrentIpHelper;
}

CIpHelperInterface* SetIpHelper(CIpHelperInterface* helper)
{
    CIpHelperInterface* before = CurrentIpHelper;
    CurrentIpHelper = helper ? helper : &SystemIpHelper;
    return before;
}
