#pragma once
// Texts read back from a screen by their ink: dark pixels on the views' light backgrounds.
#include <QImage>
#include <QRect>

#include <utility>
#include <vector>

inline bool IsInk(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// Dark pixels inside the rectangle of the image.
inline int InkIn(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += IsInk(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The rows of the image that hold ink, as bands of consecutive rows.
inline std::vector<std::pair<int, int>> InkRowBands(const QImage& image)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y)
    {
        if (InkIn(image, QRect(0, y, image.width(), 1)) == 0)
            continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

// The lines of text of the image, top and bottom row each: lines that stand over each other run
// into one. An underscore below a line makes a thin band of its own, which is left out.
inline std::vector<std::pair<int, int>> TextLineBands(const QImage& image)
{
    std::vector<std::pair<int, int>> bands = InkRowBands(image);
    std::erase_if(bands, [](const std::pair<int, int>& band) { return band.second - band.first < 3; });
    return bands;
}

// Whether the line of text (an image of its rows) ends in the mark of a cut, "...": three dots, low
// on the line and apart, where a full stop is one.
inline bool EndsInMark(const QImage& line)
{
    const int middle = line.height() / 2;
    int dots = 0;
    int x = line.width() - 1;
    while (dots < 3)
    {
        while (x >= 0 && InkIn(line, QRect(x, 0, 1, line.height())) == 0)
            --x;
        if (x < 0)
            return false;
        // One dot: columns of ink next to each other, all of it in the line's lower half.
        for (; x >= 0 && InkIn(line, QRect(x, 0, 1, line.height())) > 0; --x)
            if (InkIn(line, QRect(x, 0, 1, middle)) > 0)
                return false;
        ++dots;
    }
    return true;
}

// The lines of the image that end in the mark of a cut.
inline int MarkedLines(const QImage& image)
{
    int marked = 0;
    for (const auto& [top, bottom] : TextLineBands(image))
        marked += EndsInMark(image.copy(0, top, image.width(), bottom - top + 1)) ? 1 : 0;
    return marked;
}
