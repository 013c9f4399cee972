#pragma once
// Where a window full of views shows the plain view background, whatever the views hold.
#include <QPoint>

#include <utility>
#include <vector>

// The corners of the header band, the content and the footer band of a client area of the given
// size, each in the 20-pixel margins left and right of the grid, where no field goes.
inline std::vector<QPoint> ViewBackgroundPoints(int width, int height)
{
    const int band = int(height / 7.5);
    std::vector<QPoint> points;
    for (const auto& [top, bottom] :
         {std::pair{0, band}, std::pair{band, height - band}, std::pair{height - band, height}})
        for (const int y : {top, bottom - 1})
            for (const int x : {0, 19, width - 20, width - 1})
                points.emplace_back(x, y);
    return points;
}
