/*
 * Turns a report template into a QTextDocument in one pass from top to bottom, always writing at
 * the document's end. Layout walks the items, calls itself for the children of a band, and asks
 * the client for rows, values, pictures and cross-tabs as it reaches them. The current rows in
 * m_records are shared by the whole walk: bands and tables set them, expansion hands them to the
 * client, and each loop must put the outer row back. A page break is only remembered, and the next
 * paragraph or table carries it out. ReadIniValue serves the INI placeholders and reads its file
 * on each call.
 */
#include "PlatformReport/ReportEngine.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include "Platform/Text.h"

namespace Platform {

namespace {

Qt::Alignment ToQt(ReportAlign align)
{
    switch (align) {
    case ReportAlign::Center:
        return Qt::AlignHCenter;
    case ReportAlign::Right:
        return Qt::AlignRight;
    case ReportAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// 0x00BBGGRR, as the display keeps colours; none for a text that is no number.
std::optional<QColor> ColourOf(const std::string& text)
{
    const std::string trimmed = TrimText(text);
    if (trimmed.empty())
        return std::nullopt;
    bool ok = false;
    // Base 0 follows the C prefixes, so "255" and "0xFF" are the same number.
    const long long value = QString::fromStdString(trimmed).toLongLong(&ok, 0);
    if (!ok)
        return std::nullopt;
    // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255. Bits above the lower 24
    // are ignored.
    const auto bits = static_cast<unsigned long long>(value);
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

// A table cell's padding and border, in document units.
constexpr double kCellPadding = 3;
constexpr double kCellBorder = 1;

// Raises each set percentage below its column's least (header words kept whole) and takes the
// difference from the columns that have room above their own least, in proportion to that room.
// Columns without a set percentage (0) are sized by the text layout and left alone.
void FitLeastWidths(std::vector<double>& widths, const std::vector<double>& least)
{
    // With widths 10, 60, 30 and leasts 15, 20, 20 the deficit is 5 and the room 40 + 10 = 50. The
    // share is then 0.1, and the widths become 15, 56, 29, still 100 together.
    double deficit = 0;
    double room = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] <= 0)
            continue;
        if (widths[c] < least[c])
            deficit += least[c] - widths[c];
        else
            room += widths[c] - least[c];
    }
    if (deficit <= 0)
        return;
    // Capped at 1 so that no column gives up more than its room. When the room is smaller than the
    // deficit, every set column ends at its least and the sum grows. The test for room also avoids
    // a division by zero.
    const double share = room > 0 ? std::min(1.0, deficit / room) : 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] <= 0)
            continue;
        if (widths[c] < least[c])
            widths[c] = least[c];
        else
            widths[c] -= (widths[c] - least[c]) * share;
    }
}

// The state of one layout run. The template and the client are held by reference and must outlive
// it.
class Layout {
public:
    Layout(const ReportTemplate& report, IReportClient& client)
        : m_report(report), m_client(client), m_result(std::make_unique<ReportDocument>()),
          m_cursor(&m_result->document())
    {
    }

    // Good for one call only, because the finished document is moved out at the end.
    std::unique_ptr<ReportDocument> run()
    {
        QTextDocument& document = m_result->document();
        const QPageLayout layout(QPageSize(m_report.pageSize), m_report.orientation,
                                 m_report.marginsMm, QPageLayout::Millimeter);
        m_result->setPageLayout(layout);
        m_result->setTitle(m_report.name);
        const double units = ReportDocument::unitsPerMm();
        const QSizeF page = layout.fullRect(QPageLayout::Millimeter).size();
        document.setPageSize(page * units);
        // Qt's default margin is removed first, so that the template's margins, set on the root
        // frame below, are the only ones.
        document.setDocumentMargin(0);
        QTextFrameFormat root = document.rootFrame()->frameFormat();
        root.setLeftMargin(m_report.marginsMm.left() * units);
        root.setTopMargin(m_report.marginsMm.top() * units);
        root.setRightMargin(m_report.marginsMm.right() * units);
        root.setBottomMargin(m_report.marginsMm.bottom() * units);
        document.rootFrame()->setFrameFormat(root);
        QFont font = document.defaultFont();
        font.setPointSizeF(m_report.pointSize);
        document.setDefaultFont(font);
        // The printable width in document units, the limit for pictures and the base of column
        // percentages. A4 upright with 15 mm margins leaves 180 mm, about 709 units at 100 dpi.
        m_contentWidth = (page.width() - m_report.marginsMm.left() - m_report.marginsMm.right()) *
                         units;
        layItems(m_report.items);
        return std::move(m_result);
    }

private:
    void layItems(const std::vector<ReportItem>& items)
    {
        for (const ReportItem& item : items) {
            switch (item.kind) {
            case ReportItem::Kind::Text:
                textItem(item);
                break;
            case ReportItem::Kind::Picture:
                picture(item);
                break;
            case ReportItem::Kind::Band:
                bandItem(item);
                break;
            case ReportItem::Kind::Table:
                tableItem(item);
                break;
            case ReportItem::Kind::CrossTab:
                crossTab(item);
                break;
            case ReportItem::Kind::PageBreak:
                // Only noted here, so several breaks in a row act as one, and a break with nothing
                // printed after it adds no empty page.
                m_breakBefore = true;
                break;
            }
        }
    }

    // A new paragraph at the end (the document's first, empty one the first time).
    void paragraph(Qt::Alignment align)
    {
        m_cursor.movePosition(QTextCursor::End);
        QTextBlockFormat format;
        format.setAlignment(align);
        if (m_breakBefore)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_breakBefore = false;
        // A new QTextDocument already holds one empty block. The first paragraph formats that
        // block, as inserting another would leave a blank line at the top.
        if (m_first) {
            m_cursor.setBlockFormat(format);
            m_first = false;
        } else {
            // The empty character format keeps bold or a size from the text before out of the new
            // paragraph.
            m_cursor.insertBlock(format, QTextCharFormat());
        }
    }

    std::string expand(const std::string& text)
    {
        return ExpandPlaceholders(text, m_client, m_records);
    }

    void textItem(const ReportItem& item)
    {
        paragraph(ToQt(item.align));
        QTextCharFormat format;
        if (item.bold)
            format.setFontWeight(QFont::Bold);
        format.setFontItalic(item.italic);
        // Without a size of its own the text takes the document's default font, which run() set
        // from the template.
        if (item.pointSize > 0)
            format.setFontPointSize(item.pointSize);
        m_cursor.insertText(QString::fromStdString(expand(item.text)), format);
    }

    void picture(const ReportItem& item)
    {
        const QImage image = m_client.picture(item.name, item.pixels, m_records);
        // Made even for a null image, so the place stays as an empty paragraph and a pending page
        // break is still carried out.
        paragraph(ToQt(item.align));
        if (image.isNull())
            return;
        // Numbered from the pictures placed so far, starting at 1, so a picture repeated by a band
        // gets a new name, and its own image, for each row.
        const std::string resource =
            "report-picture-" + std::to_string(m_result->pictureNames().size() + 1) + ".png";
        m_result->document().addResource(QTextDocument::ImageResource,
                                         QUrl(QString::fromStdString(resource)), image);
        m_result->addPictureName(resource);
        QTextImageFormat format;
        format.setName(QString::fromStdString(resource));
        // Without a size in millimetres one pixel counts as one document unit.
        QSizeF size = item.sizeMm.isEmpty() ? QSizeF(item.pixels)
                                             : item.sizeMm * ReportDocument::unitsPerMm();
        // Too wide a picture shrinks in both directions alike: 1000 x 500 in a content width of
        // 700 becomes 700 x 350.
        if (size.width() > m_contentWidth && m_contentWidth > 0)
            size *= m_contentWidth / size.width();
        format.setWidth(size.width());
        format.setHeight(size.height());
        m_cursor.insertImage(format);
    }

    // The rows a band or table runs: all, or those before the first whose placeholder is
    // empty.
    int rowsOf(const ReportItem& item)
    {
        // A negative count, the client's sign for an unknown dataset, runs no rows.
        const int count = std::max(0, m_client.rowCount(item.dataset));
        if (item.untilEmpty.empty())
            return count;
        const std::string placeholder = "[" + item.untilEmpty + "]";
        for (int row = 0; row < count; ++row) {
            // The probe needs the tested row to be current and leaves it so on return. Callers
            // must save the outer row before the call and restore it after.
            m_records.set(item.dataset, row);
            const std::string value = TrimText(expand(placeholder));
            // Expansion returns an unknown placeholder unchanged, and that ends the rows just as
            // an empty value does. With five rows whose values are "a", "b", "", "c", "d" the
            // result is 2, so rows 0 and 1 run.
            if (value.empty() || value == placeholder)
                return row;
        }
        return count;
    }

    // Runs `body` once per row with the dataset's current row set; the outer row comes back.
    template <class Body>
    void forRows(const ReportItem& item, int rows, Body body)
    {
        // Put back rather than cleared, so a loop nested in another over the same dataset does not
        // disturb it. A dataset that was not running goes back to 0, which reads the same as no
        // entry.
        const int outer = m_records.of(item.dataset);
        for (int row = 0; row < rows; ++row) {
            m_records.set(item.dataset, row);
            body(row);
        }
        m_records.set(item.dataset, outer);
    }

    void bandItem(const ReportItem& item)
    {
        const int outer = m_records.of(item.dataset);
        const int rows = rowsOf(item);
        // rowsOf() has moved the current row. Without this step forRows() would take the last
        // probed row for the outer one and restore that.
        m_records.set(item.dataset, outer);
        // Nested bands count their rows afresh for each outer row, so their end condition may
        // depend on it.
        forRows(item, rows, [&](int) { layItems(item.children); });
    }

    QTextTable* newTable(int rows, int columns, const std::vector<double>& widths)
    {
        m_cursor.movePosition(QTextCursor::End);
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderBrush(QBrush(Qt::black));
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellPadding(kCellPadding);
        format.setCellSpacing(0);
        // Qt repeats the header row on each page the table runs over to.
        format.setHeaderRowCount(1);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        if (m_breakBefore)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_breakBefore = false;
        // A width of 0 becomes a variable length that Qt shares out itself. Cross-tabs pass no
        // widths and so set no constraint at all.
        QList<QTextLength> constraints;
        for (double width : widths)
            constraints.append(width > 0 ? QTextLength(QTextLength::PercentageLength, width)
                                         : QTextLength());
        format.setColumnWidthConstraints(constraints);
        // The document's first block is no longer free to reuse, so a paragraph after the table
        // gets a new one.
        m_first = false;
        return m_cursor.insertTable(rows, columns, format);
    }

    static void cellText(QTextTable* table, int row, int column, const std::string& text,
                         bool bold)
    {
        // A cursor of its own for the cell leaves m_cursor where it is.
        QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
        QTextCharFormat format;
        if (bold)
            format.setFontWeight(QFont::Bold);
        cell.insertText(QString::fromStdString(text), format);
    }

    void tableItem(const ReportItem& item)
    {
        const int outer = m_records.of(item.dataset);
        // Counted before the table is made, because newTable() needs the final number of rows.
        const int rows = rowsOf(item);
        m_records.set(item.dataset, outer);
        const int columns = static_cast<int>(item.columns.size());
        std::vector<std::string> headers;
        std::vector<double> widths;
        std::vector<double> least;
        // Headers are printed bold in the default font, so their words are measured in it.
        QFont bold = m_result->document().defaultFont();
        bold.setBold(true);
        const QFontMetricsF metrics(bold);
        for (const ReportColumn& column : item.columns) {
            // Headers are expanded before the rows run and therefore see the dataset's outer row,
            // not its first.
            headers.push_back(expand(column.header));
            widths.push_back(column.widthPercent);
            // Header text can wrap between words, so the widest single word decides the column's
            // least width.
            double word = 0;
            for (const QString& part :
                 QString::fromStdString(headers.back()).split(QChar(' '), Qt::SkipEmptyParts))
                word = std::max(word, metrics.horizontalAdvance(part));
            // One unit of slack against rounding in the table's layout.
            const double cell = word + 2 * (kCellPadding + kCellBorder) + 1;
            // As a percentage of the content width: a word of 50 units needs 50 + 2 * (3 + 1) + 1
            // = 59, which is 10 percent of 590.
            least.push_back(m_contentWidth > 0 ? cell * 100 / m_contentWidth : 0);
        }
        FitLeastWidths(widths, least);
        // Row 0 holds the headers, so the dataset's row r is written to table row r + 1.
        QTextTable* table = newTable(rows + 1, columns, widths);
        for (int c = 0; c < columns; ++c)
            cellText(table, 0, c, headers[static_cast<std::size_t>(c)], true);
        forRows(item, rows, [&](int row) {
            for (int c = 0; c < columns; ++c) {
                const ReportColumn& column = item.columns[static_cast<std::size_t>(c)];
                const std::string value = expand(column.text);
                if (!column.swatch) {
                    cellText(table, row + 1, c, value, false);
                    continue;
                }
                QTextTableCell cell = table->cellAt(row + 1, c);
                QTextTableCellFormat format = cell.format().toTableCellFormat();
                // A value that is no number leaves the cell blank, with neither colour nor text.
                if (const auto colour = ColourOf(value))
                    format.setBackground(*colour);
                cell.setFormat(format);
            }
        });
        // insertTable() left the cursor inside the new table, so it is moved out behind it.
        m_cursor.movePosition(QTextCursor::End);
    }

    void crossTab(const ReportItem& item)
    {
        // Asked before anything is written, so a hidden cross-tab leaves no trace and a pending
        // page break waits for the next printed item.
        const std::optional<ReportCrossTab> cross = m_client.crossTab(item.name, m_records);
        if (!cross || cross->rows.empty())
            return; // hidden, and its title with it
        if (!item.title.empty()) {
            // Laid out as an ordinary text item, so its placeholders are expanded and it takes a
            // pending page break ahead of the table.
            ReportItem title;
            title.text = item.title;
            title.bold = true;
            textItem(title);
        }
        const int rows = static_cast<int>(cross->rows.size());
        QTextTable* table = newTable(rows + 1, 2, {});
        cellText(table, 0, 0, expand(item.corner), true);
        // The client's headers and cells are inserted as they come; only the template's own corner
        // text is expanded.
        cellText(table, 0, 1, cross->column, true);
        for (int r = 0; r < rows; ++r) {
            cellText(table, r + 1, 0, cross->rows[static_cast<std::size_t>(r)].first, true);
            cellText(table, r + 1, 1, cross->rows[static_cast<std::size_t>(r)].second, false);
        }
        m_cursor.movePosition(QTextCursor::End);
    }

    const ReportTemplate& m_report;
    IReportClient& m_client;
    // Must be declared before m_cursor, which is built on this document: members are initialised
    // in the order of declaration.
    std::unique_ptr<ReportDocument> m_result;
    QTextCursor m_cursor;
    ReportRecords m_records;
    bool m_first = true;
    bool m_breakBefore = false;
    double m_contentWidth = 0;
};

} // namespace

std::string TrimText(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // Some other character exists here, so this search cannot fail. " a b " gives first 1 and last
    // 3, hence the three characters "a b".
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// ---------------------------------------------------------------- ReportRecords

int ReportRecords::of(const std::string& dataset) const
{
    // Lookups and changes all lower the name first, so "Items" and "ITEMS" share one entry.
    const auto found = m_rows.find(Utf8ToLower(dataset));
    return found == m_rows.end() ? 0 : found->second;
}

void ReportRecords::set(const std::string& dataset, int row)
{
    m_rows[Utf8ToLower(dataset)] = row;
}

void ReportRecords::clear(const std::string& dataset)
{
    m_rows.erase(Utf8ToLower(dataset));
}

// ---------------------------------------------------------------- ReportDocument

ReportDocument::ReportDocument() : m_document(std::make_unique<QTextDocument>()) {}

ReportDocument::~ReportDocument() = default;

double ReportDocument::unitsPerMm()
{
    // Printing scales the document from the screen's logical resolution (100 without a screen)
    // to the printer's; a page measured in these units fills the printed page.
    int dpi = 100;
    // A program without a QGuiApplication has no screen to ask. At 96 dpi a millimetre is about
    // 3.78 units.
    if (qGuiApp && QGuiApplication::primaryScreen())
        dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    return dpi / 25.4;
}

// ---------------------------------------------------------------- expansion

std::string ExpandPlaceholders(const std::string& text, IReportClient& client,
                               const ReportRecords& records)
{
    // Group 1 is an INI key, groups 2 and 3 a dataset and its field, group 4 a variable. The field
    // may be empty, so the branches below test group 2 to recognise a field.
    static const QRegularExpression placeholder(
        QStringLiteral(R"re(\[(?:[Ii][Nn][Ii]:([^\]\r\n]+)|([A-Za-z_]\w*)\."([^"\]]*)"|([A-Za-z_]\w*))\])re"));
    const QString source = QString::fromStdString(text);
    QString out;
    qsizetype from = 0;
    auto it = placeholder.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Output is built apart from the source, so brackets inside an inserted value are not
        // expanded again. In "No [ID]: x" the match covers 3 to 7: "No " is copied, then the
        // value, and the rest from 7 on after the loop.
        out += source.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        std::optional<std::string> value;
        if (match.capturedLength(1) > 0) {
            // Unlike the other two kinds, an INI placeholder never stays as written: a missing
            // variable, file, section or key prints as empty text.
            const auto file = client.variable("INIFILE", records);
            const auto section = client.variable("SECTION", records);
            if (file && section)
                value = ReadIniValue(*file, *section, TrimText(match.captured(1).toStdString()));
            if (!value)
                value = std::string();
        } else if (match.capturedLength(2) > 0) {
            value = client.field(match.captured(2).toStdString(), match.captured(3).toStdString(),
                                 records);
        } else {
            value = client.variable(match.captured(4).toStdString(), records);
        }
        out += value ? QString::fromStdString(*value) : match.captured(0);
    }
    out += source.mid(from);
    return out.toStdString();
}

std::unique_ptr<ReportDocument> RenderReport(const ReportTemplate& report, IReportClient& client)
{
    return Layout(report, client).run();
}

// ---------------------------------------------------------------- INI files

std::optional<std::string> ReadIniValue(const std::string& file, const std::string& section,
                                        const std::string& key)
{
    if (file.empty())
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    // The byte order mark goes first, otherwise a section header on the first line would not begin
    // with "[".
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    if (!IsValidUtf8(text))
        text = Cp1251ToUtf8(text);
    const QString wantedSection = QString::fromStdString(TrimText(section));
    const QString wantedKey = QString::fromStdString(TrimText(key));
    bool inSection = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = TrimText(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            // "[Main]" has its bracket at 5, so four characters from 1 are the name. Without a
            // closing bracket the rest of the line is taken.
            const auto close = line.find(']');
            const QString name =
                QString::fromStdString(TrimText(line.substr(1, close == std::string::npos
                                                               ? std::string::npos
                                                               : close - 1)));
            // Set anew at each header, so a section that appears twice is searched in both places
            // and the first matching key wins.
            inSection = name.compare(wantedSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // Only the first "=" divides the line: "a=b=c" gives the key "a" and the value "b=c". A
        // key with nothing after it returns an empty string, not none.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        if (QString::fromStdString(TrimText(line.substr(0, equals)))
                .compare(wantedKey, Qt::CaseInsensitive) == 0)
            return TrimText(line.substr(equals + 1));
    }
    return std::nullopt;
}

} // namespace Platform
