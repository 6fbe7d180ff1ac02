#pragma once
// The widget that shows one chart model. It paints the model with a ChartPainter whenever the
// model tells of a change (its revision grew), hands mouse input on as chart pixels, and answers the plot geometry
// of its current size (the same ChartLayout and AxisMapping the painter draws with).
//
// Repaints: every change of the model (ChartModel::Changed) only asks for a paint, so the
// changes of many blocks between two turns of the event loop give one paint. SweepEnded()
// paints at once when a change is waiting, so every sweep is drawn before the next block is
// taken. The widget never changes any geometry inside its paint.
//
// UI thread only. The model must outlive the widget or be taken out with SetChart(nullptr).

#include <QWidget>
#include <cstdint>
#include <functional>

#include "DiagramKit/ChartPainter.h"
#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"

namespace DiagramKit {

// One mouse action over the chart, in chart pixels.
struct ChartMouseEvent {
    enum EKind { Down, Move, Up, DoubleClick, Wheel };
    EKind Kind = Move;
    // The button that went down or up (Qt::MouseButton); the buttons held for Move.
    int Button = 0;
    int Buttons = 0;
    int Modifiers = 0; // Qt::KeyboardModifiers
    int X = 0;
    int Y = 0;
    int WheelDelta = 0; // Wheel: eighths of a degree, positive away from the user
};

class DIAGRAMKIT_API ChartWidget : public QWidget, public IPlotGeometry {
public:
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // The model shown (not owned); the widget becomes its observer. Null shows nothing.
    void SetChart(ChartModel* chart);
    ChartModel* Chart() const { return m_Chart; }

    // The before-axes, before-series and after-draw hooks of every paint.
    void SetHooks(ChartHooks hooks) { m_Painter.SetHooks(std::move(hooks)); }
    // The painter (its metrics, its canvas during a paint).
    ChartPainter& Painter() { return m_Painter; }
    const ChartPainter& Painter() const { return m_Painter; }

    // Mouse input: called for every press, move, release, double click and wheel turn.
    void SetMouseHandler(std::function<void(const ChartMouseEvent&)> handler)
    {
        m_MouseHandler = std::move(handler);
    }

    // Called outside any paint whenever the model changed or the widget was resized, before the
    // paint that follows: whoever places things over the chart does it here.
    void SetLayoutHandler(std::function<void()> handler) { m_LayoutHandler = std::move(handler); }

    // The end of a sweep: a waiting paint is done now.
    void SweepEnded();
    // A paint is asked for and not done yet.
    bool PaintPending() const { return m_PaintPending; }
    // The number of paints so far.
    std::uint64_t PaintCount() const { return m_PaintCount; }

    // ---- IPlotGeometry at the widget's current size: the horizontal axis is the bottom one.
    TRect GetPlotRect() const override;
    int ValueToPixel(EPlotAxis axis, double value) const override;
    double PixelToValue(EPlotAxis axis, int pixel) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ModelChanged();
    void SendMouse(ChartMouseEvent::EKind kind, const QMouseEvent& event);

    ChartModel* m_Chart = nullptr;
    ChartPainter m_Painter;
    std::function<void(const ChartMouseEvent&)> m_MouseHandler;
    std::function<void()> m_LayoutHandler;
    bool m_PaintPending = false;
    std::uint64_t m_PaintCount = 0;
};

} // namespace DiagramKit
