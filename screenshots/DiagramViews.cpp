// Views of the display: one diagram with four traces and its list, four diagrams arranged, an
// empty diagram with its caption, the trace pop-up menu open, a reference level edited in place,
// a zoom band during a drag, and the measurement bars in one and in two rows.
// The channels carry the demo program's synthetic S11 and S21 sweeps.

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QTabWidget>
#include <QPainter>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/PropPageView.h"
#include "DiagramKit/PropPagesWindow.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceListEditors.h"
#include "DiagramKit/TraceListView.h"
#include "DiagramKit/TraceMathPresets.h"
#include "DiagramKit/TraceStatic.h"
#include "DiagramKitTestSupport/TestPages.h"
#include "FlowCoreGui/Docking.h"
#include "SyntheticSweeps.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

// An area in a window of that size with the two channels, each fed with one sweep.
class AreaDemo {
public:
    explicit AreaDemo(QSize size, int diagrams)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        area = new TDiagramKitArea(window.get());
        area->setGeometry(window->rect());
        s11 = area->CreateMeasurement();
        DiagramKitDemo::SetUpSweepChannel(*s11, "S11", "1");
        s21 = area->CreateMeasurement();
        DiagramKitDemo::SetUpSweepChannel(*s21, "S21", "1");
        while (area->GetControl()->GetDiagramCount() < diagrams &&
               area->GetControl()->NewDiagram())
            ;
        area->SyncDiagrams();
        window->show();
    }
    ~AreaDemo() { area->DestroyMeasurements(); }

    CDiagram& Diagram(unsigned i) { return *area->GetControl()->Diagram(i); }
    DiagramView& View(unsigned i) { return *area->View(i); }
    CTrace* AddTrace(unsigned diagram, CMeasurement* channel)
    {
        CDiagram& d = Diagram(diagram);
        if (!d.AddDataTrace())
            return nullptr;
        CTrace* trace = d.GetTrace(d.GetTraceCount() - 1);
        trace->SetMeasurement(channel);
        trace->SetScale(-25, 5);
        return trace;
    }
    void Feed(double phase = 0.0)
    {
        DiagramKitDemo::FeedSweep(*s11, false, phase);
        DiagramKitDemo::FeedSweep(*s21, true, phase);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    TDiagramKitArea* area = nullptr;
    CMeasurement* s11 = nullptr;
    CMeasurement* s21 = nullptr;
};

// Four traces: S21, S11, a memory trace of S21 and a math trace; the first two selected.
void FourTraces(AreaDemo& demo)
{
    CTrace* s21 = demo.AddTrace(0, demo.s21);
    demo.AddTrace(0, demo.s11);
    demo.Feed();
    demo.Diagram(0).RememberTrace(s21, "");
    demo.Diagram(0).AddMathTrace();
    demo.Feed(1.2);
    demo.View(0).TraceList()->selectionModel()->select(
        QItemSelection(demo.View(0).TraceList()->model()->index(0, 0),
                       demo.View(0).TraceList()->model()->index(1, 7)),
        QItemSelectionModel::ClearAndSelect);
    demo.Diagram(0).FlushSelection();
    QApplication::processEvents();
}

QPixmap OneDiagram()
{
    AreaDemo demo({760, 520}, 1);
    FourTraces(demo);
    return demo.window->grab();
}

QPixmap FourDiagrams()
{
    AreaDemo demo({1000, 720}, 4);
    for (unsigned i = 0; i < 4; ++i) {
        demo.AddTrace(i, i % 2 ? demo.s11 : demo.s21);
        if (i == 0)
            demo.AddTrace(i, demo.s11);
        demo.Diagram(i).SelectTrace(0);
    }
    demo.Feed(0.6);
    return demo.window->grab();
}

// One selected trace with the measurement bar off (F9): the stimulus axis shows its labels
// and its title with the unit.
QPixmap StimulusLabels()
{
    AreaDemo demo({760, 520}, 1);
    demo.AddTrace(0, demo.s21);
    demo.Diagram(0).SelectTrace(0);
    demo.Feed(0.6);
    demo.Diagram(0).SetMeasurementBarVisibility(false);
    QApplication::processEvents();
    return demo.window->grab();
}

QPixmap EmptyDiagram()
{
    AreaDemo demo({640, 460}, 1);
    QApplication::processEvents();
    return demo.window->grab();
}

QPixmap TraceMenu()
{
    AreaDemo demo({760, 520}, 1);
    FourTraces(demo);
    DiagramView& view = demo.View(0);
    TraceListView* list = view.TraceList();
    // The math trace's menu: its sources and operations (a measuring trace's menu holds the
    // items of the property pages, none here).
    const QModelIndex math = list->model()->index(3, 1);
    list->selectionModel()->setCurrentIndex(math, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    demo.Diagram(0).FlushSelection();
    const QRect row = list->visualRect(math);
    view.ShowTraceMenu(list->viewport()->mapToGlobal(row.center()));
    QApplication::processEvents();
    QPixmap picture = demo.window->grab();
    if (QMenu* menu = view.TraceMenu()) {
        QPainter painter(&picture);
        painter.drawPixmap(menu->pos() - demo.window->pos(), menu->grab());
        menu->hide();
    }
    return picture;
}

QPixmap ZoomBand()
{
    AreaDemo demo({760, 520}, 1);
    FourTraces(demo);
    ChartWidget* chart = demo.View(0).Chart();
    chart->grab();
    const TRect plot = demo.View(0).GetPlotRect();
    const QPointF from(plot.left + 180, plot.top + 40);
    const QPointF to(plot.left + 420, plot.top + 230);
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, chart->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(chart, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    QApplication::processEvents();
    const QPixmap picture = demo.window->grab();
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    return picture;
}

// The page window with the test pages: two trace pages (inner tabs) and a diagram page.
QPixmap PropertyPages()
{
    DiagramKitTest::TestTracePage main("Main");
    DiagramKitTest::TestTracePage scale("Scale");
    DiagramKitTest::TestDiagramPage report;
    PropPagesWindow window({&main, &report, &scale});
    window.show();
    QApplication::processEvents();
    return window.grab();
}

// The scale page from bin/diagram_plugins: the page's toolbar above the area with the selected
// S21 trace, the page window over the area's right side, in the reference or min/max mode.
QPixmap ScalePage(bool minMax)
{
    AreaDemo demo({760, 520}, 1);
    demo.AddTrace(0, demo.s21);
    demo.Feed();
    demo.View(0).TraceList()->selectionModel()->select(
        demo.View(0).TraceList()->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    demo.Diagram(0).FlushSelection();
    CPropPageView* page = nullptr;
    for (int n = 0; n < demo.area->GetControl()->GetPropPageCount(); ++n)
        if (demo.area->GetControl()->GetPropPage(static_cast<unsigned>(n))->GetName() == "Scale")
            page = dynamic_cast<CPropPageView*>(
                demo.area->GetControl()->GetPropPage(static_cast<unsigned>(n)));
    if (!page)
        return {};
    FlowGui::TTBXDock dock;
    dock.resize(demo.window->width(), 30);
    page->ToolBar(&dock, &dock);
    dock.show();
    demo.area->ShowPropPages(&demo.Diagram(0));
    QWidget* pages = demo.area->PagesWindow();
    pages->show();
    // The list hands its selection over after its timer; the pages then show it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QApplication::processEvents();
    demo.area->GetControl()->UpdatePropPages(ppuDiagram);
    QApplication::processEvents();
    if (minMax)
        if (auto* button = pages->findChild<QPushButton*>("ButtonScaleType"))
            button->click();
    QApplication::processEvents();
    QWidget* bar = &dock;
    const int barHeight = dock.height() + 4;
    QPixmap picture(demo.window->width(), demo.window->height() + barHeight);
    picture.fill(demo.window->palette().color(QPalette::Window));
    QPainter painter(&picture);
    if (bar)
        painter.drawPixmap(2, 2, bar->grab());
    painter.drawPixmap(0, barHeight, demo.window->grab());
    painter.drawPixmap(demo.window->width() - pages->width() - 10, barHeight + 40, pages->grab());
    return picture;
}

// The arrangement page from bin/diagram_plugins in the page window over an area of two
// diagrams: the top panel dragged to the left edge with its drop outline shown, or dropped there
// (the area then shows the two diagrams side by side).
QPixmap ArrangementPage(bool dropped)
{
    AreaDemo demo({760, 520}, 2);
    demo.AddTrace(0, demo.s21);
    demo.AddTrace(1, demo.s11);
    demo.Feed();
    demo.Diagram(1).SetName("Отражение");
    demo.area->ShowPropPages(&demo.Diagram(0));
    auto* pages = static_cast<PropPagesWindow*>(demo.area->PagesWindow());
    if (!pages)
        return {};
    pages->show();
    demo.area->GetControl()->UpdatePropPages(ppuDiagram);
    QWidget* miniature = pages->findChild<QWidget*>("ShiftControl");
    if (!miniature)
        return {};
    for (int i = 0; i < pages->OuterTabs()->count(); ++i)
        if (pages->OuterTabs()->widget(i)->isAncestorOf(miniature))
            pages->OuterTabs()->setCurrentIndex(i);
    QApplication::processEvents();
    QWidget* label = miniature->findChild<QWidget*>("PanelLabel0");
    auto send = [label, miniature](QEvent::Type type, QPoint inMiniature, Qt::MouseButtons held) {
        const QPoint local = label->mapFrom(miniature, inMiniature);
        QMouseEvent event(type, local, label->window()->mapFromGlobal(label->mapToGlobal(local)),
                          label->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    };
    const QPoint start = label->geometry().center();
    const QPoint left(miniature->width() / 8, miniature->height() / 2);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, (start + left) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, left, Qt::LeftButton);
    if (dropped)
        send(QEvent::MouseButtonRelease, left, Qt::NoButton);
    QApplication::processEvents();
    QPixmap picture = demo.window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(demo.window->width() - pages->width() - 10, 40, pages->grab());
    painter.end();
    if (!dropped)
        send(QEvent::MouseButtonRelease, start, Qt::NoButton);
    return picture;
}

// The page of that name among the area's pages; null when it did not load.
CPropPageView* PageNamed(AreaDemo& demo, const char* name)
{
    for (int n = 0; n < demo.area->GetControl()->GetPropPageCount(); ++n)
        if (demo.area->GetControl()->GetPropPage(static_cast<unsigned>(n))->GetName() == name)
            return dynamic_cast<CPropPageView*>(
                demo.area->GetControl()->GetPropPage(static_cast<unsigned>(n)));
    return nullptr;
}

// The trace list's row selected as a click selects it; the pages then show it.
void SelectRow(AreaDemo& demo, int row)
{
    TraceListView* list = demo.View(0).TraceList();
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 1),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    demo.Diagram(0).FlushSelection();
    QApplication::processEvents();
    demo.area->GetControl()->UpdatePropPages(ppuDiagram);
    QApplication::processEvents();
}

// The trace menu of the row opened, then each named submenu in turn beside its item; the
// toolbars of the trace pages docked above the area.
QPixmap TracePagesMenu(AreaDemo& demo, int row, const std::vector<QString>& path)
{
    FlowGui::TTBXDock dock;
    dock.resize(demo.window->width(), 30);
    for (const char* name : {"Main", "Scale", "Static trace"})
        if (CPropPageView* page = PageNamed(demo, name))
            page->ToolBar(&dock, &dock);
    dock.show();
    SelectRow(demo, row);
    DiagramView& view = demo.View(0);
    TraceListView* list = view.TraceList();
    view.ShowTraceMenu(
        list->viewport()->mapToGlobal(list->visualRect(list->model()->index(row, 1)).center()));
    QApplication::processEvents();
    std::vector<QMenu*> menus;
    if (QMenu* menu = view.TraceMenu())
        menus.push_back(menu);
    for (const QString& caption : path) {
        if (menus.empty())
            break;
        QMenu* parent = menus.back();
        QAction* item = nullptr;
        for (QAction* action : parent->actions())
            if (action->text() == caption && action->menu())
                item = action;
        if (!item)
            break;
        parent->setActiveAction(item);
        item->menu()->popup(parent->mapToGlobal(parent->actionGeometry(item).topRight()));
        QApplication::processEvents();
        menus.push_back(item->menu());
    }
    const int barHeight = dock.height() + 4;
    QPixmap picture(demo.window->width(), demo.window->height() + barHeight);
    picture.fill(demo.window->palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.drawPixmap(2, 2, dock.grab());
    painter.drawPixmap(0, barHeight, demo.window->grab());
    for (QMenu* menu : menus)
        painter.drawPixmap(menu->pos() - demo.window->pos() + QPoint(0, barHeight), menu->grab());
    for (auto it = menus.rbegin(); it != menus.rend(); ++it)
        (*it)->hide();
    return picture;
}

// The main page: channel 1 with its measurements in groups, channel 2 without; S21 of
// channel 1 selected, its menu open down to the group of S21.
QPixmap MainPageMenu()
{
    AreaDemo demo({900, 560}, 1);
    demo.s11->SetParameter("group", "Отражение");
    demo.s21->SetParameter("group", "Передача");
    CMeasurement* s12 = demo.area->CreateMeasurement();
    DiagramKitDemo::SetUpSweepChannel(*s12, "S12", "1");
    s12->SetParameter("group", "Передача");
    for (const char* name : {"S11", "S21"})
        DiagramKitDemo::SetUpSweepChannel(*demo.area->CreateMeasurement(), name, "2");
    demo.AddTrace(0, demo.s21);
    demo.AddTrace(0, demo.s11);
    demo.Feed();
    return TracePagesMenu(demo, 0, {"&Измерение", "1", "Передача"});
}

// The memory-trace page: a memory trace of S21 selected, its menu open at "Загрузить данные"
// with the traces of both diagrams.
QPixmap StaticPageMenu()
{
    AreaDemo demo({900, 560}, 2);
    CTrace* s21 = demo.AddTrace(0, demo.s21);
    demo.AddTrace(0, demo.s11);
    demo.AddTrace(1, demo.s11);
    demo.Feed();
    demo.Diagram(0).RememberTrace(s21, "");
    demo.View(0).TraceList()->Refresh();
    return TracePagesMenu(demo, 2, {"Загрузить данные"});
}

// The presets dialog over a file of three expressions, the second chosen.
QPixmap PresetsDialog()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("MathPreset.xml"));
    if (file.open(QIODevice::WriteOnly))
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<presetList>\n"
                   "\t<preset expression=\"A-B\" description=\"Разность\"/>\n"
                   "\t<preset expression=\"(A+B)/2\" description=\"Среднее\"/>\n"
                   "\t<preset expression=\"A/B\"/>\n</presetList>\n");
    file.close();
    TTraceMathPresets dialog;
    QPixmap picture;
    QTimer::singleShot(0, [&] {
        picture = dialog.grab();
        dialog.done(2);
    });
    dialog.ShowModalEx("(A+B)/2", dir.path().toStdString());
    return picture;
}

// A black-and-white picture of the diagram with four traces, as a report gets it.
QPixmap SnapshotBlackAndWhite()
{
    AreaDemo demo({760, 520}, 1);
    FourTraces(demo);
    std::unique_ptr<TMetafile> picture(
        demo.Diagram(0).AsDiagram()->CreateMetafile(640, 400, true, false));
    return picture ? QPixmap::fromImage(picture->ToImage()) : QPixmap();
}

// The reference level of the second trace being edited in place.
QPixmap EditInPlace()
{
    AreaDemo demo({760, 520}, 1);
    FourTraces(demo);
    demo.View(0).Editors()->EditActivate(1, 3);
    QApplication::processEvents();
    return demo.window->grab();
}

// The channel's indicators of a bar pair: two in the row left of the centre value, three
// right of it, and a column indicator with its picture.
void BarIndicators(AreaDemo& demo, bool many)
{
    CMeasurement& m = *demo.s21;
    m.SetIndicator(citFirst, -2, "Ср. 16", "Усреднение", "avg", -1);
    m.SetIndicator(citFirst, -1, "Сгл. 3%", "Сглаживание", "smo", -1);
    m.SetIndicator(citFirst, 1, "ПЧ 1 кГц", "Полоса ПЧ", "ifbw", -1);
    m.SetIndicator(citFirst, 2, "-10 дБм", "Мощность", "pwr", -1);
    if (many) {
        m.SetIndicator(citFirst, 3, "1601 точек", "Число точек", "pts", -1);
        m.SetIndicator(citFirst, 4, "Калибровка: SOLT", "Калибровка", "cal", -1);
    }
    m.SetIndicator(citSecond, 1, "Порт\n1", "Порт источника", "port", 0);
    m.SetIndicator(citSecond, 2, "Авто", "Режим", "mode", -1);
}

// A diagram with two traces of S21 and S11 (both channel 1) and its bar pair: in one row, or
// in a narrow diagram with more indicators in two rows.
QPixmap BarPair(QSize size, bool many)
{
    AreaDemo demo(size, 1);
    demo.AddTrace(0, demo.s21);
    demo.AddTrace(0, demo.s11);
    BarIndicators(demo, many);
    demo.Diagram(0).SelectTrace(0);
    demo.Feed(0.4);
    return demo.window->grab();
}

} // namespace

void AddDiagramViews(std::vector<View>& views)
{
    views.push_back({"diagram_four_traces", OneDiagram});
    views.push_back({"diagram_four_diagrams", FourDiagrams});
    views.push_back({"diagram_empty", EmptyDiagram});
    views.push_back({"diagram_stimulus_labels", StimulusLabels});
    views.push_back({"diagram_trace_menu", TraceMenu});
    views.push_back({"diagram_edit_in_place", EditInPlace});
    views.push_back({"diagram_zoom_band", ZoomBand});
    views.push_back({"diagram_property_pages", PropertyPages});
    views.push_back({"diagram_math_presets", PresetsDialog});
    views.push_back({"sheet_scale_reference", [] { return ScalePage(false); }});
    views.push_back({"sheet_scale_minmax", [] { return ScalePage(true); }});
    views.push_back({"sheet_diag_control_drag", [] { return ArrangementPage(false); }});
    views.push_back({"sheet_diag_control_dropped", [] { return ArrangementPage(true); }});
    views.push_back({"sheet_trace_main_menu", MainPageMenu});
    views.push_back({"sheet_trace_static_menu", StaticPageMenu});
    views.push_back({"diagram_snapshot_bw", SnapshotBlackAndWhite});
    views.push_back({"diagram_bar_one_row", [] { return BarPair({900, 520}, false); }});
    views.push_back({"diagram_bar_two_rows", [] { return BarPair({620, 480}, true); }});
}
