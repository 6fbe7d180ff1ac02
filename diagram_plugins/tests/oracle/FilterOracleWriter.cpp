// Runs Touchstone files through the display's filters as the display runs them (the fixture's
// real channels and traces, the libraries of bin/diagram_plugins, blocks in pieces) and writes
// what the traces show, for check_filters.py to compare with numpy, scipy and scikit-rf.
//
//   filter_oracle_writer <output folder> <file.s2p>...
//   filter_oracle_writer --time-domain <output folder> <file.s2p>...
//   filter_oracle_writer --accumulation <output folder> <sweeps.txt>
//
// Per file <stem>: <stem>_<case>.txt, one line per shown point: stimulus, response. With
// --time-domain: <stem>_td_<case>.txt, a first line "# <conversion type> <0 Hz value> <start s>
// <stop s>" (the filter's settings after the sweep), then per output point: stimulus, real and
// imaginary part, as the time-domain filter returns them to its trace. With --accumulation:
// sweeps.txt holds one line per point, the stimulus and then the response of each sweep; per
// mode M (0, 1, 3, 4) acc<M>_<k>.txt is what the trace shows after sweep k (from 1), and
// acc<M>_memory.txt what a memory trace remembered from it after the last sweep holds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "DiagramKit/PropertiesList.h"
#include "DiagramKit/VirtualMeasurement.h"
#include "FilterFixture.h"
#include "FltAccumulation.h"
#include "FltLimitLines.h"
#include "FltQuantity.h"
#include "FltTimeDomain.h"
#include "FltSmoothing.h"
#include "FltStat.h"
#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;

// A 201-point sweep goes out as five blocks of 37 points and a last one of 16, so the short final
// block is exercised as well.
constexpr int kPiece = 37; // points per block, as a device hands a sweep over in pieces

// Takes the points from the fixture's ShownValues, so the file holds what the trace shows after
// all its filters, not what was fed. False when the file cannot be opened or closed properly.
bool Write(const std::string& path, CTrace& trace)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    // The lambda is called on the spot, and the vector it returns lives until the loop ends, so
    // the references x and y stay valid.
    for (const auto& [x, y] : [&] {
             std::vector<std::pair<double, double>> points;
             const Shown shown = FilterFixture::ShownValues(trace);
             for (std::size_t i = 0; i < shown.x.size(); ++i)
                 points.emplace_back(shown.x[i], shown.y[i]);
             return points;
         }())
        std::fprintf(out, "%.17g %.17g\n", x, y);
    // Closing writes out what is still buffered, so its result belongs to the success of the case.
    return std::fclose(out) == 0;
}

// One trace of the channel in the mode from source to destination, fed the sweep in pieces.
bool Case(const std::string& path, const Sweep& sweep, const char* source,
          const char* destination, const std::map<std::string, std::string>& parameters = {})
{
    FilterFixture f("QUANTITY");
    // The parameters are on the channel before the trace exists and before the first block, so no
    // point is converted without them.
    for (const auto& [name, value] : parameters)
        f.channel.SetParameter(name.c_str(), value.c_str());
    f.SetResponse(source, sweep.Size());
    CTraceData& trace = f.AddDataTrace();
    auto* q = FilterFixture::FilterOf<CFltQuantity>(trace, "QUANTITY");
    if (!q) {
        std::fprintf(stderr, "no QUANTITY filter\n");
        return false;
    }
    // The row is looked up by the same source name that SetResponse gave the channel. The two must
    // agree, or the mode would not fit the values fed.
    q->SetMode(CFltQuantity::FindRow(source, destination));
    f.Feed(sweep, kPiece);
    for (const std::string& report : f.asserts.Expressions())
        std::fprintf(stderr, "%s: report %s\n", path.c_str(), report.c_str());
    // One report collected by the fixture is enough to fail the case, and the && then stops before
    // Write, so no new result file is written for it.
    return f.asserts.Expressions().empty() && Write(path, trace);
}

// Z11 or Y11 from S11 through the display's virtual channel, in the mode to destination.
bool VirtualCase(const std::string& path, const Sweep& s11, const char* name,
                 const char* destination)
{
    // Stands in for the application's list of channels: the virtual channel asks it by name for
    // the channel it computes from.
    struct Lookup : IMeasurementLookup {
        CMeasurement* GetMeasurement(const char* n) override
        {
            // Only S11 is known here; any other name gets null.
            return std::string(n) == "S11" ? s11 : nullptr;
        }
        CMeasurement* s11 = nullptr;
    };
    FilterFixture f("QUANTITY");
    f.channel.SetName("S11");
    f.SetResponse("Cmplx", s11.Size());
    // The impedance channels need a reference to turn S11 into ohms or siemens: with Z0 = 50, S11
    // = 0 is a Z11 of 50 Ohm.
    for (const char* key : {"reference_impedance_re_port1", "reference_impedance_re_port2"})
        f.channel.SetParameter(key, "50");
    Lookup lookup;
    lookup.s11 = &f.channel;
    // The virtual channel is given the lookup's address, so the lookup is declared before it and
    // outlives it.
    CVirtualMeasurement virtualChannel(name, &lookup);
    virtualChannel.SetPointsCount(s11.Size());
    // Made by hand instead of with AddDataTrace, because it has to be assigned to the virtual
    // channel and not to the fixture's own one.
    auto trace = std::make_unique<CTraceData>(&f.diagram);
    trace->AssignMeasurement(&virtualChannel);
    // The source quantity is not passed in: it is whatever the trace reports for the virtual
    // channel, and the row is searched from there.
    const std::string source = trace->GetSrcQuantity(dvtResponse);
    auto* q = FilterFixture::FilterOf<CFltQuantity>(*trace, "QUANTITY");
    if (!q) {
        std::fprintf(stderr, "no QUANTITY filter\n");
        return false;
    }
    q->SetMode(CFltQuantity::FindRow(source, destination));
    // Mode 0 is taken as "no conversion". Going on would write unconverted values under the name
    // of the destination, so the case fails here.
    if (q->GetMode() == 0) {
        std::fprintf(stderr, "%s: no row from '%s' to %s\n", path.c_str(), source.c_str(),
                     destination);
        return false;
    }
    // The points fed are those of S11; the trace shows what the virtual channel makes of them.
    f.Feed(s11, kPiece);
    const bool ok = f.asserts.Expressions().empty() && Write(path, *trace);
    // The trace goes while the virtual channel and the diagram it refers to still exist. On the
    // early returns the order of declaration gives the same result.
    trace.reset();
    return ok;
}

// One time-domain case: the filter of a trace of the channel, settings, the sweep handed to
// its ProcessDataEx in pieces as the trace hands them on.
struct TimeDomainCase {
    // Becomes the <case> part of the file name <stem>_td_<case>.txt.
    const char* name;
    bool reflection; // S11, else S21
    PLCore::WeightWindow::EConversionType conversion;
    PLCore::WeightWindow::ETypeWindow window;
    bool step, ohms, distance, autoZero;
    // The response value set for 0 Hz. The file's first line takes the value read back from the
    // filter after the sweep, not this one.
    double zero;
};

// Calls the filter directly instead of feeding the trace, because the trace shows one response
// value per point while the file needs the real and the imaginary part.
bool TimeDomain(const std::string& path, const Sweep& sweep, const TimeDomainCase& c)
{
    FilterFixture f("TIME_DOMAIN");
    // The flag only names the channel here; the caller has already picked the matching sweep by
    // the same flag.
    f.channel.SetName(c.reflection ? "S11" : "S21");
    f.channel.SetParameter("reference_impedance_re_port1", "50");
    f.SetResponse("Cmplx", sweep.Size());
    CTraceData& trace = f.AddDataTrace();
    auto* td = FilterFixture::FilterOf<CFltTimeDomain>(trace, "TIME_DOMAIN");
    if (!td) {
        std::fprintf(stderr, "no TIME_DOMAIN filter\n");
        return false;
    }
    td->SetEnabled(true, false);
    td->SetConversionType(c.conversion);
    td->SetWindowType(c.window);
    td->UseStepResponse(c.step);
    td->ShowStepResponseInOhms(c.ohms);
    td->SetAutoZeroMode(c.autoZero);
    td->SetResponseZeroValue(c.zero);
    td->SetStimulusType(c.distance ? stDistance : stTime);
    const int n = sweep.Size();
    std::vector<double> x, re, im;
    // Only the block at offset 0 carries the restart flag. For 201 points the offsets run 0, 37,
    // ... 185, the last block with 16 points.
    for (int offset = 0; offset < n; offset += kPiece) {
        bool restart = offset == 0;
        int size = n, at = offset, count = std::min(kPiece, n - offset);
        // Plain new[] arrays, because the filter may put others in their place: the size check
        // below accepts a sweep longer than 37 points only if one call returned all of them, which
        // these short arrays could not hold. Whatever the pointers hold after the call is read and
        // then freed with delete[].
        double* px = new double[static_cast<std::size_t>(count)];
        double* py = new double[static_cast<std::size_t>(count)];
        double* pz = new double[static_cast<std::size_t>(count)];
        std::copy(sweep.x.begin() + offset, sweep.x.begin() + offset + count, px);
        std::copy(sweep.y.begin() + offset, sweep.y.begin() + offset + count, py);
        std::copy(sweep.z.begin() + offset, sweep.z.begin() + offset + count, pz);
        CPropertiesList list;
        td->ProcessDataEx(restart, size, at, count, px, py, pz, &list);
        // A count of 0 means that the filter gave nothing out for this block. Each later output
        // replaces the earlier one, so the last one given out is what gets written.
        if (count > 0) {
            x.assign(px, px + count);
            re.assign(py, py + count);
            im.assign(pz, pz + count);
        }
        delete[] px;
        delete[] py;
        delete[] pz;
    }
    for (const std::string& report : f.asserts.Expressions())
        std::fprintf(stderr, "%s: report %s\n", path.c_str(), report.c_str());
    // The transform has to give as many points as the sweep had; an output of another length fails
    // the case before a file is opened.
    if (!f.asserts.Expressions().empty() || static_cast<int>(x.size()) != n)
        return false;
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    std::fprintf(out, "# %d %.17g %.17g %.17g\n", static_cast<int>(td->GetConversionType()),
                 td->GetResponseZeroValue(), td->GetStartTime(), td->GetStopTime());
    for (int k = 0; k < n; ++k)
        std::fprintf(out, "%.17g %.17g %.17g\n", x[k], re[k], im[k]);
    return std::fclose(out) == 0;
}

bool TimeDomainCases(const std::string& stem, const Sweep& s11, const Sweep& s21)
{
    using namespace PLCore::WeightWindow;
    // The values stand in the order of the struct's fields. The first four rows use S21 and leave
    // the 0 Hz value to the automatic mode; the four step rows use S11, turn that mode off and fix
    // the value at 0.2.
    const TimeDomainCase cases[] = {
        {"lp_impulse", false, ctLowPass, twHamming, false, false, false, true, 0.0},
        {"lp_impulse_plain", false, ctLowPass, twNone, false, false, false, true, 0.0},
        {"bp_nuttall", false, ctBandPass, twNuttall, false, false, false, true, 0.0},
        {"bp_hamming", false, ctBandPass, twHamming, false, false, false, true, 0.0},
        {"lp_step", true, ctLowPass, twHamming, true, false, false, false, 0.2},
        {"lp_step_nuttall", true, ctLowPass, twNuttall, true, false, false, false, 0.2},
        {"lp_step_ohms", true, ctLowPass, twHamming, true, true, false, false, 0.2},
        {"lp_step_metres", true, ctLowPass, twHamming, true, false, true, false, 0.2},
    };
    bool ok = true;
    // With &= a failed case does not keep the later ones from running, so one run shows every
    // failure.
    for (const TimeDomainCase& c : cases)
        ok &= TimeDomain(stem + "_td_" + c.name + ".txt", c.reflection ? s11 : s21, c);
    return ok;
}

// |S21| in dB through the quantity filter and then the smoothing filter at the aperture.
bool SmoothingCase(const std::string& path, const Sweep& s21, int aperture)
{
    FilterFixture f("QUANTITY|SMOOTHING");
    f.SetResponse("Cmplx", s21.Size());
    CTraceData& trace = f.AddDataTrace();
    auto* q = FilterFixture::FilterOf<CFltQuantity>(trace, "QUANTITY");
    auto* s = FilterFixture::FilterOf<CFltSmoothing>(trace, "SMOOTHING");
    if (!q || !s) {
        std::fprintf(stderr, "no QUANTITY or SMOOTHING filter\n");
        return false;
    }
    q->SetMode(CFltQuantity::FindRow("Cmplx", "CMag(dB)"));
    s->SetEnabled(true, false);
    // The aperture is set and applied before the first block, so no point is smoothed with another
    // one.
    s->SetBandWidth(aperture);
    s->UpdateFilter();
    f.Feed(s21, kPiece);
    return f.asserts.Expressions().empty() && Write(path, trace);
}

// |S21| in dB through the quantity filter; the statistics box's five value texts, one a line,
// after the response's number of decimals.
bool StatisticsCase(const std::string& path, const Sweep& s21)
{
    FilterFixture f("QUANTITY|STATISTICS");
    f.SetResponse("Cmplx", s21.Size());
    CTraceData& trace = f.AddDataTrace();
    auto* q = FilterFixture::FilterOf<CFltQuantity>(trace, "QUANTITY");
    auto* st = FilterFixture::FilterOf<CFltStat>(trace, "STATISTICS");
    if (!q || !st) {
        std::fprintf(stderr, "no QUANTITY or STATISTICS filter\n");
        return false;
    }
    q->SetMode(CFltQuantity::FindRow("Cmplx", "CMag(dB)"));
    st->SetEnabled(true, false);
    f.Feed(s21, kPiece);
    // Read only after the whole sweep was fed, so the texts cover all of its points.
    CFltStat::SRow rows[5];
    st->Rows(rows);
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    // The values follow as formatted texts, so the number of decimals tells a reader of the file
    // how finely they are rounded.
    std::fprintf(out, "%d\n", trace.GetFractionSize(dvtResponse));
    for (const auto& row : rows)
        std::fprintf(out, "%s\n", row.value.c_str());
    // The close stands first in the condition, so the file is closed whatever the reports say.
    return std::fclose(out) == 0 && f.asserts.Expressions().empty();
}

// |S21| in dB judged against the lines of <stem>_limits.txt (two rows "up" and "down" of
// X Y pairs, the corners of each line); one line per point: stimulus, response, pass flag.
bool LimitCase(const std::string& path, const std::string& linesPath, const Sweep& s21)
{
    FILE* in = std::fopen(linesPath.c_str(), "r");
    if (!in)
        return true; // no lines asked for
    std::vector<double> corners[2];
    for (int line = 0; line < 2; ++line) {
        int n = 0;
        // Each line starts with its number of corners, from 2 to 100. At a count outside that
        // range, or none, reading stops, and the lines not yet read stay empty and are skipped
        // below.
        if (std::fscanf(in, "%d", &n) != 1 || n < 2 || n > 100)
            break;
        corners[line].resize(2 * static_cast<std::size_t>(n));
        for (double& v : corners[line])
            if (std::fscanf(in, "%lf", &v) != 1)
                v = 0;
    }
    std::fclose(in);
    FilterFixture f("QUANTITY|LIMIT_LINES");
    f.SetResponse("Cmplx", s21.Size());
    CTraceData& trace = f.AddDataTrace();
    auto* q = FilterFixture::FilterOf<CFltQuantity>(trace, "QUANTITY");
    auto* l = FilterFixture::FilterOf<CFltLimitLines>(trace, "LIMIT_LINES");
    if (!q || !l) {
        std::fprintf(stderr, "no QUANTITY or LIMIT_LINES filter\n");
        return false;
    }
    q->SetMode(CFltQuantity::FindRow("Cmplx", "CMag(dB)"));
    l->SetSwitch(true);
    for (int line = 0; line < 2; ++line) {
        const auto& c = corners[line];
        // n corners make n - 1 segments. The cast comes before the subtraction, so an empty line
        // gives -1 and is skipped instead of wrapping round to a huge number.
        const int segments = static_cast<int>(c.size() / 2) - 1;
        if (segments < 1)
            continue;
        PLCore::CSimpleMatrix table;
        // One row per segment, with the columns start X, end X, start Y, end Y.
        table.SetSize(4, static_cast<std::uint32_t>(segments));
        for (int r = 0; r < segments; ++r) {
            // Neighbouring segments share a corner, so k moves on by one X Y pair only. For the
            // corners (1,-3) (2,-4) (3,-5), row 1 has k = 2 and becomes 2, 3, -4, -5.
            const auto k = static_cast<std::size_t>(2 * r);
            table.SetValue(0, static_cast<std::uint32_t>(r), c[k]);
            table.SetValue(1, static_cast<std::uint32_t>(r), c[k + 2]);
            table.SetValue(2, static_cast<std::uint32_t>(r), c[k + 1]);
            table.SetValue(3, static_cast<std::uint32_t>(r), c[k + 3]);
        }
        if (line == 0)
            l->SetUpLine(segments, &table);
        else
            l->SetDownLine(segments, &table);
    }
    // Fed only after both lines are set, so every point is judged against them.
    f.Feed(s21, kPiece);
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    const Shown shown = FilterFixture::ShownValues(trace);
    // The index is checked against the flags first: a shown point without a flag is written as 0,
    // the same as a failed one.
    for (std::size_t i = 0; i < shown.x.size(); ++i)
        std::fprintf(out, "%.17g %.17g %d\n", shown.x[i], shown.y[i],
                     i < l->GetPassFlags().size() && l->GetPassFlags()[i] ? 1 : 0);
    // The verdict goes to the error stream for information only; neither the file nor the result
    // depends on it.
    std::fprintf(stderr, "%s: verdict %s\n", path.c_str(), l->GetVerdict().c_str());
    return std::fclose(out) == 0 && f.asserts.Expressions().empty();
}

} // namespace

// The sweeps of the file through the accumulation filter in each mode, in pieces.
bool AccumulationCases(const std::string& folder, const char* path)
{
    // The file has one line per point, while the fixture wants one Sweep per pass, so the columns
    // are turned into sweeps: "1e9 -10 -11" adds (1e9, -10) to the first sweep and (1e9, -11) to
    // the second.
    std::vector<Sweep> sweeps;
    FILE* in = std::fopen(path, "r");
    if (!in)
        return false;
    char line[65536];
    while (std::fgets(line, sizeof line, in)) {
        std::vector<double> values;
        // strtod leaves end at p when it finds no further number, which ends the loop at the end
        // of the line or at the first text that is not a number.
        for (char *p = line, *end = nullptr;; p = end) {
            const double v = std::strtod(p, &end);
            if (end == p)
                break;
            values.push_back(v);
        }
        // A usable line has a stimulus and at least one response; blank lines and lines starting
        // with text drop out here.
        if (values.size() < 2)
            continue;
        // The first usable line settles the number of sweeps; further columns of later lines are
        // ignored.
        if (sweeps.empty())
            sweeps.resize(values.size() - 1);
        for (std::size_t k = 0; k + 1 < values.size() && k < sweeps.size(); ++k) {
            sweeps[k].x.push_back(values[0]);
            sweeps[k].y.push_back(values[k + 1]);
        }
    }
    std::fclose(in);
    if (sweeps.empty())
        return false;
    bool ok = true;
    for (PLCore::eAccMode mode :
         {PLCore::amMinimum, PLCore::amMaximum, PLCore::amVariance, PLCore::amDeviation}) {
        // A new fixture for each mode, so nothing accumulated in one mode reaches the next.
        FilterFixture f("ACCUMULATION");
        f.SetResponse("dBm", sweeps[0].Size());
        CTraceData& trace = f.AddDataTrace();
        auto* filter = FilterFixture::FilterOf<CFltAccumulation>(trace, "ACCUMULATION");
        if (!filter)
            return false;
        filter->SetMode(mode);
        filter->SetEnabled(true, false);
        const std::string stem = folder + "/acc" + std::to_string(static_cast<int>(mode));
        // All sweeps go through the same trace without a reset between them, since the filter's
        // result after sweep k depends on the sweeps before it. The files count from 1.
        for (std::size_t k = 0; k < sweeps.size(); ++k) {
            f.Feed(sweeps[k], kPiece);
            ok &= Write(stem + "_" + std::to_string(k + 1) + ".txt", trace);
        }
        // The memory trace is made after the last sweep, so it takes over the final accumulated
        // state.
        ok &= Write(stem + "_memory.txt", f.AddMemoryTrace(&trace));
    }
    return ok;
}

// Returns 0 when every case succeeded, 1 when a case or an input file failed and 2 for wrong
// arguments.
int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--accumulation")
        return AccumulationCases(argv[2], argv[3]) ? 0 : 1;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <file.s2p>...\n", argv[0]);
        return 2;
    }
    const bool timeDomain = std::string(argv[1]) == "--time-domain";
    if (timeDomain && argc < 4) {
        std::fprintf(stderr, "usage: %s --time-domain <output folder> <file.s2p>...\n", argv[0]);
        return 2;
    }
    // The option shifts the folder and the files by one argument.
    const std::string folder = argv[timeDomain ? 2 : 1];
    bool ok = true;
    for (int a = timeDomain ? 3 : 2; a < argc; ++a) {
        PLCore::CSimpleMatrix matrix;
        // A two-port row has the frequency and four complex parameters, 1 + 4 * 2 = 9 columns.
        // Columns 1 and 2 are used as S11, 3 and 4 as S21. A file that does not fit ends the whole
        // run, but results of the files before it stay.
        if (PLCore::LoadTouchstone(argv[a], &matrix, nullptr, nullptr, nullptr) != 0 ||
            matrix.Cols() < 9) {
            std::fprintf(stderr, "%s: not a two-port Touchstone file\n", argv[a]);
            return 1;
        }
        const std::string stem = folder + "/" + std::filesystem::path(argv[a]).stem().string();
        // s21dB and power are plain real quantities, so their z stays empty.
        Sweep s11, s21, s21dB, power;
        for (std::uint32_t r = 0; r < matrix.Rows(); ++r) {
            const double f = matrix.GetValue(0, r);
            s11.x.push_back(f);
            s11.y.push_back(matrix.GetValue(1, r));
            s11.z.push_back(matrix.GetValue(2, r));
            s21.x.push_back(f);
            s21.y.push_back(matrix.GetValue(3, r));
            s21.z.push_back(matrix.GetValue(4, r));
            const double magnitude = std::hypot(matrix.GetValue(3, r), matrix.GetValue(4, r));
            s21dB.x.push_back(f);
            // A magnitude of 0.1 gives -20 dB.
            s21dB.y.push_back(20 * std::log10(magnitude));
            // The power through the two-port for 10 mW in.
            power.x.push_back(f);
            // Power goes with the square of the magnitude: 0.5 leaves 2.5 of the 10 mW.
            power.y.push_back(10.0 * magnitude * magnitude);
        }
        if (timeDomain) {
            ok &= TimeDomainCases(stem, s11, s21);
            continue;
        }
        ok &= Case(stem + "_cmag_db.txt", s21, "Cmplx", "CMag(dB)");
        ok &= Case(stem + "_phase.txt", s21, "Cmplx", "phase");
        ok &= Case(stem + "_exphase.txt", s21, "Cmplx", "exPhase");
        ok &= Case(stem + "_ns.txt", s21, "Cmplx", "ns");
        // Only the magnitude in dB is fed here, without a phase, so the delay has to be derived
        // from the magnitude alone.
        ok &= Case(stem + "_min_phase_ns.txt", s21dB, "T(dB)", "ns");
        ok &= VirtualCase(stem + "_z11_re.txt", s11, "Z11", "Re(Ohm)");
        ok &= VirtualCase(stem + "_z11_im.txt", s11, "Z11", "Im(Ohm)");
        ok &= VirtualCase(stem + "_z11_mag.txt", s11, "Z11", "CMag(Ohm)");
        ok &= VirtualCase(stem + "_y11_re.txt", s11, "Y11", "Re(S)");
        // Converting between power and voltage needs the impedance: by P = U * U / R, 10 mW is
        // about 0.866 V at 75 Ohm but 0.707 V at 50 Ohm.
        const std::map<std::string, std::string> ohm75 = {{"impedance", "75"}};
        for (const char* units : {"V", "mV", "uV", "nV", "dBV", "dBmV", "dBuV"})
            ok &= Case(stem + "_mw_" + units + ".txt", power, "mW", units, ohm75);
        // The same numbers declared as millivolts, to run the opposite conversion; they are not
        // the voltages from the cases above.
        ok &= Case(stem + "_mv_mW.txt", power, "mV", "mW", ohm75);
        // The smallest aperture, one in between and the largest.
        for (int aperture : {1, 5, 30})
            ok &= SmoothingCase(stem + "_smooth" + std::to_string(aperture) + ".txt", s21,
                                aperture);
        ok &= StatisticsCase(stem + "_stat.txt", s21);
        // The limits file is an input although it is looked for in the output folder, so it must
        // be there before the run. Without it the case counts as passed and writes nothing.
        ok &= LimitCase(stem + "_limit.txt", stem + "_limits.txt", s21);
    }
    return ok ? 0 : 1;
}
