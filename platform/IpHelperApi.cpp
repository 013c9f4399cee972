/*
 * Reads the machine's IPv4 address and route tables from getifaddrs and /proc/net/route, and
 * carries out address and route changes as rtnetlink requests, turning kernel errno values into
 * the IPHELPER codes. Each reader first gathers rows into a vector, then FillTable copies them
 * behind the count in the caller's buffer or reports the size that is needed. Each change builds
 * one CNetlinkRequest, sends it on a new socket and waits for the kernel's acknowledgement of its
 * sequence number. Added addresses are remembered under a context number in a mutex-guarded map,
 * so DeleteIPAddress can later send the matching delete. A test handler, also guarded by a mutex,
 * can stand in for the machine's address rows.
 */
#include "platform/IpHelperApi.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// Rows() points just past the count, so each table struct must hold nothing but its count;
// FillTable's size sum depends on this as well.
static_assert(sizeof(MIB_IPADDRTABLE) == sizeof(DWORD) && sizeof(MIB_IPFORWARDTABLE) == sizeof(DWORD),
              "the rows follow the count directly");

namespace
{
// MIB_IPFORWARDROW::type: the destination is on the link, or behind a gateway.
constexpr DWORD RouteTypeDirect = 3;
constexpr DWORD RouteTypeIndirect = 4;
// MIB_IPADDRROW::type: an address, or the stand-in row of an interface without one.
constexpr DWORD AddressTypeAddress = 1;
constexpr DWORD AddressTypeNone = 0;

// Each errno without a code of its own is kept in the low bits under IPHELPER_ERROR_SYSTEM, which
// FormatIpHelperMessage turns back into the system's text; 0 stays 0.
DWORD CodeFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return 0;
    case EPERM:
    case EACCES:
        return IPHELPER_ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOBUFS:
        return IPHELPER_ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return IPHELPER_ERROR_INVALID_PARAMETER;
    case ENOENT:
    case ESRCH:
    case ENODEV:
    case EADDRNOTAVAIL:
        return IPHELPER_ERROR_NOT_FOUND;
    case EEXIST:
        return IPHELPER_ERROR_ALREADY_EXISTS;
    case ENETUNREACH:
    case EHOSTUNREACH:
        return IPHELPER_ERROR_NETWORK_UNREACHABLE;
    default:
        return IPHELPER_ERROR_SYSTEM | static_cast<DWORD>(error);
    }
}

// -1 unless the mask is a run of ones followed by zeros.
int PrefixLength(DWORD mask)
{
    const std::uint32_t bits = ntohl(mask);
    const int length = std::countl_one(bits);
    // Length 0 is handled apart because shifting a 32-bit value by 32 is undefined; an all-zero
    // mask gives 0, the default route.
    const std::uint32_t expected = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
    return bits == expected ? length : -1;
}

DWORD AddressOf(const sockaddr* address)
{
    // Answers the address still in network byte order, and 0 for a missing or non-IPv4 sockaddr,
    // which is how rows without a netmask or broadcast get 0.
    if (address == nullptr || address->sa_family != AF_INET)
        return 0;
    sockaddr_in in;
    // Copied rather than cast, so the bytes are not read through a pointer of another type.
    std::memcpy(&in, address, sizeof in);
    return in.sin_addr.s_addr;
}

// IPv4 addresses carry their label as name ("eth0:1"); interface names never hold a colon.
std::string InterfaceName(const char* name)
{
    // A null name gives an empty string; a name without a colon makes find return npos, and substr
    // then keeps the whole text.
    const std::string text = name ? name : "";
    return text.substr(0, text.find(':'));
}

// Owns one getifaddrs list and frees it on destruction; copying is deleted so the list is freed
// only once. On failure the list stays null, so loops over First() see no entries, and Error()
// holds the errno.
class CInterfaceAddresses
{
public:
    CInterfaceAddresses() { m_error = getifaddrs(&m_list) == 0 ? 0 : errno; }
    ~CInterfaceAddresses()
    {
        if (m_list)
            freeifaddrs(m_list);
    }
    CInterfaceAddresses(const CInterfaceAddresses&) = delete;
    CInterfaceAddresses& operator=(const CInterfaceAddresses&) = delete;

    int Error() const { return m_error; }
    const ifaddrs* First() const { return m_list; }

private:
    ifaddrs* m_list = nullptr;
    int m_error = 0;
};

template <class Table, class Row> DWORD FillTable(Table* table, DWORD& size, const std::vector<Row>& rows)
{
    // Where DWORD is 4 bytes, three address rows of six DWORDs need 4 + 3 * 24 = 76 bytes; a null
    // table or a size below 76 sets size to 76 and leaves the table untouched.
    const std::size_t needed = sizeof(Table) + rows.size() * sizeof(Row);
    if (table == nullptr || size < needed)
    {
        size = static_cast<DWORD>(needed);
        return IPHELPER_ERROR_INSUFFICIENT_BUFFER;
    }
    table->entryCount = static_cast<DWORD>(rows.size());
    // An empty table only sets its count; the copy is skipped because rows.data() may be null
    // then.
    if (!rows.empty())
        std::memcpy(table->Rows(), rows.data(), rows.size() * sizeof(Row));
    return 0;
}

// One rtnetlink request that the kernel acknowledges. Every attribute we send is 32 bits wide.
class CNetlinkRequest
{
public:
    // Header and body are laid out at the start of m_buffer, and callers keep the body and its
    // attributes within those 256 bytes. NLM_F_ACK makes the kernel answer with an NLMSG_ERROR
    // message even on success, and Talk waits for that message.
    CNetlinkRequest(std::uint16_t type, std::uint16_t flags, const void* body, std::size_t bodyLength)
    {
        nlmsghdr* header = Header();
        header->nlmsg_len = NLMSG_LENGTH(bodyLength);
        header->nlmsg_type = type;
        header->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
        std::memcpy(NLMSG_DATA(header), body, bodyLength);
    }

    void AddAttribute(std::uint16_t type, std::uint32_t value)
    {
        nlmsghdr* header = Header();
        // Each attribute starts at the aligned end of the message, its value after the rtattr
        // header, and nlmsg_len grows to cover it, padding included.
        const std::size_t offset = NLMSG_ALIGN(header->nlmsg_len);
        rtattr attribute{};
        attribute.rta_type = type;
        attribute.rta_len = static_cast<std::uint16_t>(RTA_LENGTH(sizeof value));
        std::memcpy(m_buffer + offset, &attribute, sizeof attribute);
        std::memcpy(m_buffer + offset + RTA_LENGTH(0), &value, sizeof value);
        header->nlmsg_len = static_cast<std::uint32_t>(offset + RTA_ALIGN(attribute.rta_len));
    }

    // The kernel's errno for the request, 0 when it was carried out.
    int Send()
    {
        static std::atomic<std::uint32_t> lastSequence{0};
        // The number ties the kernel's acknowledgement to this request; the counter is atomic and
        // shared by the whole process, so requests made at the same time get different numbers.
        const std::uint32_t sequence = ++lastSequence;
        Header()->nlmsg_seq = sequence;

        // A fresh socket for each request, closed afterwards, so no answer left over from an
        // earlier request is read.
        const int socketFd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (socketFd < 0)
            return errno;
        const int result = Talk(socketFd, sequence);
        close(socketFd);
        return result;
    }

private:
    nlmsghdr* Header() { return reinterpret_cast<nlmsghdr*>(m_buffer); }

    int Talk(int socketFd, std::uint32_t sequence)
    {
        sockaddr_nl kernel{};
        // A zero nl_pid addresses the kernel.
        kernel.nl_family = AF_NETLINK;
        if (sendto(socketFd, m_buffer, Header()->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                   sizeof kernel) < 0)
            return errno;

        alignas(nlmsghdr) unsigned char answer[8192];
        // Reads until the acknowledgement for this sequence turns up; messages with another
        // sequence or type are skipped.
        for (;;)
        {
            const ssize_t received = recv(socketFd, answer, sizeof answer, 0);
            if (received < 0)
            {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            std::size_t offset = 0;
            while (offset + sizeof(nlmsghdr) <= static_cast<std::size_t>(received))
            {
                nlmsghdr message;
                std::memcpy(&message, answer + offset, sizeof message);
                // A message shorter than its header, or running past what was received, ends the
                // scan of this datagram.
                if (message.nlmsg_len < sizeof message || offset + message.nlmsg_len > std::size_t(received))
                    break;
                if (message.nlmsg_seq == sequence && message.nlmsg_type == NLMSG_ERROR &&
                    message.nlmsg_len >= NLMSG_LENGTH(sizeof(int)))
                {
                    int error = 0;
                    // The acknowledgement's payload starts with the kernel's error, sent negated;
                    // 0 means success, so negating it gives the positive errno or 0.
                    std::memcpy(&error, answer + offset + NLMSG_HDRLEN, sizeof error);
                    return -error;
                }
                offset += NLMSG_ALIGN(message.nlmsg_len);
            }
        }
    }

    alignas(nlmsghdr) unsigned char m_buffer[256] = {};
};

struct AddedAddress
{
    // Kept from the add so that the delete describes the same address, interface and prefix.
    DWORD address;
    DWORD interfaceIndex;
    int prefixLength;
};

// Guarded by addedAddressesMutex: the contexts AddIPAddress has handed out, and the last one
// given.
std::mutex addedAddressesMutex;
std::map<DWORD, AddedAddress> addedAddresses;
DWORD lastContext = 0;

// The kernel's errno.
int AddressRequest(std::uint16_t type, std::uint16_t flags, const AddedAddress& added)
{
    ifaddrmsg body{};
    body.ifa_family = AF_INET;
    body.ifa_prefixlen = static_cast<unsigned char>(added.prefixLength);
    body.ifa_scope = (ntohl(added.address) >> 24) == 127 ? RT_SCOPE_HOST : RT_SCOPE_UNIVERSE;
    body.ifa_index = added.interfaceIndex;
    CNetlinkRequest request(type, flags, &body, sizeof body);
    request.AddAttribute(IFA_LOCAL, added.address);
    request.AddAttribute(IFA_ADDRESS, added.address);
    if (type == RTM_NEWADDR && added.prefixLength > 0 && added.prefixLength <= 30)
        request.AddAttribute(IFA_BROADCAST,
                             added.address | ~htonl(~std::uint32_t{0} << (32 - added.prefixLength)));
    return request.Send();
}

bool MachineHasAddress(DWORD address)
{
    // A failed getifaddrs leaves the list empty, so the answer is then false.
    const CInterfaceAddresses list;
    for (const ifaddrs* entry = list.First(); entry; entry = entry->ifa_next)
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && AddressOf(entry->ifa_addr) == address)
            return true;
    return false;
}

DWORD RouteRequest(std::uint16_t type, std::uint16_t flags, const MIB_IPFORWARDROW& route)
{
    const int prefixLength = PrefixLength(route.mask);
    // A mask that is not contiguous cannot be a prefix, so it is refused before anything is sent.
    if (prefixLength < 0)
        return IPHELPER_ERROR_INVALID_PARAMETER;
    const bool removing = type == RTM_DELROUTE;
    rtmsg body{};
    body.rtm_family = AF_INET;
    body.rtm_dst_len = static_cast<unsigned char>(prefixLength);
    body.rtm_table = RT_TABLE_MAIN;
    // A delete matches any protocol and scope; an added route is ours.
    body.rtm_protocol = removing ? RTPROT_UNSPEC : RTPROT_STATIC;
    // An added route with a gateway gets universe scope; one without a gateway is a link route.
    body.rtm_scope = removing ? RT_SCOPE_NOWHERE : route.nextHop != 0 ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    body.rtm_type = RTN_UNICAST;
    CNetlinkRequest request(type, flags, &body, sizeof body);
    // A default route, with prefix 0, carries no destination attribute; fields that are zero are
    // left out of the request.
    if (prefixLength > 0)
        request.AddAttribute(RTA_DST, route.destination);
    if (route.nextHop != 0)
        request.AddAttribute(RTA_GATEWAY, route.nextHop);
    if (route.interfaceIndex != 0)
        request.AddAttribute(RTA_OIF, route.interfaceIndex);
    if (route.metric1 != 0)
        request.AddAttribute(RTA_PRIORITY, route.metric1);
    return CodeFromErrno(request.Send());
}

std::mutex addressTableHandlerMutex;
// Guarded by addressTableHandlerMutex; empty means GetIpAddrTable reads the machine.
IpAddrTableHandler addressTableHandler;

DWORD MachineAddressRows(std::vector<MIB_IPADDRROW>& rows)
{
    const CInterfaceAddresses list;
    if (list.Error() != 0)
        return CodeFromErrno(list.Error());

    std::set<std::string> addressed;
    // First pass: one row for each IPv4 address, noting its interface. The index comes from the
    // label-free name, so an aliased address such as eth0:1 gets eth0's index.
    for (const ifaddrs* entry = list.First(); entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const std::string name = InterfaceName(entry->ifa_name);
        addressed.insert(name);
        const bool broadcasts = (entry->ifa_flags & IFF_BROADCAST) != 0;
        // The broadcast is read only on IFF_BROADCAST interfaces, because ifa_broadaddr shares its
        // storage with the point-to-point destination.
        rows.push_back({AddressOf(entry->ifa_addr), if_nametoindex(name.c_str()),
                        AddressOf(entry->ifa_netmask), broadcasts ? AddressOf(entry->ifa_broadaddr) : 0,
                        65535, AddressTypeAddress});
    }
    // getifaddrs lists every interface at least once (its link entry).
    std::set<std::string> placeheld;
    // Second pass: one placeholder row for each non-loopback interface without an IPv4 address;
    // placeheld keeps it to one row even though getifaddrs lists an interface once for each
    // address family.
    for (const ifaddrs* entry = list.First(); entry; entry = entry->ifa_next)
    {
        const std::string name = InterfaceName(entry->ifa_name);
        if ((entry->ifa_flags & IFF_LOOPBACK) || addressed.contains(name) || !placeheld.insert(name).second)
            continue;
        rows.push_back({0, if_nametoindex(name.c_str()), 0, 0, 65535, AddressTypeNone});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MIB_IPADDRROW& a, const MIB_IPADDRROW& b)
                     { return a.interfaceIndex < b.interfaceIndex; });
    return 0;
}
} // namespace

IpAddrTableHandler SetIpAddrTableHandler(IpAddrTableHandler handler)
{
    const std::lock_guard lock(addressTableHandlerMutex);
    // Swaps under the lock and returns the previous handler.
    return std::exchange(addressTableHandler, std::move(handler));
}

DWORD GetIpAddrTable(MIB_IPADDRTABLE* table, DWORD& size)
{
    // The handler is copied under the lock and called outside it, so a handler may itself call
    // SetIpAddrTableHandler, and a swap made meanwhile does not affect a call already running.
    IpAddrTableHandler handler;
    {
        const std::lock_guard lock(addressTableHandlerMutex);
        handler = addressTableHandler;
    }
    std::vector<MIB_IPADDRROW> rows;
    const DWORD result = handler ? handler(rows) : MachineAddressRows(rows);
    if (result != 0)
        return result;
    return FillTable(table, size, rows);
}

DWORD GetIpForwardTable(MIB_IPFORWARDTABLE* table, DWORD& size)
{
    // The "e" mode opens the file close-on-exec.
    std::FILE* file = std::fopen("/proc/net/route", "re");
    if (!file)
        return CodeFromErrno(errno);

    std::vector<MIB_IPFORWARDROW> rows;
    char line[512];
    bool heading = true;
    while (std::fgets(line, sizeof line, file))
    {
        // The first line is the column heading.
        if (std::exchange(heading, false))
            continue;
        char name[IF_NAMESIZE + 1] = {};
        unsigned destination = 0, gateway = 0, flags = 0, metric = 0, mask = 0;
        // Columns are Iface, Destination, Gateway, Flags, RefCnt, Use, Metric and Mask; the two
        // counters are skipped. The hex fields are the raw 32-bit values, so they keep network
        // byte order. A line that does not yield six fields is dropped.
        if (std::sscanf(line, "%16s %x %x %x %*d %*d %u %x", name, &destination, &gateway, &flags, &metric,
                        &mask) != 6)
            continue;
        MIB_IPFORWARDROW row{};
        row.destination = destination;
        row.mask = mask;
        row.nextHop = gateway;
        // "*" for routes without a device, such as blackholes.
        row.interfaceIndex = if_nametoindex(name);
        row.type = (flags & RTF_GATEWAY) ? RouteTypeIndirect : RouteTypeDirect;
        row.metric1 = metric;
        rows.push_back(row);
    }
    std::fclose(file);
    return FillTable(table, size, rows);
}

DWORD AddIPAddress(DWORD address, DWORD mask, DWORD interfaceIndex, DWORD& context)
{
    const AddedAddress added{address, interfaceIndex, PrefixLength(mask)};
    if (address == 0 || address == INADDR_NONE || added.prefixLength < 0 || interfaceIndex == 0)
        return IPHELPER_ERROR_INVALID_PARAMETER;
    // The kernel itself only refuses the same address with the same mask on the same interface.
    if (MachineHasAddress(address))
        return IPHELPER_ERROR_ADDRESS_EXISTS;

    const int error = AddressRequest(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, added);
    // NLM_F_EXCL makes the kernel answer EEXIST for an exact duplicate, which is reported as
    // ADDRESS_EXISTS instead of what CodeFromErrno would give.
    if (error == EEXIST)
        return IPHELPER_ERROR_ADDRESS_EXISTS;
    if (error != 0)
        return CodeFromErrno(error);

    const std::lock_guard lock(addedAddressesMutex);
    // Takes the next free context that is not zero, skipping 0 after the counter wraps and any
    // number still in use.
    do
        ++lastContext;
    while (lastContext == 0 || addedAddresses.contains(lastContext));
    addedAddresses[lastContext] = added;
    context = lastContext;
    return 0;
}

DWORD DeleteIPAddress(DWORD context)
{
    AddedAddress added{};
    {
        // The entry is taken out under the lock, and the request is sent outside it, so the
        // netlink round trip does not hold up other adds and deletes.
        const std::lock_guard lock(addedAddressesMutex);
        const auto found = addedAddresses.find(context);
        if (found == addedAddresses.end())
            return IPHELPER_ERROR_INVALID_PARAMETER;
        added = found->second;
        addedAddresses.erase(found);
    }
    return CodeFromErrno(AddressRequest(RTM_DELADDR, 0, added));
}

DWORD CreateIpForwardEntry(const MIB_IPFORWARDROW& route)
{
    // NLM_F_EXCL makes a route that already exists with the same key fail with EEXIST, which
    // becomes IPHELPER_ERROR_ALREADY_EXISTS.
    return RouteRequest(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, route);
}

DWORD SetIpForwardEntry(const MIB_IPFORWARDROW& route)
{
    // Without NLM_F_CREATE the request only replaces an existing route and adds none.
    return RouteRequest(RTM_NEWROUTE, NLM_F_REPLACE, route);
}

DWORD DeleteIpForwardEntry(const MIB_IPFORWARDROW& route)
{
    return RouteRequest(RTM_DELROUTE, 0, route);
}

std::string FormatIpHelperMessage(DWORD code)
{
    switch (code)
    {
    case 0:
        return "The operation succeeded.";
    case IPHELPER_ERROR_ACCESS_DENIED:
        return "This user may not change the network configuration.";
    case IPHELPER_ERROR_NOT_ENOUGH_MEMORY:
        return "There is not enough memory for the operation.";
    case IPHELPER_ERROR_INVALID_PARAMETER:
        return "A value given to the operation is not valid.";
    case IPHELPER_ERROR_INSUFFICIENT_BUFFER:
        return "The buffer is too small for the table.";
    case IPHELPER_ERROR_NOT_FOUND:
        return "The address or route was not found.";
    case IPHELPER_ERROR_ADDRESS_EXISTS:
        return "The address is already present on this computer.";
    case IPHELPER_ERROR_NETWORK_UNREACHABLE:
        return "The gateway cannot be reached from this computer.";
    case IPHELPER_ERROR_NO_DEFAULT_ROUTE:
        return "There is no default route.";
    case IPHELPER_ERROR_EMPTY_ROUTE_TABLE:
        return "The route table is empty.";
    case IPHELPER_ERROR_ALREADY_EXISTS:
        return "The route already exists.";
    default:
        break;
    }
    // A system code has no bits above the low 16 other than IPHELPER_ERROR_SYSTEM, and the low 16
    // bits are the errno whose text is given. Example: errno 110 under the flag is 0x2000006E, and
    // masking gives back 110. Codes with other high bits get empty text.
    if ((code & ~0xFFFFu) == IPHELPER_ERROR_SYSTEM)
        return std::error_code(static_cast<int>(code & 0xFFFFu), std::generic_category()).message() + ".";
    return {};
}
