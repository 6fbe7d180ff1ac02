#pragma once
// A vector picture of a chart: a QPicture recorded by ChartPainter with a logical size in
// pixels at 96 dpi, replayed onto an SVG file, a PDF file or an image. Snapshots and reports
// take it; the picture owns its commands (QPicture is implicitly shared, copies are cheap).

#include <functional>

#include <QImage>
#include <QPicture>
#include <QSize>
#include <QString>

#include "DiagramKit/Export.h"

class QPainter;
class QRectF;

namespace DiagramKit {

class ChartModel;
class ChartPainter;

class DIAGRAMKIT_API DkPicture {
public:
    DkPicture() = default;

    // The chart as `painter` draws it at `size` logical pixels (hooks included).
    static DkPicture Record(ChartPainter& painter, const ChartModel& chart, QSize size);
    // What `draw` paints on a picture of `size` logical pixels.
    static DkPicture Record(QSize size, const std::function<void(QPainter&)>& draw);

    bool IsEmpty() const { return m_Size.isEmpty(); }
    QSize Size() const { return m_Size; }
    const QPicture& Picture() const { return m_Picture; }

    // Replays the picture onto `painter`, its logical rectangle scaled into `target`.
    void Play(QPainter& painter, const QRectF& target) const;
    // The picture as an image of `pixels` (the logical size when empty), on white.
    QImage ToImage(QSize pixels = {}) const;
    // An SVG file whose view box is the logical size. False when it cannot be written.
    bool WriteSvg(const QString& path, const QString& title = {}) const;
    // A one-page PDF file of the logical size at 96 dpi, no margins. False when it cannot be
    // written.
    bool WritePdf(const QString& path, const QString& title = {}) const;

private:
    QPicture m_Picture;
    QSize m_Size;
};

// The picture a diagram hands out (DiagramInterface::CreateMetafile); the caller deletes it.
class DIAGRAMKIT_API TMetafile : public DkPicture {
public:
    explicit TMetafile(DkPicture picture) : DkPicture(std::move(picture)) {}
};

} // namespace DiagramKit
