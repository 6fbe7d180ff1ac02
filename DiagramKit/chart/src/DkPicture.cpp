#include "DiagramKit/DkPicture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "DiagramKit/ChartPainter.h"
#include "DiagramKit/QtTextMetrics.h"

namespace DiagramKit {

DkPicture DkPicture::Record(ChartPainter& painter, const ChartModel& chart, QSize size)
{
    DkPicture picture;
    picture.m_Size = size;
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
    if (IsEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / m_Size.width(), target.height() / m_Size.height());
    painter.setClipRect(QRect(QPoint(0, 0), m_Size));
    painter.drawPicture(0, 0, m_Picture);
    painter.restore();
}

QImage DkPicture::ToImage(QSize pixels) const
{
    if (pixels.isEmpty())
        pixels = m_Size;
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
    Play(painter, QRectF(QPointF(0, 0), QSizeF(m_Size)));
    return painter.end();
}

bool DkPicture::WritePdf(const QString& path, const QString& title) const
{
    if (IsEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setResolution(kChartDpi);
    writer.setPageLayout(QPageLayout(
        QPageSize(QSizeF(m_Size.width() * 72.0 / kChartDpi, m_Size.height() * 72.0 / kChartDpi),
                  QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF()));
    if (!title.isEmpty())
        writer.setTitle(title);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const QRect page = writer.pageLayout().paintRectPixels(kChartDpi);
    Play(painter, QRectF(QPointF(0, 0), QSizeF(page.size())));
    return painter.end();
}

} // namespace DiagramKit
