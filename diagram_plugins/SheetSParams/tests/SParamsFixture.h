#pragma once
// The S-parameter page on a real area: channels made to order (name, response quantity,
// "channel" parameter), measuring traces fed through their channels, modal forms answered
// through their controls, boxes and file dialogs scripted.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "SParamsAutomation.h"
#include "SheetSParams.h"
#include "TestSupport/TempFolder.h"
#include "ViewFixture.h"

class QDialog;

namespace SParamsTest {

struct SChannel {
    const char* name;
    const char* quantity;
    const char* channel = "";
};

// Runs `act` on the next modal dialog as soon as it shows (the event loop polls for it).
void WhenModal(std::function<void(QDialog*)> act);

class PageFixture : public ::testing::Test {
protected:
    PageFixture();
    void SetUp() override;

    // Measurement 0 is the area's channel, renamed; the others are made.
    void Channels(const std::vector<SChannel>& list);
    // A measuring trace of diagram `diagram` on channel `channel` fed with one sweep.
    DiagramKit::CTrace* Measuring(unsigned diagram, unsigned channel, const std::vector<double>& x,
                                  const std::vector<double>& y,
                                  const std::vector<double>& z = {});
    // A memory trace of diagram `diagram` bound to channel `channel` holding the points (a
    // diagram holds at most ten measuring traces).
    DiagramKit::CTrace* Memory(unsigned diagram, unsigned channel, const std::vector<double>& x,
                               const std::vector<double>& y, const std::vector<double>& z = {});
    // Stops the modal watchers still waiting.
    static void StopWatchers();
    ~PageFixture() override { StopWatchers(); }
    // The traces of diagram 0 whose names begin with the text.
    std::vector<DiagramKit::TraceInterface*> TracesNamed(const std::string& prefix);
    // A second diagram; null when the control refused one.
    DiagramKit::CDiagram* SecondDiagram();
    std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
    std::vector<std::string> BoxTexts() const { return area.Ui.Texts(); }
    // The page's automation object as its interface; null when it gives none.
    Platform::Ptr<SheetSParams::ISParams_COM> Object();

    DiagramKitViewTest::AreaFixture area;
    SheetSParams::CPropPageSParameters* page = nullptr;
    std::vector<DiagramKit::CMeasurement*> channels;
    TempFolder dir;
};

} // namespace SParamsTest
