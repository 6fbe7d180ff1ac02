#include "DiagramKit/DiagramView.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/DataModule.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/MenuBuilder.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/ViewHelpers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

constexpr int kBorder = 2;
constexpr int kSplitterHeight = 7;
constexpr int kMaxDiagrams = static_cast<int>(CDiagramControl::kMaxDiagrams);
constexpr TColor kRed = 0x0000FF;
constexpr TColor kCancelGrey = 0xD8D8D8;

QString Tr(const char* text)
{
    return QString::fromStdString(Platform::Translate(DIAGRAMKIT_DOMAIN, text));
}

std::string TrS(const char* text)
{
    return Platform::Translate(DIAGRAMKIT_DOMAIN, text);
}

const AxisModel& AxisOf(const ChartModel& chart, EPlotAxis axis)
{
    switch (axis) {
    case EPlotAxis::Left:
        return *chart.Axis(kLeftAxis);
    case EPlotAxis::Right:
        return *chart.Axis(kRightAxis);
    default:
        return *chart.Axis(kBottomAxis);
    }
}

Qt::CursorShape CursorShape(int cursor)
{
    switch (cursor) {
    case CDiagram::kCursorCross:
        return Qt::CrossCursor;
    case CDiagram::kCursorSizeNS:
        return Qt::SizeVerCursor;
    case -9: // crSizeWE
        return Qt::SizeHorCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// ---------------------------------------------------------------- DiagramView

DiagramView::DiagramView(CDiagram* diagram, IHost* host, QWidget* parent)
    : QWidget(parent), m_Diagram(diagram), m_Host(host)
{
    setObjectName("Panel");
    setMinimumSize(300, 250);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_TraceList = new TraceListView(this);
    m_TraceList->SetDiagram(diagram);
    m_TraceList->OnHeightChanged = [this] { AlignControls(); };
    m_TraceList->OnMenuKey = [this] {
        const int row = m_TraceList->currentIndex().row();
        const CTraceList& list = m_Diagram->TraceList();
        const QPoint local(0, (row + 1) * list.RowHeight() + list.HeaderHeight());
        ShowTraceMenu(m_TraceList->mapToGlobal(local));
    };
    m_TraceList->installEventFilter(this);
    m_TraceList->viewport()->installEventFilter(this);

    m_Splitter = new QWidget(this);
    m_Splitter->setObjectName("Splitter");
    m_Splitter->setCursor(Qt::SizeVerCursor);
    m_Splitter->setToolTip(Tr("Изменение высоты списка трасс"));
    m_Splitter->installEventFilter(this);

    m_Chart = new QWidget(this);
    m_Chart->setObjectName("Chart");
    m_Chart->installEventFilter(this);

    m_ButtonPanel = new QWidget(m_Chart);
    m_ButtonPanel->setObjectName("ButtonPanel");
    auto* buttons = new QHBoxLayout(m_ButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    auto button = [&](const char* name, int image, const char* hint,
                      std::function<void()> click) {
        auto* b = new QToolButton(m_ButtonPanel);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(m_Host->Images().TBIcon(image));
        b->setIconSize(QSize(8, 8));
        b->setFixedSize(14, 14);
        b->setToolTip(Tr(hint));
        QObject::connect(b, &QToolButton::clicked, this, [this, click] {
            if (DiagramCount() > 1 && m_Diagram && m_Diagram->OnSelected)
                m_Diagram->OnSelected(m_Diagram);
            if (click)
                click();
        });
        buttons->addWidget(b);
        return b;
    };
    m_CollapseItem = button("CollapseItem", TDiagramDataModule::kTBCollapse,
                            "Свернуть диаграмму", nullptr);
    m_StretchItem = button("StretchItem", TDiagramDataModule::kTBStretch,
                           "Развернуть диаграмму", [this] {
                               if (DiagramCount() > 1)
                                   StretchWindow();
                           });
    m_CloseItem = button("CloseItem", TDiagramDataModule::kTBClose, "Закрыть диаграмму",
                         [this] { m_Host->CloseDiagram(m_Diagram); });
    m_ButtonPanel->adjustSize();

    m_CreateDataTrace = MakeAction("CreateDataTraceAction", "Создать &измерительную трассу",
                                   TDiagramDataModule::kImageDataTrace,
                                   QKeySequence(Qt::CTRL | Qt::Key_N), [this] { CreateDataTrace(); });
    m_CreateMathTrace = MakeAction("CreateMathTraceAction", "Создать &математическую трассу",
                                   TDiagramDataModule::kImageMathTrace,
                                   QKeySequence(Qt::CTRL | Qt::Key_M), [this] { CreateMathTrace(); });
    m_CreateDiagram = MakeAction("CreateDiagramAction", "Создать &диаграмму",
                                 TDiagramDataModule::kImageCreateDiagram, {},
                                 [this] { CreateDiagram(); });
    m_CloseDiagram = MakeAction("CloseDiagramAction", "&Закрыть диаграмму",
                                TDiagramDataModule::kImageCloseDiagram, {},
                                [this] { m_Host->CloseDiagram(m_Diagram); });
    m_MeasurementBar = MakeAction("MeasurementBarAction", "Подпи&сь нижней оси", -1,
                                  QKeySequence(Qt::Key_F9), [this] { DisplayMeasurementInfo(); });
    m_MeasurementBar->setCheckable(true);
    m_MeasurementBar->setChecked(true);
    m_Stretch = MakeAction("StretchAction", "&Развернуть окно", -1, QKeySequence(Qt::Key_F11),
                           [this] { StretchWindow(); });
    m_Stretch->setCheckable(true);
    m_ColumnHeaders = MakeAction("ColumnHeadersAction", "&Заголовки столбцов", -1,
                                 QKeySequence(Qt::Key_F12), [this] { DisplayHeader(); });
    m_TraceListAutoHeight = MakeAction("TraceListAutoHeightAction", "&Автовысота списка трасс",
                                       -1, {}, [this] { TraceListAutoSize(); });
    m_Properties = MakeAction("PropertiesAction", "С&войства...",
                              TDiagramDataModule::kImageProperties, {}, nullptr);
    // Auto-check: Qt toggles the check before the handler runs.
    for (QAction* a : {m_ColumnHeaders, m_TraceListAutoHeight, m_Properties}) {
        a->setCheckable(true);
        a->setChecked(a != m_Properties);
    }
    m_SelectAll = MakeAction("SelectAllAction", "", -1, QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
        if (m_Diagram && m_Diagram->GetTraceCount() > 0)
            m_TraceList->selectAll();
    });
    m_UnZoom = MakeAction("UnZoomAction", "", -1, QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
        if (m_Diagram)
            m_Diagram->UnZoom();
    });
    // The column headers start shown, as the action says.
    m_TraceList->ShowHeader(true);

    m_Diagram->SetView(this);
    m_Diagram->SetPlotGeometry(this);
    UpdateActions();
    AlignControls();
}

DiagramView::~DiagramView()
{
    Detach();
}

void DiagramView::Detach()
{
    if (!m_Diagram)
        return;
    m_Diagram->SetView(nullptr);
    m_Diagram->SetPlotGeometry(nullptr);
    m_Diagram = nullptr;
    m_TraceList->SetDiagram(nullptr);
}

QAction* DiagramView::MakeAction(const char* name, const char* caption, int image,
                                 const QKeySequence& key, std::function<void()> handler)
{
    auto* action = new QAction(*caption ? Tr(caption) : QString(), this);
    action->setObjectName(name);
    if (image >= 0)
        action->setIcon(m_Host->Images().Icon(image));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // Each diagram's own: four diagrams in one window do not share a key.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    if (handler)
        QObject::connect(action, &QAction::triggered, this, [this, handler] {
            if (m_Diagram)
                handler();
        });
    return action;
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
    if (m_Diagram && m_Diagram->OnSelected)
        m_Diagram->OnSelected(m_Diagram);
}

void DiagramView::UpdateActions()
{
    const int count = DiagramCount();
    m_CreateDiagram->setEnabled(count < kMaxDiagrams);
    m_CloseDiagram->setEnabled(count > 1);
    m_Stretch->setEnabled(count > 1);
    const bool stretched = m_Diagram && m_Host->IsStretched(m_Diagram);
    m_Stretch->setChecked(stretched);
    m_StretchItem->setIcon(m_Host->Images().TBIcon(stretched ? TDiagramDataModule::kTBRestore
                                                              : TDiagramDataModule::kTBStretch));
    m_StretchItem->setToolTip(stretched ? Tr("Свернуть диаграмму в окно")
                                        : Tr("Развернуть диаграмму"));
    AlignControls();
    update();
}

// ---------------------------------------------------------------- layout

void DiagramView::AlignControls()
{
    if (m_Aligning)
        return;
    m_Aligning = true;
    const int w = width();
    const int h = height();
    m_TraceList->setGeometry(kBorder, kBorder, w - 2 * kBorder, m_TraceList->height());
    const int splitterTop = m_TraceList->geometry().bottom() + 1;
    m_Splitter->setGeometry(kBorder, splitterTop, w - 2 * kBorder, kSplitterHeight);
    const int chartTop = splitterTop + kSplitterHeight + 1;
    m_Chart->setGeometry(kBorder, chartTop, w - 2 * kBorder, std::max(0, h - chartTop - kBorder));
    if (m_Diagram)
        m_Diagram->SetChartSize(m_Chart->width(), m_Chart->height());

    const bool several = DiagramCount() > 1;
    m_ButtonPanel->setVisible(several);
    if (several && m_Diagram) {
        const double rightMargin = m_Diagram->GetChartModel()->MarginRight;
        int left = static_cast<int>(m_Chart->width() * (1.0 - rightMargin / 100.0)) -
                   m_ButtonPanel->width() - 10;
        if (m_Diagram->BoundStripTrace(EBindedAxis::baRight))
            left -= 30;
        m_ButtonPanel->move(left, 0);
        m_ButtonPanel->raise();
    }
    m_Aligning = false;
}

void DiagramView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AlignControls();
}

void DiagramView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The active frame: red round the current diagram while the area holds several.
    const QColor frame =
        IsActiveDiagram() && DiagramCount() > 1 ? QColor(Qt::red) : palette().window().color();
    p.setPen(QPen(frame, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1, 1, width() - 2, height() - 2));
}

// ---------------------------------------------------------------- IDiagramView

void DiagramView::Repaint()
{
    m_TraceList->Refresh();
    m_Chart->update();
}

void DiagramView::Realign()
{
    m_TraceList->Refresh();
    AlignControls();
    m_Chart->update();
}

void DiagramView::SetFocus()
{
    m_TraceList->setFocus();
}

void DiagramView::SetCursor(int cursor)
{
    const Qt::CursorShape shape = CursorShape(cursor);
    if (shape == Qt::ArrowCursor)
        m_Chart->unsetCursor();
    else
        m_Chart->setCursor(shape);
}

// ---------------------------------------------------------------- IPlotGeometry

TRect DiagramView::GetPlotRect() const
{
    if (!m_Diagram)
        return {};
    return ChartLayout::plotRect({m_Chart->width(), m_Chart->height()},
                                 *m_Diagram->GetChartModel(), nullptr);
}

int DiagramView::ValueToPixel(EPlotAxis axis, double value) const
{
    if (!m_Diagram)
        return AxisMapping::kNoPixel;
    return AxisMapping(AxisOf(*m_Diagram->GetChartModel(), axis), GetPlotRect())
        .ValueToPixel(value);
}

double DiagramView::PixelToValue(EPlotAxis axis, int pixel) const
{
    if (!m_Diagram)
        return 0.0;
    return AxisMapping(AxisOf(*m_Diagram->GetChartModel(), axis), GetPlotRect())
        .PixelToValue(pixel);
}

// ---------------------------------------------------------------- actions

void DiagramView::CreateDataTrace()
{
    CTrace* source = m_Diagram->SelectedTrace(0);
    if (!m_Diagram->AddDataTrace())
        return;
    const int count = m_Diagram->GetTraceCount();
    CTrace* trace = m_Diagram->GetTrace(count - 1);
    if (count > 1 && source && trace) {
        trace->SetMeasurement(source->Measurement());
        trace->SetScale(source->GetScaleRef(), source->GetScaleDiv());
        CFilter* mine = trace->GetFilter("QUANTITY");
        CFilter* theirs = source->GetFilter("QUANTITY");
        if (mine && theirs) {
            mine->Assign(theirs);
            mine->UpdateFilter();
        }
    }
    if (IOwnedMarkersManager* markers = m_Diagram->Markers())
        markers->ShowTrace(count - 1);
}

void DiagramView::CreateMathTrace()
{
    m_Diagram->AddMathTrace();
}

void DiagramView::CreateDiagram()
{
    CDiagram* created = m_Host->CreateDiagram();
    // Four diagrams: there is none to fill.
    if (!created)
        return;
    created->AddDataTrace();
    CTrace* first = created->GetTrace(0);
    if (!first)
        return;
    const unsigned count = m_Diagram->GetMeasurementCount();
    for (unsigned i = 0; i < count; ++i) {
        CMeasurement* m = m_Diagram->GetMeasurement(i);
        if (m->GetUsing())
            continue;
        const std::string channel = m->GetParameter("channel");
        bool taken = false;
        for (unsigned j = 0; j < count && !taken; ++j) {
            CMeasurement* other = m_Diagram->GetMeasurement(j);
            taken = other->GetUsing() && other->GetParameter("channel") == channel;
        }
        if (!taken) {
            first->SetMeasurement(m);
            break;
        }
    }
}

void DiagramView::DisplayMeasurementInfo()
{
    // The action's check was turned over by Qt before this runs: it is the new visibility.
    m_Diagram->ShowMeasurementBar(m_MeasurementBar->isChecked());
}

void DiagramView::StretchWindow()
{
    m_Host->StretchDiagram(m_Diagram);
    UpdateActions();
}

void DiagramView::DisplayHeader()
{
    m_TraceList->ShowHeader(m_ColumnHeaders->isChecked());
    AlignControls();
}

void DiagramView::TraceListAutoSize()
{
    m_TraceList->SetAutoResize(m_TraceListAutoHeight->isChecked());
}

// ---------------------------------------------------------------- menus

QMenu* DiagramView::BuildTraceMenu()
{
    if (!m_Diagram)
        return nullptr;
    QModelIndex current = m_TraceList->currentIndex();
    if (!current.isValid()) {
        const QModelIndexList selected = m_TraceList->selectionModel()->selectedRows();
        if (selected.isEmpty())
            return nullptr;
        current = selected.front();
        m_TraceList->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    CTrace* trace = m_Diagram->GetTrace(current.row());
    if (!trace)
        return nullptr;
    m_TraceMenu = std::make_unique<QMenu>(this);
    m_TraceMenu->setObjectName("TraceMenu");
    const TDiagramDataModule& images = m_Host->Images();
    CQMenuBuilder builder(m_TraceMenu.get(), [&images](int i) { return images.Icon(i); });
    trace->PrepareMenu(builder);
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
    UpdateActions();
    m_DiagramMenu = std::make_unique<QMenu>(this);
    m_DiagramMenu->setObjectName("DiagramMenu");
    QMenu* menu = m_DiagramMenu.get();
    menu->addAction(m_CreateDataTrace);
    menu->addAction(m_CreateMathTrace);
    menu->addSeparator();
    menu->addAction(m_CreateDiagram);
    menu->addAction(m_CloseDiagram);
    return menu;
}

void DiagramView::ShowDiagramMenu(const QPoint& screenPoint)
{
    if (QMenu* menu = BuildDiagramMenu())
        menu->popup(screenPoint);
}

// ---------------------------------------------------------------- mouse

void DiagramView::AbortGesture()
{
    if (m_Diagram && m_Diagram->ZoomTracking()) {
        m_Diagram->ZoomUpdate(m_PressPoint.x(), m_PressPoint.y());
        m_Diagram->ZoomFinish(m_PressPoint.x(), m_PressPoint.y());
    }
    m_Pressed = false;
    SetCursor(CDiagram::kCursorDefault);
}

bool DiagramView::ChartMouse(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton) {
            m_Pressed = true;
            m_PressPoint = p;
            m_Diagram->ZoomStart(p.x(), p.y());
        }
        Activated();
        return true;
    }
    case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_Diagram->ZoomUpdate(p.x(), p.y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_Pressed = false;
        m_Diagram->ZoomFinish(p.x(), p.y());
        return true;
    }
    case QEvent::Wheel:
        event->accept();
        return true;
    case QEvent::ContextMenu:
        ShowDiagramMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        if (m_Pressed || m_Diagram->ZoomTracking())
            AbortGesture();
        return false;
    case QEvent::Resize:
        m_Diagram->SetChartSize(m_Chart->width(), m_Chart->height());
        return false;
    default:
        return false;
    }
}

bool DiagramView::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_Diagram)
        return QWidget::eventFilter(watched, event);
    if (watched == m_Chart)
        return ChartMouse(event);
    if (watched == m_TraceList->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::RightButton) {
            const QModelIndex at = m_TraceList->indexAt(e->position().toPoint());
            if (at.isValid() && !m_TraceList->selectionModel()->isRowSelected(at.row(), {}))
                m_TraceList->setCurrentIndex(at);
            ShowTraceMenu(e->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    if (watched == m_TraceList && event->type() == QEvent::FocusIn) {
        Activated();
        return false;
    }
    if (watched == m_Splitter) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_SplitterGrab = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() -
                             m_TraceList->height();
            return true;
        case QEvent::MouseMove: {
            if (m_SplitterGrab >= 0)
                m_TraceList->ResizeTo(
                    static_cast<QMouseEvent*>(event)->globalPosition().toPoint().y() -
                    m_SplitterGrab);
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_SplitterGrab = -1;
            return true;
        default:
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- painting after the chart

void DiagramView::AfterDraw(IChartCanvas& canvas, const TRect& plot)
{
    if (!m_Diagram)
        return;
    DrawCaptions(canvas, plot);
    DrawZoomBounds(canvas, plot);
}

void DiagramView::DrawCaptions(IChartCanvas& canvas, const TRect& plot)
{
    const int count = m_Diagram->GetTraceCount();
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
    const int lineCount = count == 0 ? 5 : 4;
    const TColor labels = m_Diagram->GetChartModel()->Axis(kBottomAxis)->LabelColor;
    const int c = plot.top + (plot.bottom - plot.top) / 2;
    const std::string face = "Sans Serif";
    canvas.SetBrush(clNone);
    for (int i = 0; i < lineCount; ++i) {
        const std::string text = TrS(lines[i]);
        canvas.SetFont(face, i == 0 ? 16 : 8, i == 0 ? kRed : labels);
        const int h = canvas.TextHeight(text);
        const int x = plot.left + (plot.right - plot.left) / 2 - canvas.TextWidth(text) / 2;
        const int y = i == 0 ? c - h - 5 : c + (i - 1) * h + 5;
        canvas.TextOut(x, y, text);
    }
}

void DiagramView::DrawZoomBounds(IChartCanvas& canvas, const TRect& b)
{
    if (!m_Diagram->ZoomTracking())
        return;
    const TRect z = m_Diagram->ZoomRect();
    const TColor highlight = FromQColor(palette().color(QPalette::Highlight));
    TRect band{};
    switch (m_Diagram->ZoomState()) {
    case 1:
        band = z;
        break;
    case 2:
        band = {b.left, z.top, b.right, z.bottom};
        break;
    case 3:
        band = {z.left, b.top, z.right, b.bottom};
        break;
    case 4: {
        const std::string text = TrS("Отмена масштабирования");
        const TColor colour = m_Diagram->ZoomHistory().empty()
                                  ? kCancelGrey
                                  : m_Diagram->GetChartModel()->Axis(kBottomAxis)->LabelColor;
        canvas.SetFont("Sans Serif", 8, colour);
        canvas.SetBrush(clNone);
        canvas.TextOut(z.right + 15, z.bottom, text);
        return;
    }
    default:
        return;
    }
    if (band.left > band.right)
        std::swap(band.left, band.right);
    if (band.top > band.bottom)
        std::swap(band.top, band.bottom);
    canvas.SetPen(highlight, 1, psSolid);
    canvas.SetBrush(clNone);
    canvas.Rectangle(band);
}

} // namespace DiagramKit
