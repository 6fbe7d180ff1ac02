#pragma once
// TOrbSpinEdit: the numeric entry field of the whole system. A one-line edit with a button
// block at its right edge (up/down arrows that step the value, a step arrow that opens the
// shared keypad, TKeyForm). The value is a double kept only as the text: a plain number, or
// with units an engineering number, a blank, a sub-multiplier letter and the unit word
// ("12,5 МГц"). Stepping adds an increment, multiplies by a factor (percent mode) or moves
// through a list of allowed values. Everything runs on the GUI thread.

#include <QClipboard>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "OrbelanComponents/Events.h"
#include "OrbelanComponents/Export.h"
#include "Platform/Numbers.h"

class QMenu;
class QToolButton;

namespace OrbComp {

// The keypad's validation: the sender and the sub-multiplier power it used.
using TKeyFormValidateEvent = std::function<void(QObject* sender, int power)>;
// A key before the edit handles it; setting `key` to 0 swallows it.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

// The value in engineering form: number, blank, sub-multiplier letter, units ("1,5 кГц").
// With `useFixed` the value is shown in 10^power; otherwise the letter is chosen so that the
// number lies in [1, 1000) (never for decibel units). The number is rounded to 10^digits.
ORBCOMP_API std::string ValueToString(double value, std::string_view units, int digits,
                                      int power, bool useFixed);

// The button block: up/down arrows and, when AllowStepChange is set, the step arrow.
class ORBCOMP_API TOrbSpinButton : public QWidget {
public:
    explicit TOrbSpinButton(QWidget* parent = nullptr);

    bool GetAllowStepChange() const { return m_allowStepChange; }
    void SetAllowStepChange(bool allow);
    QWidget* GetFocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget* control) { m_focusControl = control; }
    // Sets the geometry after raising the width to what the arrows need.
    void SetBounds(int left, int top, int width, int height);

    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;
    TNotifyEvent OnStepClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AdjustSize(int& width, int& height) const;
    void LayOut();
    void BtnClick(QToolButton* button);

    QToolButton* m_up;
    QToolButton* m_down;
    QToolButton* m_step;
    QWidget* m_focusControl = nullptr;
    bool m_allowStepChange = false;
};

class ORBCOMP_API TOrbSpinEdit : public QLineEdit {
public:
    explicit TOrbSpinEdit(QWidget* parent = nullptr);
    ~TOrbSpinEdit() override;

    // The value parsed from the text; NaN when the text is not a number.
    double GetValue() const;
    void SetValue(double value);
    double GetIncrement() const { return m_increment; }
    void SetIncrement(double increment);
    double GetMinValue() const { return m_minValue; }
    void SetMinValue(double value) { m_minValue = value; }
    double GetMaxValue() const { return m_maxValue; }
    void SetMaxValue(double value) { m_maxValue = value; }
    Platform::FloatFormat GetFormat() const { return m_format; }
    void SetFormat(Platform::FloatFormat format) { m_format = format; }
    int GetPrecision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    int GetDigits() const { return m_digits; }
    void SetDigits(int digits) { m_digits = digits; }
    int GetAccuracy() const { return m_accuracy; }
    void SetAccuracy(int accuracy) { m_accuracy = accuracy; }
    bool GetPercent() const { return m_percent; }
    void SetPercent(bool percent) { m_percent = percent; }
    // Allowed values separated by white space, read with "." as decimal point up to the first
    // text that is not a number; written with six significant digits.
    std::string GetValuesList() const;
    void SetValuesList(std::string_view text);
    const std::vector<double>& ValuesListEntries() const { return m_valuesList; }
    bool GetEnableUnits() const { return m_enableUnits; }
    void SetEnableUnits(bool enable);
    std::string GetUnits() const { return m_units; }
    void SetUnits(const std::string& units);
    bool GetUseFixedSubMultiplier() const { return m_useFixedSubMultiplier; }
    void SetUseFSM(bool use);
    int GetFixedSubMultiplier() const { return m_fixedSubMultiplier; }
    void SetFSM(int power);
    bool GetAllowStepChange() const { return m_allowStepChange; }
    void SetAllowStepChange(bool allow);
    bool GetEditorEnabled() const { return m_editorEnabled; }
    void SetEditorEnabled(bool enabled);
    bool GetBlockStep() const { return m_blockStep; }
    void SetBlockStep(bool block);
    bool GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool GetAutoIncrement() const { return m_autoIncrement; }
    void SetAutoIncrement(bool on) { m_autoIncrement = on; }
    bool GetAutoIncrementEnabled() const { return m_autoIncrementEnabled; }
    void SetAutoIncrementEnabled(bool on) { m_autoIncrementEnabled = on; }
    std::string GetAutoIncrementHint() const { return m_autoIncrementHint; }
    void SetAutoIncrementHint(const std::string& hint) { m_autoIncrementHint = hint; }
    bool GetAutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on) { m_autoSelect = on; }

    // n > 0 steps up, n < 0 down, by the values list, the percent factor or the increment.
    void Step(int n);
    // Selects the number part of the text (up to the first blank).
    void SelectDigits();
    // The value clamped to [MinValue, MaxValue] unless they are equal or a values list is set.
    double CorrectValue(double value) const;
    // Shows the value; with `block` the change event does not fire.
    void BlockedSetValue(double value, bool block);
    int GetMinHeight() const;
    static double GetIncrementMult(int power);
    // Fires OnValidate with the sender and closes the shared keypad.
    void InternalOnValidateEdit(QObject* sender);
    void InternalOnKeyFormValidate(QObject* sender, int power);
    // Focuses the edit and selects the digits (with units) or the whole text.
    void SetFocus();
    TOrbSpinButton* Button() const { return m_button; }

    virtual bool IsValidChar(QChar c) const;
    virtual void UpClick(QObject* sender);
    virtual void DownClick(QObject* sender);
    virtual void StepClick(QObject* sender);

    TNotifyEvent OnValidate;
    TKeyFormValidateEvent OnKeyFormValidate;
    TNotifyEvent OnSetIncrement;
    TNotifyEvent OnSetPercent;
    TNotifyEvent OnSetAutoIncrement;
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The button block shown or hidden: the text gives up or takes back its room.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The context menu of the edit's own entries (Undo ... Select All).
    QMenu* CreateContextMenu();
    void KeyPress(QKeyEvent* event);
    void SetPrefix(QChar letter, int& key);
    void Paste(QClipboard::Mode mode);
    bool IsValidText(const QString& text) const;
    void MouseScroll(int notches);
    void UpdateFButtonSize();
    void UpdateMinimumHeight();
    void UpdateSelectionColors();
    void Locate(double x, int& lower, int& upper, double& fraction) const;

    Platform::FloatFormat m_format = Platform::FloatFormat::General;
    int m_precision = 12;
    int m_digits = 12;
    int m_accuracy = -12;
    std::vector<double> m_valuesList;
    double m_minValue = 0;
    double m_maxValue = 0;
    double m_increment = 1;
    double m_lastNonZero = 0;
    int m_fixedSubMultiplier = 0;
    TOrbSpinButton* m_button;
    bool m_editorEnabled = true;
    bool m_allowStepChange = true;
    bool m_useFixedSubMultiplier = false;
    bool m_enableUnits = false;
    bool m_swallowBackspace = false;
    bool m_percent = false;
    bool m_blockStep = false;
    bool m_autoIncrementEnabled = false;
    bool m_autoIncrement = false;
    bool m_autoSelect = true;
    std::string m_autoIncrementHint;
    bool m_readOnly = false;
    QChar m_lastLetter;
    std::string m_units;
    int m_blockChange = 0;
    int m_wheelRemainder = 0;
    bool m_updatingPalette = false;
};

} // namespace OrbComp
