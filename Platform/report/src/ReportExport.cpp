/*
 * Turns a finished report document into PDF, HTML, RTF or ODT, and shows it in a print preview
 * whose toolbar offers the same four kinds. WriteReport picks the writer by kind: HTML and ODT go
 * through Qt's document writer, PDF is printed by the document itself, and RTF is built by hand as
 * one string while walking frames, blocks and fragments. A writer that fails returns false and
 * puts a message into the optional error string. The preview writes no files; a click only passes
 * the kind to the handler it was given.
 */
#include "PlatformReport/ReportExport.h"

#include <cstdio>
#include <map>
#include <memory>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocumentWriter>
#include <QTextFrame>
#include <QTextTable>
#include <QToolBar>
#include <QUrl>

#include "Platform/Text.h"

namespace Platform {

namespace {

// The result is false in every case, so a caller can store the message and leave in one statement.
// A null error means that the caller does not want the text.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// The bytes are read as UTF-8, so names and titles have to arrive in that encoding.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A copy of the document whose pictures are resources of other names (old name -> new name).
std::unique_ptr<QTextDocument> Renamed(const ReportDocument& report,
                                       const std::map<QString, QString>& names)
{
    // The new names go into a clone, because the report's own document is const here and keeps the
    // old names.
    std::unique_ptr<QTextDocument> copy(report.document().clone());
    for (const auto& [from, to] : names)
        copy->addResource(QTextDocument::ImageResource, QUrl(to),
                          report.document().resource(QTextDocument::ImageResource, QUrl(from)));
    QTextCursor cursor(copy.get());
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        // A picture sits in the text as a fragment whose character format is an image format;
        // fragments of plain text are passed over.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            // A picture that is not in the map keeps its name, so an empty map gives a plain copy.
            const auto found = names.find(format.name());
            if (found == names.end())
                continue;
            format.setName(found->second);
            // setCharFormat works on the selection, so the cursor has to span the fragment:
            // position 40 and length 1 select 40 to 41. The format was copied from the fragment
            // and differs only in the name, which keeps the picture's size.
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    return copy;
}

// Qt's writer of that format into a file opened here first (its ODF writer does not clean up
// after a device it could not open).
bool WriteDocument(const QTextDocument& document, const QByteArray& format,
                   const std::string& file, std::string* error)
{
    QFile out(Q(file));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, "cannot write " + file + ": " + out.errorString().toStdString());
    // The format is named outright and the device is already open, so the suffix of the file has
    // no say in what is written.
    QTextDocumentWriter writer(&out, format);
    if (!writer.write(&document))
        return Fail(error, "cannot write " + file + ": " + out.errorString().toStdString());
    return true;
}

// ---------------------------------------------------------------- RTF

class RtfWriter {
public:
    // Only a reference is kept, so the report must outlive the writer. A writer is good for one
    // run(), which appends to m_body and never clears it.
    explicit RtfWriter(const ReportDocument& report) : m_report(report) {}

    std::string run()
    {
        const QTextDocument& document = m_report.document();
        // The body comes first, although it stands last in the file: the colour table belongs in
        // the header, and its entries are known only once the table cells have asked for their
        // colours.
        walkFrame(document.rootFrame());
        std::string head = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1"
                           "{\\fonttbl{\\f0\\fswiss\\fcharset204 DejaVu Sans;}}";
        // The bare semicolon is entry 0, the automatic colour. The first colour of m_colours
        // therefore has index 1, which is what colourIndex returns for it.
        head += "{\\colortbl;";
        for (const QColor& colour : m_colours)
            head += "\\red" + std::to_string(colour.red()) + "\\green" +
                    std::to_string(colour.green()) + "\\blue" + std::to_string(colour.blue()) +
                    ";";
        head += "}";
        const QPageLayout& layout = m_report.pageLayout();
        const QSizeF page = layout.fullRect(QPageLayout::Millimeter).size();
        const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
        head += "\\paperw" + twips(page.width()) + "\\paperh" + twips(page.height()) +
                "\\margl" + twips(margins.left()) + "\\margr" + twips(margins.right()) +
                "\\margt" + twips(margins.top()) + "\\margb" + twips(margins.bottom()) + "\n";
        return head + m_body + "}\n";
    }

private:
    // A twip is 1/1440 inch and an inch is 25.4 mm, so 210 mm become 11906 twips.
    static std::string twips(double mm) { return std::to_string(qRound(mm * 1440.0 / 25.4)); }

    // Gives the colour's place in the RTF colour table, adding it when it is new. The first colour
    // gets 1, the same colour again 1, the next new one 2. Alpha is ignored, as rgb() leaves it
    // out and the table has no room for it.
    int colourIndex(const QColor& colour)
    {
        for (std::size_t i = 0; i < m_colours.size(); ++i)
            if (m_colours[i].rgb() == colour.rgb())
                return static_cast<int>(i) + 1;
        m_colours.push_back(colour);
        return static_cast<int>(m_colours.size());
    }

    // Goes through a frame in document order, where each step is either a child frame or a block.
    // Tables need row definitions and get their own method; other child frames are flattened,
    // their content following in line.
    void walkFrame(QTextFrame* frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame* child = it.currentFrame()) {
                if (auto* found = qobject_cast<QTextTable*>(child))
                    table(found);
                else
                    walkFrame(child);
            } else if (it.currentBlock().isValid()) {
                block(it.currentBlock(), false);
            }
        }
    }

    // Inside a table the block writes no page break and no closing \par, since table() puts the
    // separators between blocks and ends the cell itself.
    void block(const QTextBlock& block, bool inTable)
    {
        const QTextBlockFormat format = block.blockFormat();
        if (!inTable && (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
            m_body += "\\page\n";
        // \pard resets the paragraph settings; without it the alignment of the block before, or
        // its place in a table, would carry over.
        m_body += inTable ? "\\pard\\intbl" : "\\pard";
        const Qt::Alignment align = format.alignment();
        // Whatever is neither centred nor right comes out as left, justified text included.
        m_body += (align & Qt::AlignHCenter) ? "\\qc" : (align & Qt::AlignRight) ? "\\qr" : "\\ql";
        // The blank ends the control word and is not part of the text. 60 twips are 3 points of
        // space after the paragraph.
        m_body += "\\sa60 ";
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fragment(it.fragment());
        if (!inTable)
            m_body += "\\par\n";
    }

    void fragment(const QTextFragment& fragment)
    {
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            image(format.toImageFormat());
            return;
        }
        // The group confines bold, italic and size to this run, so nothing has to be switched off
        // afterwards.
        m_body += "{";
        if (format.fontWeight() >= QFont::Bold)
            m_body += "\\b";
        if (format.fontItalic())
            m_body += "\\i";
        // A fragment without a size of its own reports 0 and takes the size of the document's
        // default font.
        const double points = format.fontPointSize() > 0
                                  ? format.fontPointSize()
                                  : m_report.document().defaultFont().pointSizeF();
        // \fs counts half points: 10.5 points are written as \fs21.
        m_body += "\\fs" + std::to_string(qRound(points * 2)) + " ";
        escaped(fragment.text());
        m_body += "}";
    }

    void escaped(const QString& text)
    {
        for (const QChar c : text) {
            const ushort code = c.unicode();
            // These three characters are RTF syntax, and unescaped braces in a text would upset
            // the nesting of the groups.
            if (code == '\\' || code == '{' || code == '}') {
                m_body += '\\';
                m_body += static_cast<char>(code);
            } else if (code == QChar::LineSeparator || code == '\n') {
                // A soft break stays inside the paragraph, hence \line and not \par.
                m_body += "\\line ";
            } else if (code == QChar::Nbsp) {
                m_body += "\\~";
            } else if (code >= 0x20 && code < 0x80) {
                m_body += static_cast<char>(code);
            } else if (code >= 0x80) {
                // \uN with N signed 16 bits, then the windows-1251 byte (or "?") for readers
                // without Unicode.
                m_body += "\\u" + std::to_string(static_cast<short>(code));
                const std::string utf8 = QString(c).toStdString();
                bool lossless = false;
                const std::string byte = Utf8ToCp1251(utf8, '?', &lossless);
                if (lossless && byte.size() == 1) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\'%02x",
                                  static_cast<unsigned char>(byte[0]));
                    m_body += hex;
                } else {
                    m_body += "?";
                }
            }
        }
    }

    // The picture is encoded as PNG again, whatever it was loaded from, and put into the text as
    // hexadecimal digits.
    void image(const QTextImageFormat& format)
    {
        const QVariant resource =
            m_report.document().resource(QTextDocument::ImageResource, QUrl(format.name()));
        const QImage image = resource.value<QImage>();
        // A resource that is absent or holds no image leaves nothing in the output.
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const double mmPerUnit = 1.0 / ReportDocument::unitsPerMm();
        // A size missing from the format falls back to the pixel count, which is then taken as
        // document units.
        const double width = format.width() > 0 ? format.width() : image.width();
        const double height = format.height() > 0 ? format.height() : image.height();
        // \picw and \pich are pixels, the goals are the printed size in twips. With 4 units to the
        // millimetre, a width of 400 would be 100 mm, or 5669 twips.
        m_body += "{\\pict\\pngblip\\picw" + std::to_string(image.width()) + "\\pich" +
                  std::to_string(image.height()) + "\\picwgoal" + twips(width * mmPerUnit) +
                  "\\pichgoal" + twips(height * mmPerUnit) + "\n";
        const QByteArray hex = png.toHex();
        // 128 digits, or 64 bytes of PNG, go on a line; readers ignore the line ends between the
        // digits.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            m_body += hex.mid(i, 128).toStdString();
            m_body += "\n";
        }
        m_body += "}";
    }

    // Each row takes two passes over its cells, because RTF wants the complete row definition,
    // with every right edge, before the content of the first cell.
    void table(QTextTable* table)
    {
        if (table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            m_body += "\\page\n";
        const QPageLayout& layout = m_report.pageLayout();
        // paintRect is the page inside its margins, so 100 percent means the width of the text
        // area.
        const double widthMm = layout.paintRect(QPageLayout::Millimeter).width();
        const int columns = table->columns();
        const QList<QTextLength> constraints = table->format().columnWidthConstraints();
        for (int row = 0; row < table->rows(); ++row) {
            m_body += "\\trowd\\trgaph60";
            double right = 0;
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                const QBrush background = cell.format().background();
                // Shading and borders apply to the next \cellx, so they have to be written before
                // it.
                if (background.style() != Qt::NoBrush)
                    m_body += "\\clcbpat" + std::to_string(colourIndex(background.color()));
                m_body += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                          "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
                // Columns share the width evenly unless the table gives a percentage: one of four
                // columns gets 25.
                double share = 100.0 / columns;
                if (column < constraints.size() &&
                    constraints[column].type() == QTextLength::PercentageLength)
                    share = constraints[column].rawValue();
                // \cellx takes the position of the right edge, not a width. On 180 mm, columns of
                // 25 and 75 percent end at 45 and 180 mm, or 2551 and 10205 twips. The sum stays
                // in millimetres so that rounding does not add up.
                right += widthMm * share / 100.0;
                m_body += "\\cellx" + twips(right);
            }
            m_body += "\n";
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                bool any = false;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    if (it.currentBlock().isValid()) {
                        // \par separates the blocks of a cell; after the last one it would add an
                        // empty line.
                        if (any)
                            m_body += "\\par";
                        block(it.currentBlock(), true);
                        any = true;
                    }
                }
                if (!any)
                    m_body += "\\pard\\intbl";
                m_body += "\\cell\n";
            }
            m_body += "\\row\n";
        }
        // Leaves table mode, so that what follows is not taken for another cell.
        m_body += "\\pard\n";
    }

    const ReportDocument& m_report;
    std::string m_body;
    // The order is the numbering used in m_body, so entries may only be appended.
    std::vector<QColor> m_colours;
};

} // namespace

// The extension comes without a dot; a value outside the enum gives an empty string.
std::string ReportExtension(ReportExportKind kind)
{
    switch (kind) {
    case ReportExportKind::Pdf:
        return "pdf";
    case ReportExportKind::Html:
        return "html";
    case ReportExportKind::Rtf:
        return "rtf";
    case ReportExportKind::Odt:
        return "odt";
    }
    return {};
}

bool WriteReportPdf(const ReportDocument& report, const std::string& file, std::string* error)
{
    {
        // The probe finds out whether the file can be written and supplies the reason if not. It
        // also empties an existing file. The inner scope closes it before the PDF writer takes the
        // same path.
        QFile probe(Q(file));
        if (!probe.open(QIODevice::WriteOnly))
            return Fail(error, "cannot write " + file + ": " + probe.errorString().toStdString());
    }
    QPdfWriter writer(Q(file));
    writer.setResolution(300);
    writer.setTitle(Q(report.title()));
    writer.setCreator(QStringLiteral("Plotara"));
    QPageLayout layout = report.pageLayout();
    // Only this copy of the layout loses its margins; the report's own layout stays as it is.
    layout.setMargins(QMarginsF());
    writer.setPageLayout(layout);
    report.document().print(&writer);
    return true;
}

// Pictures go as PNG files into a folder beside the page, and the page links to them there. They
// are written first, so a picture that fails ends the export before the page is opened.
bool WriteReportHtml(const ReportDocument& report, const std::string& file, std::string* error)
{
    const QFileInfo info(Q(file));
    // Only the last suffix is cut off: "a.b.html" gets the folder "a.b_files".
    const QString folderName = info.completeBaseName() + QStringLiteral("_files");
    std::map<QString, QString> names;
    if (!report.pictureNames().empty()) {
        QDir folder = info.dir();
        // mkpath also succeeds when the folder is already there, so a repeated export works.
        if (!folder.mkpath(folderName))
            return Fail(error, "cannot make the folder " +
                                   folder.filePath(folderName).toStdString());
        for (const std::string& name : report.pictureNames()) {
            const QImage image =
                report.document().resource(QTextDocument::ImageResource, QUrl(Q(name)))
                    .value<QImage>();
            const QString path = folder.filePath(folderName + "/" + Q(name));
            if (!image.save(path, "PNG"))
                return Fail(error, "cannot write " + path.toStdString());
            // The link is relative to the page, so page and folder can be moved together.
            names[Q(name)] = folderName + "/" + Q(name);
        }
    }
    const std::unique_ptr<QTextDocument> copy = Renamed(report, names);
    copy->setMetaInformation(QTextDocument::DocumentTitle, Q(report.title()));
    return WriteDocument(*copy, "HTML", file, error);
}

// An ODF file packs its pictures inside itself, so no folder and no renaming are needed.
bool WriteReportOdt(const ReportDocument& report, const std::string& file, std::string* error)
{
    return WriteDocument(report.document(), "ODF", file, error);
}

std::string ReportToRtf(const ReportDocument& report)
{
    return RtfWriter(report).run();
}

bool WriteReportRtf(const ReportDocument& report, const std::string& file, std::string* error)
{
    QFile out(Q(file));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(error, "cannot write " + file + ": " + out.errorString().toStdString());
    const std::string text = ReportToRtf(report);
    // A short write counts as a failure too, hence the comparison with the full size.
    if (out.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size()))
        return Fail(error, "cannot write " + file + ": " + out.errorString().toStdString());
    return true;
}

bool WriteReport(ReportExportKind kind, const ReportDocument& report, const std::string& file,
                 std::string* error)
{
    switch (kind) {
    case ReportExportKind::Pdf:
        return WriteReportPdf(report, file, error);
    case ReportExportKind::Html:
        return WriteReportHtml(report, file, error);
    case ReportExportKind::Rtf:
        return WriteReportRtf(report, file, error);
    case ReportExportKind::Odt:
        return WriteReportOdt(report, file, error);
    }
    // Reached only by a value outside the enum.
    return Fail(error, "unknown export");
}

// ---------------------------------------------------------------- ReportPreview

ReportPreview::ReportPreview(const ReportDocument& report, ExportHandler onExport,
                             QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(report), m_onExport(std::move(onExport))
{
    printer()->setPageLayout(report.pageLayout());
    printer()->setDocName(Q(report.title()));
    // The preview asks for its pages again whenever it has to redraw them, so the document is
    // printed anew on each request.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { m_report.document().print(target); });
    // The dialog offers no accessor for its toolbar, so it is looked up by type and may be null.
    QToolBar* bar = findChild<QToolBar*>();
    // Translated in the context of Qt's own dialog, so that the comparison also matches in another
    // interface language.
    const QString pageSetup = QCoreApplication::translate("QPrintPreviewDialog", "Page setup");
    if (bar) {
        for (QAction* action : bar->actions())
            if (action->text() == pageSetup)
                action->setVisible(false);
        bar->addSeparator();
    }
    static const struct {
        ReportExportKind kind;
        const char* name;
        const char* text;
    } kActions[] = {
        {ReportExportKind::Pdf, "ExportPdf", "PDF"},
        {ReportExportKind::Html, "ExportHtml", "HTML"},
        {ReportExportKind::Rtf, "ExportRtf", "RTF"},
        {ReportExportKind::Odt, "ExportOdt", "ODT"},
    };
    for (const auto& entry : kActions) {
        // The dialog is the parent and deletes the action.
        auto* action = new QAction(QString::fromUtf8(entry.text), this);
        action->setObjectName(QString::fromUtf8(entry.name));
        const ReportExportKind kind = entry.kind;
        connect(action, &QAction::triggered, this, [this, kind] {
            if (m_onExport)
                m_onExport(kind);
        });
        // Without a toolbar the actions hang on the dialog itself, so exportAction() still has
        // something to return.
        if (bar)
            bar->addAction(action);
        else
            addAction(action);
        m_actions[static_cast<int>(kind)] = action;
    }
}

ReportPreview::~ReportPreview() = default;

// The enum value is the index and is not checked. The dialog keeps ownership of the action.
QAction* ReportPreview::exportAction(ReportExportKind kind) const
{
    return m_actions[static_cast<int>(kind)];
}

} // namespace Platform
