// Views of the visual components: the spin edit with units and the keypad.

#include <QApplication>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "OrbelanComponents/KeyForm.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "Views.h"

using OrbComp::TKeyForm;
using OrbComp::TOrbSpinEdit;

namespace {

struct EditSetup {
    const char* label;
    const char* units;   // empty: no units
    double value;
    bool fixed = false;
    int power = 0;
};

TOrbSpinEdit* MakeEdit(QWidget* parent, const EditSetup& s)
{
    auto* edit = new TOrbSpinEdit(parent);
    edit->setMinimumWidth(150);
    if (*s.units) {
        edit->SetEnableUnits(true);
        edit->SetUnits(s.units);
        edit->SetUseFSM(s.fixed);
        edit->SetFSM(s.power);
    }
    edit->SetValue(s.value);
    return edit;
}

QPixmap Grab(QWidget& w)
{
    w.show();
    QApplication::processEvents();
    return w.grab();
}

// Spin edits with several units: free and fixed sub-multipliers, decibels, plain numbers.
QPixmap SpinEditUnits()
{
    QWidget panel;
    auto* form = new QFormLayout(&panel);
    const EditSetup setups[] = {
        {"Частота:", "Гц", 1.5e9},
        {"Полоса (фикс. МГц):", "Гц", 12.5e6, true, 6},
        {"Мощность:", "дБм", -10.25},
        {"Время:", "с", 0.000002},
        {"Напряжение:", "В", 0.0125},
        {"Коэффициент:", "раз", 3.5},
        {"Число точек:", "", 201},
        {"Фаза:", "°", -45.5},
    };
    for (const EditSetup& s : setups)
        form->addRow(QString::fromUtf8(s.label), MakeEdit(&panel, s));
    return Grab(panel);
}

// States: focused with the digits selected, read-only, disabled, without step arrows, without
// buttons, an empty (not-a-number) value.
QPixmap SpinEditStates()
{
    QWidget panel;
    auto* form = new QFormLayout(&panel);
    auto* focused = MakeEdit(&panel, {"", "Гц", 2.4e9});
    form->addRow(QStringLiteral("С фокусом:"), focused);
    auto* readOnly = MakeEdit(&panel, {"", "Гц", 100e3});
    readOnly->SetReadOnly(true);
    form->addRow(QStringLiteral("Только чтение:"), readOnly);
    auto* disabled = MakeEdit(&panel, {"", "дБ", 3});
    disabled->setEnabled(false);
    form->addRow(QStringLiteral("Недоступно:"), disabled);
    auto* noStep = MakeEdit(&panel, {"", "", 10});
    noStep->SetEditorEnabled(false);
    form->addRow(QStringLiteral("Без клавиатуры:"), noStep);
    auto* blocked = MakeEdit(&panel, {"", "мВт", 1});
    blocked->SetBlockStep(true);
    form->addRow(QStringLiteral("Без кнопок:"), blocked);
    auto* empty = MakeEdit(&panel, {"", "Гц", 0});
    empty->setText(QString());
    form->addRow(QStringLiteral("Пусто:"), empty);
    panel.show();
    QApplication::setActiveWindow(&panel);
    focused->SetFocus();
    return Grab(panel);
}

// The context menu of a focused spin edit, in the interface's language.
QPixmap SpinEditContextMenu()
{
    QWidget window;
    window.setGeometry(40, 40, 330, 230);
    auto* edit = MakeEdit(&window, {"", "Гц", 2.4e9});
    edit->setGeometry(10, 10, 170, 24);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->SetFocus();
    const QPoint at(40, 12);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &event);
    QApplication::processEvents();
    QPixmap picture = window.grab();
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        QPainter painter(&picture);
        painter.drawPixmap(menu->pos() - window.mapToGlobal(QPoint(0, 0)), menu->grab());
        menu->close();
    }
    return picture;
}

// A window with one spin edit; the keypad opened from it; `prepare` sets the edit up and
// `act` presses keys. The picture shows the edit with the keypad where it opens.
QPixmap KeypadView(const std::function<void(TOrbSpinEdit*)>& prepare,
                   const std::function<void(TKeyForm*)>& act = {})
{
    QWidget window;
    window.setGeometry(40, 40, 330, 290);
    auto* label = new QLabel(QStringLiteral("Значение:"), &window);
    label->setGeometry(10, 23, 90, 20);
    auto* edit = new TOrbSpinEdit(&window);
    edit->setGeometry(110, 20, 170, 24);
    prepare(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->findChild<QToolButton*>(QStringLiteral("StepButton"))->click();
    TKeyForm* keypad = TKeyForm::Shared(false);
    if (act)
        act(keypad);
    QApplication::processEvents();
    QPixmap picture = window.grab();
    {
        QPainter painter(&picture);
        const QPoint at = keypad->pos() - window.mapToGlobal(QPoint(0, 0));
        painter.drawPixmap(at, keypad->grab());
    }
    TKeyForm::DestroyShared();
    return picture;
}

void Press(TKeyForm* keypad, const char* name)
{
    keypad->findChild<QToolButton*>(QLatin1String(name))->click();
}

// A click on the keypad's step edit: step mode, the sign key becomes the "x" toggle.
void ClickStepEdit(TKeyForm* keypad)
{
    auto* step = keypad->findChild<TOrbSpinEdit*>(QStringLiteral("StepEdit1"));
    const QPointF at(10, step->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, step->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(step, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, step->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(step, &release);
}

void Hertz(TOrbSpinEdit* edit, double value, int power, double min, double max)
{
    edit->SetEnableUnits(true);
    edit->SetUnits("Гц");
    edit->SetUseFSM(true);
    edit->SetFSM(power);
    edit->SetMinValue(min);
    edit->SetMaxValue(max);
    edit->SetAllowStepChange(false);
    edit->SetValue(value);
}

} // namespace

void AddComponentViews(std::vector<View>& views)
{
    views.push_back({"spin_edit_units", SpinEditUnits});
    views.push_back({"spin_edit_states", SpinEditStates});
    views.push_back({"spin_edit_context_menu", SpinEditContextMenu});
    // The sub-multiplier buttons around a fixed mega, "77" typed.
    views.push_back({"keypad_units", [] {
        return KeypadView([](TOrbSpinEdit* e) { Hertz(e, 12.5e6, 6, 1, 1e9); },
                          [](TKeyForm* k) {
                              Press(k, "Key7Button");
                              Press(k, "Key7Button");
                          });
    }});
    // The step group with automatic stepping offered.
    views.push_back({"keypad_step", [] {
        return KeypadView([](TOrbSpinEdit* e) {
            e->SetEnableUnits(true);
            e->SetUnits("Гц");
            e->SetIncrement(1e6);
            e->SetAutoIncrementEnabled(true);
            e->SetAutoIncrementHint("Шаг выбирается по полосе обзора");
            e->SetValue(1.5e9);
        });
    }});
    // A multiplicative step in step mode.
    views.push_back({"keypad_step_factor", [] {
        return KeypadView([](TOrbSpinEdit* e) {
            e->SetEnableUnits(true);
            e->SetUnits("раз");
            e->SetPercent(true);
            e->SetIncrement(2);
            e->SetValue(4);
        });
    }});
    // Step mode: the step edit clicked, the sign key toggles the multiplicative "x".
    views.push_back({"keypad_step_mode", [] {
        return KeypadView(
            [](TOrbSpinEdit* e) {
                e->SetEnableUnits(true);
                e->SetUnits("дБм");
                e->SetMinValue(-100);
                e->SetMaxValue(20);
                e->SetIncrement(0.5);
                e->SetValue(-10);
            },
            ClickStepEdit);
    }});
    // Step mode: "2" typed into the step edit, then "x": a multiplicative step of 2.
    views.push_back({"keypad_step_toggled", [] {
                         return KeypadView(
                             [](TOrbSpinEdit* e) {
                                 e->SetEnableUnits(true);
                                 e->SetUnits("Гц");
                                 e->SetIncrement(1e6);
                                 e->SetValue(1.5e9);
                             },
                             [](TKeyForm* k) {
                                 // The click activates the keypad and focuses its step edit, as for a user.
                                 auto* step =
                                     k->findChild<TOrbSpinEdit*>(QStringLiteral("StepEdit1"));
                                 QApplication::setActiveWindow(k);
                                 step->setFocus(Qt::MouseFocusReason);
                                 ClickStepEdit(k);
                                 step->setText(QStringLiteral("2"));
                                 Press(k, "KeyPlusButton");
                             });
                     }});
    // The values list.
    views.push_back({"keypad_values", [] {
        return KeypadView([](TOrbSpinEdit* e) {
            e->SetEnableUnits(true);
            e->SetUnits("Гц");
            e->SetValuesList("1000 3000 10000 30000 100000 300000 1000000 3000000");
            e->SetValue(30000);
        });
    }});
    // Decibels: the unit alone, the sign key enabled for a negative range.
    views.push_back({"keypad_decibels", [] {
        return KeypadView([](TOrbSpinEdit* e) {
            e->SetEnableUnits(true);
            e->SetUnits("дБм/Гц");
            e->SetMinValue(-150);
            e->SetMaxValue(20);
            e->SetAllowStepChange(false);
            e->SetValue(-120.5);
        });
    }});
}
