#pragma once
// A report template: one XML file (docs/report-templates.md, schema ReportTemplates/report.rng).
// The root `report` carries the name the template is listed under, its description, the page
// size and margins; its children are the items printed top to bottom: `text`, `picture`,
// `band` (its items once per row of a dataset), `table`, `crosstab` and `page-break`.
//
// Loading checks the structure and reports the first fault with its line; an element the
// format does not know is skipped with its content and reported once per name. UI thread or
// any thread (no Qt object is made).

#include <optional>
#include <string>
#include <vector>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSize>
#include <QSizeF>

#include "PlatformReport/Export.h"

namespace Platform {

enum class ReportAlign { Left, Center, Right };

// One column of a `table`: its header and the text of its cells; a swatch column paints the
// cell in the colour its text gives (a 0x00BBGGRR number) and shows no text.
struct ReportColumn {
    std::string header;
    std::string text;
    bool swatch = false;
    double widthPercent = 0; // 0: shared out
};

struct ReportItem {
    enum class Kind { Text, Picture, Band, Table, CrossTab, PageBreak };
    Kind kind = Kind::Text;
    int line = 0; // of the element in the file

    // Text: whitespace runs read as one blank, placeholders expanded when printed.
    std::string text;
    bool bold = false;
    bool italic = false;
    double pointSize = 0; // 0: the document's
    ReportAlign align = ReportAlign::Left;

    // Picture and cross-tab: the name the client answers to.
    std::string name;
    QSize pixels;       // picture: the size the client draws
    QSizeF sizeMm;      // picture: the size on the page; empty: the pixels at the screen's dpi

    // Band and table: the dataset whose rows repeat, and the placeholder (as in a text, without
    // brackets) whose first empty value ends the rows; empty: every row.
    std::string dataset;
    std::string untilEmpty;
    std::vector<ReportItem> children; // band
    std::vector<ReportColumn> columns; // table

    // Cross-tab: the line above it and the corner cell; both go with it when it is empty.
    std::string title;
    std::string corner;
};

struct ReportTemplate {
    std::string file;
    std::string name;        // empty: the template is not listed
    std::string description;
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{15, 15, 15, 15};
    double pointSize = 10;
    std::vector<ReportItem> items;
};

struct ReportLoadResult {
    std::optional<ReportTemplate> report; // none when the file cannot be used
    std::string error;                    // "file:line: reason" when there is none
    std::vector<std::string> warnings;    // "file:line: reason", one per unknown element name
};

// Reads a template file.
PLATFORM_REPORT_API ReportLoadResult LoadReportTemplate(const std::string& file);
// Reads a template from text; `file` names it in the messages.
PLATFORM_REPORT_API ReportLoadResult ParseReportTemplate(const std::string& xml,
                                                         const std::string& file);

} // namespace Platform
