// Runs files through the S-parameter page as a user's load and save do (a real area, the page
// from bin/diagram_plugins, real channels), for check_filters.py to compare with scikit-rf.
//
//   sparams_oracle_writer <output folder> <case>:<file>...
//
// Cases:
//   cmplx  load into the channels S11, S21, S12, S22 (complex data)
//   db     load into the channels R(dB) and T(dB) (magnitudes in dB)
//   noise  load into the channels dB(P) and tms(P)
//   save   load as cmplx, then save the four traces into <stem>_saved.s2p
//   sweeps save after each sweep, mode 1, 25 sweeps of 10001 points in pieces of 1000 through
//          the channels R(dB) and T(dB) into <folder>/<stem>_sweepNNNNN.s2p; the file argument
//          is only the stem
//   nf     save a "tms(P)" trace of 2 (and a 0 dB transmission) into <stem>_nf.s2p, load that
//          file back as noise
// Each case writes <stem>_<case>.txt (sweeps: per sweep a line "# <n>", then per point the
// stimulus and the two responses in dB): per trace a line "# <name>", then per point the stimulus,
// the response and the extra response (0 when the trace has none).
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "DiagramKit/Diagram.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "SheetSParams.h"
#include "SaveAfterSweepDialogs.h"
#include "ViewFixture.h"

// Fontconfig keeps blocks for the life of the process that LeakSanitizer would report.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

struct SChannel {
    const char* name;
    const char* quantity;
};

class Page {
public:
    explicit Page(const std::vector<SChannel>& list) : m_area({800, 600}, DIAGRAM_PLUGINS_DIR)
    {
        for (int n = 0; n < m_area.Control().GetPropPageCount(); ++n)
            if (auto* p = dynamic_cast<SheetSParams::CPropPageSParameters*>(
                    m_area.Control().GetPropPage(static_cast<unsigned>(n))))
                page = p;
        for (std::size_t i = 0; i < list.size(); ++i) {
            DiagramKit::CMeasurement* m =
                i == 0 ? m_area.Channel : m_area.Area->CreateMeasurement();
            m->SetName(list[i].name);
            m->SetStimulusQuantity("Hz");
            m->SetResponseQuantity(list[i].quantity);
            m_channels.push_back(m);
        }
        if (page)
            page->SetDiagram(m_area.Control().GetDiagram(0));
    }
    ~Page()
    {
        for (const std::string& text : m_area.Ui.Texts())
            std::fprintf(stderr, "box: %s\n", text.c_str());
    }
    DiagramKit::DiagramInterface& Diagram() { return *m_area.Control().GetDiagram(0); }
    bool Write(const std::string& path)
    {
        FILE* out = std::fopen(path.c_str(), "w");
        if (!out)
            return false;
        for (unsigned t = 0; t < Diagram().GetTraceCount(); ++t) {
            DiagramKit::TraceInterface* trace = Diagram().Trace(t);
            std::fprintf(out, "# %s\n", trace->GetName().c_str());
            for (unsigned i = 0; i < trace->SrcSize(); ++i)
                std::fprintf(out, "%.17g %.17g %.17g\n",
                             trace->SrcValue(DiagramKit::dvtStimulus, i),
                             trace->SrcValue(DiagramKit::dvtResponse, i),
                             trace->SrcValue(DiagramKit::dvtExtraResponse, i));
        }
        return std::fclose(out) == 0;
    }
    // Every snapshot marked for the file, then the two-port writer.
    int SaveAll(const std::string& name)
    {
        page->CreateTraceVectors();
        for (std::size_t i = 0; i < page->Shots().size(); ++i)
            page->SetTraceUsing(static_cast<int>(i), true, false);
        return page->TracesToFile(name, "", false, false, true);
    }

    // Measuring traces of every channel, each with the end-of-sweep filter.
    void MeasuringTraces()
    {
        m_area.Control().SetDiagramString("IncludedFilters", "SPARAMS");
        for (DiagramKit::CMeasurement* m : m_channels) {
            DiagramKit::CDiagram& d = m_area.Diagram(0);
            if (d.AddDataTrace())
                d.GetTrace(static_cast<int>(d.GetTraceCount()) - 1)->AssignMeasurement(m);
        }
    }
    const std::vector<DiagramKit::CMeasurement*>& Channels() const { return m_channels; }

    SheetSParams::CPropPageSParameters* page = nullptr;

private:
    DiagramKitViewTest::AreaFixture m_area;
    std::vector<DiagramKit::CMeasurement*> m_channels;
};

const std::vector<SChannel> kComplex{
    {"S11", "Cmplx"}, {"S21", "Cmplx"}, {"S12", "Cmplx"}, {"S22", "Cmplx"}};
const std::vector<SChannel> kDecibels{{"R", "R(dB)"}, {"T", "T(dB)"}};
const std::vector<SChannel> kNoise{{"P", "dB(P)"}, {"N", "tms(P)"}};

// Save after each sweep of 10001 points in pieces of 1000, 25 sweeps of distinct values.
bool Sweeps(const std::string& folder, const std::string& stem)
{
    constexpr int kPoints = 10001, kPiece = 1000, kSweeps = 25;
    Page p(kDecibels);
    if (!p.page)
        return false;
    p.MeasuringTraces();
    std::vector<DiagramKit::CMeasurement*> channels = p.Channels();
    if (channels.size() != 2)
        return false;
    const std::string prefix = std::filesystem::path(stem).filename().string() + "_sweep";
    SParamsTest::AnswerSaveAfterSweep({.folder = folder, .prefix = prefix, .count = kSweeps});
    for (DiagramKit::CMeasurement* m : channels) {
        m->SetStimulusRange(1e7, 1e7 + 1e5 * (kPoints - 1), true);
        m->SetPointsCount(kPoints);
    }
    p.page->SaveAfterSweepButtonClick();
    if (p.page->HookCount() != 2)
        return false;
    FILE* out = std::fopen((stem + "_sweeps.txt").c_str(), "w");
    if (!out)
        return false;
    std::vector<double> x(kPoints), y[2];
    for (int i = 0; i < kPoints; ++i)
        x[static_cast<std::size_t>(i)] = 1e7 + 1e5 * i;
    for (int sweep = 1; sweep <= kSweeps; ++sweep) {
        std::fprintf(out, "# %d\n", sweep);
        for (int c = 0; c < 2; ++c) {
            y[c].resize(kPoints);
            for (int i = 0; i < kPoints; ++i)
                y[c][static_cast<std::size_t>(i)] =
                    -0.5 * sweep - 10.0 * c - 20.0 * i / kPoints;
        }
        for (int i = 0; i < kPoints; ++i)
            std::fprintf(out, "%.17g %.17g %.17g\n", x[static_cast<std::size_t>(i)],
                         y[0][static_cast<std::size_t>(i)], y[1][static_cast<std::size_t>(i)]);
        for (int offset = 0; offset < kPoints; offset += kPiece) {
            const int count = std::min(kPiece, kPoints - offset);
            for (int c = 0; c < 2; ++c)
                channels[static_cast<std::size_t>(c)]->AddData(
                    offset, count, x.data() + offset, y[c].data() + offset, nullptr,
                    offset == 0);
        }
    }
    return std::fclose(out) == 0 && p.page->HookCount() == 0;
}

bool Run(const std::string& folder, const std::string& kind, const std::string& file)
{
    const std::string stem = folder + "/" + std::filesystem::path(file).stem().string();
    const std::string out = stem + "_" + kind + ".txt";
    if (kind == "cmplx" || kind == "db" || kind == "noise" || kind == "save") {
        Page p(kind == "db" ? kDecibels : kind == "noise" ? kNoise : kComplex);
        if (!p.page || p.page->LoadDataFromFile(file, true) != 0)
            return false;
        if (kind == "save" && p.SaveAll(stem + "_saved") != 0)
            return false;
        return p.Write(out);
    }
    if (kind == "sweeps")
        return Sweeps(folder, stem);
    if (kind == "nf") {
        {
            Page p(kNoise);
            if (!p.page)
                return false;
            // A two-point "tms(P)" trace of 2 and a 0 dB transmission over the file's range.
            PLCore::CSimpleMatrix m;
            m.SetSize(3, 2);
            for (std::uint32_t r = 0; r < 2; ++r) {
                m.SetValue(0, r, 1e9 * (r + 1));
                m.SetValue(1, r, 0.0);
                m.SetValue(2, r, 2.0);
            }
            if (!p.page->CreateStaticTrace(0, 0, 2, &m, false, "gain", "") ||
                !p.page->CreateStaticTrace(1, 1, 2, &m, false, "nf", ""))
                return false;
            if (p.SaveAll(stem + "_nf") != 0)
                return false;
        }
        Page back(kNoise);
        return back.page && back.page->LoadDataFromFile(stem + "_nf.s2p", true) == 0 &&
               back.Write(out);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output folder> <case>:<file>...\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int failed = 0;
    for (int a = 2; a < argc; ++a) {
        const std::string arg = argv[a];
        const std::size_t colon = arg.find(':');
        if (colon == std::string::npos || !Run(argv[1], arg.substr(0, colon), arg.substr(colon + 1))) {
            std::fprintf(stderr, "%s: failed\n", arg.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
