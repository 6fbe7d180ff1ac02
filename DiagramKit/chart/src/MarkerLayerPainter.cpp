/*
 * Paints the visible records of a marker layer in z order: boxes, triangles, brackets, labels and
 * small images. The images are drawn by code: a numbered drawing is made white on a key-coloured
 * ground, multiplied by the record's tint and cleared of its ground, and a second one made the
 * same way may be laid over it. This chain needs column 0 of an image to stay ground, since two
 * pixels there name the colours to replace and to clear. Images are built anew at each paint.
 */
#include "DiagramKit/MarkerLayerPainter.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/QtTextMetrics.h"
#include "QtDrawing.h"

namespace DiagramKit {

namespace {

constexpr TColor kFuchsia = 0xFF00FF;
constexpr TColor kWhite = 0xFFFFFF;
constexpr int kIconSize = 16;

// The drawings of the image list, white on the fuchsia ground; column 0 stays ground (the
// pixels (0, 6) and (0, 7) name the transparent and the key colour).
void DrawFree(QPainter& p)
{
    p.drawLine(8, 1, 8, 10);
    p.drawPolygon(QPolygon({QPoint(8, 10), QPoint(4, 14), QPoint(12, 14)}));
}

void DrawLevel(QPainter& p)
{
    p.drawLine(2, 6, 15, 6);
    p.drawLine(8, 1, 8, 10);
    p.drawPolygon(QPolygon({QPoint(8, 10), QPoint(4, 14), QPoint(12, 14)}));
}

void DrawMinimum(QPainter& p)
{
    p.drawPolyline(QPolygon({QPoint(2, 2), QPoint(8, 10), QPoint(14, 2)}));
    p.drawPolygon(QPolygon({QPoint(8, 11), QPoint(4, 15), QPoint(12, 15)}));
}

void DrawMaximum(QPainter& p)
{
    p.drawPolygon(QPolygon({QPoint(8, 4), QPoint(4, 0), QPoint(12, 0)}));
    p.drawPolyline(QPolygon({QPoint(2, 13), QPoint(8, 5), QPoint(14, 13)}));
}

void DrawTrace(QPainter& p)
{
    p.drawPolyline(QPolygon({QPoint(1, 12), QPoint(4, 4), QPoint(7, 10), QPoint(10, 3),
                             QPoint(13, 11), QPoint(15, 7)}));
}

void DrawFixed(QPainter& p)
{
    p.drawRect(3, 7, 10, 7);
    p.drawArc(QRect(5, 1, 6, 10), 0, 180 * 16);
    p.drawLine(5, 6, 5, 7);
    p.drawLine(11, 6, 11, 7);
}

void DrawSyncPoint(QPainter& p)
{
    // The white brush that MarkerImage sets would otherwise fill the circle and swallow the white
    // hands.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(2, 2, 12, 12));
    p.drawLine(8, 4, 8, 8);
    p.drawLine(8, 8, 11, 8);
}

// The left (first) or right (second) half of a drawing.
template <void (*Draw)(QPainter&)>
void LeftHalf(QPainter& p)
{
    // Keeps columns 0 to 7 and RightHalf keeps 8 to 15, so a stem at x = 8 shows only in the right
    // half.
    p.setClipRect(QRect(0, 0, kIconSize / 2, kIconSize));
    Draw(p);
}

template <void (*Draw)(QPainter&)>
void RightHalf(QPainter& p)
{
    p.setClipRect(QRect(kIconSize / 2, 0, kIconSize / 2, kIconSize));
    Draw(p);
}

using DrawFn = void (*)(QPainter&);

// Other numbers give nullptr, from which MarkerImage makes a null image. Halves come in pairs: 14
// as image and 15 as overlay show one DrawLevel in two tints.
DrawFn Drawing(int index)
{
    switch (index) {
    case 7: return DrawFree;
    case 8: return DrawLevel;
    case 9: return DrawMinimum;
    case 10: return DrawMaximum;
    case 14: return LeftHalf<DrawLevel>;
    case 15: return RightHalf<DrawLevel>;
    case 16: return LeftHalf<DrawMinimum>;
    case 17: return RightHalf<DrawMinimum>;
    case 18: return LeftHalf<DrawMaximum>;
    case 19: return RightHalf<DrawMaximum>;
    case 21: return DrawTrace;
    case 22: return DrawFixed;
    case 23: return DrawSyncPoint;
    default: return nullptr;
    }
}

// The tinted image, transparent where its pixel (0, 6) has that colour.
QImage Tinted(int index, TColor tint)
{
    QImage image = MarkerImage(index);
    if (image.isNull())
        return image;
    // Tinting comes first: it turns the ground white, and pixel (0, 6) then names white as
    // transparent. The drawing survives even a white tint, as 255 * 255 / 256 gives 254, not 255.
    ColorizeBitmap(image, tint, kFuchsia);
    return TransparentByPixel(image, 0, 6);
}

void PaintShape(QPainter& p, const SLayerRecord& r)
{
    if (r.Width <= 0 || r.Height <= 0)
        return;
    if (!r.BrushClear)
        p.fillRect(QRect(r.Left, r.Top, r.Width, r.Height), ToQColor(r.BrushColor));
    p.setPen(ToQPen(r.Pen.Color, r.Pen.Width, r.Pen.Style));
    p.setBrush(Qt::NoBrush);
    // The outline runs inside the bounds: a pen of width w covers the w outer pixels.
    const int w = std::max(1, r.Pen.Width);
    // With Left 10, Width 20 and a pen of 3 the rectangle starts at 11 and is 17 wide, so its
    // strokes cover pixels 10 to 12 and 27 to 29.
    const int inset = w / 2;
    p.drawRect(QRect(r.Left + inset, r.Top + inset, std::max(0, r.Width - w),
                     std::max(0, r.Height - w)));
}

void PaintTriangle(QPainter& p, const SLayerRecord& r)
{
    if (r.Width <= 0 || r.Height <= 0)
        return;
    // Corners are pixel positions, so the last is Width - 1: at 9 by 5 and Direction 1 they are
    // (0, 0), (8, 0) and the tip (4, 4).
    const int w = r.Width - 1;
    const int h = r.Height - 1;
    QPolygon shape;
    if (r.Direction == 1)
        shape << QPoint(0, 0) << QPoint(w, 0) << QPoint(w / 2, h);
    else
        shape << QPoint(w / 2, 0) << QPoint(0, h) << QPoint(w, h);
    shape.translate(r.Left, r.Top);
    p.setPen(ToQPen(r.Pen.Color, r.Pen.Width, r.Pen.Style));
    p.setBrush(r.BrushClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(r.BrushColor)));
    p.drawPolygon(shape);
}

void PaintBracket(QPainter& p, const SLayerRecord& r)
{
    // The strokes of a pen w / 2 inside the bounds, as the bracket control draws them.
    const int w = r.Pen.Width / 2;
    const int W = r.Width;
    const int H = r.Height;
    QPoint p0, p1, p2, p3;
    if (r.Direction == -1) {
        p0 = {0, w};
        p1 = {W - w, w};
        p2 = {W - w, H - w};
        p3 = {0, H - w};
    } else {
        p0 = {W, w};
        p1 = {w, w};
        p2 = {w, H - w};
        p3 = {W, H - w};
    }
    // The upper arm is drawn out to p0 and back, so one polyline holds all strokes. With Direction
    // 1 the way back runs w further, to x = 0: for a pen of 4, p1 is (2, 2) and back is (0, 2).
    const QPoint back = r.Direction == 1 ? p1 - QPoint(w, 0) : p1;
    QPolygon strokes;
    strokes << p1 << p0 << back << p2 << p3;
    strokes.translate(r.Left, r.Top);
    QPen pen = ToQPen(r.Pen.Color, std::max(1, r.Pen.Width), r.Pen.Style);
    // Flat caps end the arms at p0 and p3; square ones would run past the bounds by half the pen
    // width.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(strokes);
}

void PaintLabel(QPainter& p, const SLayerRecord& r, const char* labelFace)
{
    const QRect bounds(r.Left, r.Top, r.Width, r.Height);
    if (!r.Transparent && r.Width > 0 && r.Height > 0)
        p.fillRect(bounds, ToQColor(r.Background));
    // The background is filled before this, so an opaque label without text still shows its box.
    if (r.Caption.empty())
        return;
    const std::string face = !r.Font.Face.empty() ? r.Font.Face
                             : labelFace         ? std::string(labelFace)
                                                 : std::string(kChartFontFace);
    QFont font = ChartFont(face, r.Font.Size);
    font.setBold(r.Font.Bold);
    p.setFont(font);
    p.setPen(ToQColor(r.Font.Color));
    const QFontMetrics metrics(font);
    // drawText takes the baseline, so adding the ascent puts the top of the text at r.Top; the
    // bounds neither wrap nor clip it.
    p.drawText(QPoint(r.Left, r.Top + metrics.ascent()), QString::fromStdString(r.Caption));
}

void PaintImage(QPainter& p, const SLayerRecord& r)
{
    // The record's Width and Height play no part: the image keeps its own size.
    const QImage image = MarkerIndicator(r);
    if (!image.isNull())
        p.drawImage(QPoint(r.Left, r.Top), image);
}

} // namespace

// Works in place and keeps alpha, but may first convert the caller's bitmap to ARGB32, so that its
// rows can be read as QRgb.
QImage& ColorizeBitmap(QImage& bitmap, TColor tint, TColor key)
{
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (bitmap.isNull())
        return bitmap;
    // Red goes into the low byte, the reverse of QRgb: red 255, green 128, blue 0 becomes
    // 0x0080FF.
    const auto colourOf = [](QRgb p) {
        return static_cast<TColor>(qRed(p)) | (static_cast<TColor>(qGreen(p)) << 8) |
               (static_cast<TColor>(qBlue(p)) << 16);
    };
    // kFuchsia stands for the image's own key at pixel (0, 7); with fewer than 8 rows it is taken
    // literally, as is any other key.
    if (key == kFuchsia && bitmap.height() > 7)
        key = colourOf(bitmap.pixel(0, 7));
    const unsigned tr = tint & 0xFF;
    const unsigned tg = (tint >> 8) & 0xFF;
    const unsigned tb = (tint >> 16) & 0xFF;
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb p = line[x];
            if (colourOf(p) == key)
                line[x] = qRgba(255, 255, 255, qAlpha(p));
            else
                line[x] = qRgba(static_cast<int>(qRed(p) * tr / 256),
                                static_cast<int>(qGreen(p) * tg / 256),
                                static_cast<int>(qBlue(p) * tb / 256), qAlpha(p));
        }
    }
    bitmap.setText("TransparentColor", QString::number(kWhite, 16));
    return bitmap;
}

QImage TransparentByPixel(const QImage& image, int x0, int y0)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull() || !out.rect().contains(x0, y0))
        return out;
    // Read before the loop, which clears this very pixel. Alpha is forced on both sides, so only
    // red, green and blue are compared.
    const QRgb ground = out.pixel(x0, y0) | 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] | 0xFF000000u) == ground)
                line[x] = 0;
    }
    return out;
}

QImage MarkerImage(int index)
{
    const DrawFn draw = Drawing(index);
    if (!draw)
        return {};
    QImage image(kIconSize, kIconSize, QImage::Format_RGB32);
    image.fill(ToQColor(kFuchsia));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::white);
    draw(p);
    p.end();
    // Column 0 names the colours: it stays ground whatever the drawing touched.
    for (int y = 0; y < kIconSize; ++y)
        image.setPixel(0, y, ToQColor(kFuchsia).rgb());
    return image;
}

QImage MarkerIndicator(const SLayerRecord& record)
{
    QImage image = Tinted(record.ImageIndex, record.ImageTint);
    if (image.isNull())
        return image;
    // The overlay is optional, but without a main image it is not drawn either. Its cleared ground
    // lets the main image show through.
    const QImage overlay = Tinted(record.OverlayIndex, record.OverlayTint);
    if (!overlay.isNull()) {
        QPainter p(&image);
        p.drawImage(QPoint(0, 0), overlay);
    }
    return image;
}

void PaintMarkerLayer(QPainter& painter, const CMarkerLayer& layer, const char* labelFace)
{
    // The paint functions change pen, brush and font without putting them back; the caller's state
    // returns only with restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (CMarkerLayer::Id id : layer.ZOrder()) {
        const SLayerRecord& r = layer.Get(id);
        if (!r.Visible)
            continue;
        switch (r.Kind) {
        case ELayerKind::Shape: PaintShape(painter, r); break;
        case ELayerKind::Triangle: PaintTriangle(painter, r); break;
        case ELayerKind::Bracket: PaintBracket(painter, r); break;
        case ELayerKind::Label: PaintLabel(painter, r, labelFace); break;
        case ELayerKind::Image: PaintImage(painter, r); break;
        }
    }
    painter.restore();
}

} // namespace DiagramKit
