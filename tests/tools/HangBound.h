#pragma once
// How long a test waits for the program to get somewhere before it calls the program hung.
#include <chrono>
#include <cstdint>

// Far beyond what one step takes in a sanitizer build on two busy cores, so that a slow machine
// makes a test slower, never red; below ctest's time-out (300 s), so that the failure still says
// what did not happen. Waits that expect nothing to come keep short bounds of their own.
inline constexpr std::chrono::seconds HangBound{60};
// The same for calls that take milliseconds as a number.
inline constexpr std::uint32_t HangBoundMs = std::uint32_t(std::chrono::milliseconds(HangBound).count());
