#include "DiagramKit/ChartWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <limits>

namespace DiagramKit {

namespace {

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
    if (m_Chart)
        m_Chart->SetObserver({});
}

void ChartWidget::SetChart(ChartModel* chart)
{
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
    update();
}

void ChartWidget::SweepEnded()
{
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
    e.Button = static_cast<int>(event.button());
    e.Buttons = static_cast<int>(event.buttons());
    e.Modifiers = static_cast<int>(event.modifiers());
    const QPoint p = event.position().toPoint();
    e.X = p.x();
    e.Y = p.y();
    m_MouseHandler(e);
}

void ChartWidget::ShowHotSpot(int id)
{
    if (id == m_HoverSpot)
        return;
    if (m_HoverSpot) {
        setToolTip(QString());
        if (m_HadCursor)
            setCursor(m_SavedCursor);
        else
            unsetCursor();
    }
    m_HoverSpot = id;
    const SChartHotSpot* spot = id && m_Chart ? m_Chart->HotSpot(id) : nullptr;
    if (!spot) {
        m_HoverSpot = 0;
        return;
    }
    m_HadCursor = testAttribute(Qt::WA_SetCursor);
    m_SavedCursor = cursor();
    if (spot->Cursor == kCursorSizeAll)
        setCursor(Qt::SizeAllCursor);
    setToolTip(QString::fromStdString(spot->Hint));
}

bool ChartWidget::HotSpotMouse(ChartMouseEvent::EKind kind, const QMouseEvent& event)
{
    if (!m_Chart)
        return false;
    const QPoint p = event.position().toPoint();
    const int modifiers = static_cast<int>(event.modifiers());
    switch (kind) {
    case ChartMouseEvent::Down:
    case ChartMouseEvent::DoubleClick: {
        const int id = m_Chart->HotSpotAt(p.x(), p.y());
        const SChartHotSpot* spot = id ? m_Chart->HotSpot(id) : nullptr;
        if (!spot)
            return false;
        m_CapturedSpot = id;
        // The handler may change the spots: it runs on a copy.
        const auto press = spot->OnPress;
        const TRect r = spot->Rect;
        const QPoint screen = mapToGlobal(p);
        if (press)
            press(static_cast<int>(event.button()), modifiers, p.x() - r.left, p.y() - r.top,
                  screen.x(), screen.y());
        return true;
    }
    case ChartMouseEvent::Move: {
        if (m_CapturedSpot && event.buttons() != Qt::NoButton) {
            const SChartHotSpot* spot = m_Chart->HotSpot(m_CapturedSpot);
            if (!spot) {
                m_CapturedSpot = 0;
                return true;
            }
            const auto move = spot->OnMove;
            const TRect r = spot->Rect;
            if (move)
                move(static_cast<int>(event.buttons()), modifiers, p.x() - r.left,
                     p.y() - r.top);
            return true;
        }
        m_CapturedSpot = 0;
        const int id = m_Chart->HotSpotAt(p.x(), p.y());
        ShowHotSpot(id);
        return id != 0;
    }
    case ChartMouseEvent::Up:
        if (m_CapturedSpot) {
            if (event.buttons() == Qt::NoButton)
                m_CapturedSpot = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

void ChartWidget::mousePressEvent(QMouseEvent* event)
{
    if (!HotSpotMouse(ChartMouseEvent::Down, *event))
        SendMouse(ChartMouseEvent::Down, *event);
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!HotSpotMouse(ChartMouseEvent::Move, *event))
        SendMouse(ChartMouseEvent::Move, *event);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!HotSpotMouse(ChartMouseEvent::Up, *event))
        SendMouse(ChartMouseEvent::Up, *event);
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!HotSpotMouse(ChartMouseEvent::DoubleClick, *event))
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
    e.WheelDelta = event->angleDelta().y();
    m_MouseHandler(e);
}

} // namespace DiagramKit
