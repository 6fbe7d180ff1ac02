/*
 * Sets up a diagram area with the plugins loaded and finds the S-parameter page in it, so that
 * tests can drive the page with known measurements and traces. The constructor looks up the page
 * and puts the area's own measurement first in channels; SetUp then checks the page and attaches
 * it to diagram 0. Channels() configures and extends that list, and the channel argument of
 * Measuring() and Memory() is an index into it.
 */
#include "SParamsFixture.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "TestSupport/WhenModal.h"

namespace SParamsTest {

namespace {
// QPointer turns null when a timer is deleted elsewhere, so StopWatchers never deletes one twice.
std::vector<QPointer<QTimer>> g_watchers;
}

void PageFixture::StopWatchers()
{
    for (const QPointer<QTimer>& timer : g_watchers)
        delete timer.data();
    g_watchers.clear();
}

void WhenModal(std::function<void(QDialog*)> act)
{
    g_watchers.emplace_back(qtsupport::WhenModal(std::move(act)));
}

PageFixture::PageFixture() : area({800, 600}, DIAGRAM_PLUGINS_DIR)
{
    // The page is recognised by its type. If several match, the last one wins; if none does, the
    // assertion in SetUp stops the test before its body runs.
    for (int n = 0; n < area.Control().GetPropPageCount(); ++n)
        if (auto* p = dynamic_cast<SheetSParams::CPropPageSParameters*>(
                area.Control().GetPropPage(static_cast<unsigned>(n))))
            page = p;
    channels.push_back(area.Channel);
}

void PageFixture::SetUp()
{
    ASSERT_NE(page, nullptr) << "SheetSParams.so did not load from " DIAGRAM_PLUGINS_DIR;
    ASSERT_FALSE(dir.path().empty());
    page->SetDiagram(area.Control().GetDiagram(0));
}

// Entry 0 reuses area.Channel, which the constructor has already listed, so only later entries are
// appended. A second call doesn't start over: two calls with two entries each leave three
// measurements in channels.
void PageFixture::Channels(const std::vector<SChannel>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        DiagramKit::CMeasurement* m = i == 0 ? area.Channel : area.Area->CreateMeasurement();
        m->SetName(list[i].name);
        m->SetStimulusQuantity("Hz");
        m->SetStimulusRange(1e6, 3e6, true);
        m->SetResponseQuantity(list[i].quantity);
        m->SetParameter("channel", list[i].channel);
        if (i > 0)
            channels.push_back(m);
    }
}

DiagramKit::CTrace* PageFixture::Measuring(unsigned diagram, unsigned channel,
                                           const std::vector<double>& x,
                                           const std::vector<double>& y,
                                           const std::vector<double>& z)
{
    DiagramKit::CDiagram& d = area.Diagram(diagram);
    if (!d.AddDataTrace())
        return nullptr;
    auto* trace = d.GetTrace(static_cast<int>(d.GetTraceCount()) - 1);
    trace->AssignMeasurement(channels.at(channel));
    // The measurement gets pointers to copies, as the caller's vectors are const.
    std::vector<double> xs = x, ys = y, zs = z;
    channels[channel]->SetPointsCount(static_cast<int>(x.size()));
    channels[channel]->AddData(0, static_cast<int>(x.size()), xs.data(), ys.data(),
                               zs.empty() ? nullptr : zs.data(), true);
    return trace;
}

DiagramKit::CTrace* PageFixture::Memory(unsigned diagram, unsigned channel,
                                        const std::vector<double>& x,
                                        const std::vector<double>& y,
                                        const std::vector<double>& z)
{
    auto* trace = dynamic_cast<DiagramKit::CTrace*>(
        area.Control().GetDiagram(diagram)->RememberTrace(nullptr, ""));
    if (!trace)
        return nullptr;
    trace->AssignMeasurement(channels.at(channel));
    bool restart = true;
    int size = static_cast<int>(x.size()), offset = 0, count = size;
    // All buffers are sized by x, so y and a non-empty z must not be longer than x.
    double* xs = new double[x.size()];
    double* ys = new double[x.size()];
    double* zs = z.empty() ? nullptr : new double[x.size()];
    std::copy(x.begin(), x.end(), xs);
    std::copy(y.begin(), y.end(), ys);
    if (zs)
        std::copy(z.begin(), z.end(), zs);
    trace->ProcessData(restart, size, offset, count, xs, ys, zs);
    delete[] xs;
    delete[] ys;
    delete[] zs;
    return trace;
}

std::vector<DiagramKit::TraceInterface*> PageFixture::TracesNamed(const std::string& prefix)
{
    std::vector<DiagramKit::TraceInterface*> traces;
    DiagramKit::DiagramInterface* d = area.Control().GetDiagram(0);
    // rfind from position 0 can match only at the start of the name. The traces keep the diagram's
    // order, on which tests rely when they index the result.
    for (unsigned i = 0; i < d->GetTraceCount(); ++i)
        if (d->Trace(i)->GetName().rfind(prefix, 0) == 0)
            traces.push_back(d->Trace(i));
    return traces;
}

Platform::Ptr<SheetSParams::ISParams_COM> PageFixture::Object()
{
    // adopt takes over the reference the call returned; the object below holds its own, so it
    // outlives dispatch.
    const auto dispatch = Platform::Ptr<Platform::IDispatch>::adopt(page->GetAutomationInterface());
    SheetSParams::ISParams_COM* object = nullptr;
    if (!dispatch || Platform::Failed(dispatch->QueryInterface(SheetSParams::ISParams_COM::iid,
                                                               reinterpret_cast<void**>(&object))))
        return nullptr;
    return Platform::Ptr<SheetSParams::ISParams_COM>::adopt(object);
}

DiagramKit::CDiagram* PageFixture::SecondDiagram()
{
    // Adds a diagram only while there are fewer than two, so repeated calls return the same one.
    if (area.Control().GetDiagramCount() < 2 && !area.Control().AddDiagram())
        return nullptr;
    return &area.Diagram(1);
}

} // namespace SParamsTest
