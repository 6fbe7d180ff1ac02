/*
 * Shows a ChartModel in a Qt widget. A notice from the model marks a paint as pending, runs the
 * layout handler and only then queues the update, so that what the handler places is in position
 * before the chart is drawn; a resize runs the same handler. Mouse and wheel events are copied
 * into a plain ChartMouseEvent and passed to one handler. Conversions between values and pixels
 * work from the model and the widget's current size, not from the last paint.
 */
#include "DiagramKit/ChartWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <limits>

namespace DiagramKit {

namespace {

// An axis that is neither left nor right is mapped as the bottom one.
AxisId StandardAxis(EPlotAxis axis)
{
    switch (axis) {
    case EPlotAxis::Left:
        return kLeftAxis;
    case EPlotAxis::Right:
        return kRightAxis;
    default:
        return kBottomAxis;
    }
}

} // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

ChartWidget::~ChartWidget()
{
    // The model's observer captures this widget, so it is taken back while the model is still
    // there to take it.
    if (m_Chart)
        m_Chart->SetObserver({});
}

void ChartWidget::SetChart(ChartModel* chart)
{
    // The old model must stop notifying this widget before another one takes its place.
    if (m_Chart)
        m_Chart->SetObserver({});
    m_Chart = chart;
    if (m_Chart)
        m_Chart->SetObserver([this] { ModelChanged(); });
    m_PaintPending = true;
    update();
}

void ChartWidget::ModelChanged()
{
    m_PaintPending = true;
    if (m_LayoutHandler)
        m_LayoutHandler();
    update();
}

void ChartWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_LayoutHandler)
        m_LayoutHandler();
}

void ChartWidget::SweepEnded()
{
    // repaint() draws at once, where update() would only queue. A paint that has already run since
    // the last change cleared the flag, and nothing is drawn twice.
    if (m_PaintPending && isVisible())
        repaint();
}

void ChartWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_Chart) {
        // A chart without a background colour of its own shows the widget's.
        if (m_Chart->BackColor == clDefault || m_Chart->BackColor == clNone)
            painter.fillRect(rect(), palette().window());
        m_Painter.Paint(painter, *m_Chart, size());
    } else {
        painter.fillRect(rect(), palette().window());
    }
    m_PaintPending = false;
    ++m_PaintCount;
}

TRect ChartWidget::GetPlotRect() const
{
    return m_Chart ? m_Painter.PlotRect(*m_Chart, size()) : TRect{};
}

int ChartWidget::ValueToPixel(EPlotAxis axis, double value) const
{
    if (!m_Chart)
        return AxisMapping::kNoPixel;
    return AxisMapping(*m_Chart->Axis(StandardAxis(axis)), GetPlotRect()).ValueToPixel(value);
}

double ChartWidget::PixelToValue(EPlotAxis axis, int pixel) const
{
    if (!m_Chart)
        return std::numeric_limits<double>::quiet_NaN();
    return AxisMapping(*m_Chart->Axis(StandardAxis(axis)), GetPlotRect()).PixelToValue(pixel);
}

void ChartWidget::SendMouse(ChartMouseEvent::EKind kind, const QMouseEvent& event)
{
    if (!m_MouseHandler)
        return;
    ChartMouseEvent e;
    e.Kind = kind;
    // For a move Qt reports no button here; the buttons held during a drag are in Buttons.
    e.Button = static_cast<int>(event.button());
    e.Buttons = static_cast<int>(event.buttons());
    e.Modifiers = static_cast<int>(event.modifiers());
    const QPoint p = event.position().toPoint();
    e.X = p.x();
    e.Y = p.y();
    m_MouseHandler(e);
}

void ChartWidget::mousePressEvent(QMouseEvent* event)
{
    SendMouse(ChartMouseEvent::Down, *event);
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    SendMouse(ChartMouseEvent::Move, *event);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event)
{
    SendMouse(ChartMouseEvent::Up, *event);
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    SendMouse(ChartMouseEvent::DoubleClick, *event);
}

void ChartWidget::wheelEvent(QWheelEvent* event)
{
    if (!m_MouseHandler)
        return;
    ChartMouseEvent e;
    e.Kind = ChartMouseEvent::Wheel;
    e.Buttons = static_cast<int>(event->buttons());
    e.Modifiers = static_cast<int>(event->modifiers());
    const QPoint p = event->position().toPoint();
    e.X = p.x();
    e.Y = p.y();
    // Qt counts the wheel in eighths of a degree: one notch of a common mouse gives 120 or -120.
    e.WheelDelta = event->angleDelta().y();
    m_MouseHandler(e);
}

} // namespace DiagramKit
