#pragma once
// A text fitted to a width in the font a device context has selected, for a screen's field and a
// printout alike. Texts are Windows-1252.
#include "platform/Gdi.h"

#include <string>

// What a text cut to fit ends in.
inline const std::string CutToWidthMark = "...";

// The line when it fits the width (device units); else the longest start of it that fits with the
// mark behind it, and the mark.
std::string CutToWidth(const CDC& dc, const std::string& line, int width);
