#pragma once
// A diagram "D1" of a fake control, following an S21 channel, with a headless UI loop and
// scripted boxes: the fixture of the diagram suites.

#include <gtest/gtest.h>

#include <memory>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKitTestSupport/FakeControl.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace DiagramKitTest {

class DiagramFixture : public ::testing::Test {
protected:
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    FakeControl control;
    DiagramKit::CMeasurement channel;
    std::unique_ptr<DiagramKit::CDiagram> diagram;

    void SetUp() override
    {
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        SetUpS21(channel);
        diagram = std::make_unique<DiagramKit::CDiagram>(&control);
        diagram->SetName("D1");
        diagram->SetFirstMeasurement(&channel);
    }
    void TearDown() override
    {
        diagram.reset();
        DiagramKit::SetMarkersManagerFactory(nullptr);
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }
};

} // namespace DiagramKitTest
