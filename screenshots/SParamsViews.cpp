// The S-parameter page (diagram_plugins/SheetSParams): its items in the diagram menu, the trace
// choice, the channel and reflection queries, the save-after-sweep settings and the progress
// window.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTextEdit>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/DiagramView.h"
#include "DiagramKit/Measurement.h"
#include "SParamsForms.h"
#include "SheetSParams.h"
#include "SyntheticSweeps.h"
#include "Views.h"

namespace {

using namespace SheetSParams;

// The diagram's pop-up menu over a diagram with S11 and S21: the page's three items with their
// keys and pictures near its end.
QPixmap DiagramMenu()
{
    auto window = std::make_unique<QWidget>();
    window->resize(760, 560);
    auto* area = new DiagramKit::TDiagramKitArea(window.get());
    area->setGeometry(window->rect());
    DiagramKit::CMeasurement* s11 = area->CreateMeasurement();
    DiagramKitDemo::SetUpSweepChannel(*s11, "S11", "1");
    area->SyncDiagrams();
    window->show();
    QApplication::processEvents();
    DiagramKit::DiagramView& view = *area->View(0);
    // The call has to return with the menu still open, because the menu is grabbed further down.
    view.ShowDiagramMenu(window->mapToGlobal(QPoint(200, 60)));
    QApplication::processEvents();
    QPixmap picture = window->grab();
    // The menu is a top-level window of its own and does not appear in the grab of `window`, so
    // its picture is painted over at its offset from the window: a menu at (300, 200) over a
    // window at (100, 140) lands at (200, 60).
    if (QMenu* menu = view.DiagramMenu()) {
        QPainter painter(&picture);
        painter.drawPixmap(menu->pos() - window->pos(), menu->grab());
        menu->hide();
    }
    // Done while the area is alive; the window deletes the area on return.
    area->DestroyMeasurements();
    return picture;
}

QPixmap SelectForm()
{
    TSelectForm form;
    form.ClearLists();
    // The first argument picks the list: 0 for the reflection traces, 1 for the transmission
    // trace.
    form.AddTrace(0, "Отражение 1");
    form.AddTrace(0, "Отражение 2");
    form.AddTrace(1, "Передача");
    form.SetCaptions(Tr("Трасса S11"), Tr("Трасса S21"));
    QWidget* window = form.GetHandle();
    // The children are looked up by object name and used unchecked, so a control renamed in the
    // form must be renamed here too.
    window->findChild<QTextEdit*>("CommentMemo")->setPlainText("Усилитель, 20 °C");
    window->findChild<QComboBox*>("ReflectionCombo")->setCurrentIndex(1);
    window->findChild<QComboBox*>("TransmissionCombo")->setCurrentIndex(1);
    window->show();
    QApplication::processEvents();
    return window->grab();
}

QPixmap SaveAfterSweep()
{
    TSaveAfterSweepForm form;
    // Fixed texts replace whatever the form starts with, so the picture is the same on every
    // machine.
    form.PathEdit->setText("/home/user/Documents/orbelan plotara");
    form.BaseNameEdit->setText("Data");
    form.SetSaveMode(1);
    form.show();
    QApplication::processEvents();
    return form.grab();
}

QPixmap Progress()
{
    TProgressMessageForm form;
    // Stops at step 17 of 64, about 27 %, to show the bar partly filled. The steps are made one by
    // one, as a running sweep would report them.
    form.Start(64);
    for (int i = 1; i <= 17; ++i)
        form.Step(i);
    form.show();
    QApplication::processEvents();
    return form.grab();
}

QPixmap ChannelQuery()
{
    TFormChQuery form;
    // Two channels with the first selected, filled in directly without a diagram behind the form.
    form.ListBoxCh->addItems({"1", "2"});
    form.ListBoxCh->setCurrentRow(0);
    form.show();
    QApplication::processEvents();
    return form.grab();
}

// The form is shown as it is constructed, with no choice made for it.
QPixmap SQuery()
{
    TFormSQuery form;
    form.show();
    QApplication::processEvents();
    return form.grab();
}

} // namespace

// Plain functions without arguments, each making its own form when called.
void AddSParamsViews(std::vector<View>& views)
{
    views.push_back({"sparams_diagram_menu", DiagramMenu});
    views.push_back({"sparams_select_form", SelectForm});
    views.push_back({"sparams_save_after_sweep", SaveAfterSweep});
    views.push_back({"sparams_progress", Progress});
    views.push_back({"sparams_channel_query", ChannelQuery});
    views.push_back({"sparams_s_query", SQuery});
}
