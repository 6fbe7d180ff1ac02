// Views of the property tool window: a docked window with every kind of control and a toolbar
// with a check box and an item, shown normal, with values edited, and locked by a status text.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <memory>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "FlowCoreGui/Pictures.h"
#include "FlowCoreGui/PropertyToolWindow.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Views.h"

using namespace FlowGui;

namespace {

// Builds a main frame with a property window and a toolbar, brings them to one of three states and
// grabs the frame. The PropertyDemo constructor does all the work in a fixed order: frame and
// environment, controls, layout, controllers, values, then the state. Two stub controllers stand
// for the owners of the windows; the state is set through their public fields, followed by
// UpdateToolWin. Grab makes a new demo for each picture, so no state carries over.
enum class EState { Normal, Edited, Locked };

// Holds no values of its own: the demo writes status and validated directly, and the windows'
// values are set through SetValue.
class CSweepController : public CToolWinController {
public:
    explicit CSweepController(std::string group) : m_group(std::move(group)) {}
    std::string GetGroupText() override { return m_group; }
    double GetControlValue(int) override { return 0; }
    std::string GetStatusString() override { return status; }
    // Does nothing, so an edited value stays unconfirmed for the picture.
    void Validate(QObject*) override {}
    bool IsValidated() override { return validated; }

    // Empty except in the locked state, where it holds the reason for the lock.
    std::string status;
    bool validated = true;

private:
    std::string m_group;
};

class PropertyDemo {
public:
    explicit PropertyDemo(EState state)
    {
        // The frame comes first because the environment and both windows are created on it.
        frame = std::make_unique<TMainFrame>();
        frame->setWindowTitle(QStringLiteral("Plotara Launcher"));
        frame->setGeometry(60, 60, 420, 280);
        host = std::make_unique<CGuiHost>();
        FlowCore::CreateEnvironment(AsWinControl(frame.get()));
        correction = std::make_unique<QAction>(QStringLiteral("Коррекция"));
        correction->setCheckable(true);
        correction->setChecked(true);
        run = std::make_unique<QAction>(QStringLiteral("Пуск"));
        run->setCheckable(true);
        run->setIcon(PictureIcon(EPicture::Start));
        // A member and not a local, because the Apply button is given its address.
        images = {PictureIcon(EPicture::Start).pixmap(16, 16)};

        window = std::make_unique<CPropertyToolWindow>();
        window->CreateToolWin(frame.get(), "SweepWindow", "DockLeft", "Развёртка", 0);
        // The order of the Add calls fixes the indices used with SetValue below: Start is 0, Stop
        // 1, Points 2, Scale 3, Correction 4, AutoStep 5, Hold 6, Apply 7.
        auto* start = window->AddEdit("Start", 1e6, "StartLabel", "Начало ", "Начальная частота");
        start->SetEnableUnits(true);
        start->SetUnits("Гц");
        auto* stop = window->AddEdit("Stop", 1.5e9, "StopLabel", "Конец ", "Конечная частота");
        stop->SetEnableUnits(true);
        stop->SetUnits("Гц");
        window->AddEdit("Points", 201, "PointsLabel", "Точки ", "Число точек");
        QComboBox* scale =
            window->AddComboBox("Scale", "Линейная", "ScaleLabel", "Шкала ", "Вид шкалы");
        // Added after the linear scale, so it is entry 1, which the edited state selects.
        scale->addItem(QStringLiteral("Логарифмическая"));
        scale->resize(scale->sizeHint().width(), scale->height());   // as wide as its items
        window->AddCheckBox("Correction", QString(), correction.get(), true);
        window->AddCheckBox("AutoStep", QStringLiteral("Автоматический шаг"), nullptr, false);
        window->AddTBCheckBox("Hold", QStringLiteral("Удержание"), false);
        window->AddButton("Apply", QStringLiteral("Пуск"), 0, &images);
        window->SetMenuItem(0, frame.get(), QStringLiteral("&Параметры\\Начало развёртки"),
                            nullptr);

        bar = std::make_unique<CPropertyToolWindow>();
        bar->CreateToolBar(frame.get(), "SweepBar", "DockTop", "Измерение", 1, false);
        TTBXItem* item = bar->AddItem("Run", QStringLiteral("Пуск"), run.get(), 0);
        // AsToolbar works only after CreateToolBar has made the window it casts.
        AsToolbar()->Items()->Add(item);
        bar->AddTBCheckBox("Continuous", QStringLiteral("Непрерывно"), true);

        frame->show();
        QApplication::processEvents();
        auto* tool = dynamic_cast<TTBXToolWindow*>(window->GetToolWin());
        // The width is set before Arrange and the height after it, since the height is measured
        // from the arranged controls.
        tool->SetClientAreaWidth(230);
        window->Arrange();
        int bottom = 0;
        // Finds the lowest edge of the controls; if that is 194, the client height becomes 200
        // with the margin of 6.
        for (unsigned i = 0; i < window->GetControlCount(); ++i)
            bottom = std::max(bottom, window->GetControlPos(int(i)).Bottom);
        tool->SetClientAreaHeight(bottom + 6);

        // Each controller is tied to its window before it is activated.
        RegisterController(&controller, window.get());
        RegisterController(&barController, bar.get());
        ActivateController(&controller, true);
        ActivateController(&barController, true);
        // Sets the starting values by index; AutoStep, created unchecked, is switched on here.
        window->SetValue(0, 1e6, true);
        window->SetValue(1, 1.5e9, true);
        window->SetValue(2, 201, true);
        window->SetValue(3, 0, true);
        window->SetValue(4, 1, true);
        window->SetValue(5, 1, true);
        window->SetValue(6, 0, true);
        bar->SetValue(1, 1, true);

        if (state == EState::Edited) {
            // The user typed a new stop frequency and chose a scale; not yet confirmed.
            window->OnValidate = [](QObject*) {};
            // Set before UpdateToolWin, so that the refresh finds the edit still unconfirmed.
            controller.validated = false;
            window->SetValue(1, 2.5e9, false);
            scale->setCurrentIndex(1);
            // Reports the scale change by hand, naming the combo box as the control that changed.
            window->InternalOnChange(scale);
            UpdateToolWin(&controller);
        } else if (state == EState::Locked) {
            // The window and the toolbar have separate controllers, so both get the text and both
            // are updated.
            controller.status = "не осуществлено подключение к прибору";
            barController.status = controller.status;
            UpdateToolWin(&controller);
            UpdateToolWin(&barController);
        }
        // Takes the focus away from the edits, so that no text cursor or selection gets into the
        // picture.
        frame->MainPanel()->setFocus();
        QApplication::processEvents();
    }
    // Undoes the setup: controllers are unregistered while their windows still exist, and the
    // windows go before the frame they were created on. The actions are destroyed later, as
    // members, so they outlive the controls that use them.
    ~PropertyDemo()
    {
        UnRegisterController(&barController);
        UnRegisterController(&controller);
        window.reset();
        bar.reset();
        frame.reset();
        host.reset();
        // Replaces the environment that was made with this frame, which no longer exists.
        FlowCore::CreateEnvironment(nullptr);
    }

    // Gives null if the bar's window is not a toolbar.
    TTBXToolbar* AsToolbar() const { return dynamic_cast<TTBXToolbar*>(bar->GetToolWin()); }

    std::unique_ptr<TMainFrame> frame;
    std::unique_ptr<CGuiHost> host;
    std::unique_ptr<QAction> correction;
    std::unique_ptr<QAction> run;
    TImageList images;
    std::unique_ptr<CPropertyToolWindow> window;
    std::unique_ptr<CPropertyToolWindow> bar;
    // Default member values are set before the constructor body runs, so both controllers are
    // ready when it registers them.
    CSweepController controller{"Развёртка"};
    CSweepController barController{"Измерение"};
};

// The pixmap is made before the demo is destroyed and does not depend on its widgets.
QPixmap Grab(EState state)
{
    PropertyDemo demo(state);
    return demo.frame->grab();
}

} // namespace

void AddPropertyWindowViews(std::vector<View>& views)
{
    // The lambdas bind the state, as a view is called without arguments; the demo is built only at
    // that call.
    views.push_back({"property_window_normal", [] { return Grab(EState::Normal); }});
    views.push_back({"property_window_edited", [] { return Grab(EState::Edited); }});
    views.push_back({"property_window_locked", [] { return Grab(EState::Locked); }});
}
