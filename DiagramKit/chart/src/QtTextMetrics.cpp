#include "DiagramKit/QtTextMetrics.h"

#include <cmath>

namespace DiagramKit {

QFont ChartFont(const std::string& face, int sizePoints)
{
    QFont font(QString::fromStdString(face));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizePoints * kChartDpi / 72.0))));
    return font;
}

QtTextMetrics::QtTextMetrics(std::string face) : m_Face(std::move(face)) {}

const QFontMetrics& QtTextMetrics::Metrics(int fontSizePoints) const
{
    for (const auto& entry : m_Metrics)
        if (entry.first == fontSizePoints)
            return entry.second;
    m_Metrics.emplace_back(fontSizePoints, QFontMetrics(ChartFont(m_Face, fontSizePoints)));
    return m_Metrics.back().second;
}

int QtTextMetrics::TextWidth(const std::string& text, int fontSizePoints) const
{
    return Metrics(fontSizePoints).horizontalAdvance(QString::fromStdString(text));
}

int QtTextMetrics::TextHeight(const std::string&, int fontSizePoints) const
{
    return Metrics(fontSizePoints).height();
}

} // namespace DiagramKit
