#pragma once
// The basic value types that the program's code is written with.
#include <cstdint>

using BOOL = int;
using BYTE = unsigned char;
using WORD = unsigned short;
using DWORD = std::uint32_t; // 32 bits, so tick arithmetic wraps as the program expects
using UINT = unsigned int;
using LONG = long;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using LPVOID = void*;
using LPCSTR = const char*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// 100-nanosecond intervals since 1601-01-01 UTC, in two 32-bit halves.
struct FILETIME
{
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};
