#pragma once
// A fixture with the main window of a GUI program: the application, the frame with its docks,
// the window layer's host and the environment whose parent the frame is.

#include <gtest/gtest.h>

#include <memory>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/GUIPlugin.h"
#include "FlowCoreGui/MainFrame.h"
#include "TestSupport/QtTestApp.h"

namespace freqtest {

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        frame = std::make_unique<FlowGui::TMainFrame>();
        frame->resize(800, 600);
        host = std::make_unique<FlowGui::CGuiHost>();
        FlowCore::CreateEnvironment(FlowGui::AsWinControl(frame.get()));
    }
    // Derived fixtures free their windows and schemes first.
    void TearDown() override
    {
        host.reset();
        frame.reset();
        FlowCore::CreateEnvironment(nullptr);
    }

    std::unique_ptr<FlowGui::TMainFrame> frame;
    std::unique_ptr<FlowGui::CGuiHost> host;
};

} // namespace freqtest
