#pragma once
// Text from outside (a peer's record, a name from the profile or the print system) made fit to
// show: one line without control bytes, and a name of any length cut where it can be cut, in its
// middle, so that both its ends show: "Clinic-Reception-La...Upstairs-West". Names that differ
// anywhere, at their start or at their end, still look different.
#include <cstddef>
#include <string>

// Each control byte (below 0x20, DEL), TAB and line breaks too, as one blank: the text as one line
// of a log, a screen's cell or a printed field, with nothing that moves to a tab stop or ends it.
std::string ControlsAsBlanks(std::string text);

// What stands in a name where it is cut.
inline const std::string NameCutMark = "...";
// The name whole when it has at most `length` characters; else its start, the mark and its end,
// `length` characters in all, the start one longer when they cannot be alike. A length that leaves
// no room beside the mark gives the mark alone (as much of it as fits).
std::string CutInTheMiddle(const std::string& name, std::size_t length);

// The most of a name a screen is handed: far more than any line shows, so that a field fits what
// it shows to its own width and font, yet few enough that no field shapes megabytes.
constexpr std::size_t MaxScreenNameLength = 2000;
// A name from outside (a printer's, a file's, a patient's) as a screen shows it: one line, cut in
// its middle past `length` characters.
std::string ScreenName(const std::string& name, std::size_t length = MaxScreenNameLength);
