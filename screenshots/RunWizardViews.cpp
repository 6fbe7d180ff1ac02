// Views of the run wizard node's start controls: the toolbar's start button idle and running,
// a power-mode button, the calibration tool window, two nodes of one group (controls disabled)
// and the window locked by its status text; and its calibration wizard on an information step
// with a picture, on a measuring step with its progress, with the skip choice, and lending a
// step's dock. The nodes run in real schemes.

#ifdef PLOTARA_RUN_WIZARD_VIEWS

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "FlowCoreGui/Docking.h"
#include "NodeRunWizard.h"
#include "OrbelanComponents/CustomWizard.h"
#include "RunLogic.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "Views.h"

namespace {

// Builds small schemes of run wizard nodes described by name, parameters and optional wiring, and
// grabs either the main window or a node's wizard form. RunWizardDemo turns each description into
// a node with test sinks and sources, starts the scheme and shows the frame; the views then change
// the state by an echoed command or a call on the node, and grab. WizardAt does the same for one
// calibration node and puts its wizard on a chosen step, with hooks before and after the step is
// set. Every view makes its own demo, so the order in which the views run carries no state over.
struct SNode {
    std::string name;
    std::string parameters;
    bool echo = false;       // a source on "command" (locks the window until the first echo)
    bool correction = false; // a sink on "correction"
};

// Holds the main window and the running scheme for the length of one view.
class RunWizardDemo {
public:
    // Opens and starts the scheme and lets it settle before the frame is shown, so that the
    // controls the nodes add are in place for the first picture.
    explicit RunWizardDemo(const std::vector<SNode>& nodes)
    {
        frame->setWindowTitle(QStringLiteral("Plotara Launcher"));
        frame->setGeometry(60, 60, 420, 180);
        scheme = std::make_unique<nodetest::NodeScheme>(
            std::vector<std::string>{},
            std::vector<nodetest::SNodeClass>{
                {"TNodeRunWizard", [] { return new RunWizard::TNodeRunWizard(); }}});
        // The sink on "command" is wired for each node; the echo source and the correction sink
        // are added on request. Helper nodes are named after the node: "run" gives "run_cmd",
        // "run_echo" and "run_corr".
        for (const SNode& n : nodes) {
            scheme->Node(n.name, "TNodeRunWizard", n.parameters)
                .Node(n.name + "_cmd", "TTestSink")
                .Wire(n.name + ".command", n.name + "_cmd.in");
            // The source feeds the same "command" pin that the sink reads, so a frame sent from it
            // reaches the node as a command coming back.
            if (n.echo)
                scheme->Node(n.name + "_echo", "TTestSource")
                    .Wire(n.name + "_echo.out", n.name + ".command");
            if (n.correction)
                scheme->Node(n.name + "_corr", "TTestSink")
                    .Wire(n.name + ".correction", n.name + "_corr.in");
        }
        scheme->Open();
        scheme->Start();
        scheme->Settle();
        frame->show();
        QApplication::processEvents();
    }
    // The nodes have controls in the main window, so the scheme goes first while the frame is
    // still there. The reset keeps this order even if the members are rearranged.
    ~RunWizardDemo() { scheme.reset(); }

    // Sends a frame into the node's "command" pin and waits until it has been handled. The node
    // must have been described with `echo` set, since the source is looked up by the name
    // "<node>_echo".
    void Echo(const std::string& node, FlowCore::CDevCommand* frameToSend)
    {
        scheme->Source(node + "_echo").Send(frameToSend);
        scheme->Settle();
        QApplication::processEvents();
    }
    // Moves the focus to the main panel first, so that no start control is drawn with a focus
    // mark.
    QPixmap Grab()
    {
        frame->MainPanel()->setFocus();
        QApplication::processEvents();
        return frame->grab();
    }

    // Must stay above `frame`: members are initialised in order of declaration, and `frame` is
    // read from this one.
    nodetest::TestMainWindow main{420, 180};
    // Borrowed from `main`, which owns the frame.
    FlowGui::TMainFrame* frame = main.frame.get();
    std::unique_ptr<nodetest::NodeScheme> scheme;
};

constexpr const char* kStart = R"(<parameters buttoncaption="Пуск" hint="Запуск измерения"/>)";

// A port of the instrument with a short-circuit standard screwed on, as the calibration steps
// show it beside their text.
QString ShortPicture(const QString& folder)
{
    // Transparent outside the drawing, so the form's own background shows around the instrument.
    QImage image(180, 190, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor line(55, 65, 80);
    // The front panel and the port.
    g.setPen(QPen(line, 1.5));
    g.setBrush(QColor(210, 214, 220));
    g.drawRect(QRectF(8, 8, 60, 174));
    g.setBrush(QColor(185, 160, 75));
    g.drawRect(QRectF(68, 78, 26, 34));
    // Thread of the port: five lines at x = 72, 77, 82, 87 and 92, over the full height of the
    // connector.
    for (int x = 72; x < 94; x += 5)
        g.drawLine(QPointF(x, 78), QPointF(x, 112));
    // The standard: nut, body and its shorted end.
    g.setBrush(QColor(170, 175, 182));
    g.drawRect(QRectF(94, 70, 22, 50));
    g.setBrush(QColor(120, 128, 138));
    g.drawRoundedRect(QRectF(116, 76, 48, 38), 5, 5);
    g.setPen(QPen(QColor(200, 40, 40), 3));
    // The short itself, a thick red line on the right edge of the body: 116 + 48 = 164.
    g.drawLine(QPointF(164, 84), QPointF(164, 106));
    g.setPen(line);
    g.setFont(QFont(QStringLiteral("DejaVu Sans"), 10, QFont::Bold));
    g.drawText(QRectF(94, 128, 80, 20), Qt::AlignCenter, QStringLiteral("КЗ"));
    g.drawText(QRectF(8, 150, 60, 20), Qt::AlignCenter, QStringLiteral("Порт 1"));
    // The painter has to finish with the image before the image is saved.
    g.end();
    // The file lives no longer than the caller's folder, so the caller must keep the folder until
    // the picture has been used.
    const QString file = folder + QStringLiteral("/short.png");
    image.save(file);
    return file;
}

// Steps are addressed by position from 0: picture, measuring, skip choice, dock, result. The views
// and PowerToolWindow use these positions, so a step put in between shifts their numbers.
// %PICTURE% is replaced by a file path in WizardAt.
constexpr const char* kWizardSteps = R"(<steps>
    <step caption="Порт 1: короткое замыкание" picture="%PICTURE%"
          text="Подключите меру короткого замыкания к порту 1, как показано на рисунке, и нажмите «Далее»."/>
    <step caption="Измерение КЗ" index="1" text="Идёт измерение меры короткого замыкания."/>
    <step caption="Нагрузка" allowskip="1" msg_skip="Пропустить нагрузку" msg_next="Измерить нагрузку"
          text="Согласованная нагрузка нужна для полной калибровки порта. Её можно пропустить."/>
    <step caption="Уровень мощности" name="CalPowerDock"
          text="Установите уровень мощности для калибровки."/>
    <step caption="Итог" text="Калибровка завершена."/>
  </steps>)";

// The wizard node of the views at step `step`, the form shown (not modally) beside the main
// window; `before` runs first (the clock, a tool window in the step's dock).
QPixmap WizardAt(int step, const std::function<void(RunWizard::TNodeRunWizard&)>& before,
                 const std::function<void(RunWizard::TNodeRunWizard&)>& after)
{
    // Declared before the demo, so the picture file is still there for as long as the node and its
    // wizard exist.
    QTemporaryDir folder;
    std::string steps = kWizardSteps;
    const std::string token = "%PICTURE%";
    // The token must be present in the text: without it find() gives npos and replace() throws
    // std::out_of_range.
    steps.replace(steps.find(token), token.size(), ShortPicture(folder.path()).toStdString());
    RunWizardDemo demo(std::vector<SNode>{
        {"cal",
         R"(<parameters caption="Калибровка анализатора" width="520" height="330">)" + steps +
             "</parameters>",
         false, true}});
    // A node of another class or one without a wizard ends in an empty pixmap.
    auto* node = dynamic_cast<RunWizard::TNodeRunWizard*>(demo.scheme->Find("cal"));
    OrbComp::TCustomWizard* wizard = node ? node->Wizard() : nullptr;
    if (!wizard)
        return {};
    // Both hooks may be null. What the step needs on entry, such as the clock or a window in its
    // dock, belongs in `before`; what happens during the step belongs in `after`.
    if (before)
        before(*node);
    node->SetStep(step);
    if (after)
        after(*node);
    // Shown by visibility and not run as a dialog, so control comes straight back here for the
    // grab.
    wizard->SetVisible(true);
    QApplication::processEvents();
    QPixmap picture = wizard->grab();
    // Hidden again before the demo, and with it the node, is destroyed at the end of the function.
    wizard->SetVisible(false);
    return picture;
}

// A tool window of another node in the dock of the step that lends it.
void PowerToolWindow(RunWizard::TNodeRunWizard& node)
{
    // Position 3 is the step named "CalPowerDock" in kWizardSteps; the two have to be kept
    // together.
    auto* dock = static_cast<QWidget*>(node.Steps()[3].Dock);
    // The dock is the parent and so owns the window; the label and the box below go to the
    // window's client through its layout.
    auto* window = new FlowGui::TTBXToolWindow(dock);
    window->setObjectName(QStringLiteral("CalPower"));
    window->SetCaption(QStringLiteral("Мощность"));
    auto* row = new QHBoxLayout(window->Client());
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Мощность, дБм:")));
    auto* level = new QComboBox;
    level->addItems({QStringLiteral("-10"), QStringLiteral("-5"), QStringLiteral("0")});
    // Selects the second level, "-5".
    level->setCurrentIndex(1);
    row->addWidget(level);
    window->SetClientAreaWidth(220);
    window->SetClientAreaHeight(28);
    // Docked last, when the content and the client size are set.
    window->SetCurrentDock(dynamic_cast<FlowGui::TTBDock*>(dock));
}
// One step without text is enough for the views that show the tool window and not the wizard.
constexpr const char* kCalibration =
    R"(<parameters caption="Калибровка"><steps><step caption="Подготовка"/></steps></parameters>)";

} // namespace

// Compiled under PLOTARA_RUN_WIZARD_VIEWS, so a caller needs the same condition or the program
// does not link.
void AddRunWizardViews(std::vector<View>& views)
{
    views.push_back({"run_wizard_toolbar_idle", [] {
                         // The fields left out of the braces keep their defaults: no echo source
                         // and no correction sink.
                         RunWizardDemo demo(std::vector<SNode>{{"run", kStart}});
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_toolbar_running", [] {
                         // The third field adds the echo source, which the Echo call below needs.
                         RunWizardDemo demo(std::vector<SNode>{{"run", kStart, true}});
                         demo.Echo("run", RunWizard::MakeRunFrame(3));
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_power", [] {
                         RunWizardDemo demo(std::vector<SNode>{
                             {"rf", R"(<parameters mode="power" hint="СВЧ"/>)"}});
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_tool_window", [] {
                         RunWizardDemo demo(std::vector<SNode>{{"cal", kCalibration, false, true}});
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_tool_window_corrected", [] {
                         // After the wizard: the correction on, and the box still enabled.
                         RunWizardDemo demo(std::vector<SNode>{{"cal", kCalibration, false, true}});
                         dynamic_cast<RunWizard::TNodeRunWizard*>(demo.scheme->Find("cal"))
                             ->SetCorrection(true);
                         QApplication::processEvents();
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_group_disabled", [] {
                         // Both nodes name the same group, which is what disables their controls;
                         // the name itself is free as long as the two are equal.
                         RunWizardDemo demo(
                             std::vector<SNode>{{"a", R"(<parameters group="Пуск"/>)"},
                                                {"b", R"(<parameters group="Пуск"/>)"}});
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_step_picture", [] { return WizardAt(0, nullptr, nullptr); }});
    views.push_back({"run_wizard_step_measuring", [] {
                         // A hand-driven clock in milliseconds, so the picture does not depend on
                         // real time. It is captured by reference and outlives the wizard, which
                         // is gone when WizardAt returns.
                         std::uint32_t now = 0;
                         return WizardAt(
                             1,
                             [&now](RunWizard::TNodeRunWizard& node) {
                                 node.Wizard()->SetClock([&now] { return now; });
                             },
                             [&now](RunWizard::TNodeRunWizard& node) {
                                 // The step was entered at 0, so 45 % took 20 s: the whole is 20 /
                                 // 0.45 = 44.4 s, and 44.4 - 20 leaves about 24 s.
                                 now = 20000; // 45 % after 20 s: 24 s left
                                 node.HaveDataNotify(false, 45, 1);
                             });
                     }});
    views.push_back({"run_wizard_step_skip", [] { return WizardAt(2, nullptr, nullptr); }});
    // The tool window goes in through `before`, so the dock is already filled when the step is
    // entered.
    views.push_back({"run_wizard_step_dock", [] { return WizardAt(3, PowerToolWindow, nullptr); }});
    views.push_back({"run_wizard_locked", [] {
                         // The echo source is wired but sends nothing, so the window stays in its
                         // locked state for the grab.
                         RunWizardDemo demo(std::vector<SNode>{{"cal", kCalibration, true, true}});
                         return demo.Grab();
                     }});
}

#endif
