#include "DiagramKit/QtTextMetrics.h"

#include <QFontMetrics>
#include <cmath>

namespace DiagramKit {

QFont ChartFont(const std::string& face, int sizePoints)
{
    QFont font(QString::fromStdString(face));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizePoints * kChartDpi / 72.0))));
    return font;
}

QtTextMetrics::QtTextMetrics(std::string face) : m_Face(std::move(face)) {}

int QtTextMetrics::TextWidth(const std::string& text, int fontSizePoints) const
{
    return QFontMetrics(ChartFont(m_Face, fontSizePoints))
        .horizontalAdvance(QString::fromStdString(text));
}

int QtTextMetrics::TextHeight(const std::string&, int fontSizePoints) const
{
    return QFontMetrics(ChartFont(m_Face, fontSizePoints)).height();
}

} // namespace DiagramKit
