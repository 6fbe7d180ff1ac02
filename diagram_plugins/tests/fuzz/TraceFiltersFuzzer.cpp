// Random filter elements into the smoothing, limit-line and statistics filters' Deserialize,
// then random block sequences through a trace with those three and the quantity filter on,
// with replays, notices and setting changes between the blocks. Whatever the input says, the
// filters must keep to the array contract (AddressSanitizer watches), convert no value out of
// range (UBSan) and leave the trace inside its ring.
//
// Input: [source] [flags] [n] n bytes of XML text (one "filter" element read by all three),
// then records of 4 bytes (operation, size, offset, count as signed bytes) each followed by
// its count response bytes.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/FilterFuzzInput.h"
#include "FltLimitLines.h"
#include "FltQuantity.h"
#include "FltSmoothing.h"
#include "FltStat.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/FuzzSupport.h"

using namespace DiagramKit;
using FuzzSupport::Check;

namespace {

const char* const kSources[] = {"Cmplx", "phase", "dB", "Smith", "mW", "T(dB)", ""};

// The four filter classes served in process, as the libraries' factory serves them.
class FourFilters : public IModulesFactory {
public:
    int Count() override { return 4; }
    std::string GetName(int i) override
    {
        static const char* const names[] = {"QUANTITY", "SMOOTHING", "LIMIT_LINES",
                                            "STATISTICS"};
        return names[i & 3];
    }
    std::string GetType(int i) override { return i < 2 ? "FILTER_DYNAMIC" : "FILTER_STATIC"; }
    int CreateInstance(void*& instance, int i) override
    {
        switch (i) {
        case 0:
            instance = static_cast<CFilter*>(new CFltQuantity);
            break;
        case 1:
            instance = static_cast<CFilter*>(new CFltSmoothing);
            break;
        case 2:
            instance = static_cast<CFilter*>(new CFltLimitLines);
            break;
        default:
            instance = static_cast<CFilter*>(new CFltStat);
            break;
        }
        return 0;
    }
    int DestroyInstance(void* instance) override
    {
        delete static_cast<CFilter*>(instance);
        return 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::SilenceBoxes();
    if (size < 3)
        return 0;
    const char* source = kSources[data[0] % std::size(kSources)];
    const std::uint8_t flags = data[1];
    FourFilters factory;
    DiagramKitTest::FakeDiagram diagram;
    diagram.filterFactory = &factory;
    diagram.includedFilters = "QUANTITY|SMOOTHING|LIMIT_LINES|STATISTICS";
    CMeasurement channel;
    channel.SetName("S21");
    channel.SetStimulusQuantity((flags & 1) ? "MHz" : "Hz");
    channel.SetResponseQuantity(source);
    {
        DiagramKitTest::TestTrace trace(&diagram, (flags & 2) ? "Memory" : "Measuring");
        trace.SetDiagram(&diagram);
        trace.AssignMeasurement(&channel);
        auto* smoothing = dynamic_cast<CFltSmoothing*>(trace.GetFilter("SMOOTHING"));
        auto* limits = dynamic_cast<CFltLimitLines*>(trace.GetFilter("LIMIT_LINES"));
        auto* stat = dynamic_cast<CFltStat*>(trace.GetFilter("STATISTICS"));
        Check(smoothing && limits && stat, "the trace has its filters");

        DiagramKitTest::FilterFuzzInput input(data, size, 2);
        PLCore::CXmlNode e;
        if (input.ReadElement(e)) {
            smoothing->Deserialize(e, nullptr);
            limits->Deserialize(e, nullptr);
            stat->Deserialize(e, nullptr);
        }
        Check(smoothing->GetBandWidth() >= 1 && smoothing->GetBandWidth() <= 30,
              "the aperture stays in 1..30");
        if (flags & 4)
            smoothing->SetEnabled(true, false);
        if (flags & 8)
            limits->SetSwitch(true);
        if (flags & 16)
            stat->SetEnabled(true, false);
        DiagramKitTest::FuzzRecord r;
        while (input.Next(r)) {
            const std::uint8_t op = r.op;
            switch (op % 8) {
            case 5:
                trace.FilterParametersUpdated((op & 8) != 0);
                continue;
            case 6:
                smoothing->TraceChanged();
                limits->TraceChanged();
                smoothing->SetBandWidth(r.size);
                smoothing->UpdateFilter();
                continue;
            case 7: {
                bool changed = true;
                smoothing->MeasurementChanged(changed, static_cast<EMeasureParam>(op >> 4));
                limits->SetMode(static_cast<EMode>(r.size & 3));
                limits->UpdateFilter();
                continue;
            }
            default:
                break;
            }
            input.Feed(
                trace, r, (op & 16) != 0, (op & 8) != 0,
                [&](int i) { return (op & 32) ? 1e6 * (r.offset - i) : 1e6 * (r.offset + i + 1); },
                [](std::uint8_t b) { return b - 128.0; },
                [](std::uint8_t b) { return (b & 0x0F) - 8.0; });
            Check(trace.SrcSize() < 256, "the ring grows only to a block's size");
        }
        trace.FilterParametersUpdated(true);
        PLCore::CXmlDom out;
        PLCore::CXmlNode element = out.CreateElement("filter");
        out.DocumentNode().AppendChild(element);
        smoothing->Serialize(element, nullptr);
        limits->Serialize(element, nullptr);
        stat->Serialize(element, nullptr);
        trace.SetDiagram(nullptr);
    }
    return 0;
}
