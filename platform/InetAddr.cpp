#include "platform/InetAddr.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace
{
// One part of the address: digits in the base its prefix chooses; false without digits or past
// 32 bits.
bool ReadPart(const char*& at, std::uint64_t& value)
{
    int base = 10;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))
    {
        base = 16;
        at += 2;
    }
    else if (at[0] == '0')
        base = 8;
    value = 0;
    const char* first = at;
    for (;; ++at)
    {
        int digit = -1;
        const char c = *at;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            break;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        if (value > 0xFFFFFFFFULL)
            return false;
    }
    // A lone "0" is a digit of its own; "0x" needs one more.
    return at != first || base == 8;
}
} // namespace

unsigned long inet_addr(const char* text)
{
    if (text == nullptr || *text == '\0')
        return INADDR_NONE;
    std::array<std::uint64_t, 4> parts{};
    int count = 0;
    const char* at = text;
    for (;;)
    {
        if (count == 4 || !ReadPart(at, parts[std::size_t(count)]))
            return INADDR_NONE;
        ++count;
        if (*at == '\0')
            break;
        if (*at != '.')
            return INADDR_NONE;
        ++at;
    }
    // The last part fills what the parts before it leave.
    const int lastBits = 8 * (5 - count);
    std::uint64_t address = 0;
    for (int i = 0; i < count - 1; ++i)
    {
        if (parts[std::size_t(i)] > 0xFF)
            return INADDR_NONE;
        address |= parts[std::size_t(i)] << (24 - 8 * i);
    }
    const std::uint64_t last = parts[std::size_t(count - 1)];
    if (lastBits < 32 && last >= (std::uint64_t(1) << lastBits))
        return INADDR_NONE;
    address |= last;
    // Network byte order: the first part first in memory.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(address >> 24), static_cast<unsigned char>(address >> 16),
        static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address)};
    std::uint32_t network = 0;
    std::memcpy(&network, bytes, sizeof network);
    return network;
}
