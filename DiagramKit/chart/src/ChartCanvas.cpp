/*
 * Turns canvas calls, with a pen position and TColor colours, into QPainter calls. The pen, brush
 * and clip live in the borrowed painter, while the font, its colour and the position are kept in
 * the canvas, so drawn text leaves the painter's own font and pen as they were. Without a painter
 * the drawing calls do nothing and the text measurements return 0.
 */
#include "DiagramKit/ChartCanvas.h"

#include <QFontMetrics>
#include <QPainter>

#include "DiagramKit/QtTextMetrics.h"
#include "QtDrawing.h"

namespace DiagramKit {

// The red byte is the lowest: 0x0000FF gives red 255. clNone and clDefault give an invalid QColor,
// which callers test with isValid() to leave something undrawn.
QColor ToQColor(TColor color)
{
    if (color == clNone || color == clDefault)
        return {};
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QPen ToQPen(TColor color, int width, TPenStyle style, bool visible)
{
    const QColor c = ToQColor(color);
    // A width below 1 must end here, because Qt would draw a pen of width 0 as a one-pixel line.
    if (!visible || style == psClear || !c.isValid() || width < 1)
        return QPen(Qt::NoPen);
    // Indexed by the style, so the entries must keep the order of the enum from psSolid to
    // psDashDotDot. Styles outside that range are drawn solid.
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine};
    const Qt::PenStyle qtStyle =
        style >= psSolid && style <= psDashDotDot ? kStyles[style] : Qt::SolidLine;
    QPen pen(c, width, qtStyle, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

ChartCanvas::ChartCanvas(QPainter& painter)
    : m_Painter(&painter), m_Font(ChartFont(kChartFontFace, 8)), m_FontColor(Qt::black)
{
}

void ChartCanvas::SetPen(TColor color, int width, TPenStyle style)
{
    if (m_Painter)
        m_Painter->setPen(ToQPen(color, width, style));
}

void ChartCanvas::SetBrush(TColor color)
{
    if (!m_Painter)
        return;
    const QColor c = ToQColor(color);
    m_Painter->setBrush(c.isValid() ? QBrush(c) : QBrush(Qt::NoBrush));
}

void ChartCanvas::SetFont(const std::string& face, int sizePoints, TColor color)
{
    m_Font = ChartFont(face, sizePoints);
    const QColor c = ToQColor(color);
    m_FontColor = c.isValid() ? c : QColor(Qt::black);
}

void ChartCanvas::MoveTo(int x, int y)
{
    m_Position = QPoint(x, y);
}

void ChartCanvas::LineTo(int x, int y)
{
    const QPoint to(x, y);
    if (m_Painter) {
        // As the system's canvas draws them: the gaps of a broken line show the brush.
        const bool gaps = m_Painter->pen().style() != Qt::SolidLine &&
                          m_Painter->pen().style() != Qt::NoPen &&
                          m_Painter->brush().style() != Qt::NoBrush;
        if (gaps) {
            m_Painter->setBackground(m_Painter->brush());
            m_Painter->setBackgroundMode(Qt::OpaqueMode);
        }
        m_Painter->drawLine(m_Position, to);
        if (gaps)
            m_Painter->setBackgroundMode(Qt::TransparentMode);
    }
    // The position moves on even without a painter, so chained calls stay consistent.
    m_Position = to;
}

void ChartCanvas::Rectangle(const TRect& rect)
{
    if (!m_Painter || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const QRect r = ToQRect(rect);
    if (m_Painter->brush().style() != Qt::NoBrush)
        m_Painter->fillRect(r, m_Painter->brush());
    if (m_Painter->pen().style() != Qt::NoPen) {
        const QBrush brush = m_Painter->brush();
        m_Painter->setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen covers one column and one row more than the rectangle's
        // size. Shrunk by one, a width of 10 becomes 9 and paints 10 columns, the same as the
        // fill.
        m_Painter->drawRect(r.adjusted(0, 0, -1, -1));
        m_Painter->setBrush(brush);
    }
}

void ChartCanvas::TextOut(int x, int y, const std::string& text)
{
    if (!m_Painter)
        return;
    const QPen pen = m_Painter->pen();
    const QFont font = m_Painter->font();
    const QString qtext = QString::fromStdString(text);
    // With a brush set the text stands on the brush's colour, as on the system's canvas.
    if (m_Painter->brush().style() != Qt::NoBrush) {
        const QFontMetrics metrics(m_Font);
        m_Painter->fillRect(QRect(x, y, metrics.horizontalAdvance(qtext), metrics.height()),
                            m_Painter->brush());
    }
    m_Painter->setFont(m_Font);
    m_Painter->setPen(m_FontColor);
    // y is the top of the text, but drawText wants the baseline, hence the ascent.
    m_Painter->drawText(x, y + QFontMetrics(m_Font).ascent(), qtext);
    m_Painter->setFont(font);
    m_Painter->setPen(pen);
}

int ChartCanvas::TextWidth(const std::string& text)
{
    return m_Painter ? QFontMetrics(m_Font).horizontalAdvance(QString::fromStdString(text)) : 0;
}

int ChartCanvas::TextHeight(const std::string&)
{
    return m_Painter ? QFontMetrics(m_Font).height() : 0;
}

void ChartCanvas::SetClipRect(const TRect& rect)
{
    if (!m_Painter)
        return;
    // An empty rectangle means no clipping, not a clip that hides everything; RunHook relies on
    // this to reset the clip.
    if (rect.Width() <= 0 || rect.Height() <= 0)
        m_Painter->setClipping(false);
    else
        m_Painter->setClipRect(ToQRect(rect));
}

} // namespace DiagramKit
