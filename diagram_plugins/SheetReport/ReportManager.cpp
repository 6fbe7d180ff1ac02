/*
 * Turns a diagram's visible traces, shown markers, marker relations and power values into what a
 * report template asks for, then previews and exports the result. BuildReport stores the
 * parameters, loads the template, lets SetDatasetsCount collect the rows and passes this object to
 * RenderReport, which is answered through rowCount, field, variable, picture and crossTab. Those
 * answers come from member lists filled beforehand, while pictures are drawn from the live
 * diagram, so the diagram should not change in between. FillReport adds the preview window around
 * this and finally lets Report_Close pass the export folder to the page.
 */
#include "ReportManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <QWidget>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/DkPicture.h"
#include "DiagramKit/Interfaces.h"
#include "DiagramKit/Markers.h"
#include "DiagramKit/RelationMarker.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Units.h"
#include "Platform/Dialogs.h"
#include "Platform/Text.h"
#include "PlatformReport/ReportTemplate.h"
#include "ReportForms.h"
#include "SheetReport.h"

namespace SheetReport {

namespace {

// A double as the class library's FloatToStr writes it: 15 significant digits, general form,
// a point as the decimal separator.
std::string FloatText(double value)
{
    // Fifteen digits with sign, point and exponent need at most 22 characters, as in
    // -1.23456789012345e-308, so 64 bytes leave ample room.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value + 0.0); // no "-0"
    return buffer;
}

// The shown relation markers of the diagram's markers manager, in its order.
class CManagerRelationRows : public IRelationRows {
public:
    std::vector<RelMark> ShownRelations(DiagramKit::DiagramInterface& diagram) override
    {
        std::vector<RelMark> rows;
        DiagramKit::IMarkersManager* manager = diagram.GetMarkers();
        if (!manager)
            return rows;
        for (int k = 0; k < manager->GetRelationCount(); ++k) {
            DiagramKit::IRelation* relation = manager->GetRelation(static_cast<unsigned>(k));
            if (!relation || !relation->IsShowing())
                continue;
            DiagramKit::IMarker* a = relation->GetMarker(0);
            DiagramKit::IMarker* b = relation->GetMarker(1);
            // A relation that lacks a marker still gets its row, with that side left empty: "M1-"
            // when the second is null.
            rows.push_back({(a ? a->GetCaption() : "") + "-" + (b ? b->GetCaption() : ""),
                            relation->GetText()});
        }
        return rows;
    }
};

// An error box owned by the window.
void ShowError(QWidget* owner, const std::string& text)
{
    Platform::MessageRequest box;
    box.caption = Tr("Ошибка");
    box.text = text;
    box.icon = Platform::MsgIcon::Error;
    box.owner = owner;
    Platform::Dialogs::showMessage(box);
}

// The kind's numeric value is the index into both m_exportFiles and the filter list in
// ExportReport, so a new or moved enumerator has to be matched in both.
constexpr std::size_t Slot(Platform::ReportExportKind kind)
{
    return static_cast<std::size_t>(kind);
}

} // namespace

std::unique_ptr<IRelationRows> CreateRelationRows()
{
    return std::make_unique<CManagerRelationRows>();
}

// Splits the text at semicolons into one row per item and rounds numbers to two decimals. "1.234;
// ;abc" gives "1.23", "---" and, if StrToDouble throws on it, "abc". Blank text gives no rows at
// all, not a single "---".
std::vector<std::string> PowerRows(const std::string& text)
{
    std::vector<std::string> rows;
    const std::string trimmed = Platform::TrimText(text);
    if (trimmed.empty())
        return rows;
    std::size_t from = 0;
    while (true) {
        const std::size_t end = trimmed.find(';', from);
        const std::string item =
            Platform::TrimText(trimmed.substr(from, end == std::string::npos ? std::string::npos : end - from));
        // An empty item keeps its place as a row, because KPA_GetValue numbers the rows by
        // position.
        if (item.empty()) {
            rows.push_back("---");
        } else {
            try {
                const double x = DiagramKit::StrToDouble(item.c_str());
                // Halves round upwards for both signs: 1.125 becomes 1.13 and -1.125 becomes
                // -1.12. FloatText's 15 digits hide the binary residue of multiplying by 0.01.
                rows.push_back(FloatText(std::floor(x * 100 + 0.5) * 0.01));
            } catch (const std::exception&) {
                rows.push_back(item); // shown as written
            }
        }
        if (end == std::string::npos)
            break;
        // After a trailing semicolon this equals the text's length, which substr accepts; "5;"
        // therefore ends with a "---" row.
        from = end + 1;
    }
    return rows;
}

// Makes a header usable as a file name: "A/B: 1" becomes "A_B_ 1". The replaced characters are all
// ASCII, so the bytes of multi-byte UTF-8 letters stay untouched.
std::string ExportBaseName(const std::string& header)
{
    std::string name = header;
    for (char& c : name)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    return name;
}

// ---------------------------------------------------------------- CReportManager

CReportManager::CReportManager(CSheetReport* page)
    : m_page(page), m_relationRows(CreateRelationRows()),
      m_draw([](DiagramKit::DiagramInterface& diagram, int width, int height, bool blackAndWhite,
                bool markers) {
          // The picture is returned as a pointer that CreateChart takes ownership of; a
          // replacement for m_draw has to hand over its result in the same way.
          return diagram.CreateMetafile(width, height, blackAndWhite, markers);
      }),
      m_exportFolder(page ? page->ReportPath() : std::string())
{
}

CReportManager::~CReportManager() = default;

// Asked of the page each time instead of being stored, so a change of the page's diagram is
// followed. Null without a page or diagram, which callers have to check.
DiagramKit::DiagramInterface* CReportManager::Diagram() const
{
    return m_page ? m_page->GetDiagram() : nullptr;
}

const std::string& CReportManager::ExportFileName(Platform::ReportExportKind kind) const
{
    return m_exportFiles[Slot(kind)];
}

// Returns null when the template can't be loaded, with the reason in error if the caller passed
// one. The document goes to the caller; m_document, which the export reads, is set only by
// FillReport.
std::unique_ptr<Platform::ReportDocument> CReportManager::BuildReport(const ReportParams& params,
                                                                      std::string* error)
{
    m_templateFile = params.templateFile;
    m_templateName = params.templateName;
    m_blackAndWhite = params.blackAndWhite;
    m_drawMarkers = params.drawMarkers;
    m_sortMarkers = params.sortMarkers;
    // Cleared first, so that without a diagram or control the report shows no texts left from the
    // previous one.
    m_deviceInfo.clear();
    m_reportTable.clear();
    m_detInfo.clear();
    if (DiagramKit::DiagramInterface* diagram = Diagram()) {
        if (DiagramKit::DiagramControlInterface* control = diagram->GetControl()) {
            m_deviceInfo = control->GetDiagramString("DEVICEINFO");
            m_reportTable = control->GetDiagramString("REPORTTABLE");
            m_detInfo = control->GetDiagramString("DETINFO");
        }
    }
    Platform::ReportLoadResult loaded = Platform::LoadReportTemplate(m_templateFile);
    m_warnings = loaded.warnings;
    // Logged before the result is checked, so the warnings of a template that failed to load are
    // recorded as well.
    for (const std::string& warning : loaded.warnings)
        PLCore::LogEvent(("Report template " + warning).c_str());
    if (!loaded.report) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    // Has to run before rendering, since the renderer's questions about row counts and values are
    // answered from the lists filled here.
    SetDatasetsCount();
    auto document = Platform::RenderReport(*loaded.report, *this);
    Report_EndDoc();
    return document;
}

void CReportManager::FillReport(const ReportParams& params)
{
    std::string error;
    std::unique_ptr<Platform::ReportDocument> document = BuildReport(params, &error);
    QWidget* owner = m_page ? m_page->ChartWindow() : nullptr;
    if (!document) {
        // A failed build returns here with m_document unchanged, so the previous report, if there
        // was one, is still held.
        ShowError(owner, error);
        return;
    }
    m_document = std::move(document);
    {
        // The preview is given the document and a callback holding this object, so both must
        // outlive it. exec blocks until the window closes, and the inner block destroys the
        // preview before Report_Close runs.
        Platform::ReportPreview preview(
            *m_document, [this](Platform::ReportExportKind kind) { ExportReport(kind); },
            owner ? owner->window() : nullptr);
        preview.setWindowTitle(QString::fromStdString(m_templateName));
        preview.resize(900, 1000);
        if (OnPreviewShow)
            OnPreviewShow(preview);
        preview.exec();
    }
    Report_Close();
}

bool CReportManager::ExportReportTo(Platform::ReportExportKind kind, const std::string& file,
                                    std::string* error)
{
    if (!m_document) {
        if (error)
            *error = "no report";
        return false;
    }
    if (!Platform::WriteReport(kind, *m_document, file, error))
        return false;
    // Remembered only after a successful write, so a failed export affects neither the next
    // dialog's starting place nor the folder that Report_Close notes.
    m_exportFiles[Slot(kind)] = file;
    return true;
}

bool CReportManager::ExportReport(Platform::ReportExportKind kind)
{
    static const char* const kFilters[] = {
        "Файлы PDF|*.pdf", "Файлы HTML|*.html", "Файлы RTF|*.rtf", "Файлы ODT|*.odt"};
    Platform::FileDialogRequest request;
    request.save = true;
    QWidget* owner = m_page ? m_page->ChartWindow() : nullptr;
    request.owner = owner;
    request.caption = Tr("Экспорт отчета");
    const std::string& name = m_exportFiles[Slot(kind)];
    const std::filesystem::path path(name);
    // A name with a folder comes from an earlier export of this report and is offered again as it
    // is. A bare name from Report_EndDoc goes under the export folder: "/tmp/out" and "Test.pdf"
    // give "/tmp/out/Test.pdf".
    request.initialDir = path.has_parent_path() ? name : m_exportFolder + "/" + name;
    request.filter = Tr(kFilters[Slot(kind)]);
    request.defaultExt = Platform::ReportExtension(kind);
    const std::optional<std::string> chosen = Platform::Dialogs::chooseFile(request);
    // Cancelling the dialog is not an error: false is returned without a message box.
    if (!chosen)
        return false;
    std::string error;
    if (ExportReportTo(kind, *chosen, &error))
        return true;
    ShowError(owner, error);
    return false;
}

// Resets the four export names to bare ones built from the "header" entry in the template's ini
// section, or from the translated default if there is none. ExportBaseName removes slashes, so a
// name has a folder only once ExportReportTo has stored one; ExportReport and Report_Close both
// rely on that.
void CReportManager::Report_EndDoc()
{
    std::string header =
        Platform::ReadIniValue(CSheetReport::GetIniPath(), m_templateName, "header")
            .value_or(Tr("Новый"));
    header = ExportBaseName(header);
    for (auto kind : {Platform::ReportExportKind::Pdf, Platform::ReportExportKind::Html,
                      Platform::ReportExportKind::Rtf, Platform::ReportExportKind::Odt})
        m_exportFiles[Slot(kind)] = header + "." + Platform::ReportExtension(kind);
}

// Passes the folder of this report's exports to the page. Kinds that were not exported have bare
// names and are skipped. The last differing folder wins, so PDF takes precedence: with ODT written
// to /a and PDF to /b, /b remains. Each folder is compared with the path noted before the loop,
// not with one set during it.
void CReportManager::Report_Close()
{
    if (!m_page)
        return;
    const std::string noted = m_page->ReportPath();
    for (auto kind : {Platform::ReportExportKind::Odt, Platform::ReportExportKind::Html,
                      Platform::ReportExportKind::Rtf, Platform::ReportExportKind::Pdf}) {
        std::string folder = std::filesystem::path(m_exportFiles[Slot(kind)]).parent_path();
        // The size check keeps the root folder "/" from being stripped to nothing.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (!folder.empty() && folder != noted)
            m_page->SetReportPath(folder);
    }
}

// ---------------------------------------------------------------- rows

void CReportManager::TraceVisCheck()
{
    m_traces.clear();
    DiagramKit::DiagramInterface* diagram = Diagram();
    if (!diagram)
        return;
    const unsigned count = diagram->GetTraceCount();
    for (unsigned i = 0; i < count; ++i) {
        DiagramKit::TraceInterface* trace = diagram->Trace(i);
        if (!trace || !trace->GetVisible())
            continue;
        Trc row;
        row.trace = trace->GetName();
        if (DiagramKit::MeasurementInterface* measurement = trace->Measurement()) {
            const std::string channel = measurement->GetParameter("channel");
            // Channel "1" and measurement "S21" give "1/S21"; without a channel the name stands
            // alone, with no leading slash.
            row.measurement = channel.empty() ? measurement->GetName()
                                              : channel + "/" + measurement->GetName();
        }
        row.format = trace->GetStringInfo(0);
        row.filter = trace->GetStringInfo(1);
        row.units = PLCore::GetUnitsString(trace->GetQuantity(DiagramKit::dvtResponse));
        row.colour = trace->GetColor();
        row.ground = trace->GetScaleRef();
        row.scale = trace->GetScaleDiv();
        row.position = trace->GetRefPosition();
        // Hidden traces get no row, so row numbers and diagram indexes can differ: with trace 0
        // hidden, row 0 holds index 1. Marker values are requested by this index.
        row.traceIndex = static_cast<int>(i);
        m_traces.push_back(std::move(row));
    }
}

void CReportManager::SetDatasetsCount()
{
    // Traces come first, because the marker rows below read their values through m_traces.
    TraceVisCheck();
    m_markers.clear();
    m_stims.clear();
    m_relations.clear();
    DiagramKit::DiagramInterface* diagram = Diagram();
    DiagramKit::IMarkersManager* manager = diagram ? diagram->GetMarkers() : nullptr;
    std::vector<DiagramKit::IMarker*> shown;
    if (manager) {
        const int count = manager->GetMarkerCount();
        for (int i = 0; i < count; ++i) {
            DiagramKit::IMarker* marker = manager->GetMarker(static_cast<unsigned>(i));
            if (!marker || !marker->IsShowing())
                continue;
            shown.push_back(marker);
            const std::string units = marker->GetStimulus();
            auto group = std::find_if(m_stims.begin(), m_stims.end(),
                                      [&](const SStim& s) { return s.units == units; });
            if (group == m_stims.end())
                m_stims.push_back({units, 1});
            else
                ++group->count;
        }
    }
    // Rows are grouped by stimulus unit in order of first appearance: markers in Hz, s, Hz are
    // listed as Hz, Hz, s.
    for (const SStim& group : m_stims) {
        const std::size_t first = m_markers.size();
        for (DiagramKit::IMarker* marker : shown) {
            if (marker->GetStimulus() != group.units)
                continue;
            SMarker row;
            row.caption = marker->GetCaption();
            row.lines[0] = marker->GetFreqString();
            for (std::size_t t = 0; t < m_traces.size() && t + 1 < row.lines.size(); ++t)
                row.lines[t + 1] = marker->GetTraceValueString(m_traces[t].traceIndex);
            row.stimulusUnits = group.units;
            row.stimulusValue = marker->GetFreq();
            row.position = marker->GetHorizontalPosition();
            m_markers.push_back(std::move(row));
        }
        // Only the part from first onwards is sorted, since numbers in different units can't be
        // compared. Equal values keep the manager's order.
        if (m_sortMarkers && shown.size() > 1)
            std::stable_sort(m_markers.begin() + static_cast<std::ptrdiff_t>(first),
                             m_markers.end(), [](const SMarker& a, const SMarker& b) {
                                 return a.stimulusValue < b.stimulusValue;
                             });
    }
    if (diagram && m_relationRows)
        m_relations = m_relationRows->ShownRelations(*diagram);
    m_powers = PowerRows(m_reportTable);
}

int CReportManager::rowCount(const std::string& dataset)
{
    const std::string name = Platform::Utf8ToLower(dataset);
    if (name == "utraces")
        return static_cast<int>(m_traces.size());
    // Each marker takes one row for its stimulus and one for each trace: 3 markers and 2 traces
    // make 9 rows. Markers_GetValue splits the row number by the same rule, so the two must change
    // together.
    if (name == "umarkers")
        return static_cast<int>(m_markers.size() * (m_traces.size() + 1));
    if (name == "urelmarkers")
        return static_cast<int>(m_relations.size());
    if (name == "ukpapow")
        return static_cast<int>(m_powers.size());
    // Marks an unknown dataset, as distinct from 0 for a known one without rows.
    return -1;
}

const SMarker* CReportManager::MarkerAt(int index) const
{
    return index >= 0 && index < static_cast<int>(m_markers.size())
               ? &m_markers[static_cast<std::size_t>(index)]
               : nullptr;
}

const Trc* CReportManager::TraceAt(int index) const
{
    return index >= 0 && index < static_cast<int>(m_traces.size())
               ? &m_traces[static_cast<std::size_t>(index)]
               : nullptr;
}

// A uTraces field of a row by its lower-case name; empty past the rows.
std::string CReportManager::TraceField(const std::string& field, int row)
{
    const Trc* trace = TraceAt(row);
    if (!trace)
        return {};
    if (field == "trace")
        return trace->trace;
    if (field == "measurement")
        return trace->measurement;
    if (field == "format")
        return trace->format;
    if (field == "filter")
        return trace->filter;
    if (field == "units")
        return trace->units;
    // The colour is written as a decimal number, turned to grey first for a black-and-white
    // report.
    if (field == "color")
        return std::to_string(m_blackAndWhite ? DiagramKit::ColorToGreyscale(trace->colour)
                                              : trace->colour);
    if (field == "ground")
        return FloatText(trace->ground);
    if (field == "scale")
        return FloatText(trace->scale);
    if (field == "position")
        return std::to_string(trace->position);
    return {};
}

std::optional<std::string> CReportManager::Traces_GetValue(const std::string& field, int row)
{
    const std::string name = Platform::Utf8ToLower(field);
    static const char* const kFields[] = {"trace", "measurement", "format", "filter", "color",
                                          "ground", "scale", "position", "units"};
    // TraceField gives an empty text both for an unknown field and for a missing row. Checking the
    // names first lets an unknown field return nullopt instead.
    for (const char* known : kFields)
        if (name == known)
            return TraceField(name, row);
    if (name == "exunits") {
        const Trc* trace = TraceAt(row);
        if (!trace)
            return std::string();
        const std::string dB = Tr("дБ");
        // Any unit containing "дБ" is cut down to it, so "дБм" becomes "дБ"; other units stay
        // whole.
        return trace->units.find(dB) != std::string::npos ? dB : trace->units;
    }
    return std::nullopt;
}

std::optional<std::string> CReportManager::Markers_GetValue(const std::string& field, int row)
{
    const std::string name = Platform::Utf8ToLower(field);
    const int lines = static_cast<int>(m_traces.size()) + 1;
    const SMarker* marker = row >= 0 ? MarkerAt(row / lines) : nullptr;
    const int line = row >= 0 ? row % lines : 0;
    if (name == "recno")
        return std::to_string(row);
    if (name != "markno" && name != "tracename" && name != "data" && name != "tracecolor" &&
        name != "stimulus")
        return std::nullopt;
    // Unknown fields have already returned nullopt; a known field past the last marker is just
    // empty.
    if (!marker)
        return std::string();
    const auto& lineText = marker->lines[static_cast<std::size_t>(line)];
    if (name == "markno")
        return marker->caption;
    if (name == "stimulus")
        return marker->lines[0].empty() ? std::string("---") : marker->lines[0];
    if (name == "data")
        return lineText.empty() ? std::string("---") : lineText;
    if (name == "tracecolor")
        return line == 0 ? std::string("0")
                         : std::to_string(m_traces[static_cast<std::size_t>(line - 1)].colour);
    // TraceName
    if (line == 0)
        return Tr("Значение");
    // The trace's name is left blank when no marker has a value on it.
    const bool anyValue = std::any_of(m_markers.begin(), m_markers.end(), [&](const SMarker& m) {
        return !m.lines[static_cast<std::size_t>(line)].empty();
    });
    return anyValue ? m_traces[static_cast<std::size_t>(line - 1)].trace : std::string();
}

std::optional<std::string> CReportManager::KPA_GetValue(const std::string& field, int row)
{
    const std::string name = Platform::Utf8ToLower(field);
    // Counts from 1 for the reader, while row itself counts from 0.
    if (name == "number")
        return std::to_string(row + 1);
    if (name == "data")
        return row >= 0 && row < static_cast<int>(m_powers.size())
                   ? m_powers[static_cast<std::size_t>(row)]
                   : std::string();
    if (name == "empty")
        return Tr("Мощность, дБм");
    return std::nullopt;
}

std::optional<std::string> CReportManager::field(const std::string& dataset,
                                                 const std::string& field,
                                                 const Platform::ReportRecords& records)
{
    const std::string name = Platform::Utf8ToLower(dataset);
    const int row = records.of(dataset);
    if (name == "utraces")
        return Traces_GetValue(field, row);
    if (name == "umarkers")
        return Markers_GetValue(field, row);
    if (name == "ukpapow")
        return KPA_GetValue(field, row);
    // Relation rows have a count but no fields here; their contents are reached through the
    // relmark variables or the cross-tab.
    return std::nullopt;
}

std::optional<std::string> CReportManager::Report_GetValue(const std::string& variable,
                                                           const Platform::ReportRecords& records)
{
    const std::string name = Platform::Utf8ToLower(variable);
    // The uMarkers record is used here directly as a marker index, without the division
    // Markers_GetValue makes. With 3 markers and 2 traces, records 3 to 8 therefore give empty
    // texts.
    if (name == "markno" || name == "stim" || name == "value") {
        // Past the list: an empty text.
        const SMarker* marker = MarkerAt(records.of("uMarkers"));
        if (!marker)
            return std::string();
        if (name == "markno")
            return marker->caption;
        if (name == "stim")
            return marker->lines[0];
        const int line = 1 + records.of("uTraces");
        return line >= 1 && line < static_cast<int>(marker->lines.size())
                   ? marker->lines[static_cast<std::size_t>(line)]
                   : std::string();
    }
    if (name == "relmark" || name == "relmarkvalue") {
        const int row = records.of("uRelMarkers");
        if (row < 0 || row >= static_cast<int>(m_relations.size()))
            return std::string();
        const RelMark& relation = m_relations[static_cast<std::size_t>(row)];
        return name == "relmark" ? relation.name : relation.value;
    }
    static const char* const kTraceVariables[] = {"trace",  "measurement", "format",
                                                  "filter", "color",       "ground",
                                                  "scale",  "position",    "units"};
    for (const char* known : kTraceVariables)
        if (name == known)
            return TraceField(name, records.of("uTraces"));
    if (name == "exunits") {
        const Trc* trace = TraceAt(records.of("uTraces"));
        if (!trace)
            return std::string();
        // Only the exact unit "дБм" is shortened here, a narrower test than the one in
        // Traces_GetValue.
        return trace->units == Tr("дБм") ? Tr("дБ") : trace->units;
    }
    // Known names with no text of their own; returning an empty string keeps them from counting as
    // unknown.
    if (name == "chart" || name == "series")
        return std::string();
    if (name == "inifile")
        return CSheetReport::GetIniPath();
    if (name == "section")
        return m_templateName;
    if (name == "deviceinfo")
        return Platform::TrimText(m_deviceInfo);
    if (name == "detinfo")
        return Platform::TrimText(m_detInfo);
    return std::nullopt;
}

std::optional<std::string> CReportManager::variable(const std::string& name,
                                                    const Platform::ReportRecords& records)
{
    return Report_GetValue(name, records);
}

// ---------------------------------------------------------------- pictures and cross-tab

QImage CReportManager::CreateChart(QSize pixels, bool single, int row)
{
    DiagramKit::DiagramInterface* diagram = Diagram();
    if (!diagram || pixels.isEmpty())
        return {};
    // What the single-trace picture changes comes back on every exit, also when drawing throws.
    struct Restore {
        DiagramKit::DiagramInterface& diagram;
        std::vector<DiagramKit::TraceInterface*> visible;
        int selected = -1;
        bool active = false;
        ~Restore()
        {
            if (!active)
                return;
            for (DiagramKit::TraceInterface* trace : visible)
                trace->SetVisible(true);
            if (selected >= 0)
                diagram.SelectTrace(static_cast<unsigned>(selected));
        }
    } restore{*diagram, {}, -1, false};
    if (single) {
        const unsigned count = diagram->GetTraceCount();
        for (unsigned i = 0; i < count; ++i) {
            DiagramKit::TraceInterface* trace = diagram->Trace(i);
            if (!trace)
                continue;
            if (trace->GetVisible())
                restore.visible.push_back(trace);
            if (restore.selected < 0 && diagram->TraceIsSelected(trace))
                restore.selected = static_cast<int>(i);
        }
        // The row counts visible traces in diagram order, the same choice TraceVisCheck makes, so
        // it matches the uTraces row while the visibility is unchanged.
        if (row < 0 || row >= static_cast<int>(restore.visible.size()))
            return {};
        // Set before the first trace is hidden, so that an exception in the loop is undone too. A
        // row out of range has already returned with nothing changed.
        restore.active = true;
        DiagramKit::TraceInterface* kept = restore.visible[static_cast<std::size_t>(row)];
        for (DiagramKit::TraceInterface* trace : restore.visible)
            if (trace != kept)
                trace->SetVisible(false);
        const int index = diagram->GetTraceIndex(kept);
        if (index >= 0)
            diagram->SelectTrace(static_cast<unsigned>(index));
    }
    std::unique_ptr<DiagramKit::TMetafile> picture(
        m_draw(*diagram, pixels.width(), pixels.height(), m_blackAndWhite, m_drawMarkers));
    if (!picture)
        return {};
    return picture->ToImage(pixels);
}

// Picture names must match exactly, unlike dataset and variable names, which are compared in lower
// case. "PicSeries" draws the trace of the current uTraces record alone.
QImage CReportManager::picture(const std::string& name, QSize pixels,
                               const Platform::ReportRecords& records)
{
    if (name == "PicChart")
        return CreateChart(pixels, false, 0);
    if (name == "PicSeries")
        return CreateChart(pixels, true, records.of("uTraces"));
    return {};
}

std::optional<Platform::ReportCrossTab> CReportManager::CreateCross()
{
    // Without relations there is no table at all, rather than one with only a heading.
    if (m_relations.empty())
        return std::nullopt;
    Platform::ReportCrossTab cross;
    cross.column = Tr("Значение");
    for (const RelMark& relation : m_relations)
        cross.rows.emplace_back(relation.name, relation.value);
    return cross;
}

std::optional<Platform::ReportCrossTab> CReportManager::crossTab(
    const std::string& name, const Platform::ReportRecords&)
{
    if (name == "RelMarkerCross")
        return CreateCross();
    return std::nullopt;
}

} // namespace SheetReport
