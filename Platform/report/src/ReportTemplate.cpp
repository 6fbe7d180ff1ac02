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
    TemplateFault(int line, const std::string& what) : std::runtime_error(what), line(line) {}
    int line;
};

class TemplateReader {
public:
    TemplateReader(const std::string& xml, const std::string& file)
        : m_xml(QByteArray::fromStdString(xml)), m_file(file)
    {
    }

    ReportLoadResult Read()
    {
        ReportLoadResult result;
        try {
            ReportTemplate report;
            report.file = m_file;
            if (!m_xml.readNextStartElement())
                throw TemplateFault(Line(), Reason("no element"));
            if (m_xml.name() != u"report")
                throw TemplateFault(Line(), "the root element is <" + Name() + ">, not <report>");
            report.name = Attr("name");
            report.description = Attr("description");
            ReadPage(report);
            report.items = ReadItems();
            if (m_xml.hasError())
                throw TemplateFault(Line(), Reason(""));
            result.report = std::move(report);
        } catch (const TemplateFault& fault) {
            result.error = m_file + ":" + std::to_string(fault.line) + ": " + fault.what();
        }
        result.warnings = std::move(m_warnings);
        return result;
    }

private:
    int Line() const { return static_cast<int>(m_xml.lineNumber()); }
    std::string Name() const { return m_xml.name().toString().toStdString(); }
    std::string Reason(const std::string& fallback) const
    {
        return m_xml.hasError() ? m_xml.errorString().toStdString() : fallback;
    }
    bool Has(const char* name) const { return m_xml.attributes().hasAttribute(name); }
    std::string Attr(const char* name) const
    {
        return m_xml.attributes().value(name).toString().toStdString();
    }
    std::string Required(const char* name) const
    {
        const std::string value = Attr(name);
        if (value.empty())
            throw TemplateFault(Line(), "<" + Name() + "> needs the attribute " + name);
        return value;
    }
    double Number(const char* name, double fallback, double min, double max) const
    {
        if (!Has(name))
            return fallback;
        bool ok = false;
        const double value = m_xml.attributes().value(name).toString().trimmed().toDouble(&ok);
        if (!ok || !(value >= min && value <= max))
            throw TemplateFault(Line(), std::string("the attribute ") + name + " of <" + Name() +
                                            "> is no number from " + Short(min) + " to " +
                                            Short(max));
        return value;
    }
    static std::string Short(double value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    bool Flag(const char* name) const
    {
        const std::string value = Attr(name);
        if (value.empty() || value == "false")
            return false;
        if (value == "true")
            return true;
        throw TemplateFault(Line(), std::string("the attribute ") + name + " is neither true nor false");
    }
    ReportAlign Align() const
    {
        const std::string value = Attr("align");
        if (value.empty() || value == "left")
            return ReportAlign::Left;
        if (value == "center")
            return ReportAlign::Center;
        if (value == "right")
            return ReportAlign::Right;
        throw TemplateFault(Line(), "the attribute align is not left, center or right");
    }

    void ReadPage(ReportTemplate& report)
    {
        const std::string size = Attr("page-size");
        if (size.empty() || size == "A4")
            report.pageSize = QPageSize::A4;
        else if (size == "A3")
            report.pageSize = QPageSize::A3;
        else if (size == "A5")
            report.pageSize = QPageSize::A5;
        else if (size == "Letter")
            report.pageSize = QPageSize::Letter;
        else
            throw TemplateFault(Line(), "unknown page-size \"" + size + "\"");
        const std::string orientation = Attr("orientation");
        if (orientation == "landscape")
            report.orientation = QPageLayout::Landscape;
        else if (!orientation.empty() && orientation != "portrait")
            throw TemplateFault(Line(), "unknown orientation \"" + orientation + "\"");
        report.marginsMm = QMarginsF(Number("margin-left", 15, 0, 100),
                                     Number("margin-top", 15, 0, 100),
                                     Number("margin-right", 15, 0, 100),
                                     Number("margin-bottom", 15, 0, 100));
        report.pointSize = Number("font-size", 10, 4, 72);
    }

    // The text of a leaf element, whitespace runs made one blank; a child element is a fault.
    std::string ReadText()
    {
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            throw TemplateFault(Line(), Reason(""));
        return text.simplified().toStdString();
    }

    // An element with no content of its own: whatever it holds is skipped.
    void SkipContent() { m_xml.skipCurrentElement(); }

    void Unknown()
    {
        const std::string name = Name();
        if (m_unknown.insert(name).second)
            m_warnings.push_back(m_file + ":" + std::to_string(Line()) + ": unknown element <" +
                                 name + "> skipped");
        m_xml.skipCurrentElement();
    }

    std::vector<ReportItem> ReadItems()
    {
        std::vector<ReportItem> items;
        while (m_xml.readNextStartElement()) {
            ReportItem item;
            item.line = Line();
            const QStringView name = m_xml.name();
            if (name == u"text") {
                item.kind = ReportItem::Kind::Text;
                item.bold = Flag("bold");
                item.italic = Flag("italic");
                item.pointSize = Number("size", 0, 4, 72);
                item.align = Align();
                item.text = ReadText();
            } else if (name == u"picture") {
                item.kind = ReportItem::Kind::Picture;
                item.name = Required("name");
                item.pixels = QSize(static_cast<int>(Number("width", 0, 1, 10000)),
                                    static_cast<int>(Number("height", 0, 1, 10000)));
                if (item.pixels.isEmpty())
                    throw TemplateFault(item.line, "<picture> needs width and height in pixels");
                item.sizeMm = QSizeF(Number("page-width", 0, 1, 2000),
                                     Number("page-height", 0, 1, 2000));
                item.align = Align();
                SkipContent();
            } else if (name == u"band") {
                item.kind = ReportItem::Kind::Band;
                item.dataset = Required("dataset");
                item.untilEmpty = Attr("until-empty");
                item.children = ReadItems();
            } else if (name == u"table") {
                item.kind = ReportItem::Kind::Table;
                item.dataset = Required("dataset");
                item.untilEmpty = Attr("until-empty");
                ReadColumns(item);
            } else if (name == u"crosstab") {
                item.kind = ReportItem::Kind::CrossTab;
                item.name = Required("name");
                item.title = Attr("title");
                item.corner = Attr("corner");
                SkipContent();
            } else if (name == u"page-break") {
                item.kind = ReportItem::Kind::PageBreak;
                SkipContent();
            } else {
                Unknown();
                continue;
            }
            items.push_back(std::move(item));
        }
        if (m_xml.hasError())
            throw TemplateFault(Line(), Reason(""));
        return items;
    }

    void ReadColumns(ReportItem& table)
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"column") {
                Unknown();
                continue;
            }
            ReportColumn column;
            column.header = Attr("header");
            column.swatch = Flag("swatch");
            column.widthPercent = Number("width", 0, 1, 100);
            column.text = ReadText();
            table.columns.push_back(std::move(column));
        }
        if (m_xml.hasError())
            throw TemplateFault(Line(), Reason(""));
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
    return TemplateReader(xml, file).Read();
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
    text << in.rdbuf();
    return ParseReportTemplate(text.str(), file);
}

} // namespace Platform
