#pragma once
// The widget of one measurement bar (TExStatusBar): paints what the bar's layout placed and
// hands the mouse to the diagram's bar handlers. DiagramView makes one per bar, places them
// around the chart and lays them out (LayOut) before they paint; nothing is laid out inside a
// paint. UI thread only.

#include <functional>

#include <QRect>
#include <QWidget>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/Types.h"

class QPainter;

namespace DiagramKit {

class CDiagram;
class TDiagramDataModule;
class TExStatusBar;

class DIAGRAMKIT_API MeasurementBarWidget : public QWidget {
public:
    // The diagram owns the bar and outlives the widget's use of it (the view removes the
    // widgets of a bar the diagram dropped before it paints again).
    MeasurementBarWidget(CDiagram* diagram, TExStatusBar* bar, const TDiagramDataModule& images,
                         QWidget* parent);

    TExStatusBar* Bar() const { return m_Bar; }
    // Whether the diagram still holds the bar.
    bool Alive() const;
    // Lays the bar out for the bar's and the chart's rectangles (one coordinate system) and
    // the plot rectangle in the chart's pixels. A lower bar may change its height then.
    void LayOut(const QRect& bar, const QRect& chart, const TRect& plot);
    // Draws the bar at the size and as its last layout placed it, (0, 0) at its top left.
    void Paint(QPainter& painter) const;

    // Called after a press (the diagram was activated) and after a double click (the diagram
    // may have been stretched).
    std::function<void()> OnPressed;
    std::function<void()> OnDoubleClicked;

    // The bar's texts measured in its font and in its bold face.
    static const ITextMetrics& NormalMetrics();
    static const ITextMetrics& BoldMetrics();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The tool tip follows the element under the mouse.
    void UpdateHint(int x, int y);

    CDiagram* m_Diagram;
    TExStatusBar* m_Bar;
    const TDiagramDataModule& m_Images;
};

} // namespace DiagramKit
