/*
 * Reads an XML report template into a tree of items, in one forward pass of a stream reader.
 * LoadReportTemplate fetches the file's text and ParseReportTemplate hands it to a reader made for
 * that one text. The reading methods start on an element's start tag and leave the reader at its
 * end tag, so attributes must be taken before the content. Broken XML or a bad value throws a
 * TemplateFault, which read() turns into a "file:line: message" error; unknown elements only add a
 * warning.
 */
#include "PlatformReport/ReportTemplate.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <QXmlStreamReader>

namespace Platform {

namespace {

// A fault of the file at a line; the loader turns it into the result's error.
struct TemplateFault : std::runtime_error {
    // The line travels beside the message, so that read() can put the file name and the line in
    // front of it.
    TemplateFault(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;
};

class TemplateReader {
public:
    TemplateReader(const std::string& xml, const std::string& file)
        : m_xml(QByteArray::fromStdString(xml)), m_file(file)
    {
    }

    // Nothing of a faulty template gets out: the report is moved into the result only after
    // everything has been read. Warnings collected up to a fault are handed over all the same.
    ReportLoadResult read()
    {
        ReportLoadResult result;
        try {
            ReportTemplate report;
            report.file = m_file;
            if (!m_xml.readNextStartElement())
                throw TemplateFault(lineNumber(), reason("no element"));
            if (m_xml.name() != u"report")
                throw TemplateFault(lineNumber(), "the root element is <" + elementName() + ">, not <report>");
            report.name = attr("name");
            report.description = attr("description");
            readPage(report);
            report.items = readItems();
            if (m_xml.hasError())
                throw TemplateFault(lineNumber(), reason(""));
            result.report = std::move(report);
        } catch (const TemplateFault& fault) {
            result.error = m_file + ":" + std::to_string(fault.line) + ": " + fault.what();
        }
        result.warnings = std::move(m_warnings);
        return result;
    }

private:
    int lineNumber() const { return static_cast<int>(m_xml.lineNumber()); }
    std::string elementName() const { return m_xml.name().toString().toStdString(); }
    // The parser's own message wins; the fallback serves when the XML is well formed so far but
    // lacks what was expected.
    std::string reason(const std::string& fallback) const
    {
        return m_xml.hasError() ? m_xml.errorString().toStdString() : fallback;
    }
    bool hasAttr(const char* name) const { return m_xml.attributes().hasAttribute(name); }
    std::string attr(const char* name) const
    {
        return m_xml.attributes().value(name).toString().toStdString();
    }
    // An attribute that is present but empty counts as missing.
    std::string requiredAttr(const char* name) const
    {
        const std::string value = attr(name);
        if (value.empty())
            throw TemplateFault(lineNumber(), "<" + elementName() + "> needs the attribute " + name);
        return value;
    }
    // The fallback is not checked against the range. That lets 0 stand for "not given" where a
    // written 0 is refused, as with the size of a text: fallback 0, range 4 to 72.
    double numberAttr(const char* name, double fallback, double min, double max) const
    {
        if (!hasAttr(name))
            return fallback;
        bool ok = false;
        const double value = m_xml.attributes().value(name).toString().trimmed().toDouble(&ok);
        if (!ok || !(value >= min && value <= max))
            throw TemplateFault(lineNumber(), std::string("the attribute ") + name + " of <" + elementName() +
                                            "> is no number from " + shortText(min) + " to " +
                                            shortText(max));
        return value;
    }
    // The stream prints 100 as "100", where std::to_string would give "100.000000".
    static std::string shortText(double value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    // Absent or empty means false; other spellings such as "1" or "yes" are faults.
    bool flagAttr(const char* name) const
    {
        const std::string value = attr(name);
        if (value.empty() || value == "false")
            return false;
        if (value == "true")
            return true;
        throw TemplateFault(lineNumber(), std::string("the attribute ") + name + " is neither true nor false");
    }
    ReportAlign alignAttr() const
    {
        const std::string value = attr("align");
        if (value.empty() || value == "left")
            return ReportAlign::Left;
        if (value == "center")
            return ReportAlign::Center;
        if (value == "right")
            return ReportAlign::Right;
        throw TemplateFault(lineNumber(), "the attribute align is not left, center or right");
    }

    void readPage(ReportTemplate& report)
    {
        const std::string size = attr("page-size");
        if (size.empty() || size == "A4")
            report.pageSize = QPageSize::A4;
        else if (size == "A3")
            report.pageSize = QPageSize::A3;
        else if (size == "A5")
            report.pageSize = QPageSize::A5;
        else if (size == "Letter")
            report.pageSize = QPageSize::Letter;
        else
            throw TemplateFault(lineNumber(), "unknown page-size \"" + size + "\"");
        const std::string orientation = attr("orientation");
        if (orientation == "landscape")
            report.orientation = QPageLayout::Landscape;
        else if (!orientation.empty() && orientation != "portrait")
            throw TemplateFault(lineNumber(), "unknown orientation \"" + orientation + "\"");
        // The order is that of the QMarginsF constructor: left, top, right, bottom.
        report.marginsMm = QMarginsF(numberAttr("margin-left", 15, 0, 100),
                                     numberAttr("margin-top", 15, 0, 100),
                                     numberAttr("margin-right", 15, 0, 100),
                                     numberAttr("margin-bottom", 15, 0, 100));
        report.pointSize = numberAttr("font-size", 10, 4, 72);
    }

    // The text of a leaf element, whitespace runs made one blank; a child element is a fault.
    std::string readText()
    {
        // This moves the reader to the end tag, where the element's attributes are gone; callers
        // read them beforehand.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            throw TemplateFault(lineNumber(), reason(""));
        return text.simplified().toStdString();
    }

    // An element with no content of its own: whatever it holds is skipped.
    void skipContent() { m_xml.skipCurrentElement(); }

    // Warns once for each element name; insert() reports true only the first time, and later ones
    // are skipped silently. Skipping takes the whole subtree, as its children would otherwise be
    // read as items of the parent.
    void unknown()
    {
        const std::string name = elementName();
        if (m_unknown.insert(name).second)
            m_warnings.push_back(m_file + ":" + std::to_string(lineNumber()) + ": unknown element <" +
                                 name + "> skipped");
        m_xml.skipCurrentElement();
    }

    // Reads the children of the current element. readNextStartElement returns false at the
    // parent's end tag, so the call made for a band stops at the end of that band and the outer
    // loop goes on with the next sibling.
    std::vector<ReportItem> readItems()
    {
        std::vector<ReportItem> items;
        while (m_xml.readNextStartElement()) {
            ReportItem item;
            // Noted before the content is read, since the reader may be many lines further on when
            // a fault is reported.
            item.line = lineNumber();
            // A view into the reader's data, good only until the reader moves on, so it is
            // compared before any branch reads content.
            const QStringView name = m_xml.name();
            if (name == u"text") {
                item.kind = ReportItem::Kind::Text;
                item.bold = flagAttr("bold");
                item.italic = flagAttr("italic");
                item.pointSize = numberAttr("size", 0, 4, 72);
                item.align = alignAttr();
                item.text = readText();
            } else if (name == u"picture") {
                item.kind = ReportItem::Kind::Picture;
                item.name = requiredAttr("name");
                // Fractions are cut off: 640.9 becomes 640 pixels.
                item.pixels = QSize(static_cast<int>(numberAttr("width", 0, 1, 10000)),
                                    static_cast<int>(numberAttr("height", 0, 1, 10000)));
                // A missing width or height arrives as 0 and makes the size empty, so both are
                // required.
                if (item.pixels.isEmpty())
                    throw TemplateFault(item.line, "<picture> needs width and height in pixels");
                // The size on the page is optional; 0 stands for a side that was not given.
                item.sizeMm = QSizeF(numberAttr("page-width", 0, 1, 2000),
                                     numberAttr("page-height", 0, 1, 2000));
                item.align = alignAttr();
                skipContent();
            } else if (name == u"band") {
                item.kind = ReportItem::Kind::Band;
                item.dataset = requiredAttr("dataset");
                item.untilEmpty = attr("until-empty");
                // Bands nest to any depth through this recursion.
                item.children = readItems();
            } else if (name == u"table") {
                item.kind = ReportItem::Kind::Table;
                item.dataset = requiredAttr("dataset");
                item.untilEmpty = attr("until-empty");
                readColumns(item);
            } else if (name == u"crosstab") {
                item.kind = ReportItem::Kind::CrossTab;
                item.name = requiredAttr("name");
                item.title = attr("title");
                item.corner = attr("corner");
                skipContent();
            } else if (name == u"page-break") {
                item.kind = ReportItem::Kind::PageBreak;
                skipContent();
            } else {
                unknown();
                // unknown() has already passed the element's end tag, and the half-filled item is
                // dropped.
                continue;
            }
            items.push_back(std::move(item));
        }
        // The loop also ends on an XML error, so without this test a file cut off in the middle
        // would pass for a shorter template.
        if (m_xml.hasError())
            throw TemplateFault(lineNumber(), reason(""));
        return items;
    }

    void readColumns(ReportItem& table)
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"column") {
                unknown();
                continue;
            }
            ReportColumn column;
            column.header = attr("header");
            column.swatch = flagAttr("swatch");
            column.widthPercent = numberAttr("width", 0, 1, 100);
            column.text = readText();
            table.columns.push_back(std::move(column));
        }
        if (m_xml.hasError())
            throw TemplateFault(lineNumber(), reason(""));
        // The reader now stands at the end tag, so the fault names the line noted for the table's
        // start.
        if (table.columns.empty())
            throw TemplateFault(table.line, "<table> needs at least one <column>");
    }

    QXmlStreamReader m_xml;
    std::string m_file;
    std::set<std::string> m_unknown;
    std::vector<std::string> m_warnings;
};

} // namespace

ReportLoadResult ParseReportTemplate(const std::string& xml, const std::string& file)
{
    return TemplateReader(xml, file).read();
}

ReportLoadResult LoadReportTemplate(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ReportLoadResult result;
        result.error = file + ":0: the file cannot be opened";
        return result;
    }
    std::ostringstream text;
    // An empty file gives an empty text, which read() reports as a fault of the XML.
    text << in.rdbuf();
    return ParseReportTemplate(text.str(), file);
}

} // namespace Platform
