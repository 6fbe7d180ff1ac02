#pragma once
// The wizard operations the run wizard node's stepping uses. In the product they drive the
// calibration wizard form (TCustomWizard, MakeCustomWizardForm); the headless suites put a
// recording fake in its place (SetWizardFormMaker).
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace OrbComp {
class TCustomWizard;
}

namespace RunWizard {

class IWizardForm {
public:
    // Modal results.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    virtual ~IWizardForm() = default;

    // The Back, Next and cancel events (the cancel event fires when the form ends other than
    // through Close).
    virtual void SetEvents(std::function<void()> back, std::function<void()> next,
                           std::function<void()> cancel) = 0;

    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetPictureFile(const std::string& fileName) = 0;
    // The share done, 0..1; a value not above 0 restarts the time-left display.
    virtual void SetProgress(double fraction) = 0;
    virtual void AllowBack(bool allow) = 0;
    virtual void AllowForward(bool allow) = 0;
    virtual void AllowCancel(bool allow) = 0;
    // Next becomes the finishing button.
    virtual void LastStep(bool last) = 0;
    virtual void VisibleProgress(bool visible) = 0;
    // The skip choice: `skip` its caption, `next` (not empty) the caption of going on as a
    // second choice.
    virtual void VisibleCheckBox(bool visible, const std::string& skip,
                                 const std::string& next) = 0;
    virtual void SetCheckBox(bool value) = 0;
    virtual bool GetCheckBox() const = 0;
    // Disables the Back action.
    virtual void DisableBack() = 0;

    // Shows `dock` (a widget of the main window) in the form instead of the step's text, its
    // tool windows fixed in place; gives it back (hidden, into `home`) and shows the text again.
    virtual void LendDock(QWidget* dock) = 0;
    virtual void ReturnDock(QWidget* dock, QWidget* home) = 0;

    // Shows the form modally; the modal result (mrOk after Close).
    virtual int ShowModal() = 0;
    // Ends the form with mrOk; the cancel event does not fire.
    virtual void Close() = 0;
    // Ends the form as the user's cancel: the cancel event fires, the result is mrCancel.
    virtual void Cancel() = 0;
    // The form's window, owner of its message boxes (null: none).
    virtual QWidget* Window() const = 0;
};

// The product's form: the operations on `wizard`, which the returned object owns (deleted with
// it).
std::unique_ptr<IWizardForm> MakeCustomWizardForm(OrbComp::TCustomWizard* wizard);

// Makes the form of a wizard node without a window host; null (the default) makes none.
using WizardFormMaker = std::function<std::unique_ptr<IWizardForm>()>;
void SetWizardFormMaker(WizardFormMaker maker);
std::unique_ptr<IWizardForm> MakeHeadlessWizardForm();

// The node's millisecond steady clock (the warm-up); null restores the system's.
using TickSource = std::function<std::int64_t()>;
void SetTickSource(TickSource source);
std::int64_t TickCount();

} // namespace RunWizard
