// Loading files into memory traces through the page: Touchstone files of one and two ports,
// with and without noise data, calibration files and trace files; which measurement each
// column binds to, names, values, the channel query and the boxes.
#include <cmath>
#include <string>
#include <vector>

#include <QDialog>
#include <QListWidget>

#include "DiagramKit/TraceStatic.h"
#include "SParamsFixture.h"
#include "SParamsForms.h"

namespace {

using namespace SParamsTest;
using DiagramKit::TraceInterface;

constexpr const char* kOnePortS22 = "! measured S22 of the load\n"
                                    "# Hz S RI R 50\n"
                                    "1000000 0.5 0.1\n"
                                    "2000000 0.4 -0.2\n"
                                    "3000000 0 0\n";

// Four S-parameters at three frequencies: Sij = (i + j / 10 + f / 1e7, -(i + j)/10).
std::string TwoPort(const std::string& noise = {})
{
    std::string text = "# Hz S RI R 50\n";
    for (int f = 1; f <= 3; ++f) {
        text += std::to_string(f * 1000000);
        for (const char* s : {"11", "21", "12", "22"}) {
            const int i = s[0] - '0', j = s[1] - '0';
            text += " " + std::to_string(i + j / 10.0 + f / 10.0) + " " +
                    std::to_string(-(i + j) / 10.0);
        }
        text += "\n";
    }
    return text + noise;
}

double Re(int f, const char* s)
{
    return (s[0] - '0') + (s[1] - '0') / 10.0 + f / 10.0;
}
double Im(const char* s)
{
    return -((s[0] - '0') + (s[1] - '0')) / 10.0;
}

class SParamsLoad : public PageFixture {
protected:
    std::string File(const std::string& name, const std::string& text)
    {
        WriteFile(Path(name), text);
        return Path(name);
    }
    static std::vector<double> Values(TraceInterface* t, DiagramKit::EDataValueType kind)
    {
        std::vector<double> v;
        for (unsigned i = 0; i < t->SrcSize(); ++i)
            v.push_back(t->SrcValue(kind, i));
        return v;
    }
};

TEST_F(SParamsLoad, OnePortWithS22InTheCommentBindsToTheS22Measurement)
{
    Channels({{"S11", "Cmplx"}, {"S22", "Cmplx"}});
    ASSERT_EQ(page->LoadDataFromFile(File("load.s1p", kOnePortS22), false), 0);
    const auto traces = TracesNamed("load");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0]->GetName(), "load_S22");
    EXPECT_EQ(traces[0]->GetTraceType(), "Memory");
    EXPECT_EQ(traces[0]->Measurement(), channels[1]);
    EXPECT_EQ(Values(traces[0], DiagramKit::dvtStimulus), (std::vector<double>{1e6, 2e6, 3e6}));
    EXPECT_EQ(Values(traces[0], DiagramKit::dvtResponse), (std::vector<double>{0.5, 0.4, 0}));
    EXPECT_EQ(Values(traces[0], DiagramKit::dvtExtraResponse),
              (std::vector<double>{0.1, -0.2, 0}));
    EXPECT_TRUE(BoxTexts().empty());
}

// A scalar reflection measurement takes the magnitude in dB; a zero value gives -200 dB.
TEST_F(SParamsLoad, OnePortOnAScalarReflectionMeasurementIsInDecibels)
{
    Channels({{"Refl", "R(dB)"}});
    ASSERT_EQ(page->LoadDataFromFile(File("load.s1p", kOnePortS22), false), 0);
    const auto traces = TracesNamed("load");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0]->GetName(), "load_S22");
    EXPECT_EQ(traces[0]->Measurement(), channels[0]);
    const std::vector<double> y = Values(traces[0], DiagramKit::dvtResponse);
    ASSERT_EQ(y.size(), 3u);
    EXPECT_NEAR(y[0], 20 * std::log10(std::hypot(0.5, 0.1)), 1e-12);
    EXPECT_NEAR(y[1], 20 * std::log10(std::hypot(0.4, -0.2)), 1e-12);
    EXPECT_EQ(y[2], -200.0);
}

TEST_F(SParamsLoad, TwoPortGivesFourTracesNamedAndBoundByTheirParameter)
{
    Channels({{"S22", "Cmplx"}, {"S12", "Cmplx"}, {"S21", "Cmplx"}, {"S11", "Cmplx"}});
    ASSERT_EQ(page->LoadDataFromFile(File("dut.s2p", TwoPort()), false), 0);
    const auto traces = TracesNamed("dut");
    ASSERT_EQ(traces.size(), 4u);
    const char* order[] = {"11", "21", "12", "22"};
    for (int k = 0; k < 4; ++k) {
        const std::string s = std::string("S") + order[k];
        EXPECT_EQ(traces[k]->GetName(), "dut_" + s);
        ASSERT_NE(traces[k]->Measurement(), nullptr);
        EXPECT_EQ(traces[k]->Measurement()->GetName(), s);
        for (int f = 1; f <= 3; ++f) {
            EXPECT_NEAR(traces[k]->SrcValue(DiagramKit::dvtResponse, f - 1), Re(f, order[k]),
                        1e-12)
                << s;
            EXPECT_NEAR(traces[k]->SrcValue(DiagramKit::dvtExtraResponse, f - 1), Im(order[k]),
                        1e-12)
                << s;
        }
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A scalar analyser: the transmission in dB ("_КП") and, with noise data, the noise figure
// ("_КШ") as the file's minimum noise figure made a ratio.
TEST_F(SParamsLoad, ScalarPowerMeasurementTakesTransmissionAndNoise)
{
    const std::string noise = "1500000 3.0103 0.5 10 0.2\n2500000 6.0206 0.4 20 0.3\n";
    for (bool withNoise : {false, true}) {
        area.Control().GetDiagram(0); // the same area for both cases
        Channels({{"P", "dB(P)"}, {"N", "tms(P)"}});
        const std::string base = withNoise ? "amp_n" : "amp";
        ASSERT_EQ(page->LoadDataFromFile(File(base + ".s2p", TwoPort(withNoise ? noise : "")),
                                         false),
                  0);
        const auto traces = TracesNamed(base + "_");
        ASSERT_EQ(traces.size(), withNoise ? 2u : 1u) << base;
        EXPECT_EQ(traces[0]->GetName(), base + "_КП");
        EXPECT_EQ(traces[0]->Measurement(), channels[0]);
        EXPECT_NEAR(traces[0]->SrcValue(DiagramKit::dvtResponse, 0),
                    20 * std::log10(std::hypot(Re(1, "21"), Im("21"))), 1e-9);
        if (withNoise) {
            EXPECT_EQ(traces[1]->GetName(), base + "_КШ");
            EXPECT_EQ(traces[1]->Measurement(), channels[1]);
            // The noise block's own two rows, not the data block's three.
            ASSERT_EQ(traces[1]->SrcSize(), 2u);
            EXPECT_EQ(traces[1]->SrcValue(DiagramKit::dvtStimulus, 1), 2500000.0);
            EXPECT_NEAR(traces[1]->SrcValue(DiagramKit::dvtResponse, 0), 2.0, 1e-4);
            EXPECT_NEAR(traces[1]->SrcValue(DiagramKit::dvtResponse, 1), 4.0, 1e-4);
        }
        EXPECT_TRUE(BoxTexts().empty()) << base;
    }
}

// Two channels with measurements of the same name: the query shows both and the one chosen
// binds; a reflection column without a fitting measurement in that channel binds to the
// channel's first measurement as "R(dB)".
TEST_F(SParamsLoad, TheChannelChosenInTheQueryDecides)
{
    Channels({{"S21", "Cmplx", "1"}, {"S11", "Cmplx", "1"}, {"S21", "Cmplx", "2"},
              {"T", "T(dB)", "2"}});
    QStringList offered;
    WhenModal([&offered](QDialog* d) {
        auto* list = d->findChild<QListWidget*>("ListBoxCh");
        ASSERT_TRUE(list);
        for (int i = 0; i < list->count(); ++i)
            offered << list->item(i)->text();
        list->setCurrentRow(1);
        d->accept();
    });
    ASSERT_EQ(page->LoadDataFromFile(File("ch.s2p", TwoPort()), false), 0);
    EXPECT_EQ(offered, (QStringList{"1", "2"}));
    const auto traces = TracesNamed("ch_");
    ASSERT_EQ(traces.size(), 4u);
    // S11: no S11 and no R(dB) in channel 2: the channel's first measurement, as R(dB); that
    // measurement is complex, so the values stay complex.
    EXPECT_EQ(traces[0]->Measurement(), channels[2]);
    EXPECT_EQ(traces[0]->GetSrcQuantity(DiagramKit::dvtResponse), "R(dB)");
    EXPECT_NEAR(traces[0]->SrcValue(DiagramKit::dvtResponse, 0), Re(1, "11"), 1e-12);
    EXPECT_NEAR(traces[0]->SrcValue(DiagramKit::dvtExtraResponse, 0), Im("11"), 1e-12);
    EXPECT_EQ(traces[1]->Measurement(), channels[2]); // S21 of channel 2
    EXPECT_EQ(traces[2]->Measurement(), channels[3]); // S12: T(dB) of channel 2
    EXPECT_EQ(traces[3]->Measurement(), channels[2]); // S22: fallback as S11
    EXPECT_TRUE(BoxTexts().empty());
}

// The automation object's load: nobody answers a query there, so it asks for no channel (the
// first fitting measurement of any channel binds) and shows no box.
TEST_F(SParamsLoad, SilentLoadAsksForNoChannelAndShowsNoBox)
{
    Channels({{"S21", "Cmplx", "1"}, {"S11", "Cmplx", "1"}, {"S21", "Cmplx", "2"},
              {"T", "T(dB)", "2"}});
    bool asked = false;
    WhenModal([&asked](QDialog* d) {
        asked = true;
        d->reject();
    });
    ASSERT_EQ(page->LoadDataFromFile(File("quiet.s2p", TwoPort()), true), 0);
    EXPECT_FALSE(asked);
    const auto traces = TracesNamed("quiet_");
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0]->Measurement(), channels[1]); // S11 of channel 1
    EXPECT_EQ(traces[1]->Measurement(), channels[0]); // S21: the first one, channel 1's
    EXPECT_TRUE(BoxTexts().empty());
    // A full diagram stops the load without its warning.
    while (area.Diagram(0).GetTraceCount() < 29)
        ASSERT_TRUE(area.Diagram(0).AddMathTrace());
    ASSERT_EQ(page->LoadDataFromFile(File("full.s2p", TwoPort()), true), 0);
    EXPECT_EQ(TracesNamed("full_").size(), 1u);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(asked);
}

TEST_F(SParamsLoad, OneChannelAskedForNothing)
{
    Channels({{"S21", "Cmplx", "1"}, {"S11", "Cmplx", "1"}});
    ASSERT_EQ(page->LoadDataFromFile(File("one.s2p", TwoPort()), false), 0);
    // S12 and S22 have no measurement and no first quantity fallback for S12 ... S22 falls
    // back to measurement 0 as R(dB); S12 takes T(dB) on measurement 0.
    EXPECT_EQ(TracesNamed("one_").size(), 4u);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SParamsLoad, NoFittingMeasurementLoadsNothingAndSaysSo)
{
    Channels({{"P", "dB(P)"}});
    ASSERT_EQ(page->LoadDataFromFile(File("nf.s2p", TwoPort("1500000 3 0.5 10 0.2\n")), false),
              0);
    // The transmission loads; the noise column finds no "tms(P)" measurement.
    EXPECT_EQ(TracesNamed("nf_").size(), 1u);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Не все данные были загружены,\nт.к. отсутствуют измерения "
                              "соответствующих типов."}));
}

TEST_F(SParamsLoad, TheThirtiethTraceStopsTheLoadWithTheWarning)
{
    Channels({{"S11", "Cmplx"}, {"S21", "Cmplx"}, {"S12", "Cmplx"}, {"S22", "Cmplx"}});
    const std::string file = File("many.s2p", TwoPort());
    // 28 traces: two columns of the next file fit.
    while (area.Diagram(0).GetTraceCount() < 28)
        ASSERT_TRUE(area.Diagram(0).AddMathTrace());
    ASSERT_EQ(page->LoadDataFromFile(file, false), 0);
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 30u);
    EXPECT_EQ(TracesNamed("many_").size(), 2u);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Диаграмма не может содержать более 30 трасс.\nУдалите "
                              "неиспользуемые трассы."}));
    EXPECT_EQ(area.Ui.dialogs.shown()[0].icon, Platform::MsgIcon::Warning);
}

TEST_F(SParamsLoad, AnUnreadableFileGivesItsBoxUnlessSilent)
{
    Channels({{"S11", "Cmplx"}});
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{"bad.s2p", "# Hz S RI R 50\n1 2 3\n4 5\n"},
                          Case{"empty.s1p", "! nothing\n# Hz S RI R 50\n"},
                          Case{"junk.s1p", "# Hz Q XX\n1 2 3\n"}}) {
        for (bool silent : {false, true}) {
            area.Ui.dialogs.clear();
            const int code = page->LoadDataFromFile(File(c.name, c.text), silent);
            EXPECT_TRUE(std::string(c.name) == "empty.s1p" || code != 0) << c.name;
            EXPECT_EQ(BoxTexts(), silent ? std::vector<std::string>{}
                                         : std::vector<std::string>{
                                               "Файл содержит неподдерживаемый формат данных."})
                << c.name << silent;
        }
    }
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 0u);
    EXPECT_NE(page->LoadDataFromFile(Path("missing.s2p"), true), 0);
}

// Trace files: ".trc" and ".TRC" hold display units, ".tr" base units; the trace is named
// after the file and bound to the first measurement.
TEST_F(SParamsLoad, TraceFilesLoadIntoOneMemoryTraceEach)
{
    Channels({{"S21", "T(dB)"}});
    DiagramKit::CTrace* source = Measuring(0, 0, {1e6, 2e6, 3e6}, {-1.5, -2.5, -3.5});
    ASSERT_NE(source, nullptr);
    for (const char* name : {"a.tr", "b.trc"})
        ASSERT_EQ(source->SaveDataToFile(Path(name).c_str()), 0) << name;
    std::filesystem::copy_file(Path("b.trc"), Path("C.TRC"));
    for (const char* name : {"a.tr", "b.trc", "C.TRC"}) {
        area.Ui.dialogs.clear();
        ASSERT_EQ(page->LoadDataFromFile(Path(name), false), 0) << name;
        const std::string base = std::string(name).substr(0, 1);
        const auto traces = TracesNamed(base);
        ASSERT_EQ(traces.size(), 1u) << name;
        EXPECT_EQ(traces[0]->GetTraceType(), "Memory") << name;
        EXPECT_EQ(traces[0]->Measurement(), channels[0]) << name;
        EXPECT_EQ(Values(traces[0], DiagramKit::dvtResponse),
                  (std::vector<double>{-1.5, -2.5, -3.5}))
            << name;
        EXPECT_TRUE(BoxTexts().empty()) << name;
    }
}

TEST_F(SParamsLoad, CalibrationFilesBindByPortNumber)
{
    Channels({{"S11", "Cmplx"}, {"S22", "Cmplx"}});
    WriteFile(Path("cal.k6tc"),
              "<calibData><calibration>"
              "<column vector=\"1 2 3\"/>"
              "<column vector=\"0.5 0.4 0.3\"/><column type=\"S\" port=\"1\" vector=\"0 0.1 0.2\"/>"
              "<column vector=\"0.1 0.1 0.1\" port=\"1\"/><column type=\"L\" port=\"2\" "
              "vector=\"0.2 0.2 0.2\"/>"
              "</calibration></calibData>");
    ASSERT_EQ(page->LoadDataFromFile(Path("cal.k6tc"), false), 0);
    const auto traces = TracesNamed("cal_");
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0]->GetName(), "cal_S1");
    EXPECT_EQ(traces[0]->Measurement(), channels[0]);
    EXPECT_EQ(Values(traces[0], DiagramKit::dvtStimulus), (std::vector<double>{1e6, 2e6, 3e6}));
    EXPECT_EQ(Values(traces[0], DiagramKit::dvtExtraResponse),
              (std::vector<double>{0, 0.1, 0.2}));
    EXPECT_EQ(traces[1]->GetName(), "cal_L2");
    EXPECT_EQ(traces[1]->Measurement(), channels[1]);
    EXPECT_TRUE(BoxTexts().empty());

    // Another document element, or no column at all: nothing loaded, and the box says so.
    for (const char* text : {"<other><calibration><column vector=\"1\"/></calibration></other>",
                             "<calibData><calibration/></calibData>", "not xml"}) {
        area.Ui.dialogs.clear();
        WriteFile(Path("bad.k6tc"), text);
        ASSERT_EQ(page->LoadDataFromFile(Path("bad.k6tc"), false), 0) << text;
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                                  "Данные не были загружены,\nт.к. отсутствуют измерения "
                                  "соответствующих типов."}))
            << text;
    }
    EXPECT_EQ(TracesNamed("bad").size(), 0u);
}

// The open command: the filter offers calibration files only with a complex measurement; the
// chosen file's folder becomes the working folder; a cancel does nothing.
TEST_F(SParamsLoad, TheOpenCommandOffersFilesByTheMeasurementsAndRemembersTheFolder)
{
    struct Case {
        SChannel channel;
        bool k6tc;
        bool s1p;
    };
    for (const Case& c : {Case{{"S21", "Cmplx"}, true, true}, Case{{"R", "R(dB)"}, false, true},
                          Case{{"P", "dB(P)"}, false, false}}) {
        Channels({c.channel});
        area.Ui.dialogs.clear();
        area.Ui.dialogs.pushFileAnswer(std::nullopt);
        page->LoadButtonClick();
        ASSERT_EQ(area.Ui.dialogs.fileDialogs().size(), 1u);
        const std::string filter = area.Ui.dialogs.fileDialogs()[0].filter;
        EXPECT_EQ(filter.find("*.k6tc") != std::string::npos, c.k6tc) << c.channel.quantity;
        EXPECT_EQ(filter.find("*.s1p") != std::string::npos, c.s1p) << c.channel.quantity;
    }
    EXPECT_EQ(area.Diagram(0).GetTraceCount(), 0u);

    Channels({{"S11", "Cmplx"}});
    area.Ui.dialogs.pushFileAnswer(File("sub/x.s1p", kOnePortS22));
    page->LoadButtonClick();
    EXPECT_EQ(area.Control().GetDiagramString("WorkingDir"), Path("sub/"));
    EXPECT_EQ(TracesNamed("x_").size(), 1u);
}

} // namespace
