/*
 * Checks inet_addr: dotted IPv4 text of one to four parts, each part decimal, octal with a leading
 * 0 or hexadecimal with 0x, gives the address in network byte order, and anything else gives
 * INADDR_NONE.
 */
#include "platform/InetAddr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The four bytes of a result as they lie in memory: the network order.
std::string Bytes(unsigned long address)
{
    // memcpy takes the bytes in memory order, so the text shows network order on any host.
    const auto value = std::uint32_t(address);
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}
} // namespace

TEST(InetAddrTest, ClassicFormsGiveTheAddressInNetworkOrder)
{
    struct Case
    {
        const char* text;
        const char* bytes;
    };
    for (const Case& c :
         {Case{"192.168.0.1", "192.168.0.1"}, Case{"1.2.3", "1.2.0.3"}, Case{"1.2.772", "1.2.3.4"},
          Case{"10.1", "10.0.0.1"}, Case{"10.65539", "10.1.0.3"}, Case{"16909060", "1.2.3.4"},
          Case{"0x7f.1", "127.0.0.1"}, Case{"010.0.0.1", "8.0.0.1"}, Case{"0.0.0.0", "0.0.0.0"},
          Case{"0XFF.0", "255.0.0.0"}})
    {
        const unsigned long address = inet_addr(c.text);
        ASSERT_NE(address, INADDR_NONE) << c.text;
        EXPECT_EQ(Bytes(address), c.bytes) << c.text;
    }
    // Valid, but the same value as the error.
    EXPECT_EQ(inet_addr("255.255.255.255"), INADDR_NONE);
}

TEST(InetAddrTest, AnythingElseIsRefused)
{
    // Refused: parts out of range for the bytes they fill, surrounding text or spaces, an invalid
    // octal "08", an empty "0x" and a sign.
    for (const char* text : {"", "a.b.c.d", "1.2.3.4.5", "1..2", "1.2.3.", ".1.2.3", "256.1.1.1", "1.2.3.256",
                             "1.2.65536", "1.16777216", "4294967296", "1.2.3.4 ", " 1.2.3.4", "1.2.3.4x",
                             "1.2.3.4\tabc", "08.1.1.1", "0x.1", "-1.2.3.4", "1,2,3,4"})
        EXPECT_EQ(inet_addr(text), INADDR_NONE) << '"' << text << '"';
    // A null pointer gives INADDR_NONE.
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}
