// Writes what the display core computes for the numpy checks of check_core.py: the virtual
// channels' conversions as lines "name z01.re z01.im z02.re z02.im s.re s.im r.re r.im", and
// trace files of a trace with a gap (a.tr, a.trc, A.CSV, smith.tr) with the trace's values
// ("<file>.source") and the values a memory trace loads back from each ("<file>.loaded").
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DiagramKit/TraceStatic.h"
#include "DiagramKit/VirtualMeasurement.h"
#include "DiagramKitTestSupport/FakeDiagram.h"

using namespace DiagramKit;

namespace {

// Asking for an unknown name creates that channel, so the result is never null. The map owns the
// channels, and its elements keep their addresses when others are added.
class Lookup : public IMeasurementLookup {
public:
    CMeasurement* GetMeasurement(const char* name) override { return &channels[name]; }
    std::map<std::string, CMeasurement> channels;
};

class Receiver : public CMeasurementSubscriber {
public:
    // Expects imaginary parts with each block: z is read unchecked. Both lists grow together, so
    // index i is the same point in each.
    void CallbackData(CMeasurement*, int, int count, double*, double* y, double* z) override
    {
        for (int i = 0; i < count; ++i) {
            re.push_back(y[i]);
            im.push_back(z[i]);
        }
    }
    std::vector<double> re, im;
};

void WriteVirtual(const std::string& folder)
{
    FILE* out = std::fopen((folder + "/virtual.txt").c_str(), "w");
    if (!out)
        return;
    // Each row is port 1 real and imaginary, then port 2 real and imaginary, in the order of
    // `keys` below. The rows cover equal references, unequal ones and a complex one at either
    // port.
    const double impedances[][4] = {{50, 0, 50, 0}, {50, 0, 75, 10}, {25, -5, 100, 0}};
    const std::vector<double> sRe = {0.0, 0.5, -0.3, 0.9, 0.2, -0.7};
    const std::vector<double> sIm = {0.0, 0.0, 0.4, -0.1, 0.6, -0.2};
    for (const char* name : {"Z11", "Z21", "Z12", "Z22", "Y11", "Y21", "Y12", "Y22"}) {
        for (const auto& z0 : impedances) {
            // A new lookup for each case keeps impedances from leaking into the next. It is
            // declared before the virtual channel and the receiver, so the channels outlive both.
            Lookup lookup;
            const std::string source = std::string("S") + (name + 1);
            CMeasurement& s = lookup.channels[source];
            const char* keys[] = {"reference_impedance_re_port1", "reference_impedance_im_port1",
                                  "reference_impedance_re_port2", "reference_impedance_im_port2"};
            // std::to_string writes six decimals, which is exact for these impedances; a value
            // with more would differ from the one printed below.
            for (int k = 0; k < 4; ++k)
                s.SetParameter(keys[k], std::to_string(z0[k]).c_str());
            CVirtualMeasurement v(name, &lookup);
            Receiver r;
            r.AddMeasurement(&v);
            // AddData takes non-const pointers, so it gets copies, and the lines below print the S
            // values as they were listed. The stimulus is 1 GHz at every point.
            std::vector<double> x(sRe.size(), 1e9), y = sRe, z = sIm;
            s.AddData(0, static_cast<int>(x.size()), x.data(), y.data(), z.data(), false);
            // Runs over what was received. S = 0 gives a null point for Z21 and Z12, printed as
            // nan.
            for (std::size_t i = 0; i < r.re.size(); ++i)
                std::fprintf(out, "%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", name,
                             z0[0], z0[1], z0[2], z0[3], sRe[i], sIm[i], r.re[i], r.im[i]);
        }
    }
    std::fclose(out);
}

// Writes one line per point. `columns` is how many value types are printed, counted from 0: 2 for
// the line trace, 3 for the Smith trace.
void WriteValues(const std::string& path, CTrace& trace, int columns)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return;
    for (unsigned i = 0; i < trace.Count(); ++i) {
        for (int k = 0; k < columns; ++k)
            std::fprintf(out, "%s%.17g", k ? " " : "", trace.Value(static_cast<EDataValueType>(k), i, false));
        std::fprintf(out, "\n");
    }
    std::fclose(out);
}

void Feed(CTrace& trace, const std::vector<double>& x, const std::vector<double>& y,
          const std::vector<double>* z)
{
    DiagramKitTest::HandBlock(trace, true, static_cast<int>(x.size()), 0, x, y, z);
}

void WriteFiles(const std::string& folder)
{
    DiagramKitTest::FakeDiagram diagram;
    CMeasurement channel;
    channel.SetStimulusQuantity("GHz");
    channel.SetResponseQuantity("dB");
    // The range is in GHz while the stimuli below are in Hz, so base and display units differ by
    // 1e9 and a mix-up in a file shows.
    channel.SetStimulusRange(1.2, 1.3, true);
    diagram.firstMeasurement = &channel;
    const double nan = std::nan("");
    const std::vector<double> x = {1.234567890123e9, 1.24e9, 1.2456789e9, 1.25e9, 1.2987654321e9};
    // The gap at index 2 has a stimulus but no value. The others, such as 1/3 and
    // 12345.6789012345, have more digits than a short text format keeps.
    const std::vector<double> y = {-3.125, 1.0 / 3.0, nan, 12345.6789012345, -0.000123456789};
    std::vector<double> z = {0.5, -0.25, nan, 2.0 / 3.0, 0.1};

    CTraceStatic line(&diagram);
    Feed(line, x, y, nullptr);
    CTraceStatic smith(&diagram);
    // Set before the data is fed, so the block with imaginary parts arrives at a trace already in
    // Smith form.
    smith.SetCoorSystemType(cstSmith);
    Feed(smith, x, y, &z);
    const struct {
        const char* name;
        CTrace* trace;
        int columns;
        ETraceFileType type;
    } files[] = {{"a.tr", &line, 2, tftBaseUnits},
                 {"a.trc", &line, 2, tftDisplayUnits},
                 {"A.CSV", &line, 2, tftBaseUnits},
                 {"smith.tr", &smith, 3, tftBaseUnits}};
    // The type given to Load must match the file written: only a.trc is read in display units. A
    // failure is reported on stderr and the loop goes on with the next file.
    for (const auto& f : files) {
        const std::string path = folder + "/" + f.name;
        if (f.trace->SaveDataToFile(path.c_str()) != 0)
            std::fprintf(stderr, "%s not written\n", f.name);
        WriteValues(path + ".source", *f.trace, f.columns);
        // A new trace for each file, so nothing loaded earlier can pass for this file's values.
        // The Smith file needs the coordinate system set before Load.
        CTraceStatic memory(&diagram);
        if (f.columns == 3)
            memory.SetCoorSystemType(cstSmith);
        if (memory.Load(path, f.type) != 0)
            std::fprintf(stderr, "%s not loaded\n", f.name);
        WriteValues(path + ".loaded", memory, f.columns);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    WriteVirtual(argv[1]);
    WriteFiles(argv[1]);
    return 0;
}
