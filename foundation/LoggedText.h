#pragma once
// Outside text (a peer's record, a name from the profile) as one log line may carry it.
#include <cstddef>
#include <string>

constexpr std::size_t MaxLoggedTextLength = 1000;
// Room for the program's own words beside one outside text cut to its length. A line that holds
// more (an outside text nobody cut) is cut to it, so no text from outside fills the log or the
// console.
constexpr std::size_t MaxLoggedLineLength = MaxLoggedTextLength + 200;
// Enough of an identifier (a patient's, a sample's, a serial number) to find it by.
constexpr std::size_t MaxLoggedIdLength = 40;

// Whole up to `length` characters, else its start, "..." and how long it was.
std::string CutLoggedText(const std::string& text, std::size_t length = MaxLoggedTextLength);
// An identifier in quotes, cut as CutLoggedText cuts, with its length outside the quotes:
// "P-17", or "P-1700000000..." (900000 characters).
std::string LoggedId(const std::string& id);
// A name from outside (a printer's, from the profile) or a file's path in quotes, cut as
// CutLoggedText cuts, with its length outside the quotes: the words after it in the line are kept.
// A line that names two cuts each to half the length.
std::string LoggedName(const std::string& name, std::size_t length = MaxLoggedTextLength);
// Control characters as spaces, in UTF-8: a text as one line of the log file or the console.
std::string OneLineUtf8(std::string text);
