#pragma once
// Pixel probes of grabbed widgets. Header only; the suite links Qt's widgets.

#include <QImage>
#include <QRect>
#include <QRgb>

// True when `picture` holds, inside `area` (picture coordinates), a pixel of another colour
// than `background`: something was drawn there.
inline bool DrawnIn(const QImage& picture, const QRect& area, QRgb background)
{
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (picture.pixel(x, y) != background)
                return true;
    return false;
}
