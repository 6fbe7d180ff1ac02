// The calibration wizard's stepping: opening, the step change, Next, Back and cancel, the
// index echo while the wizard is open and the automatic advance on a step's complete data.
#include <QWidget>

#include "NodeKit/NodeKit.h"
#include "NodeRunWizard.h"
#include "Platform/Dialogs.h"

namespace RunWizard {

namespace {

constexpr const char* kUnit = "NodeRunWizard";

} // namespace

bool TNodeRunWizard::IsFinalStep(int step) const
{
    const int count = static_cast<int>(m_Steps.size());
    if (step >= count - 1)
        return true;
    return step >= 0 && m_Steps[static_cast<std::size_t>(step)].Final;
}

QWidget* TNodeRunWizard::StepDock(int step) const
{
    if (step < 0 || step >= static_cast<int>(m_Steps.size()))
        return nullptr;
    return static_cast<QWidget*>(m_Steps[static_cast<std::size_t>(step)].Dock);
}

void TNodeRunWizard::OpenWizard()
{
    // Without a form there is nothing to show; a second opening while the loop still runs
    // (the wizard is closing) waits for the next start.
    if (!m_Form || m_ModalRun)
        return;
    m_SweepingAtStart = m_Sweeping.load();
    SModalRun run;
    m_ModalRun = &run;
    SetStep(0);
    m_Form->DisableBack();
    IWizardForm* form = m_Form.get();
    const int result = form->ShowModal();
    if (run.finalized)
        return; // the scheme stopped in the loop: the node did the rest and may be gone
    m_ModalRun = nullptr;
    if (run.ended)
        return;
    if (result != IWizardForm::mrOk && !m_SweepingAtStart) {
        CancelRun();
        m_CurrentStep = -1;
    }
}

void TNodeRunWizard::EndOpenWizard()
{
    if (!m_ModalRun || m_ModalRun->ended)
        return;
    SModalRun& run = *m_ModalRun;
    run.ended = true;
    if (run.closedOk)
        return; // closed after the last step; only its loop is still on the stack
    if (m_CurrentStep != -1) {
        if (m_Form)
            m_Form->Cancel(); // the form's cancel event: OnCancel
        if (m_CurrentStep != -1)
            OnCancel();
    }
    if (!m_SweepingAtStart)
        CancelRun();
    m_CurrentStep = -1;
}

void TNodeRunWizard::SetStep(int n)
{
    const int count = static_cast<int>(m_Steps.size());
    // The step left gives its dock back.
    if (QWidget* dock = StepDock(m_CurrentStep); dock && m_Form)
        m_Form->ReturnDock(dock, HostWindow());
    m_CurrentStep = n;

    // Past the last step the wizard closes.
    if (n >= count) {
        if (m_ModalRun)
            m_ModalRun->closedOk = true;
        if (m_Form)
            m_Form->Close();
        m_CurrentStep = -1;
        if (!m_SweepingAtStart)
            CancelRun();
        NotifyWizardEnded();
        return;
    }

    const SStepInfo& step = m_Steps[static_cast<std::size_t>(n)];
    const bool final = IsFinalStep(n);
    const bool measuring = step.Index >= 0;
    if (final) {
        if (m_NoReset && m_SweepingAtStart)
            UpdateWindow();
        SetCorrection(true);
        SendIndex(0);
    }

    // The step's page.
    if (IWizardForm* form = m_Form.get()) {
        form->AllowBack(n != 0 && !measuring);
        form->AllowForward(!measuring);
        form->AllowCancel(!final);
        form->LastStep(final || step.Done);
        form->SetText(step.Text);
        form->SetCaption(step.Caption);
        form->VisibleProgress(measuring && step.RunMode != 0);
        form->VisibleCheckBox(step.AllowSkip != 0, step.MsgSkip, step.MsgNext);
        form->SetCheckBox(step.CheckBoxState);
        if (QWidget* dock = StepDock(n))
            form->LendDock(dock);
        form->SetProgress(-1);
        form->SetPictureFile(step.Picture);
    }
    if (!final && m_Correction)
        SetCorrection(false);

    // A measuring step selects its index and runs.
    if (measuring)
        StartMeasuringStep(n);
}

void TNodeRunWizard::StartMeasuringStep(int n)
{
    const SStepInfo& step = m_Steps[static_cast<std::size_t>(n)];
    const bool keepRun = m_NoReset && m_SweepingAtStart;
    m_WaitForStart = !keepRun;
    m_IgnoreData = !keepRun;
    m_PointsCounted = 0;
    if (!m_SweepingAtStart && m_Heating > 0) {
        m_HeatingStart = TickCount();
        m_HeatingState = 1;
    } else {
        m_HeatingState = 0;
    }
    if (keepRun)
        UpdateWindow();
    if (SendIndex(step.Index) == 1)
        Run(m_HeatingState == 1 ? ERunMode{3} : step.RunMode);
}

void TNodeRunWizard::WizardIndexEcho(double value)
{
    const int current = m_CurrentStep;
    if (current < 0 || current >= static_cast<int>(m_Steps.size()))
        return;
    const SStepInfo& step = m_Steps[static_cast<std::size_t>(current)];
    const bool final = IsFinalStep(current);
    if (m_StepRunStarted || final) {
        if (m_oCorrection && m_oCorrection->IsLinked() && final && !m_SweepingAtStart)
            Run(2);
        else if (step.RunMode == 0 && step.Index >= 0)
            OnNext();
        return;
    }
    if (m_SweepingAtStart && (step.Index < 0 || m_NoReset)) {
        if (m_NoReset)
            m_StepRunStarted = true;
        return; // the instrument keeps its own run
    }
    if (step.Index != value)
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeRunWizard::OnIndex"),
                               "Step.Index==pkt->GetValue()", Name());
    if (step.RunMode == 0) {
        SetStep(current + 1);
        return;
    }
    m_StepRunStarted = true;
    Run(m_HeatingState == 1 || m_SweepingAtStart ? ERunMode{3} : step.RunMode);
}

void TNodeRunWizard::HaveDataNotify(bool finished, int percent, int step)
{
    // A notice posted just before the wizard closed or went on speaks of a step that is no
    // longer shown: it neither moves the progress nor advances.
    const int current = m_CurrentStep;
    if (current < 0 || current >= static_cast<int>(m_Steps.size()) || step != current)
        return;
    try {
        if (m_Form)
            m_Form->SetProgress(percent * 0.01);
        if (percent >= 1 && finished) {
            // Cleared before the step changes: the processing step reads the step first and
            // then this flag, so it never counts the instrument's next sweep for the new step.
            m_StepRunStarted = false;
            if (!IsFinalStep(current)) {
                SetStep(current + 1);
                const int next = m_CurrentStep;
                if (m_SweepingAtStart && next >= 0 && !IsFinalStep(next))
                    SendIndex(0);
            }
        }
    } catch (...) {
        Platform::MessageRequest box;
        box.caption = NodeKit::Tr("Мастер запуска и калибровки");
        box.text = NodeKit::Tr("Исключение в мастере калибровки");
        box.icon = Platform::MsgIcon::Error;
        box.systemModal = true;
        Platform::Dialogs::showMessage(box);
    }
}

void TNodeRunWizard::OnNext()
{
    const int count = static_cast<int>(m_Steps.size());
    const int current = m_CurrentStep;
    if (current < 0 || current >= count)
        return;
    SStepInfo& step = m_Steps[static_cast<std::size_t>(current)];
    const bool skipTaken = m_Form && m_Form->GetCheckBox();
    step.CheckBoxState = skipTaken;
    const int skip = skipTaken ? step.AllowSkip : 0;
    int target = count;
    if (!step.Final) {
        target = current + 1 + skip;
        if (target >= 0 && target < count && m_Steps[static_cast<std::size_t>(target)].Index >= 0 &&
            m_RFButtonOff) {
            Platform::MessageRequest box;
            box.caption = NodeKit::Tr("Калибровка");
            box.text = NodeKit::Tr("ВНИМАНИЕ!\nПроверьте состояние кнопки СВЧ и нажмите \"ОК\" "
                                   "для продолжения калибровки.");
            box.icon = Platform::MsgIcon::Warning;
            box.owner = m_Form ? m_Form->Window() : nullptr;
            Platform::Dialogs::showMessage(box);
        }
    }
    SetStep(target);
}

void TNodeRunWizard::OnBack()
{
    bool passedFinal = false;
    for (int i = m_CurrentStep - 1; i >= 0; --i) {
        const SStepInfo& step = m_Steps[static_cast<std::size_t>(i)];
        if (step.Index >= 0 || step.Final) {
            passedFinal = passedFinal || step.Final;
            continue;
        }
        if (!passedFinal || step.AllowSkip != 0) {
            SetStep(i);
            return;
        }
    }
}

void TNodeRunWizard::OnCancel()
{
    // The dock of the step shown goes back to the main window, as on a step change.
    if (QWidget* dock = StepDock(m_CurrentStep); dock && m_Form)
        m_Form->ReturnDock(dock, HostWindow());
    m_CurrentStep = -1;
    m_StepRunStarted = false;
    NotifyWizardEnded();
    SetCorrection(false);
    SendIndex(0);
}

} // namespace RunWizard
