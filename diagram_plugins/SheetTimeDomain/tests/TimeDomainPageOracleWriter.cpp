// The time-domain page driven as a user drives it, on a Touchstone file's S21: the filter
// switched on with the page's box, the sweep fed to the channel in pieces, then the step
// response in ohms chosen in the mode window. Writes what the trace shows after each, for
// check_filters.py to compare with numpy.
//
//   timedomain_page_oracle_writer <output folder> <file.s2p>
//
// <stem>_page_<case>.txt: a first line "# <conversion type> <0 Hz value> <start s> <stop s>"
// (the filter's settings), then per shown point: stimulus, response. Cases: impulse, step_ohms.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QPushButton>
#include <QRadioButton>

#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"
#include "OrbelanComponents/OrbButtons.h"
#include "TimeDomainPageFixture.h"

namespace {

using namespace TimeDomainPageTest;

constexpr int kPiece = 37; // points per block, as a device hands a sweep over in pieces

bool Write(const std::string& path, CTrace& trace, CFltTimeDomain& filter)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    std::fprintf(out, "# %d %.17g %.17g %.17g\n", static_cast<int>(filter.GetConversionType()),
                 filter.GetResponseZeroValue(), filter.GetStartTime(), filter.GetStopTime());
    for (unsigned i = 0; i < trace.Count(); ++i)
        std::fprintf(out, "%.17g %.17g\n", trace.Value(DiagramKit::dvtStimulus, i, false),
                     trace.Value(DiagramKit::dvtResponse, i, false));
    return std::fclose(out) == 0;
}

void Click(QAbstractButton* button)
{
    if (button)
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

// Fontconfig keeps its configuration to the end of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <file.s2p>\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PLCore::CSimpleMatrix matrix;
    if (PLCore::LoadTouchstone(argv[2], &matrix, nullptr, nullptr, nullptr) != 0 ||
        matrix.Cols() < 9) {
        std::fprintf(stderr, "%s: not a two-port Touchstone file\n", argv[2]);
        return 1;
    }
    const int n = static_cast<int>(matrix.Rows());
    std::vector<double> x, y, z;
    for (int r = 0; r < n; ++r) {
        x.push_back(matrix.GetValue(0, static_cast<std::uint32_t>(r)));
        y.push_back(matrix.GetValue(3, static_cast<std::uint32_t>(r)));
        z.push_back(matrix.GetValue(4, static_cast<std::uint32_t>(r)));
    }
    const std::string stem =
        std::string(argv[1]) + "/" + std::filesystem::path(argv[2]).stem().string();

    PageArea area;
    if (!area.page) {
        std::fprintf(stderr, "no time-domain page in %s\n", DIAGRAM_PLUGINS_DIR);
        return 1;
    }
    area.frame->show();
    area.channel->SetStimulusRange(x.front(), x.back(), true);
    area.channel->SetPointsCount(n);
    std::vector<CTrace*> traces = area.AddTraces(1);
    if (traces.size() != 1 || !PageArea::Filter(traces[0]) || !area.SelectAll()) {
        std::fprintf(stderr, "no trace with a time-domain filter\n");
        return 1;
    }
    CTrace& trace = *traces[0];
    CFltTimeDomain& filter = *PageArea::Filter(traces[0]);
    Click(area.Box("CBState"));
    if (!filter.GetEnabled()) {
        std::fprintf(stderr, "the page's box did not switch the filter on\n");
        return 1;
    }
    for (int offset = 0; offset < n; offset += kPiece) {
        const int count = std::min(kPiece, n - offset);
        std::vector<double> px(x.begin() + offset, x.begin() + offset + count);
        std::vector<double> py(y.begin() + offset, y.begin() + offset + count);
        std::vector<double> pz(z.begin() + offset, z.begin() + offset + count);
        area.channel->AddData(offset, count, px.data(), py.data(), pz.data(), offset == 0);
    }
    area.Refresh();
    bool ok = Write(stem + "_page_impulse.txt", trace, filter);

    // The step response in ohms, chosen in the mode window.
    Click(area.Find<OrbComp::TOrbSpeedButton>("SBExtra"));
    Click(area.Find<QRadioButton>("RBStep"));
    Click(area.Box("CBOhms"));
    if (!filter.IsStepResponse() || !filter.IsStepResponseInOhms()) {
        std::fprintf(stderr, "the mode window did not choose the step in ohms\n");
        return 1;
    }
    ok &= Write(stem + "_page_step_ohms.txt", trace, filter);
    for (const std::string& text : area.ui.Texts())
        std::fprintf(stderr, "box: %s\n", text.c_str());
    return ok && area.ui.Texts().empty() ? 0 : 1;
}
