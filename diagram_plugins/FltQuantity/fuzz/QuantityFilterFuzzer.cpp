// Random filter elements into the quantity filter's Deserialize, then random block sequences
// through a trace of a random source quantity in a random mode, with random channel parameters,
// replays, notices and mode changes between the blocks. Whatever the input says, the filter
// must keep to the array contract (AddressSanitizer watches) and the trace inside its ring.
//
// Input: [source] [mode] [flags] [n] n bytes of XML text, then records of 4 bytes (operation,
// size, offset, count as signed bytes) each followed by its count response bytes.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/FilterFuzzInput.h"
#include "DiagramKitTestSupport/TestFilters.h"
#include "FltQuantity.h"
#include "OrbelanCommon/XmlDom.h"
#include "OrbelanCommon/Units.h"
#include "TestSupport/FuzzSupport.h"

using namespace DiagramKit;
using FuzzSupport::Check;

namespace {

const char* const kSources[] = {"Cmplx", "Cmplx_Z", "Cmplx_Y", "mW", "mV", "T(dB)", "Mag/Ph",
                                "phase", "tms(P)", "tms(P)/Hz", "IQ", "Smith", "dB(P)", "K",
                                "R(dB)", "CMag(dB)", "exPhase", "dBm", ""};
const char* const kTexts[] = {"", "50", "75", "abc", "0", "-3", "1e400", "nan", "10", ",5"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::SilenceBoxes();
    if (size < 4)
        return 0;
    const char* source = kSources[data[0] % std::size(kSources)];
    const int mode = data[1] % (PLCore::GetModeCount() + 2);
    const std::uint8_t flags = data[2];
    DiagramKitTest::SingleFilterFactory<CFltQuantity> factory;
    DiagramKitTest::FakeDiagram diagram;
    diagram.filterFactory = &factory;
    diagram.includedFilters = "QUANTITY";
    CMeasurement channel;
    channel.SetName("S21");
    channel.SetStimulusQuantity("Hz");
    channel.SetResponseQuantity(source);
    channel.SetParameter("impedance", kTexts[flags % std::size(kTexts)]);
    channel.SetParameter("filter_bandwidth", kTexts[(flags >> 2) % std::size(kTexts)]);
    channel.SetParameter("reference_level", kTexts[(flags >> 4) % std::size(kTexts)]);
    {
        DiagramKitTest::TestTrace trace(&diagram, (flags & 0x80) ? "Math" : "Measuring",
                                        (flags & 0x40) != 0);
        trace.SetDiagram(&diagram);
        trace.AssignMeasurement(&channel);
        auto* filter = dynamic_cast<CFltQuantity*>(trace.GetFilter("QUANTITY"));
        Check(filter != nullptr, "the trace has its filter");

        DiagramKitTest::FilterFuzzInput input(data, size, 3);
        PLCore::CXmlNode read;
        if (input.ReadElement(read))
            filter->Deserialize(read, nullptr);
        filter->SetMode(mode);
        Check(filter->GetEnabled() == (filter->GetMode() != 0), "enabled exactly with a mode");
        DiagramKitTest::FuzzRecord r;
        while (input.Next(r)) {
            const std::uint8_t op = r.op;
            switch (op % 8) {
            case 5:
                trace.FilterParametersUpdated((op & 8) != 0);
                continue;
            case 6:
                filter->TraceChanged();
                continue;
            case 7: {
                bool changed = true;
                filter->MeasurementChanged(changed, static_cast<EMeasureParam>(op >> 4));
                filter->SetMode(r.size & 0x3F);
                continue;
            }
            default:
                break;
            }
            input.Feed(
                trace, r, (op & 16) != 0, (op & 8) != 0,
                [&](int i) { return (op & 32) ? 1e6 : 1e6 * (r.offset + i + 1); },
                [](std::uint8_t b) { return b - 128.0; },
                [](std::uint8_t b) { return b == 0xFE ? 0.0 : (b & 0x0F) - 8.0; });
            Check(trace.SrcSize() < 256, "the ring grows only to a block's size");
        }
        trace.FilterParametersUpdated(true);
        PLCore::CXmlDom out;
        PLCore::CXmlNode element = out.CreateElement("filter");
        out.DocumentNode().AppendChild(element);
        filter->Serialize(element, nullptr);
        trace.SetDiagram(nullptr);
    }
    Platform::Dialogs::setBackend(nullptr);
    return 0;
}
