// The property tool window on a main-window frame: controls, values, the edited colour, the
// status lock and the controllers it serves through the switcher.

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FlowCoreGui/CoolButton.h"
#include "FlowCoreGui/Pictures.h"
#include "FlowCoreGui/PropertyToolWindow.h"
#include "FlowCoreGui/ToolWinSwitcher.h"
#include "GuiFixture.h"
#include "OrbelanComponents/OrbButtons.h"
#include "OrbelanComponents/OrbRollPanel.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "TestSupport/Drawn.h"

using namespace FlowGui;

namespace {

// Yellow() compares whole QColor values, so this must equal the window's mark for unconfirmed
// edits in each channel.
const QColor kYellow(255, 255, 153);

// A controller whose answers a test sets through public fields and which records what the window
// reports to it. The window gets a changed answer by asking again, which the tests bring about
// with UpdateToolWin.
class CController : public CToolWinController {
public:
    explicit CController(std::string group) : m_group(std::move(group)) {}
    std::string GetGroupText() override { return m_group; }
    double GetControlValue(int) override { return 0; }
    std::string GetStatusString() override { return status; }
    bool IsValidated() override { return validated; }
    // The sender is recorded before the hook runs, so a hook may already look at senders. The hook
    // runs inside the window's own validation, which lets a test read state that exists only for
    // that time, such as ValidatedAction().
    void Validate(QObject* sender) override
    {
        senders.push_back(sender);
        if (onValidate)
            onValidate(sender);
    }
    // Keeps index and increment as one pair, so a test can check that the window turned the spin
    // edit back into the right entry index.
    void SetControlIncrement(int index, double increment) override
    {
        increments.push_back({index, increment});
    }

    // Empty means unlocked; any other text locks the window and becomes the explanation on the
    // information button.
    std::string status;
    // With true, the next UpdateToolWin takes the yellow mark off the edits; with false the mark
    // stays.
    bool validated = true;
    std::vector<QObject*> senders;
    std::vector<std::pair<int, double>> increments;
    // May capture locals of a test, so it must be empty before the fixture unregisters the
    // controllers; TearDown clears it for a.
    std::function<void(QObject*)> onValidate;

private:
    // Controllers that return the same text share one window, as a and b do below.
    std::string m_group;
};

// Reads the palette, not the screen, so it tells what colour the control was given. CountPixels
// checks what is really painted.
bool Yellow(const QWidget* control)
{
    return control->palette().color(QPalette::Base) == kYellow;
}

// Clicks 8 pixels from the left edge at half height. A check box can be much wider than its text,
// and a click in its middle would then miss both the indicator and the label.
void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(8, widget->height() / 2));
}

// A window with one entry of each kind, shared by two controllers of which neither is active at
// first. A test that needs usable controls has to call ActivateController itself.
class PropWin : public GuiFixture {
protected:
    // Entry indices, in the order in which SetUp adds the controls. A control added or moved there
    // needs the same change here; kCount is the number of entries, and so also the first index
    // past the end.
    enum { kEdit, kCheck, kCombo, kButton, kItem, kTBCheck, kCount };

    // The frame must exist before the window is created in it, and the action before the item that
    // shows it. The controllers come last, when the entries they serve are complete.
    void SetUp() override
    {
        GuiFixture::SetUp();
        runAction = std::make_unique<QAction>("Пуск");
        window = std::make_unique<CPropertyToolWindow>();
        window->CreateToolWin(frame.get(), "PropWin", "DockLeft", "Параметры", 0);
        edit = window->AddEdit("Start", 1000, "StartLabel", "Старт", "Начальная частота");
        check = window->AddCheckBox("Auto", "Автомат", nullptr, true);
        combo = window->AddComboBox("Mode", "Линейный", "ModeLabel", "Режим", "Вид шкалы");
        // A second choice gives the Down key in the combo tests somewhere to go: index 0 to index
        // 1.
        combo->addItem("Логарифмический");
        button = window->AddButton("Apply", "Применить", -1, nullptr);
        item = window->AddItem("Run", "Пуск", runAction.get(), 0);
        tbCheck = window->AddTBCheckBox("Hold", "Стоп", false);
        // Binds a menu item to the existing edit entry, so the number of entries remains kCount.
        window->SetMenuItem(kEdit, frame.get(), "Параметры\\Старт", nullptr);
        window->Arrange();
        ShowFrame();
        RegisterController(&a, window.get());
        // Registered without a window: b finds the one that a brought, because both have the same
        // group text.
        RegisterController(&b, nullptr);
    }
    // The window goes first, then the action its item shows, and last the frame that both the
    // window and its menu item were made in.
    void TearDown() override
    {
        // Handlers of a test may refer to its locals.
        window->OnChange = window->OnValidate = nullptr;
        a.onValidate = nullptr;
        UnRegisterController(&b);
        // The switcher hands the window back when the last controller of the group leaves, so b
        // has to be unregistered first. The window still belongs to the fixture, which destroys it
        // below.
        EXPECT_EQ(UnRegisterController(&a), window.get());
        window.reset();
        runAction.reset();
        GuiFixture::TearDown();
    }

    // Enabled state of the controls, the labels and the items, as one value when they agree.
    enum EState { kAllEnabled, kAllDisabled, kMixed };
    // Collects one flag for each part an entry really has and counts those that are true. With 10
    // parts, 10 give kAllEnabled, 0 give kAllDisabled and 4 give kMixed. An empty list would count
    // as kAllEnabled, since 0 equals its size.
    EState Enabled() const
    {
        std::vector<bool> states;
        for (unsigned i = 0; i < window->GetControlCount(); ++i) {
            const auto& entry = window->Entry(i);
            // Each part is optional: an item entry has no control, a check box has no label, and
            // in SetUp just the edit gets a menu item.
            if (entry.control)
                states.push_back(entry.control->isEnabled());
            if (entry.label)
                states.push_back(entry.label->isEnabled());
            if (entry.item)
                states.push_back(entry.item->Enabled());
            if (entry.menuItem)
                states.push_back(entry.menuItem->Enabled());
        }
        const auto on = std::count(states.begin(), states.end(), true);
        // std::count returns a signed number, hence the cast of the size before the comparison.
        return on == long(states.size()) ? kAllEnabled : on == 0 ? kAllDisabled : kMixed;
    }

    // Left to member destruction, the action would go before the window, since members die in
    // reverse order. TearDown resets both by hand in the order needed.
    std::unique_ptr<CPropertyToolWindow> window;
    std::unique_ptr<QAction> runAction;
    // This pointer and the five after it are borrowed: the objects go away with the window and
    // must not be used after window.reset().
    OrbComp::TOrbSpinEdit* edit = nullptr;
    QCheckBox* check = nullptr;
    QComboBox* combo = nullptr;
    QPushButton* button = nullptr;
    TTBXItem* item = nullptr;
    TTBXCheckBox* tbCheck = nullptr;
    CController a{"Развёртка"};
    CController b{"Развёртка"};
};

// Walks through the numbers of active controllers: none is locked, a alone usable, a and b locked,
// b alone usable, none locked again.
TEST_F(PropWin, ControllersOfOneGroupShareTheWindowUsableWithExactlyOneActive)
{
    EXPECT_EQ(GetPropToolWin(&b), window.get());
    EXPECT_EQ(GetControllerCount(window.get()), 2);
    ASSERT_EQ(window->GetControlCount(), unsigned(kCount));

    // None active: no values, everything grayed out.
    EXPECT_TRUE(std::isnan(window->GetValue(kEdit)));
    // Having no value looks different for each kind of control: empty text, a partially checked
    // box, a combo without selection. All of them read back as NaN.
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(std::isnan(window->GetValue(kCheck)));
    EXPECT_EQ(check->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(std::isnan(window->GetValue(kCombo)));
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(std::isnan(window->GetValue(kTBCheck)));
    EXPECT_EQ(Enabled(), kAllDisabled);

    ActivateController(&a, true);
    EXPECT_EQ(Enabled(), kAllEnabled);
    ActivateController(&b, true);
    EXPECT_EQ(Enabled(), kAllDisabled);
    ActivateController(&a, false);
    EXPECT_EQ(Enabled(), kAllEnabled);
    // A real value is put in first, so the NaN after the last deactivation shows that the window
    // cleared it and not that the edit had been empty all along.
    window->SetValue(kEdit, 2.5, true);
    ActivateController(&b, false);
    EXPECT_TRUE(std::isnan(window->GetValue(kEdit)));
    EXPECT_EQ(Enabled(), kAllDisabled);
}

// A status locks the window even with exactly one active controller; an empty one unlocks it at
// the next update.
TEST_F(PropWin, AStatusTextLocksTheWindowAndTheInformationButtonExplainsIt)
{
    ActivateController(&a, true);
    TCoolButton* info = window->GetCoolButton();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isHidden());

    a.status = "не осуществлено подключение к прибору";
    // Setting the field signals nothing to the window. This call makes it fetch the text, disable
    // the controls and show the button.
    EXPECT_EQ(UpdateToolWin(&a), 0);
    EXPECT_EQ(window->GetStatus(), a.status);
    EXPECT_EQ(Enabled(), kAllDisabled);
    EXPECT_FALSE(info->isHidden());
    EXPECT_EQ(info->pos(), QPoint(5, 2));
    EXPECT_EQ(info->toolTip().toStdString(), a.status);

    // Drops earlier messages, so that the size check and shown[0] below refer to the click alone.
    dialogs.clear();
    QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    const auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Параметры");
    // The message puts the window caption in quotes and the status, unchanged, on a second line
    // after the conjunction.
    EXPECT_EQ(shown[0].text, "Элемент управления \"Параметры\" заблокирован,\nт.к. "
                             "не осуществлено подключение к прибору");
    EXPECT_EQ(shown[0].icon, Platform::MsgIcon::Information);
    EXPECT_EQ(shown[0].buttons, Platform::MsgButtons::Ok);
    EXPECT_FALSE(shown[0].systemModal);

    a.status.clear();
    UpdateToolWin(&a);
    EXPECT_EQ(Enabled(), kAllEnabled);
    EXPECT_TRUE(info->isHidden());
}

TEST_F(PropWin, AUserEditTurnsEnabledEditsYellowUntilTheControllerConfirms)
{
    ActivateController(&a, true);
    // A silent value leaves no mark and gives the edit the known text 10 for the typing below.
    window->SetValue(kEdit, 10, true);
    EXPECT_FALSE(Yellow(edit));
    EXPECT_FALSE(window->GetChanged("Start"));
    // Disabled before the edit is marked, so the combo can show that the colour is given to
    // enabled controls only.
    window->EnableControl("Mode", false);

    edit->setFocus();
    // Puts the cursor behind the text without selecting it, so the typed 5 is appended and 10
    // becomes 105. With the text selected it would become 5, with the cursor in front 510.
    edit->end(false);
    QTest::keyClicks(edit, "5");
    EXPECT_EQ(window->GetValue(kEdit), 105);
    EXPECT_TRUE(window->GetChanged("Start"));
    EXPECT_FALSE(window->GetChanged("Mode"));
    EXPECT_TRUE(Yellow(edit));
    EXPECT_FALSE(Yellow(combo));   // disabled controls keep their colour
    EXPECT_TRUE(a.senders.empty());   // typing is no validation

    // An update alone does not remove the mark. The controller must also report itself validated,
    // which is why the same call is made twice with different answers.
    a.validated = false;
    UpdateToolWin(&a);
    EXPECT_TRUE(Yellow(edit));
    a.validated = true;
    UpdateToolWin(&a);
    EXPECT_FALSE(Yellow(edit));
    EXPECT_TRUE(window->GetChanged("Start"));   // the window never clears it

    // Enter validates with the edit.
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(a.senders.size(), 1u);
    EXPECT_EQ(a.senders[0], edit);
    EXPECT_TRUE(b.senders.empty());   // only active controllers hear of it
}

namespace {

// Pixels of a widget's picture inside `area` (all of it when empty) that match `wanted`.
int CountPixels(QWidget* widget, const std::function<bool(const QColor&)>& wanted, QRect area = {})
{
    // grab() renders the widget into a pixmap. The area is applied to picture pixels, so it
    // matches widget coordinates at a device pixel ratio of 1.
    const QImage picture = widget->grab().toImage();
    // QRect counts as empty when a side is zero or negative, so an area computed that small also
    // selects the whole picture.
    if (area.isEmpty())
        area = picture.rect();
    int count = 0;
    // QRect::bottom() is top + height - 1, so the inclusive comparison visits exactly height rows:
    // top 2 and height 10 give rows 2 to 11.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += wanted(picture.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// Wide limits allow for blending at edges. The mark (255, 255, 153) passes, while white and light
// greys fail because their blue is as high as their red.
bool Yellowish(const QColor& c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() < 190;
}

} // namespace

// The edited colour fills the edit area of a spin edit, not its arrow buttons.
TEST_F(PropWin, TheEditedColourPaintsOnlyTheEditArea)
{
    ActivateController(&a, true);
    edit->setFocus();
    // Typing marks the edit as changed; a value set silently by code would leave it in its normal
    // colour.
    QTest::keyClicks(edit, "5");
    ASSERT_TRUE(Yellow(edit));
    const QRect buttons = edit->Button()->geometry();
    EXPECT_NE(edit->Button()->palette().color(QPalette::Button), kYellow);
    for (const char* name : {"UpButton", "DownButton", "StepButton"}) {
        SCOPED_TRACE(name);
        auto* arrow = edit->Button()->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(arrow, nullptr);
        // The arrow's rectangle in the coordinates of the edit, without its outermost pixel on
        // each side, so that a neighbour's colour at the border does not count.
        const QRect face(arrow->mapTo(edit, QPoint(1, 1)), arrow->size() - QSize(2, 2));
        EXPECT_EQ(CountPixels(edit, Yellowish, face), 0);
    }
    // The counterpart of the zero counts above: without it the test would pass if nothing were
    // painted at all. The area starts 2 pixels in and ends 2 pixels before the buttons.
    EXPECT_GT(CountPixels(edit, Yellowish, QRect(2, 2, buttons.left() - 4, edit->height() - 4)), 0);
}

// A button's picture has a normal and a disabled look: a locked window shows it greyed.
TEST_F(PropWin, AButtonPictureHasANormalAndADisabledLook)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // A list with one picture, so index 0 in the call below is the only valid one.
    const TImageList images{red};
    QPushButton* save = window->AddButton("Save", "Сохранить", 0, &images);
    // AddButton returns a plain QPushButton pointer; the number of glyphs is known only to the
    // derived class.
    auto* glyphed = dynamic_cast<OrbComp::TOrbBitBtn*>(save);
    ASSERT_NE(glyphed, nullptr);
    EXPECT_EQ(glyphed->GetNumGlyphs(), 2);
    // Pure red passes. A greyed picture has channels of nearly equal strength and fails, so one
    // test tells the two looks apart.
    auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
    ActivateController(&a, true);
    UpdateToolWin(&a);
    ASSERT_TRUE(save->isEnabled());
    // The picture has 16 x 16 = 256 pixels; asking for more than 100 leaves room for scaling and
    // blending at its edges.
    EXPECT_GT(CountPixels(save, isRed), 100);

    a.status = "не осуществлено подключение к прибору";
    UpdateToolWin(&a);
    ASSERT_FALSE(save->isEnabled());
    EXPECT_EQ(CountPixels(save, isRed), 0);
}

// A combo choice counts as final, unlike typing in an edit: it changes, marks and validates in one
// step.
TEST_F(PropWin, AComboChoiceIsValidatedAtOnce)
{
    ActivateController(&a, true);
    // Passed without the silent flag on purpose: a combo set by code still neither validates nor
    // counts as changed.
    window->SetValue(kCombo, 0, false);
    EXPECT_TRUE(a.senders.empty());   // a value set by code is no choice
    EXPECT_FALSE(window->GetChanged("Mode"));

    combo->setFocus();
    // Moves from index 0 to index 1 as a user would.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(window->GetValue("Mode"), 1);
    EXPECT_TRUE(window->GetChanged("Mode"));
    EXPECT_TRUE(Yellow(combo));
    // The mark goes to the enabled edits together, not just to the one that was changed.
    EXPECT_TRUE(Yellow(edit));
    ASSERT_EQ(a.senders.size(), 1u);
    EXPECT_EQ(a.senders[0], combo);
}

// Writes and reads back values for each kind of entry, then checks entries and indices that have
// no value. The blocks build on each other: changes and the state of the check box carry over.
TEST_F(PropWin, ValuesOfEveryKindOfControl)
{
    ActivateController(&a, true);
    int changes = 0;
    window->OnChange = [&](QObject*) { ++changes; };

    window->SetValue(kEdit, 5, true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(window->GetValue(kEdit), 5);
    window->SetValue("Start", 6, false);
    // The same call with the silent flag off: now the edit's handler runs, once for the one new
    // value.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(window->GetValue("Start"), 6);

    struct SCase {
        int index;
        double value;
        // The value read back can differ from the one written, because a box knows three states
        // and a combo whole indices.
        double expected;   // NaN: reads back NaN
    };
    const double nan = std::nan("");
    // A box takes any number other than 0 as checked, so -2 reads back as 1. A combo drops the
    // fraction: 0.9 becomes 0 and 1.7 becomes 1. NaN clears both kinds.
    const SCase cases[] = {
        {kCheck, 1, 1},     {kCheck, 0, 0},     {kCheck, nan, nan},  {kCheck, -2, 1},
        {kTBCheck, 1, 1},   {kTBCheck, nan, nan}, {kTBCheck, 0, 0},
        {kCombo, 1, 1},     {kCombo, 0.9, 0},   {kCombo, nan, nan},  {kCombo, 1.7, 1},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(std::to_string(test.index) + " <- " + std::to_string(test.value));
        window->SetValue(test.index, test.value, true);
        const double got = window->GetValue(test.index);
        // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(test.expected))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(got, test.expected);
    }

    // A check box that takes a new state counts it as a click, unless silent.
    a.senders.clear();
    // The last check box case above wrote -2, which left the box checked; the steps below start
    // from there.
    ASSERT_EQ(window->GetValue(kCheck), 1);
    window->SetValue(kCheck, 0, true);
    EXPECT_TRUE(a.senders.empty());
    window->SetValue(kCheck, 1, false);
    // The second 1 is not a new state, so it causes no second click and the list of senders stays
    // at one.
    window->SetValue(kCheck, 1, false);
    ASSERT_EQ(a.senders.size(), 1u);
    EXPECT_EQ(a.senders[0], check);
    EXPECT_EQ(changes, 1);   // a check box click is no change

    // Outside the list and entries without value.
    EXPECT_EQ(window->GetValue(kCount), 0);
    EXPECT_EQ(window->GetValue(-1), 0);
    EXPECT_EQ(window->GetValue("Nothing"), 0);
    EXPECT_EQ(window->GetValue(kButton), 0);
    EXPECT_EQ(window->GetValue(kItem), 0);
    runAction->setCheckable(true);
    runAction->setChecked(true);
    EXPECT_EQ(window->GetValue(kItem), 1);   // the item follows its action's check mark

    dialogs.clear();
    window->SetValue(kItem, 1, false);   // no control
    EXPECT_EQ(Reports("pControl"), 1);
    // This fails twice: GetControl reports the index, then SetValue reports the missing control.
    // With the report for kItem that makes the three boxes counted at the end.
    window->SetValue(-1, 1, false);
    EXPECT_EQ(Reports("pControl"), 2);
    EXPECT_EQ(Reports("CPropertyToolWindow::GetControl"), 1);
    window->SetValue("Nothing", 1, false);   // names not in the list do nothing
    EXPECT_EQ(dialogs.shown().size(), 3u);
}

// Follows an increment from the spin edit through the window to the controller, then runs each
// indexed function with a bad index.
TEST_F(PropWin, SpinEditPropertiesAndTheirEventsReachTheActiveControllers)
{
    ActivateController(&a, true);
    window->SetIncrement(kEdit, 0.5);
    EXPECT_EQ(window->GetIncrement(kEdit), 0.5);
    // Asking an entry that is no spin edit gives 0.
    EXPECT_EQ(window->GetIncrement(kCombo), 0);
    window->SetPercent(kEdit, true);
    EXPECT_TRUE(window->GetPercent(kEdit));
    window->SetAutoIncrementEnabled(kEdit, true);
    EXPECT_TRUE(window->GetAutoIncrementEnabled(kEdit));
    window->SetAutoIncrement(kEdit, true);
    EXPECT_TRUE(window->GetAutoIncrement(kEdit));

    // Calls the handler directly in place of a user's change. The window finds the entry of the
    // sender and passes on its index and current increment, here 0 and 0.5.
    edit->OnSetIncrement(edit);
    ASSERT_EQ(a.increments.size(), 1u);
    EXPECT_EQ(a.increments[0], std::make_pair(int(kEdit), 0.5));
    EXPECT_TRUE(b.increments.empty());
    // The sender matches no spin edit entry, so nothing is passed on and the count stays at one.
    window->InternalOnSetIncrement(combo);   // not a spin edit of the window
    EXPECT_EQ(a.increments.size(), 1u);

    // Index errors are reported with the function's name and change nothing.
    using Call = std::function<void()>;
    // Each name must occur in the report that its call causes, so renaming a function in the
    // window needs the same change here.
    const std::pair<const char*, Call> calls[] = {
        {"CPropertyToolWindow::SetIncrement", [&] { window->SetIncrement(99, 1); }},
        {"CPropertyToolWindow::GetIncrement", [&] { EXPECT_EQ(window->GetIncrement(99), 0); }},
        {"CPropertyToolWindow::SetAutoIncrement", [&] { window->SetAutoIncrement(99, true); }},
        {"CPropertyToolWindow::GetAutoIncrement",
         [&] { EXPECT_FALSE(window->GetAutoIncrement(99)); }},
        {"CPropertyToolWindow::SetAutoIncrementEnabled",
         [&] { window->SetAutoIncrementEnabled(99, true); }},
        {"CPropertyToolWindow::GetAutoIncrementEnabled",
         [&] { EXPECT_FALSE(window->GetAutoIncrementEnabled(99)); }},
        {"CPropertyToolWindow::SetPercent", [&] { window->SetPercent(99, true); }},
        {"CPropertyToolWindow::GetPercent", [&] { EXPECT_FALSE(window->GetPercent(99)); }},
        {"CPropertyToolWindow::GetControl", [&] { EXPECT_EQ(window->GetControl(99), nullptr); }},
        {"CPropertyToolWindow::GetItem", [&] { EXPECT_EQ(window->GetItem(99), nullptr); }},
        {"CPropertyToolWindow::EnableControl", [&] { window->EnableControl(99, false); }},
        {"CPropertyToolWindow::SetControlPos",
         [&] { window->SetControlPos(-1, 0, 0, lpLeft, false, false); }},
        {"CPropertyToolWindow::GetControlPos",
         [&] { EXPECT_EQ(window->GetControlPos(99), TRect{}); }},
    };
    for (const auto& [function, call] : calls) {
        SCOPED_TRACE(function);
        // Cleared for each call, so exactly one box may name the function and exactly one the
        // reason.
        dialogs.clear();
        call();
        EXPECT_EQ(Reports(function), 1);
        EXPECT_EQ(Reports("Index out of bounds"), 1);
    }
    // GetMenuItem answers null for indices on both sides of the range.
    EXPECT_EQ(window->GetMenuItem(99), nullptr);
    EXPECT_EQ(window->GetMenuItem(-1), nullptr);
    // SetHint differs from the functions in the table: a bad index throws.
    EXPECT_THROW(window->SetHint(99, "x"), std::out_of_range);
    window->SetHint(kEdit, "Шаг");
    // The hint reaches the control and its label alike, so hovering over either shows it.
    EXPECT_EQ(edit->toolTip(), "Шаг");
    EXPECT_EQ(window->Entry(kEdit).label->toolTip(), "Шаг");
    EXPECT_EQ(window->GetControl("Mode"), combo);
    EXPECT_EQ(window->GetControl("Nothing"), nullptr);
    EXPECT_EQ(window->GetItem(kItem), item);
    EXPECT_EQ(window->GetControlIndex("Hold"), int(kTBCheck));
}

// Recomputes the layout from the sizes of the controls and compares it with what Arrange did, so
// it holds for any font or style.
TEST_F(PropWin, ArrangeStacksRowsFivePixelsApart)
{
    // An entry without control in the middle is skipped.
    window->AddEmptyControl();
    // Comes after the entry without control, which shows that the gap neither stops the loop nor
    // leaves an empty row.
    auto* second = window->AddEdit("Stop", 2000, "", "Стоп", "");
    window->Arrange();

    // The lower end of the row before; 0 puts the first control at y = 5.
    int bottom = 0;
    for (unsigned i = 0; i < window->GetControlCount(); ++i) {
        const auto& entry = window->Entry(i);
        if (!entry.control)
            continue;
        SCOPED_TRACE(entry.name.toStdString());
        QWidget* control = entry.control;
        EXPECT_EQ(control->y(), bottom + 5);
        if (entry.label) {
            EXPECT_EQ(entry.label->x(), 0);
            EXPECT_EQ(control->x(), entry.label->width());
            // The label is centred on the height of its control: with control y 5, height 22 and
            // label height 16 it stands at 5 + 6 / 2 = 8.
            EXPECT_EQ(entry.label->y(),
                      control->y() + (control->height() - entry.label->height()) / 2);
            // A row with a label ends 2 pixels below the label, not at the control. In the example
            // above that is 8 + 16 + 2 = 26, so the next control starts at 31.
            bottom = entry.label->y() + entry.label->height() + 2;
        } else {
            EXPECT_EQ(control->x(), 0);
            bottom = control->y() + control->height();
        }
        EXPECT_EQ(window->GetControlPos(int(i)).Bottom, bottom);
    }
    EXPECT_GT(second->y(), combo->y());
    EXPECT_EQ(edit->y(), 5);

    // Resizing the tool window arranges again.
    edit->move(50, 50);
    auto* tool = dynamic_cast<TTBXToolWindow*>(window->GetToolWin());
    ASSERT_NE(tool, nullptr);
    // Calls the resize handler directly; the edit moved away by hand must return to its place in
    // the first row.
    tool->OnResize(tool);
    EXPECT_EQ(edit->y(), 5);
}

// Expected positions are formulas of the actual widget sizes. In the examples below the control is
// 80 x 22 and the label 40 x 16, with W = 300, top = 20 and left = 10.
TEST_F(PropWin, SetControlPosPlacesControlAndLabel)
{
    QWidget* parent = edit->parentWidget();
    // A fixed width makes room for the right-aligned cases, which count from the parent's right
    // edge.
    parent->resize(300, parent->height());
    QLabel* label = window->Entry(kEdit).label;
    const int cw = edit->width(), ch = edit->height(), lw = label->width(), lh = label->height();
    const int w = std::max(cw, lw), W = parent->width();
    struct SCase {
        const char* what;
        int position;
        bool controlRight;
        bool alignRight;
        QPoint control;
        QPoint label;
        TRect bounds;
    };
    const int top = 20, left = 10;
    // When control and label start at the same x, the wider of the two ends the rectangle. With
    // equal widths either choice gives the same edge.
    const int rightEdge = cw > lw ? 0 : 1;   // which width ends the rectangle
    auto right = [&](int cx, int lx) { return rightEdge == 0 ? cx + cw : lx + lw; };
    // Centres the label on the control: 20 + (22 - 16) / 2 = 23.
    const int leftLabelTop = top + (ch - lh) / 2;
    // Bounds are left, top, right, bottom. For "above, right", x is 300 - 80 - 4 = 216, the
    // control's y is 20 + 16 + 2 = 38 and the bounds are {216, 20, 296, 62}. For "left, right" the
    // label is centred in the free space before the control: 10 + (216 - 10 - 40) / 2 = 93.
    const SCase cases[] = {
        {"above", lpAbove, false, false, {left, top + lh + 2}, {left, top},
         {left, top, right(left, left), top + lh + 2 + ch + 2}},
        {"above, right", lpAbove, false, true, {W - w - 4, top + lh + 2}, {W - w - 4, top},
         {W - w - 4, top, right(W - w - 4, W - w - 4), top + lh + 2 + ch + 2}},
        {"below", lpBelow, false, false, {left, top}, {left, top + ch + 2},
         {left, top, right(left, left), top + ch + 2 + lh + 2}},
        {"left", lpLeft, false, false, {left + lw, top}, {left, leftLabelTop},
         {left, leftLabelTop, left + lw + cw, leftLabelTop + lh + 2}},
        {"left, control right", lpLeft, true, false, {W - cw - 4, top}, {left, leftLabelTop},
         {left, leftLabelTop, W - 4, leftLabelTop + lh + 2}},
        {"left, right", lpLeft, false, true, {W - cw - 4, top},
         {left + (W - cw - 4 - left - lw) / 2, leftLabelTop},
         {left + (W - cw - 4 - left - lw) / 2, leftLabelTop, W - 4, leftLabelTop + lh + 2}},
        {"right", lpRight, false, false, {left, top}, {left + cw, top},
         {left, top, left + cw + lw, top + ch + 2}},
        {"right, right", lpRight, false, true, {left, top}, {W - lw - 4, top},
         {left, top, W - 4, top + ch + 2}},
        {"other", 7, false, false, {left, top}, {left + cw, top}, {left, top, 0, 0}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        // The cases run in turn on the same edit, so each also shows that nothing of the position
        // before is left over. Note the order of the arguments: top comes before left.
        window->SetControlPos(kEdit, top, left, test.position, test.controlRight, test.alignRight);
        EXPECT_EQ(window->Entry(kEdit).labelPosition, test.position);
        EXPECT_EQ(edit->pos(), test.control);
        if (test.position != 7) { // the label stays where the case before put it
            EXPECT_EQ(label->pos(), test.label);
        }
        EXPECT_EQ(window->GetControlPos(kEdit), test.bounds);
    }

    // Without label the control goes to (left, top); its bounds are its own.
    window->SetControlPos(kCheck, 40, 3, lpAbove, false, true);
    // Top 40 and left 3 become the point (3, 40). Right alignment has no effect on a control
    // without a label.
    EXPECT_EQ(check->pos(), QPoint(3, 40));
    EXPECT_EQ(window->GetControlPos(kCheck),
              (TRect{3, 40, 3 + check->width(), 40 + check->height()}));
    // An item entry has no control, which gives an empty rectangle and not an error.
    EXPECT_EQ(window->GetControlPos(kItem), TRect{});
}

TEST_F(PropWin, MenuItemsAreBoundOncePerEntryAndValidateWithThemselves)
{
    CPropertyToolWindow empty;
    // The window has no entries yet, so binding at index 0 creates one that holds just the menu
    // item.
    empty.SetMenuItem(0, frame.get(), "Файл\\Открыть", nullptr);
    ASSERT_EQ(empty.GetControlCount(), 1u);
    TTBCustomItem* open = empty.GetMenuItem(0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->Caption(), "Открыть");
    empty.SetMenuItem(0, frame.get(), "Файл\\Другой", nullptr);
    // The second call for the same entry is ignored: the first item stays bound and keeps its
    // caption.
    EXPECT_EQ(empty.GetMenuItem(0), open);
    EXPECT_EQ(empty.GetControlCount(), 1u);

    // The menu item of the edit validates with the item as sender.
    ActivateController(&a, true);
    TTBCustomItem* start = window->GetMenuItem(kEdit);
    ASSERT_NE(start, nullptr);
    start->Action()->trigger();
    ASSERT_EQ(a.senders.size(), 1u);
    // The controller gets the menu item itself as sender, not the edit whose entry it belongs to.
    EXPECT_EQ(a.senders[0], start);

    // A menu item for an action keeps its own caption and follows the action's state.
    QAction action("Действие");
    TTBCustomItem* bound = window->AddMenuItem(frame.get(), "Параметры\\Своё", &action);
    EXPECT_EQ(bound->Caption(), "Своё");
    action.setEnabled(false);
    EXPECT_FALSE(bound->Enabled());
    EXPECT_EQ(window->GetControlCount(), unsigned(kCount));   // not an entry
    // An item from AddMenuItem is not among the window's entries, so the test removes it itself,
    // while the action it follows still exists.
    DestroyMenuItem(bound);
}

// Box and button share one action. Clicking the box, triggering the action and locking the window
// must each keep all three in step.
TEST_F(PropWin, ACheckBoxShowsItsActionAndValidatesWithIt)
{
    // A local of the test, so it is destroyed before the window, which lives until TearDown.
    QAction correction("Коррекция");
    correction.setCheckable(true);
    QCheckBox* box = window->AddCheckBox("Correction", "", &correction, false);
    const unsigned boxIndex = window->GetControlCount() - 1;
    window->SetControlAction(kButton, &correction);
    window->Arrange();
    EXPECT_EQ(box->text(), "Коррекция");
    // An arranged check box takes the full width of the client area, whatever the length of its
    // text.
    EXPECT_EQ(box->width(), dynamic_cast<TTBXToolWindow*>(window->GetToolWin())->ClientAreaWidth());
    EXPECT_EQ(box->height(), 18);
    ActivateController(&a, true);

    std::vector<double> buttonValues;
    // Runs during the validation, the only time ValidatedAction() returns the action; after the
    // click it is null again and the button reads 0.
    a.onValidate = [&](QObject*) {
        buttonValues.push_back(window->GetValue(kButton));
        EXPECT_EQ(window->ValidatedAction(), &correction);
    };
    Click(box);
    EXPECT_TRUE(correction.isChecked());
    EXPECT_EQ(window->GetValue(int(boxIndex)), 1);
    // Two entries show the action, yet one click gives one validation, with the action and not the
    // box as sender.
    ASSERT_EQ(a.senders.size(), 1u);
    EXPECT_EQ(a.senders[0], &correction);
    EXPECT_EQ(buttonValues, std::vector<double>{1});   // the button shows the validated action
    EXPECT_EQ(window->ValidatedAction(), nullptr);
    EXPECT_EQ(window->GetValue(kButton), 0);

    // Executing the action elsewhere reaches the window as well.
    correction.trigger();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(a.senders.size(), 2u);

    // A plain button validates with itself, and its value is 0 then.
    a.onValidate = [&](QObject*) { buttonValues.push_back(window->GetValue(kButton)); };
    Click(button);
    EXPECT_EQ(a.senders.back(), button);
    // No action is being validated here, so the button has nothing to show, even for its own
    // click.
    EXPECT_EQ(buttonValues.back(), 0);

    // The lock disables the action with the box.
    a.status = "идёт измерение";
    UpdateToolWin(&a);
    EXPECT_FALSE(correction.isEnabled());
    EXPECT_FALSE(box->isEnabled());
    a.status.clear();
    UpdateToolWin(&a);
    EXPECT_TRUE(correction.isEnabled());
    EXPECT_TRUE(box->isEnabled());

    // With none active the box is grayed even though its action stays checkable.
    ActivateController(&a, false);
    // The partial state belongs to the box alone: it stands for a missing value, which a checkable
    // action cannot express.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
}

// Covers the difference between showing a value and clicking: silent calls change the check marks
// alone, the last call does all that a user's click does.
TEST_F(PropWin, SilentCheckBoxValuesNeitherValidateNorMarkEdits)
{
    QAction correction("Коррекция");
    correction.setCheckable(true);
    window->AddCheckBox("Correction", "", &correction, false);
    const int boxIndex = int(window->GetControlCount()) - 1;
    ActivateController(&a, true);
    // Leaves out whatever activation may have recorded, so the checks below concern SetValue
    // alone.
    a.senders.clear();

    // The window's own refreshes set values silently: the action only takes the check mark.
    window->SetValue(boxIndex, 1, true);
    EXPECT_TRUE(correction.isChecked());
    window->SetValue(kCheck, 0, true);
    EXPECT_TRUE(a.senders.empty());
    EXPECT_FALSE(Yellow(edit));
    EXPECT_FALSE(window->GetChanged("Correction"));

    // None active: grayed boxes, still no edit marks.
    ActivateController(&a, false);
    // Deactivating and activating again writes values into the boxes too, and must not look like
    // an edit.
    EXPECT_TRUE(std::isnan(window->GetValue(boxIndex)));
    ActivateController(&a, true);
    EXPECT_FALSE(Yellow(edit));
    EXPECT_TRUE(a.senders.empty());

    // Without the silent flag the new state is a click: the action executes.
    window->SetValue(boxIndex, 0, false);
    EXPECT_FALSE(correction.isChecked());
    ASSERT_EQ(a.senders.size(), 1u);
    EXPECT_EQ(a.senders[0], &correction);
    EXPECT_TRUE(Yellow(edit));
}

// With OnValidate set, the handler is called and the active controller hears nothing.
TEST_F(PropWin, ValidateHandlerReplacesTheControllersAndChangeHandlerFollows)
{
    ActivateController(&a, true);
    std::vector<QObject*> validated, changed;
    window->OnValidate = [&](QObject* sender) { validated.push_back(sender); };
    window->OnChange = [&](QObject* sender) { changed.push_back(sender); };
    Click(check);
    EXPECT_EQ(validated, std::vector<QObject*>{check});
    EXPECT_TRUE(a.senders.empty());
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    // Exactly one entry: the click on the check box before it was validated but did not count as a
    // change, while the combo choice did both.
    EXPECT_EQ(changed, std::vector<QObject*>{combo});
    EXPECT_EQ(validated.back(), combo);
}

// Uses a second window, made as a toolbar and without any controller.
TEST_F(PropWin, AToolbarHoldsTheControlsAsItems)
{
    CPropertyToolWindow bar;
    EXPECT_EQ(bar.CreateToolBar(frame.get(), "Sweep", "DockTop", "Развёртка", 1, false), 0);
    auto* toolbar = dynamic_cast<TTBXToolbar*>(bar.GetToolWin());
    ASSERT_NE(toolbar, nullptr);
    // The toolbar's object name is the given name with a suffix, so a look-up by name has to
    // include it.
    EXPECT_EQ(toolbar->objectName(), "Sweep___TB");
    EXPECT_EQ(bar.GetCoolButton(), nullptr);
    TTBXCheckBox* hold = bar.AddTBCheckBox("Hold", "Стоп", true);
    QAction run("Пуск");
    TTBXItem* start = bar.AddItem("Start", "Пуск", &run, 3);
    // AddItem makes the entry; here the item gets its button when it is added to the toolbar's
    // items.
    toolbar->Items()->Add(start);
    EXPECT_EQ(start->ImageIndex(), 3);
    EXPECT_EQ(bar.GetValue(0), 1);
    EXPECT_EQ(hold->parentWidget(), toolbar);
    EXPECT_EQ(toolbar->ButtonOf(start) != nullptr, true);
    int runs = 0;
    QObject::connect(&run, &QAction::triggered, [&] { ++runs; });
    start->Action()->trigger();
    EXPECT_EQ(runs, 1);
    // Sets the lock directly, without a controller to supply the text; it disables controls and
    // items alike.
    bar.SetStatus("нет прибора");
    EXPECT_FALSE(hold->isEnabled());
    EXPECT_FALSE(start->Enabled());

    // A node's action with a picture: its item shows the picture alone.
    QAction stop("Стоп");
    stop.setIcon(PictureIcon(EPicture::Stop));
    TTBXItem* halt = bar.AddItem("Halt", "Стоп", &stop, -1);
    toolbar->Items()->Add(halt);
    // Equal cache keys mean that the item uses the action's icon itself and not a picture redrawn
    // from it.
    EXPECT_EQ(halt->Icon().cacheKey(), stop.icon().cacheKey());
    ASSERT_NE(toolbar->ButtonOf(halt), nullptr);
    EXPECT_EQ(toolbar->ButtonOf(halt)->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // This item has an image index but no picture to show, so its button keeps the text.
    EXPECT_EQ(toolbar->ButtonOf(start)->toolButtonStyle(), Qt::ToolButtonTextOnly);
}

// Checks that the destructor removes what the window put into a frame that lives on.
TEST_F(PropWin, DestructionTakesTheWindowItsControlsAndMenuItemsAway)
{
    // A QPointer turns null when its object is deleted, so it can be asked after the window is
    // gone; a plain pointer could not.
    QPointer<QWidget> tool, control, label;
    {
        CPropertyToolWindow temporary;
        temporary.CreateToolWin(frame.get(), "Temporary", "DockRight", "Временное", 0);
        control = temporary.AddEdit("Level", 1, "LevelLabel", "Уровень", "");
        label = temporary.Entry(0).label.data();
        temporary.SetMenuItem(0, frame.get(), "Окно\\Уровень", nullptr);
        tool = temporary.GetToolWin();
        // Confirms that window and submenu were there, since their absence below would otherwise
        // prove nothing.
        EXPECT_NE(FindWinControl(frame.get(), "Temporary"), nullptr);
        const auto captions = Captions(Root());
        EXPECT_NE(std::find(captions.begin(), captions.end(), "Окно"), captions.end());
    }
    EXPECT_TRUE(tool.isNull());
    EXPECT_TRUE(control.isNull());
    EXPECT_TRUE(label.isNull());
    const auto captions = Captions(Root());
    // The submenu made for the one item has gone as well, not just the item in it.
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Окно"), captions.end());
}

// A window of a node, with state of its own, handed back by the switcher for destruction.
class CNodeWindow : public CPropertyToolWindow {
public:
    // Keeps a reference to the flag, which must therefore outlive the window.
    explicit CNodeWindow(bool& destroyed) : m_destroyed(destroyed) {}
    ~CNodeWindow() override { m_destroyed = true; }

private:
    bool& m_destroyed;
    // 64 characters exceed the in-object buffer of the common standard libraries, so the string
    // holds a heap block that would leak if the derived part were not destroyed.
    std::string m_caption = std::string(64, 'x');
};

// Unregistering the last controller passes ownership of the window to the caller, who deletes it
// through the base class pointer.
TEST_F(PropWin, ADerivedWindowIsDestroyedThroughTheSwitchersPointer)
{
    bool destroyed = false;
    CController node("Узел");
    RegisterController(&node, new CNodeWindow(destroyed));
    CPropertyToolWindow* last = UnRegisterController(&node);
    ASSERT_NE(last, nullptr);
    delete last;
    EXPECT_TRUE(destroyed);
}

// ---------------------------------------------------------------- made in a shown main window

// Where a window made after the main window shows stands.
enum class EPlace { SideDock, PanelDock, Floating };

// The result becomes part of the test's name, where GoogleTest accepts letters, digits and
// underscores, and must differ for each value.
std::string PlaceName(const ::testing::TestParamInfo<EPlace>& info)
{
    switch (info.param) {
    case EPlace::SideDock:
        return "SideDock";
    case EPlace::PanelDock:
        return "PanelDock";
    default:
        return "Floating";
    }
}

class LateWindow : public GuiFixture, public ::testing::WithParamInterface<EPlace> {};

// Qt leaves a child hidden when it is created in a parent that is already visible, until someone
// shows it. The window has to do that itself here, in each of the three places.
TEST_P(LateWindow, ControlsAddedAfterTheMainWindowShowsAreShownAndDrawn)
{
    ShowFrame();
    const char* dock = "DockLeft";
    if (GetParam() == EPlace::PanelDock) {
        // A page of the panel area: a dock in a roll panel's body.
        auto* panel = new OrbComp::TOrbRollPanel(frame->MainPanel());
        panel->SetCaption("Развёртка");
        auto* pageDock = new TTBXDock(frame.get(), TTBDockPosition::dpTop);
        // CreateToolWin is given the dock's name, so this must be the text assigned to dock below.
        pageDock->setObjectName(QStringLiteral("PageDock"));
        panel->Body()->layout()->addWidget(pageDock);
        pageDock->show();
        panel->setGeometry(0, 0, 300, 400);
        panel->show();
        // Lets the layouts settle, so that the dock has its place and size before the window is
        // made in it.
        QApplication::processEvents();
        dock = "PageDock";
    }
    CPropertyToolWindow window;
    window.CreateToolWin(frame.get(), "Late", dock, "Параметры", 0);
    auto* tool = dynamic_cast<TTBXToolWindow*>(window.GetToolWin());
    ASSERT_NE(tool, nullptr);
    if (GetParam() == EPlace::Floating) {
        // Floating is permitted first, then positioned and switched on.
        tool->SetDockMode(TTBDockMode::dmCanFloat);
        tool->SetFloatingPosition(frame->mapToGlobal(QPoint(300, 100)));
        tool->SetFloating(true);
    }
    window.AddEdit("Start", 1000, "StartLabel", "Старт", "Начальная частота");
    window.AddCheckBox("Auto", "Автомат", nullptr, true);
    window.AddComboBox("Mode", "Линейный", "ModeLabel", "Режим", "Вид шкалы");
    window.AddButton("Apply", "Применить", -1, nullptr);
    window.AddTBCheckBox("Hold", "Стоп", false);
    // A control its node hides stays hidden, as in a window made before the main window shows.
    window.AddButton("Hidden", "Скрытая", -1, nullptr)->hide();
    // Gives the rows enough height, so that no control is cut off in the picture taken below.
    tool->SetClientAreaHeight(200);
    window.Arrange();
    QApplication::processEvents();
    ASSERT_TRUE(tool->isVisible());
    EXPECT_EQ(tool->Floating(), GetParam() == EPlace::Floating);

    QWidget* client = tool->Client();
    const QImage picture = client->grab().toImage();
    // DrawnIn gets this colour as the one that means nothing was painted.
    const QRgb background = client->palette().color(QPalette::Window).rgb();
    std::vector<QWidget*> shown;
    // Stops one short of the end, which leaves out the entry named Hidden that was added last.
    for (unsigned i = 0; i + 1 < window.GetControlCount(); ++i) {
        shown.push_back(window.Entry(i).control);
        if (window.Entry(i).label)
            shown.push_back(window.Entry(i).label);
    }
    // Five controls and two labels, those of the edit and the combo.
    ASSERT_EQ(shown.size(), 7u);
    for (QWidget* control : shown) {
        const std::string name = control->objectName().toStdString();
        EXPECT_TRUE(control->isVisible()) << name;
        // Being visible is not enough: the control must also have left pixels in the picture at
        // its own place.
        EXPECT_TRUE(DrawnIn(picture, control->geometry(), background)) << name;
    }
    QWidget* hidden = window.GetControl(QStringLiteral("Hidden"));
    EXPECT_FALSE(hidden->isVisible());
    // Arrange may give the hidden button a place, but that place has to stay plain background.
    EXPECT_FALSE(DrawnIn(picture, hidden->geometry(), background));
    // The information button shows only with a status.
    EXPECT_FALSE(window.GetCoolButton()->isVisible());
    window.SetStatus("нет связи");
    EXPECT_TRUE(window.GetCoolButton()->isVisible());
}

// Runs the test once for each place, with the name from PlaceName at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(PropWin, LateWindow,
                         ::testing::Values(EPlace::SideDock, EPlace::PanelDock, EPlace::Floating),
                         PlaceName);

} // namespace
