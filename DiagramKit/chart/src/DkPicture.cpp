/*
 * Records drawings into a QPicture and replays them scaled onto other painters. Both Record
 * methods pair the commands with a logical size, and Play maps that size onto a target rectangle;
 * ToImage, WriteSvg and WritePdf set up their device and call Play. The SVG path puts a
 * HalfPixelDevice in between, whose engine receives each replayed primitive and passes it to the
 * generator's painter, shifted where a line would otherwise straddle two pixels. The PDF and image
 * paths play directly.
 */
#include "DiagramKit/DkPicture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <climits>
#include <cmath>

#include "DiagramKit/ChartPainter.h"
#include "DiagramKit/QtTextMetrics.h"

namespace DiagramKit {

namespace {

// Passes every drawing on to another painter, primitives stroked with an odd width moved by
// half a pixel right and down. The picture's coordinates are pixel edges: a one-pixel line at
// x = 10 covers the pixel 10 .. 11 on a raster without antialiasing, while a vector renderer
// centres it on the edge and spreads it over two pixels at half tone. Moved, it covers the
// same pixel as on the raster. Text, images and fills without an outline stay where they are.
class HalfPixelEngine final : public QPaintEngine {
public:
    // Claiming all features makes QPainter hand over primitives and state as they are, instead of
    // emulating parts of them. The target must be active already and outlive the engine.
    explicit HalfPixelEngine(QPainter& target)
        : QPaintEngine(QPaintEngine::AllFeatures), m_Target(target)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Copies only the parts marked as changed, so the target's state follows the replayed painter
    // step by step. OddStroke depends on this, since it reads the pen back from the target.
    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_Target.setPen(state.pen());
        if (flags & DirtyBrush)
            m_Target.setBrush(state.brush());
        if (flags & DirtyBrushOrigin)
            m_Target.setBrushOrigin(state.brushOrigin());
        if (flags & DirtyFont)
            m_Target.setFont(state.font());
        if (flags & DirtyBackground)
            m_Target.setBackground(state.backgroundBrush());
        if (flags & DirtyBackgroundMode)
            m_Target.setBackgroundMode(state.backgroundMode());
        if (flags & DirtyHints)
            m_Target.setRenderHints(state.renderHints());
        if (flags & DirtyCompositionMode)
            m_Target.setCompositionMode(state.compositionMode());
        if (flags & DirtyOpacity)
            m_Target.setOpacity(state.opacity());
        // Only remembered here; Place puts it on the target before each primitive, with or without
        // the shift.
        if (flags & DirtyTransform)
            m_Transform = state.transform();
        // A clip is given in the coordinates of the transform of its time.
        if (flags & (DirtyClipRegion | DirtyClipPath))
            m_Target.setTransform(m_Transform);
        if (flags & DirtyClipRegion)
            m_Target.setClipRegion(state.clipRegion(), state.clipOperation());
        if (flags & DirtyClipPath)
            m_Target.setClipPath(state.clipPath(), state.clipOperation());
        if (flags & DirtyClipEnabled)
            m_Target.setClipping(state.isClipEnabled());
    }

    void drawRects(const QRect* rects, int count) override
    {
        // True says only that the primitive may have an outline. Place still leaves it alone when
        // the pen is NoPen, so plain fills keep their edges.
        Place(true);
        m_Target.drawRects(rects, count);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        Place(true);
        m_Target.drawRects(rects, count);
    }
    void drawLines(const QLine* lines, int count) override
    {
        Place(true);
        m_Target.drawLines(lines, count);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        Place(true);
        m_Target.drawLines(lines, count);
    }
    void drawEllipse(const QRectF& rect) override
    {
        Place(true);
        m_Target.drawEllipse(rect);
    }
    void drawEllipse(const QRect& rect) override
    {
        Place(true);
        m_Target.drawEllipse(rect);
    }
    void drawPath(const QPainterPath& path) override
    {
        Place(true);
        m_Target.drawPath(path);
    }
    void drawPoints(const QPointF* points, int count) override
    {
        Place(true);
        m_Target.drawPoints(points, count);
    }
    void drawPoints(const QPoint* points, int count) override
    {
        Place(true);
        m_Target.drawPoints(points, count);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        Place(true);
        // A polyline is open and has no fill, so it must not reach drawPolygon, which would close
        // it.
        switch (mode) {
        case PolylineMode:
            m_Target.drawPolyline(points, count);
            break;
        case ConvexMode:
            m_Target.drawConvexPolygon(points, count);
            break;
        default:
            m_Target.drawPolygon(points, count,
                                 mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
            break;
        }
    }
    // Converts to floating-point points and lets the other overload choose the drawing, so the
    // modes are handled in one place.
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        QPolygonF polygon;
        polygon.reserve(count);
        for (int i = 0; i < count; ++i)
            polygon.append(points[i]);
        drawPolygon(polygon.constData(), count, mode);
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        Place(false);
        m_Target.drawPixmap(rect, pixmap, source);
    }
    void drawTiledPixmap(const QRectF& rect, const QPixmap& pixmap, const QPointF& at) override
    {
        Place(false);
        m_Target.drawTiledPixmap(rect, pixmap, at);
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override
    {
        Place(false);
        m_Target.drawImage(rect, image, source, flags);
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        Place(false);
        // Passed on as text, not as outlines, in the font that updateState has set on the target.
        m_Target.drawText(at, item.text());
    }

private:
    // The target's transform for the next primitive: moved when it is stroked with an odd
    // number of pixels.
    void Place(bool stroked)
    {
        QTransform transform = m_Transform;
        // Multiplied from the right, the shift applies after the picture's own transform, so it is
        // half a pixel of the target at any scale.
        if (stroked && OddStroke())
            transform *= QTransform::fromTranslate(0.5, 0.5);
        m_Target.setTransform(transform);
    }

    bool OddStroke() const
    {
        const QPen pen = m_Target.pen();
        if (pen.style() == Qt::NoPen)
            return false;
        // A pen of width 0 is drawn one pixel wide, so it counts as 1.
        double width = pen.widthF() > 0 ? pen.widthF() : 1.0;
        // Other pens than cosmetic ones grow with the transform; the root of the determinant is
        // its mean scale. At scale 2 a width of 1 becomes 2 and is not moved, while at scale 1.5 a
        // width of 2 becomes 3 and is.
        if (!pen.isCosmetic())
            width *= std::sqrt(std::fabs(m_Transform.determinant()));
        const double whole = std::round(width);
        // Widths that are not whole pixels, such as 1.5, cannot fit the pixel grid and stay
        // unmoved. The tolerance absorbs rounding in the root.
        return std::fabs(width - whole) < 1e-6 && static_cast<long long>(whole) % 2 == 1;
    }

    QPainter& m_Target;
    QTransform m_Transform;
};

// The device a picture is played on to reach a HalfPixelEngine: the picture's logical size at
// the chart's resolution.
class HalfPixelDevice final : public QPaintDevice {
public:
    HalfPixelDevice(QPainter& target, QSize size) : m_Engine(target), m_Size(size) {}
    ~HalfPixelDevice() override = default;
    // The engine is mutable because this const method has to return a pointer through which it can
    // be changed.
    QPaintEngine* paintEngine() const override { return &m_Engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_Size.width();
        case PdmHeight:
            return m_Size.height();
        case PdmWidthMM:
            // Millimetres follow from the size at 96 dpi, in line with the resolutions reported
            // below: 960 pixels give 254 mm.
            return static_cast<int>(std::lround(m_Size.width() * 25.4 / kChartDpi));
        case PdmHeightMM:
            return static_cast<int>(std::lround(m_Size.height() * 25.4 / kChartDpi));
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return kChartDpi;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    mutable HalfPixelEngine m_Engine;
    QSize m_Size;
};

} // namespace

DkPicture DkPicture::Record(ChartPainter& painter, const ChartModel& chart, QSize size)
{
    DkPicture picture;
    picture.m_Size = size;
    // The recording has to be ended before the bounds are set, since ending it completes the
    // picture.
    QPainter p(&picture.m_Picture);
    painter.Paint(p, chart, size);
    p.end();
    // The picture's bounds are those of its drawing; the logical size is what it stands for.
    picture.m_Picture.setBoundingRect(QRect(QPoint(0, 0), size));
    return picture;
}

DkPicture DkPicture::Record(QSize size, const std::function<void(QPainter&)>& draw)
{
    DkPicture picture;
    picture.m_Size = size;
    QPainter p(&picture.m_Picture);
    draw(p);
    p.end();
    picture.m_Picture.setBoundingRect(QRect(QPoint(0, 0), size));
    return picture;
}

void DkPicture::Play(QPainter& painter, const QRectF& target) const
{
    // Also keeps the divisions below from meeting a width or height of zero.
    if (IsEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    // Each direction has its own factor, so a target of other proportions stretches the picture. A
    // picture of 400 x 300 played into 800 x 300 is scaled by 2 and 1.
    painter.scale(target.width() / m_Size.width(), target.height() / m_Size.height());
    // Set after scaling, so the clip is in logical pixels and cuts off drawing beyond the
    // picture's size.
    painter.setClipRect(QRect(QPoint(0, 0), m_Size));
    painter.drawPicture(0, 0, m_Picture);
    painter.restore();
}

QImage DkPicture::ToImage(QSize pixels) const
{
    if (pixels.isEmpty())
        pixels = m_Size;
    // An empty picture without a requested size still gives a valid image, one white pixel, since
    // Play then draws nothing.
    QImage image(pixels.isEmpty() ? QSize(1, 1) : pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    Play(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

bool DkPicture::WriteSvg(const QString& path, const QString& title) const
{
    if (IsEmpty())
        return false;
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(m_Size);
    generator.setViewBox(QRect(QPoint(0, 0), m_Size));
    generator.setResolution(kChartDpi);
    if (!title.isEmpty())
        generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator))
        return false;
    {
        // Played through the half-pixel engine, so the lines cover whole pixels.
        HalfPixelDevice device(painter, m_Size);
        // The inner block ends this painter, then its device, while the generator's painter is
        // still active; that one can only be ended after them.
        QPainter placed(&device);
        Play(placed, QRectF(QPointF(0, 0), QSizeF(m_Size)));
    }
    return painter.end();
}

bool DkPicture::WritePdf(const QString& path, const QString& title) const
{
    if (IsEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setResolution(kChartDpi);
    // Points are 1/72 inch, so 960 x 480 pixels become a page of 720 x 360 points. ExactMatch
    // keeps the size from snapping to a similar standard format, and Portrait leaves width and
    // height unswapped even for a wide picture.
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(m_Size.width() * 72.0 / kChartDpi, m_Size.height() * 72.0 / kChartDpi),
                  QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    if (!title.isEmpty())
        writer.setTitle(title);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // The page is read back in pixels and used as the target, so the picture fills it even if the
    // page size was rounded.
    const QRect page = writer.pageLayout().paintRectPixels(kChartDpi);
    Play(painter, QRectF(QPointF(0, 0), QSizeF(page.size())));
    return painter.end();
}

} // namespace DiagramKit
