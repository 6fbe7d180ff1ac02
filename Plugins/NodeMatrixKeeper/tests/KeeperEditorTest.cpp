// The keeper's editor in its hosts under a main window (offscreen): the tool window and the
// modal form, OK and Cancel, "edit" while shown, the info line, the centre value, loading a
// file into the grid, and a scheme stopped while the editor is open.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "Platform/Numbers.h"
#include "FlowCoreGui/MainFrame.h"
#include "KeeperFixture.h"
#include "TestSupport/QtTestApp.h"

namespace keepertest {
namespace {

// Puts the keeper's editor inside a main frame, works its widgets as a user would, and checks the
// grid, the window state and what the sinks received. A packet to the edit input opens the editor,
// whose widgets are then found by object name below the frame. Changes stay in the grid until OK
// is clicked. Tool window tests can act right after Edit, but a modal form runs its own event
// loop, so those tests act from a timer.
constexpr const char* kThreeColumns =
    R"(<parameters caption="Таблица"><column title="F, МГц" disp_mult="1e-6" precision="-3" vector="1000000 2000000"/>)"
    R"(<column title="A" vector="1 2"/><column title="B" vector="3 4"/></parameters>)";
const Columns kSchemeTable{{1e6, 2e6}, {1, 2}, {3, 4}};

class KeeperEditor : public KeeperFixture {
public:
    void SetUp() override
    {
        // Qt needs its application object before the first widget, so this must precede the main
        // frame.
        QtTestApp();
        main = std::make_unique<FlowGui::TMainFrame>();
        main->resize(800, 600);
        host = std::make_unique<FlowGui::CGuiHost>();
        FlowCore::CreateEnvironment(FlowGui::AsWinControl(main.get()));
    }
    void TearDown() override
    {
        // The scheme goes first because its node may still have an editor inside the frame. Left
        // to the destructors, it would go last: it belongs to the base class, whose members are
        // destroyed after those of this class.
        scheme.reset();
        host.reset();
        main.reset();
        // The environment must not keep pointing at the destroyed frame when the next test starts.
        FlowCore::CreateEnvironment(nullptr);
    }

    // Runs the scheme and Qt's events by turns until done() holds; false after ten seconds. The
    // slices are short so that timers and posted events get their turn. The limit is checked only
    // between slices, so a modal loop entered within one can outlast it.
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
    // For the tool window only, since a modal form would hold the call until it closes. A failed
    // ASSERT here leaves just this helper, and the calling test goes on.
    void Edit()
    {
        scheme->Source("edit").Send(nodetest::Number(1));
        ASSERT_TRUE(scheme->Settle());
        QApplication::processEvents();
    }

    template <typename T>
    T* Control(const char* name) const
    {
        return main->findChild<T*>(QString::fromLatin1(name));
    }
    // Null both when no widget has this name and when the widget found is of another type.
    FlowGui::TTBXToolWindow* ToolWindow() const
    {
        return dynamic_cast<FlowGui::TTBXToolWindow*>(Control<QWidget>("ToolWindowEditMatrix"));
    }
    QTableWidget* Grid() const { return Control<QTableWidget>("StringGrid"); }
    QString Cell(int row, int col) const
    {
        // A cell that was never filled has no item; it reads as empty text.
        const QTableWidgetItem* item = Grid()->item(row, col);
        return item ? item->text() : QString();
    }
    void SetCell(int row, int col, const QString& text)
    {
        if (!Grid()->item(row, col))
            Grid()->setItem(row, col, new QTableWidgetItem);
        Grid()->item(row, col)->setText(text);
    }

    std::unique_ptr<FlowGui::TMainFrame> main;
    std::unique_ptr<FlowGui::CGuiHost> host;
};

TEST_F(KeeperEditor, ToolWindowShowsTheTableCancelKeepsOKSends)
{
    Platform::SetNumberFormat({",", ""});
    MakeScheme(kThreeColumns);
    Start();
    // The table from the parameters is sent once at the start; the count after Cancel is compared
    // with this 1.
    ASSERT_EQ(scheme->Sink("m").Count(), 1);
    Edit();
    FlowGui::TTBXToolWindow* window = ToolWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Visible());
    EXPECT_TRUE(window->Floating());
    EXPECT_EQ(window->Caption().toStdString(), "Таблица");
    EXPECT_EQ(Grid()->columnCount(), 3);
    EXPECT_EQ(Cell(0, 0), "1");   // 1e6 x 1e-6
    EXPECT_EQ(Grid()->horizontalHeaderItem(0)->text().toStdString(), "F, МГц");
    EXPECT_TRUE(Control<QLabel>("LabelInfo")->isVisibleTo(window));   // "info" has a wire

    // Cells are addressed row first, while Columns lists column by column: (0, 1) is the first
    // value of column A.
    SetCell(0, 1, "9");
    Control<QPushButton>("ButtonCancel")->click();
    EXPECT_FALSE(window->Visible());
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(scheme->Sink("m").Count(), 1);

    Edit();   // refilled from the kept table
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(Cell(0, 1), "1");
    SetCell(0, 1, "9");
    Edit();   // while shown: nothing
    EXPECT_EQ(Cell(0, 1), "9");
    SetCell(1, 0, "2,5");
    Control<QPushButton>("ButtonOK")->click();
    EXPECT_FALSE(window->Visible());
    ASSERT_TRUE(scheme->Settle());
    // The typed 2,5 is in displayed units and is divided by 1e-6 on the way back, giving 2.5e6.
    // Column A has no multiplier, so its 9 is kept as typed.
    EXPECT_EQ(LastMatrix(), (Columns{{1e6, 2.5e6}, {9, 2}, {3, 4}}));

    Edit();
    EXPECT_EQ(Cell(1, 0), "2,5");
    Platform::ResetNumberFormat();
}

TEST_F(KeeperEditor, EnrTableShowsNoInformation)
{
    MakeScheme(R"(<parameters type="ENR"><column title="F" vector="1"/><column title="ENR" vector="15"/></parameters>)");
    Start();
    Edit();
    auto* label = Control<QLabel>("LabelInfo");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisibleTo(ToolWindow()));
    // The parameters hold no info text and none was sent, so the label stays visible and says that
    // there is no information.
    EXPECT_EQ(label->text().toStdString(), "Нет информации");
}

TEST_F(KeeperEditor, CentreActionSendsTheSelectedValue)
{
    MakeScheme(kThreeColumns);
    Start();
    // Arrives before the editor exists, so the keeper has to remember it and apply it when Edit
    // creates the window.
    Send("cs", nodetest::Number(1));
    Edit();
    auto* action = Control<QAction>("ActionFrequency");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->isVisible());
    Grid()->setCurrentCell(1, 2);
    action->trigger();
    ASSERT_TRUE(scheme->Settle());
    // The selected cell holds 4, but the value sent is the first column of its row, in kept units:
    // 2000000, not the displayed 2.
    EXPECT_EQ(scheme->Packets("c"), Texts{"CDoublePacket 2000000"});
    Send("cs", nodetest::Number(0));
    EXPECT_FALSE(action->isVisible());
}

TEST_F(KeeperEditor, DetectorFileWithZeroConvertsTheGridRowsBeforeIt)
{
    ASSERT_EQ(WriteMatrixFile(File("det.txt"), {{5, 10, 100, 0}, {7, 7, 7, 7}}, "#VERSION 3",
                              PLCore::mfCrc),
              0);
    MakeScheme(R"(<parameters type="detector"><column vector="1"/><column vector="2"/></parameters>)");
    Start();
    Edit();
    // The answer must be queued first, because the triggered action asks for the file name before
    // it returns.
    scheme->Dialogs().pushFileAnswer(File("det.txt"));
    Control<QAction>("ActionOpen")->trigger();
    // The first column is replaced by its decimal logarithm: 10 gives 1 and 100 gives 2. Zero has
    // no logarithm, so its cell stays 0 and the load is reported in a box.
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(2, 0), "2");
    EXPECT_EQ(Cell(3, 0), "0");
    ASSERT_EQ(scheme->Boxes().size(), 1u);
    EXPECT_EQ(scheme->Boxes()[0].text, "Неверный формат файла \"" + File("det.txt") + "\"");
    Control<QPushButton>("ButtonCancel")->click();
    // The failed load touched only the grid, which Cancel discards; the resend shows that the kept
    // table is still {1}, {2}.
    Send("ctl", new FlowCore::CStringPacket("resend"));
    EXPECT_EQ(LastMatrix(), (Columns{{1}, {2}}));
}

TEST_F(KeeperEditor, FormIsShownModallyFromThePostedCall)
{
    MakeScheme(R"(<parameters form="true" caption="Форма"><column vector="1 2"/></parameters>)");
    main->move(300, 200);   // away from the screen's middle
    Start();
    bool modal = false;
    QDialog* form = nullptr;
    QPoint formCentre;
    // Answers the form once its modal loop runs (the posted call runs it inside the pump).
    QTimer answer;
    // Control does not return to the test body while the form is open, so the handler itself
    // records modality and position and clicks OK. Until the form is visible it just returns and
    // tries again 5 ms later.
    QObject::connect(&answer, &QTimer::timeout, main.get(), [&] {
        form = Control<QDialog>("FormEditMatrix");
        if (!form || !form->isVisible())
            return;
        // Stopped before the click so that the form is answered once; the inactive timer is also
        // what Pump waits for.
        answer.stop();
        modal = QApplication::activeModalWidget() == form;
        formCentre = form->frameGeometry().center();
        form->findChild<QTableWidget*>("StringGrid")->item(1, 0)->setText("5");
        form->findChild<QPushButton*>("ButtonOK")->click();
    });
    answer.start(5);
    scheme->Source("edit").Send(nodetest::Number(1));
    ASSERT_TRUE(Pump([&] { return !answer.isActive(); }));
    EXPECT_TRUE(modal);
    // Over the main window, not in the middle of the screen.
    EXPECT_LE((formCentre - main->frameGeometry().center()).manhattanLength(), 2)
        << formCentre.x() << "," << formCentre.y();
    // OK hides the form without deleting it, so the pointer taken in the handler can still be
    // used.
    EXPECT_EQ(form->windowTitle().toStdString(), "Форма");
    EXPECT_GE(form->minimumWidth(), 210);
    EXPECT_GE(form->minimumHeight(), 180);
    ASSERT_TRUE(Pump([&] { return !form->isVisible(); }));
    ASSERT_TRUE(scheme->Settle());
    EXPECT_EQ(LastMatrix(), (Columns{{1, 5}}));
}

TEST_F(KeeperEditor, StoppingTheSchemeClosesTheToolWindow)
{
    MakeScheme(kThreeColumns);
    Start();
    Edit();
    ASSERT_TRUE(ToolWindow() && ToolWindow()->Visible());
    scheme->Stop();
    QApplication::processEvents();
    // A window that was merely hidden would still be found by name, so null means the host and its
    // grid are gone.
    EXPECT_EQ(ToolWindow(), nullptr);
    EXPECT_EQ(Grid(), nullptr);
}

TEST_F(KeeperEditor, StoppingTheSchemeClosesTheModalForm)
{
    MakeScheme(R"(<parameters form="true"><column vector="1 2"/></parameters>)");
    Start();
    bool stopped = false;
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, main.get(), [&] {
        QWidget* form = Control<QDialog>("FormEditMatrix");
        if (!form || !form->isVisible())
            return;
        stop.stop();
        // The keeper is finalised while its own call that shows the form has not returned yet.
        // Stopping must end the modal loop so that this call can unwind.
        scheme->Stop();   // while the form runs its modal loop
        stopped = true;
    });
    stop.start(5);
    scheme->Source("edit").Send(nodetest::Number(1));
    // The condition is looked at again only after the modal loop has returned, so success also
    // shows that the form did not keep the loop running.
    ASSERT_TRUE(Pump([&] { return stopped; }));
    QApplication::processEvents();
    EXPECT_EQ(Control<QDialog>("FormEditMatrix"), nullptr);
}

} // namespace
} // namespace keepertest
