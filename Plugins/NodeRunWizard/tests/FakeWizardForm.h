#pragma once
// A recording wizard form for the headless suites: it keeps what the node's stepping set (the
// page state and a log of the calls), and its modal run is a script of the test that plays the
// user (Next, Back, Cancel, the skip choice) and the instrument while the form is shown.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WizardForm.h"

namespace runwizardtest {

class FakeWizardForm final : public RunWizard::IWizardForm {
public:
    // The page as the node left it.
    struct SPage {
        bool back = false;
        bool forward = false;
        bool cancel = false;
        bool last = false;
        bool progress = false;
        bool choice = false;
        std::string skip;
        std::string next;
        std::string text;
        std::string caption;
        std::string picture;
        double fraction = 0;
        QWidget* dock = nullptr;
    };

    void SetEvents(std::function<void()> back, std::function<void()> next,
                   std::function<void()> cancel) override
    {
        m_back = std::move(back);
        m_next = std::move(next);
        m_cancel = std::move(cancel);
    }
    void SetCaption(const std::string& text) override
    {
        page.caption = text;
        log.push_back("caption " + text);
        if (onCaption)
            onCaption(text);
    }
    void SetText(const std::string& text) override { page.text = text; }
    void SetPictureFile(const std::string& fileName) override { page.picture = fileName; }
    void SetProgress(double fraction) override
    {
        page.fraction = fraction;
        progress.push_back(fraction);
    }
    void AllowBack(bool allow) override { page.back = allow; }
    void AllowForward(bool allow) override { page.forward = allow; }
    void AllowCancel(bool allow) override { page.cancel = allow; }
    void LastStep(bool last) override { page.last = last; }
    void VisibleProgress(bool visible) override { page.progress = visible; }
    void VisibleCheckBox(bool visible, const std::string& skip, const std::string& next) override
    {
        page.choice = visible;
        page.skip = skip;
        page.next = next;
    }
    void SetCheckBox(bool value) override { checked = value; }
    bool GetCheckBox() const override { return checked; }
    void DisableBack() override { page.back = false; }
    void LendDock(QWidget* dock) override { page.dock = dock; }
    void ReturnDock(QWidget* dock, QWidget*) override
    {
        if (page.dock == dock)
            page.dock = nullptr;
    }

    int ShowModal() override
    {
        open = true;
        result = 0;
        ++shown;
        if (script)
            script(*this);
        if (open) // the script left it open: the user closes the window
            Cancel();
        return result;
    }
    void Close() override
    {
        log.push_back("close");
        open = false;
        result = mrOk;
    }
    void Cancel() override
    {
        if (!open)
            return;
        log.push_back("cancel");
        open = false;
        result = mrCancel;
        if (m_cancel)
            m_cancel();
    }
    QWidget* Window() const override { return nullptr; }

    // The user's buttons: only while the page allows them.
    bool Next()
    {
        if (!open || !page.forward)
            return false;
        m_next();
        return true;
    }
    bool Back()
    {
        if (!open || !page.back)
            return false;
        m_back();
        return true;
    }

    SPage page;
    bool checked = false;
    bool open = false;
    int result = 0;
    int shown = 0;
    std::vector<std::string> log; // "caption <step caption>", "close", "cancel"
    std::vector<double> progress;
    // Called while a step's page is being set up (the node's step has changed already).
    std::function<void(const std::string&)> onCaption;
    std::function<void(FakeWizardForm&)> script;

private:
    std::function<void()> m_back;
    std::function<void()> m_next;
    std::function<void()> m_cancel;
};

// Installs the fake as the form of headless wizard nodes, and a fake clock, for its life.
class FakeWizardHooks {
public:
    FakeWizardHooks()
    {
        RunWizard::SetWizardFormMaker([this] {
            auto form = std::make_unique<FakeWizardForm>();
            form->script = script;
            forms.push_back(form.get());
            return form;
        });
        RunWizard::SetTickSource([this] { return now.load(); });
    }
    ~FakeWizardHooks()
    {
        RunWizard::SetWizardFormMaker(nullptr);
        RunWizard::SetTickSource(nullptr);
    }
    FakeWizardHooks(const FakeWizardHooks&) = delete;
    FakeWizardHooks& operator=(const FakeWizardHooks&) = delete;

    // The script of forms made from now on.
    std::function<void(FakeWizardForm&)> script;
    std::vector<FakeWizardForm*> forms;
    std::atomic<std::int64_t> now{0};
};

} // namespace runwizardtest
