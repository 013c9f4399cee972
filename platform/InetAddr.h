#pragma once
// The IPv4 address text conversion of the socket library, for code that checks what a user typed.
// Kept apart from the system's own socket headers, which declare a function of the same name.
#include "platform/WinTypes.h"

// The error value of inet_addr: also the result of a valid "255.255.255.255".
#ifndef INADDR_NONE
constexpr unsigned long INADDR_NONE = 0xFFFFFFFFUL;
#endif

// An IPv4 address in the classic forms "a.b.c.d", "a.b.c" (c fills 16 bits), "a.b" (b fills 24
// bits) and "a" (32 bits), each part decimal, octal with a leading 0 or hexadecimal with 0x; the
// address in network byte order. INADDR_NONE for anything else: no text, an empty part, a part too
// large, blanks or any text before or after the address.
unsigned long inet_addr(const char* text);
