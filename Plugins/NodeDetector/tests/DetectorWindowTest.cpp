// The detector node under a main window (offscreen): the menu item, the manager opened from a
// posted call by "show", its assignments reaching the outputs, a scheme stopped while it is open;
// and the node without a window host.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "DetectorFixture.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/Environment.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "TestSupport/NodeScheme.h"
#include "TestSupport/QtTestApp.h"

namespace {

using nodetest::NodeScheme;
using nodetest::Texts;

// Runs a detector node in a scheme, with or without a main window above it. WithMainWindow, where
// wanted, has to come before Make, which builds the scheme, writes one characteristic and starts
// the node. The manager holds a modal loop while it is open, so tests act on it from a QTimer
// callback that sets a flag, while Pump keeps the scheme and Qt's events turning until the flag is
// seen.
class DetectorWindow : public ::testing::Test {
protected:
    void SetUp() override { QtTestApp(); }
    void TearDown() override
    {
        // The scheme goes first, while the host and the window its node was started under still
        // exist. The environment is reset last, so that the next test does not find a pointer to a
        // destroyed window.
        scheme.reset();
        host.reset();
        main.reset();
        FlowCore::CreateEnvironment(nullptr);
    }
    void WithMainWindow()
    {
        main = std::make_unique<FlowGui::TMainFrame>();
        main->resize(800, 600);
        host = std::make_unique<FlowGui::CGuiHost>();
        FlowCore::CreateEnvironment(FlowGui::AsWinControl(main.get()));
    }
    void Make(bool wireShow)
    {
        scheme = std::make_unique<NodeScheme>(std::vector<std::string>{"NodeDetector"});
        scheme->Node("d", "TNodeDetector", R"(<parameters hotkey="Ctrl+D"/>)");
        scheme->Node("show", "TTestSource");
        scheme->Node("i", "TTestSink");
        scheme->Node("b", "TTestSink");
        // This wire decides how the manager is reached: with it through "show", without it through
        // the menu item.
        if (wireShow)
            scheme->Wire("show.out", "d.show");
        scheme->Wire("d.det_info", "i.in").Wire("d.detectorB", "b.in");
        ASSERT_EQ(scheme->Open(), 0);
        const std::string dir = FlowCore::GetPLDir(FlowCore::dirDetectors);
        // It is the one file the test puts in the folder, so the manager's first row is this
        // entry.
        DetectorFixture::WriteVersion0(dir + "/one.det", "#MODEL Д4-18-11Р\r\n#SERIAL 42\r\n");
        scheme->Start();
        ASSERT_TRUE(scheme->Settle());
    }
    // The item "&Детекторы и датчики КСВ..." of the submenu "&Параметры", or null.
    FlowGui::TTBCustomItem* MenuAction() const
    {
        // Without a main window the root is null and the loop is skipped. Captions are compared
        // with their & marks included.
        FlowGui::TTBCustomItem* root = main ? main->MainMenu()->Items() : nullptr;
        for (int i = 0; root && i < root->Count(); ++i) {
            FlowGui::TTBCustomItem* menu = root->Item(i);
            if (menu->Caption() != QStringLiteral("&Параметры"))
                continue;
            for (int j = 0; j < menu->Count(); ++j)
                if (menu->Item(j)->Caption() == QStringLiteral("&Детекторы и датчики КСВ..."))
                    return menu->Item(j);
        }
        return nullptr;
    }
    // Hidden widgets are found too, so a result that is not null does not mean the manager is
    // open; callers test isVisible as well.
    QWidget* Manager() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "DetectorManager")
                return widget;
        return nullptr;
    }
    // Each turn gives the scheme up to 5 ms and then handles Qt's events, for ten seconds at most.
    // The deadline is looked at between turns only, so a callback has to end a modal loop entered
    // inside one.
    bool Pump(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            scheme->PumpUntil(done, std::chrono::milliseconds(5));
            QApplication::processEvents();
        }
        return true;
    }

    std::unique_ptr<FlowGui::TMainFrame> main;
    std::unique_ptr<FlowGui::CGuiHost> host;
    std::unique_ptr<NodeScheme> scheme;
};

TEST_F(DetectorWindow, MenuItemOnlyWhenShowIsNotWired)
{
    WithMainWindow();
    Make(false);
    FlowGui::TTBCustomItem* item = MenuAction();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ShortCut(), QKeySequence("Ctrl+D"));
    // The item lives only as long as the scheme runs.
    scheme->Stop();
    EXPECT_EQ(MenuAction(), nullptr);
    scheme.reset();
    // The window and host stay and only the scheme is new, so the missing item is due to the wire.
    Make(true);
    EXPECT_EQ(MenuAction(), nullptr);
    EXPECT_NE(Manager(), nullptr);
}

TEST_F(DetectorWindow, ShowOpensTheManagerWhoseButtonsAssign)
{
    WithMainWindow();
    Make(true);
    bool assigned = false;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, main.get(), [&] {
        QWidget* form = Manager();
        // The manager exists hidden from the start, so the timer polls until it is shown.
        if (!form || !form->isVisible())
            return;
        // The timer is stopped first, so that it cannot fire again during the click or the close.
        step.stop();
        form->findChild<QPushButton*>("SetBButton")->click();
        assigned = true;
        form->close();   // the title bar: no question
    });
    step.start(5);
    // The count before the assignment is kept, as the check is for exactly one more packet on
    // output B.
    const int before = scheme->Sink("b").Count();
    scheme->Source("show").Send(new FlowCore::CDoublePacket(1));
    ASSERT_TRUE(Pump([&] { return assigned; }));
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(scheme->Packets("i").back(),
              "CStringPacket Вход A: Не задано  \tВход B: Д4-18-11Р 42 (ОК)  \tВход R: Не задано");
    EXPECT_EQ(scheme->Sink("b").Count(), before + 1);
    EXPECT_TRUE(scheme->Dialogs().shown().empty());
}

TEST_F(DetectorWindow, StoppingTheSchemeClosesTheManager)
{
    WithMainWindow();
    Make(true);
    bool stopped = false;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, main.get(), [&] {
        QWidget* form = Manager();
        if (!form || !form->isVisible())
            return;
        stop.stop();
        // The node has to end the modal loop it is itself waiting in.
        scheme->Stop();   // while the manager runs its modal loop
        stopped = true;
    });
    stop.start(5);
    scheme->Source("show").Send(new FlowCore::CDoublePacket(1));
    ASSERT_TRUE(Pump([&] { return stopped; }));
    QApplication::processEvents();
    EXPECT_EQ(Manager(), nullptr);
}

TEST_F(DetectorWindow, WithoutAWindowHostShowDoesNothing)
{
    // WithMainWindow is left out, so the node finds no window; "show" then neither creates a
    // manager nor reports an error.
    Make(true);
    scheme->Source("show").Send(new FlowCore::CDoublePacket(1));
    ASSERT_TRUE(scheme->Settle());
    QApplication::processEvents();
    EXPECT_EQ(Manager(), nullptr);
    EXPECT_EQ(scheme->Reports(), Texts{});
}

} // namespace
