// Views of the markers on a diagram's chart and of the relation markers with their dialogs: free, maximum and level markers on three traces
// with a selected restricted marker, a parked knob and a difference marker; fixed and
// synchronisation-point icons; the same on the black theme; a black-and-white picture with
// marker lines. The channels carry the demo program's synthetic S11 and S21 sweeps.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <memory>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/ChartSpinEdit.h"
#include "DiagramKit/ChartWidget.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/InputBox.h"
#include "DiagramKit/MarkerLayerPainter.h"
#include "DiagramKit/MarkerProperties.h"
#include "DiagramKit/PropPageBase.h"
#include "DiagramKit/RelationDialogs.h"
#include "DiagramKit/RelationMarker.h"
#include "DiagramKit/RelationPresetFile.h"
#include "DiagramKit/Trace.h"
#include "SyntheticSweeps.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

struct MarkerDemo {
    explicit MarkerDemo(QSize size)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        area = new TDiagramKitArea(window.get());
        area->setGeometry(window->rect());
        s11 = area->CreateMeasurement();
        DiagramKitDemo::SetUpSweepChannel(*s11, "S11", "1");
        s21 = area->CreateMeasurement();
        DiagramKitDemo::SetUpSweepChannel(*s21, "S21", "1");
        window->show();
        CDiagram& d = Diagram();
        for (CMeasurement* m : {s21, s11}) {
            d.AddDataTrace();
            CTrace* t = d.GetTrace(d.GetTraceCount() - 1);
            t->SetMeasurement(m);
            t->SetScale(-25, 5);
        }
        Feed(0.3);
        d.RememberTrace(d.GetTrace(0), "");
        Feed(0.9);
        d.SelectTrace(0);
        QApplication::processEvents();
    }
    ~MarkerDemo() { area->DestroyMeasurements(); }

    CDiagram& Diagram() { return *area->GetControl()->Diagram(0); }
    CMarkersManager& Markers() { return *dynamic_cast<CMarkersManager*>(Diagram().Markers()); }
    CMarker& Marker(unsigned i) { return *Markers().Marker(i); }
    void Feed(double phase)
    {
        DiagramKitDemo::FeedSweep(*s11, false, phase);
        DiagramKitDemo::FeedSweep(*s21, true, phase);
        QApplication::processEvents();
    }
    // Marker i on trace t in the mode, at the stimulus for a free one.
    CMarker& Place(unsigned i, int trace, EMarkMode mode, double stimulus = 0.0)
    {
        CMarker& m = Marker(i);
        m.LinkToTrace(trace);
        m.SetActive(true);
        SMarkParams p = m.GetParams();
        p.Mode = mode;
        p.dPosition = stimulus;
        p.uLineMask = 0x7;
        m.SetParams(&p);
        return m;
    }
    // The markers of the main view: 1 on the S21 maximum, 2 on an S21 level of -10, 3 free
    // on S11, 4 on the S11 minimum within 1.6-2.4 GHz (selected, its range shown), 5 the
    // difference of the memory trace's minimum against S21, 6 parked.
    void Standard()
    {
        Place(0, 0, mMaxPower);
        CMarker& level = Marker(1);
        Place(1, 0, mLevelPower);
        SMarkParams p = level.GetParams();
        p.dTargetLevel = -10;
        p.dFramePos = 80;
        level.SetParams(&p);
        Place(2, 1, mFrequency, 1.3e9);
        CMarker& restricted = Place(3, 1, mMinPower);
        restricted.SetSeekRange(false, 1.6e9, 2.4e9);
        p = restricted.GetParams();
        p.dFramePos = 10;
        restricted.SetParams(&p);
        Markers().SetActiveMarker(&restricted);
        CMarker& delta = Place(4, 2, mMinPower);
        p = delta.GetParams();
        p.nDeltaTrace = 0;
        p.bDeltaMeasure = true;
        p.uLineMask = 0x1 | (1ull << 4) | (1ull << kDifferenceLine);
        p.dFramePos = 30;
        delta.SetParams(&p);
        Feed(0.9);
    }

    std::unique_ptr<QWidget> window;
    TDiagramKitArea* area = nullptr;
    CMeasurement* s11 = nullptr;
    CMeasurement* s21 = nullptr;
};

QPixmap MarkersOnTraces()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    return demo.window->grab();
}

QPixmap MarkersBlackTheme()
{
    MarkerDemo demo({900, 600});
    demo.area->GetControl()->SetThemeIndex(1);
    demo.Standard();
    return demo.window->grab();
}

// A left-button drag on the chart from one point to another, the modifiers held.
void DragOnChart(QWidget* chart, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers)
{
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                          Qt::MouseButtons held) {
        QMouseEvent e(type, at, chart->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(chart, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / 6, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
}

QPoint CentreOf(const TLayerControl& control)
{
    const SLayerRecord& r = control.Record();
    return {r.Left + r.Width / 2, r.Top + r.Height / 2};
}

// The main view after two drags: marker 3 pulled 150 pixels right by its knob, the level
// marker's frame pulled down with Shift.
QPixmap MarkersDragged()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    QWidget* chart = demo.area->View(0)->Chart();
    CMarker& free = demo.Marker(2);
    const QPoint knob = CentreOf(free.GetKnob().Control());
    DragOnChart(chart, knob, knob + QPoint(150, 0), {});
    Frame& frame = demo.Marker(1).GetFrame();
    const QPoint inFrame(frame.GetLeft() + frame.GetWidth() / 2, frame.GetTop() + 4);
    DragOnChart(chart, inFrame, inFrame - QPoint(0, 120), Qt::ShiftModifier);
    return demo.window->grab();
}

// A drag with the auto search: marker 3 (on S11, extremum snapping on) held halfway to the
// right; the pale yellow triangles mark the dips and peaks it can land on.
QPixmap MarkersAutoSearchDrag()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    QWidget* chart = demo.area->View(0)->Chart();
    CMarker& free = demo.Marker(2);
    SMarkParams p = free.GetParams();
    p.ExtremeMode = xSingle;
    p.dExcursion = 0.3;
    free.SetParams(&p);
    QApplication::processEvents();
    const QPoint knob = CentreOf(free.GetKnob().Control());
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                          Qt::MouseButtons held) {
        QMouseEvent e(type, at, chart->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(chart, &e);
    };
    send(QEvent::MouseButtonPress, knob, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 6; ++i)
        send(QEvent::MouseMove, knob + QPoint(20 * i, 0), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    QPixmap shot = demo.window->grab();
    send(QEvent::MouseButtonRelease, knob + QPoint(120, 0), Qt::LeftButton, Qt::NoButton);
    return shot;
}

// A fixed marker, the synchronisation point and a difference marker: their icons in the
// frames, and enlarged.
QPixmap MarkerIcons()
{
    MarkerDemo demo({760, 520});
    CMarker& fixed = demo.Place(0, 0, mMaxPower);
    fixed.SetFixed(true);
    CMarker& sync = demo.Place(1, 1, mFrequency, 2.4e9);
    sync.SendSyncPoint(true, 1120);
    // The memory trace's maximum against S21: the right half in S21's colour.
    CMarker& delta = demo.Place(2, 2, mMaxPower);
    SMarkParams params = delta.GetParams();
    params.nDeltaTrace = 0;
    params.bDeltaMeasure = true;
    params.dFramePos = 70;
    delta.SetParams(&params);
    demo.Feed(1.4);
    // The indicator images enlarged beside the chart: fixed, sync point, difference.
    QPixmap shot = demo.window->grab();
    QPainter p(&shot);
    int x = shot.width() - 80;
    for (CMarker* m : {&delta, &sync, &fixed}) {
        const QImage icon = MarkerIndicator(m->GetFrame().Indicator().Record());
        p.fillRect(QRect(x - 2, 38, 68, 68), Qt::white);
        p.drawImage(QRect(x, 40, 64, 64), icon);
        x -= 72;
    }
    return shot;
}

QPixmap MarkersPictureBlackAndWhite()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    std::unique_ptr<TMetafile> picture(demo.Diagram().CreateMetafile(800, 500, true, true));
    QPixmap shot(800, 500);
    shot.fill(Qt::white);
    if (picture) {
        QPainter p(&shot);
        picture->Play(p, QRectF(0, 0, 800, 500));
    }
    return shot;
}

// Two free markers on S21 joined by a relation dragged from marker 1's indicator image onto
// marker 2's line, and a second relation over the trace values at the markers.
struct RelationDemo : MarkerDemo {
    RelationDemo() : MarkerDemo({900, 600})
    {
        Place(0, 0, mFrequency, 1.2e9);
        Place(1, 0, mFrequency, 2.6e9);
        Place(2, 1, mFrequency, 1.9e9);
        Feed(0.9);
        QWidget* chart = area->View(0)->Chart();
        const TImage& image = Marker(0).GetFrame().Indicator();
        DragOnChart(chart, CentreOf(image), QPoint(Marker(1).GetLeft(), 380), {});
        SConnParams p;
        p.nMarkerA = 1;
        p.nMarkerB = 2;
        p.bActive = true;
        p.dFramePos = 20;
        p.szExpression = "б." + Diagram().GetTrace(1)->GetName() + "-а." +
                         Diagram().GetTrace(0)->GetName();
        p.szPrint = "%зн дБ";
        p.nTruncSize = 2;
        Markers().Relation(1)->Connect(&Marker(1), &Marker(2));
        Marker(1).Connect(Markers().Relation(1), 1);
        Marker(2).Connect(Markers().Relation(1), 1);
        Markers().Relation(1)->SetParams(&p);
        Feed(1.0);
    }
};

QPixmap RelationMarkers()
{
    RelationDemo demo;
    return demo.window->grab();
}

QPixmap RelationMarkersCompact()
{
    RelationDemo demo;
    CMarkersManager& markers = demo.Markers();
    markers.SetCompact(true);
    for (int i = 0; i < 3; ++i)
        demo.Marker(i).Repaint();
    for (int k = 0; k < 2; ++k)
        markers.Relation(k)->UpdateValues();
    markers.UpdateMarkerChartLabels();
    demo.Feed(1.0);
    return demo.window->grab();
}

// A presets file for the dialogs' views.
std::string RelationPresetsFile()
{
    const QString path = QDir::temp().filePath("plotara_screenshot_RelationPreset.xml");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<relationList/>\n");
        file.close();
    }
    RelationPresetFile presets(path.toStdString());
    presets.Add(SConnParams());
    SConnParams loss;
    loss.szDescription = "Затухание между маркерами, дБ";
    loss.szExpression = "б.S21-а.S21";
    loss.szPrint = "%зн дБ (ср. %ср)";
    presets.Add(loss);
    return path.toStdString();
}

QPixmap RelationDialog()
{
    RelationDemo demo;
    TRelationMarkerProperties dialog(demo.window.get());
    QPixmap shot;
    QTimer::singleShot(0, [&] {
        dialog.MSETrunc()->setValue(2);
        shot = dialog.grab();
        dialog.reject();
    });
    dialog.ShowLinkModal(demo.Markers().Relation(0), RelationPresetsFile());
    return shot;
}

QPixmap ExpressionEditor()
{
    TExpressionEditForm form;
    form.setWindowTitle(QString::fromUtf8("Редактирование выражения"));
    form.EName()->setText(QString::fromUtf8("Затухание между маркерами, дБ"));
    form.EExpression()->setText(QString::fromUtf8("б.S21-а.S21"));
    form.EExpressionFormat()->setText(QString::fromUtf8("%зн дБ (ср. %ср)"));
    form.ListBoxOperand()->setCurrentRow(8);
    form.ListBoxFormat()->setCurrentRow(1);
    form.show();
    QApplication::processEvents();
    return form.grab();
}

QPixmap MathPresetsEditor()
{
    TExpressionEditForm form;
    form.HideFormat();
    form.setWindowTitle(QString::fromUtf8("Новое выражение"));
    form.EName()->setText(QString::fromUtf8("Среднее"));
    form.EExpression()->setText("(A+B)/2");
    form.ListBoxOperand()->setCurrentRow(1);
    form.show();
    QApplication::processEvents();
    return form.grab();
}

// The diagram menu opened on the chart with its "Маркеры" submenu; the selected trace's channel
// reports a reference level, so the harmonics search is offered.
QPixmap MarkersSubmenu()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    demo.s21->SetParameter("reference_level", "0");
    DiagramView& view = *demo.area->View(0);
    ChartWidget* chart = view.Chart();
    view.ShowDiagramMenu(chart->mapToGlobal(QPoint(chart->width() / 3, chart->height() / 4)));
    QApplication::processEvents();
    std::vector<QMenu*> menus;
    if (QMenu* menu = view.DiagramMenu())
        menus.push_back(menu);
    if (!menus.empty())
        for (QAction* action : menus[0]->actions())
            if (action->menu() && action->text().contains(QString::fromUtf8("Маркеры"))) {
                menus[0]->setActiveAction(action);
                action->menu()->popup(
                    menus[0]->mapToGlobal(menus[0]->actionGeometry(action).topRight()));
                QApplication::processEvents();
                menus.push_back(action->menu());
            }
    QPixmap shot = demo.window->grab();
    QPainter painter(&shot);
    for (QMenu* menu : menus)
        painter.drawPixmap(menu->pos() - demo.window->pos(), menu->grab());
    for (auto it = menus.rbegin(); it != menus.rend(); ++it)
        (*it)->hide();
    return shot;
}

// The harmonics search (Ctrl+H) with an excursion of 1 dB on an S21 of three peaks at 1.5, 2 and
// 2.5 GHz: markers 1 to 3 on the maxima, their frames at the top and 10 % below it in turn.
QPixmap HarmonicsOnThreePeaks()
{
    MarkerDemo demo({900, 600});
    std::vector<double> x(DiagramKitDemo::kSweepPoints), y(DiagramKitDemo::kSweepPoints);
    for (int i = 0; i < DiagramKitDemo::kSweepPoints; ++i) {
        const double f = 1.0 + 2.0 * i / (DiagramKitDemo::kSweepPoints - 1);
        double v = -22.0;
        const double peaks[][2] = {{1.5, -6.0}, {2.0, 0.0}, {2.5, -10.0}};
        for (const auto& peak : peaks)
            v = std::max(v, peak[1] - 400.0 * (f - peak[0]) * (f - peak[0]));
        x[static_cast<std::size_t>(i)] = f;
        y[static_cast<std::size_t>(i)] = v;
    }
    demo.s21->SetParameter("reference_level", "0");
    demo.s21->AddData(0, DiagramKitDemo::kSweepPoints, x.data(), y.data(), nullptr, true);
    demo.Diagram().SelectTrace(0);
    SetInputBoxHandler([](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>("1");
    });
    int key = 'H';
    demo.Diagram().TraceListKeyDown(nullptr, key, kShiftCtrl);
    SetInputBoxHandler({});
    QApplication::processEvents();
    return demo.window->grab();
}

// The window's picture with a pop-up it opened painted where it stands on the screen, the
// picture grown to hold the pop-up where it passes the window's edge.
QPixmap WithPopup(QWidget* window, QWidget* popup)
{
    const QPixmap base = window->grab();
    if (!popup || !popup->isVisible())
        return base;
    const QRect at(popup->pos() - window->mapToGlobal(QPoint(0, 0)), popup->size());
    const QRect all = base.rect().united(at);
    QPixmap shot(all.size());
    shot.fill(Qt::white);
    QPainter p(&shot);
    p.drawPixmap(-all.topLeft(), base);
    p.drawPixmap(at.topLeft() - all.topLeft(), popup->grab());
    return shot;
}

// The main view with marker 3's menu popped up by a right press on its knob.
QPixmap MarkerMenu()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    DiagramView* view = demo.area->View(0);
    QWidget* chart = view->Chart();
    const QPoint knob = CentreOf(demo.Marker(2).GetKnob().Control());
    QCursor::setPos(chart->mapToGlobal(knob));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, knob, chart->mapToGlobal(knob), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, {});
        QApplication::sendEvent(chart, &e);
    }
    QApplication::processEvents();
    return WithPopup(demo.window.get(), view->PopupMenuShown());
}

// Marker 3's stimulus typed in place: a double click on its first label, "1,45" typed.
QPixmap MarkerEdit()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    QWidget* chart = demo.area->View(0)->Chart();
    const QPoint at = CentreOf(demo.Marker(2).GetFrame().Lines().Label(0));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, at, chart->mapToGlobal(at), Qt::LeftButton, held, {});
        QApplication::sendEvent(chart, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    OrbComp::TOrbSpinEdit* edit = demo.area->View(0)->MarkerEdit()->Widget();
    for (QChar c : QString("1,45")) {
        const int key = c == ',' ? int(Qt::Key_Comma) : Qt::Key_0 + (c.unicode() - '0');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
    QApplication::processEvents();
    return demo.window->grab();
}

// The marker properties dialog over the standard markers: marker `index` searching in `mode`
// (a free marker stays free).
QPixmap PropertiesOf(unsigned index, EMarkMode mode)
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    CMarker& marker = demo.Marker(index);
    SMarkParams p = marker.GetParams();
    p.Mode = mode;
    p.dTargetLevel = mode == mLevelPower ? -3.0 : p.dTargetLevel;
    marker.SetParams(&p);
    QPixmap shot;
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            QApplication::processEvents();
            shot = dialog->grab();
            dialog->close();
        }
    });
    demo.Markers().ShowMarkerPropForm(&demo.Marker(index));
    return shot;
}

// The main view in compact mode: the frames and lines give way to labels on the chart.
QPixmap MarkersCompact()
{
    MarkerDemo demo({900, 600});
    demo.Standard();
    demo.Markers().SetCompact(true);
    for (unsigned i = 0; i < 6; ++i)
        if (demo.Marker(i).GetActivated()) {
            demo.Marker(i).Show();
            demo.Marker(i).Repaint();
        }
    demo.Markers().UpdateMarkerChartLabels();
    demo.Feed(0.9);
    return demo.window->grab();
}

} // namespace

void AddMarkerViews(std::vector<View>& views)
{
    views.push_back({"diagram_relation_markers", RelationMarkers});
    views.push_back({"diagram_relation_markers_compact", RelationMarkersCompact});
    views.push_back({"diagram_relation_dialog", RelationDialog});
    views.push_back({"diagram_expression_editor", ExpressionEditor});
    views.push_back({"diagram_math_presets_editor", MathPresetsEditor});
    views.push_back({"diagram_markers_submenu", MarkersSubmenu});
    views.push_back({"diagram_markers_harmonics", HarmonicsOnThreePeaks});
    views.push_back({"marker_properties_free", [] { return PropertiesOf(2, mFrequency); }});
    views.push_back(
        {"marker_properties_restricted_maximum", [] { return PropertiesOf(3, mMaxPower); }});
    views.push_back(
        {"marker_properties_level_difference", [] { return PropertiesOf(4, mLevelPower); }});
    views.push_back({"diagram_marker_menu", MarkerMenu});
    views.push_back({"diagram_marker_edit", MarkerEdit});
    views.push_back({"diagram_markers_compact", MarkersCompact});
    views.push_back({"diagram_markers", MarkersOnTraces});
    views.push_back({"diagram_markers_black", MarkersBlackTheme});
    views.push_back({"diagram_marker_icons", MarkerIcons});
    views.push_back({"diagram_markers_dragged", MarkersDragged});
    views.push_back({"diagram_markers_autosearch", MarkersAutoSearchDrag});
    views.push_back({"diagram_markers_picture_bw", MarkersPictureBlackAndWhite});
}
