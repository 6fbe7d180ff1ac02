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

QImage TCoolButton::Picture(int resourceId)
{
    if (resourceId != 101 && resourceId != 102)
        return {};
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(kMagenta));
    QPainter painter(&image);
    // No smoothing: every pixel is either picture or the transparent magenta.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath bubble;
    bubble.addEllipse(QRectF(1, 1, 21, 17));
    QPolygonF tail;
    tail << QPointF(5, 13) << QPointF(3, 22) << QPointF(11, 16);
    bubble.addPolygon(tail);
    bubble = bubble.simplified();
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(Qt::white);
    painter.drawPath(bubble);
    const QColor letter = resourceId == 101 ? QColor(112, 112, 112) : QColor(24, 88, 216);
    painter.setPen(Qt::NoPen);
    painter.setBrush(letter);
    painter.drawRect(10, 4, 3, 3);    // the dot
    painter.drawRect(10, 8, 3, 7);    // the stem
    painter.drawRect(9, 8, 1, 1);     // serifs
    painter.drawRect(9, 14, 5, 1);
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
    const QImage hover = Picture(102);
    const int side = hover.width();
    {
        QPainter painter(&pressed);
        // The rectangle from (2, 2) to (side - 2, side - 2), right and bottom edges excluded.
        painter.drawImage(QRect(2, 2, side - 4, side - 4), hover);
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
