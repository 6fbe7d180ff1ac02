#pragma once
// The four exports of a laid-out report and its preview. Each writer returns false and says why
// in `error` (when given) when the file cannot be written; nothing is left half-written but
// what the file system keeps. UI thread.

#include <functional>
#include <string>

#include <QPrintPreviewDialog>

#include "PlatformReport/Export.h"
#include "PlatformReport/ReportEngine.h"

class QAction;

namespace Platform {

enum class ReportExportKind { Pdf, Html, Rtf, Odt };

// "pdf", "html", "rtf", "odt".
PLATFORM_REPORT_API std::string ReportExtension(ReportExportKind kind);

// The pages as printed, at the template's page size and margins.
PLATFORM_REPORT_API bool WriteReportPdf(const ReportDocument& report, const std::string& file,
                                        std::string* error = nullptr);
// The HTML file and its pictures as PNG files in the folder "<file name without .html>_files"
// beside it, which the HTML names relatively.
PLATFORM_REPORT_API bool WriteReportHtml(const ReportDocument& report, const std::string& file,
                                         std::string* error = nullptr);
// An OpenDocument text with its pictures.
PLATFORM_REPORT_API bool WriteReportOdt(const ReportDocument& report, const std::string& file,
                                        std::string* error = nullptr);
// Rich text: paragraphs with their alignment, bold, italic and size, page breaks, tables with
// cell colours, and the pictures as PNG.
PLATFORM_REPORT_API bool WriteReportRtf(const ReportDocument& report, const std::string& file,
                                        std::string* error = nullptr);
// The RTF text itself.
PLATFORM_REPORT_API std::string ReportToRtf(const ReportDocument& report);
PLATFORM_REPORT_API bool WriteReport(ReportExportKind kind, const ReportDocument& report,
                                     const std::string& file, std::string* error = nullptr);

// The preview: pages as printed, printing, and four export actions ("ExportPdf", "ExportHtml",
// "ExportRtf", "ExportOdt" as object names) that call `onExport` with their kind. The page
// setup action is hidden: the template fixes the page.
class PLATFORM_REPORT_API ReportPreview : public QPrintPreviewDialog {
public:
    using ExportHandler = std::function<void(ReportExportKind)>;
    ReportPreview(const ReportDocument& report, ExportHandler onExport, QWidget* parent = nullptr);
    ~ReportPreview() override;

    QAction* exportAction(ReportExportKind kind) const;

private:
    const ReportDocument& m_report;
    ExportHandler m_onExport;
    QAction* m_actions[4] = {};
};

} // namespace Platform
