// The report page (diagram_plugins/SheetReport) loaded from bin/diagram_plugins on an area fed
// with synthetic S21 and S11 sweeps and two markers: the dialog "Параметры отчета" with the
// shipped templates and without any, and the preview of each shipped template.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include "DiagramKit/Diagram.h"
#include "DiagramKit/DiagramControl.h"
#include "DiagramKit/DiagramKitArea.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/Measurement.h"
#include "ReportForms.h"
#include "SheetReport.h"
#include "SyntheticSweeps.h"
#include "Views.h"

namespace {

using namespace DiagramKit;

// An area with S21 and S11 traces, marker 1 on the S21 maximum and marker 2 at 2.3 GHz on S11.
struct ReportScene {
    // The area built on this window is its child and goes with it; `area` and `page` are borrowed
    // pointers, valid while the scene lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TDiagramKitArea* area = nullptr;
    SheetReport::CSheetReport* page = nullptr;

    ReportScene()
    {
        window->resize(900, 600);
        area = new TDiagramKitArea(window.get());
        area->setGeometry(window->rect());
        CMeasurement* s21 = area->CreateMeasurement();
        CMeasurement* s11 = area->CreateMeasurement();
        DiagramKitDemo::SetUpSweepChannel(*s21, "S21", "1");
        DiagramKitDemo::SetUpSweepChannel(*s11, "S11", "1");
        CDiagram& diagram = *area->GetControl()->Diagram(0);
        diagram.AddDataTrace();
        diagram.AddDataTrace();
        diagram.GetTrace(0)->SetMeasurement(s21);
        diagram.GetTrace(1)->SetMeasurement(s11);
        diagram.GetTrace(0)->SetName("S21");
        diagram.GetTrace(1)->SetName("S11");
        area->SyncDiagrams();
        window->show();
        DiagramKitDemo::FeedSweep(*s21, true, 0.3);
        DiagramKitDemo::FeedSweep(*s11, false, 0.3);
        diagram.GetTrace(0)->SetScale(0, 10);
        diagram.GetTrace(1)->SetScale(0, 10);
        area->GetControl()->SetDiagramString("DEVICEINFO", "Анализатор цепей, зав. № 0001");
        area->GetControl()->SetDiagramString("DETINFO", "Детектор ДН-1, вход B");
        // Four fields split by semicolons, the third left empty, so the report also has a blank
        // value to lay out.
        area->GetControl()->SetDiagramString("REPORTTABLE", "-10.254;-5.01;;0.497");
        auto* markers = dynamic_cast<CMarkersManager*>(diagram.Markers());
        // If the manager is of another class the cast gives null and the scene goes on without
        // markers.
        if (markers) {
            CMarker* m1 = markers->Marker(0);
            m1->LinkToTrace(0);
            m1->SetActive(true);
            SMarkParams params = m1->GetParams();
            // Bits 0, 2 and 3: 1 | (3 << 2) = 1 + 12 = 13. Both markers are given this same set of
            // parameters, which starts as a copy of marker 1's own.
            params.uLineMask = 1u | (0x3ull << 2);
            m1->SetParams(&params);
            m1->SetOnExtremum(mMaxPower, 0, 0);
            CMarker* m2 = markers->Marker(1);
            m2->LinkToTrace(1);
            m2->SetActive(true);
            m2->SetParams(&params);
            m2->SetOnFreq(2.3e9, false, true);
        }
        area->GetControl()->SetActiveDiagram(0);
        area->GetControl()->UpdatePropPages(ppuDiagram);
        // The page is found by its type, so its place among the loaded pages does not matter. With
        // no match `page` stays null, and the callers then return an empty pixmap.
        for (int i = 0; i < area->GetControl()->GetPropPageCount(); ++i)
            if (auto* p = dynamic_cast<SheetReport::CSheetReport*>(
                    area->GetControl()->GetPropPage(static_cast<unsigned>(i))))
                page = p;
        QApplication::processEvents();
    }
    // The body runs before the members are destroyed, so the area still exists when its
    // measurements go; the window is deleted after that.
    ~ReportScene() { area->DestroyMeasurements(); }
};

// Grabs the dialog without running it modally, so nothing waits for an answer.
QPixmap QueryForm(bool withTemplates)
{
    ReportScene scene;
    if (!scene.page)
        return {};
    // Declared after the scene, so the folder is removed before the scene is torn down, but it
    // stays in place until the form has been grabbed.
    QTemporaryDir empty;
    if (!withTemplates)
        scene.page->SetTemplateFolder(empty.path().toStdString());
    // The template folder has to be replaced before this call if the form is to be prepared
    // without the shipped templates.
    scene.page->PrepareQueryForm();
    SheetReport::TQueryForm* form = scene.page->GetParentWin();
    form->adjustSize();
    form->show();
    QApplication::processEvents();
    return form->grab();
}

// Builds the report of the template whose name equals `name` exactly and grabs its preview window.
// An unknown name or a report that could not be built gives an empty pixmap.
QPixmap Preview(const char* name)
{
    ReportScene scene;
    if (!scene.page)
        return {};
    // The dialog is not shown here; the call prepares the page before its template list is read.
    scene.page->PrepareQueryForm();
    for (const auto& item : scene.page->Templates()) {
        if (item.name != name)
            continue;
        SheetReport::ReportParams params;
        params.templateFile = item.file;
        params.templateName = item.name;
        auto document = scene.page->ReportManager()->BuildReport(params);
        if (!document)
            return {};
        // `document` is declared first and so outlives the preview made from it.
        Platform::ReportPreview preview(*document, {});
        preview.setWindowTitle(QString::fromStdString(item.name));
        preview.resize(900, 1000);
        preview.show();
        QApplication::processEvents();
        return preview.grab();
    }
    return {};
}

} // namespace

// Each entry builds a scene of its own when it is called, so the views share no state. The preview
// names must match the template names letter for letter, or the picture comes out empty.
void AddReportViews(std::vector<View>& views)
{
    views.push_back({"report_query_form", [] { return QueryForm(true); }});
    views.push_back({"report_query_form_none", [] { return QueryForm(false); }});
    views.push_back({"report_preview_diagram", [] { return Preview("Диаграмма"); }});
    views.push_back({"report_preview_traces_markers", [] { return Preview("Трассы и маркеры"); }});
    views.push_back({"report_preview_separately", [] { return Preview("Трассы по отдельности"); }});
}
