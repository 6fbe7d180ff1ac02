#pragma once
// The widget of one diagram: a panel with the active frame, the trace list at the top, the
// splitter under it, the chart filling the rest with the two axis strips beside the plot and
// the small button panel (collapse, stretch, close) while the area holds several diagrams. It
// shows a CDiagram and turns input into calls of the model: selection, the actions and their
// shortcuts (each diagram's own, so four diagrams do not clash), the pop-up menus the model
// fills and the mouse gestures of its zoom. Children are placed by AlignControls, never inside
// a paint. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QWidget>

#include "DiagramKit/Export.h"
#include "DiagramKit/Seams.h"

class QMimeData;
class QPainter;
class QToolButton;

namespace DiagramKit {

class CDiagram;
class CDiagramControl;
class ChartSpinEdit;
class CMarkerLayer;
struct ChartMouseEvent;
class ChartWidget;
class TMarkerProperties;
class MeasurementBarWidget;
class TDiagramDataModule;
class TraceListEditors;
class TRelationMarkerProperties;
class TraceListView;

class DIAGRAMKIT_API DiagramView : public QWidget, public IDiagramView, public IPlotGeometry {
public:
    // The area's side of a diagram: what the view asks of the area it sits in.
    struct IHost {
        virtual ~IHost() = default;
        virtual CDiagramControl* Control() = 0;
        virtual const TDiagramDataModule& Images() const = 0;
        // The control's diagrams may have changed: the widgets follow.
        virtual void SyncDiagrams() = 0;
    };

    // The view shows the diagram and becomes its view and plot geometry.
    DiagramView(CDiagram* diagram, IHost* host, QWidget* parent);
    ~DiagramView() override;

    CDiagram* Diagram() const { return m_Diagram; }
    // Lets go of the model (it may be about to go): the model, its chart and its list no
    // longer reach the view. Attach undoes it while the model lives. Forget drops the pointer
    // for good without touching the model (call Detach first, while the model lives).
    void Detach();
    void Attach();
    void Forget();

    TraceListView* TraceList() const { return m_TraceList; }
    // The list's in-place editors and colour dialog.
    TraceListEditors* Editors() const { return m_Editors; }
    ChartWidget* Chart() const { return m_Chart; }
    QWidget* ButtonPanel() const { return m_ButtonPanel; }

    // The nine actions of a diagram.
    QAction* CreateDataTraceAction() const { return m_CreateDataTrace; }
    QAction* CreateMathTraceAction() const { return m_CreateMathTrace; }
    QAction* CreateDiagramAction() const { return m_CreateDiagram; }
    QAction* CloseDiagramAction() const { return m_CloseDiagram; }
    QAction* MeasurementBarAction() const { return m_MeasurementBar; }
    QAction* StretchAction() const { return m_Stretch; }
    QAction* ColumnHeadersAction() const { return m_ColumnHeaders; }
    QAction* TraceListAutoHeightAction() const { return m_TraceListAutoHeight; }
    QAction* PropertiesAction() const { return m_Properties; }

    // Enables the actions that depend on the number of diagrams and refreshes the stretch
    // state; the area calls it after every change of its diagrams.
    void UpdateActions();
    // Places the children: trace list, splitter, the measurement bars (rows at the bottom,
    // columns at the left), chart, button panel; the bars are laid out again until none
    // changes its height.
    void AlignControls();
    // The widgets of the diagram's bars, lower and upper, pair by pair.
    const std::vector<MeasurementBarWidget*>& LowerBarWidgets() const { return m_LowerBars; }
    const std::vector<MeasurementBarWidget*>& UpperBarWidgets() const { return m_UpperBars; }

    // The pop-up menus, built anew each time. Build... fills the menu and returns it (null
    // when there is nothing to show); Show... also pops it up at the screen point.
    QMenu* BuildTraceMenu();
    void ShowTraceMenu(const QPoint& screenPoint);
    QMenu* BuildDiagramMenu();
    void ShowDiagramMenu(const QPoint& screenPoint);
    QMenu* TraceMenu() const { return m_TraceMenu.get(); }
    QMenu* DiagramMenu() const { return m_DiagramMenu.get(); }
    // The last pop-up the model asked for (a marker's or a relation marker's menu), null before
    // the first.
    QMenu* PopupMenuShown() const { return m_PopupMenu.get(); }
    // The markers' in-place edit over the chart.
    ChartSpinEdit* MarkerEdit() const { return m_MarkerEdit.get(); }

    // What "Создать &диаграмму" does: the model's, then the widgets follow.
    void CreateDiagram();

    // A gesture the mouse left unfinished (the grab was lost, the window went away): the model
    // gets the press point again and the gesture ends without a change.
    void AbortGesture();

    // IDiagramView
    void Repaint() override;
    void Realign() override;
    void SetFocus() override;
    void SetCursor(int cursor) override;
    // The chart (hooks included, no gesture feedback) and the visible measurement bars
    // recorded as vectors at width x height.
    TMetafile* SnapShot(int width, int height) override;
    void RepaintBars() override;
    void* MessageOwner() override;
    // A QMenu filled through CQMenuBuilder, popped up at the mouse cursor (nothing when empty).
    void PopupMenu(const std::function<void(IMenuBuilder& items)>& fill) override;
    IChartEdit* ChartEdit() override;
    void MoveCursor(int dx, int dy) override;

    // IPlotGeometry: the plot rectangle of the chart's last paint (or of its size, before the
    // first paint after a resize), so a gesture maps its pixels as they were drawn even when a
    // zoom changes the labels' room before the next paint.
    TRect GetPlotRect() const override { return m_PlotRect; }
    int ValueToPixel(EPlotAxis axis, double value) const override;
    double PixelToValue(EPlotAxis axis, int pixel) const override;

    // The bound axis strips beside the plot, from the before-axes hook: 15 one-pixel lines in
    // the bound trace's colour fading into the background away from the plot.
    void DrawAxisStrips(IChartCanvas& canvas, const TRect& plot);
    // The empty-state captions of the after-draw hook ("НЕТ ТРАСС", "ТРАССЫ НЕ ВЫДЕЛЕНЫ").
    void DrawCaptions(IChartCanvas& canvas, const TRect& plot);
    // The feedback of the gesture under way, painted over the chart on screen only (never into
    // a snapshot): the translucent band of a zoom or a pan, the cancel caption of an undo.
    void DrawZoomBounds(QPainter& painter);
    // The diagram's marker layer painted over the chart, on screen only.
    void DrawMarkers(QPainter& painter);
    // Pictures asked for with marker lines: a black line from the plot's top to its bottom at
    // every showing marker, its caption beside the line's foot (after-draw hook).
    void DrawMarkerLines(IChartCanvas& canvas, const TRect& plot);
    // The markers are placed again when the plot rectangle or an axis changed since they were
    // last placed, or the diagram's margins were set; called outside any paint (the chart's
    // layout handler), never inside one.
    void PlaceMarkers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The pop-up of a control on the chart (a marker, a relation marker), named and filled, at
    // the screen point: it takes the mouse from the hot spot pressed, and the context-menu event
    // of the same press opens no diagram menu over it. Nothing when empty.
    void PopupAt(const std::function<void(IMenuBuilder& items)>& fill, const QPoint& at,
                 const char* name, std::function<void()> after);
    QAction* MakeAction(const char* name, const char* caption, int image, const QKeySequence& key,
                        std::function<void()> handler);
    void Activated();
    // Every diagram of the area paints its frame again (the current one has changed).
    void RepaintFrames();
    bool IsActiveDiagram() const;
    int DiagramCount() const;
    void ChartMouse(int kind, int button, int x, int y);
    // The chart's hot spots first: true when one took the event (the zoom gestures do not see
    // it). Hovering shows the cursor and the hint of the hot spot under the mouse.
    bool HotSpotMouse(const ChartMouseEvent& event);
    bool ChartEvent(QEvent* event);
    void Run(void (CDiagram::*handler)());
    // Trace rows dragged over the list or the chart (TraceDrag.h): their source diagram when
    // this view takes them (rows of its own list only on the list, and one at a time), null
    // otherwise; a drop moves them through the model. True when the event was a drag's.
    CDiagram* TraceDropSourceFor(const QMimeData* mime, bool onList);
    bool DropTraceRows(const QMimeData* mime, bool onList, const QPoint& at);
    bool TraceDragEvent(bool onList, QEvent* event);
    // Makes a widget for each bar of the diagram (again, when its bars changed).
    void SyncBars();
    void ClearBars();
    // Lays the visible bars out where they are; true when one changed its height.
    bool LayOutBars();
    // The layer of the diagram's markers manager; null without one (a stand-in manager).
    CMarkerLayer* MarkerLayer() const;
    // What the markers' pixels depend on: the plot and every axis' mapping.
    struct MarkersPlacement {
        struct Axis {
            double Min, Max;
            bool Inverted, Logarithmic, Visible;
            bool operator==(const Axis&) const = default;
        };
        bool Valid = false;
        TRect Plot{};
        std::vector<Axis> Axes;
        bool operator==(const MarkersPlacement&) const = default;
    };
    MarkersPlacement CurrentPlacement() const;

    CDiagram* m_Diagram;
    IHost* m_Host;
    TraceListView* m_TraceList;
    TraceListEditors* m_Editors;
    QWidget* m_Splitter;
    ChartWidget* m_Chart;
    // The marker properties dialog, a child of the chart.
    TMarkerProperties* m_MarkerProperties = nullptr;
    QWidget* m_ButtonPanel;
    std::vector<MeasurementBarWidget*> m_LowerBars;
    std::vector<MeasurementBarWidget*> m_UpperBars;
    QToolButton* m_CollapseItem;
    QToolButton* m_StretchItem;
    QToolButton* m_CloseItem;
    std::unique_ptr<QMenu> m_TraceMenu;
    std::unique_ptr<QMenu> m_DiagramMenu;
    // A relation marker's properties dialog (made when first asked for).
    std::unique_ptr<TRelationMarkerProperties> m_RelationDialog;
    std::unique_ptr<QMenu> m_PopupMenu;
    std::unique_ptr<ChartSpinEdit> m_MarkerEdit;
    QAction* m_CreateDataTrace;
    QAction* m_CreateMathTrace;
    QAction* m_CreateDiagram;
    QAction* m_CloseDiagram;
    QAction* m_MeasurementBar;
    QAction* m_Stretch;
    QAction* m_ColumnHeaders;
    QAction* m_TraceListAutoHeight;
    QAction* m_Properties;
    QAction* m_SelectAll;
    QAction* m_UnZoom;
    bool m_Aligning = false;
    bool m_Pressed = false;
    QPoint m_PressPoint;
    int m_SplitterGrab = -1;
    TRect m_PlotRect{};
    MarkersPlacement m_MarkersPlaced;
    bool m_PlacingMarkers = false;
    std::uint64_t m_MarkersRevision = 0;
    bool m_PlaceQueued = false;
    bool m_HotSpotHover = false;
};

} // namespace DiagramKit
