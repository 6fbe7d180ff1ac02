#pragma once
// The report page loaded from bin/diagram_plugins by a real area: the S21 channel fed with one
// sweep (a peak at 13 MHz), traces on it, markers of the diagram's real markers manager, and a
// private home, so report.ini and the documents folder are the test's own.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/PropPageView.h"
#include "PageFixture.h"
#include "ReportForms.h"
#include "ReportManager.h"
#include "SheetReport.h"
#include "TestSupport/TempHome.h"
#include "ViewFixture.h"

namespace SheetReportTest {

using DiagramKit::CDiagram;
using DiagramKit::CMarker;
using DiagramKit::CMarkersManager;
using DiagramKit::CTrace;

constexpr int kPoints = 201;

// Stimulus 1..21 MHz; the response peaks at point 120 (13 MHz) with `peak` dB.
inline void FeedSweep(DiagramKit::CMeasurement& channel, double peak)
{
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[static_cast<std::size_t>(i)] = 1e6 + i * 1e5;
        y[static_cast<std::size_t>(i)] =
            -30.0 + (peak + 30.0) * std::exp(-std::pow((i - 120) / 15.0, 2));
    }
    channel.AddData(0, kPoints, x.data(), y.data(), nullptr, true);
}

class ReportArea {
public:
    explicit ReportArea(int traces = 2)
    {
        f.Channel->SetStimulusRange(1e6, 21e6, true);
        f.Channel->SetPointsCount(kPoints);
        CDiagram& d = Diagram();
        for (int i = 0; i < traces; ++i) {
            EXPECT_TRUE(d.AddDataTrace());
            d.GetTrace(i)->SetMeasurement(f.Channel);
        }
        FeedSweep(*f.Channel, -3);
        page = dynamic_cast<SheetReport::CSheetReport*>(
            DiagramPluginsTest::PageNamed(f.Control(), "Report manager"));
        EXPECT_NE(page, nullptr) << "SheetReport.so did not load";
        f.Control().SetActiveDiagram(0);
        f.Control().UpdatePropPages(DiagramKit::ppuDiagram);
        EXPECT_EQ(page ? page->GetDiagram() : nullptr, d.AsDiagram());
    }

    CDiagram& Diagram() { return f.Diagram(0); }
    CMarkersManager& Markers() { return *dynamic_cast<CMarkersManager*>(Diagram().Markers()); }

    // Marker `index` on trace `trace` at the stimulus, every trace line shown.
    CMarker* PlaceMarker(unsigned index, int trace, double stimulus)
    {
        CMarker* marker = Markers().Marker(index);
        EXPECT_EQ(marker->LinkToTrace(trace), 0);
        marker->SetActive(true);
        DiagramKit::SMarkParams params = marker->GetParams();
        params.uLineMask = 1u | (0x3FFFFFFFull << 2);
        marker->SetParams(&params);
        marker->SetOnFreq(stimulus, false, true);
        QTest::qWait(10);
        return marker;
    }

    SheetReport::CReportManager& Builder()
    {
        if (!m_builder)
            m_builder = std::make_unique<SheetReport::CReportManager>(page);
        return *m_builder;
    }

    // A template file in the test's folder.
    std::string WriteTemplate(const std::string& name, const std::string& xml)
    {
        const std::string file = home.path() + "/templates/" + name;
        WriteFile(file, xml);
        return file;
    }

    // Builds the report of a template text; fails the test when it cannot be loaded.
    std::unique_ptr<Platform::ReportDocument> Build(const std::string& body,
                                                    SheetReport::ReportParams params = {})
    {
        params.templateFile = WriteTemplate("t.xml", "<report name=\"T\">" + body + "</report>");
        if (params.templateName.empty())
            params.templateName = "T";
        std::string error;
        auto document = Builder().BuildReport(params, &error);
        EXPECT_NE(document, nullptr) << error;
        return document;
    }

    // Builds the report of a template the page lists; fails the test when it cannot be built.
    template <class Item>
    std::unique_ptr<Platform::ReportDocument> BuildListed(const Item& item)
    {
        SheetReport::ReportParams params;
        params.templateFile = item.file;
        params.templateName = item.name;
        std::string error;
        auto document = Builder().BuildReport(params, &error);
        EXPECT_NE(document, nullptr) << item.name << ": " << error;
        return document;
    }

    ScopedEnv env;
    TempFolder home;

private:
    bool m_home = (UsePrivateHome(env, home.path()), true);

public:
    DiagramKitViewTest::AreaFixture f{QSize(900, 600), DIAGRAM_PLUGINS_DIR};
    SheetReport::CSheetReport* page = nullptr;

private:
    std::unique_ptr<SheetReport::CReportManager> m_builder;
};

// A fake reader of relation markers: the rows it is given.
class FakeRelations : public SheetReport::IRelationRows {
public:
    explicit FakeRelations(std::vector<SheetReport::RelMark> rows) : m_rows(std::move(rows)) {}
    std::vector<SheetReport::RelMark> ShownRelations(DiagramKit::DiagramInterface&) override
    {
        return m_rows;
    }

private:
    std::vector<SheetReport::RelMark> m_rows;
};

// The document's paragraphs (table cells included), empty ones dropped.
inline std::vector<std::string> Paragraphs(const Platform::ReportDocument& document)
{
    std::vector<std::string> lines;
    for (const QString& line : document.document().toPlainText().split(QChar('\n')))
        if (!line.trimmed().isEmpty())
            lines.push_back(line.trimmed().toStdString());
    return lines;
}

} // namespace SheetReportTest
