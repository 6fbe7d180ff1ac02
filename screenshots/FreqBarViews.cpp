// Views of the frequency bar's tool window: a frequency bar and a power bar (K4T) docked one
// above the other on the right, the power bar locked by its status text; and both usable.

#include <QApplication>
#include <memory>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "FreqToolWindow.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Views.h"

using namespace FlowGui;
using namespace NodeFreq;

namespace {

// Puts a frequency bar and a power bar into a main frame and takes its picture, with fixed numbers
// standing behind both. Each tool window is registered with a controller object that answers from
// a plain list of values and a status text, so no instrument is needed. FreqBarDemo owns the
// frame, the GUI host, the windows and the controllers; its constructor brings them to the state
// to be shown and its destructor undoes the registrations before the windows go. Grab wraps one
// such demo for each picture, and the locked picture differs from the usable one only in the power
// controller's status text.
class CBarController : public IFreqController {
public:
    CBarController(std::string group, std::vector<double> values)
        : values(std::move(values)), m_group(std::move(group))
    {
    }
    std::string GetGroupText() override { return m_group; }
    double GetControlValue(int index) override
    {
        return index >= 0 && index < static_cast<int>(values.size()) ? values[index] : 0;
    }
    std::string GetStatusString() override { return status; }
    void Validate(QObject*) override {}
    int GetRangeMode() override { return rmSweep; }
    void GetMinMaxFreq(double& lo, double& hi) override
    {
        lo = 1e7;
        hi = 2e10;
    }

    std::vector<double> values;
    std::string status;

private:
    std::string m_group;
};

class FreqBarDemo {
public:
    explicit FreqBarDemo(bool locked)
    {
        frame = std::make_unique<TMainFrame>();
        frame->setWindowTitle(QStringLiteral("Plotara Launcher"));
        frame->setGeometry(60, 60, 760, 460);
        host = std::make_unique<CGuiHost>();
        FlowCore::CreateEnvironment(AsWinControl(frame.get()));
        freq = std::make_unique<TFreqPropertyToolWindow>(
            frame.get(), "freq", "DockRight", "Диапазон частот:", 0, false, true, true, qtFreq,
            dtK4T, true);
        power = std::make_unique<TFreqPropertyToolWindow>(
            frame.get(), "power", "DockRight", "Диапазон мощностей:", 0, false, true, false,
            qtPower, dtK4T, true);
        frame->show();
        QApplication::processEvents();
        RegisterController(&freqController, freq.get());
        RegisterController(&powerController, power.get());
        // The text is set before the controllers are activated and the bars arranged, so it is in
        // place for whatever those calls read.
        if (locked)
            powerController.status = "не осуществлено подключение к прибору";
        ActivateController(&freqController, true);
        ActivateController(&powerController, true);
        freq->Arrange();
        power->Arrange();
        // Focus goes to the panel, and the loop below clears selections in the spin edits, so no
        // highlighted text shows in the picture; other controls fail the cast and are skipped.
        frame->MainPanel()->setFocus();
        for (auto* window : {freq.get(), power.get()})
            for (unsigned i = 0; i < window->GetControlCount(); ++i)
                if (auto* edit = dynamic_cast<OrbComp::TOrbSpinEdit*>(window->GetControl(i)))
                    edit->deselect();
        QApplication::processEvents();
    }
    ~FreqBarDemo()
    {
        UnRegisterController(&powerController);
        UnRegisterController(&freqController);
        // The windows go before the frame they were built on. Left to member order, the host would
        // be destroyed ahead of the frame, as it is declared after it.
        power.reset();
        freq.reset();
        frame.reset();
        host.reset();
        FlowCore::CreateEnvironment(nullptr);
    }

    std::unique_ptr<TMainFrame> frame;
    std::unique_ptr<CGuiHost> host;
    std::unique_ptr<TFreqPropertyToolWindow> freq;
    std::unique_ptr<TFreqPropertyToolWindow> power;
    // The third value is the midpoint of the first two and the fourth their difference: (1e9 +
    // 3e9) / 2 = 2e9 and 3e9 - 1e9 = 2e9. The power list below follows the same pattern with -20,
    // 0, -10, 20; change them together.
    CBarController freqController{"freq", {1e9, 3e9, 2e9, 2e9, 201, 0}};
    CBarController powerController{"power", {-20, 0, -10, 20, 101, 0, 0, 2, 10, 0, 0}};
};

QPixmap Grab(bool locked)
{
    FreqBarDemo demo(locked);
    return demo.frame->grab();
}

} // namespace

void AddFreqBarViews(std::vector<View>& views)
{
    views.push_back({"freq_bars", [] { return Grab(false); }});
    views.push_back({"freq_bars_power_locked", [] { return Grab(true); }});
}
