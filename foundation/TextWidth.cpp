#include "foundation/TextWidth.h"

std::string CutToWidth(const CDC& dc, const std::string& line, int width)
{
    if (dc.GetTextExtent(line).cx <= width)
        return line;
    // A start grows no narrower by a letter more: the longest that fits is searched for in halves.
    std::size_t fits = 0;
    std::size_t tooLong = line.size();
    while (tooLong - fits > 1)
    {
        const std::size_t middle = fits + (tooLong - fits) / 2;
        if (dc.GetTextExtent(line.substr(0, middle) + CutToWidthMark).cx <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    return line.substr(0, fits) + CutToWidthMark;
}
