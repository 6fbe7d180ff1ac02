#pragma once
// A main-window frame named "MainForm" with the window layer installed and the environment
// pointing at it, for node suites and views that run nodes with windows. Make QApplication
// first; destroy anything that uses the frame before this.

#include <QString>
#include <memory>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"

namespace nodetest {

struct TestMainWindow {
    explicit TestMainWindow(int width = 800, int height = 600)
    {
        frame = std::make_unique<FlowGui::TMainFrame>();
        frame->setObjectName(QStringLiteral("MainForm"));
        frame->resize(width, height);
        host = std::make_unique<FlowGui::CGuiHost>();
        FlowCore::CreateEnvironment(FlowGui::AsWinControl(frame.get()));
    }
    ~TestMainWindow()
    {
        host.reset();
        frame.reset();
        FlowCore::CreateEnvironment(nullptr);
    }
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;

    std::unique_ptr<FlowGui::TMainFrame> frame;
    std::unique_ptr<FlowGui::CGuiHost> host;
};

} // namespace nodetest
