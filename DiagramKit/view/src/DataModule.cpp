/*
 * Draws the toolbar, menu and button images in code and keeps them as pixmaps. The constructor
 * renders three lists once, at 16, 8 and 32 pixels, and the icon getters hand out entries by
 * index. The position in a list is the number the glyph function was called with, so a case number
 * there is also the index that callers use.
 */
#include "DiagramKit/DataModule.h"

#include <QPainter>
#include <QPainterPath>

namespace DiagramKit {

namespace {

// A new QPixmap has undefined contents, so it is cleared before anything is drawn on it.
QPixmap Blank(int size)
{
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}

// A small chart window: frame and a trace.
void DrawWindow(QPainter& p, const QColor& trace)
{
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 11);
    p.setPen(QPen(trace, 1.5));
    p.drawPolyline(QPolygonF({{3, 11}, {6, 6}, {9, 9}, {12, 4}}));
}

void DrawSign(QPainter& p, bool plus, const QColor& colour)
{
    p.setPen(QPen(colour, 2));
    p.drawLine(10, 12, 15, 12);
    if (plus)
        p.drawLine(12.5, 9.5, 12.5, 14.5);
}

QPixmap Glyph16(int index)
{
    QPixmap pixmap = Blank(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0x10, 0x90, 0x30), red(0xC0, 0x20, 0x20), blue(0x20, 0x50, 0xC0);
    switch (index) {
    case 0: // new diagram
        DrawWindow(p, blue);
        DrawSign(p, true, green);
        break;
    case 1: // close diagram
        DrawWindow(p, blue);
        p.setPen(QPen(red, 2));
        p.drawLine(10, 9, 15, 14);
        p.drawLine(15, 9, 10, 14);
        break;
    case 2: // measuring trace
        p.setPen(QPen(red, 1.5));
        p.drawPolyline(QPolygonF({{1, 12}, {4, 4}, {7, 10}, {10, 3}}));
        DrawSign(p, true, green);
        break;
    case 8: // properties
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawRect(2, 1, 11, 14);
        // Three text lines, at y = 4, 7 and 10.
        for (int y = 4; y <= 12; y += 3)
            p.drawLine(4, y, 11, y);
        break;
    case 9: // math trace
        p.setPen(QPen(blue, 1.5));
        p.drawText(QRectF(0, 0, 11, 12), Qt::AlignCenter, QStringLiteral("f"));
        DrawSign(p, true, green);
        break;
    case 13: // markers
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawPolygon(QPolygonF({{8, 14}, {3, 5}, {13, 5}}));
        break;
    default: { // plain glyphs that differ by their number of bars
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // One to five bars, each 2 pixels taller than the one before and all ending at y = 14.
        // Index 3 gives four bars, index 4 gives five, and index 5 starts again with one, so
        // glyphs five apart look the same.
        const int bars = 1 + index % 5;
        for (int i = 0; i < bars; ++i)
            p.drawRect(2 + i * 3, 14 - (i + 1) * 2, 2, (i + 1) * 2);
        break;
    }
    }
    return pixmap;
}

QPixmap Glyph8(int index)
{
    QPixmap pixmap = Blank(8);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    switch (index) {
    case 0:
        p.drawLine(1, 6, 6, 6);
        p.drawLine(1, 5, 6, 5);
        break;
    case 1:
        // A one-pixel outline makes drawRect cover one pixel more than its width and height, so 7
        // by 7 reaches the last row and column of the 8-pixel glyph.
        p.drawRect(0, 0, 7, 7);
        p.drawLine(0, 1, 7, 1);
        break;
    case 2:
        p.drawRect(2, 0, 5, 5);
        p.drawRect(0, 2, 5, 5);
        break;
    default:
        p.drawLine(0, 0, 7, 7);
        p.drawLine(0, 7, 7, 0);
        // The neighbouring diagonals thicken the cross, which is drawn without antialiasing.
        p.drawLine(1, 0, 7, 6);
        p.drawLine(0, 6, 6, 0);
        break;
    }
    return pixmap;
}

QPixmap Glyph32()
{
    QPixmap pixmap = Blank(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
    p.drawLine(2, 24, 30, 24);
    for (int x = 4; x <= 28; x += 6)
        p.drawLine(x, 20, x, 28);
    p.setPen(QPen(QColor(0x20, 0x50, 0xC0), 2));
    p.drawLine(10, 6, 10, 18);
    p.drawLine(22, 6, 22, 18);
    return pixmap;
}

QIcon IconOf(const std::vector<QPixmap>& list, int index)
{
    // An index outside the list gives a null icon instead of reading past the end.
    if (index < 0 || index >= static_cast<int>(list.size()))
        return {};
    return QIcon(list[static_cast<std::size_t>(index)]);
}

} // namespace

TDiagramDataModule::TDiagramDataModule()
{
    // QPixmap needs a running QGuiApplication, so the module can only be created after it.
    for (int i = 0; i < kImageCount; ++i)
        m_ImageList.push_back(Glyph16(i));
    for (int i = 0; i < kTBImageCount; ++i)
        m_TBImageList.push_back(Glyph8(i));
    m_ImageList32.push_back(Glyph32());
}

QIcon TDiagramDataModule::Icon(int index) const
{
    return IconOf(m_ImageList, index);
}

QIcon TDiagramDataModule::TBIcon(int index) const
{
    return IconOf(m_TBImageList, index);
}

QImage TDiagramDataModule::ChannelGlyph()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    // This image has an opaque magenta ground, unlike the icon glyphs, which are transparent.
    image.fill(QColor(0xFF, 0x00, 0xFF));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(1, 3, 13, 9);
    p.setPen(Qt::black);
    p.drawLine(3, 8, 12, 8);
    // The painter lets go of the image before it is returned.
    p.end();
    return image;
}

} // namespace DiagramKit
