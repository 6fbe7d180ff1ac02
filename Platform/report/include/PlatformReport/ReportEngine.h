#pragma once
// The report engine: lays a template (ReportTemplate.h) out into one document, asking its
// client for everything the template names: the rows of the datasets and their fields, the
// variables, the pictures and the cross-tabs. It knows nothing of where the values come from.
//
// Placeholders in texts and table cells, names without regard to case:
//   [NAME]                 a variable (IReportClient::Variable)
//   [dataset."Field"]      a field of the dataset's current row (IReportClient::Field)
//   [INI:key]              the key of the section SECTION in the file INIFILE (both variables
//                          of the client; ReadIniValue)
// A placeholder the client does not know stays as written.
//
// While a band or a table runs its rows, the dataset's current row is its row; nested bands
// keep every outer dataset's current row, so a value may read two of them. A dataset that no
// band runs has the current row 0. UI thread (it makes QTextDocument and images).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPageLayout>
#include <QTextDocument>

#include "PlatformReport/Export.h"
#include "PlatformReport/ReportTemplate.h"

namespace Platform {

// The current row of each dataset while the document is laid out.
class PLATFORM_REPORT_API ReportRecords {
public:
    // 0 for a dataset that no band or table runs now.
    int of(const std::string& dataset) const;
    void set(const std::string& dataset, int row);
    void clear(const std::string& dataset);

private:
    std::map<std::string, int> m_rows; // by the dataset's name in lower case
};

// One cross-tab: one row level, one column, one cell per row.
struct ReportCrossTab {
    std::string column;                                    // the column's header
    std::vector<std::pair<std::string, std::string>> rows; // row header, cell
};

class PLATFORM_REPORT_API IReportClient {
public:
    virtual ~IReportClient() = default;
    // The number of rows; negative for a dataset the client does not have (no rows).
    virtual int rowCount(const std::string& dataset) = 0;
    // A field of the dataset's current row; none for a field or dataset the client lacks.
    virtual std::optional<std::string> field(const std::string& dataset, const std::string& field,
                                             const ReportRecords& records) = 0;
    virtual std::optional<std::string> variable(const std::string& name,
                                                const ReportRecords& records) = 0;
    // The picture of that name at that size; a null image leaves the place empty.
    virtual QImage picture(const std::string& name, QSize pixels, const ReportRecords& records) = 0;
    // The cross-tab of that name; none or no rows: it is hidden with its title.
    virtual std::optional<ReportCrossTab> crossTab(const std::string& name,
                                                   const ReportRecords& records) = 0;
};

// A laid-out report: the document, its page layout and its pictures, which the document holds
// as image resources named "report-picture-<n>.png".
class PLATFORM_REPORT_API ReportDocument {
public:
    ReportDocument();
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    QTextDocument& document() { return *m_document; }
    const QTextDocument& document() const { return *m_document; }
    const QPageLayout& pageLayout() const { return m_layout; }
    void setPageLayout(const QPageLayout& layout) { m_layout = layout; }
    // The report's name (the template's), the title of exported files.
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title) { m_title = title; }
    // The resource names of the pictures, in the order they were placed.
    const std::vector<std::string>& pictureNames() const { return m_pictures; }
    void addPictureName(const std::string& name) { m_pictures.push_back(name); }
    // The layout's page size in the document's units (the source resolution of printing).
    static double unitsPerMm();

private:
    std::unique_ptr<QTextDocument> m_document;
    QPageLayout m_layout;
    std::string m_title;
    std::vector<std::string> m_pictures;
};

// Lays the template out; never throws for the client's sake (a client that throws passes its
// exception on).
PLATFORM_REPORT_API std::unique_ptr<ReportDocument> RenderReport(const ReportTemplate& report,
                                                                 IReportClient& client);

// The text with its placeholders expanded (what a `text` element prints).
PLATFORM_REPORT_API std::string ExpandPlaceholders(const std::string& text, IReportClient& client,
                                                   const ReportRecords& records);

// The text without the blanks, tabs and line ends round it.
PLATFORM_REPORT_API std::string TrimText(const std::string& text);

// The value of `key` in `[section]` of an INI file, both names without regard to case; none when
// the file, the section or the key is missing. The file is read as UTF-8, or as windows-1251
// when it is not valid UTF-8. Blanks round names and values are trimmed; lines starting with
// ";" or "#" are comments.
PLATFORM_REPORT_API std::optional<std::string> ReadIniValue(const std::string& file,
                                                           const std::string& section,
                                                           const std::string& key);

} // namespace Platform
