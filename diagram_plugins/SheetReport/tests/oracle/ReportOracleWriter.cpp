// Builds each shipped report template over a real diagram (the page from bin/diagram_plugins,
// real channels, traces and markers) for check_reports.py to compare with numpy, pdftotext,
// pdftoppm, lxml and unrtf.
//
//   report_oracle_writer <Touchstone file> <output folder>
//
// The channels S21 and S11 take 20 log10 |S| of the file; marker 1 stands on the S21 maximum.
// For template n (in list order) it writes <n>.pdf, <n>.html, <n>.rtf, <n>.odt and
// <n>-bw.pdf (black and white), and prints one line per fact:
//   template <n> <name>      trace <name> <#rrggbb>      marker <stimulus text>|<value text>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"
#include "ReportFixture.h"

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: report_oracle_writer <touchstone> <output folder>\n");
        return 2;
    }
    const std::string out = argv[2];
    PLCore::CSimpleMatrix data;
    if (PLCore::LoadTouchstone(argv[1], &data, nullptr, nullptr, nullptr) != 0 ||
        data.Cols() < 5) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QtTestApp();
    SheetReportTest::ReportArea a;
    const int rows = static_cast<int>(data.Rows());
    DiagramKit::CMeasurement* s11 = a.f.Area->CreateMeasurement();
    struct Channel {
        DiagramKit::CMeasurement* channel;
        const char* name;
        int column; // real part; the imaginary one follows
    } channels[] = {{a.f.Channel, "S21", 3}, {s11, "S11", 1}};
    for (int c = 0; c < 2; ++c) {
        DiagramKit::CMeasurement& m = *channels[c].channel;
        m.SetName(channels[c].name);
        m.SetStimulusQuantity("Hz");
        m.SetResponseQuantity("dB");
        m.SetStimulusRange(data.GetValue(0, 0), data.GetValue(0, rows - 1), true);
        m.SetPointsCount(rows);
        DiagramKit::CTrace* trace = a.Diagram().GetTrace(c);
        trace->SetMeasurement(&m);
        trace->SetName(channels[c].name);
        std::vector<double> x(rows), y(rows);
        for (int r = 0; r < rows; ++r) {
            x[r] = data.GetValue(0, r);
            const double re = data.GetValue(channels[c].column, r);
            const double im = data.GetValue(channels[c].column + 1, r);
            y[r] = 20 * std::log10(std::max(std::hypot(re, im), 1e-12));
        }
        m.AddData(0, rows, x.data(), y.data(), nullptr, true);
        trace->SetAutoScale();
    }
    DiagramKit::CMarker* marker = a.PlaceMarker(0, 0, data.GetValue(0, 0));
    marker->SetOnExtremum(DiagramKit::mMaxPower, 0, 0);
    QTest::qWait(20);
    a.f.Control().SetDiagramString("DEVICEINFO", "Анализатор N1 (oracle)");
    a.f.Control().SetDiagramString("DETINFO", "Детектор D1");
    a.f.Control().SetDiagramString("REPORTTABLE", "1.234;;5");
    for (int c = 0; c < 2; ++c) {
        const DiagramKit::TColor colour = a.Diagram().GetTrace(c)->GetColor();
        std::printf("trace %s #%02x%02x%02x\n", channels[c].name, colour & 0xFF,
                    (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    std::printf("marker %s|%s\n", marker->GetFreqString().c_str(),
                marker->GetTraceValueString(0).c_str());
    a.page->FillTemlateList(std::string(DIAGRAM_PLUGINS_DIR) + "/../ReportTemplates");
    int n = 0;
    for (const auto& item : a.page->Templates()) {
        ++n;
        std::printf("template %d %s\n", n, item.name.c_str());
        for (bool bw : {false, true}) {
            SheetReport::ReportParams params;
            params.templateFile = item.file;
            params.templateName = item.name;
            params.blackAndWhite = bw;
            std::string error;
            auto document = a.Builder().BuildReport(params, &error);
            if (!document) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            const std::string stem = out + "/" + std::to_string(n) + (bw ? "-bw" : "");
            for (auto kind : {Platform::ReportExportKind::Pdf, Platform::ReportExportKind::Html,
                              Platform::ReportExportKind::Rtf, Platform::ReportExportKind::Odt}) {
                if (bw && kind != Platform::ReportExportKind::Pdf)
                    continue;
                if (!Platform::WriteReport(kind, *document,
                                           stem + "." + Platform::ReportExtension(kind), &error)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
            }
        }
    }
    std::fflush(stdout);
    return n == 3 ? 0 : 1;
}
