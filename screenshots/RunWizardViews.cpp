// Views of the run wizard node's start controls: the toolbar's start button idle and running,
// a power-mode button, the calibration tool window, two nodes of one group (controls disabled)
// and the window locked by its status text. The nodes run in real schemes.

#ifdef PLOTARA_RUN_WIZARD_VIEWS

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "NodeRunWizard.h"
#include "RunLogic.h"
#include "TestSupport/MainWindow.h"
#include "TestSupport/NodeScheme.h"
#include "Views.h"

namespace {

struct SNode {
    std::string name;
    std::string parameters;
    bool echo = false;       // a source on "command" (locks the window until the first echo)
    bool correction = false; // a sink on "correction"
};

class RunWizardDemo {
public:
    explicit RunWizardDemo(const std::vector<SNode>& nodes)
    {
        frame->setWindowTitle(QStringLiteral("Plotara Launcher"));
        frame->setGeometry(60, 60, 420, 180);
        scheme = std::make_unique<nodetest::NodeScheme>(
            std::vector<std::string>{},
            std::vector<nodetest::SNodeClass>{
                {"TNodeRunWizard", [] { return new RunWizard::TNodeRunWizard(); }}});
        for (const SNode& n : nodes) {
            scheme->Node(n.name, "TNodeRunWizard", n.parameters)
                .Node(n.name + "_cmd", "TTestSink")
                .Wire(n.name + ".command", n.name + "_cmd.in");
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
    ~RunWizardDemo() { scheme.reset(); }

    void Echo(const std::string& node, FlowCore::CDevCommand* frameToSend)
    {
        scheme->Source(node + "_echo").Send(frameToSend);
        scheme->Settle();
        QApplication::processEvents();
    }
    QPixmap Grab()
    {
        frame->MainPanel()->setFocus();
        QApplication::processEvents();
        return frame->grab();
    }

    nodetest::TestMainWindow main{420, 180};
    FlowGui::TMainFrame* frame = main.frame.get();
    std::unique_ptr<nodetest::NodeScheme> scheme;
};

constexpr const char* kStart = R"(<parameters buttoncaption="Пуск" hint="Запуск измерения"/>)";
constexpr const char* kCalibration =
    R"(<parameters caption="Калибровка"><steps><step caption="Подготовка"/></steps></parameters>)";

} // namespace

void AddRunWizardViews(std::vector<View>& views)
{
    views.push_back({"run_wizard_toolbar_idle", [] {
                         RunWizardDemo demo(std::vector<SNode>{{"run", kStart}});
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_toolbar_running", [] {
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
    views.push_back({"run_wizard_group_disabled", [] {
                         RunWizardDemo demo(
                             std::vector<SNode>{{"a", R"(<parameters group="Пуск"/>)"},
                                                {"b", R"(<parameters group="Пуск"/>)"}});
                         return demo.Grab();
                     }});
    views.push_back({"run_wizard_locked", [] {
                         RunWizardDemo demo(std::vector<SNode>{{"cal", kCalibration, true, true}});
                         return demo.Grab();
                     }});
}

#endif
