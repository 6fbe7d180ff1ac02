// Marker template files for check_marker_templates.py. A diagram with the traces "S21", "T2"
// and "Трасса 3" on a 401-point channel (1..401 Hz, peaks at points 100, 200 and 300):
//   save <file>  sets markers 0, 4, 5 and 29 and compact mode, saves the template and prints
//                the markers' parameters as JSON;
//   load <file>  loads the template and prints the parameters of all thirty markers (or
//                {"result": -1}).
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Measurement.h"
#include "DiagramKitTestSupport/FakeControl.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"

using namespace DiagramKit;

namespace {

// JSON has no NaN literal, so NaN is written as the string "NaN". Seventeen significant digits are
// enough to read back the identical double.
std::string Number(double v)
{
    if (std::isnan(v))
        return "\"NaN\"";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Values are inserted as they are, without escaping, which works because they are numbers, true,
// false or the quoted "NaN". The id is written first without a comma, so that `add` can put one
// before each further key.
std::string Json(CMarker& m, int id)
{
    const SMarkParams p = m.GetParams();
    std::string s = "{\"id\": " + std::to_string(id);
    const auto add = [&](const char* name, const std::string& value) {
        s += std::string(", \"") + name + "\": " + value;
    };
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    add("nTrace", std::to_string(p.nTrace));
    add("nDeltaTrace", std::to_string(p.nDeltaTrace));
    add("dTargetLevel", Number(p.dTargetLevel));
    add("dDivergence", Number(p.dDivergence));
    add("dPosition", Number(p.dPosition));
    add("bFullRange", flag(p.bFullRange));
    add("dRangeStart", Number(p.dRangeStart));
    add("dRangeStop", Number(p.dRangeStop));
    add("bEnabled", flag(p.bEnabled));
    add("bDeltaMeasure", flag(p.bDeltaMeasure));
    add("bShowStatInfo", flag(p.bShowStatInfo));
    add("dFramePos", Number(p.dFramePos));
    add("bDivergenceRight", flag(p.bDivergenceRight));
    // Enumerations are written as their numbers, so renumbering one changes this output.
    add("Mode", std::to_string(p.Mode));
    add("nStimulusFraction", std::to_string(p.nStimulusFraction));
    add("nValueFraction", std::to_string(p.nValueFraction));
    add("uLineMask", std::to_string(p.uLineMask));
    add("bParked", flag(p.bParked));
    add("bTracking", flag(p.bTracking));
    add("bDiscrete", flag(p.bDiscrete));
    add("ExtremeMode", std::to_string(p.ExtremeMode));
    add("dExcursion", Number(p.dExcursion));
    add("nCounterState", std::to_string(p.nCounterState));
    add("dCounterAccuracy", Number(p.dCounterAccuracy));
    add("dStep", Number(p.dStep));
    add("dMinStep", Number(p.dMinStep));
    add("dMaxStep", Number(p.dMaxStep));
    add("nExtremum", std::to_string(p.nExtremum));
    // The last three keys come from the marker's own state and not from SMarkParams.
    add("activated", flag(m.GetActivated()));
    add("selected", flag(m.IsSelected()));
    add("freq", Number(m.GetFreq()));
    return s + "}";
}

// The order matters: the parameters are read after linking and activating, so the set handed back
// by SetParams already reflects both. Starting from a fresh SMarkParams would overwrite them and
// every other field `change` leaves alone.
void SetUp(CMarker& m, const char* trace, void (*change)(SMarkParams&))
{
    m.LinkToTrace(trace);
    m.SetActive(true);
    SMarkParams p = m.GetParams();
    change(p);
    m.SetParams(&p);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s save|load <file>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    // The dispatcher and the dialog backend are installed before the diagram is built. The inner
    // block below ends the lives of the diagram, channel and control before both are taken out
    // again.
    Platform::HeadlessDispatcher ui;
    Platform::UiDispatcher::install(&ui);
    Platform::ScriptedBackend dialogs;
    Platform::Dialogs::setBackend(&dialogs);
    int status = 0;
    {
        DiagramKitTest::FakeControl control;
        CMeasurement channel;
        DiagramKitTest::SetUpS21(channel);
        channel.SetPointsCount(401);
        channel.SetParameter("reference_level", "-10");
        // Held by pointer because the geometry needs the diagram's chart model and must be
        // declared after it. Plain locals would be destroyed in reverse order, geometry first,
        // while the diagram still points to it.
        auto diagram = std::make_unique<CDiagram>(&control);
        DiagramKitTest::FixedPlotGeometry geometry(*diagram->GetChartModel(), {40, 10, 440, 310});
        diagram->SetPlotGeometry(&geometry);
        diagram->SetChartSize(480, 340);
        diagram->SetFirstMeasurement(&channel);
        // Each new trace is the last one, so the names go to indices 0, 1 and 2. The markers are
        // linked by these names, one of them outside ASCII.
        for (const char* name : {"S21", "T2", "Трасса 3"}) {
            diagram->AddDataTrace();
            diagram->GetTrace(diagram->GetTraceCount() - 1)->SetName(name);
        }
        std::vector<double> x(401), y(401);
        // Stimuli run one ahead of the indices: point 200 lies at 201 Hz. Each peak is a triangle
        // reaching 0 and falling by 1 per point to the floor of -40, so point 180 is at -20 and
        // point 150, between two peaks, at -40.
        for (int i = 0; i < 401; ++i) {
            x[i] = 1.0 + i;
            y[i] = -40.0;
            for (int peak : {100, 200, 300})
                y[i] = std::max(y[i], -std::abs(double(i - peak)));
        }
        // Sent after the traces exist, so that they are there to receive the block.
        channel.AddData(0, 401, x.data(), y.data(), nullptr, true);
        auto& manager = *dynamic_cast<CMarkersManager*>(diagram->Markers());
        // Set before the mode is looked at, so saving and loading both run with the counter
        // enabled.
        manager.SetFreqCounterEnabled(true);
        if (mode == "save") {
            SetUp(*manager.Marker(0), "S21", [](SMarkParams& p) {
                p.dPosition = 123.5;
                p.nStimulusFraction = 4;
                p.nValueFraction = 1;
                p.bShowStatInfo = true;
                p.dFramePos = 12.5;
                p.nCounterState = 1;
                p.dCounterAccuracy = 10.0;
            });
            // The range 150..260 Hz takes in only the middle peak, at 201 Hz. Without it three
            // equal maxima of 0 would compete.
            SetUp(*manager.Marker(4), "T2", [](SMarkParams& p) {
                p.Mode = mMaxPower;
                p.bFullRange = false;
                p.dRangeStart = 150.0;
                p.dRangeStop = 260.0;
                p.dDivergence = 3.0;
                p.bDivergenceRight = true;
                p.ExtremeMode = xAdaptive;
                p.nExtremum = 2;
                p.dExcursion = 1.5;
            });
            // The level -20 is crossed on both flanks of each peak, 20 points from its top, for
            // example at 81 and 121 Hz.
            SetUp(*manager.Marker(5), "Трасса 3", [](SMarkParams& p) {
                p.Mode = mLevelPower;
                p.dTargetLevel = -20.0;
                p.bDeltaMeasure = true;
                p.nDeltaTrace = 0;
                p.bDiscrete = true;
                p.ExtremeMode = xSingle;
            });
            // This marker is neither linked nor activated here, and only two fields are changed,
            // so the file also covers a marker without a trace assigned.
            CMarker& last = *manager.Marker(29);
            SMarkParams p = last.GetParams();
            p.bTracking = false;
            p.nStimulusFraction = 2;
            last.SetParams(&p);
            manager.SetCompact(true);
            status = manager.SaveMarkersToFile(argv[2]);
            std::printf("{\"result\": %d, \"compact\": true, \"traces\": [\"S21\", \"T2\", "
                        "\"Трасса 3\"], \"markers\": [",
                        status);
            // The parameters are read after saving, from the live markers and not from the file,
            // which makes them the reference for what the file should contain.
            const int ids[] = {0, 4, 5, 29};
            for (int k = 0; k < 4; ++k)
                std::printf("%s%s", k ? ", " : "", Json(*manager.Marker(ids[k]), ids[k]).c_str());
            std::printf("]}\n");
        } else if (mode == "load") {
            // The markers are printed whatever the status is; `result` tells whether they came
            // from the file.
            status = manager.LoadMarkersFromFile(argv[2]);
            std::printf("{\"result\": %d, \"compact\": %s, \"markers\": [", status,
                        manager.IsCompact() ? "true" : "false");
            for (int i = 0; i < 30; ++i)
                std::printf("%s%s", i ? ", " : "", Json(*manager.Marker(i), i).c_str());
            std::printf("]}\n");
        } else {
            // An unknown mode prints nothing and ends with exit code 1, like a failed save or
            // load. Exit code 2 is kept for a wrong number of arguments.
            status = 2;
        }
        diagram.reset(); // before the geometry it asks
    }
    Platform::Dialogs::setBackend(nullptr);
    Platform::UiDispatcher::install(nullptr);
    return status == 0 ? 0 : 1;
}
