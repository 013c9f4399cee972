/*
 * Tests IpHelper's address table, first-adapter choice, default-gateway lookup, adding and
 * removing the program's own adapter address, redirecting and restoring the default route, and
 * error texts. Tests that change the network run their body in RunInOwnNetworkNamespace, a forked
 * child in a fresh network namespace. There they build interfaces, addresses and routes with the
 * test's own rtnetlink requests (CSetupRequest) and compare the results with getifaddrs and
 * /proc/net/route. A child that cannot set up its namespace sends a reason through a pipe and
 * exits with SkippedExit, which the parent turns into a skip. Other tests only read the machine's
 * tables, or feed made-up rows through SetIpAddrTableHandler.
 */
#include "lis/IpHelper.h"

#include "platform/IpHelperApi.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Whatever changes the network does so only inside a namespace that a forked child makes for
// itself; the machine's own interfaces and routes are only ever read.

namespace
{
// This only needs to differ from 0 and 1, which the child uses for passing and failing.
constexpr int SkippedExit = 77;
// Stays -1 in the parent; the child sets it to the write end of the reason pipe.
int skipReasonFd = -1;

// Only in the child: tells the parent why the test cannot run here and ends the child.
[[noreturn]] void SkipChild(const std::string& reason)
{
    if (write(skipReasonFd, reason.data(), reason.size()) < 0)
    {
        // The parent then skips without a reason.
    }
    std::fflush(stdout);
    // The output is flushed by hand because _exit skips stdio flushing and the exit handlers and
    // static destructors copied from the parent.
    _exit(SkippedExit);
}

// Runs body in a forked child inside a fresh network namespace; its failures are printed by the
// child and fail the test here.
void RunInOwnNetworkNamespace(const std::function<void()>& body)
{
    int reasonPipe[2];
    ASSERT_EQ(pipe2(reasonPipe, O_CLOEXEC), 0);
    // Flushing before fork keeps buffered output from being printed twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0)
    {
        close(reasonPipe[0]);
        skipReasonFd = reasonPipe[1];
        // Making a network namespace needs privileges that many build machines lack, so failing
        // here skips the test instead of failing it.
        if (unshare(CLONE_NEWNET) != 0)
            SkipChild(std::string("this process may not make a network namespace of its own (unshare: ") +
                      std::strerror(errno) + ")");
        body();
        std::fflush(stdout);
        // HasFailure sees the EXPECT failures of body inside the child; they become exit code 1
        // for the parent.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // The parent closes its copy of the write end, so read sees end of file once the child exits
    // or skips; otherwise the loop would block forever.
    close(reasonPipe[1]);
    std::string reason;
    char buffer[256];
    // Reads until end of file, retrying on EINTR; a skip reason may arrive in several pieces.
    for (ssize_t got; (got = read(reasonPipe[0], buffer, sizeof buffer)) != 0;)
    {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        reason.append(buffer, static_cast<std::size_t>(got));
    }
    close(reasonPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only the exit code tells a skip from a pass, so an empty reason still skips.
    if (WIFEXITED(status) && WEXITSTATUS(status) == SkippedExit)
        GTEST_SKIP() << reason;
    // WTERMSIG is read only when the child did not exit normally, which is when the assertion
    // prints it.
    ASSERT_TRUE(WIFEXITED(status)) << "the namespace child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks inside the namespace failed (printed above)";
}

// The test's own rtnetlink requests, to set up a namespace without the code under test.
class CSetupRequest
{
public:
    // Every request asks for an acknowledgement, so Send always has an answer to read; the caller
    // adds only its own flags, such as create.
    CSetupRequest(std::uint16_t type, std::uint16_t flags, const void* body, std::size_t length)
    {
        Header()->nlmsg_len = NLMSG_LENGTH(length);
        Header()->nlmsg_type = type;
        Header()->nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
        std::memcpy(NLMSG_DATA(Header()), body, length);
    }

    // The offset of the attribute, for Close when it nests others.
    std::size_t Add(std::uint16_t type, const void* data, std::size_t length)
    {
        // Attributes start at the aligned end of what the message holds so far.
        const std::size_t offset = NLMSG_ALIGN(Header()->nlmsg_len);
        rtattr attribute{static_cast<std::uint16_t>(RTA_LENGTH(length)), type};
        std::memcpy(m_buffer + offset, &attribute, sizeof attribute);
        if (length)
            std::memcpy(m_buffer + offset + RTA_LENGTH(0), data, length);
        // The message grows by the aligned attribute, header plus data.
        Header()->nlmsg_len = static_cast<std::uint32_t>(offset + RTA_ALIGN(RTA_LENGTH(length)));
        return offset;
    }
    std::size_t Add(std::uint16_t type, const std::string& text)
    {
        // The terminating NUL goes along because the kernel reads names as C strings.
        return Add(type, text.c_str(), text.size() + 1);
    }
    std::size_t Add(std::uint16_t type, std::uint32_t value) { return Add(type, &value, sizeof value); }

    // Sets the nesting attribute's length to everything from its offset to the current end, so the
    // attributes added after it count as its contents. For example, in MakeDevice, IFLA_LINKINFO
    // takes 4 bytes and a kind of "dummy" 12 aligned bytes (4 + 6 rounded up), so Close writes 16.
    void Close(std::size_t nest)
    {
        const auto length = static_cast<std::uint16_t>(Header()->nlmsg_len - nest);
        std::memcpy(m_buffer + nest, &length, sizeof length);
    }

    // The kernel's errno.
    int Send()
    {
        const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return errno;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        // EIO is kept when the answer is too short to hold the error field.
        Header()->nlmsg_seq = 1;
        int result = EIO;
        alignas(nlmsghdr) unsigned char answer[4096];
        if (sendto(fd, m_buffer, Header()->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                   sizeof kernel) < 0)
            result = errno;
        else if (const ssize_t got = recv(fd, answer, sizeof answer, 0);
                 got >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(int))))
        {
            int error = 0;
            // The acknowledgement's error field follows the header; the kernel sends 0 on success
            // or a negative errno, hence the sign change.
            std::memcpy(&error, answer + NLMSG_HDRLEN, sizeof error);
            result = -error;
        }
        close(fd);
        return result;
    }

private:
    nlmsghdr* Header() { return reinterpret_cast<nlmsghdr*>(m_buffer); }

    alignas(nlmsghdr) unsigned char m_buffer[512] = {};
};

// Gives the address in network order, ready for rtnetlink and MIB_IPADDRROW; unparsable text fails
// the current test and yields 0.
std::uint32_t Address(const std::string& text)
{
    in_addr in{};
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &in), 1) << text;
    return in.s_addr;
}

// A setup step that the kernel refuses skips the test, because the code under test was not
// reached.
void Require(const std::string& what, int error)
{
    if (error != 0)
        SkipChild("cannot set up the test namespace: " + what + ": " + std::strerror(error));
}

void LinkUp(const std::string& name)
{
    ifinfomsg body{};
    body.ifi_family = AF_UNSPEC;
    body.ifi_index = static_cast<int>(if_nametoindex(name.c_str()));
    // ifi_change limits the request to the IFF_UP flag, leaving the link's other flags as they
    // are.
    body.ifi_flags = IFF_UP;
    body.ifi_change = IFF_UP;
    Require("bringing up " + name, CSetupRequest(RTM_NEWLINK, 0, &body, sizeof body).Send());
}

// A dummy device where the kernel has them, else an empty bridge: both carry addresses and routes.
void MakeDevice(const std::string& name, bool up = true)
{
    int error = 0;
    // Tries each kind in turn; error keeps the last answer, so it reports the bridge's refusal
    // only when both fail.
    for (const char* kind : {"dummy", "bridge"})
    {
        ifinfomsg body{};
        CSetupRequest request(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL, &body, sizeof body);
        request.Add(IFLA_IFNAME, name);
        // IFLA_LINKINFO nests IFLA_INFO_KIND, and Close then fixes its length.
        const std::size_t info = request.Add(IFLA_LINKINFO, nullptr, 0);
        request.Add(IFLA_INFO_KIND, std::string(kind));
        request.Close(info);
        error = request.Send();
        if (error == 0)
            break;
    }
    Require("making device " + name, error);
    if (up)
        LinkUp(name);
}

void AddAddress(const std::string& name, const std::string& address, int prefixLength)
{
    ifaddrmsg body{};
    body.ifa_family = AF_INET;
    body.ifa_prefixlen = static_cast<unsigned char>(prefixLength);
    body.ifa_index = if_nametoindex(name.c_str());
    CSetupRequest request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, &body, sizeof body);
    // IFA_LOCAL and IFA_ADDRESS are the same for an interface that is not point-to-point.
    request.Add(IFA_LOCAL, Address(address));
    request.Add(IFA_ADDRESS, Address(address));
    Require("adding " + address + " to " + name, request.Send());
}

void AddDefaultRoute(const std::string& gateway)
{
    rtmsg body{};
    body.rtm_family = AF_INET;
    body.rtm_table = RT_TABLE_MAIN;
    body.rtm_protocol = RTPROT_BOOT;
    body.rtm_scope = RT_SCOPE_UNIVERSE;
    body.rtm_type = RTN_UNICAST;
    CSetupRequest request(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, &body, sizeof body);
    request.Add(RTA_GATEWAY, Address(gateway));
    Require("adding a default route via " + gateway, request.Send());
}

// lo with 127.0.0.1/8 and sc0 with 10.99.0.1/24, both up.
void MakeLan()
{
    LinkUp("lo");
    MakeDevice("sc0");
    AddAddress("sc0", "10.99.0.1", 24);
}

// "address/prefix" of every IPv4 address of the interface, as getifaddrs lists them.
std::set<std::string> AddressesOn(const std::string& name)
{
    std::set<std::string> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || name != entry->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
        const std::uint32_t mask =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        found.insert(std::string(text) + "/" + std::to_string(std::popcount(mask)));
    }
    freeifaddrs(list);
    return found;
}

// Every IPv4 address of the machine.
std::set<std::string> MachineAddresses()
{
    std::set<std::string> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                  sizeof text);
        found.insert(text);
    }
    freeifaddrs(list);
    return found;
}

// "gateway interface" of every default route, in the order of /proc/net/route.
std::vector<std::string> DefaultRoutes()
{
    std::vector<std::string> routes;
    std::ifstream file("/proc/net/route");
    std::string line;
    // Skips the column heading.
    std::getline(file, line);
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        std::string name, destination, gateway;
        fields >> name >> destination >> gateway;
        // A destination of 0 marks a default route; other routes are passed over.
        if (std::stoul(destination, nullptr, 16) != 0)
            continue;
        in_addr in{};
        // The file prints the address as hex of its stored 32-bit value, so it goes straight into
        // s_addr without a byte swap.
        in.s_addr = static_cast<std::uint32_t>(std::stoul(gateway, nullptr, 16));
        routes.push_back(std::string(inet_ntoa(in)) + " " + name);
    }
    return routes;
}

// The code at the end of GetIpHelperErrorText.
DWORD LastErrorCode()
{
    const std::string text = GetIpHelperErrorText();
    const std::size_t at = text.rfind(", Error=");
    EXPECT_NE(at, std::string::npos) << text;
    // The code follows the 8 characters of ", Error="; when it is missing, ~0 matches no expected
    // code.
    return at == std::string::npos ? ~DWORD{0} : static_cast<DWORD>(std::stoul(text.substr(at + 8)));
}
} // namespace

TEST(IpHelperAddressTable, ListsEveryInterfaceInIndexOrderWithAnEmptyRowForOneWithoutAddress)
{
    // lo comes first by index, sc1 is listed though it is down, and sc2, which has no address,
    // shows as a row of zeros.
    RunInOwnNetworkNamespace(
        []
        {
            LinkUp("lo");
            MakeDevice("sc0");
            AddAddress("sc0", "10.99.0.1", 24);
            MakeDevice("sc1", false);
            AddAddress("sc1", "10.99.1.1", 16);
            MakeDevice("sc2");

            const struct
            {
                std::string address;
                std::string mask;
            } expected[] = {
                {"127.0.0.1", "255.0.0.0"},
                {"10.99.0.1", "255.255.255.0"},
                {"10.99.1.1", "255.255.0.0"},
                {"0.0.0.0", "0.0.0.0"},
            };
            ASSERT_TRUE(ReadIpAddrTable()) << GetIpHelperErrorText();
            ASSERT_EQ(GetIpAddrTableEntryCount(), std::size(expected));
            for (int i = 0; i < static_cast<int>(std::size(expected)); ++i)
            {
                std::string address, mask;
                EXPECT_TRUE(GetAdaptorIp(address, mask, i)) << i;
                EXPECT_EQ(address, expected[i].address) << i;
                EXPECT_EQ(mask, expected[i].mask) << i;
            }
            // An index one past the end and -1 both fail and leave the outputs untouched.
            for (const int beyond : {static_cast<int>(std::size(expected)), -1})
            {
                std::string address = "kept", mask = "kept";
                EXPECT_FALSE(GetAdaptorIp(address, mask, beyond)) << beyond;
                EXPECT_EQ(address + mask, "keptkept");
            }
        });
}

TEST(IpHelperAddressTable, HoldsTheMachinesAddresses)
{
    ASSERT_TRUE(ReadIpAddrTable()) << GetIpHelperErrorText();
    const int count = static_cast<int>(GetIpAddrTableEntryCount());
    std::set<std::string> listed;
    for (int i = 0; i < count; ++i)
    {
        std::string address, mask;
        ASSERT_TRUE(GetAdaptorIp(address, mask, i)) << i;
        if (address != "0.0.0.0")
            listed.insert(address);
    }
    EXPECT_EQ(listed, MachineAddresses());
    std::string address, mask;
    EXPECT_FALSE(GetAdaptorIp(address, mask, count));
}

// The address the settings show is the one of the adapter an address would be added to.
TEST(IpHelperAddressTable, TheFirstAdaptorIsTheFirstEntryThatIsNotLoopback)
{
    auto row = [](const char* address, const char* mask, DWORD index)
    { return MIB_IPADDRROW{inet_addr(address), index, inet_addr(mask), 0, 0, 0}; };
    struct Case
    {
        const char* name;
        std::vector<MIB_IPADDRROW> rows;
        DWORD result;
        bool found;
        const char* address;
        const char* mask;
    };
    // The first entry that is not loopback wins even when it still has no address; loopback alone
    // is taken; an empty or unreadable table leaves the outputs as they were.
    const std::vector<Case> cases = {
        {"loopback first",
         {row("127.0.0.1", "255.0.0.0", 1), row("192.168.7.20", "255.255.255.0", 2)},
         0,
         true,
         "192.168.7.20",
         "255.255.255.0"},
        {"an adapter still without address",
         {row("127.0.0.1", "255.0.0.0", 1), row("0.0.0.0", "0.0.0.0", 2), row("10.0.0.4", "255.0.0.0", 3)},
         0,
         true,
         "0.0.0.0",
         "0.0.0.0"},
        {"only loopback", {row("127.0.0.1", "255.0.0.0", 1)}, 0, true, "127.0.0.1", "255.0.0.0"},
        {"no entry", {}, 0, false, "kept", "kept"},
        {"a table that cannot be read", {}, IPHELPER_ERROR_ACCESS_DENIED, false, "kept", "kept"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetIpAddrTableHandler(
            [&c](std::vector<MIB_IPADDRROW>& rows)
            {
                rows = c.rows;
                return c.result;
            });
        std::string address = "kept";
        std::string mask = "kept";
        EXPECT_EQ(GetFirstAdaptorIp(address, mask), c.found);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(mask, c.mask);
    }
    // Restores reading of the real table for the tests that follow.
    SetIpAddrTableHandler(nullptr);
}

TEST(IpHelperDefaultGateway, TellsAnEmptyRouteTableFromOneWithoutDefaultRoute)
{
    RunInOwnNetworkNamespace(
        []
        {
            // A new namespace's main table is empty, even with lo up.
            LinkUp("lo");
            std::string gateway = "kept";
            // With no route at all, the gateway stays untouched and the error code differs from
            // the one for a table without default route.
            EXPECT_FALSE(GetAdaptorDefaultGateway(gateway));
            EXPECT_EQ(gateway, "kept");
            EXPECT_EQ(LastErrorCode(), 2402u);

            MakeDevice("sc0");
            AddAddress("sc0", "10.99.0.1", 24);
            EXPECT_FALSE(GetAdaptorDefaultGateway(gateway));
            // Without a default route the gateway is still written, as zeros.
            EXPECT_EQ(gateway, "0.0.0.0");
            const std::string text = GetIpHelperErrorText();
            EXPECT_TRUE(text.ends_with(", Error=2250")) << text;
            // The text carries the system's message before the code, not only the code.
            EXPECT_GT(text.size(), std::string(", Error=2250").size()) << "the system's text is missing";

            AddDefaultRoute("10.99.0.254");
            EXPECT_TRUE(GetAdaptorDefaultGateway(gateway)) << GetIpHelperErrorText();
            EXPECT_EQ(gateway, "10.99.0.254");
        });
}

TEST(IpHelperDefaultGateway, AgreesWithTheMachinesRouteTable)
{
    const std::vector<std::string> routes = DefaultRoutes();
    std::string gateway;
    const bool found = GetAdaptorDefaultGateway(gateway);
    if (routes.empty())
    {
        EXPECT_FALSE(found);
        // An empty list from /proc leaves two causes, an empty table or one without a default
        // route, so either code passes.
        EXPECT_TRUE(LastErrorCode() == 2250u || LastErrorCode() == 2402u) << GetIpHelperErrorText();
    }
    else
    {
        EXPECT_TRUE(found) << GetIpHelperErrorText();
        // The first default route in /proc order is the one expected.
        EXPECT_EQ(gateway, routes.front().substr(0, routes.front().find(' ')));
    }
}

TEST(IpHelperAddAdaptorIp, ReplacesItsOwnAddressOnTheFirstAdapterAndRemovesItAgain)
{
    RunInOwnNetworkNamespace(
        []
        {
            MakeLan();
            EXPECT_TRUE(AddAdaptorIp("10.99.0.2", "255.255.255.0")) << GetIpHelperErrorText();
            EXPECT_EQ(LastErrorCode(), 0u);
            // AddAdaptorIp adds to sc0, the first adapter that is not loopback, and keeps sc0's
            // own address.
            EXPECT_EQ(AddressesOn("sc0"), (std::set<std::string>{"10.99.0.1/24", "10.99.0.2/24"}));
            EXPECT_EQ(AddressesOn("lo"), std::set<std::string>{"127.0.0.1/8"});

            EXPECT_TRUE(AddAdaptorIp("10.99.0.3", "255.255.0.0")) << GetIpHelperErrorText();
            // A second add replaces the first added address and takes its new mask, /16.
            EXPECT_EQ(AddressesOn("sc0"), (std::set<std::string>{"10.99.0.1/24", "10.99.0.3/16"}));

            EXPECT_TRUE(RemAdaptorIp()) << GetIpHelperErrorText();
            EXPECT_EQ(AddressesOn("sc0"), std::set<std::string>{"10.99.0.1/24"});
            // A second removal finds nothing of its own and still succeeds.
            EXPECT_TRUE(RemAdaptorIp());
            EXPECT_EQ(AddressesOn("sc0"), std::set<std::string>{"10.99.0.1/24"});
        });
}

TEST(IpHelperAddAdaptorIp, GivesAnAdapterWithoutAddressItsFirstOne)
{
    RunInOwnNetworkNamespace(
        []
        {
            LinkUp("lo");
            MakeDevice("sc0");
            EXPECT_TRUE(AddAdaptorIp("10.99.2.5", "255.255.255.0")) << GetIpHelperErrorText();
            EXPECT_EQ(AddressesOn("sc0"), std::set<std::string>{"10.99.2.5/24"});
            EXPECT_TRUE(RemAdaptorIp()) << GetIpHelperErrorText();
            // The adapter's only address was the added one, so removal leaves sc0 empty.
            EXPECT_TRUE(AddressesOn("sc0").empty());
        });
}

TEST(IpHelperAddAdaptorIp, AnAddressAlreadyPresentCountsAsAddedButIsNeverRemoved)
{
    RunInOwnNetworkNamespace(
        []
        {
            MakeLan();
            const struct
            {
                std::string address;
                std::string mask;
            } cases[] = {
                {"10.99.0.1", "255.255.255.0"},
                {"10.99.0.1", "255.255.0.0"},
                {"127.0.0.1", "255.0.0.0"},
            };
            for (const auto& c : cases)
            {
                // Each case starts with one added address of the helper's own.
                ASSERT_TRUE(AddAdaptorIp("10.99.0.2", "255.255.255.0")) << GetIpHelperErrorText();
                // Adding an address already on sc0, with its own or another mask, or one on lo,
                // succeeds without adding anything.
                EXPECT_TRUE(AddAdaptorIp(c.address, c.mask)) << c.address << " " << c.mask;
                EXPECT_EQ(LastErrorCode(), 0u) << c.address << " " << c.mask;
                // The address added before goes in any case.
                EXPECT_EQ(AddressesOn("sc0"), std::set<std::string>{"10.99.0.1/24"})
                    << c.address << " " << c.mask;
                EXPECT_TRUE(RemAdaptorIp());
                // The existing address was never taken as the helper's own, so removal leaves it.
                EXPECT_EQ(AddressesOn("sc0"), std::set<std::string>{"10.99.0.1/24"})
                    << c.address << " " << c.mask;
                EXPECT_EQ(AddressesOn("lo"), std::set<std::string>{"127.0.0.1/8"})
                    << c.address << " " << c.mask;
            }
        });
}

TEST(IpHelperAddAdaptorIp, RefusesFaultyValuesAndMachinesWithoutAdapter)
{
    RunInOwnNetworkNamespace(
        []
        {
            // A new namespace has no address at all until lo comes up.
            EXPECT_FALSE(AddAdaptorIp("10.99.0.2", "255.255.255.0"));
            // Expected code for a machine without a usable adapter.
            EXPECT_EQ(LastErrorCode(), 1168u);

            MakeLan();
            const struct
            {
                std::string address;
                std::string mask;
            } cases[] = {
                {"10.99.0.300", "255.255.255.0"}, {"", "255.255.255.0"},
                {"10.99.0.2", "255.0.255.0"},     {"10.99.0.2", "mask"},
                {"0.0.0.0", "255.255.255.0"},
            };
            for (const auto& c : cases)
            {
                ASSERT_TRUE(AddAdaptorIp("10.99.0.9", "255.255.255.0")) << GetIpHelperErrorText();
                EXPECT_FALSE(AddAdaptorIp(c.address, c.mask)) << c.address << " " << c.mask;
                EXPECT_EQ(LastErrorCode(), 87u) << c.address << " " << c.mask;
                EXPECT_EQ(AddressesOn("sc0"), std::set<std::string>{"10.99.0.1/24"})
                    << c.address << " " << c.mask;
            }
        });
}

TEST(IpHelperDefGate, SetDefGateRedirectsTheDefaultRouteAndRemDefGateRestoresIt)
{
    RunInOwnNetworkNamespace(
        []
        {
            MakeLan();
            AddDefaultRoute("10.99.0.254");

            EXPECT_TRUE(SetDefGate("10.99.0.253")) << GetIpHelperErrorText();
            EXPECT_EQ(LastErrorCode(), 0u);
            // The default route now goes through the new gateway on the same interface, and no
            // second default route stands beside it.
            EXPECT_EQ(DefaultRoutes(), std::vector<std::string>{"10.99.0.253 sc0"});

            // Reading the gateway while ours is in force must not lose the route to restore.
            std::string gateway;
            EXPECT_TRUE(GetAdaptorDefaultGateway(gateway));
            EXPECT_EQ(gateway, "10.99.0.253");

            EXPECT_TRUE(SetDefGate("10.99.0.252")) << GetIpHelperErrorText();
            // A second redirect replaces the first while keeping the original route for restoring.
            EXPECT_EQ(DefaultRoutes(), std::vector<std::string>{"10.99.0.252 sc0"});

            EXPECT_TRUE(RemDefGate()) << GetIpHelperErrorText();
            // The route from before the first redirect comes back, not the intermediate one.
            EXPECT_EQ(DefaultRoutes(), std::vector<std::string>{"10.99.0.254 sc0"});
            EXPECT_TRUE(RemDefGate());
            // A second restore has nothing to restore and still succeeds.
            EXPECT_EQ(DefaultRoutes(), std::vector<std::string>{"10.99.0.254 sc0"});
        });
}

TEST(IpHelperDefGate, WithoutDefaultRouteNothingChanges)
{
    RunInOwnNetworkNamespace(
        []
        {
            MakeLan();
            EXPECT_TRUE(RemDefGate());
            // With no default route, redirecting succeeds without adding one.
            EXPECT_TRUE(SetDefGate("10.99.0.253")) << GetIpHelperErrorText();
            EXPECT_EQ(LastErrorCode(), 0u);
            EXPECT_TRUE(DefaultRoutes().empty());
            EXPECT_TRUE(RemDefGate());
            EXPECT_TRUE(DefaultRoutes().empty());
        });
}

TEST(IpHelperDefGate, AFailedRedirectKeepsTheDefaultRoute)
{
    RunInOwnNetworkNamespace(
        []
        {
            MakeLan();
            AddDefaultRoute("10.99.0.254");
            const struct
            {
                std::string gateway;
                DWORD error;
            } cases[] = {
                {"10.98.0.1", 1231}, // not on any attached network
                {"gateway", 87},
            };
            for (const auto& c : cases)
            {
                // A gateway outside every attached network and text that is not an address are
                // refused with their own codes.
                EXPECT_FALSE(SetDefGate(c.gateway)) << c.gateway;
                EXPECT_EQ(LastErrorCode(), c.error) << c.gateway;
                EXPECT_EQ(DefaultRoutes(), std::vector<std::string>{"10.99.0.254 sc0"}) << c.gateway;
                // After a failed redirect there is nothing to restore, so the route stays.
                EXPECT_TRUE(RemDefGate()) << c.gateway;
                EXPECT_EQ(DefaultRoutes(), std::vector<std::string>{"10.99.0.254 sc0"}) << c.gateway;
            }
        });
}

TEST(IpHelperErrorText, TheSystemKnowsEveryCodeTheFunctionsGive)
{
    for (const DWORD code :
         {8u, 87u, 122u, 1168u, 1221u, 1231u, 2250u, 2402u, 5010u, IPHELPER_ERROR_SYSTEM | ENOSPC})
        EXPECT_FALSE(FormatIpHelperMessage(code).empty()) << code;
    // A code that the functions never give has no text.
    EXPECT_EQ(FormatIpHelperMessage(12345), "");
}
