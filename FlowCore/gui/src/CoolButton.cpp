#include "FlowCoreGui/CoolButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace FlowGui {

TCoolButton::TCoolButton(QWidget* owner) : QLabel(owner)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setScaledContents(false);
    resize(24, 24);
}

TCoolButton::~TCoolButton() = default;

namespace {

// Draws picture 101 or 102 in a 24 x 24 frame of the painter's coordinates.
void DrawPicture(QPainter& painter, int resourceId)
{
    // No smoothing: every pixel is either picture or the transparent magenta.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(1, 1, 21, 16));
    QPainterPath tail;
    tail.addPolygon(QPolygonF({QPointF(6, 14), QPointF(3, 22), QPointF(12, 16)}));
    tail.closeSubpath();
    painter.setPen(QPen(QColor(96, 96, 96), 0));
    painter.setBrush(Qt::white);
    painter.drawPath(ellipse.united(tail));
    const QColor letter = resourceId == 101 ? QColor(112, 112, 112) : QColor(24, 88, 216);
    painter.setPen(Qt::NoPen);
    painter.setBrush(letter);
    painter.drawRect(10, 4, 3, 3);    // the dot
    painter.drawRect(10, 8, 3, 7);    // the stem
    painter.drawRect(9, 8, 1, 1);     // serifs
    painter.drawRect(9, 14, 5, 1);
}

} // namespace

QImage TCoolButton::Picture(int resourceId)
{
    if (resourceId != 101 && resourceId != 102)
        return {};
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(kMagenta));
    QPainter painter(&image);
    DrawPicture(painter, resourceId);
    return image;
}

void TCoolButton::Show(const QImage& picture)
{
    QPixmap pixmap = QPixmap::fromImage(picture);
    pixmap.setMask(QBitmap::fromImage(
        picture.createMaskFromColor(kMagenta, Qt::MaskInColor)));
    setPixmap(pixmap);
    resize(pixmap.size());
    update();
}

void TCoolButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    const QImage picture = Picture(101 + index);
    if (!picture.isNull())
        Show(picture);
}

void TCoolButton::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    raise();
    SetImageIndex(1);
}

void TCoolButton::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    SetImageIndex(0);
}

void TCoolButton::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    const int w = width();
    const int h = height();
    QImage pressed(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    pressed.fill(QColor::fromRgb(kMagenta));
    const int side = Picture(102).width();
    {
        // The hover picture stretched into the rectangle from (2, 2) to (side - 2, side - 2),
        // right and bottom edges excluded; drawn at that size rather than resampled, so that no
        // outline pixel is lost.
        QPainter painter(&pressed);
        painter.translate(2, 2);
        painter.scale((side - 4) / double(side), (side - 4) / double(side));
        DrawPicture(painter, 102);
    }
    Show(pressed);
}

void TCoolButton::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    SetImageIndex(0);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
}

} // namespace FlowGui
