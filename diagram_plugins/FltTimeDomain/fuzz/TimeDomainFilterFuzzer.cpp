// Random filter elements into the time-domain filter's Deserialize, then random setter calls
// and random block sequences through a trace of a random channel, with replays, notices and
// random reference impedances between the blocks. Whatever the input says, the filter must keep
// to the array contract (AddressSanitizer watches), keep a finite positive permittivity and
// values of its enumerations, and the trace must stay inside its ring.
//
// Input: [channel] [flags] [n] n bytes of XML text, then records of 4 bytes (operation, size,
// offset, count as signed bytes) each followed by its count response bytes.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/Trace.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/FilterFuzzInput.h"
#include "FltTimeDomain.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/FuzzSupport.h"

using namespace DiagramKit;
using FuzzSupport::Check;

namespace {

const char* const kNames[] = {"S11", "S21", "S12", "S22", "Z11", ""};
const char* const kResponses[] = {"Cmplx", "Cmplx_Z", "Cmplx_Y", "dB", "dBm", "tms(P)"};
const char* const kTexts[] = {"", "50", "75", "abc", "0", "-3", "1e400", "nan"};
const double kDoubles[] = {0.0, -1.0, 1e-9, -5e-8, 4.0, 1e300, -1e300,
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};

// The one library of the trace's factory: the time-domain filter.
class TimeDomainFactory : public IModulesFactory {
public:
    int Count() override { return 1; }
    std::string GetName(int) override { return "TIME_DOMAIN"; }
    std::string GetType(int) override { return "FILTER_DYNAMIC"; }
    int CreateInstance(void*& instance, int) override
    {
        instance = static_cast<CFilter*>(new CFltTimeDomain);
        return 0;
    }
    int DestroyInstance(void* instance) override
    {
        delete static_cast<CFilter*>(instance);
        return 0;
    }
};

double Pick(std::uint8_t b)
{
    return kDoubles[b % std::size(kDoubles)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::SilenceBoxes();
    if (size < 3)
        return 0;
    const std::uint8_t channelByte = data[0];
    const std::uint8_t flags = data[1];
    TimeDomainFactory factory;
    DiagramKitTest::FakeDiagram diagram;
    diagram.filterFactory = &factory;
    diagram.includedFilters = "TIME_DOMAIN";
    CMeasurement channel;
    channel.SetName(kNames[channelByte % std::size(kNames)]);
    channel.SetStimulusQuantity((flags & 0x40) ? "MHz" : "Hz");
    channel.SetResponseQuantity(kResponses[(channelByte >> 3) % std::size(kResponses)]);
    channel.SetParameter("reference_impedance_re_port1", kTexts[flags % std::size(kTexts)]);
    channel.SetParameter("reference_impedance_re_port2", kTexts[(flags >> 3) % std::size(kTexts)]);
    {
        DiagramKitTest::TestTrace trace(&diagram, (flags & 0x80) ? "Memory" : "Measuring");
        trace.SetDiagram(&diagram);
        trace.AssignMeasurement(&channel);
        auto* filter = dynamic_cast<CFltTimeDomain*>(trace.GetFilter("TIME_DOMAIN"));
        Check(filter != nullptr, "the trace has its filter");

        DiagramKitTest::FilterFuzzInput input(data, size, 2);
        PLCore::CXmlNode read;
        if (input.ReadElement(read))
            filter->Deserialize(read, nullptr);
        DiagramKitTest::FuzzRecord r;
        while (input.Next(r)) {
            const std::uint8_t op = r.op;
            const int offset = r.offset;
            const int count = r.count;
            const std::uint8_t arg = static_cast<std::uint8_t>(r.size);
            switch (op % 16) {
            case 8:
                trace.FilterParametersUpdated((op & 16) != 0);
                continue;
            case 9:
                filter->TraceChanged();
                continue;
            case 10: {
                bool changed = true;
                filter->MeasurementChanged(changed, static_cast<EMeasureParam>(op >> 4));
                continue;
            }
            case 11:
                filter->SetEnabled((arg & 1) != 0, false);
                filter->SetConversionType(
                    static_cast<PLCore::WeightWindow::EConversionType>(arg >> 1));
                filter->SetWindowType(static_cast<PLCore::WeightWindow::ETypeWindow>(offset));
                filter->SetStimulusType(static_cast<EStimulusType>(count));
                filter->UpdateFilter();
                continue;
            case 12:
                filter->SetStart(Pick(arg));
                filter->SetStop(Pick(static_cast<std::uint8_t>(offset)));
                filter->SetPermittivity(Pick(static_cast<std::uint8_t>(count)));
                continue;
            case 13:
                filter->UseStepResponse((arg & 1) != 0);
                filter->ShowStepResponseInOhms((arg & 2) != 0);
                filter->SetAutoZeroMode((arg & 4) != 0);
                filter->SetResponseZeroValue(Pick(static_cast<std::uint8_t>(offset)));
                continue;
            case 14:
                channel.SetPointsCount(arg);
                filter->SetLowPass();
                continue;
            default:
                break;
            }
            // Harmonic, shifted or equal stimuli.
            input.Feed(
                trace, r, (op & 128) != 0, (op & 16) != 0,
                [&](int i) { return (op & 32) ? 1e6 : 1e6 * (offset + i + 1) + ((op & 64) ? 5e5 : 0.0); },
                [](std::uint8_t b) { return (b - 128.0) / 64; },
                [](std::uint8_t b) { return b == 0xFE ? 0.0 : ((b & 0x0F) - 8.0) / 8; });
            Check(trace.SrcSize() < 256, "the ring grows only to a block's size");
            const double p = filter->GetPermittivity();
            Check(std::isfinite(p) && p > 0, "the permittivity is a finite number above 0");
            Check(filter->GetConversionType() <= 1 && filter->GetStimulusType() <= 1 &&
                      filter->GetWindowType() <= 2,
                  "the enumerations hold their values");
        }
        trace.FilterParametersUpdated(true);
        PLCore::CXmlDom out;
        PLCore::CXmlNode element = out.CreateElement("filter");
        out.DocumentNode().AppendChild(element);
        filter->Serialize(element, nullptr);
        // What was written reads back as written.
        CFltTimeDomain copy;
        copy.Deserialize(element, nullptr);
        Check(copy.GetPermittivity() == filter->GetPermittivity() &&
                  copy.GetConversionType() == filter->GetConversionType() &&
                  copy.GetWindowType() == filter->GetWindowType() &&
                  copy.GetStimulusType() == filter->GetStimulusType(),
              "the XML reads back");
        trace.SetDiagram(nullptr);
    }
    Platform::Dialogs::setBackend(nullptr);
    return 0;
}
