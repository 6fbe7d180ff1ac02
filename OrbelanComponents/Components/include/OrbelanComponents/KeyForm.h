#pragma once
// TKeyForm: the pop-up numeric keypad of TOrbSpinEdit. One keypad exists per process; the
// first step click of any spin edit creates it, every step click attaches that edit to it.
// Digits, sign, comma and delete edit the attached edit's text; a sub-multiplier and unit
// button ("МГц") or the accept button sets the value; a values list offers the edit's allowed
// values; the step group sets an additive step, a multiplicative one written "x<factor>", or
// automatic stepping. The keypad hangs below the edit, right-aligned with it, and closes when
// it loses the activation. Buttons carry their meaning in the dynamic property "tag":
// 0-9 digits, 11 sign, 12 comma, 13 delete, 14 multiplicative-step marker, 20 accept,
// 40 + p the sub-multiplier 10^p.

#include <QWidget>

#include "OrbelanComponents/Export.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QToolButton;

namespace OrbComp {

class TOrbSpinEdit;

class ORBCOMP_API TKeyForm : public QWidget {
public:
    explicit TKeyForm(QWidget* owner = nullptr);
    ~TKeyForm() override;

    // The keypad of the process; created when `create` is set and there is none.
    static TKeyForm* Shared(bool create);
    // Destroys the keypad of the process (the next step click creates a new one).
    static void DestroyShared();

    TOrbSpinEdit* GetEdit() const { return m_edit; }
    // Attaches the edit and lays the keypad out for it.
    void AttachEdit(TOrbSpinEdit* edit);
    // Lets go of the edit when it is the attached one: the keypad hides, no edit is attached.
    void DetachEdit(TOrbSpinEdit* edit);
    // Leaves step mode and closes the keypad.
    void Deactivated();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Busy;

    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormKeyDown(int key);
    void ArrangeUnitButtons();
    void ButtonClick(QAbstractButton* sender);
    void ValueListSelect();
    void StepEditClick();
    void ApplyStep();
    void CheckBoxAutoClick();
    void LayOutPanel();
    QToolButton* AddButton(const char* name, int x, int y, int w, int tag, const QString& text,
                           const QColor& colour, int pixelSize);

    QWidget* BasePanel;
    QToolButton* Key7Button;
    QToolButton* Key8Button;
    QToolButton* Key9Button;
    QToolButton* Key6Button;
    QToolButton* Key5Button;
    QToolButton* Key4Button;
    QToolButton* Key3Button;
    QToolButton* Key2Button;
    QToolButton* Key1Button;
    QToolButton* KeyBackButton;
    QToolButton* KeyUnit2Button;
    QToolButton* KeyUnit1Button;
    QToolButton* Key0Button;
    QToolButton* KeyUnit0Button;
    QToolButton* KeyPointButton;
    QToolButton* KeyPlusButton;
    QGroupBox* StepGroupBox;
    TOrbSpinEdit* StepEdit1;
    QCheckBox* CheckBoxAuto;
    QListWidget* ValueList;

    TOrbSpinEdit* m_edit = nullptr;
    bool m_stepMode = false;
    bool m_freshEntry = false;
    bool m_updating = false;
    int m_busy = 0;   // handlers running: the keypad is not deleted under them
};

} // namespace OrbComp
