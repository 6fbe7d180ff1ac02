/*
 * A line edit for numbers, with an optional sub-multiplier letter and unit, and with arrow and
 * step buttons inside its frame. The text itself holds the value: GetValue parses it, while
 * BlockedSetValue rounds, limits and formats a number and writes it back. Arrow keys, wheel and
 * arrow buttons meet in Step, which moves through the value list, scales by the increment or adds
 * it, and then reports through InternalOnValidateEdit. Handlers may destroy the edit, so several
 * methods hold a QPointer to it and check that before going on.
 */
#include "OrbelanComponents/OrbSpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanComponents/KeyForm.h"
#include "Platform/Beep.h"

namespace OrbComp {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The sub-multiplier letters of both keyboard layouts: each letter and the one the same key
// gives on the other layout.
const QString& SubMultiplierLetters()
{
    static const QString letters =
        QString::fromUtf8("ТNTЕГUGПМVMЬкrkлмvmьчxuгнynтпgpзfа");
    return letters;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

bool IsNumberChar(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == QLatin1Char('.') || c == QLatin1Char(',');
}

} // namespace

// ---------------------------------------------------------------- ValueToString

std::string ValueToString(double value, std::string_view units, int digits, int power,
                          bool useFixed)
{
    constexpr double kMax = 999e12;
    constexpr double kMin = 1e-12;
    // The magnitude is held between 1e-12 and 999e12 and the sign is kept: 5e15 becomes 999e12,
    // -1e-15 becomes -1e-12. Zero passes unchanged, and so does NaN, for which both size
    // comparisons are false or harmless.
    if (std::abs(value) > kMax)
        value = std::copysign(kMax, value);
    else if (value != 0 && std::abs(value) < kMin)
        value = std::copysign(kMin, value);

    std::string letter;
    // With a fixed power the number is only divided by it: 0.0025 at power -3 gives 2.5. Without
    // one, CalcOptimalValue chooses both the scaled number and the power; zero and NaN skip the
    // search and stay at power 0.
    if (useFixed) {
        letter = PLCore::OrbSubMultiplyUnitByFactor(power);
        value /= std::pow(10.0, power);
    } else {
        // Decibel units are never rescaled; the search for the letter is the common one.
        double scaled = value;
        int found = 0;
        if (value != 0 && !std::isnan(value) &&
            units.find(PLCore::TrOrb("дБ")) == std::string_view::npos)
            PLCore::CalcOptimalValue(value, scaled, found, units);
        value = scaled;
        letter = PLCore::OrbSubMultiplyUnitByFactor(found);
    }
    // For a power whose letter comes back as "-" a plain zero with the units is shown instead of
    // the number.
    if (letter == "-")
        return "0 " + std::string(units);

    const double number = PLCore::round_to(value, digits, PLCore::drmNearest);
    std::string text;
    // FloatToStr writes the separator of the current number format, so above 1000 that separator,
    // and any point, is turned into a comma.
    if (number > 1000) {
        text = Platform::FloatToStr(number);
        const std::string separator = Platform::CurrentNumberFormat().decimalSeparator;
        // The search goes on behind the character just written; if the separator is a comma
        // itself, starting again at the same place would never end.
        for (std::size_t at = text.find(separator); at != std::string::npos;
             at = text.find(separator, at + 1))
            text.replace(at, separator.size(), ",");
        std::replace(text.begin(), text.end(), '.', ',');
    } else {
        text = Platform::FormatFloat("0.############", number);
    }
    return text + " " + letter + std::string(units);
}

// ---------------------------------------------------------------- TOrbSpinButton

TOrbSpinButton::TOrbSpinButton(QWidget* parent) : QWidget(parent)
{
    // Neither this widget nor its tool buttons take the focus on a click, so the typing position
    // stays with the edit.
    setFocusPolicy(Qt::NoFocus);
    auto makeButton = [this](const char* name, Qt::ArrowType arrow) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setArrowType(arrow);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(6, 6));
        connect(b, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
        return b;
    };
    m_step = makeButton("StepButton", Qt::RightArrow);
    m_up = makeButton("UpButton", Qt::UpArrow);
    m_down = makeButton("DownButton", Qt::DownArrow);
    // Holding an arrow down repeats its clicked signal, and so repeats the step.
    m_up->setAutoRepeat(true);
    m_down->setAutoRepeat(true);
    resize(20, 25);
    m_step->setVisible(m_allowStepChange);
    LayOut();
}

void TOrbSpinButton::AdjustSize(int& width, int& height) const
{
    // The least width is 32 with the step button and 16 without it; a larger width is kept.
    width = std::max(width, m_allowStepChange ? 32 : 16);
    height = std::max(height, 0);
}

void TOrbSpinButton::SetBounds(int left, int top, int width, int height)
{
    AdjustSize(width, height);
    const QRect bounds(left, top, width, height);
    // Leaving early for unchanged bounds saves a new layout whenever the edit recomputes its
    // button.
    if (bounds == geometry())
        return;
    setGeometry(bounds);
    LayOut();
}

void TOrbSpinButton::LayOut()
{
    const int w = width();
    const int h = height();
    // The arrows share the left half, or the whole width when there is no step button, which then
    // gets width 0. Odd sizes leave no gap: a height of 25 is split into 12 and 13.
    const int arrows = m_allowStepChange ? w / 2 : w;
    m_up->setGeometry(0, 0, arrows, h / 2);
    m_down->setGeometry(0, h / 2, arrows, h - h / 2);
    m_step->setGeometry(arrows, 0, w - arrows, h);
}

void TOrbSpinButton::SetAllowStepChange(bool allow)
{
    if (allow == m_allowStepChange)
        return;
    m_allowStepChange = allow;
    int w = width();
    int h = height();
    AdjustSize(w, h);
    resize(w, h);
    m_step->setVisible(allow);
    LayOut();
}

void TOrbSpinButton::BtnClick(QToolButton* button)
{
    // The focus moves first, so the control is already entered when the handler runs. The handler
    // receives this widget, not the tool button that was pressed.
    if (m_focusControl && !m_focusControl->hasFocus())
        m_focusControl->setFocus(Qt::MouseFocusReason);
    const TNotifyEvent& event = button == m_up     ? OnUpClick
                                : button == m_down ? OnDownClick
                                                   : OnStepClick;
    if (event)
        event(this);
}

void TOrbSpinButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        if (OnUpClick)
            OnUpClick(this);
        break;
    case Qt::Key_Down:
        if (OnDownClick)
            OnDownClick(this);
        break;
    case Qt::Key_Space:
        if (m_allowStepChange && OnStepClick)
            OnStepClick(this);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The handled keys are accepted even when no handler is set, so they don't travel on to the
    // parent.
    event->accept();
}

// ---------------------------------------------------------------- TOrbSpinEdit

TOrbSpinEdit::TOrbSpinEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(false);   // dropped text would bypass the character check
    m_button = new TOrbSpinButton(this);
    m_button->setObjectName(QStringLiteral("SpinButton"));
    m_button->resize(16, 16);
    m_button->SetAllowStepChange(true);
    m_button->SetFocusControl(this);
    m_button->OnUpClick = [this](QObject* s) { UpClick(s); };
    m_button->OnDownClick = [this](QObject* s) { DownClick(s); };
    m_button->OnStepClick = [this](QObject* s) { StepClick(s); };
    m_button->installEventFilter(this);
    // OnChange hangs on textChanged, so typing and SetValue both reach it; BlockedSetValue raises
    // m_blockChange to keep it quiet.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_blockChange == 0 && OnChange)
            OnChange(this);
    });
    setText(Q(Platform::FloatToStrF(0, m_format, m_precision, m_digits)));
    UpdateMinimumHeight();
    UpdateFButtonSize();
    UpdateSelectionColors();
}

TOrbSpinEdit::~TOrbSpinEdit()
{
    TKeyForm* keypad = TKeyForm::Shared(false);
    if (!keypad)
        return;
    if (m_allowStepChange)
        TKeyForm::DestroyShared();
    else
        keypad->DetachEdit(this);   // the keypad must not keep referring to this edit
}

double TOrbSpinEdit::GetValue() const
{
    // The value is parsed from the text on each call, so what comes back is the shown, rounded
    // number and not the one once passed to SetValue. Without units the text is parsed with an
    // empty unit and power 0; the fixed power counts only while it is in use.
    const std::string text = QLineEdit::text().toStdString();
    if (!m_enableUnits)
        return PLCore::StringToValue(text, "", 0);
    return PLCore::StringToValue(text, m_units, m_useFixedSubMultiplier ? m_fixedSubMultiplier : 0);
}

void TOrbSpinEdit::SetValue(double value)
{
    BlockedSetValue(value, false);
    // setText drops the selection, so the digits are selected again; the next typed digit then
    // replaces the number and leaves the unit.
    if (m_enableUnits)
        SelectDigits();
}

double TOrbSpinEdit::CorrectValue(double value) const
{
    // Limits don't apply while a value list is set, and equal limits mean that there are none. NaN
    // passes through so that BlockedSetValue can show it as an empty text.
    if (!m_valuesList.empty() || m_maxValue == m_minValue || std::isnan(value))
        return value;
    // Not std::clamp: the limits may be reversed while a caller sets them one at a time.
    if (value < m_minValue)
        return m_minValue;
    return value > m_maxValue ? m_maxValue : value;
}

void TOrbSpinEdit::BlockedSetValue(double value, bool block)
{
    std::string newText;
    if (!std::isnan(value)) {
        // Rounding a huge value to 10^Accuracy would overflow; such a value is kept.
        const double rounded = PLCore::round_to(value, m_accuracy, PLCore::drmNearest);
        if (std::isfinite(rounded) || !std::isfinite(value))
            value = rounded;
        // The limits come after the rounding, so rounding cannot carry the shown value past them.
        // NaN never gets here and leaves newText empty.
        value = CorrectValue(value);
        if (m_enableUnits && !m_units.empty())
            newText = ValueToString(value, m_units, -12, m_fixedSubMultiplier,
                                    m_useFixedSubMultiplier);
        else
            newText = Platform::FloatToStrF(value, m_format, m_precision, m_digits);
    }
    const QString shown = Q(newText).trimmed();
    // An unchanged text is not written again: OnChange stays quiet, and the cursor, the selection
    // and the undo history survive.
    if (shown == text())
        return;
    if (block) {
        // While blocked, neither Qt's listeners nor OnChange hear of the new text.
        const QSignalBlocker blocker(this);
        ++m_blockChange;
        setText(shown);
        --m_blockChange;
    } else {
        setText(shown);
    }
}

void TOrbSpinEdit::SetUnits(const std::string& units)
{
    // The value has to be read before the setting changes, because the old text makes sense only
    // under the old units. SetEnableUnits, SetUseFSM and SetFSM follow the same order: 0.0025
    // shown as 2,5 at fixed power -3 becomes 2500 at power -6, provided m_accuracy does not round
    // it away.
    const double value = GetValue();
    m_units = units;
    BlockedSetValue(value, true);
}

void TOrbSpinEdit::SetEnableUnits(bool enable)
{
    const double value = GetValue();
    m_enableUnits = enable;
    BlockedSetValue(value, true);
}

void TOrbSpinEdit::SetUseFSM(bool use)
{
    const double value = GetValue();
    m_useFixedSubMultiplier = use;
    BlockedSetValue(value, true);
}

void TOrbSpinEdit::SetFSM(int power)
{
    const double value = GetValue();
    m_fixedSubMultiplier = power;
    BlockedSetValue(value, true);
}

void TOrbSpinEdit::SetIncrement(double increment)
{
    m_increment = increment;
    TKeyForm* keypad = TKeyForm::Shared(false);
    // A visible keypad working on this edit is attached again once m_increment has its new value.
    if (m_autoIncrementEnabled && keypad && keypad->isVisible() && keypad->GetEdit() == this)
        keypad->AttachEdit(this);
}

std::string TOrbSpinEdit::GetValuesList() const
{
    std::ostringstream out;
    // The classic locale writes a decimal point and no group separators, whatever the program's
    // locale is; SetValuesList reads the same form.
    out.imbue(std::locale::classic());
    for (std::size_t i = 0; i < m_valuesList.size(); ++i)
        out << (i ? " " : "") << m_valuesList[i];
    return out.str();
}

void TOrbSpinEdit::SetValuesList(std::string_view text)
{
    m_valuesList.clear();
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double v = 0;
    // Reading stops at the first piece that is not a number: "1 2 x 4" gives 1 and 2. An empty
    // text leaves the list empty, which brings limits and increment back into play.
    while (in >> v)
        m_valuesList.push_back(v);
}

void TOrbSpinEdit::SetAllowStepChange(bool allow)
{
    m_allowStepChange = allow;
    UpdateFButtonSize();
}

void TOrbSpinEdit::SetEditorEnabled(bool enabled)
{
    m_editorEnabled = enabled;
    m_button->SetAllowStepChange(enabled);
    UpdateFButtonSize();
}

void TOrbSpinEdit::SetBlockStep(bool block)
{
    m_blockStep = block;
    // Hiding the button also gives its room back to the text. Step itself does not look at
    // m_blockStep; the key and wheel handlers do that before they call it.
    m_button->setVisible(!block);
    UpdateFButtonSize();
}

void TOrbSpinEdit::SetReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
    // The own flag makes Step, StepClick and Paste refuse to work; Qt's read-only state covers
    // only what the line edit does by itself.
    m_readOnly = readOnly;
    m_button->setEnabled(!readOnly);
}

double TOrbSpinEdit::GetIncrementMult(int power)
{
    return std::pow(10.0, power);
}

void TOrbSpinEdit::SelectDigits()
{
    // Only the leading number is selected, so that letter and unit stay when it is typed over.
    setSelection(0, PLCore::DigitCount(text().toStdString()));
}

void TOrbSpinEdit::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
    if (m_enableUnits)
        SelectDigits();
    else
        selectAll();
}

// ---------------------------------------------------------------- stepping

void TOrbSpinEdit::Locate(double x, int& lower, int& upper, double& fraction) const
{
    // Finds the two entries around x in a list that may rise or fall. The list must not be empty,
    // which Step checks. fraction is the distance from x to the upper entry divided by the gap: 1
    // on the lower entry, 0 on the upper one. In the list 1, 2, 5 the value 3 gives lower 1, upper
    // 2 and (5 - 3) / (5 - 2), about 0.67.
    const std::vector<double>& list = m_valuesList;
    const int count = static_cast<int>(list.size());
    int first = 0;
    if (count >= 3 && std::isnan(list[0])) {
        for (int i = 1; i < count; ++i)
            if (!std::isnan(list[static_cast<std::size_t>(i)])) {
                first = i;
                break;
            }
    }
    const int last = count - 1;
    auto at = [&list](int i) { return list[static_cast<std::size_t>(i)]; };
    const bool ascending = at(last) >= at(first);
    fraction = 0.5;
    // A value beyond an end gets that end for both indexes; the gap is then 0 and fraction 0.5,
    // and Step tells this case apart by its own outside check.
    if (count == 1 || (ascending ? x < at(first) : x > at(first))) {
        lower = upper = first;
        return;
    }
    if (ascending ? x > at(last) : x < at(last)) {
        lower = upper = last;
        return;
    }
    // On the first entry fraction comes out as 1, and on the last one as 0, since the pair is
    // chosen to stay inside the list.
    if (x == at(first)) {
        lower = first;
        upper = first + 1;
    } else if (x == at(last)) {
        lower = last - 1;
        upper = last;
    } else {
        const double span = at(last) - at(first);
        // The first guess assumes evenly spaced entries; the two loops below correct it for uneven
        // ones. If the arithmetic gives no finite number the search starts at the first entry.
        double guess = first + std::trunc((last - first) * (x - at(first)) / span + 0.5);
        if (!std::isfinite(guess))
            guess = first;
        int l = static_cast<int>(std::clamp(guess, static_cast<double>(first),
                                            static_cast<double>(last)));
        // L becomes the largest entry not above the value; U its neighbour above it.
        const int toSmaller = ascending ? -1 : 1;
        auto inside = [first, last](int i) { return i >= first && i <= last; };
        // In a falling list the smaller neighbour has the higher index. For 5, 2, 1 and the value
        // 3 this ends with lower 1 and upper 0.
        while (inside(l + toSmaller) && at(l) > x)
            l += toSmaller;
        while (inside(l - toSmaller) && at(l - toSmaller) <= x)
            l -= toSmaller;
        lower = l;
        upper = inside(l - toSmaller) ? l - toSmaller : l;
    }
    const double width = at(upper) - at(lower);
    fraction = width == 0 ? 0.5 : (at(upper) - x) / width;
}

void TOrbSpinEdit::Step(int n)
{
    QPointer<TOrbSpinEdit> self(this);
    if (m_readOnly || n == 0) {
        Platform::MessageBeep();
    } else {
        const double value = GetValue();
        // An empty or unreadable text has no neighbour to step to, so the first step only puts 0
        // there, within the limits.
        if (std::isnan(value)) {
            SetValue(0);
        } else if (!m_valuesList.empty()) {
            int lower = 0;
            int upper = 0;
            double fraction = 0.5;
            Locate(value, lower, upper, fraction);
            const double firstEntry = m_valuesList.front();
            const double lastEntry = m_valuesList.back();
            const bool outside = value > std::max(firstEntry, lastEntry) ||
                                 value < std::min(firstEntry, lastEntry);
            int index = 0;
            // Between two entries a single step goes to the nearer one in its direction and not
            // past it: in 1, 2, 5 the value 3 moves up to 5 or down to 2. On the entry 2 itself
            // fraction is 1, and the step goes to 5 or 1. A value outside the list lands on the
            // end next to it.
            if ((fraction != 1 && fraction != 0.5) || outside)
                index = n > 0 ? upper + n - 1 : lower + n + 1;
            else
                index = lower + n;
            // Steps past either end stop at the end entry, so many wheel notches at once cannot
            // leave the list.
            index = std::clamp(index, 0, static_cast<int>(m_valuesList.size()) - 1);
            SetValue(m_valuesList[static_cast<std::size_t>(index)]);
        } else if (m_percent) {
            // The last value other than zero is remembered because multiplying cannot lead away
            // from zero again.
            if (value != 0)
                m_lastNonZero = value;
            double factor = m_increment;
            // With units several notches multiply up: an increment of 10 and three notches give a
            // factor of 1000.
            if (m_enableUnits)
                factor = std::pow(m_increment, std::abs(n));
            double result = n > 0 ? value * factor : value / factor;
            // An increment below 1 enlarges on the way down. A zero that should grow returns to
            // the remembered value: with increment 2 and 0.5 remembered, one step up from 0 shows
            // 0.5.
            const bool enlarges = (m_increment > 1 && n > 0) || (m_increment < 1 && n < 0);
            if (enlarges && m_lastNonZero != 0 && result == 0 && value == 0)
                result = m_lastNonZero;
            SetValue(result);
        } else {
            SetValue(value + n * m_increment);
        }
        InternalOnValidateEdit(this);
    }
    // The handler called through InternalOnValidateEdit may have deleted this edit, so self is
    // asked before any member is read.
    if (self && !m_enableUnits)
        selectAll();
}

void TOrbSpinEdit::UpClick(QObject*)
{
    SetFocus();
    Step(1);
}

void TOrbSpinEdit::DownClick(QObject*)
{
    SetFocus();
    Step(-1);
}

void TOrbSpinEdit::StepClick(QObject*)
{
    SetFocus();
    if (m_readOnly) {
        Platform::MessageBeep();
        return;
    }
    TKeyForm* keypad = TKeyForm::Shared(true);
    // The keypad is attached to this edit before it is shown, and the digits are selected in
    // between.
    keypad->AttachEdit(this);
    SelectDigits();
    keypad->show();
}

void TOrbSpinEdit::InternalOnValidateEdit(QObject* sender)
{
    // No member is read after OnValidate, as the handler may delete the edit.
    if (OnValidate)
        OnValidate(sender);
    if (TKeyForm* keypad = TKeyForm::Shared(false))
        keypad->Deactivated();
}

void TOrbSpinEdit::InternalOnKeyFormValidate(QObject* sender, int power)
{
    if (OnKeyFormValidate)
        OnKeyFormValidate(sender, power);
}

// ---------------------------------------------------------------- keyboard and clipboard

bool TOrbSpinEdit::IsValidChar(QChar c) const
{
    // The four control codes are the characters that Ctrl+C, Ctrl+V, Ctrl+X and Backspace deliver.
    // Spaces and letters are not valid, so a text such as "5 V" cannot be pasted, while an empty
    // one passes IsValidText.
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'+' || u == u',' || u == u'-' || u == u'.' ||
           u == 0x03 || u == 0x16 || u == 0x18 || u == 0x08;
}

bool TOrbSpinEdit::IsValidText(const QString& text) const
{
    return std::all_of(text.begin(), text.end(), [this](QChar c) { return IsValidChar(c); });
}

void TOrbSpinEdit::SetPrefix(QChar letter, int& key)
{
    const QString s = text();
    // p is where the number ends and the suffix begins: 3 for "2,5 V". Letter and unit are treated
    // as one piece, which is removed or replaced as a whole.
    int p = 0;
    while (p < s.size() && IsNumberChar(s[p]))
        ++p;
    const int caret = cursorPosition();
    const bool selection = hasSelectedText();
    // Delete takes the character to the right of the caret, so the suffix is hit already at p.
    // Backspace takes the one to the left and hits it only beyond p; at p it removes the last
    // digit in the usual way.
    if (key == Qt::Key_Delete && caret >= p && !selection) {
        setText(s.left(p));
        setCursorPosition(p);
        return;
    }
    if (key == Qt::Key_Backspace && caret > p && caret <= s.size() && !selection) {
        m_swallowBackspace = true;
        setText(s.left(p));
        setCursorPosition(p);
        // The changed key tells keyPressEvent that the suffix was cut and that Backspace must not
        // delete a digit as well.
        key = Qt::Key_End;
        return;
    }
    // Within the number these keys are left to the line edit.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Return ||
        key == Qt::Key_Enter)
        return;
    // Whatever followed the number is replaced, so a new letter takes the place of the old one.
    setText(s.left(p) + QLatin1Char(' ') + letter + Q(m_units));
}

void TOrbSpinEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_readOnly) {
        QLineEdit::keyPressEvent(event);   // the line edit itself is read-only
        return;
    }
    QPointer<TOrbSpinEdit> self(this);
    int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool own = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Space || enter;
    if (!own && OnKeyDown) {
        // The handler can swallow a key by setting it to 0. Arrows, Space and Enter are not
        // offered to it.
        OnKeyDown(this, key, event->modifiers());
        if (!self)
            return;
        if (key == 0) {
            event->accept();
            return;
        }
    }

    bool keepLetter = false;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !m_blockStep) {
        Step(key == Qt::Key_Up ? 1 : -1);
        event->accept();
    } else if (key == Qt::Key_Space && !m_blockStep) {
        StepClick(this);
        event->accept();
    } else if (enter) {
        // Setting the parsed value again brings a typed text into its standard form: rounded,
        // within the limits and with a fitting letter. This comes before validation, so the
        // handler sees the final value.
        SetValue(GetValue());
        InternalOnValidateEdit(this);
        if (self)
            QLineEdit::keyPressEvent(event);
    } else {
        if (m_enableUnits) {
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                SetPrefix(QChar(), key);
                if (key == Qt::Key_End) {
                    // The suffix went; the Backspace character itself is swallowed.
                    end(false);
                    m_swallowBackspace = false;
                    Platform::MessageBeep();
                    event->accept();
                    return;
                }
            } else {
                const QString t = event->text();
                if (t.size() == 1 && SubMultiplierLetters().contains(t[0])) {
                    keepLetter = true;
                    // A letter held down or pressed again changes nothing until another key comes
                    // in between; Shift, Ctrl and Alt alone don't count as one.
                    if (t[0] != m_lastLetter) {
                        SetPrefix(t[0], key);
                        m_lastLetter = t[0];
                        // The text with the new letter is parsed and formatted again, so unless
                        // the power is fixed, the letter shown may differ from the one typed. The
                        // key event still goes on to KeyPress, whose character check keeps the raw
                        // letter out of the text.
                        SetValue(GetValue());
                        InternalOnValidateEdit(this);
                        if (!self)
                            return;
                    }
                }
            }
        }
        KeyPress(event);
        if (!self)
            return;
    }
    if (!keepLetter && key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt)
        m_lastLetter = QChar();
}

void TOrbSpinEdit::KeyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace) {
        const bool swallow = m_swallowBackspace;
        m_swallowBackspace = false;
        if (swallow) {
            Platform::MessageBeep();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Cut and paste have to be caught before the character check: their control codes are not
    // printable and would pass through to QLineEdit's own handling.
    if (event->matches(QKeySequence::Cut)) {
        event->accept();   // cutting is ignored
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste(QClipboard::Clipboard);
        event->accept();
        return;
    }
    const QString t = event->text();
    // Only printable input is checked, so cursor keys and shortcuts, which bring no text or a
    // control code, reach the line edit.
    if (!t.isEmpty() && t[0].isPrint() && !IsValidText(t)) {
        Platform::MessageBeep();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TOrbSpinEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Text from an input method does not come as key presses, so the same check is made here. Text
    // still being composed passes; only the committed part is tested.
    if (!event->commitString().isEmpty() && !IsValidText(event->commitString())) {
        Platform::MessageBeep();
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TOrbSpinEdit::Paste(QClipboard::Mode mode)
{
    if (m_readOnly)
        return;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !IsValidText(clipboard->text(mode)))
        return;   // dropped silently
    // paste() reads only the ordinary clipboard, so the mouse selection is inserted by hand.
    if (mode == QClipboard::Clipboard) {
        paste();
    } else {
        insert(clipboard->text(mode));
    }
    if (OnValidate)
        OnValidate(this);
}

QMenu* TOrbSpinEdit::CreateContextMenu()
{
    // Qt's own texts, so that Qt's translations apply; every entry runs through the edit's
    // rules (a paste is checked and validated, cutting is ignored).
    auto* menu = new QMenu(this);
    const bool editable = !isReadOnly();
    const bool selection = hasSelectedText();
    auto add = [this, menu](const char* name, const char* text, QKeySequence::StandardKey key,
                            bool enabled, auto slot) {
        // The lookup goes through QLineEdit's translation context, so the texts must match Qt's
        // own source strings letter for letter.
        QString caption = QLineEdit::tr(text);
        const QKeySequence shortcut(key);
        if (!shortcut.isEmpty())
            caption += QLatin1Char('\t') + shortcut.toString(QKeySequence::NativeText);
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("edit-undo", "&Undo", QKeySequence::Undo, editable && isUndoAvailable(),
        [this] { undo(); });
    add("edit-redo", "&Redo", QKeySequence::Redo, editable && isRedoAvailable(),
        [this] { redo(); });
    menu->addSeparator();
    add("edit-cut", "Cu&t", QKeySequence::Cut, false, [] {});
    add("edit-copy", "&Copy", QKeySequence::Copy, selection && echoMode() == Normal,
        [this] { copy(); });
    const QClipboard* clipboard = QGuiApplication::clipboard();
    add("edit-paste", "&Paste", QKeySequence::Paste,
        editable && clipboard && !clipboard->text().isEmpty(),
        [this] { Paste(QClipboard::Clipboard); });
    add("edit-delete", "Delete", QKeySequence::UnknownKey, editable && selection,
        [this] { del(); });
    menu->addSeparator();
    add("select-all", "Select All", QKeySequence::SelectAll, !text().isEmpty(),
        [this] { selectAll(); });
    return menu;
}

void TOrbSpinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // popup returns at once, so the menu cannot be deleted here. Without this attribute every
    // right click would leave a menu behind until the edit goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TOrbSpinEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // This has to come before the base class, which would paste the selection itself, without the
    // check.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard() &&
        QGuiApplication::clipboard()->supportsSelection()) {
        Paste(QClipboard::Selection);   // the selection paste goes through the same check
        event->accept();
        return;
    }
    QPointer<TOrbSpinEdit> self(this);
    QLineEdit::mouseReleaseEvent(event);
    // A click counts only if the left button is released inside the edit.
    if (self && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------- wheel and focus

void TOrbSpinEdit::wheelEvent(QWheelEvent* event)
{
    // As on the system this comes from, the wheel acts on the edit that has the focus; a wheel
    // turned over an edit without focus scrolls what holds it.
    if (m_blockStep || !hasFocus()) {
        event->ignore();
        return;
    }
    event->accept();
    // Fine-grained wheels deliver parts of a notch: whole notches step.
    m_wheelRemainder += event->angleDelta().y();
    // Three turns of 50 add up to 150, which makes one notch and leaves 30 for later. Division
    // rounds towards zero, so turning the other way gives -1 and -30.
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0)
        MouseScroll(notches);
}

void TOrbSpinEdit::MouseScroll(int notches)
{
    if (m_blockStep)
        return;
    QPointer<TOrbSpinEdit> self(this);
    Step(notches);
    if (self && !m_enableUnits)
        selectAll();
}

void TOrbSpinEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    UpdateSelectionColors();
    // Returning to the window (or from the keypad) is not entering the edit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (m_autoSelect) {
        if (!m_enableUnits || (m_percent && !m_allowStepChange))
            selectAll();
        else
            SelectDigits();
    }
    if (OnEnter)
        OnEnter(this);
}

void TOrbSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    UpdateSelectionColors();
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    QPointer<TOrbSpinEdit> self(this);
    const double value = GetValue();
    // NaN differs from everything, itself included, so SetValue is called and empties the text. A
    // number within the limits is left as it was typed. SetValue applies the limits again, so the
    // raw value can be passed.
    if (CorrectValue(value) != value)   // also for NaN: an invalid text is cleared
        SetValue(value);
    if (self && OnExit)
        OnExit(this);
}

// ---------------------------------------------------------------- geometry

int TOrbSpinEdit::GetMinHeight() const
{
    const int h = fontMetrics().height();
    const int hs = QFontMetrics(QApplication::font()).height();
    // The text height is joined by a quarter of the smaller of the two font heights and 6 pixels:
    // fonts of 16 and 20 give 4 + 16 + 4 + 2 = 26.
    return 4 * 1 + h + std::min(h, hs) / 4 + 2;
}

void TOrbSpinEdit::UpdateSelectionColors()
{
    // A line edit paints its selection also without the focus; an edit that a node refreshes
    // keeps its digits selected (for the keypad) but shows them selected only while focused.
    if (m_updatingPalette)
        return;
    const bool shown = hasFocus();
    // The normal colours come from the application, because the edit's own palette may hold the
    // transparent highlight set here earlier.
    const QPalette standard = QApplication::palette(this);
    QPalette colors = palette();
    bool changed = false;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        const QColor highlight =
            shown ? standard.color(group, QPalette::Highlight) : QColor(Qt::transparent);
        const QColor highlighted = shown ? standard.color(group, QPalette::HighlightedText)
                                         : colors.color(group, QPalette::Text);
        if (colors.color(group, QPalette::Highlight) != highlight ||
            colors.color(group, QPalette::HighlightedText) != highlighted) {
            colors.setColor(group, QPalette::Highlight, highlight);
            colors.setColor(group, QPalette::HighlightedText, highlighted);
            changed = true;
        }
    }
    if (!changed)
        return;
    // setPalette sends a PaletteChange event that leads back here through changeEvent; the flag
    // stops that second run.
    m_updatingPalette = true;
    setPalette(colors);
    m_updatingPalette = false;
}

void TOrbSpinEdit::UpdateMinimumHeight()
{
    setMinimumHeight(GetMinHeight());
}

void TOrbSpinEdit::UpdateFButtonSize()
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int w = m_button->width();
    // The button sits against the inner right edge of the frame, over its full inner height.
    m_button->SetBounds(width() - w - frame, frame, w, height() - 2 * frame);
    // The margin keeps the text from running under the button. isHidden is used because isVisible
    // is also false before the window is first shown.
    setTextMargins(0, 0, m_button->isHidden() ? 0 : m_button->width(), 0);
    update();
}

void TOrbSpinEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    UpdateFButtonSize();
}

bool TOrbSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The text margin depends on whether the button is hidden, so it is worked out again when the
    // button is shown or hidden directly. The event itself is not held back.
    if (watched == m_button &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        UpdateFButtonSize();
    return QLineEdit::eventFilter(watched, event);
}

void TOrbSpinEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    // The least height depends on the font and the button's place on the style's frame width, so
    // both are renewed.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateMinimumHeight();
        UpdateFButtonSize();
    }
    if (event->type() == QEvent::PaletteChange)
        UpdateSelectionColors();
}

} // namespace OrbComp
