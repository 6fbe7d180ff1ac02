#pragma once
// The report builder of the report page: it answers the report engine (PlatformReport) with the
// rows of the four datasets uTraces, uMarkers, uRelMarkers and uKPAPow, the report variables,
// the pictures PicChart and PicSeries and the cross-tab RelMarkerCross, all read from the
// page's diagram when a report is built. The finished report opens in the preview, from which
// the user prints or exports it; the export file names come from report.ini, and a folder the
// user exported to becomes the page's report folder when the preview closes.
//
// One builder belongs to one page and lives as long as it. UI thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiagramKit/Types.h"
#include "PlatformReport/ReportEngine.h"
#include "PlatformReport/ReportExport.h"

#ifndef SHEETREPORT_API
#define SHEETREPORT_API __attribute__((visibility("default")))
#endif

namespace DiagramKit {
class DiagramInterface;
class TMetafile;
} // namespace DiagramKit

namespace SheetReport {

class CSheetReport;

// What the page hands to the builder.
struct ReportParams {
    std::string templateFile;
    std::string templateName;
    bool blackAndWhite = false;
    bool drawMarkers = true;
    bool sortMarkers = false;
};

// One visible trace.
struct Trc {
    std::string trace;
    std::string measurement;
    std::string format;
    std::string filter;
    std::string units;
    DiagramKit::TColor colour = 0;
    double ground = 0;
    double scale = 0;
    int position = 0;
    int traceIndex = 0;
};

// One shown marker: line 0 its stimulus, line i its value on the i-th visible trace.
struct SMarker {
    std::string caption;
    std::array<std::string, 31> lines;
    std::string stimulusUnits;
    double stimulusValue = 0;
    double position = 0;
};

// One group of markers with the same stimulus units.
struct SStim {
    std::string units;
    int count = 0;
};

// One shown relation marker.
struct RelMark {
    std::string name;
    std::string value;
};

// What a report reads of a diagram's relation markers: the shown ones in the manager's order,
// named "<caption of the first marker>-<caption of the second>" with their texts.
class SHEETREPORT_API IRelationRows {
public:
    virtual ~IRelationRows() = default;
    virtual std::vector<RelMark> ShownRelations(DiagramKit::DiagramInterface& diagram) = 0;
};

// The reader of the markers manager's relation markers.
SHEETREPORT_API std::unique_ptr<IRelationRows> CreateRelationRows();

// The power table of a "REPORTTABLE" text: items between ";", trimmed; a number rounded to
// hundredths, an empty item "---", an item that is no number as written.
SHEETREPORT_API std::vector<std::string> PowerRows(const std::string& text);

// A header made a file name: each of / \ : * ? " < > | becomes "_".
SHEETREPORT_API std::string ExportBaseName(const std::string& header);

class SHEETREPORT_API CReportManager : public Platform::IReportClient {
public:
    explicit CReportManager(CSheetReport* page);
    ~CReportManager() override;
    CReportManager(const CReportManager&) = delete;
    CReportManager& operator=(const CReportManager&) = delete;

    // Builds the report and shows it in the preview; after the preview closes the report
    // folder follows the last export (Report_Close). A template that cannot be loaded is
    // reported in a box and nothing is shown.
    void FillReport(const ReportParams& params);
    // Builds the report without showing it: null (and the reason in `error`) when the template
    // cannot be loaded. The export file names are set (Report_EndDoc).
    std::unique_ptr<Platform::ReportDocument> BuildReport(const ReportParams& params,
                                                          std::string* error = nullptr);
    // Exports the last built report: the save dialog starts with the export's file name in
    // its folder; a chosen name becomes the export's file name. False when cancelled or the
    // file could not be written (reported in a box).
    bool ExportReport(Platform::ReportExportKind kind);
    // Writes the last built report to `file` and takes it as the export's file name.
    bool ExportReportTo(Platform::ReportExportKind kind, const std::string& file,
                        std::string* error = nullptr);

    // Fills the row lists and their counts from the diagram.
    void SetDatasetsCount();
    void TraceVisCheck();

    // The datasets' value callbacks: the field of the dataset's current row.
    std::optional<std::string> Traces_GetValue(const std::string& field, int row);
    std::optional<std::string> Markers_GetValue(const std::string& field, int row);
    std::optional<std::string> KPA_GetValue(const std::string& field, int row);
    // A report variable; none for a name the builder does not know.
    std::optional<std::string> Report_GetValue(const std::string& name,
                                               const Platform::ReportRecords& records);
    // A picture of the diagram, `pixels` large; `single`: only the visible trace `row`.
    QImage CreateChart(QSize pixels, bool single, int row);
    std::optional<Platform::ReportCrossTab> CreateCross();
    // The export file names from report.ini's header of the template's section.
    void Report_EndDoc();
    // The preview closed: the last export to another folder sets the page's report folder.
    void Report_Close();

    // ---- the engine's client
    int rowCount(const std::string& dataset) override;
    std::optional<std::string> field(const std::string& dataset, const std::string& field,
                                     const Platform::ReportRecords& records) override;
    std::optional<std::string> variable(const std::string& name,
                                        const Platform::ReportRecords& records) override;
    QImage picture(const std::string& name, QSize pixels,
                   const Platform::ReportRecords& records) override;
    std::optional<Platform::ReportCrossTab> crossTab(const std::string& name,
                                                     const Platform::ReportRecords& records) override;

    // ---- state the tests read
    const std::vector<Trc>& Traces() const { return m_traces; }
    const std::vector<SMarker>& Markers() const { return m_markers; }
    const std::vector<SStim>& StimGroups() const { return m_stims; }
    const std::vector<RelMark>& Relations() const { return m_relations; }
    const std::vector<std::string>& Powers() const { return m_powers; }
    // The export's file name: the base name and extension, or the file last exported to.
    const std::string& ExportFileName(Platform::ReportExportKind kind) const;
    const std::string& ExportFolder() const { return m_exportFolder; }
    Platform::ReportDocument* Document() const { return m_document.get(); }
    const std::vector<std::string>& TemplateWarnings() const { return m_warnings; }

    // Replaces the relation markers' reader (a fake in the suites).
    void SetRelationRows(std::unique_ptr<IRelationRows> rows) { m_relationRows = std::move(rows); }
    // Replaces the drawing step of the pictures (the diagram's CreateMetafile by default).
    using DrawFunction = std::function<DiagramKit::TMetafile*(DiagramKit::DiagramInterface&, int,
                                                              int, bool, bool)>;
    void SetDrawFunction(DrawFunction draw) { m_draw = std::move(draw); }
    // Called with the preview before it is shown (the suites close it).
    std::function<void(Platform::ReportPreview&)> OnPreviewShow;

private:
    DiagramKit::DiagramInterface* Diagram() const;
    const SMarker* MarkerAt(int index) const;
    const Trc* TraceAt(int index) const;
    std::string TraceField(const std::string& field, int row);

    CSheetReport* m_page; // not owned
    std::unique_ptr<IRelationRows> m_relationRows;
    DrawFunction m_draw;
    std::unique_ptr<Platform::ReportDocument> m_document;
    std::vector<std::string> m_warnings;
    std::array<std::string, 4> m_exportFiles;
    std::string m_exportFolder; // the exports' default folder: the page's at construction
    std::string m_templateFile;
    std::string m_templateName;
    bool m_blackAndWhite = false;
    bool m_drawMarkers = true;
    bool m_sortMarkers = false;
    std::string m_deviceInfo;
    std::string m_reportTable;
    std::string m_detInfo;
    std::vector<Trc> m_traces;
    std::vector<SMarker> m_markers;
    std::vector<SStim> m_stims;
    std::vector<RelMark> m_relations;
    std::vector<std::string> m_powers;
};

} // namespace SheetReport
