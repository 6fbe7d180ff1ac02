/*
 * Drives the pop-up keypad of the spin edit the way a user would: it opens the keypad from the
 * edit's step button, clicks keys found by object name and checks the edit's text, value and step.
 * One keypad is shared by all edits; TKeyForm::Shared(false) returns it, or null when there is
 * none. The fixture's handlers record each validation with its sender and power of ten, which lets
 * a test tell typing from accepting. Later tests cover the step editor, the value list, the
 * keypad's position, and what happens to the keypad when its edit is destroyed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "OrbelanComponents/KeyForm.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Platform/Beep.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"
#include "TestSupport/QtTestApp.h"

using namespace OrbComp;

namespace {

// A spin edit in a shown window and the keypad it opens.
class KeyFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        // A fixed number format makes the expected texts, such as "12,5", independent of the
        // machine's locale.
        Platform::SetNumberFormat({",", " "});
        Platform::SetBeepHandler([] {});
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 320, 200);
        edit = new TOrbSpinEdit(window.get());
        edit->setGeometry(10, 10, 160, 24);
        // The value is read while the handler runs, so validated holds what a real handler would
        // see at that moment.
        edit->OnValidate = [this](QObject* sender) {
            validated.push_back(edit->GetValue());
            senders.push_back(sender);
        };
        edit->OnKeyFormValidate = [this](QObject*, int power) { powers.push_back(power); };
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        // The keypad goes before the window that owns the edit. The beep handler and the number
        // format are global and are put back for the tests that follow.
        TKeyForm::DestroyShared();
        window.reset();
        Platform::SetBeepHandler({});
        Platform::ResetNumberFormat();
    }
    void Hertz(double value, int fixed, double min, double max)
    {
        // fixed is a power of ten, so 12.5e6 with 6 is shown as "12,5 МГц". The value is set last,
        // when unit, multiplier and range are in place.
        edit->SetEnableUnits(true);
        edit->SetUnits("Гц");
        edit->SetUseFSM(true);
        edit->SetFSM(fixed);
        edit->SetMinValue(min);
        edit->SetMaxValue(max);
        edit->SetValue(value);
    }
    TKeyForm* Open()
    {
        // Goes through the edit's own button, so the tests use the same path as a mouse click.
        edit->findChild<QToolButton*>(QStringLiteral("StepButton"))->click();
        return TKeyForm::Shared(false);
    }
    // Returns null when there is no keypad or no child of that name and type. Names are looked up
    // afresh on each call, since the keypad may have been destroyed in the meantime.
    template <class T = QToolButton>
    T* Find(const char* name)
    {
        TKeyForm* keypad = TKeyForm::Shared(false);
        return keypad ? keypad->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Needs an existing keypad with that button, as the result of Find() is not checked.
    void Press(const char* name) { Find(name)->click(); }
    std::string Text() const { return edit->text().toStdString(); }

    std::unique_ptr<QWidget> window;
    TOrbSpinEdit* edit = nullptr;
    // Filled by the handlers set in SetUp(), one entry for each event and in order.
    std::vector<double> validated;
    std::vector<QObject*> senders;
    std::vector<int> powers;
};

int Tag(const QObject* button)
{
    // A button without the property gives 0, the value the layout table expects for unused unit
    // buttons.
    return button->property("tag").toInt();
}

} // namespace

TEST_F(KeyFormTest, OpensUnderTheEditAndTypesANumber)
{
    Hertz(12.5e6, 6, 1, 1e9);
    EXPECT_EQ(Text(), "12,5 МГц");
    TKeyForm* keypad = Open();
    ASSERT_NE(keypad, nullptr);
    EXPECT_TRUE(keypad->isVisible());
    EXPECT_EQ(keypad->GetEdit(), edit);
    // The edit is 160 wide, so with the right edges in line the keypad starts 30 pixels to the
    // right of the edit's left edge.
    EXPECT_EQ(keypad->width(), 130);
    // Right-aligned with the edit, hanging below it.
    EXPECT_EQ(keypad->pos(), edit->mapToGlobal(QPoint(edit->width() - 130, edit->height())));

    Press("Key7Button");   // a fresh entry replaces the number
    EXPECT_EQ(Text(), "7 МГц");
    Press("Key7Button");
    EXPECT_EQ(Text(), "77 МГц");
    // Digits change only the shown text; the value is validated when a unit button accepts it.
    EXPECT_TRUE(validated.empty());

    Press("KeyUnit1Button");   // МГц
    EXPECT_EQ(edit->GetValue(), 77e6);
    EXPECT_EQ(Text(), "77 МГц");
    ASSERT_EQ(validated.size(), 1u);
    EXPECT_EQ(validated[0], 77e6);
    // The handler receives the power of the pressed unit: 77 typed and mega pressed give 77 *
    // 10^6.
    EXPECT_EQ(powers, std::vector<int>{6});
    EXPECT_FALSE(keypad->isVisible());
}

TEST_F(KeyFormTest, UnitButtonLayouts)
{
    struct Case {
        const char* name;
        bool units;
        const char* unit;
        bool fixed;
        int power;
        double min, max;
        const char* captions[3];
        int tags[3];
    };
    // A unit button's tag is 40 plus its power of ten: 37 is milli, 40 the bare unit, 46 mega. The
    // accept key "↵" has 20 and an unused button 0. The three units surround the fixed multiplier
    // but stay within the range: with a fixed kilo and a limit of 1000 the row ends at kilo
    // instead of having it in the middle, and 1000 to 5000 leaves kilo alone. A minimum and
    // maximum both 0 mean no range.
    const Case cases[] = {
        {"fixed mega over 1 to 1e9", true, "Гц", true, 6, 1, 1e9,
         {"кГц", "МГц", "ГГц"}, {43, 46, 49}},
        {"fixed unit without range", true, "Гц", true, 0, 0, 0,
         {"мГц", "Гц", "кГц"}, {37, 40, 43}},
        {"symmetric range", true, "Гц", true, 3, -1000, 1000,
         {"мГц", "Гц", "кГц"}, {37, 40, 43}},
        {"narrow range", true, "Гц", true, 3, 1000, 5000, {"кГц", "", ""}, {43, 0, 0}},
        {"times", true, "раз", true, 0, 0, 0, {"↵", "", ""}, {20, 0, 0}},
        {"units off", false, "Гц", true, 0, 0, 0, {"↵", "", ""}, {20, 0, 0}},
        {"no unit", true, "", false, 0, 0, 0, {"↵", "", ""}, {20, 0, 0}},
        {"decibels", true, "дБм", true, 0, 0, 0, {"дБм", "", ""}, {40, 0, 0}},
        {"degrees", true, "°", true, 0, 0, 0, {"°", "", ""}, {40, 0, 0}},
        {"free sub-multiplier", true, "Гц", false, 0, 0, 0, {"Гц", "", ""}, {40, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->SetEnableUnits(c.units);
        edit->SetUnits(c.unit);
        edit->SetUseFSM(c.fixed);
        edit->SetFSM(c.power);
        edit->SetMinValue(c.min);
        edit->SetMaxValue(c.max);
        Open();
        for (int i = 0; i < 3; ++i) {
            const std::string name = "KeyUnit" + std::to_string(i) + "Button";
            QToolButton* b = Find(name.c_str());
            EXPECT_EQ(b->text().toStdString(), c.captions[i]) << name;
            EXPECT_EQ(Tag(b), c.tags[i]) << name;
            // An empty caption marks an unused button, which must be disabled as well.
            EXPECT_EQ(b->isEnabled(), *c.captions[i] != 0) << name;
        }
        TKeyForm::Shared(false)->Deactivated();
    }
}

TEST_F(KeyFormTest, SignKeyFollowsTheRange)
{
    struct Case { double min, max; bool enabled; };
    // The sign key is usable when the range reaches below zero, and also for 0..0, which sets no
    // limits. Its tag must stay 11 either way.
    for (const Case& c : {Case{0, 100, false}, Case{-10, 10, true}, Case{0, 0, true}}) {
        edit->SetMinValue(c.min);
        edit->SetMaxValue(c.max);
        Open();
        EXPECT_EQ(Find("KeyPlusButton")->isEnabled(), c.enabled) << c.min << ".." << c.max;
        EXPECT_EQ(Tag(Find("KeyPlusButton")), 11);
    }
}

TEST_F(KeyFormTest, EditingKeys)
{
    // The range 0..0 sets no limits, which leaves the sign key enabled for the steps below.
    Hertz(12.5e6, 6, 0, 0);
    Open();
    Press("KeyPointButton");   // the shown number already has a comma
    EXPECT_EQ(Text(), "12,5 МГц");
    // The first digit replaces the whole "12,5", so the point key finds no comma any more and may
    // add one.
    Press("Key7Button");
    Press("KeyPointButton");   // the comma goes to the end of the number
    Press("Key5Button");
    EXPECT_EQ(Text(), "7,5 МГц");
    Press("KeyBackButton");    // backspace before the caret
    EXPECT_EQ(Text(), "7, МГц");
    Press("KeyPlusButton");
    EXPECT_EQ(Text(), "-7, МГц");
    Press("KeyPlusButton");
    EXPECT_EQ(Text(), "7, МГц");
    Press("Key3Button");       // caret after the comma
    EXPECT_EQ(Text(), "7,3 МГц");

    // Ends this round of typing, so the next Open() starts with a fresh entry again.
    TKeyForm::Shared(false)->Deactivated();
    edit->SetValue(12.5e6);
    Open();
    Press("KeyPlusButton");    // a fresh entry: the sign goes before the unit text alone
    EXPECT_EQ(Text(), "- МГц");
    Press("Key4Button");
    EXPECT_EQ(Text(), "-4 МГц");
    Press("KeyUnit1Button");   // кГц, МГц, ГГц around the fixed mega
    // The sign typed ahead of the digit is kept: -4 with mega gives -4e6.
    EXPECT_EQ(edit->GetValue(), -4e6);

    edit->SetValue(12.5e6);
    Open();
    Press("KeyBackButton");    // the digits are selected: they go
    EXPECT_EQ(Text(), " МГц");
}

TEST_F(KeyFormTest, AcceptButtonWithoutSubMultiplier)
{
    edit->SetEnableUnits(true);
    edit->SetUnits("раз");
    edit->SetValue(2);
    Open();
    // With a unit that takes no multiplier, the first unit button is the accept key. It reports
    // power 0 and leaves the typed 5 as it is.
    Press("Key5Button");
    Press("KeyUnit0Button");
    EXPECT_EQ(edit->GetValue(), 5);
    EXPECT_EQ(powers, std::vector<int>{0});
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], edit);
}

TEST_F(KeyFormTest, AcceptingSomethingThatIsNotANumberChangesNothing)
{
    Platform::ScriptedBackend boxes;
    // Message boxes go to the scripted backend, which records them, so none waits for a user.
    Platform::Dialogs::setBackend(&boxes);
    edit->setText(QStringLiteral("1.2.3"));
    Open();
    Find("KeyUnit0Button")->click();   // no fresh number typed: the shown one is taken
    // The box may appear only once events are processed. The loop stops as soon as one is recorded
    // and gives up after 50 rounds of at most 10 ms each.
    for (int i = 0; i < 50 && boxes.shown().empty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The backend is a local object, so it is unhooked before the checks; a failed ASSERT leaves
    // the function early and would otherwise leave a pointer to it behind.
    Platform::Dialogs::setBackend(nullptr);
    EXPECT_EQ(Text(), "1.2.3");
    EXPECT_TRUE(validated.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    // The message quotes the number with the decimal comma set in SetUp(), not with the dots that
    // were typed.
    EXPECT_NE(boxes.shown()[0].text.find("1,2,3"), std::string::npos);
}

TEST_F(KeyFormTest, StepEditor)
{
    int incrementEvents = 0;
    int percentEvents = 0;
    edit->OnSetIncrement = [&](QObject* s) { EXPECT_EQ(s, edit); ++incrementEvents; };
    edit->OnSetPercent = [&](QObject*) { ++percentEvents; };
    struct Case { const char* step; bool percent; double increment; int events; };
    // The rows build on each other: the edit keeps its step between them, so a row with 0 events
    // expects what the row before it left. After "x2", for instance, a lone "x" still gives a
    // factor of 2.
    const Case cases[] = {
        {"x2", true, 2, 1},       // multiplicative
        {"x", true, 2, 0},        // no factor: unchanged
        {"x2", true, 2, 0},       // the same step: unchanged
        {"5", false, 5, 1},       // additive
        {"0", false, 5, 0},       // a zero step is refused
        {"", false, 5, 0},
        {"x0,5", true, 0.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TKeyForm* keypad = Open();
        auto* group = Find<QGroupBox>("StepGroupBox");
        auto* step = Find<TOrbSpinEdit>("StepEdit1");
        ASSERT_FALSE(group->isHidden());
        EXPECT_EQ(group->title().toStdString(), "Величина шага:");
        step->setText(QString::fromUtf8(c.step));
        // The counter runs on through all rows, so each one compares the difference.
        const int before = incrementEvents;
        // Return sent to the keypad takes over the step and closes it.
        SendKey(keypad, Qt::Key_Return, QStringLiteral("\r"));
        EXPECT_FALSE(keypad->isVisible());
        EXPECT_EQ(edit->GetPercent(), c.percent);
        EXPECT_EQ(edit->GetIncrement(), c.increment);
        EXPECT_EQ(incrementEvents - before, c.events);
    }
    // A change of step raises both events together, even when only the number or only the kind of
    // step differs.
    EXPECT_EQ(percentEvents, incrementEvents);

    // The step edit shows the current step; a click on it turns the sign key into "x".
    edit->SetPercent(true);
    edit->SetIncrement(10);
    TKeyForm* keypad = Open();
    auto* step = Find<TOrbSpinEdit>("StepEdit1");
    EXPECT_EQ(step->text().toStdString(), "x10");
    // The sign key serves the field that has the focus. With the step field focused it shows "x"
    // and its tag changes from 11 to 14.
    QTest::mouseClick(step, Qt::LeftButton);
    EXPECT_EQ(Find("KeyPlusButton")->text().toStdString(), "x");
    EXPECT_EQ(Tag(Find("KeyPlusButton")), 14);
    ASSERT_TRUE(step->hasFocus());
    // Takes effect at once, without Return, and leaves the keypad open.
    Press("KeyPlusButton");   // drops the "x": an additive step of 10
    EXPECT_FALSE(edit->GetPercent());
    EXPECT_EQ(edit->GetIncrement(), 10);
    EXPECT_TRUE(keypad->isVisible());
}

// The "x" toggle makes a typed step multiplicative and gives the focus back to the edit; the
// step field keeps showing the step, with and without units.
TEST_F(KeyFormTest, StepFieldKeepsItsTextAfterTheToggle)
{
    struct Case {
        bool units;
        const char* typed;
        const char* shown;
        double increment;
    };
    const Case cases[] = {
        {false, "5", "x5", 5},
        {true, "2", "x2", 2},
        {false, "x3", "3", 3}, // and back to an additive step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.units)
            Hertz(1e3, 0, 0, 0);
        // Each row starts from an additive step of 1, which differs from every expected increment,
        // so a toggle that did nothing would be noticed.
        edit->SetPercent(false);
        edit->SetIncrement(1);
        TKeyForm* keypad = Open();
        auto* step = Find<TOrbSpinEdit>("StepEdit1");
        QTest::mouseClick(step, Qt::LeftButton);
        ASSERT_TRUE(step->hasFocus());
        // The typed text is not yet the edit's step; pressing the key takes it over and switches
        // its kind in one go.
        step->setText(QString::fromUtf8(c.typed));
        Press("KeyPlusButton");
        EXPECT_TRUE(keypad->isVisible());
        EXPECT_FALSE(step->hasFocus()); // the attached edit has it again
        EXPECT_EQ(step->text().toStdString(), c.shown);
        EXPECT_EQ(edit->GetIncrement(), c.increment);
        // The shown text begins with "x" exactly when the step is multiplicative.
        EXPECT_EQ(edit->GetPercent(), c.shown[0] == 'x');
        keypad->hide();
    }
}

TEST_F(KeyFormTest, AutoIncrementBox)
{
    int events = 0;
    // The box appears only while this is enabled; it is hidden again at the end of the test.
    edit->SetAutoIncrementEnabled(true);
    edit->SetAutoIncrementHint("Шаг по диапазону");
    edit->OnSetAutoIncrement = [&](QObject*) { ++events; };
    Open();
    auto* box = Find<QCheckBox>("CheckBoxAuto");
    auto* step = Find<TOrbSpinEdit>("StepEdit1");
    ASSERT_FALSE(box->isHidden());
    EXPECT_EQ(box->toolTip().toStdString(), "Шаг по диапазону");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(events, 0);   // laying the keypad out is not a click
    box->click();
    // One click has to reach three places: the edit's flag, the step field, which is locked while
    // the step is automatic, and the handler.
    EXPECT_TRUE(edit->GetAutoIncrement());
    EXPECT_FALSE(step->isEnabled());
    EXPECT_EQ(events, 1);

    edit->SetAutoIncrementEnabled(false);
    TKeyForm::Shared(false)->Deactivated();
    // The keypad is reused, so box still points to a live widget that is only hidden.
    Open();
    EXPECT_TRUE(box->isHidden());
}

TEST_F(KeyFormTest, ValuesListPick)
{
    // With a list of values the keypad offers these instead of the step group.
    edit->SetValuesList("10 20 50");
    edit->SetValue(20);
    TKeyForm* keypad = Open();
    auto* list = Find<QListWidget>("ValueList");
    ASSERT_FALSE(list->isHidden());
    EXPECT_TRUE(Find<QGroupBox>("StepGroupBox")->isHidden());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 1);
    // Three rows of 16 pixels and 4 more for the list as a whole.
    EXPECT_EQ(list->height(), 3 * 16 + 4);
    // Selecting a row accepts it right away and closes the keypad. The sender is the list here,
    // not the edit as with the accept key.
    list->setCurrentRow(2);
    EXPECT_EQ(edit->GetValue(), 50);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], list);
    EXPECT_FALSE(keypad->isVisible());

    edit->SetEnableUnits(true);
    edit->SetUnits("Гц");
    edit->SetValuesList("1000 2000000");
    Open();
    // Lines are written with the unit and multiplier that suit each value, and a pick turns them
    // back into the plain number.
    EXPECT_EQ(list->item(1)->text().toStdString(), "2 МГц");
    list->setCurrentRow(1);
    EXPECT_EQ(edit->GetValue(), 2e6);
}

TEST_F(KeyFormTest, ValuesListLinesShowAndGiveTheEntries)
{
    // Entries in kilo and below: each line shows its entry with the digits of its unit and a
    // pick sets that entry.
    edit->SetEnableUnits(true);
    edit->SetUnits("Гц");
    edit->SetValuesList("1500 1234.567 0.25");
    edit->SetValue(1500);
    Open();
    auto* list = Find<QListWidget>("ValueList");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text().toStdString(), "1,5 кГц");
    EXPECT_EQ(list->item(1)->text().toStdString(), "1,235 кГц");
    EXPECT_EQ(list->currentRow(), 0);
    // The second entry is 1235, not 1234.567: the line shows it rounded to three digits after the
    // comma in kilohertz, and the pick gives the rounded value.
    const double entries[] = {1500, 1235, 0.25};
    // Row 0 is current at the start and comes last, so every pick is a real change of row;
    // selecting the current row again would emit no signal. Opening comes first in each round
    // because a pick closes the keypad.
    for (int row : {1, 2, 0}) {
        Open();
        list->setCurrentRow(row);
        EXPECT_DOUBLE_EQ(edit->GetValue(), entries[row]) << row;
    }
}

TEST_F(KeyFormTest, ValuesListPickWithoutUnitsIgnoresTheFixedSubMultiplier)
{
    // The fixed sub-multiplier only applies to a shown unit; with units switched off the line
    // is the plain number the edit shows.
    edit->SetUnits("Гц");
    edit->SetUseFSM(true);
    edit->SetFSM(6);
    edit->SetValuesList("500 1500");
    // Makes row 1 the current one, so that choosing row 0 below counts as a change.
    edit->SetValue(1500);
    Open();
    auto* list = Find<QListWidget>("ValueList");
    list->setCurrentRow(0);
    // With the multiplier applied by mistake, this would be 500e6.
    EXPECT_EQ(edit->GetValue(), 500);
    EXPECT_EQ(Text(), "500");
}

TEST_F(KeyFormTest, ClosingKeys)
{
    for (int key : {Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Return}) {
        TKeyForm* keypad = Open();
        ASSERT_TRUE(keypad->isVisible());
        SendKey(keypad, key);
        EXPECT_FALSE(keypad->isVisible()) << key;
    }
    // No number was typed, so even Return closes the keypad without validating anything.
    EXPECT_TRUE(validated.empty());
}

TEST_F(KeyFormTest, AboveTheEditNearTheBottomOfTheScreen)
{
    const QRect screen = window->screen()->geometry();
    // The edit's lower edge is 34 pixels below the window's top, which leaves fewer than 30 pixels
    // of screen under it, too few for the keypad.
    window->move(screen.x() + 100, screen.y() + screen.height() - 60);
    TKeyForm* keypad = Open();
    const QPoint corner = edit->mapToGlobal(QPoint(edit->width() - keypad->width(), 0));
    // The right edges still line up, and the keypad's bottom now meets the edit's top.
    EXPECT_EQ(keypad->pos(), QPoint(corner.x(), corner.y() - keypad->height()));
}

TEST_F(KeyFormTest, AnEditDestroyedWhileAttachedLetsGo)
{
    // An edit that may not change the step leaves the shared keypad alive when it is destroyed;
    // the test after this one covers the other case.
    edit->SetAllowStepChange(false);
    edit->SetEnableUnits(true);
    edit->SetUnits("Гц");
    TKeyForm* keypad = Open();
    ASSERT_TRUE(keypad->isVisible());
    // Deleting the edit takes it out of the window, and clearing the fixture's pointer keeps it
    // from being used again.
    delete edit;
    edit = nullptr;
    EXPECT_EQ(TKeyForm::Shared(false), keypad);   // the keypad lives on
    EXPECT_EQ(keypad->GetEdit(), nullptr);
    EXPECT_FALSE(keypad->isVisible());
    Press("Key7Button");   // nothing is attached: nothing happens
    Press("KeyUnit0Button");

    // The next edit finds the same keypad.
    auto* other = new TOrbSpinEdit(window.get());
    // The same keypad object must attach itself to the new edit, with nothing left over from the
    // deleted one.
    other->findChild<QToolButton*>(QStringLiteral("StepButton"))->click();
    EXPECT_EQ(TKeyForm::Shared(false), keypad);
    EXPECT_EQ(keypad->GetEdit(), other);
    Press("Key7Button");
    EXPECT_EQ(other->text().toStdString(), "7 ");   // number, blank, (no) unit
}

TEST_F(KeyFormTest, AnEditThatMayChangeTheStepTakesTheKeypadAlong)
{
    // Stepping is allowed by default, and this decides whether the keypad goes along with the
    // edit.
    ASSERT_TRUE(edit->GetAllowStepChange());
    Open();
    ASSERT_NE(TKeyForm::Shared(false), nullptr);
    delete edit;
    edit = nullptr;
    EXPECT_EQ(TKeyForm::Shared(false), nullptr);
}

TEST_F(KeyFormTest, AnEditDestroyedByItsValidationHandler)
{
    Hertz(1e6, 6, 0, 0);
    // The handler lives inside the edit it deletes. It therefore takes what it needs into a local
    // and clears the fixture's pointer before the deletion, after which its own capture is gone.
    edit->OnValidate = [fixture = this](QObject*) {
        TOrbSpinEdit* doomed = fixture->edit;
        fixture->edit = nullptr;
        delete doomed;   // nothing of this handler is touched afterwards
    };
    Open();
    Press("Key3Button");
    Press("KeyUnit0Button");   // accepts; the handler deletes the edit and the keypad with it
    EXPECT_EQ(edit, nullptr);
    // Carries out pending deleteLater() calls now, since no event loop is running that would do
    // it; only then must the keypad be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TKeyForm::Shared(false), nullptr);
}

TEST_F(KeyFormTest, SpaceOpensTheKeypadUnlessReadOnly)
{
    int beeps = 0;
    Platform::SetBeepHandler([&beeps] { ++beeps; });
    edit->setFocus();
    SendKey(edit, Qt::Key_Space, QStringLiteral(" "));
    ASSERT_NE(TKeyForm::Shared(false), nullptr);
    EXPECT_TRUE(TKeyForm::Shared(false)->isVisible());
    EXPECT_EQ(beeps, 0);
    // Removed so that a null result further down proves the read-only edit opened no keypad of its
    // own.
    TKeyForm::DestroyShared();

    edit->SetReadOnly(true);
    // Called directly, because clicking a disabled button does nothing and would never reach the
    // beep.
    edit->StepClick(edit);   // the arrow itself is disabled; the click only beeps
    EXPECT_EQ(TKeyForm::Shared(false), nullptr);
    EXPECT_EQ(beeps, 1);
    // The handler above refers to the local counter, so it is replaced before the test returns.
    Platform::SetBeepHandler([] {});
}
