/*
 * Puts one diagram on the screen: the trace list, a splitter, the chart with its measurement bars,
 * and the buttons, actions and menus. Attach gives the model a set of handlers that point into
 * this view and Detach takes them back; after Forget the view has no model and its handlers do
 * nothing. Mouse input goes to the hot spots first and then to the zoom gestures. Layout, painting
 * and pixel conversion share m_PlotRect, which normally holds the last painted plot and is swapped
 * for a while when markers are placed or a picture is recorded.
 */
#include "DiagramKit/DiagramView.h"

#include "DiagramKit/DkPicture.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ChartSpinEdit.h"
#include "DiagramKit/ChartModel.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DataModule.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/MarkerLayerPainter.h"
#include "DiagramKit/MarkerProperties.h"
#include "DiagramKit/MeasurementBar.h"
#include "DiagramKit/MeasurementBarWidget.h"
#include "DiagramKit/MenuBuilder.h"
#include "DiagramKit/PropPageBase.h"
#include "DiagramKit/RelationDialogs.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceDrag.h"
#include "DiagramKit/TraceListEditors.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/TraceMathPresets.h"
#include "DiagramKit/ViewHelpers.h"
#include "Platform/Translate.h"

#include "ViewText.h"

namespace DiagramKit {

namespace {

// Leaves room for the two-pixel frame that paintEvent draws round the view.
constexpr int kBorder = 2;
constexpr int kSplitterHeight = 7;
constexpr int kMaxDiagrams = static_cast<int>(CDiagramControl::kMaxDiagrams);
// A TColor keeps red in its lowest byte, so this is red and not blue; the QRgb below has the
// opposite order.
constexpr TColor kRed = 0x0000FF;
constexpr QRgb kCancelGrey = 0xD8D8D8;

Qt::CursorShape CursorShape(int cursor)
{
    switch (cursor) {
    case CDiagram::kCursorCross:
        return Qt::CrossCursor;
    case CDiagram::kCursorSizeNS:
        return Qt::SizeVerCursor;
    case -9: // crSizeWE
        return Qt::SizeHorCursor;
    case -12: // crDrag
        return Qt::DragMoveCursor;
    case -14: // crHSplit
        return Qt::SplitHCursor;
    case kCursorSizeAll:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The tick count and the double-click time of the desktop.
class QtClock final : public IClock {
public:
    QtClock() { m_Timer.start(); }
    std::uint32_t TickCount() const override
    {
        // The 32-bit count wraps after about 49.7 days. A difference of two counts taken as
        // unsigned stays right across the wrap.
        return static_cast<std::uint32_t>(m_Timer.elapsed());
    }
    std::uint32_t DoubleClickTime() const override
    {
        return static_cast<std::uint32_t>(QApplication::doubleClickInterval());
    }

private:
    QElapsedTimer m_Timer;
};

const QtClock& DesktopClock()
{
    // One clock serves every diagram. Attach gives out its address and Detach does not take it
    // back, so it has to outlive the views.
    static const QtClock clock;
    return clock;
}

// The chart of a diagram: the chart widget with the gesture feedback painted over it.
class DiagramChart final : public ChartWidget {
public:
    explicit DiagramChart(DiagramView* view) : ChartWidget(view), m_View(view) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints first. Its hooks set m_PlotRect to the plot of this paint, which
        // the zoom bounds below are drawn against. Its painter has also ended by then, as a widget
        // can have only one active painter.
        ChartWidget::paintEvent(event);
        QPainter painter(this);
        m_View->DrawMarkers(painter);
        m_View->DrawZoomBounds(painter);
    }

private:
    DiagramView* m_View;
};

} // namespace

// ---------------------------------------------------------------- DiagramView

DiagramView::DiagramView(CDiagram* diagram, IHost* host, QWidget* parent)
    : QWidget(parent), m_Diagram(diagram), m_Host(host)
{
    setObjectName("Panel");
    setMinimumSize(300, 250);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_TraceList = new TraceListView(this);
    m_TraceList->OnHeightChanged = [this] { AlignControls(); };
    m_TraceList->OnKeyDown = [this](int& key, unsigned shift) {
        if (m_Diagram)
            m_Diagram->TraceListKeyDown(m_TraceList, key, shift);
    };
    m_TraceList->OnMenuKey = [this] {
        if (!m_Diagram)
            return;
        const int row = m_TraceList->currentIndex().row();
        const CTraceList& list = m_Diagram->TraceList();
        // Just under the current row. With rows of 18 and a header of 20, row 2 gives 3 * 18 + 20
        // = 74; without a current row, -1 gives the lower edge of the header.
        const QPoint local(0, (row + 1) * list.RowHeight() + list.HeaderHeight());
        ShowTraceMenu(m_TraceList->mapToGlobal(local));
    };
    // Both objects are watched because Qt sends the focus to the list but mouse and drag events to
    // its viewport.
    m_TraceList->installEventFilter(this);
    m_TraceList->viewport()->installEventFilter(this);

    m_Splitter = new QWidget(this);
    m_Splitter->setObjectName("Splitter");
    m_Splitter->setCursor(Qt::SizeVerCursor);
    m_Splitter->setToolTip(Tr("Изменение высоты списка трасс"));
    m_Splitter->installEventFilter(this);

    m_Chart = new DiagramChart(this);
    m_Chart->setObjectName("Chart");
    m_Chart->installEventFilter(this);
    m_Chart->setAcceptDrops(true);
    // A hot spot that takes the event ends it here; only what it leaves reaches the zoom gestures.
    m_Chart->SetMouseHandler([this](const ChartMouseEvent& e) {
        if (!HotSpotMouse(e))
            ChartMouse(e.Kind, e.Button, e.X, e.Y);
    });
    ChartHooks hooks;
    hooks.BeforeAxes = [this](IChartCanvas& canvas, const TRect& plot) {
        DrawAxisStrips(canvas, plot);
    };
    hooks.BeforeSeries = [this](IChartCanvas& canvas, const TRect& plot) {
        // The filters draw at their traces' pixels: those of this paint's plot (a picture's
        // differs from the screen's).
        m_PlotRect = plot;
        if (m_Diagram)
            m_Diagram->BeforeDraw(canvas, plot);
    };
    hooks.AfterDraw = [this](IChartCanvas& canvas, const TRect& plot) {
        m_PlotRect = plot;
        DrawCaptions(canvas, plot);
        DrawMarkerLines(canvas, plot);
    };
    m_Chart->SetHooks(std::move(hooks));
    m_Chart->SetLayoutHandler([this] { PlaceMarkers(); });

    m_Editors = new TraceListEditors(m_TraceList, m_Chart);
    m_MarkerEdit = std::make_unique<ChartSpinEdit>(m_Chart);

    m_ButtonPanel = new QWidget(m_Chart);
    m_ButtonPanel->setObjectName("ButtonPanel");
    // The panel lies over the chart's top edge: it fills its own background (the window
    // colour), so no trace, grid line or frame runs through its buttons.
    m_ButtonPanel->setAutoFillBackground(true);
    m_ButtonPanel->setBackgroundRole(QPalette::Window);
    auto* buttons = new QHBoxLayout(m_ButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    auto button = [&](const char* name, int image, const char* hint,
                      void (CDiagram::*click)()) {
        auto* b = new QToolButton(m_ButtonPanel);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(m_Host->Images().TBIcon(image));
        b->setIconSize(QSize(8, 8));
        b->setFixedSize(14, 14);
        b->setToolTip(Tr(hint));
        QObject::connect(b, &QToolButton::clicked, this, [this, click] {
            if (!m_Diagram)
                return;
            if (DiagramCount() > 1)
                Activated();
            // A button without a handler only activates its diagram, and stretching needs a second
            // diagram to make sense. Run comes last because the handler may remove this diagram.
            if (click && (click != &CDiagram::StretchWindow || DiagramCount() > 1))
                Run(click);
        });
        buttons->addWidget(b);
        return b;
    };
    m_CollapseItem = button("CollapseItem", TDiagramDataModule::kTBCollapse,
                            "Свернуть диаграмму", nullptr);
    m_StretchItem = button("StretchItem", TDiagramDataModule::kTBStretch,
                           "Развернуть диаграмму", &CDiagram::StretchWindow);
    m_CloseItem = button("CloseItem", TDiagramDataModule::kTBClose, "Закрыть диаграмму",
                         &CDiagram::Destroy);
    m_ButtonPanel->adjustSize();

    m_CreateDataTrace = MakeAction("CreateDataTraceAction", "Создать &измерительную трассу",
                                   TDiagramDataModule::kImageDataTrace,
                                   QKeySequence(Qt::CTRL | Qt::Key_N),
                                   [this] { Run(&CDiagram::CreateDataTrace); });
    m_CreateMathTrace = MakeAction("CreateMathTraceAction", "Создать &математическую трассу",
                                   TDiagramDataModule::kImageMathTrace,
                                   QKeySequence(Qt::CTRL | Qt::Key_M),
                                   [this] { Run(&CDiagram::CreateMathTrace); });
    m_CreateDiagram = MakeAction("CreateDiagramAction", "Создать &диаграмму",
                                 TDiagramDataModule::kImageCreateDiagram, {},
                                 [this] { CreateDiagram(); });
    m_CloseDiagram = MakeAction("CloseDiagramAction", "&Закрыть диаграмму",
                                TDiagramDataModule::kImageCloseDiagram, {},
                                [this] { Run(&CDiagram::Destroy); });
    m_MeasurementBar = MakeAction("MeasurementBarAction", "Подпи&сь нижней оси", -1,
                                  QKeySequence(Qt::Key_F9),
                                  [this] { Run(&CDiagram::DisplayMeasurementInfo); });
    m_Stretch = MakeAction("StretchAction", "&Развернуть окно", -1, QKeySequence(Qt::Key_F11),
                           [this] { Run(&CDiagram::StretchWindow); });
    m_ColumnHeaders = MakeAction("ColumnHeadersAction", "&Заголовки столбцов", -1,
                                 QKeySequence(Qt::Key_F12),
                                 [this] { Run(&CDiagram::DisplayHeader); });
    m_TraceListAutoHeight = MakeAction("TraceListAutoHeightAction", "&Автовысота списка трасс",
                                       -1, {}, [this] { Run(&CDiagram::TraceListAutoSize); });
    m_Properties = MakeAction("PropertiesAction", "С&войства...",
                              TDiagramDataModule::kImageProperties, {},
                              [this] { Run(&CDiagram::ShowPropPages); });
    for (QAction* a : {m_MeasurementBar, m_Stretch, m_ColumnHeaders, m_TraceListAutoHeight,
                       m_Properties})
        a->setCheckable(true);
    // These two have no caption and work by their keys alone. They may use m_Diagram without a
    // test, since MakeAction's wrapper runs a handler only while there is one.
    m_SelectAll = MakeAction("SelectAllAction", "", -1, QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
        if (m_Diagram->GetTraceCount() > 0)
            m_TraceList->selectAll();
    });
    m_UnZoom = MakeAction("UnZoomAction", "", -1, QKeySequence(Qt::CTRL | Qt::Key_Z),
                          [this] { m_Diagram->UnZoom(); });

    // Comes last: it ends in UpdateActions and a layout, which use the widgets and actions made
    // above.
    Attach();
}

DiagramView::~DiagramView()
{
    // Does nothing if the diagram was already forgotten. Otherwise the model must lose its
    // pointers to this view before the members go.
    Detach();
    delete m_Editors;
}

void DiagramView::Attach()
{
    // Hands the model its handlers, most of which capture this view, so a handler added here has
    // to be taken back in Detach. The pair can run again on the same diagram, as loading a file
    // does.
    if (!m_Diagram)
        return;
    m_Diagram->SetView(this);
    m_Diagram->SetPlotGeometry(this);
    m_Diagram->SetClock(&DesktopClock());
    m_Diagram->SetBarTextMetrics(&MeasurementBarWidget::NormalMetrics());
    m_Chart->SetChart(m_Diagram->GetChartModel());
    // The layer is null when the diagram's markers are not a CMarkersManager; the same cast guards
    // the other marker handlers.
    if (CMarkerLayer* layer = MarkerLayer()) {
        layer->SetMetrics(&m_Chart->Painter().LabelMetrics());
        layer->SetChangedHandler([this] { m_Chart->update(); });
        layer->SetCursorMover([this](int dx, int dy) { MoveCursor(dx, dy); });
    }
    // "Свойства..." of a marker: the properties dialog over this chart, made on first use.
    if (auto* markers = dynamic_cast<CMarkersManager*>(m_Diagram->Markers()))
        markers->SetMarkerPropForm([this](CMarker* marker) {
            if (!m_MarkerProperties)
                m_MarkerProperties = new TMarkerProperties(m_Chart);
            return m_MarkerProperties->ShowPropModal(marker);
        });
    if (auto* markers = dynamic_cast<CMarkersManager*>(m_Diagram->Markers()))
        markers->SetEditHandler([this](CMarker* marker) { marker->ActivateEdit(ChartEdit()); });
    // An empty placement does not match that of a real chart, so the next PlaceMarkers cannot skip
    // its work on the strength of an earlier attachment.
    m_MarkersPlaced = {};
    m_TraceList->SetDiagram(m_Diagram);
    // "Задать выражение..." of the math traces: the presets dialog over this diagram.
    m_Diagram->SetExpressionDialog([this](const std::string& expression,
                                          const std::string& folder, std::string& chosen) {
        TTraceMathPresets dialog(this);
        // Any result but 1 counts as cancelled, and the chosen expression is left as it was.
        if (dialog.ShowModalEx(expression, folder) != 1)
            return false;
        chosen = dialog.EditExpression()->text().toStdString();
        return true;
    });
    if (auto* markers = dynamic_cast<CMarkersManager*>(m_Diagram->Markers())) {
        markers->SetLinkPropForm([this](CRelationMarker* relation, const std::string& file) {
            if (!m_RelationDialog)
                m_RelationDialog = std::make_unique<TRelationMarkerProperties>(this);
            return m_RelationDialog->ShowLinkModal(relation, file);
        });
        markers->SetMenuPopup([this](const CMarkersManager::MenuFill& fill, TPoint screen) {
            // After an item of this menu only the chart is repainted, without the sync that
            // PopupMenu asks for.
            PopupAt(fill, QPoint(screen.x, screen.y), "RelationMenu",
                    [this] { m_Chart->update(); });
        });
    }
    UpdateActions();
}

void DiagramView::Detach()
{
    // Undoes Attach while the model is still alive. The gesture and the marker edits are ended
    // first, since ending them still calls the model and may call back into this view.
    if (!m_Diagram)
        return;
    if (m_Diagram->ZoomTracking())
        AbortGesture();
    if (auto* markers = dynamic_cast<CMarkersManager*>(m_Diagram->Markers())) {
        // A marker editing in place lets go of this view's edit.
        for (int i = 0; i < CMarkersManager::kMarkers; ++i)
            markers->Marker(static_cast<unsigned>(i))->DeactivateEdit();
        markers->SetEditHandler({});
    }
    m_Diagram->SetView(nullptr);
    m_Diagram->SetPlotGeometry(nullptr);
    m_Diagram->SetExpressionDialog(nullptr);
    if (auto* markers = dynamic_cast<CMarkersManager*>(m_Diagram->Markers())) {
        markers->SetLinkPropForm({});
        markers->SetMenuPopup({});
    }
    m_Editors->EditHide();
    m_Diagram->SetBarTextMetrics(nullptr);
    if (CMarkerLayer* layer = MarkerLayer()) {
        layer->SetMetrics(nullptr);
        layer->SetChangedHandler({});
        layer->SetCursorMover({});
    }
    if (auto* markers = dynamic_cast<CMarkersManager*>(m_Diagram->Markers()))
        markers->SetMarkerPropForm({});
    // The bar widgets point at bars that the model owns, so they cannot stay once the view lets go
    // of it.
    ClearBars();
    m_Chart->SetChart(nullptr);
    m_TraceList->SetDiagram(nullptr);
}

void DiagramView::Forget()
{
    // Only drops the pointer and calls nothing, so it also suits a diagram that no longer exists.
    // From here on Detach and the handlers return early.
    m_Diagram = nullptr;
}

QAction* DiagramView::MakeAction(const char* name, const char* caption, int image,
                                 const QKeySequence& key, std::function<void()> handler)
{
    // An empty caption is not sent to the translation, and a negative image number means no icon.
    auto* action = new QAction(*caption ? Tr(caption) : QString(), this);
    action->setObjectName(name);
    if (image >= 0)
        action->setIcon(m_Host->Images().Icon(image));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Each diagram's own: four diagrams in one window do not share a key.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Only actions with a key are added to the widget: Qt needs that for the shortcut to work,
        // and BuildDiagramMenu looks for the keys in this list.
        addAction(action);
    }
    // The action can outlive the diagram, because a removed view is deleted later; the test keeps
    // the handler from running in between.
    QObject::connect(action, &QAction::triggered, this, [this, handler] {
        if (m_Diagram)
            handler();
    });
    return action;
}

void DiagramView::Run(void (CDiagram::*handler)())
{
    // The common path for commands that may change the set of diagrams. The sync can take this
    // view's own diagram away, in which case DropView has cleared m_Diagram. The view itself still
    // exists then, as it is only deleted later, so testing the pointer again is enough.
    if (!m_Diagram)
        return;
    (m_Diagram->*handler)();
    // The handler may have added, removed or stretched diagrams, this one among them.
    m_Host->SyncDiagrams();
    if (m_Diagram)
        UpdateActions();
}

int DiagramView::DiagramCount() const
{
    CDiagramControl* control = m_Host->Control();
    return control ? control->GetDiagramCount() : 0;
}

bool DiagramView::IsActiveDiagram() const
{
    CDiagramControl* control = m_Host->Control();
    return control && m_Diagram &&
           control->GetDiagramIndex(m_Diagram) == control->GetCurrentDiagramIndex();
}

void DiagramView::Activated()
{
    // Returns early for the active diagram, so the frames are repainted only when the active one
    // changes.
    if (!m_Diagram || IsActiveDiagram())
        return;
    m_Diagram->Activated();
    RepaintFrames();
}

void DiagramView::RepaintFrames()
{
    // The active frame moves.
    if (QWidget* area = parentWidget())
        for (QWidget* child : area->findChildren<DiagramView*>(Qt::FindDirectChildrenOnly))
            child->update();
}

void DiagramView::UpdateActions()
{
    if (!m_Diagram)
        return;
    const int count = DiagramCount();
    CDiagramControl* control = m_Host->Control();
    const int index = control ? control->GetDiagramIndex(m_Diagram) : -1;
    // A diagram that the control does not know has a negative index and is not shown as stretched.
    const bool stretched = control && index >= 0 && control->GetStretchedDiagram() == index;
    m_CreateDiagram->setEnabled(count < kMaxDiagrams);
    m_CloseDiagram->setEnabled(count > 1);
    m_Stretch->setEnabled(count > 1);
    m_Stretch->setChecked(stretched);
    m_MeasurementBar->setChecked(!m_Diagram->GetMeasurementBarVisibility());
    m_ColumnHeaders->setChecked(m_Diagram->TraceList().HeaderShown());
    m_TraceListAutoHeight->setChecked(m_Diagram->TraceList().AutoResize());
    m_Properties->setChecked(m_Diagram->PropertiesChecked());
    m_StretchItem->setIcon(m_Host->Images().TBIcon(stretched ? TDiagramDataModule::kTBRestore
                                                              : TDiagramDataModule::kTBStretch));
    m_StretchItem->setToolTip(stretched ? Tr("Свернуть диаграмму в окно")
                                        : Tr("Развернуть диаграмму"));
    // Also lays the view out again, so a caller of UpdateActions needs no layout of its own.
    AlignControls();
    update();
}

// ---------------------------------------------------------------- layout

void DiagramView::AlignControls()
{
    // Resizing the list and the chart here can call back into this method through their handlers;
    // the flag stops the nested call.
    if (m_Aligning)
        return;
    m_Aligning = true;
    const int w = width();
    const int h = height();
    // The list keeps its height and the rest is stacked under it. A list 100 pixels high covers
    // rows 2 to 101, the splitter starts at 102 and the chart at 110. The 1 added to bottom() is
    // needed because Qt counts that as the last row inside.
    m_TraceList->setGeometry(kBorder, kBorder, w - 2 * kBorder, m_TraceList->height());
    const int splitterTop = m_TraceList->geometry().bottom() + 1;
    m_Splitter->setGeometry(kBorder, splitterTop, w - 2 * kBorder, kSplitterHeight);
    const int chartTop = splitterTop + kSplitterHeight + 1;
    // Must come before the passes, which walk the lower and upper bars as pairs by index.
    SyncBars();
    // A bar that changes its height in its layout places everything again (a second pass
    // gives every bar the chart it lays itself out against).
    for (int pass = 0; pass < 3; ++pass) {
        // The rows are stacked upwards from the bottom edge and the columns to the right from the
        // left edge; a visible column also moves the rows after it. In a view 400 high with two
        // rows of 20, the first stands at 378 and the second at 357, and 44 pixels are then taken
        // from the chart's height.
        int left = kBorder;
        int bottom = kBorder;
        for (std::size_t i = 0; i < m_LowerBars.size(); ++i) {
            MeasurementBarWidget* lower = m_LowerBars[i];
            MeasurementBarWidget* upper = m_UpperBars[i];
            lower->setVisible(lower->Bar()->Visible());
            if (lower->Bar()->Visible()) {
                const int barHeight = lower->Bar()->Height();
                lower->setGeometry(left, h - bottom - barHeight, w - left - kBorder, barHeight);
                bottom += barHeight + 1;
            }
            upper->setVisible(upper->Bar()->Visible());
            if (upper->Bar()->Visible()) {
                upper->setGeometry(left, chartTop, kUpperBarWidth,
                                   std::max(0, h - chartTop + 1 - bottom));
                left += kUpperBarWidth + 1;
            }
        }
        m_Chart->setGeometry(left, chartTop, w - left - kBorder,
                             std::max(0, h - chartTop - bottom));
        if (m_Diagram) {
            // The model and m_PlotRect get the new size before the bars are laid out, so that the
            // bars are measured against the chart as it is in this pass.
            m_Diagram->SetChartSize(m_Chart->width(), m_Chart->height());
            m_PlotRect = m_Chart->GetPlotRect();
        }
        // The loop ends as soon as no bar asks for another layout, and after three passes in any
        // case, so bars that keep changing height cannot hold it for ever.
        if (!LayOutBars())
            break;
    }

    const bool several = DiagramCount() > 1;
    m_ButtonPanel->setVisible(several && m_Diagram);
    if (several && m_Diagram) {
        const double rightMargin = m_Diagram->GetChartModel()->MarginRight;
        // Keeps the panel 10 pixels inside the right margin, which is a percentage of the chart's
        // width. With a chart of 800, a margin of 5 and a panel of 44 it starts at 760 - 44 - 10 =
        // 706; a trace bound to the right axis moves it to 676.
        int left = static_cast<int>(m_Chart->width() * (1.0 - rightMargin / 100.0)) -
                   m_ButtonPanel->width() - 10;
        if (m_Diagram->BoundStripTrace(baRight))
            left -= 30;
        m_ButtonPanel->move(left, 0);
        m_ButtonPanel->raise();
    }
    m_Aligning = false;
}

void DiagramView::ClearBars()
{
    for (auto* list : {&m_LowerBars, &m_UpperBars}) {
        for (MeasurementBarWidget* bar : *list)
            delete bar;
        list->clear();
    }
}

void DiagramView::SyncBars()
{
    if (!m_Diagram) {
        ClearBars();
        return;
    }
    const auto& lower = m_Diagram->LowerBars();
    const auto& upper = m_Diagram->UpperBars();
    // Compared by the bars' addresses, in order. The widgets are kept while nothing changed, and
    // one difference rebuilds them all. The entries are read only after the sizes have matched, so
    // no index runs past the end.
    bool same = lower.size() == m_LowerBars.size();
    for (std::size_t i = 0; same && i < lower.size(); ++i)
        same = m_LowerBars[i]->Bar() == lower[i].get() && m_UpperBars[i]->Bar() == upper[i].get();
    if (same)
        return;
    ClearBars();
    for (std::size_t i = 0; i < lower.size(); ++i)
        for (TExStatusBar* bar : {lower[i].get(), upper[i].get()}) {
            auto* widget = new MeasurementBarWidget(m_Diagram, bar, m_Host->Images(), this);
            widget->OnPressed = [this] { Activated(); };
            widget->OnDoubleClicked = [this] {
                // A double click may have stretched the diagram.
                m_Host->SyncDiagrams();
                if (m_Diagram)
                    UpdateActions();
            };
            (bar->Position() == citFirst ? m_LowerBars : m_UpperBars).push_back(widget);
        }
}

bool DiagramView::LayOutBars()
{
    if (!m_Diagram)
        return false;
    // Cleared first so that only requests made by this layout count. The result tells the caller
    // that a bar changed its height and the controls have to be placed again; the flag is cleared
    // once more so that this one request is not seen twice.
    m_Diagram->ClearRealignPending();
    const TRect plot = m_Chart->GetPlotRect();
    for (auto* list : {&m_LowerBars, &m_UpperBars})
        for (MeasurementBarWidget* bar : *list)
            if (bar->Alive() && bar->Bar()->Visible()) {
                // The bar's and the chart's rectangles are in this view's coordinates, the plot in
                // the chart's own.
                bar->LayOut(bar->geometry(), m_Chart->geometry(), plot);
                bar->update();
            }
    const bool again = m_Diagram->RealignPending();
    m_Diagram->ClearRealignPending();
    return again;
}

void DiagramView::RepaintBars()
{
    // More than a repaint: a bar's height may have changed too, and only the layout makes room for
    // it.
    AlignControls();
}

void* DiagramView::MessageOwner()
{
    // A void pointer loses its type, and QWidget has more than one base class. The cast fixes
    // which address is handed out, so whoever takes it must cast it back to QWidget.
    return static_cast<QWidget*>(m_Chart);
}

void DiagramView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AlignControls();
}

void DiagramView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The widget is declared opaque, so Qt erases nothing and the whole area has to be filled
    // here.
    p.fillRect(rect(), palette().window());
    // The active frame: red round the current diagram while the area holds several.
    const QColor frame =
        IsActiveDiagram() && DiagramCount() > 1 ? QColor(Qt::red) : palette().window().color();
    p.setPen(QPen(frame, 2));
    p.setBrush(Qt::NoBrush);
    // A two-pixel pen is centred on its path. One pixel in from the edge it covers the outer two
    // pixels, exactly the border that AlignControls leaves free.
    p.drawRect(QRectF(1, 1, width() - 2, height() - 2));
}

// ---------------------------------------------------------------- IDiagramView

void DiagramView::Repaint()
{
    m_TraceList->Refresh();
    m_Chart->update();
    // The bars show the selection, the traces' colours and the channel's range.
    if (LayOutBars())
        AlignControls();
}

TMetafile* DiagramView::SnapShot(int width, int height)
{
    // The picture is recorded at its own size, so the chart and the bars are laid out for it and
    // then put back. The result is a new object that belongs to the caller; without a diagram, a
    // chart or a positive size it is null.
    ChartModel* chart = m_Chart->Chart();
    if (!m_Diagram || !chart || width <= 0 || height <= 0)
        return nullptr;
    // The gestures keep the plot rectangle of the screen's last paint, also when drawing fails.
    struct KeepPlot {
        TRect& rect;
        TRect kept;
        ~KeepPlot() { rect = kept; }
    } keep{m_PlotRect, m_PlotRect};
    // The bars are laid out for the picture; the next layout puts them back.
    struct Relayout {
        DiagramView& view;
        // Declared after keep and so destroyed before it. The layout here overwrites m_PlotRect
        // with the current plot, and keep then restores the rectangle held when the call began.
        ~Relayout() { view.AlignControls(); }
    } relayout{*this};
    SyncBars();
    const auto shown = [](MeasurementBarWidget* bar) {
        return bar->Alive() && bar->Bar()->Visible();
    };
    // The columns stand left of the chart, the rows under it; the rows decide between one
    // and two text rows for the picture's width first.
    int columns = 0;
    for (MeasurementBarWidget* bar : m_UpperBars)
        columns += shown(bar) ? kUpperBarWidth : 0;
    // A first estimate at full height: the rows' heights are not known until they have been laid
    // out for this width.
    QRect chartRect(columns, 0, width - columns, height);
    TRect plot = m_Chart->Painter().PlotRect(*chart, chartRect.size());
    int rows = 0;
    int x = 2;
    for (std::size_t i = 0; i < m_LowerBars.size(); ++i) {
        if (shown(m_LowerBars[i])) {
            MeasurementBarWidget& bar = *m_LowerBars[i];
            // This pass is for the heights alone. The layout may change a bar's height, which is
            // why it is read again on the next line; the position at 0 is provisional.
            bar.LayOut(QRect(x, 0, width - x, bar.Bar()->Height()), chartRect, plot);
            rows += bar.Bar()->Height();
        }
        if (shown(m_UpperBars[i]))
            x += kUpperBarWidth + 1;
    }
    // With the heights known the chart gets what is left, and the plot is computed again for that
    // size.
    chartRect.setHeight(std::max(0, height - rows));
    plot = m_Chart->Painter().PlotRect(*chart, chartRect.size());
    std::vector<std::pair<MeasurementBarWidget*, QPoint>> placed;
    x = 2;
    int offset = 2;
    // The second pass gives the bars their final places, stacked as on the screen. In a picture
    // 400 high with two rows of 20, the first is at 400 - 2 - 20 = 378 and the second at 357.
    for (std::size_t i = 0; i < m_LowerBars.size(); ++i) {
        if (shown(m_LowerBars[i])) {
            MeasurementBarWidget& bar = *m_LowerBars[i];
            const int barHeight = bar.Bar()->Height();
            const QRect at(x, height - offset - barHeight, width - x, barHeight);
            bar.LayOut(at, chartRect, plot);
            placed.emplace_back(&bar, at.topLeft());
            offset += barHeight + 1;
        }
        if (shown(m_UpperBars[i])) {
            MeasurementBarWidget& bar = *m_UpperBars[i];
            const QRect at(x, 1, kUpperBarWidth, std::max(0, height - offset + 2));
            bar.LayOut(at, chartRect, plot);
            placed.emplace_back(&bar, at.topLeft());
            x += kUpperBarWidth + 1;
        }
    }
    // The model takes the picture's chart size while the chart is recorded; the layout on the way
    // out gives it the screen's again.
    m_Diagram->SetChartSize(chartRect.width(), chartRect.height());
    const DkPicture chartPicture = DkPicture::Record(m_Chart->Painter(), *chart, chartRect.size());
    return new TMetafile(DkPicture::Record(QSize(width, height), [&](QPainter& painter) {
        chartPicture.Play(painter, chartRect);
        for (const auto& [bar, at] : placed) {
            // Each bar paints from its own origin. Restoring the painter keeps one bar's shift
            // from adding to the next.
            painter.save();
            painter.translate(at);
            bar->Paint(painter);
            painter.restore();
        }
    }));
}

void DiagramView::Realign()
{
    // The rows and the header go first, as the layout at the end of UpdateActions starts from the
    // list's height.
    m_TraceList->Refresh();
    if (m_Diagram)
        m_TraceList->ShowHeader(m_Diagram->TraceList().HeaderShown());
    UpdateActions();
    m_Chart->update();
}

void DiagramView::SetFocus()
{
    m_TraceList->setFocus();
}

void DiagramView::SetCursor(int cursor)
{
    const Qt::CursorShape shape = CursorShape(cursor);
    // The arrow means no cursor of the chart's own: it is unset, and the chart takes its parent's.
    if (shape == Qt::ArrowCursor)
        m_Chart->unsetCursor();
    else
        m_Chart->setCursor(shape);
}

// ---------------------------------------------------------------- IPlotGeometry

int DiagramView::ValueToPixel(EPlotAxis axis, double value) const
{
    const ChartModel* chart = m_Chart->Chart();
    if (!chart)
        return AxisMapping::kNoPixel;
    const AxisId id = axis == EPlotAxis::Left    ? kLeftAxis
                      : axis == EPlotAxis::Right ? kRightAxis
                                                 : kBottomAxis;
    // Works from m_PlotRect and not from the widget's present plot. This lets PlaceMarkers and the
    // paint hooks choose which plot the model maps against.
    return AxisMapping(*chart->Axis(id), m_PlotRect).ValueToPixel(value);
}

double DiagramView::PixelToValue(EPlotAxis axis, int pixel) const
{
    const ChartModel* chart = m_Chart->Chart();
    // Gives 0 without a chart, unlike ChartWidget's method of the same name, which gives NaN.
    if (!chart)
        return 0.0;
    const AxisId id = axis == EPlotAxis::Left    ? kLeftAxis
                      : axis == EPlotAxis::Right ? kRightAxis
                                                 : kBottomAxis;
    return AxisMapping(*chart->Axis(id), m_PlotRect).PixelToValue(pixel);
}

// ---------------------------------------------------------------- actions

void DiagramView::CreateDiagram()
{
    Run(&CDiagram::CreateDiagram);
}

// ---------------------------------------------------------------- menus

QMenu* DiagramView::BuildTraceMenu()
{
    if (!m_Diagram)
        return nullptr;
    // The menu is built for one row. If the current row is not selected, the first entry of the
    // selection takes over: with row 5 current and only row 1 selected, it is row 1. A valid
    // current row still serves when nothing is selected; with neither there is no menu.
    QModelIndex current = m_TraceList->currentIndex();
    if (!current.isValid() || !m_TraceList->selectionModel()->isRowSelected(current.row(), {})) {
        const QModelIndexList selected = m_TraceList->selectionModel()->selectedRows();
        if (!current.isValid() && selected.isEmpty())
            return nullptr;
        if (!selected.isEmpty()) {
            current = selected.front();
            // NoUpdate moves only the current row. Otherwise the selection that the menu is meant
            // for would shrink to it.
            m_TraceList->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
    }
    // The menu is kept in a member because popup() returns at once while the menu is still open.
    // Building the next one deletes the one before it.
    m_TraceMenu = std::make_unique<QMenu>(this);
    m_TraceMenu->setObjectName("TraceMenu");
    const TDiagramDataModule& images = m_Host->Images();
    CQMenuBuilder builder(m_TraceMenu.get(), [&images](int i) { return images.Icon(i); });
    m_Diagram->PrepareTraceMenu(builder, static_cast<unsigned>(current.row()));
    return m_TraceMenu.get();
}

void DiagramView::ShowTraceMenu(const QPoint& screenPoint)
{
    if (QMenu* menu = BuildTraceMenu())
        menu->popup(screenPoint);
}

QMenu* DiagramView::BuildDiagramMenu()
{
    if (!m_Diagram)
        return nullptr;
    m_DiagramMenu = std::make_unique<QMenu>(this);
    m_DiagramMenu->setObjectName("DiagramMenu");
    const TDiagramDataModule& images = m_Host->Images();
    CQMenuBuilder builder(m_DiagramMenu.get(), [&images](int i) { return images.Icon(i); });
    // The items of the actions show the actions' keys.
    builder.SetShortcutText([this](const std::string& caption) {
        // Matched by the full text, with the ampersand of the access key, so an item's caption has
        // to equal its action's to show the key. Without a match the item shows none.
        for (QAction* a : actions())
            if (a->text().toStdString() == caption)
                return a->shortcut().toString(QKeySequence::NativeText);
        return QString();
    });
    // The menu's items act on the model; the widgets follow what they changed.
    builder.SetAfterHandler([this] {
        m_Host->SyncDiagrams();
        if (m_Diagram)
            UpdateActions();
    });
    m_Diagram->PrepareMenu(builder);
    return m_DiagramMenu.get();
}

void DiagramView::PopupMenu(const std::function<void(IMenuBuilder&)>& fill)
{
    PopupAt(fill, QCursor::pos(), "PopupMenu", [this] {
        m_Host->SyncDiagrams();
        if (m_Diagram)
            UpdateActions();
    });
}

void DiagramView::PopupAt(const std::function<void(IMenuBuilder&)>& fill, const QPoint& at,
                          const char* name, std::function<void()> after)
{
    if (!m_Diagram || !fill)
        return;
    // The menu takes the mouse: the release will not reach the hot spot pressed.
    m_Diagram->HotSpots().Abort();
    m_PopupMenu = std::make_unique<QMenu>(this);
    m_PopupMenu->setObjectName(name);
    const TDiagramDataModule& images = m_Host->Images();
    CQMenuBuilder builder(m_PopupMenu.get(), [&images](int i) { return images.Icon(i); });
    builder.SetAfterHandler(std::move(after));
    fill(builder);
    // An empty menu is built but not shown.
    if (!m_PopupMenu->isEmpty())
        m_PopupMenu->popup(at);
}

IChartEdit* DiagramView::ChartEdit()
{
    return m_MarkerEdit.get();
}

void DiagramView::MoveCursor(int dx, int dy)
{
    QCursor::setPos(QCursor::pos() + QPoint(dx, dy));
}

void DiagramView::ShowDiagramMenu(const QPoint& screenPoint)
{
    if (QMenu* menu = BuildDiagramMenu())
        menu->popup(screenPoint);
}

// ---------------------------------------------------------------- mouse

void DiagramView::AbortGesture()
{
    // Brings the gesture back to where it began and finishes it there. After a press at 100, 80
    // and a drag to 300, 200, the model is told of a move to 100, 80 and a release at that point,
    // a drag of no length.
    if (m_Diagram && m_Diagram->ZoomTracking()) {
        m_Diagram->ZoomUpdate(m_PressPoint.x(), m_PressPoint.y());
        m_Diagram->ZoomFinish(m_PressPoint.x(), m_PressPoint.y());
    }
    m_Pressed = false;
    SetCursor(CDiagram::kCursorDefault);
}

// Offers a mouse event to the hot spots. True means that it was taken and must not reach
// ChartMouse.
bool DiagramView::HotSpotMouse(const ChartMouseEvent& e)
{
    if (!m_Diagram)
        return false;
    CChartHotSpots& spots = m_Diagram->HotSpots();
    const auto buttons = [](int qt) {
        // Turns Qt's button bits into those of the hot spots. It serves for the one button that
        // caused the event and for the set still held; the former is 0 in a move.
        return (qt & Qt::LeftButton ? SHotSpotMouse::Left : 0) |
               (qt & Qt::RightButton ? SHotSpotMouse::Right : 0) |
               (qt & Qt::MiddleButton ? SHotSpotMouse::Middle : 0);
    };
    SHotSpotMouse mouse;
    mouse.Button = buttons(e.Button);
    mouse.Buttons = buttons(e.Buttons);
    mouse.ShiftState = (e.Modifiers & Qt::ShiftModifier ? unsigned{SHotSpotMouse::Shift} : 0u) |
                       (e.Modifiers & Qt::ControlModifier ? unsigned{SHotSpotMouse::Ctrl} : 0u) |
                       (e.Modifiers & Qt::AltModifier ? unsigned{SHotSpotMouse::Alt} : 0u);
    const QPoint screen = m_Chart->mapToGlobal(QPoint(e.X, e.Y));
    mouse.Screen = {screen.x(), screen.y()};
    switch (e.Kind) {
    // A second button pressed during a drag starts nothing new here. A captured hot spot sees it
    // as a move with the new buttons; during a zoom gesture it is passed on to ChartMouse.
    case ChartMouseEvent::Down:
        // A gesture under way keeps the mouse; otherwise the topmost hot spot takes the press.
        if (m_Pressed || spots.Captured())
            return spots.Captured() && spots.Move(e.X, e.Y, mouse);
        if (spots.Press(e.X, e.Y, mouse)) {
            Activated();
            return true;
        }
        return false;
    case ChartMouseEvent::DoubleClick:
        if (!m_Pressed && spots.DoubleClick(e.X, e.Y, mouse)) {
            Activated();
            return true;
        }
        return false;
    case ChartMouseEvent::Move: {
        if (spots.Move(e.X, e.Y, mouse))
            return true;
        if (m_Pressed)
            return false;
        // Hover: the cursor and the hint of the hot spot under the mouse.
        SHotSpot spot;
        // Hovering does not use the event up: the result is still false, so the model gets its
        // ZoomUpdate too.
        if (spots.TopAt(e.X, e.Y, spot)) {
            SetCursor(spot.Cursor);
            m_Chart->setToolTip(QString::fromStdString(spot.Hint));
            // Remembers that the cursor and hint were set by a hot spot. Only then are they reset
            // on leaving, so a cursor that the model chose for itself is left alone.
            m_HotSpotHover = true;
        } else if (m_HotSpotHover) {
            SetCursor(CDiagram::kCursorDefault);
            m_Chart->setToolTip({});
            m_HotSpotHover = false;
        }
        return false;
    }
    case ChartMouseEvent::Up:
        // The release of the last button ends the hot spot's drag.
        if (spots.Captured() && mouse.Buttons == 0)
            return spots.Release(e.X, e.Y, mouse);
        // While other buttons are still held the hot spot keeps the mouse: with left and right
        // down, releasing the right one is swallowed here and the drag goes on.
        return spots.Captured();
    default:
        return false;
    }
}

void DiagramView::ChartMouse(int kind, int button, int x, int y)
{
    if (!m_Diagram)
        return;
    if (kind == ChartMouseEvent::DoubleClick && button == Qt::LeftButton) {
        // Uses the plot as last painted, which is what the user sees. With a plot from 50, 10 to
        // 750, 300, a double click at 20, 100 goes to the left axis, 780, 100 to the right one,
        // and 400, 320 stretches the diagram. A point such as 20, 320 is in neither area and
        // counts as a press.
        const TRect& plot = m_PlotRect;
        // On an axis strip: the first selected trace is bound to it (again: unbound).
        if (y >= plot.top && y < plot.bottom && (x < plot.left || x >= plot.right)) {
            m_Diagram->BindAxisStrip(x < plot.left ? baLeft : baRight);
            UpdateActions();
            return;
        }
        // Under the plot, on the bottom axis' labels: the diagram is stretched or restored.
        if (x >= plot.left && x <= plot.right && y >= plot.bottom && y <= m_Chart->height()) {
            // The diagram may be gone after this, so nothing below may run.
            Run(&CDiagram::StretchWindow);
            return;
        }
    }
    switch (kind) {
    case ChartMouseEvent::Down:
    case ChartMouseEvent::DoubleClick: // a press like any other; the model times the presses
        // Only the left button starts a gesture, but a press of any button makes the diagram the
        // active one.
        if (button == Qt::LeftButton) {
            m_Pressed = true;
            m_PressPoint = {x, y};
            m_Diagram->ZoomStart(x, y);
        }
        Activated();
        break;
    // Passed on without a button held as well, so the model also hears of plain mouse movement.
    case ChartMouseEvent::Move:
        m_Diagram->ZoomUpdate(x, y);
        break;
    case ChartMouseEvent::Up:
        m_Pressed = false;
        m_Diagram->ZoomFinish(x, y);
        break;
    default: // the wheel neither zooms nor scrolls
        break;
    }
}

bool DiagramView::ChartEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ContextMenu: {
        // Not over a control on the chart (the button panel).
        auto* e = static_cast<QContextMenuEvent*>(event);
        // Returning false lets the event go on to its normal handling.
        if (m_Chart->childAt(e->pos()))
            return false;
        // The press that brought this event popped a menu up (a marker's, or one a filter's
        // hot spot shows, such as the statistics box's): it stays alone.
        if (QApplication::activePopupWidget())
            return true;
        ShowDiagramMenu(e->globalPos());
        return true;
    }
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        // The release will not come: the gesture ends here without a change.
        if (m_Pressed || m_Diagram->ZoomTracking())
            AbortGesture();
        // A pressed hot spot would wait for the same lost release, so it lets go too.
        m_Diagram->HotSpots().Abort();
        return false;
    case QEvent::Resize:
        // The filter runs before the chart's own resizeEvent, when the widget already has its new
        // size. The model and m_PlotRect are therefore current by the time that event places the
        // markers.
        m_Diagram->SetChartSize(m_Chart->width(), m_Chart->height());
        m_PlotRect = m_Chart->GetPlotRect();
        return false;
    default:
        return false;
    }
}

bool DiagramView::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_Diagram)
        return QWidget::eventFilter(watched, event);
    // Drags are handled first, for the chart and the list alike; the list must not treat the rows
    // as a drop of its own.
    if (watched == m_Chart || watched == m_TraceList->viewport())
        if (TraceDragEvent(watched != m_Chart, event))
            return true;
    if (watched == m_Chart)
        return ChartEvent(event);
    if (watched == m_TraceList->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::RightButton) {
            // A click on an unselected row makes it current before the menu is built. A click
            // inside the selection leaves it whole, so the menu can act on several traces. The
            // event ends here, or the list would handle the press as well.
            const QModelIndex at = m_TraceList->indexAt(e->position().toPoint());
            if (at.isValid() && !m_TraceList->selectionModel()->isRowSelected(at.row(), {}))
                m_TraceList->setCurrentIndex(at);
            ShowTraceMenu(e->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    if (watched == m_TraceList && event->type() == QEvent::FocusIn) {
        // Entering the list by keyboard activates the diagram just as a click does.
        Activated();
        return false;
    }
    if (watched == m_Splitter) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Keeps the distance between the mouse and the list's height. A press at 500 with a
            // list of 120 stores 380, and a move to 530 then asks for a height of 150. The value
            // -1 means that nothing is being dragged.
            m_SplitterGrab = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() -
                             m_TraceList->height();
            return true;
        case QEvent::MouseMove:
            if (m_SplitterGrab >= 0)
                m_TraceList->ResizeTo(
                    static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() -
                    m_SplitterGrab);
            return true;
        case QEvent::MouseButtonRelease:
            m_SplitterGrab = -1;
            return true;
        default:
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- dropped trace rows

CDiagram* DiagramView::TraceDropSourceFor(const QMimeData* mime, bool onList)
{
    // Says which diagram dragged rows come from, or null where they cannot be dropped. Rows of
    // this same diagram are accepted only over its list and only when exactly one is selected.
    CDiagram* source = TraceDropSource(mime, *m_Diagram);
    // The own rows are moved within the list, one at a time.
    if (source == m_Diagram && !(onList && m_Diagram->GetSelectedTracesCount() == 1))
        return nullptr;
    return source;
}

bool DiagramView::DropTraceRows(const QMimeData* mime, bool onList, const QPoint& at)
{
    // Asks again at the drop, by the same rule that chose the cursor during the drag.
    CDiagram* source = TraceDropSourceFor(mime, onList);
    if (!source)
        return false;
    if (source == m_Diagram) {
        // Within one diagram the row under the mouse is the target; a drop below the last row has
        // none and is refused.
        const QModelIndex row = m_TraceList->indexAt(at);
        if (!row.isValid() || !m_Diagram->MoveSelectedTrace(static_cast<unsigned>(row.row())))
            return false;
        return true;
    }
    // The model decides; a refusal has shown its box and moved nothing.
    if (!m_Diagram->DropTraces(*source))
        return false;
    // The model's calls have shown the move in both lists; the frame marks this diagram.
    RepaintFrames();
    SetFocus();
    return true;
}

bool DiagramView::TraceDragEvent(bool onList, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // The enter and move events are derived from the drop event, so one cast serves for the three.
    // Only the drop itself changes anything; the others just ask whether it would be taken.
    auto* e = static_cast<QDropEvent*>(event);
    const bool taken = type == QEvent::Drop
                           ? DropTraceRows(e->mimeData(), onList, e->position().toPoint())
                           : TraceDropSourceFor(e->mimeData(), onList) != nullptr;
    // The cursor shows a move where the rows are taken and a refusal elsewhere.
    if (taken) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
    // True even for a refusal, so that the watched widget does not decide differently.
    return true;
}

// ---------------------------------------------------------------- painting after the chart

void DiagramView::DrawAxisStrips(IChartCanvas& canvas, const TRect& plot)
{
    if (!m_Diagram)
        return;
    const TColor background = m_Diagram->GetChartModel()->BackColor;
    for (EBindedAxis side : {baLeft, baRight}) {
        CTrace* trace = m_Diagram->BoundStripTrace(side);
        if (!trace)
            continue;
        const TColor colour = trace->GetColor();
        const int left = side == baLeft ? 0 : plot.right;
        const int width = side == baLeft ? plot.left : m_Chart->width() - plot.right;
        for (int i = 1; i <= 15; ++i) {
            // Shades a strip beside the plot in the trace's colour, strongest at the plot's edge.
            // The weight falls from 14/15 in the first line to 0 in the fifteenth, which is plain
            // background. For a channel going from 255 to 0 the first line is about 17, the second
            // 144.
            const double weight = 1.0 / i - 1.0 / 15;
            TColor line = 0;
            // The three colour channels are blended one by one, at shifts 0, 8 and 16.
            for (int shift = 0; shift <= 16; shift += 8) {
                const int b = static_cast<int>((background >> shift) & 0xFF);
                const int c = static_cast<int>((colour >> shift) & 0xFF);
                line |= static_cast<TColor>(static_cast<int>(b + (c - b) * weight) & 0xFF) << shift;
            }
            // Both strips run outwards from the plot: the left one from plot.left down to
            // plot.left - 14, the right one from plot.right up to plot.right + 14.
            const int x = left + (side == baRight ? i - 1 : width + 1 - i);
            canvas.SetPen(line, 1, psSolid);
            canvas.MoveTo(x, plot.top);
            canvas.LineTo(x, plot.bottom - 1);
        }
    }
}

void DiagramView::DrawCaptions(IChartCanvas& canvas, const TRect& plot)
{
    if (!m_Diagram)
        return;
    const int count = m_Diagram->GetTraceCount();
    // The hint stands only in a chart that shows no selected trace: one text for no traces, the
    // other for none selected.
    if (count > 0 && m_Diagram->GetSelectedTracesCount() > 0)
        return;
    static const char* const kNoTraces[] = {
        "НЕТ ТРАСС", "Для добавления трассы", "щёлкните правой кнопкой мыши, или",
        "перетащите трассу при помощи мыши", "из списка трасс другой диаграммы"};
    static const char* const kNoSelection[] = {
        "ТРАССЫ НЕ ВЫДЕЛЕНЫ", "Для выделения трассы",
        "щёлкните левой кнопкой мыши в списке трасс",
        "(для выделения всех трасс используйте комбинацию клавищ CTRL+A)"};
    const char* const* lines = count == 0 ? kNoTraces : kNoSelection;
    // Has to match the lengths of the two arrays above, as the pointer does not carry them.
    const int lineCount = count == 0 ? 5 : 4;
    const TColor labels = m_Diagram->GetChartModel()->Axis(kBottomAxis)->LabelColor;
    const int c = plot.top + (plot.bottom - plot.top) / 2;
    const std::string face = font().family().toStdString();
    canvas.SetBrush(clNone);
    for (int i = 0; i < lineCount; ++i) {
        const std::string text = TrS(lines[i]);
        canvas.SetFont(face, i == 0 ? 16 : 8, i == 0 ? kRed : labels);
        // Measured after the font is set, because the heading and the other lines differ in size.
        const int h = canvas.TextHeight(text);
        const int x = plot.left + (plot.right - plot.left) / 2 - canvas.TextWidth(text) / 2;
        // The heading ends 5 pixels above the middle and the other lines run down from 5 below it.
        // With the middle at 200 and small lines of 12, those start at 205, 217 and 229.
        const int y = i == 0 ? c - h - 5 : c + (i - 1) * h + 5;
        canvas.TextOut(x, y, text);
    }
}

CMarkerLayer* DiagramView::MarkerLayer() const
{
    auto* markers = m_Diagram ? dynamic_cast<CMarkersManager*>(m_Diagram->Markers()) : nullptr;
    return markers ? &markers->Layer() : nullptr;
}

DiagramView::MarkersPlacement DiagramView::CurrentPlacement() const
{
    MarkersPlacement placement;
    const ChartModel* chart = m_Chart->Chart();
    if (!chart)
        return placement;
    // Collects what the markers' pixels depend on: the plot for the chart's present size, then the
    // range, direction, scale and visibility of the axes in a fixed order. Two results can then be
    // compared to see whether the markers must move. It reads the chart directly, as m_PlotRect
    // may still be that of an older paint.
    placement.Plot = m_Chart->Painter().PlotRect(*chart, m_Chart->size());
    const auto add = [&](const AxisModel* axis) {
        if (axis)
            placement.Axes.push_back({axis->Min, axis->Max, axis->Inverted, axis->Logarithmic,
                                      axis->Visible});
    };
    for (AxisId id : {kLeftAxis, kRightAxis, kTopAxis, kBottomAxis})
        add(chart->Axis(id));
    for (AxisId id : chart->CustomAxes())
        add(chart->Axis(id));
    placement.Valid = true;
    return placement;
}

void DiagramView::PlaceMarkers()
{
    // Runs from the chart's layout handler, before the paint. Repainting the markers can lead back
    // here, which the flag stops. Nothing is done while the markers' updates are blocked.
    if (!m_Diagram || m_PlacingMarkers || !m_Chart->Chart())
        return;
    IOwnedMarkersManager* markers = m_Diagram->Markers();
    if (!markers || markers->IsUpdateBlocked())
        return;
    MarkersPlacement now = CurrentPlacement();
    // Placed by someone else since (the model's own repaints map with the plot of the last
    // paint): placed again.
    const CMarkerLayer* layer = MarkerLayer();
    const std::uint64_t revision = layer ? layer->Revision() : 0;
    // Skipped only if the axes and the plot are unchanged, nobody else has touched the layer
    // since, and the model has no repaint waiting.
    if (now == m_MarkersPlaced && revision == m_MarkersRevision &&
        !m_Diagram->MarkersRepaintPending())
        return;
    m_Diagram->ClearMarkersRepaintPending();
    // The markers map their stimuli with the plot the next paint draws; the gestures keep the
    // plot of the last paint until then.
    const TRect drawn = m_PlotRect;
    // The markers reach the plot through ValueToPixel, which reads m_PlotRect, so the coming plot
    // is lent to them for this one call.
    m_PlotRect = now.Plot;
    m_PlacingMarkers = true;
    markers->Repaint();
    m_PlacingMarkers = false;
    m_PlotRect = drawn;
    // Read after the repaint, which may raise it. The older value would look like a foreign
    // change, and the markers would be placed again after every paint.
    m_MarkersRevision = layer ? layer->Revision() : 0;
    m_MarkersPlaced = std::move(now);
}

void DiagramView::DrawMarkers(QPainter& painter)
{
    const CMarkerLayer* layer = MarkerLayer();
    if (!layer)
        return;
    PaintMarkerLayer(painter, *layer, kChartFontFace);
    // A change the layout handler did not see (an axis set after the model's last notice):
    // the markers are placed again after this paint, and the chart paints once more.
    if (!m_PlaceQueued &&
        (!(CurrentPlacement() == m_MarkersPlaced) || layer->Revision() != m_MarkersRevision)) {
        // Queued because placing the markers in the middle of a paint would ask for a repaint from
        // inside it. The flag keeps several paints from queuing the same work.
        m_PlaceQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_PlaceQueued = false;
                PlaceMarkers();
            },
            Qt::QueuedConnection);
    }
}

void DiagramView::DrawMarkerLines(IChartCanvas& canvas, const TRect& plot)
{
    // Draws the markers as plain lines with captions, and only while the model asks for it.
    if (!m_Diagram || !m_Diagram->MetafileMarkerLines())
        return;
    IOwnedMarkersManager* markers = m_Diagram->Markers();
    if (!markers)
        return;
    canvas.SetPen(clBlack, 1, psSolid);
    canvas.SetBrush(clNone);
    canvas.SetFont(kChartFontFace, 8, clBlack);
    for (int i = 0; i < markers->GetMarkerCount(); ++i) {
        IMarker* marker = markers->GetMarker(static_cast<unsigned>(i));
        if (!marker || !marker->IsShowing())
            continue;
        // The position is a percentage of the plot's width: 25 in a plot that starts at 50 and is
        // 800 wide gives x = 250.
        const int x = static_cast<int>(plot.left + marker->GetHorizontalPosition() *
                                                       (plot.Width() * 0.01));
        canvas.MoveTo(x, plot.top);
        canvas.LineTo(x, plot.bottom);
        const std::string caption = marker->GetCaption();
        canvas.TextOut(x + 4, plot.bottom - canvas.TextHeight(caption), caption);
    }
}

void DiagramView::DrawZoomBounds(QPainter& painter)
{
    using Gesture = CZoomGesture::EState;
    if (!m_Diagram || !m_Diagram->ZoomTracking())
        return;
    const TRect b = m_PlotRect;
    const TRect z = m_Diagram->ZoomRect();
    const QColor highlight = palette().color(QPalette::Highlight);
    QRect band;
    int alpha = 24;
    // A zoom in both directions shows the dragged rectangle. A response zoom widens it to the
    // whole width of the plot and a stimulus zoom to its whole height, since the other axis stays
    // as it is.
    switch (m_Diagram->ZoomGestureState()) {
    case Gesture::ZoomBoth:
        band = QRect(QPoint(z.left, z.top), QPoint(z.right, z.bottom));
        break;
    case Gesture::ZoomResponse:
        band = QRect(QPoint(b.left, z.top), QPoint(b.right, z.bottom));
        break;
    case Gesture::ZoomStimulus:
        band = QRect(QPoint(z.left, b.top), QPoint(z.right, b.bottom));
        break;
    case Gesture::UnZoom: {
        // Grey while the zoom history is empty and there is nothing to go back to; otherwise the
        // colour of the axis labels.
        const QColor text = m_Diagram->ZoomHistory().empty()
                                ? QColor(QRgb(kCancelGrey))
                                : ToQColor(m_Diagram->GetChartModel()->Axis(kBottomAxis)->LabelColor);
        painter.setPen(text);
        painter.drawText(z.right + 15, z.bottom, Tr("Отмена масштабирования"));
        return;
    }
    case Gesture::ResponsePan: {
        // The pan moves a band beside the panned axis; the diagram keeps the drag's length in
        // the rectangle's bottom edge against the press point.
        alpha = 128;
        // A press at y = 200 with the rectangle's bottom at 230 gives a shift of 30. For a plot
        // from 10 to 300 the band would then reach from 40 to 330, and is cut to 40 to 300 below.
        const int shift = z.bottom - m_PressPoint.y();
        const bool left = m_PressPoint.x() <= b.left;
        band = left ? QRect(QPoint(b.left - 6, b.top + shift), QPoint(b.left - 1, b.bottom + shift))
                    : QRect(QPoint(b.right, b.top + shift), QPoint(b.right + 5, b.bottom + shift));
        // The top is clamped first. This keeps it at or above the plot's bottom, which the next
        // line needs, as std::clamp requires its lower limit not to exceed the upper one.
        band.setTop(std::clamp(band.top(), b.top, b.bottom));
        band.setBottom(std::clamp(band.bottom(), band.top(), b.bottom));
        break;
    }
    default:
        return;
    }
    // A drag upwards or to the left gives corners in reverse order; they are swapped before the
    // rectangle is filled.
    band = band.normalized();
    QColor fill = highlight;
    fill.setAlpha(alpha);
    painter.save();
    painter.fillRect(band, fill);
    painter.setPen(highlight);
    painter.setBrush(Qt::NoBrush);
    // The outline would reach one pixel beyond the fill on the right and below, so the rectangle
    // is made one smaller.
    painter.drawRect(band.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace DiagramKit
