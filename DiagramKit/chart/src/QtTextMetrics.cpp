/*
 * Makes the chart's fonts from point sizes and measures texts with them in pixels, keeping the
 * metrics and known widths of each point size, so even the const methods fill a cache.
 */
#include "DiagramKit/QtTextMetrics.h"

#include <cmath>

namespace DiagramKit {

QFont ChartFont(const std::string& face, int sizePoints)
{
    QFont font(QString::fromStdString(face));
    // At 96 dpi, 8 points give 10.67 and so 11 pixels; Qt refuses a pixel size below 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizePoints * kChartDpi / 72.0))));
    return font;
}

QtTextMetrics::QtTextMetrics(std::string face) : m_Face(std::move(face)) {}

QtTextMetrics::SSize& QtTextMetrics::Size(int fontSizePoints) const
{
    for (SSize& size : m_Sizes)
        if (size.points == fontSizePoints)
            return size;
    m_Sizes.push_back({fontSizePoints, QFontMetrics(ChartFont(m_Face, fontSizePoints)), {}});
    return m_Sizes.back();
}

int QtTextMetrics::TextWidth(const std::string& text, int fontSizePoints) const
{
    constexpr std::size_t kKept = 1024;
    SSize& size = Size(fontSizePoints);
    if (auto it = size.widths.find(text); it != size.widths.end())
        return it->second;
    const int width = size.metrics.horizontalAdvance(QString::fromStdString(text));
    // A full table is emptied whole, which bounds memory when texts keep changing.
    if (size.widths.size() >= kKept)
        size.widths.clear();
    size.widths.emplace(text, width);
    return width;
}

int QtTextMetrics::TextHeight(const std::string&, int fontSizePoints) const
{
    return Size(fontSizePoints).metrics.height();
}

} // namespace DiagramKit
