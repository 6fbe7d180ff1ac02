#include "DiagramKit/ChartSpinEdit.h"

#include <cmath>

#include <QKeyEvent>
#include <QPalette>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/ViewHelpers.h"
#include "OrbelanComponents/OrbSpinEdit.h"

namespace DiagramKit {

namespace {

constexpr int kVkReturn = 13;

} // namespace

ChartSpinEdit::ChartSpinEdit(QWidget* chart) : m_Edit(new OrbComp::TOrbSpinEdit(chart))
{
    m_Edit->setObjectName("MarkerEdit");
    m_Edit->hide();
    m_Edit->SetEnableUnits(true);
    // Enter is the model's key: the edit's own Enter would validate a second time.
    m_Edit->installEventFilter(this);
    // Each event calls a copy: the model may close the edit or open it again on the way.
    m_Edit->OnValidate = [this](QObject*) {
        if (m_Open && m_Events.Validate) {
            const auto validate = m_Events.Validate;
            validate();
        }
    };
    m_Edit->OnKeyFormValidate = [this](QObject*, int) {
        if (m_Open && m_Events.KeyFormValidate) {
            const auto validate = m_Events.KeyFormValidate;
            validate();
        }
    };
    m_Edit->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers) {
        const bool escape = key == Qt::Key_Escape;
        Key(VirtualKey(key));
        if (escape)
            key = 0;
    };
    m_Edit->OnExit = [this](QObject*) {
        if (m_Open && m_Events.Exit) {
            const auto exit = m_Events.Exit;
            exit();
        }
    };
}

ChartSpinEdit::~ChartSpinEdit()
{
    // The chart may outlive this object for a moment: its edit calls nothing any more.
    if (m_Edit) {
        m_Edit->removeEventFilter(this);
        m_Edit->OnValidate = nullptr;
        m_Edit->OnKeyFormValidate = nullptr;
        m_Edit->OnKeyDown = nullptr;
        m_Edit->OnExit = nullptr;
    }
}

void ChartSpinEdit::Key(int virtualKey)
{
    if (m_Open && m_Events.KeyDown) {
        const auto keyDown = m_Events.KeyDown;
        keyDown(virtualKey);
    }
}

bool ChartSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_Edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Key(kVkReturn);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChartSpinEdit::Open(const SSetup& setup, SEvents events)
{
    m_Events = std::move(events);
    m_Edit->SetUnits(setup.Units);
    m_Edit->SetAccuracy(setup.Accuracy);
    m_Edit->SetAllowStepChange(setup.AllowStepChange);
    m_Edit->SetMinValue(setup.MinValue);
    m_Edit->SetMaxValue(setup.MaxValue);
    // A marker that was never given a step keeps the edit's.
    if (std::isfinite(setup.Increment) && setup.Increment > 0.0)
        m_Edit->SetIncrement(setup.Increment);
    m_Edit->SetFSM(setup.FixedSubMultiplier);
    m_Edit->SetValue(setup.Value);
    m_Edit->setGeometry(setup.Left, setup.Top, setup.Width, m_Edit->GetMinHeight());
    SetTextColor(clBlack);
    m_Open = true;
    m_Edit->show();
    m_Edit->raise();
    m_Edit->SetFocus();
}

void ChartSpinEdit::Close()
{
    // Closed before it hides: the loss of focus on the way is no event.
    m_Open = false;
    m_Edit->hide();
}

void ChartSpinEdit::SetLeft(int left)
{
    m_Edit->move(left, m_Edit->y());
}

double ChartSpinEdit::Value() const
{
    return m_Edit->GetValue();
}

double ChartSpinEdit::Increment() const
{
    return m_Edit->GetIncrement();
}

void ChartSpinEdit::SetTextColor(TColor color)
{
    QPalette palette = m_Edit->palette();
    palette.setColor(QPalette::Text, ToQColor(color));
    m_Edit->setPalette(palette);
}

} // namespace DiagramKit
