// The quantity filter on the emulator's model: S21 of bin/Data/DUT.s2p in three diagrams, as
// "CMag(dB)", as group delay ("ns") and on the Smith chart, each trace's filter loaded from
// bin/diagram_plugins and set through its automation object as a client sets it. The
// time-domain filter on a 2.5 ns line into 75 ohm: the line's impulse and the load's step, in
// ns and in metres.

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/FilterBase.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Trace.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Automation.h"
#include "Views.h"

using namespace DiagramKit;

namespace {

// The trace's quantity filter converts from "Cmplx" to the destination (DISPID 1, SetMode).
bool SetQuantity(CTrace& trace, const char* destination)
{
    CFilter* filter = trace.GetFilter("QUANTITY");
    if (!filter)
        return false;
    auto object = Platform::Ptr<Platform::IDispatch>::adopt(filter->GetAutomationInterface());
    std::vector<Platform::Variant> args{Platform::Variant(std::string("Cmplx")),
                                        Platform::Variant(std::string(destination))};
    Platform::Variant result;
    Platform::ErrorInfo error;
    return object && object->Invoke(1, Platform::Guid(), Platform::InvokeKind::Method, args,
                                     &result, &error) == Platform::S_OK;
}

// `count` diagrams shown in the window, each with one new measuring trace of the channel that
// `channelOf` gives for its index; null where a trace could not be added.
template <class ChannelOf>
std::vector<CTrace*> TracesInDiagrams(TDiagramKitArea& area, QWidget& window, unsigned count,
                                      ChannelOf channelOf)
{
    while (area.GetControl()->GetDiagramCount() < static_cast<int>(count) &&
           area.GetControl()->NewDiagram())
        ;
    area.SyncDiagrams();
    window.show();
    std::vector<CTrace*> traces;
    for (unsigned i = 0; i < count; ++i) {
        CDiagram& d = *area.GetControl()->Diagram(i);
        CTrace* trace = d.AddDataTrace() ? d.GetTrace(d.GetTraceCount() - 1) : nullptr;
        if (trace)
            trace->SetMeasurement(channelOf(i));
        traces.push_back(trace);
    }
    return traces;
}

// The sweep in four pieces, as the instrument hands it over.
void FeedInPieces(CMeasurement& channel, std::vector<double>& x, std::vector<double>& re,
                  std::vector<double>& im)
{
    const int n = static_cast<int>(x.size());
    const int piece = (n + 3) / 4;
    for (int offset = 0; offset < n; offset += piece) {
        const int count = std::min(piece, n - offset);
        channel.AddData(offset, count, x.data() + offset, re.data() + offset, im.data() + offset,
                        offset == 0);
    }
}

// S21 of the model (bin/Data/DUT.s2p) as stimulus, real and imaginary columns.
bool ModelS21(std::vector<double>& x, std::vector<double>& re, std::vector<double>& im)
{
    PLCore::CSimpleMatrix model;
    const std::string file = QCoreApplication::applicationDirPath().toStdString() + "/Data/DUT.s2p";
    if (PLCore::LoadTouchstone(file.c_str(), &model, nullptr, nullptr, nullptr) != 0 ||
        model.Cols() < 5)
        return false;
    for (std::uint32_t r = 0; r < model.Rows(); ++r) {
        x.push_back(model.GetValue(0, r));
        re.push_back(model.GetValue(3, r));
        im.push_back(model.GetValue(4, r));
    }
    return !x.empty();
}

// The complex channel "S21" on the stimulus x.
CMeasurement* S21Channel(TDiagramKitArea& area, const std::vector<double>& x)
{
    CMeasurement* s21 = area.CreateMeasurement();
    s21->SetName("S21");
    s21->SetStimulusQuantity("Hz");
    s21->SetStimulusRange(x.front(), x.back(), true);
    s21->SetResponseQuantity("Cmplx");
    s21->SetPointsCount(static_cast<int>(x.size()));
    return s21;
}

QPixmap QuantityFilter()
{
    std::vector<double> x, re, im;
    if (!ModelS21(x, re, im))
        return {};
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 720);
    auto* area = new TDiagramKitArea(window.get(), "QUANTITY");
    area->setGeometry(window->rect());
    CMeasurement* s21 = S21Channel(*area, x);
    const char* units[] = {"CMag(dB)", "ns", "Smith"};
    const std::vector<CTrace*> traces =
        TracesInDiagrams(*area, *window, 3, [&](unsigned) { return s21; });
    for (unsigned i = 0; i < traces.size(); ++i)
        if (traces[i])
            SetQuantity(*traces[i], units[i]);
    FeedInPieces(*s21, x, re, im);
    if (traces[0] && traces[1]) {
        traces[0]->SetScale(0, 10); // 0 dB one division below the top
        traces[0]->SetRefPosition(9);
        traces[1]->SetScale(0, 0.2); // 0 ns one division above the bottom
        traces[1]->SetRefPosition(1);
    }
    QApplication::processEvents();
    QPixmap picture = window->grab();
    area->DestroyMeasurements();
    return picture;
}

// The model's S21 on the Smith chart (the quantity filter's "Smith") with two markers: their
// pointers on the curve, their frames beside the lines.
QPixmap MarkerSmithPointers()
{
    std::vector<double> x, re, im;
    if (!ModelS21(x, re, im))
        return {};
    auto window = std::make_unique<QWidget>();
    window->resize(760, 640);
    auto* area = new TDiagramKitArea(window.get(), "QUANTITY");
    area->setGeometry(window->rect());
    CMeasurement* s21 = S21Channel(*area, x);
    const std::vector<CTrace*> traces =
        TracesInDiagrams(*area, *window, 1, [&](unsigned) { return s21; });
    if (traces[0])
        SetQuantity(*traces[0], "Smith");
    FeedInPieces(*s21, x, re, im);
    // Marker 1 where the transmission is largest, marker 2 where it first reaches half of it.
    std::vector<double> magnitude(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        magnitude[i] = std::hypot(re[i], im[i]);
    const std::size_t peak = static_cast<std::size_t>(
        std::max_element(magnitude.begin(), magnitude.end()) - magnitude.begin());
    std::size_t half = 0;
    while (half < peak && magnitude[half] < magnitude[peak] / 2)
        ++half;
    auto* markers = dynamic_cast<CMarkersManager*>(area->GetControl()->Diagram(0)->Markers());
    if (markers)
        for (unsigned i = 0; i < 2; ++i) {
            CMarker& m = *markers->Marker(i);
            m.LinkToTrace(0);
            m.SetActive(true);
            m.SetOnFreq(x[i == 0 ? peak : half], false, true);
            m.SetFlagPos(i == 0 ? 20 : 75); // the two frames one above the other
        }
    FeedInPieces(*s21, x, re, im);
    QApplication::processEvents();
    QPixmap picture = window->grab();
    area->DestroyMeasurements();
    return picture;
}

// A put of the time-domain filter's automation object by DISPID (3 Enabled, 5 StimulusType,
// 7 WindowType, 8 StepResponse, 9 AutoZeroMode, 10 ResponseZeroValue).
bool PutTimeDomain(CTrace& trace, Platform::DISPID id, Platform::Variant value)
{
    CFilter* filter = trace.GetFilter("TIME_DOMAIN");
    if (!filter)
        return false;
    auto object = Platform::Ptr<Platform::IDispatch>::adopt(filter->GetAutomationInterface());
    std::vector<Platform::Variant> args{value};
    Platform::Variant result;
    Platform::ErrorInfo error;
    return object && object->Invoke(id, Platform::Guid(), Platform::InvokeKind::Put, args,
                                     &result, &error) == Platform::S_OK;
}

QPixmap TimeDomainFilter()
{
    // 201 points, 10 .. 2010 MHz: a 2.5 ns line (S21) ending in 75 ohm (S11, 0.2 after 5 ns).
    const int n = 201;
    std::vector<double> x, lineRe, lineIm, loadRe, loadIm;
    for (int i = 1; i <= n; ++i) {
        const double f = 1e7 * i;
        const std::complex<double> line = std::polar(1.0, -2 * M_PI * f * 2.5e-9);
        const std::complex<double> load = 0.2 * std::polar(1.0, -2 * M_PI * f * 5e-9);
        x.push_back(f);
        lineRe.push_back(line.real());
        lineIm.push_back(line.imag());
        loadRe.push_back(load.real());
        loadIm.push_back(load.imag());
    }
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 720);
    auto* area = new TDiagramKitArea(window.get(), "TIME_DOMAIN|QUANTITY");
    area->setGeometry(window->rect());
    CMeasurement* channels[2] = {area->CreateMeasurement(), area->CreateMeasurement()};
    const char* names[2] = {"S21", "S11"};
    for (int c = 0; c < 2; ++c) {
        channels[c]->SetName(names[c]);
        channels[c]->SetStimulusQuantity("Hz");
        channels[c]->SetStimulusRange(x.front(), x.back(), true);
        channels[c]->SetResponseQuantity("Cmplx");
        channels[c]->SetPointsCount(n);
    }
    // Diagram i: the line's impulse (even) or the load's step (odd); in metres from 2 on.
    const std::vector<CTrace*> traces = TracesInDiagrams(
        *area, *window, 4, [&](unsigned i) { return channels[i % 2 == 1 ? 1 : 0]; });
    for (unsigned i = 0; i < traces.size(); ++i) {
        CTrace* trace = traces[i];
        if (!trace)
            continue;
        const bool step = i % 2 == 1;
        PutTimeDomain(*trace, 3, Platform::Variant(true));
        PutTimeDomain(*trace, 7, Platform::Variant(std::int32_t(1)));
        PutTimeDomain(*trace, 5, Platform::Variant(std::int32_t(i >= 2 ? 1 : 0)));
        if (step) {
            // The load's value at 0 Hz is known: 0.2 (auto zero would extrapolate 0.22).
            PutTimeDomain(*trace, 9, Platform::Variant(false));
            PutTimeDomain(*trace, 10, Platform::Variant(0.2));
            PutTimeDomain(*trace, 8, Platform::Variant(true));
            // The trace's notice of its new units: the quantity filter follows ("Re").
            trace->FiltersTraceChanged();
        }
    }
    FeedInPieces(*channels[0], x, lineRe, lineIm);
    FeedInPieces(*channels[1], x, loadRe, loadIm);
    for (CTrace* trace : traces)
        if (trace)
            trace->SetAutoScale();
    QApplication::processEvents();
    QPixmap picture = window->grab();
    area->DestroyMeasurements();
    return picture;
}

// The filter's settings read from a "filter" element, as a profile restores them.
void Configure(CTrace& trace, const char* name, const std::string& xml)
{
    CFilter* filter = trace.GetFilter(name);
    auto dom = PLCore::CXmlDom::Parse(xml);
    if (filter && dom) {
        filter->Deserialize(dom->DocumentElement(), nullptr);
        filter->UpdateFilter();
    }
}

// |S21| of the model in dB on one diagram: `traces` measuring traces, each set up by `setUp`
// (trace number, trace), the sweep fed in four pieces.
template <class SetUp>
QPixmap ModelDiagram(int traces, SetUp setUp)
{
    std::vector<double> x, re, im;
    if (!ModelS21(x, re, im))
        return {};
    auto window = std::make_unique<QWidget>();
    window->resize(1000, 720);
    auto* area = new TDiagramKitArea(window.get(), "QUANTITY|SMOOTHING|LIMIT_LINES|STATISTICS");
    area->setGeometry(window->rect());
    CMeasurement* s21 = S21Channel(*area, x);
    area->SyncDiagrams();
    window->show();
    CDiagram& d = *area->GetControl()->Diagram(0);
    for (int i = 0; i < traces; ++i) {
        if (!d.AddDataTrace())
            continue;
        CTrace* trace = d.GetTrace(d.GetTraceCount() - 1);
        trace->SetMeasurement(s21);
        SetQuantity(*trace, "CMag(dB)");
        setUp(i, *trace);
    }
    FeedInPieces(*s21, x, re, im);
    for (int i = 0; i < d.GetTraceCount(); ++i) {
        d.GetTrace(i)->SetScale(-40, 10);
        d.GetTrace(i)->SetRefPosition(5);
    }
    QApplication::processEvents();
    QPixmap picture = window->grab();
    area->DestroyMeasurements();
    return picture;
}

// Two traces against limit lines, their lines drawn always: one passes, one fails. The first
// mask is the band-pass filter's own: at most -20 dB outside 3.5 .. 6.5 GHz, at most 3 dB
// within, at least -6 dB over 4.6 .. 5.4 GHz (the model's pass band keeps above -1.7 dB). The
// second asks the stop band above 8 GHz to stay under -60 dB (the model is at -41 dB there).
QPixmap LimitLinesFilter()
{
    return ModelDiagram(2, [](int i, CTrace& trace) {
        Configure(trace, "LIMIT_LINES",
                  i == 0 ? "<filter check_limits=\"true\" mode=\"2\"><up_line>"
                           "<column X1=\"1e7 3.5e9 6.5e9\"/><column X2=\"3.5e9 6.5e9 2e10\"/>"
                           "<column Y1=\"-20 3 -20\"/><column Y2=\"-20 3 -20\"/></up_line>"
                           "<down_line><column X1=\"4.6e9\"/><column X2=\"5.4e9\"/>"
                           "<column Y1=\"-6\"/><column Y2=\"-6\"/></down_line></filter>"
                         : "<filter check_limits=\"true\" mode=\"2\"><up_line>"
                           "<column X1=\"8e9\"/><column X2=\"2e10\"/><column Y1=\"-60\"/>"
                           "<column Y2=\"-80\"/></up_line></filter>");
    });
}

QPixmap StatisticsFilter()
{
    return ModelDiagram(2, [](int, CTrace& trace) {
        Configure(trace, "STATISTICS", "<filter enabled=\"true\"/>");
    });
}

// A raw trace beside its smoothed copy (5 %): the trace list shows the filters' status lines.
QPixmap SmoothingFilter()
{
    return ModelDiagram(3, [](int i, CTrace& trace) {
        if (i == 1)
            Configure(trace, "SMOOTHING", "<filter enabled=\"true\" band_width=\"5\"/>");
        if (i == 2) {
            Configure(trace, "LIMIT_LINES", "<filter check_limits=\"true\" mode=\"1\"/>");
            Configure(trace, "STATISTICS", "<filter enabled=\"true\"/>");
        }
    });
}

} // namespace

void AddFilterViews(std::vector<View>& views)
{
    views.push_back({"filter_quantity", QuantityFilter});
    views.push_back({"filter_time_domain", TimeDomainFilter});
    views.push_back({"filter_limit_lines", LimitLinesFilter});
    views.push_back({"filter_statistics", StatisticsFilter});
    views.push_back({"filter_smoothing", SmoothingFilter});
    views.push_back({"diagram_marker_smith", MarkerSmithPointers});
}
