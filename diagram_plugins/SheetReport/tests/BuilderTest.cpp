// The report builder on a real area with real traces and markers: the datasets' rows and
// fields, the variables, the power table, the export names, the relation rows and the
// cross-tab.

#include <fstream>

#include "DiagramKit/Marker.h"
#include "DiagramKit/RelationMarker.h"
#include "DiagramKit/DiagCommonLib.h"
#include "ReportFixture.h"

using namespace SheetReportTest;
using Platform::ReportRecords;

namespace {

// The current rows as the engine hands them over, counted from 0. Rows past the end are allowed;
// the tests use them to ask for empty texts.
ReportRecords At(int traces, int markers, int relations = 0)
{
    ReportRecords records;
    records.set("uTraces", traces);
    records.set("uMarkers", markers);
    records.set("uRelMarkers", relations);
    return records;
}

} // namespace

// Each marker takes one row for its stimulus and one for each visible trace, so three markers over
// two traces give 3 * (1 + 2) = 9 rows. Row r belongs to marker r / 3, line r % 3; the row numbers
// below follow from that.
TEST(ReportBuilder, TwoTracesAndThreeMarkersGiveTwoAndNineRows)
{
    ReportArea a;
    CMarker* m1 = a.PlaceMarker(0, 0, 5e6);
    CMarker* m2 = a.PlaceMarker(1, 0, 13e6);
    a.PlaceMarker(2, 1, 17e6);
    a.Diagram().GetTrace(0)->SetName("Первая");
    a.Diagram().GetTrace(1)->SetName("Вторая");
    SheetReport::CReportManager& b = a.Builder();
    // The template's text does not matter here: building is what fills the row lists from the
    // diagram, so the markers and trace names have to be set before it.
    a.Build("<text>x</text>");
    EXPECT_EQ(b.rowCount("uTraces"), 2);
    // Dataset names match in any letter case. A known dataset without rows answers 0, an unknown
    // one -1.
    EXPECT_EQ(b.rowCount("UMARKERS"), 9);
    EXPECT_EQ(b.rowCount("uRelMarkers"), 0);
    EXPECT_EQ(b.rowCount("uKPAPow"), 0);
    EXPECT_EQ(b.rowCount("nosuch"), -1);
    // Row 3 is line 0 of the second marker.
    EXPECT_EQ(b.Markers_GetValue("MarkNo", 3), m2->GetCaption());
    EXPECT_EQ(b.Markers_GetValue("tracename", 3), "Значение");
    EXPECT_EQ(b.Markers_GetValue("Stimulus", 3), m2->GetFreqString());
    EXPECT_EQ(b.Markers_GetValue("Data", 3), m2->GetFreqString());
    // The stimulus line belongs to no trace, so it carries colour 0 instead of a trace's colour.
    EXPECT_EQ(b.Markers_GetValue("TraceColor", 3), "0");
    EXPECT_EQ(b.Markers_GetValue("RecNo", 3), "3");
    // Row 4: its value on the first visible trace, in that trace's colour.
    EXPECT_EQ(b.Markers_GetValue("TraceName", 4), "Первая");
    EXPECT_EQ(b.Markers_GetValue("Data", 4), m2->GetTraceValueString(0));
    EXPECT_FALSE(m2->GetTraceValueString(0).empty());
    EXPECT_EQ(b.Markers_GetValue("TraceColor", 4),
              std::to_string(a.Diagram().GetTrace(0)->GetColor()));
    EXPECT_EQ(b.Markers_GetValue("Data", 2), m1->GetTraceValueString(1));
    // An unknown field gives no value at all, unlike a known field on a row past the end, which
    // gives an empty text.
    EXPECT_EQ(b.Markers_GetValue("NoField", 2), std::nullopt);
    // Past the rows: empty texts.
    EXPECT_EQ(b.Markers_GetValue("MarkNo", 9), "");
    EXPECT_EQ(b.Traces_GetValue("Trace", 2), "");
    EXPECT_EQ(b.Traces_GetValue("Trace", 1), "Вторая");
    EXPECT_EQ(b.Traces_GetValue("Measurement", 0), "S21");
}

TEST(ReportBuilder, HiddenTraceIsNoRowAndItsLineMovesUp)
{
    ReportArea a(3);
    a.PlaceMarker(0, 2, 13e6);
    a.Diagram().GetTrace(1)->SetVisible(false);
    a.Build("<text>x</text>");
    SheetReport::CReportManager& b = a.Builder();
    ASSERT_EQ(b.rowCount("uTraces"), 2);
    EXPECT_EQ(b.Traces()[1].traceIndex, 2);
    EXPECT_EQ(b.Markers_GetValue("TraceName", 2), a.Diagram().GetTrace(2)->GetName());
    EXPECT_EQ(b.Markers_GetValue("Data", 2), a.Markers().Marker(0)->GetTraceValueString(2));
}

// A missing value does not remove its row, so the count stays 2 * (1 + 2) = 6. The dashes are
// decided for each marker alone, but the trace name depends on all the markers: it goes empty only
// when none of them has a value for that trace.
TEST(ReportBuilder, MissingValueGivesDashesAndATraceWithoutAnyHasNoName)
{
    ReportArea a;
    CMarker* m1 = a.PlaceMarker(0, 0, 5e6);
    CMarker* m2 = a.PlaceMarker(1, 0, 13e6);
    // Marker 1 shows no line for the second trace; marker 2 none for either trace but the
    // first.
    for (CMarker* marker : {m1, m2}) {
        // The parameters are changed in a copy, so SetParams is needed to bring the new mask into
        // the marker. Trace lines start at kFirstTraceLine, which makes + 1 the second trace.
        DiagramKit::SMarkParams params = marker->GetParams();
        DiagramKit::SetLineBit(params.uLineMask, DiagramKit::kFirstTraceLine + 1, false);
        marker->SetParams(&params);
    }
    a.Build("<text>x</text>");
    SheetReport::CReportManager& b = a.Builder();
    ASSERT_EQ(b.rowCount("uMarkers"), 6);
    // Row 2 is the first marker's line for the second trace, the one just switched off.
    EXPECT_EQ(b.Markers_GetValue("Data", 2), "---");
    EXPECT_EQ(b.Markers_GetValue("TraceName", 2), "") << "no marker has a value for trace 2";
    EXPECT_EQ(b.Markers_GetValue("TraceName", 1), a.Diagram().GetTrace(0)->GetName());
    // One marker with a value is enough for the name.
    DiagramKit::SMarkParams params = m2->GetParams();
    DiagramKit::SetLineBit(params.uLineMask, DiagramKit::kFirstTraceLine + 1, true);
    m2->SetParams(&params);
    a.Build("<text>x</text>");
    EXPECT_EQ(b.Markers_GetValue("Data", 2), "---");
    EXPECT_EQ(b.Markers_GetValue("TraceName", 2), a.Diagram().GetTrace(1)->GetName());
    EXPECT_NE(b.Markers_GetValue("Data", 5), "---");
}

// Markers are placed alternately on a frequency and a time trace, so the grouping has to pull them
// apart. Unsorted, a block keeps the order of placing: f1, f2, then t1, t2. Sorted, the blocks
// stay where they are and only their insides change: 5e6 goes before 15e6 and 0.5e-6 before
// 1.5e-6.
TEST(ReportBuilder, TwoStimulusKindsStandInTwoBlocksSortedInside)
{
    ReportArea a;
    // A second channel with a time stimulus, shown by the second trace.
    DiagramKit::CMeasurement* time = a.f.Area->CreateMeasurement();
    time->SetName("T");
    time->SetStimulusQuantity("s");
    time->SetResponseQuantity("dB");
    time->SetStimulusRange(0, 2e-6, true);
    time->SetPointsCount(kPoints);
    std::vector<double> x(kPoints), y(kPoints, -10.0);
    for (int i = 0; i < kPoints; ++i)
        x[static_cast<std::size_t>(i)] = i * 1e-8;
    a.Diagram().GetTrace(1)->SetMeasurement(time);
    time->AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    CMarker* f1 = a.PlaceMarker(0, 0, 15e6);
    CMarker* t1 = a.PlaceMarker(1, 1, 1.5e-6);
    CMarker* f2 = a.PlaceMarker(2, 0, 5e6);
    CMarker* t2 = a.PlaceMarker(3, 1, 0.5e-6);
    // The test means nothing unless the two traces really give different stimulus units.
    ASSERT_NE(f1->GetStimulus(), t1->GetStimulus());
    // Reads the builder's list anew at each call, because the second build fills it again in
    // another order.
    auto captions = [&] {
        std::vector<std::string> out;
        for (const SheetReport::SMarker& m : a.Builder().Markers())
            out.push_back(m.caption);
        return out;
    };
    a.Build("<text>x</text>");
    ASSERT_EQ(a.Builder().StimGroups().size(), 2u);
    EXPECT_EQ(a.Builder().StimGroups()[0].units, f1->GetStimulus());
    EXPECT_EQ(a.Builder().StimGroups()[0].count, 2);
    EXPECT_EQ(captions(), (std::vector<std::string>{f1->GetCaption(), f2->GetCaption(),
                                                    t1->GetCaption(), t2->GetCaption()}));
    SheetReport::ReportParams sorted;
    sorted.sortMarkers = true;
    a.Build("<text>x</text>", sorted);
    EXPECT_EQ(captions(), (std::vector<std::string>{f2->GetCaption(), f1->GetCaption(),
                                                    t2->GetCaption(), t1->GetCaption()}));
}

// Blank text means no table, yet a lone ";" separates two empty items and gives two rows of
// dashes. A comma is taken as a decimal point, so "2,456" becomes 2.46, and 12.3456 becomes 12.35.
// Trailing zeros are dropped, so 5 stays "5", and -0.005 comes out as "0" with no minus sign.
TEST(ReportBuilder, PowerTable)
{
    const struct {
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"1.234;;5", {"1.23", "---", "5"}},
        {"", {}},
        {"   ", {}},
        {" -0.005 ; 2,456;12.3456 ", {"0", "2.46", "12.35"}},
        {"abc ; x y ;7", {"abc", "x y", "7"}}, // no number: shown as written
        {";", {"---", "---"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetReport::PowerRows(c.text), c.rows) << "\"" << c.text << "\"";
    ReportArea a(1);
    a.f.Control().SetDiagramString("REPORTTABLE", "1.234;;5");
    a.Build("<text>x</text>");
    SheetReport::CReportManager& b = a.Builder();
    ASSERT_EQ(b.rowCount("uKPAPow"), 3);
    // Number counts from 1, so row 2 shows "3"; the markers' RecNo in the first test counts from
    // 0.
    EXPECT_EQ(b.KPA_GetValue("Number", 2), "3");
    EXPECT_EQ(b.KPA_GetValue("Data", 0), "1.23");
    EXPECT_EQ(b.KPA_GetValue("DATA", 1), "---");
    EXPECT_EQ(b.KPA_GetValue("Empty", 1), "Мощность, дБм");
}

// The names are set anew at each build, so every change of the file is followed by another one.
// Without report.ini a default base name is used. Afterwards only the header of the section [T]
// counts and the other section is ignored; "A/B:C" has two forbidden characters and gives "A_B_C"
// before the extension.
TEST(ReportBuilder, ExportNamesFromTheTemplatesSectionOfReportIni)
{
    ReportArea a(1);
    const std::string ini = SheetReport::CSheetReport::GetIniPath();
    EXPECT_EQ(ini, a.home.path() + "/config/Orbelan/report.ini");
    a.Build("<text>x</text>");
    EXPECT_EQ(a.Builder().ExportFileName(Platform::ReportExportKind::Pdf), "Новый.pdf")
        << "no report.ini";
    WriteFile(ini, "[Другой]\nheader=нет\n[T]\nheader=A/B:C\n");
    a.Build("<text>x</text>");
    const struct {
        Platform::ReportExportKind kind;
        const char* name;
    } cases[] = {{Platform::ReportExportKind::Pdf, "A_B_C.pdf"},
                 {Platform::ReportExportKind::Html, "A_B_C.html"},
                 {Platform::ReportExportKind::Rtf, "A_B_C.rtf"},
                 {Platform::ReportExportKind::Odt, "A_B_C.odt"}};
    for (const auto& c : cases)
        EXPECT_EQ(a.Builder().ExportFileName(c.kind), c.name);
    // Nine forbidden characters give nine underscores; the letters and the dot stay.
    EXPECT_EQ(SheetReport::ExportBaseName("/\\:*?\"<>|a.b"), "_________a.b");
    // An INI file in the Windows code page: "[T]\nheader=Отчет".
    WriteFile(ini, "[T]\r\nheader=\xCE\xF2\xF7\xE5\xF2\r\n");
    // These bytes are not valid UTF-8, so the reader has to fall back to the code page, and the
    // carriage return must not end up in the file name.
    a.Build("<text>x</text>");
    EXPECT_EQ(a.Builder().ExportFileName(Platform::ReportExportKind::Rtf), "Отчет.rtf");
}

// The option changes the traces' Color field and the COLOR variable, but the markers' TraceColor
// keeps the trace's own colour in both passes. Row 1 is asked because row 0 is the stimulus line,
// whose colour is 0 in either case.
TEST(ReportBuilder, BlackAndWhiteGreysColorButNotTraceColor)
{
    ReportArea a;
    a.PlaceMarker(0, 0, 13e6);
    a.Diagram().GetTrace(0)->SetColor(0x0000FF);
    SheetReport::ReportParams bw;
    bw.blackAndWhite = true;
    for (bool on : {false, true}) {
        bw.blackAndWhite = on;
        a.Build("<text>x</text>", bw);
        SheetReport::CReportManager& b = a.Builder();
        const std::string expected =
            std::to_string(on ? DiagramKit::ColorToGreyscale(0x0000FF) : 0x0000FF);
        EXPECT_EQ(b.Traces_GetValue("Color", 0), expected) << on;
        EXPECT_EQ(b.Report_GetValue("COLOR", At(0, 0)), expected) << on;
        EXPECT_EQ(b.Markers_GetValue("TraceColor", 1), std::to_string(0x0000FF)) << on;
    }
    // Greying is applied to what the report gets, so building in black and white must leave the
    // diagram itself unchanged.
    EXPECT_EQ(a.Diagram().GetTrace(0)->GetColor(), 0x0000FFu) << "the trace keeps its colour";
}

// For the variables the uMarkers record counts markers, not the dataset's lines: At(0, 1) is the
// second marker, whereas row 1 of Markers_GetValue is still the first marker. VALUE joins two
// records, so At(1, 1) is the second marker's value on the second trace.
TEST(ReportBuilder, VariablesOfTheCurrentRows)
{
    ReportArea a;
    CMarker* m1 = a.PlaceMarker(0, 0, 5e6);
    CMarker* m2 = a.PlaceMarker(1, 0, 13e6);
    // The blanks, the line end and the tab around these two texts are there to be trimmed; the
    // expected values have none, and the space inside "Прибор 1" stays.
    a.f.Control().SetDiagramString("DEVICEINFO", "  Прибор 1  \n");
    a.f.Control().SetDiagramString("DETINFO", "\tДетектор ");
    a.Diagram().GetTrace(1)->SetScale(-20, 2.5);
    // The reader must be replaced before Build, which takes the relation rows from it.
    a.Builder().SetRelationRows(std::make_unique<FakeRelations>(
        std::vector<SheetReport::RelMark>{{"1-2", "8.1 dB"}, {"2-3", "1 ms"}}));
    SheetReport::ReportParams params;
    params.templateName = "Раздел";
    a.Build("<text>x</text>", params);
    SheetReport::CReportManager& b = a.Builder();
    const std::string units = a.Builder().Traces()[1].units;
    // CHART and SERIES are known names with an empty text, so they differ from NOSUCH, which gives
    // no value. SECTION repeats the template name passed in the parameters.
    const struct {
        const char* name;
        ReportRecords records;
        std::optional<std::string> expected;
    } cases[] = {
        {"MARKNO", At(0, 1), m2->GetCaption()},
        {"stim", At(0, 0), m1->GetFreqString()},
        {"VALUE", At(1, 1), m2->GetTraceValueString(1)},
        {"Value", At(0, 0), m1->GetTraceValueString(0)},
        {"MARKNO", At(0, 2), ""}, // past the markers: empty
        {"STIM", At(0, 7), ""},
        {"VALUE", At(5, 0), ""}, // past the traces
        {"RELMARK", At(0, 0, 1), "2-3"},
        {"RELMARKVALUE", At(0, 0, 0), "8.1 dB"},
        {"RELMARK", At(0, 0, 2), ""},
        {"TRACE", At(1, 0), a.Diagram().GetTrace(1)->GetName()},
        {"GROUND", At(1, 0), "-20"},
        {"SCALE", At(1, 0), "2.5"},
        {"POSITION", At(1, 0), std::to_string(a.Diagram().GetTrace(1)->GetRefPosition())},
        {"UNITS", At(1, 0), units},
        {"MEASUREMENT", At(1, 0), "S21"},
        {"CHART", At(0, 0), ""},
        {"SERIES", At(0, 0), ""},
        {"INIFILE", At(0, 0), a.home.path() + "/config/Orbelan/report.ini"},
        {"SECTION", At(0, 0), "Раздел"},
        {"DEVICEINFO", At(0, 0), "Прибор 1"},
        {"DetInfo", At(0, 0), "Детектор"},
        {"NOSUCH", At(0, 0), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.Report_GetValue(c.name, c.records), c.expected) << c.name;
    // EXUNITS: "дБ" only for units that are exactly "дБм".
    EXPECT_EQ(b.Report_GetValue("EXUNITS", At(0, 0)), units == "дБм" ? "дБ" : units);
}

// With no relation markers neither the band nor the cross-tab leaves a paragraph, not even its
// title, so only "end" remains. With rows the cross-tab gives its title, the corner text, the
// value column's heading and then a name and a value for each relation.
TEST(ReportBuilder, RelationRowsAndTheCrossTab)
{
    ReportArea a(1);
    const std::string body =
        "<band dataset=\"uRelMarkers\"><text>[RELMARK]=[RELMARKVALUE]</text></band>"
        "<crosstab name=\"RelMarkerCross\" title=\"Относительные\" corner=\"Маркеры\"/>"
        "<text>end</text>";
    auto empty = a.Build(body);
    EXPECT_EQ(Paragraphs(*empty), (std::vector<std::string>{"end"}));
    a.Builder().SetRelationRows(std::make_unique<FakeRelations>(
        std::vector<SheetReport::RelMark>{{"1-2", "3.5 dB"}, {"2-4", "-1 dB"}}));
    auto full = a.Build(body);
    EXPECT_EQ(Paragraphs(*full),
              (std::vector<std::string>{"1-2=3.5 dB", "2-4=-1 dB", "Относительные", "Маркеры",
                                        "Значение", "1-2", "3.5 dB", "2-4", "-1 dB", "end"}));
}

// The builder's own reader: the manager's shown relation markers in their order, named by
// their markers' captions.
TEST(ReportBuilder, RelationRowsOfTheDiagramsRelationMarkers)
{
    ReportArea a;
    CMarker* m1 = a.PlaceMarker(0, 0, 5e6);
    CMarker* m2 = a.PlaceMarker(1, 0, 13e6);
    auto& manager = *dynamic_cast<DiagramKit::CMarkersManager*>(a.Diagram().GetMarkers());
    // Relation 3 joins markers 2 and 1, relation 6 markers 1 and 2; relation 8 stays off.
    for (unsigned k : {3u, 6u, 8u}) {
        // nMarkerA and nMarkerB count from 0: relation 3 gets 1 and 0, that is markers 2 and 1,
        // and the other two get the reverse.
        DiagramKit::SConnParams p;
        p.nMarkerA = k == 3 ? 1 : 0;
        p.nMarkerB = k == 3 ? 0 : 1;
        p.bActive = k != 8;
        p.szPrint = "%зн МГц";
        DiagramKit::CRelationMarker& r = *manager.Relation(k);
        // Connect is given the same pair as the parameters, in the same order, since the order
        // decides which caption comes first in the row's name.
        r.Connect(p.nMarkerA == 0 ? m1 : m2, p.nMarkerB == 0 ? m1 : m2);
        ASSERT_EQ(r.SetParams(&p), 0) << k;
    }
    const std::string body = "<band dataset=\"uRelMarkers\"><text>[RELMARK]=[RELMARKVALUE]</text>"
                             "</band>";
    auto report = a.Build(body);
    const std::string second = manager.Relation(3)->GetText();
    const std::string third = manager.Relation(6)->GetText();
    EXPECT_NE(second.find("8"), std::string::npos) << second; // 13 - 5 MHz
    // Relation 3 stands before relation 6, and its name keeps the order second marker, then first.
    // Relation 8 is connected but not active, so it must give no row.
    EXPECT_EQ(Paragraphs(*report),
              (std::vector<std::string>{m2->GetCaption() + "-" + m1->GetCaption() + "=" + second,
                                        m1->GetCaption() + "-" + m2->GetCaption() + "=" + third}));
}

TEST(ReportBuilder, TemplateThatCannotBeLoadedIsReported)
{
    ReportArea a(1);
    SheetReport::ReportParams params;
    params.templateFile = a.WriteTemplate("bad.xml", "<report name=\"x\">\n<band/></report>");
    std::string error;
    EXPECT_EQ(a.Builder().BuildReport(params, &error), nullptr);
    EXPECT_NE(error.find("bad.xml:2: <band> needs the attribute dataset"), std::string::npos)
        << error;
}
