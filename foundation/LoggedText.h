#pragma once
// Outside text (a peer's record, a name from the profile) as one log line may carry it.
#include <cstddef>
#include <string>

constexpr std::size_t MaxLoggedTextLength = 1000;

// Whole up to `length` characters, else its start, "..." and how long it was.
std::string CutLoggedText(const std::string& text, std::size_t length = MaxLoggedTextLength);
