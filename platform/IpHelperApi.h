#pragma once
// The machine's IPv4 address and route tables, and the few changes the network settings make to
// them: read through getifaddrs and /proc/net/route, changed through rtnetlink.
// Addresses, masks and next hops are held as the kernel holds them: network byte order.
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

// The codes the calls below answer besides 0 (success).
constexpr DWORD IPHELPER_ERROR_ACCESS_DENIED = 5;
constexpr DWORD IPHELPER_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD IPHELPER_ERROR_INVALID_PARAMETER = 87;
constexpr DWORD IPHELPER_ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD IPHELPER_ERROR_NOT_FOUND = 1168;
constexpr DWORD IPHELPER_ERROR_ADDRESS_EXISTS = 1221;
constexpr DWORD IPHELPER_ERROR_NETWORK_UNREACHABLE = 1231;
constexpr DWORD IPHELPER_ERROR_NO_DEFAULT_ROUTE = 2250;
constexpr DWORD IPHELPER_ERROR_EMPTY_ROUTE_TABLE = 2402;
constexpr DWORD IPHELPER_ERROR_ALREADY_EXISTS = 5010;
// Any other failure of the system: this bit with the errno value in the low bits.
constexpr DWORD IPHELPER_ERROR_SYSTEM = 0x20000000;

struct MIB_IPADDRROW
{
    DWORD address;
    DWORD interfaceIndex;
    DWORD mask;
    DWORD broadcast;
    DWORD reassemblySize;
    DWORD type;
};

// A table is one buffer: the count, then that many rows.
struct MIB_IPADDRTABLE
{
    DWORD entryCount;

    MIB_IPADDRROW* Rows() { return reinterpret_cast<MIB_IPADDRROW*>(this + 1); }
    const MIB_IPADDRROW* Rows() const { return reinterpret_cast<const MIB_IPADDRROW*>(this + 1); }
};

struct MIB_IPFORWARDROW
{
    DWORD destination;
    DWORD mask;
    DWORD policy;
    DWORD nextHop;
    DWORD interfaceIndex;
    DWORD type;
    DWORD protocol;
    DWORD age;
    DWORD nextHopAS;
    DWORD metric1;
    DWORD metric2;
    DWORD metric3;
    DWORD metric4;
    DWORD metric5;
};

struct MIB_IPFORWARDTABLE
{
    DWORD entryCount;

    MIB_IPFORWARDROW* Rows() { return reinterpret_cast<MIB_IPFORWARDROW*>(this + 1); }
    const MIB_IPFORWARDROW* Rows() const { return reinterpret_cast<const MIB_IPFORWARDROW*>(this + 1); }
};

// Both readers: with no table or a buffer smaller than size bytes they set size to the bytes
// needed and answer IPHELPER_ERROR_INSUFFICIENT_BUFFER; otherwise they fill the table.
//
// Every IPv4 address, ordered by interface index and within an interface as the kernel lists
// them. A non-loopback interface without an IPv4 address has one row of address 0.0.0.0, so an
// adapter still waiting for an address can be given one.
DWORD GetIpAddrTable(MIB_IPADDRTABLE* table, DWORD& size);
// Tests: the rows GetIpAddrTable answers with in place of the machine's, in table order, and the
// code it answers (0 for a table). An empty handler gives the machine's table again; the one
// before is returned.
using IpAddrTableHandler = std::function<DWORD(std::vector<MIB_IPADDRROW>& rows)>;
IpAddrTableHandler SetIpAddrTableHandler(IpAddrTableHandler handler);
// The main routing table as /proc/net/route lists it.
DWORD GetIpForwardTable(MIB_IPFORWARDTABLE* table, DWORD& size);

// Adds the address with a contiguous mask to the interface; context names it for the delete.
// IPHELPER_ERROR_ADDRESS_EXISTS when the machine has the address already.
DWORD AddIPAddress(DWORD address, DWORD mask, DWORD interfaceIndex, DWORD& context);
// The context is used up by the call, whether the delete succeeds or not.
DWORD DeleteIPAddress(DWORD context);

// A route is known by its destination, mask and first metric (lower metrics are preferred).
DWORD CreateIpForwardEntry(const MIB_IPFORWARDROW& route);
// Replaces the existing route of that destination, mask and metric with this one.
DWORD SetIpForwardEntry(const MIB_IPFORWARDROW& route);
DWORD DeleteIpForwardEntry(const MIB_IPFORWARDROW& route);

// The system's text for a code above; empty for a code it does not know.
std::string FormatIpHelperMessage(DWORD code);
