#pragma once
// A main-window frame with the window layer installed, the environment pointing at it, and
// message boxes recorded (assertion reports answered No).

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "Platform/Dialogs.h"
#include "TestSupport/QtTestApp.h"

class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        m_previousDialogs = &Platform::Dialogs::backend();
        Platform::Dialogs::setBackend(&dialogs);
        frame = std::make_unique<FlowGui::TMainFrame>();
        frame->setObjectName(QStringLiteral("MainForm"));
        frame->resize(800, 600);
        host = std::make_unique<FlowGui::CGuiHost>();
        FlowCore::CreateEnvironment(FlowGui::AsWinControl(frame.get()));
    }
    void TearDown() override
    {
        frame.reset();
        host.reset();
        FlowCore::CreateEnvironment(nullptr);
        Platform::Dialogs::setBackend(m_previousDialogs);
    }

    void ShowFrame()
    {
        frame->show();
        QApplication::processEvents();
    }

    // The number of assertion reports shown whose text names `expression`.
    int Reports(const std::string& expression) const
    {
        int count = 0;
        for (const auto& box : dialogs.shown())
            if (box.text.find(expression) != std::string::npos)
                ++count;
        return count;
    }

    FlowGui::TTBCustomItem* Root() const { return frame->MainMenu()->Items(); }

    Platform::ScriptedBackend dialogs;
    std::unique_ptr<FlowGui::TMainFrame> frame;
    std::unique_ptr<FlowGui::CGuiHost> host;

private:
    Platform::IDialogBackend* m_previousDialogs = nullptr;
};

// Captions of the sub-items of `menu`, separators as "-".
inline std::vector<std::string> Captions(const FlowGui::TTBCustomItem* menu)
{
    std::vector<std::string> out;
    for (int i = 0; i < menu->Count(); ++i)
        out.push_back(menu->Item(i)->IsSeparator() ? std::string("-")
                                                   : menu->Item(i)->Caption().toStdString());
    return out;
}
