#pragma once
// A main window of the Launcher in the test process: a private home with the user's
// configuration in place, the build's node libraries, and scripted message boxes.

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MainUnit.h"
#include "Platform/Dialogs.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempHome.h"

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        UsePrivateHome(env, home.path());
        env.set("XDG_RUNTIME_DIR", nullptr);
        // The tests' program folder holds no installation: the user's configuration is there.
        WriteFile(home.path() + "/config/Orbelan/Plotara/config.xml", "<config/>");
        WriteFile(home.path() + "/config/Orbelan/Plotara/MathPreset.xml", "<presets/>");
        m_previous = &Platform::Dialogs::backend();
        Platform::Dialogs::setBackend(&boxes);
    }
    void TearDown() override
    {
        form.reset();
        Platform::Dialogs::setBackend(m_previous == &boxes ? nullptr : m_previous);
    }

    // A main window with this command line (no scheme open dialog is offered).
    Launcher::TMainForm& Make(std::vector<std::string> arguments)
    {
        Launcher::SLauncherSetup setup;
        setup.arguments = std::move(arguments);
        setup.pluginFolder = std::string(PLOTARA_BINARY_DIR) + "/bin/Plugins";
        form.reset();
        form = std::make_unique<Launcher::TMainForm>(setup);
        form->OnChooseSchemeFile = [] { return std::optional<std::string>(); };
        return *form;
    }

    static std::string Demo() { return std::string(PLOTARA_BINARY_DIR) + "/bin/schemes/demo.qms"; }

    // Every file below `folder` with its content.
    static std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder)
    {
        std::vector<std::pair<std::string, std::string>> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec))
                files.emplace_back(it->path().string(), ReadFile(it->path().string()));
            else
                files.emplace_back(it->path().string() + "/", "");
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    TempFolder home;
    ScopedEnv env;
    Platform::ScriptedBackend boxes;
    std::unique_ptr<Launcher::TMainForm> form;

private:
    Platform::IDialogBackend* m_previous = nullptr;
};
