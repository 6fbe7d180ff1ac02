// Views of the panel page and file-open nodes, run in schemes of the node test support: the
// panel area at the right with three pages (the last one collapsed) holding a frequency bar and
// a run wizard's calibration window; and the file-open node's menu item, checked, in its open
// menu.

#ifdef PLOTARA_RUN_WIZARD_VIEWS

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/DeviceNames.h"
#include "NodeRunWizard.h"
#include "TestSupport/DeviceFrames.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "Views.h"

namespace {

// Pictures of nodes running in a real main window. A view makes a SchemeDemo, adds its nodes and
// wires, calls Start, and only then sends messages or clicks items; after each such step the
// scheme must settle and Qt must process events before the grab. All of it, AddPanelPageViews
// included, is compiled only with PLOTARA_RUN_WIZARD_VIEWS defined, so a caller needs the same
// condition.
class SchemeDemo {
public:
    SchemeDemo(int width, int height, std::vector<std::string> libraries)
        : main(width, height)
    {
        main.frame->setWindowTitle(QStringLiteral("Plotara Launcher"));
        main.frame->setGeometry(60, 60, width, height);
        // The wizard node comes from a factory given here, while the other nodes' libraries are
        // named by each view.
        scheme = std::make_unique<nodetest::NodeScheme>(
            std::move(libraries),
            std::vector<nodetest::SNodeClass>{
                {"TNodeRunWizard", [] { return new RunWizard::TNodeRunWizard(); }}});
    }
    // The nodes go first, while the main window they were shown in still exists.
    ~SchemeDemo() { scheme.reset(); }

    // The scheme starts before the main window shows, as in the program.
    void Start()
    {
        scheme->Open();
        scheme->Start();
        scheme->Settle();
        main.frame->show();
        QApplication::processEvents();
        // Puts the focus in a known place, so that the picture does not depend on which control
        // would get it.
        main.frame->MainPanel()->setFocus();
        QApplication::processEvents();
    }

    // Declared before the scheme, so it is built first and destroyed last.
    nodetest::TestMainWindow main;
    std::unique_ptr<nodetest::NodeScheme> scheme;
};

QPixmap PanelArea()
{
    SchemeDemo demo(860, 560, {"NodePanelPage", "NodeFreq"});
    nodetest::NodeScheme& scheme = *demo.scheme;
    // A node's dock names a page by its name, not its caption: "PageFreq" puts the bar on the
    // first page. PageMarkers gives no collapsed attribute and is the page shown collapsed.
    scheme
        .Node("panels", "TNodePanelPage",
              R"(<parameters width="360">)"
              R"(<page caption="Диапазон частот" name="PageFreq" collapsed="false"/>)"
              R"(<page caption="Калибровка" name="PageCal" collapsed="false"/>)"
              R"(<page caption="Маркеры" name="PageMarkers"/>)"
              R"(</parameters>)")
        .Node("f", "TNodeFreq", R"(<parameters dock="PageFreq"/>)")
        .Node("ans", "TTestSource")
        .Node("cmd", "TTestSink")
        .Wire("ans.out", "f.command")
        .Wire("f.command", "cmd.in", 100)
        .Node("cal", "TNodeRunWizard",
              R"(<parameters caption="Калибровка" dock="PageCal">)"
              R"(<steps><step caption="Подготовка"/></steps></parameters>)")
        .Node("cal_cmd", "TTestSink")
        .Node("cal_corr", "TTestSink")
        .Wire("cal.command", "cal_cmd.in")
        .Wire("cal.correction", "cal_corr.in");
    demo.Start();
    // The instrument reports its range: the bar is usable.
    scheme.Source("ans").Send(devicetest::NewParameter(FlowCore::OB_SET, FlowCore::P_FREQUENCY,
                                                       {1e9, 201, 3e9}, 6));
    // Lets the message travel from ans.out to f.command before the picture is taken.
    scheme.Settle();
    QApplication::processEvents();
    return demo.main.frame->grab();
}

QPixmap FileOpenItemChecked()
{
    SchemeDemo demo(520, 300, {"NodeFileOpenDialog"});
    // The backslash parts the submenu from the item, and &amp; is the XML form of the accelerator
    // mark. Both nodes name the same submenu, so their items share one menu.
    demo.scheme->Node("mode", "TNodeFileOpenDialog",
                      R"(<parameters menuitem="&amp;Измерение\&amp;Непрерывный режим")"
                      R"( type="checkbox" hotkey="Ctrl+R"/>)")
        .Node("open", "TNodeFileOpenDialog",
              R"(<parameters menuitem="&amp;Измерение\&amp;Открыть калибровку...")"
              R"( filter="Калибровки|*.cal" menusep="true"/>)")
        .Node("out", "TTestSink")
        .Node("files", "TTestSink")
        .Wire("mode.filename", "out.in")
        .Wire("open.filename", "files.in");
    demo.Start();
    FlowGui::TTBXToolbar* bar = demo.main.frame->MainMenu();
    FlowGui::TTBCustomItem* submenu = nullptr;
    // Captions are compared without the accelerator mark, so "&Измерение" matches "Измерение".
    for (int i = 0; i < bar->Items()->Count(); ++i)
        if (FlowGui::ClipAccelChar(bar->Items()->Item(i)->Caption()) == QStringLiteral("Измерение"))
            submenu = bar->Items()->Item(i);
    // Without the submenu the view returns an empty pixmap.
    if (!submenu)
        return {};
    for (int i = 0; i < submenu->Count(); ++i)
        if (FlowGui::ClipAccelChar(submenu->Item(i)->Caption()) ==
            QStringLiteral("Непрерывный режим"))
            submenu->Item(i)->Click();   // the user chose it once: checked
    demo.scheme->Settle();
    QApplication::processEvents();
    QToolButton* button = bar->ButtonOf(submenu);
    // Drawn pressed, as a menu button looks while its menu is open; this must precede the grab.
    button->setDown(true);
    // The window is taken before the menu opens, as the popup is a separate window and is painted
    // in below.
    QPixmap picture = demo.main.frame->grab();
    QMenu* menu = submenu->Menu();
    // popup() returns at once, unlike exec(), so the code can go on to grab the menu. It opens at
    // the button's lower left corner.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QApplication::processEvents();
    {
        // The block ends the painter before the picture is returned.
        QPainter painter(&picture);
        // Screen positions are subtracted: a menu at (70, 110) over a frame at (60, 60) is painted
        // at (10, 50).
        painter.drawPixmap(menu->pos() - demo.main.frame->pos(), menu->grab());
    }
    menu->hide();
    return picture;
}

} // namespace

void AddPanelPageViews(std::vector<View>& views)
{
    views.push_back({"panel_page_area", [] { return PanelArea(); }});
    views.push_back({"file_open_item_checked", [] { return FileOpenItemChecked(); }});
}

#endif
