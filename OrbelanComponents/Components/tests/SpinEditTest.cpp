/*
 * Drives a numeric edit that shows units, steps, clamps and validates, as a user or calling code
 * would, and compares its text, its value and the events it fires. The fixture shows one edit in a
 * window; tests set properties, send synthetic key, wheel, focus and menu events, then read the
 * counters that the handlers fill. Number format and beep handler live outside the edit, so they
 * are installed before each fixture test and put back after it. Table tests reuse one edit for
 * their rows, so a row sets again what an earlier one changed. Plain value formatting is checked
 * without a widget.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrbelanComponents/KeyForm.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Platform/Beep.h"
#include "Platform/Numbers.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/NaN.h"

using namespace OrbComp;

namespace {

using TestSupport::kNaN;

// One spin edit in a shown window; the Russian separators; beeps and events counted.
class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        // The expected texts are written with a decimal comma, so the format is fixed here rather
        // than left to the machine's locale.
        Platform::SetNumberFormat({",", " "});
        Platform::SetBeepHandler([this] { ++beeps; });
        window = std::make_unique<QWidget>();
        window->resize(320, 200);
        // The window owns the edit as its child; the raw pointer is never deleted and dies with
        // window.reset().
        edit = new TOrbSpinEdit(window.get());
        edit->setObjectName(QStringLiteral("Edit"));
        edit->setGeometry(10, 10, 160, 24);
        // The value is read back from the edit inside the handler, so an entry in validated also
        // proves that the edit already held the new value when the event fired.
        edit->OnValidate = [this](QObject* sender) {
            validated.push_back(edit->GetValue());
            validateSenders.push_back(sender);
        };
        edit->OnChange = [this](QObject*) { ++changes; };
        window->show();
        // Qt gives the keyboard focus only within the active window; without this, setFocus()
        // could leave hasFocus() false and the key and focus tests would fail.
        QApplication::setActiveWindow(window.get());
        edit->setFocus();
    }
    // The shared key form goes first, while the edit still exists, then the window with the edit.
    // The beep handler holds this fixture's pointer, so it must be replaced before the fixture is
    // destroyed.
    void TearDown() override
    {
        TKeyForm::DestroyShared();
        window.reset();
        Platform::SetBeepHandler({});
        Platform::ResetNumberFormat();
    }
    void Units(const std::string& units)
    {
        edit->SetEnableUnits(true);
        edit->SetUnits(units);
    }
    std::string Text() const { return edit->text().toStdString(); }
    // The delta is Qt's angle delta, where 120 is one notch of an ordinary wheel: 240 means two
    // notches up, -120 one notch down. sendEvent delivers it at once, so results can be checked on
    // the next line.
    void Wheel(int delta)
    {
        QWheelEvent e(QPointF(5, 5), edit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &e);
    }

    std::unique_ptr<QWidget> window;
    TOrbSpinEdit* edit = nullptr;
    std::vector<double> validated;
    std::vector<QObject*> validateSenders;
    int changes = 0;
    int beeps = 0;
};

} // namespace

// Without a fixed power the sub-multiplier is chosen so that the number stays readable: 1500
// becomes 1,5 with kilo, while 999.5 keeps the bare unit. With a fixed power the value is divided
// by it even if little is left: 1500 at power 6 is 1500 / 10^6 = 0,0015.
TEST(ValueToString, EngineeringForm)
{
    QtTestApp();
    Platform::SetNumberFormat({",", " "});
    // The power column matters for the rows with fixed set; the others pass 0.
    struct Case { double value; const char* units; int power; bool fixed; const char* expected; };
    const Case cases[] = {
        {1500, "Гц", 0, false, "1,5 кГц"},
        {0.000002, "Гц", 0, false, "2 мкГц"},
        {1e16, "Гц", 0, false, "999 ТГц"},          // clamped to 999 * 10^12
        {1e-15, "Гц", 0, false, "1 пГц"},           // raised to 10^-12
        {0, "Гц", 0, false, "0 Гц"},
        {-1500, "Гц", 0, false, "-1,5 кГц"},
        {999.5, "В", 0, false, "999,5 В"},
        {2000.5, "дБм", 0, false, "2000,5 дБм"},    // decibels are never rescaled
        {12.5e6, "Гц", 6, true, "12,5 МГц"},
        {1500, "Гц", 6, true, "0,0015 МГц"},
        {7, "Гц", 15, true, "0 Гц"},                // a power without sub-multiplier
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueToString(c.value, c.units, -12, c.power, c.fixed), c.expected) << c.value;
    // Above 1000 the number is written with "," whatever the separator in effect.
    Platform::SetNumberFormat({".", ""});
    EXPECT_EQ(ValueToString(2000.5, "дБм", -12, 0, false), "2000,5 дБм");
    // Here the number written is 1.5, after scaling, so it is below 1000 and the separator in
    // effect applies.
    EXPECT_EQ(ValueToString(1500, "Гц", -12, 0, false), "1.5 кГц");
    // This test has no fixture, so it must put the format back itself or the "." would leak into
    // later tests.
    Platform::ResetNumberFormat();
}

TEST_F(SpinEditTest, ShowsAndReadsValues)
{
    // A new edit shows zero, not an empty text.
    EXPECT_EQ(Text(), "0");
    edit->SetValue(12.5);
    EXPECT_EQ(Text(), "12,5");
    EXPECT_EQ(edit->GetValue(), 12.5);
    // NaN stands for "no number" in both directions: setting it empties the text, and a text that
    // is no number reads back as NaN. The check uses isnan because NaN compares unequal even to
    // itself.
    edit->SetValue(kNaN);
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(std::isnan(edit->GetValue()));
    edit->setText(QStringLiteral("abc"));
    EXPECT_TRUE(std::isnan(edit->GetValue()));

    Units("Гц");
    edit->SetValue(1500);
    EXPECT_EQ(Text(), "1,5 кГц");
    EXPECT_EQ(edit->GetValue(), 1500);
    EXPECT_EQ(edit->selectedText().toStdString(), "1,5");   // the digits are selected

    // Fixing the sub-multiplier rewrites the text at once and keeps the value: 1500 is shown as
    // 1500 / 10^6.
    edit->SetUseFSM(true);
    edit->SetFSM(6);
    EXPECT_EQ(Text(), "0,0015 МГц");
    // With power 6 fixed, "2" reads as 2 * 10^6.
    edit->setText(QStringLiteral("2"));   // a bare number is taken in the fixed sub-multiplier
    EXPECT_EQ(edit->GetValue(), 2e6);
}

// OnChange reports a new value, not a new look. Units and sub-multiplier rewrite "1500" to "1,5
// кГц" here, yet the count stays at 1.
TEST_F(SpinEditTest, PresentationSettersFireNoChangeEvent)
{
    edit->SetValue(1500);
    EXPECT_EQ(changes, 1);
    Units("Гц");
    edit->SetUseFSM(true);
    edit->SetFSM(3);
    EXPECT_EQ(Text(), "1,5 кГц");
    EXPECT_EQ(changes, 1);
    edit->SetValue(2000);
    EXPECT_EQ(changes, 2);
    edit->SetValue(2000);   // the same text is not written again
    EXPECT_EQ(changes, 2);
}

// The typed text is put in with setText and judged when the focus leaves. Clamping needs two
// different limits and an empty values list; otherwise 150 stays although the maximum is 100 or 5.
TEST_F(SpinEditTest, ClampingOnExit)
{
    struct Case { double min, max; std::string values; const char* typed; const char* shown; };
    const Case cases[] = {
        {0, 100, "", "150", "100"},
        {0, 100, "", "-5", "0"},
        {0, 100, "", "50", "50"},
        {5, 5, "", "150", "150"},              // equal limits: no clamping
        {0, 100, "10 20", "150", "150"},       // a values list: no clamping
        {0, 100, "", "abc", ""},               // not a number: cleared
    };
    for (const Case& c : cases) {
        edit->SetMinValue(c.min);
        edit->SetMaxValue(c.max);
        // The list is set in every row, the empty one included, because a list left from an
        // earlier row would switch clamping off.
        edit->SetValuesList(c.values);
        edit->setText(QString::fromUtf8(c.typed));
        int exits = 0;
        edit->OnExit = [&exits](QObject*) { ++exits; };
        // The event is sent to the edit directly, so the real focus does not move and the next row
        // can send another one without focusing the edit again.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        EXPECT_EQ(Text(), c.shown) << c.typed;
        EXPECT_EQ(exits, 1);
    }
}

TEST_F(SpinEditTest, ReversedLimitsClampBelowTheMinimumFirst)
{
    // Limits set in the wrong order (or one at a time) are no crash: a value below MinValue
    // becomes MinValue, else one above MaxValue becomes MaxValue.
    edit->SetMinValue(100);
    edit->SetMaxValue(0);
    // SetValue clamps at once, without waiting for an exit. 50 is below 100 and becomes 100; the
    // result is not tested again against the maximum of 0.
    edit->SetValue(50);
    EXPECT_EQ(Text(), "100");
    // 150 passes the minimum test, then exceeds 0 and becomes 0, although that lies below
    // MinValue.
    edit->SetValue(150);
    EXPECT_EQ(Text(), "0");
}

// One table covers the three ways to step: by adding the increment, by multiplying in percent mode
// and by walking a values list. Each is reached through keys, wheel or arrow buttons, and each
// must end in exactly one validation.
TEST_F(SpinEditTest, Stepping)
{
    enum Action { Up, Down, Wheel2, WheelDown1, UpButton, DownButton };
    struct Case {
        const char* name;
        const char* units;
        bool percent;
        double increment;
        const char* values;
        double start;
        Action action;
        double expected;
    };
    // A notch adds one increment: 5 + 2 * 0.5 = 6. In percent mode the increment is a factor: 5 *
    // 10 = 50 up, 5 / 10 = 0.5 down. Two notches multiply twice with units, 5 * 10 * 10 = 500, but
    // without units they end at 50. A list is walked in its own order, so Up in "50 20 10" goes
    // from 20 to 10. From outside the list a step lands on the end entry: 5 Down gives 10, 60 Up
    // gives 50.
    const Case cases[] = {
        {"increment up", "", false, 1, "", 5, Up, 6},
        {"increment down", "", false, 1, "", 5, Down, 4},
        {"wheel two notches", "", false, 0.5, "", 5, Wheel2, 6},
        {"wheel down", "", false, 0.5, "", 5, WheelDown1, 4.5},
        {"up arrow button", "", false, 2, "", 5, UpButton, 7},
        {"down arrow button", "", false, 2, "", 5, DownButton, 3},
        {"percent up", "Гц", true, 10, "", 5, Up, 50},
        {"percent down", "Гц", true, 10, "", 5, Down, 0.5},
        {"percent wheel with units", "Гц", true, 10, "", 5, Wheel2, 500},
        {"percent wheel without units", "", true, 10, "", 5, Wheel2, 50},
        {"list up from an entry", "", false, 1, "10 20 50", 20, Up, 50},
        {"list up between entries", "", false, 1, "10 20 50", 15, Up, 20},
        {"list down between entries", "", false, 1, "10 20 50", 15, Down, 10},
        {"list up from the last", "", false, 1, "10 20 50", 50, Up, 50},
        {"list down from the last", "", false, 1, "10 20 50", 50, Down, 20},
        {"list down below the first", "", false, 1, "10 20 50", 5, Down, 10},
        {"list up above the last", "", false, 1, "10 20 50", 60, Up, 50},
        {"list wheel two entries", "", false, 1, "10 20 50 100", 10, Wheel2, 50},
        {"descending list up", "", false, 1, "50 20 10", 20, Up, 10},
        {"descending list down", "", false, 1, "50 20 10", 20, Down, 50},
        {"list with units", "Гц", false, 1, "1000 2000 5000", 2000, Up, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Units are switched on only if the row names some, as the first character of an empty
        // string is 0.
        edit->SetEnableUnits(*c.units != 0);
        edit->SetUnits(c.units);
        edit->SetPercent(c.percent);
        edit->SetIncrement(c.increment);
        edit->SetValuesList(c.values);
        edit->SetValue(c.start);
        // Cleared after the setters, so the count below belongs to the step alone.
        validated.clear();
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
        switch (c.action) {
        case Up: SendKey(edit, Qt::Key_Up); break;
        case Down: SendKey(edit, Qt::Key_Down); break;
        case Wheel2: Wheel(240); break;
        case WheelDown1: Wheel(-120); break;
        // The arrow buttons are found by object name, so renaming them in the edit breaks this
        // lookup.
        case UpButton: edit->findChild<QToolButton*>(QStringLiteral("UpButton"))->click(); break;
        case DownButton: edit->findChild<QToolButton*>(QStringLiteral("DownButton"))->click(); break;
        }
        EXPECT_DOUBLE_EQ(edit->GetValue(), c.expected);
        // A wheel turn of two notches is still one validation. The assertion stops the test before
        // validated[0] is read from an empty vector.
        ASSERT_EQ(validated.size(), 1u);
        EXPECT_DOUBLE_EQ(validated[0], c.expected);
    }
}

// Zero times any factor stays zero, so a percent step needs another value to get away from it.
TEST_F(SpinEditTest, PercentStepLeavesZeroForTheRememberedValue)
{
    Units("Гц");
    edit->SetPercent(true);
    edit->SetIncrement(10);
    edit->SetValue(5);
    edit->Step(1);
    EXPECT_EQ(edit->GetValue(), 50);
    // The step from zero gives 5, the value set before the first step, and not 50, which the edit
    // held just before it was zeroed.
    edit->SetValue(0);
    edit->Step(1);
    EXPECT_EQ(edit->GetValue(), 5);
}

// The blocks build on each other: beeps is never reset, and the 3 set while read-only is still the
// value checked in the last block.
TEST_F(SpinEditTest, SteppingSpecialCases)
{
    edit->setText(QStringLiteral("abc"));
    edit->Step(1);   // from not-a-number: 0
    EXPECT_EQ(Text(), "0");
    ASSERT_EQ(validated.size(), 1u);

    // A step of zero beeps and does not validate, so the size stays at 1.
    edit->Step(0);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(validated.size(), 1u);

    // Read-only refuses the user's step with a beep, but SetValue from code still writes the 3.
    edit->SetReadOnly(true);
    edit->SetValue(3);
    edit->Step(1);
    EXPECT_EQ(edit->GetValue(), 3);
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(edit->Button()->isEnabled());

    edit->SetReadOnly(false);
    edit->SetBlockStep(true);   // keys and wheel no longer step, the arrows are hidden
    SendKey(edit, Qt::Key_Up);
    Wheel(120);
    EXPECT_EQ(edit->GetValue(), 3);
    EXPECT_TRUE(edit->Button()->isHidden());
}

// Enter reads the typed text, rewrites it with the fitting sub-multiplier and validates. The
// handler gets the value in the base unit, 2500, not the 2,5 on display.
TEST_F(SpinEditTest, EnterValidatesTheTypedText)
{
    Units("Гц");
    edit->setText(QStringLiteral("2500"));
    SendKey(edit, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(Text(), "2,5 кГц");
    ASSERT_EQ(validated.size(), 1u);
    EXPECT_EQ(validated[0], 2500);
    EXPECT_EQ(validateSenders[0], edit);
}

TEST_F(SpinEditTest, SubMultiplierLetterOnEitherLayout)
{
    // The kilo key on the Cyrillic and on the Latin layout, and the letter of each layout
    // typed on the other.
    const char* letters[] = {"к", "r", "k", "л"};
    // On the Russian layout к shares a key with r, and л shares one with k. Hence r and л also
    // mean kilo: they are what the user gets after pressing the right key on the wrong layout.
    for (const char* letter : letters) {
        SCOPED_TRACE(letter);
        Units("Гц");
        edit->setText(QStringLiteral("12"));
        edit->setCursorPosition(2);
        validated.clear();
        // The key code is Key_R for all four letters and only the text differs, so the text is
        // what selects the sub-multiplier.
        SendKey(edit, Qt::Key_R, QString::fromUtf8(letter));
        EXPECT_EQ(Text(), "12 кГц");
        ASSERT_EQ(validated.size(), 1u);
        EXPECT_EQ(validated[0], 12000);
        // The same letter again changes nothing.
        SendKey(edit, Qt::Key_R, QString::fromUtf8(letter));
        EXPECT_EQ(Text(), "12 кГц");
        EXPECT_EQ(validated.size(), 1u);
        SendKey(edit, Qt::Key_Home);   // any other key forgets the letter
    }
    // Mega after the kilo letter rescales: 12 МГц.
    edit->setText(QStringLiteral("12 кГц"));
    // V shares its key with the Russian М, so it means mega here. The number stays and only the
    // sub-multiplier is replaced, taking the value from 12 * 10^3 to 12 * 10^6.
    SendKey(edit, Qt::Key_V, QStringLiteral("V"));
    EXPECT_EQ(Text(), "12 МГц");
    EXPECT_EQ(edit->GetValue(), 12e6);
}

TEST_F(SpinEditTest, CharactersOtherThanNumbersAreDropped)
{
    edit->setText(QString());
    // Key_unknown leaves the text as the only thing to judge by. Digits and the comma pass; "a"
    // and the space are dropped with one beep each, which makes the two beeps below.
    for (const char* t : {"1", "a", "2", ",", "5", " "})
        SendKey(edit, Qt::Key_unknown, QString::fromUtf8(t));
    EXPECT_EQ(Text(), "12,5");
    EXPECT_EQ(beeps, 2);
    // Without units a sub-multiplier letter is just an invalid character.
    SendKey(edit, Qt::Key_K, QStringLiteral("k"));
    EXPECT_EQ(Text(), "12,5");
    // An accepted sub-multiplier letter would have validated, so the empty list shows that k was
    // not taken as one.
    EXPECT_TRUE(validated.empty());
}

// The suffix is removed as a whole, never letter by letter. In "12 кГц" the number ends at caret
// 2: Backspace from 4 or 6, or Delete at 2, would touch the suffix and leaves "12", while
// Backspace at 2 or Delete at 1 removes just the digit 2.
TEST_F(SpinEditTest, BackspaceAndDeleteInTheUnitSuffix)
{
    struct Case { const char* text; int caret; int key; const char* expected; int beeps; };
    const Case cases[] = {
        {"12 кГц", 6, Qt::Key_Backspace, "12", 1},       // whole suffix; the character swallowed
        {"12 кГц", 4, Qt::Key_Backspace, "12", 1},
        {"12 кГц", 2, Qt::Key_Backspace, "1 кГц", 0},    // in the number: an ordinary backspace
        {"12 кГц", 2, Qt::Key_Delete, "12", 0},          // at the number's end
        {"12 кГц", 1, Qt::Key_Delete, "1 кГц", 0},
    };
    Units("Гц");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.caret));
        edit->setText(QString::fromUtf8(c.text));
        // This must follow setText, which moves the cursor to the end.
        edit->setCursorPosition(c.caret);
        beeps = 0;
        SendKey(edit, c.key, c.key == Qt::Key_Backspace ? QStringLiteral("\b") : QString());
        EXPECT_EQ(Text(), c.expected);
        EXPECT_EQ(beeps, c.beeps);
    }
    // The next backspace is an ordinary one again.
    edit->setText(QStringLiteral("12"));
    // Swallowing the character must last for one key only; if it stuck after the rows above, this
    // Backspace would leave "12".
    edit->setCursorPosition(2);
    SendKey(edit, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(Text(), "1");
}

// A paste is all or nothing: one invalid character drops the whole clipboard text, so "2a" does
// not even insert its 2. An accepted paste counts as finished input and is validated.
TEST_F(SpinEditTest, PasteOnlyOfValidCharacters)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    edit->setText(QStringLiteral("1"));
    edit->setCursorPosition(1);
    clipboard->setText(QStringLiteral("2a"));
    // The key carries no text, so the shortcut has to be recognised from the key and its modifier.
    SendKey(edit, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(Text(), "1");
    EXPECT_TRUE(validated.empty());
    EXPECT_EQ(beeps, 0);   // dropped silently

    // Inserted at the caret behind "1", this gives "12,5".
    clipboard->setText(QStringLiteral("2,5"));
    SendKey(edit, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(Text(), "12,5");
    ASSERT_EQ(validated.size(), 1u);
    EXPECT_EQ(validated[0], 12.5);

    edit->selectAll();   // cutting is ignored
    SendKey(edit, Qt::Key_X, QString(), Qt::ControlModifier);
    EXPECT_EQ(Text(), "12,5");

    edit->SetReadOnly(true);
    SendKey(edit, Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(Text(), "12,5");
}

namespace {

// The context menu a right click opens on the edit, and its entry whose text starts so.
QMenu* OpenContextMenu(QLineEdit* edit)
{
    // The menu is picked up as the application's active popup. The result is null if none opened,
    // which is why callers assert before using it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// `text` is Qt's source text of the entry; the menu shows it in the language of Qt's texts.
QAction* Entry(QMenu* menu, const char* text)
{
    // The lookup uses the translation context of QLineEdit, so the entry is found whatever
    // language the menu is shown in.
    const QString shown = QCoreApplication::translate("QLineEdit", text);
    // Only the start is compared, since Qt may append the shortcut to an entry's text.
    for (QAction* action : menu->actions())
        if (action->text().startsWith(shown))
            return action;
    return nullptr;
}

} // namespace

// The context menu's entries go through the edit's rules, as the keys do.
TEST_F(SpinEditTest, ContextMenuPastesAndCutsByTheEditsRules)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct Case {
        const char* clipboard;
        const char* entry;
        const char* text;
        int validations;
    };
    const Case cases[] = {
        {"abc", "&Paste", "1", 0}, // not a number: dropped
        {"2a", "&Paste", "1", 0},
        {"2,5", "&Paste", "2,5", 1}, // replaces the selection and is validated
        {"9", "Cu&t", "1", 0},       // cutting is ignored
        {"9", "&Copy", "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.clipboard);
        // The whole "1" is selected, so an accepted paste replaces it and leaves "2,5" instead of
        // "12,5".
        edit->setText(QStringLiteral("1"));
        edit->selectAll();
        validated.clear();
        clipboard->setText(QString::fromUtf8(c.clipboard));
        QMenu* menu = OpenContextMenu(edit);
        ASSERT_NE(menu, nullptr);
        QAction* action = Entry(menu, c.entry);
        ASSERT_NE(action, nullptr);
        action->trigger();
        // The menu must be gone before the next row, which again takes the active popup for its
        // own.
        menu->close();
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(static_cast<int>(validated.size()), c.validations);
    }
    // This relies on the Copy row being last: it replaced the "9" in the clipboard with the
    // selected "1".
    EXPECT_EQ(clipboard->text().toStdString(), "1"); // the copy
    QMenu* menu = OpenContextMenu(edit);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Entry(menu, "Cu&t")->isEnabled());
    menu->close();
}

// A value set while another control has the focus keeps its digits selected (the keypad
// edits them) but shows no selection; the focused edit shows it.
TEST_F(SpinEditTest, SelectionShowsOnlyInTheFocusedEdit)
{
    auto* other = new QLineEdit(window.get());
    other->setGeometry(10, 50, 160, 24);
    other->show();
    other->setFocus();
    ASSERT_FALSE(edit->hasFocus());
    Units("Гц");
    edit->SetValue(1500);
    EXPECT_EQ(edit->selectedText().toStdString(), "1,5");
    const QColor highlight = window->palette().color(QPalette::Active, QPalette::Highlight);
    // Renders the edit afresh and counts the pixels of exactly the highlight colour. The button
    // block at the right is left out, so that only the text area is judged.
    auto highlighted = [this, &highlight] {
        const QImage picture = edit->grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width() - edit->Button()->width(); ++x)
                count += picture.pixelColor(x, y) == highlight ? 1 : 0;
        return count;
    };
    EXPECT_EQ(highlighted(), 0);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    edit->SelectDigits();
    // A count above 20 asks for a real patch of highlight rather than a few stray pixels.
    EXPECT_GT(highlighted(), 20);
    other->setFocus();
    edit->SetValue(2500); // a node's refresh
    EXPECT_EQ(edit->selectedText().toStdString(), "2,5");
    EXPECT_EQ(highlighted(), 0);
    // A palette set from outside (the edited colour) keeps it so.
    QPalette yellow = edit->palette();
    yellow.setColor(QPalette::Base, Qt::yellow);
    edit->setPalette(yellow);
    EXPECT_EQ(highlighted(), 0);
    // An empty palette returns the edit to the inherited colours, and this must not bring the
    // hidden highlight back.
    edit->setPalette(QPalette());
    EXPECT_EQ(highlighted(), 0);
}

// Entering the edit selects just the digits, except in percent mode with step changes disallowed,
// where the whole text is selected.
TEST_F(SpinEditTest, FocusSelectsDigitsOrAll)
{
    struct Case { bool units; bool percent; bool allowStep; const char* selected; };
    const Case cases[] = {
        {false, false, true, "1500"},
        {true, false, true, "1,5"},
        {true, true, false, "1,5 кГц"},   // a factor is edited as a whole
        {true, true, true, "1,5"},
    };
    for (const Case& c : cases) {
        edit->SetEnableUnits(c.units);
        // The unit is set in the first row too, yet its text is a plain 1500: the enabling flag
        // decides, not the unit's name.
        edit->SetUnits("Гц");
        edit->SetPercent(c.percent);
        edit->SetAllowStepChange(c.allowStep);
        edit->SetValue(1500);
        // SetValue selects the digits by itself, so the selection is dropped to make sure that the
        // focus event restores it.
        edit->deselect();
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &in);
        EXPECT_EQ(edit->selectedText().toStdString(), c.selected);
    }
}

TEST_F(SpinEditTest, ButtonBlockFollowsTheSettings)
{
    auto* step = edit->findChild<QToolButton*>(QStringLiteral("StepButton"));
    ASSERT_NE(step, nullptr);
    EXPECT_FALSE(step->isHidden());
    EXPECT_EQ(edit->Button()->width(), 32);
    EXPECT_EQ(edit->Button()->geometry().right() < edit->width(), true);
    edit->SetEditorEnabled(false);
    EXPECT_TRUE(step->isHidden());
    EXPECT_GE(edit->height(), edit->GetMinHeight());
    // The minimum is enforced on a later resize as well, not only when the settings change.
    edit->resize(160, 5);   // too low: raised to the minimum height
    EXPECT_EQ(edit->height(), edit->GetMinHeight());
}

// Hiding the button block gives its room back to the text, before the edit is first shown
// (a toolbar's edit without step buttons) or after; showing it takes the room again.
TEST_F(SpinEditTest, TheTextTakesTheRoomOfAHiddenButtonBlock)
{
    // The text's right margin follows the visibility of the button block: its full width while
    // shown, 0 while hidden.
    EXPECT_EQ(edit->textMargins().right(), edit->Button()->width());
    edit->Button()->hide();
    EXPECT_EQ(edit->textMargins().right(), 0);
    edit->Button()->show();
    EXPECT_EQ(edit->textMargins().right(), edit->Button()->width());

    // This edit has no parent and its block is hidden before the first show, so the margin must
    // not depend on a show having happened.
    auto* fresh = new TOrbSpinEdit;
    fresh->SetValue(5);
    fresh->setFixedWidth(40);
    fresh->Button()->hide();
    // The window takes ownership here, so TearDown frees this edit too. Changing the parent also
    // hides a widget, hence the show() below.
    fresh->setParent(window.get());
    fresh->move(10, 50);
    fresh->show();
    // Pending events run first, so a late layout step that took the room back would be noticed.
    QApplication::processEvents();
    EXPECT_EQ(fresh->textMargins().right(), 0);
}

// The list text uses "." although the fixture's number format has a comma, so it does not depend
// on the separators in effect.
TEST_F(SpinEditTest, ValuesListTextRoundTrips)
{
    // Reading stops at "x", so the 7 behind it is lost. Repeated spaces count as one gap, and 1e3
    // is written back as 1000.
    edit->SetValuesList("10 20.5  1e3 x 7");   // read up to the first non-number
    EXPECT_EQ(edit->ValuesListEntries(), (std::vector<double>{10, 20.5, 1000}));
    EXPECT_EQ(edit->GetValuesList(), "10 20.5 1000");
    // Entries are written with six significant digits, so 0.1234567 comes back rounded.
    edit->SetValuesList("0.1234567");
    EXPECT_EQ(edit->GetValuesList(), "0.123457");
}
