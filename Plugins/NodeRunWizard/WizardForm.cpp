/*
 * Carries the wizard operations of the node's stepping over to a TCustomWizard form and keeps two
 * global hooks, a form maker and a tick source. The stepping sets the events, fills the page
 * through the setters and runs ShowModal, during which the form calls back into the stepping
 * through the wrapped events. The form can be destroyed from outside, so the operations go through
 * a guarded pointer and do nothing once it is null. A dock lent to the form has to be returned
 * before the form goes. One mutex guards both hooks.
 */
#include "WizardForm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <chrono>
#include <mutex>

#include "FlowCoreGui/Docking.h"
#include "OrbelanComponents/CustomWizard.h"

namespace RunWizard {

namespace {

class CCustomWizardForm final : public IWizardForm {
public:
    explicit CCustomWizardForm(OrbComp::TCustomWizard* wizard) : m_wizard(wizard) {}
    // A QPointer turns null when its object is destroyed, so a wizard already deleted elsewhere
    // leads to a delete of null, which does nothing.
    ~CCustomWizardForm() override { delete m_wizard.data(); }

    void SetEvents(std::function<void()> back, std::function<void()> next,
                   std::function<void()> cancel) override
    {
        if (!m_wizard)
            return;
        // Fits a plain callback to the form's event signature by dropping the argument; an empty
        // function becomes an event that does nothing instead of throwing.
        auto bind = [](std::function<void()> f) {
            return [f = std::move(f)](QObject*) {
                if (f)
                    f();
            };
        };
        m_wizard->SetEvents(bind(std::move(back)), bind(std::move(next)), bind(std::move(cancel)),
                            nullptr, nullptr);
    }

    void SetCaption(const std::string& text) override
    {
        if (m_wizard)
            m_wizard->SetCaption(text.c_str());
    }
    void SetText(const std::string& text) override
    {
        if (m_wizard)
            m_wizard->SetText(text.c_str());
    }
    void SetPictureFile(const std::string& fileName) override
    {
        if (m_wizard)
            m_wizard->SetPictureFile(fileName.c_str());
    }
    void SetProgress(double fraction) override
    {
        if (m_wizard)
            m_wizard->SetProgress(fraction);
    }
    void AllowBack(bool allow) override
    {
        if (m_wizard)
            m_wizard->AllowBack(allow);
    }
    void AllowForward(bool allow) override
    {
        if (m_wizard)
            m_wizard->AllowForward(allow);
    }
    void AllowCancel(bool allow) override
    {
        if (m_wizard)
            m_wizard->AllowCancel(allow);
    }
    void LastStep(bool last) override
    {
        if (m_wizard)
            m_wizard->LastStep(last);
    }
    void VisibleProgress(bool visible) override
    {
        if (m_wizard)
            m_wizard->VisibleProgress(visible);
    }
    void VisibleCheckBox(bool visible, const std::string& skip, const std::string& next) override
    {
        if (m_wizard)
            m_wizard->VisibleCheckBox(visible, skip.c_str(), next.c_str());
    }
    void SetCheckBox(bool value) override
    {
        if (m_wizard)
            m_wizard->SetCheckBox(value);
    }
    // A form that is gone reads as unchecked, so OnNext takes no skip then.
    bool GetCheckBox() const override { return m_wizard && m_wizard->GetCheckBox(); }
    void DisableBack() override
    {
        if (m_wizard)
            m_wizard->ActionBack->setEnabled(false);
    }

    void LendDock(QWidget* dock) override
    {
        if (!m_wizard || !dock)
            return;
        // Either way PanelDock becomes the dock's parent and would delete it with itself, hence
        // the return of the dock before the form is destroyed.
        if (QLayout* layout = m_wizard->PanelDock->layout())
            layout->addWidget(dock);
        else
            dock->setParent(m_wizard->PanelDock);
        // Qt hides a widget that gets a new parent, and ReturnDock hides the dock as well, so it
        // must be shown explicitly each time.
        dock->show();
        auto* tbDock = dynamic_cast<FlowGui::TTBDock*>(dock);
        if (!tbDock)
            return;
        for (FlowGui::TTBCustomDockableWindow* window : tbDock->Windows()) {
            window->SetDragHandleStyle(FlowGui::TTBDragHandleStyle::dhNone);
            window->SetBorderStyle(FlowGui::TTBBorderStyle::bsNone);
            window->SetDockMode(FlowGui::TTBDockMode::dmCannotFloatOrChangeDocks);
            window->SetStretch(true);
        }
    }

    void ReturnDock(QWidget* dock, QWidget* home) override
    {
        if (m_wizard)
            m_wizard->LabelText->setVisible(true);
        if (!dock)
            return;
        dock->hide();
        // A null home, or one without a box layout, offers no row to insert into; the hidden dock
        // then only changes its parent.
        auto* rows = home ? dynamic_cast<QBoxLayout*>(home->layout()) : nullptr;
        if (!rows) {
            dock->setParent(home);
            return;
        }
        // Back below the main window's own top dock, where the node made it.
        int at = 0;
        // With the rows DockTop, view the loop leaves 1 and the dock goes between them; without a
        // DockTop it stays 0, the first row. Items that are not widgets are passed over.
        for (int i = 0; i < rows->count(); ++i)
            if (QWidget* w = rows->itemAt(i)->widget(); w && w->objectName() == "DockTop")
                at = i + 1;
        rows->insertWidget(at, dock);
    }

    int ShowModal() override
    {
        if (!m_wizard)
            return mrCancel;
        // The form may go while its loop runs (its owner's scheme closes): the result is then
        // a cancel.
        const QPointer<OrbComp::TCustomWizard> wizard = m_wizard;
        // Called through the local pointer because this object may be destroyed with the form
        // during the loop; no member may be touched afterwards.
        const int result = wizard->ShowModal();
        return wizard ? result : mrCancel;
    }
    void Close() override
    {
        if (m_wizard)
            m_wizard->Close();
    }
    void Cancel() override
    {
        // The window's ordinary close, not the form's own Close, which would end with mrOk; a form
        // that is not shown is left alone.
        if (m_wizard && m_wizard->isVisible())
            m_wizard->close();
    }
    QWidget* Window() const override { return m_wizard.data(); }

private:
    QPointer<OrbComp::TCustomWizard> m_wizard;
};

std::mutex g_hooksMutex;
WizardFormMaker g_formMaker;
TickSource g_tickSource;

} // namespace

std::unique_ptr<IWizardForm> MakeCustomWizardForm(OrbComp::TCustomWizard* wizard)
{
    return std::make_unique<CCustomWizardForm>(wizard);
}

void SetWizardFormMaker(WizardFormMaker maker)
{
    std::lock_guard lock(g_hooksMutex);
    g_formMaker = std::move(maker);
}

std::unique_ptr<IWizardForm> MakeHeadlessWizardForm()
{
    WizardFormMaker maker;
    {
        // The maker is copied under the lock and called outside it, so a maker may itself use the
        // hooks without deadlock.
        std::lock_guard lock(g_hooksMutex);
        maker = g_formMaker;
    }
    return maker ? maker() : nullptr;
}

void SetTickSource(TickSource source)
{
    std::lock_guard lock(g_hooksMutex);
    g_tickSource = std::move(source);
}

std::int64_t TickCount()
{
    {
        // The source runs under the lock: once SetTickSource returns, the old source is no longer
        // in use. A source must not call the hooks itself, since the mutex is not recursive.
        std::lock_guard lock(g_hooksMutex);
        if (g_tickSource)
            return g_tickSource();
    }
    using namespace std::chrono;
    // A steady clock has no agreed zero, so only the difference of two readings means anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace RunWizard
