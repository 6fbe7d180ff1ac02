// Writes what the display core computes for the numpy checks of check_core.py: the virtual
// channels' conversions as lines "name z01.re z01.im z02.re z02.im s.re s.im r.re r.im".
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DiagramKit/VirtualMeasurement.h"

using namespace DiagramKit;

namespace {

class Lookup : public IMeasurementLookup {
public:
    CMeasurement* GetMeasurement(const char* name) override { return &channels[name]; }
    std::map<std::string, CMeasurement> channels;
};

class Receiver : public CMeasurementSubscriber {
public:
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
    const double impedances[][4] = {{50, 0, 50, 0}, {50, 0, 75, 10}, {25, -5, 100, 0}};
    const std::vector<double> sRe = {0.0, 0.5, -0.3, 0.9, 0.2, -0.7};
    const std::vector<double> sIm = {0.0, 0.0, 0.4, -0.1, 0.6, -0.2};
    for (const char* name : {"Z11", "Z21", "Z12", "Z22", "Y11", "Y21", "Y12", "Y22"}) {
        for (const auto& z0 : impedances) {
            Lookup lookup;
            const std::string source = std::string("S") + (name + 1);
            CMeasurement& s = lookup.channels[source];
            const char* keys[] = {"reference_impedance_re_port1", "reference_impedance_im_port1",
                                  "reference_impedance_re_port2", "reference_impedance_im_port2"};
            for (int k = 0; k < 4; ++k)
                s.SetParameter(keys[k], std::to_string(z0[k]).c_str());
            CVirtualMeasurement v(name, &lookup);
            Receiver r;
            r.AddMeasurement(&v);
            std::vector<double> x(sRe.size(), 1e9), y = sRe, z = sIm;
            s.AddData(0, static_cast<int>(x.size()), x.data(), y.data(), z.data(), false);
            for (std::size_t i = 0; i < r.re.size(); ++i)
                std::fprintf(out, "%s %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", name,
                             z0[0], z0[1], z0[2], z0[3], sRe[i], sIm[i], r.re[i], r.im[i]);
        }
    }
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    WriteVirtual(argv[1]);
    return 0;
}
