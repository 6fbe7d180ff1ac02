#pragma once
// A diagram "D1" of a fake control, following an S21 channel, with a headless UI loop and
// scripted boxes: the fixture of the diagram suites. The diagram has the recording markers
// stand-in unless the suite asks for the real markers.

#include <gtest/gtest.h>

#include <memory>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKitTestSupport/FakeControl.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

namespace DiagramKitTest {

class DiagramFixture : public ::testing::Test {
protected:
    // recording: the diagram gets the recording stand-in, else the real markers manager.
    explicit DiagramFixture(bool recording = true) : recordingMarkers(recording) {}

    bool recordingMarkers;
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
        if (recordingMarkers)
            DiagramKit::SetMarkersManagerFactory(DiagramKit::RecordingMarkersFactory());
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

// The diagram with the real markers manager on a fixed plot of (40, 10)-(440, 310) in a
// 480 x 340 chart: the fixture of the marker suites.
class MarkersFixture : public DiagramFixture {
protected:
    MarkersFixture() : DiagramFixture(false) {}

    void SetUp() override
    {
        DiagramFixture::SetUp();
        geometry = std::make_unique<FixedPlotGeometry>(*diagram->GetChartModel(),
                                                       DiagramKit::TRect{40, 10, 440, 310});
        diagram->SetPlotGeometry(geometry.get());
        diagram->SetChartSize(480, 340);
    }
    void TearDown() override
    {
        DiagramFixture::TearDown();
        geometry.reset();
    }
    DiagramKit::CMarkersManager& Manager()
    {
        return *dynamic_cast<DiagramKit::CMarkersManager*>(diagram->Markers());
    }
    DiagramKit::CMarker& M(unsigned i) { return *Manager().Marker(i); }

    std::unique_ptr<FixedPlotGeometry> geometry;
};

} // namespace DiagramKitTest
