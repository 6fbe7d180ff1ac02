// The report engine alone over a fake client: the template reader's faults and warnings, bands,
// nested bands, bands ended by an empty placeholder, tables, cross-tabs, placeholders and INI
// keys.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QStringList>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QWidget>

#include "PlatformReport/ReportEngine.h"
#include "PlatformReport/ReportTemplate.h"
#include "ReportFakes.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempFolder.h"

using Platform::ParseReportTemplate;
using Platform::RenderReport;
using Platform::ReportRecords;
using ReportTest::FakeClient;

namespace {

// Puts the body inside a root element that already has a name and a description, so a test only
// spells out its items. The body is pasted in unescaped and must itself be well-formed XML.
std::string Wrap(const std::string& body)
{
    return "<report name=\"R\" description=\"D\">" + body + "</report>";
}

// A body that does not parse is recorded as a test failure with the reader's error. The default
// template returned in that case keeps the caller running, because an empty optional is not
// dereferenced here.
Platform::ReportTemplate Parsed(const std::string& body)
{
    const Platform::ReportLoadResult result = ParseReportTemplate(Wrap(body), "t.xml");
    EXPECT_TRUE(result.report.has_value()) << result.error;
    return result.report.value_or(Platform::ReportTemplate{});
}

// The document's text, one entry per paragraph (table cells included), empty ones dropped.
std::vector<std::string> Lines(FakeClient& client, const std::string& body)
{
    // Comes before rendering because Qt's fonts and text layout need an application object.
    QtTestApp();
    const auto document = RenderReport(Parsed(body), client);
    std::vector<std::string> lines;
    // Plain text turns paragraph ends and table cell borders into line feeds, so cells arrive row
    // by row, left to right. The blank entries this leaves around tables are what the trim test
    // drops.
    for (const QString& line : document->document().toPlainText().split(QChar('\n')))
        if (!line.trimmed().isEmpty())
            lines.push_back(line.trimmed().toStdString());
    return lines;
}

// The document's first table; null without one.
QTextTable* FirstTable(const Platform::ReportDocument& report)
{
    // Looks only at the direct children of the root frame, so a table nested in another frame or
    // table is not found. The pointer belongs to the document, which the caller must keep alive
    // while using it.
    for (QTextFrame* frame : report.document().rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return table;
    return nullptr;
}

// Two traces and three markers, so that nested bands give six distinct row pairs. A test may
// change its copy freely before rendering.
FakeClient TracesAndMarkers()
{
    FakeClient client;
    // Dataset and field keys must be in lower case, since FakeClient lowers the requested name
    // before the lookup and would miss a key with capitals.
    client.datasets["utraces"] = {{{"trace", "S11"}}, {{"trace", "S21"}}};
    client.datasets["umarkers"] = {{{"markno", "1"}}, {{"markno", "2"}}, {{"markno", "3"}}};
    // VALUE reads both current rows, as the report's variable of a marker's trace value does.
    client.variables["value"] = [](const ReportRecords& r) {
        // Row numbers count from zero: the second trace with the third marker gives "t1m2".
        // Outside a band over a dataset its row is 0, so VALUE then reads "t0m0".
        return "t" + std::to_string(r.of("uTraces")) + "m" + std::to_string(r.of("uMarkers"));
    };
    return client;
}

} // namespace

// One template holds a text, a picture, a band, a table and a cross-tab, with a page break inside
// the band, so attributes and nesting are checked in a single parse.
TEST(ReportTemplateReader, ReadsNameDescriptionPageAndItems)
{
    const auto result = ParseReportTemplate(
        "<report name=\"Отчет\" description=\"Описание\" page-size=\"A5\" "
        "orientation=\"landscape\" margin-left=\"20\" font-size=\"9\">"
        "<text bold=\"true\" align=\"center\" size=\"14\">  a \n  b  </text>"
        "<picture name=\"PicChart\" width=\"640\" height=\"400\" page-width=\"160\" "
        "page-height=\"100\"/>"
        "<band dataset=\"uTraces\" until-empty=\"TRACE\"><page-break/></band>"
        "<table dataset=\"uKPAPow\"><column header=\"N\" width=\"20\">[uKPAPow.\"Number\"]"
        "</column><column swatch=\"true\">x</column></table>"
        "<crosstab name=\"RelMarkerCross\" title=\"T\" corner=\"C\"/></report>",
        "x.xml");
    // An ASSERT and not an EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(result.report) << result.error;
    const Platform::ReportTemplate& t = *result.report;
    EXPECT_EQ(t.name, "Отчет");
    EXPECT_EQ(t.description, "Описание");
    EXPECT_EQ(t.pageSize, QPageSize::A5);
    EXPECT_EQ(t.orientation, QPageLayout::Landscape);
    EXPECT_DOUBLE_EQ(t.marginsMm.left(), 20);
    // The template sets only the left margin, so 15 is the default the other attribute must not
    // disturb.
    EXPECT_DOUBLE_EQ(t.marginsMm.top(), 15);
    EXPECT_DOUBLE_EQ(t.pointSize, 9);
    ASSERT_EQ(t.items.size(), 5u);
    // Runs of blanks and the line break inside the element shrink to one space and the ends are
    // trimmed: "  a \n  b  " becomes "a b".
    EXPECT_EQ(t.items[0].text, "a b");
    EXPECT_TRUE(t.items[0].bold);
    EXPECT_EQ(t.items[0].align, Platform::ReportAlign::Center);
    // The size in pixels asked of the client and the size in millimetres on the page are kept
    // apart: 640x400 pixels are shown on 160x100 mm.
    EXPECT_EQ(t.items[1].pixels, QSize(640, 400));
    EXPECT_EQ(t.items[1].sizeMm, QSizeF(160, 100));
    EXPECT_EQ(t.items[2].untilEmpty, "TRACE");
    ASSERT_EQ(t.items[2].children.size(), 1u);
    EXPECT_EQ(t.items[2].children[0].kind, Platform::ReportItem::Kind::PageBreak);
    ASSERT_EQ(t.items[3].columns.size(), 2u);
    EXPECT_DOUBLE_EQ(t.items[3].columns[0].widthPercent, 20);
    EXPECT_TRUE(t.items[3].columns[1].swatch);
    EXPECT_EQ(t.items[4].corner, "C");
    EXPECT_TRUE(result.warnings.empty());
}

TEST(ReportTemplateReader, FaultsNameFileAndLine)
{
    const struct {
        const char* xml;
        const char* expected; // part of the error
    } cases[] = {
        {"<report name=\"a\">\n<text>x</report>", "t.xml:2:"},
        {"<rapport name=\"a\"/>", "not <report>"},
        {"<report>\n\n<picture name=\"p\"/></report>", "t.xml:3: <picture> needs width"},
        {"<report><band/></report>", "<band> needs the attribute dataset"},
        {"<report><table dataset=\"d\"/></report>", "at least one <column>"},
        {"<report><text size=\"big\">x</text></report>", "size of <text> is no number"},
        {"<report><text bold=\"yes\">x</text></report>", "neither true nor false"},
        {"<report page-size=\"B7\"/>", "unknown page-size"},
        {"<report><text>a<b/>c</text></report>", "t.xml:1:"},
        {"", "t.xml:"},
    };
    for (const auto& c : cases) {
        const auto result = ParseReportTemplate(c.xml, "t.xml");
        EXPECT_FALSE(result.report) << c.xml;
        // Searches for a part of the message, so wording outside that part, such as the XML
        // parser's own text, can change without breaking the test.
        EXPECT_NE(result.error.find(c.expected), std::string::npos)
            << c.xml << " gave: " << result.error;
    }
}

// An unknown element is a warning and not a fault, whether it stands in the report, in a band or
// in a table.
TEST(ReportTemplateReader, UnknownElementReportedOncePerNameAndSkipped)
{
    const auto result = ParseReportTemplate("<report name=\"n\">\n<chart/>\n<text>a</text>\n"
                                            "<chart><text>inner</text></chart>\n"
                                            "<band dataset=\"d\"><script>x</script></band>"
                                            "<table dataset=\"d\"><column>c</column><rule/>"
                                            "</table></report>",
                                            "f.xml");
    ASSERT_TRUE(result.report) << result.error;
    ASSERT_EQ(result.warnings.size(), 3u);
    EXPECT_EQ(result.warnings[0], "f.xml:2: unknown element <chart> skipped");
    EXPECT_EQ(result.warnings[1], "f.xml:5: unknown element <script> skipped");
    EXPECT_EQ(result.warnings[2], "f.xml:5: unknown element <rule> skipped");
    // The skipped element's content is gone: one text, one band without items, one table.
    ASSERT_EQ(result.report->items.size(), 3u);
    EXPECT_EQ(result.report->items[0].text, "a");
    EXPECT_TRUE(result.report->items[1].children.empty());
}

// The line number is 0 because no line was read, while the message keeps the same file:line: form
// as the parse faults.
TEST(ReportTemplateReader, FileThatCannotBeOpened)
{
    const auto result = Platform::LoadReportTemplate("/nonexistent/report.xml");
    EXPECT_FALSE(result.report);
    EXPECT_EQ(result.error, "/nonexistent/report.xml:0: the file cannot be opened");
}

// Dataset and field names are written in different cases here, in the band and in the placeholder,
// and must still meet the same rows. The texts around the band print once.
TEST(ReportEngine, BandRepeatsItsItemsPerRow)
{
    FakeClient client = TracesAndMarkers();
    EXPECT_EQ(Lines(client, "<text>head</text><band dataset=\"UTRACES\">"
                            "<text>trace [utraces.\"TRACE\"] row</text></band><text>end</text>"),
              (std::vector<std::string>{"head", "trace S11 row", "trace S21 row", "end"}));
}

// The inner band starts again from its first row for each outer row, and its placeholders see both
// rows: the second trace with the third marker prints "3=t1m2". The text after the bands must read
// "t0m0", so both datasets are back at row 0 once their bands end.
TEST(ReportEngine, NestedBandsKeepBothCurrentRows)
{
    FakeClient client = TracesAndMarkers();
    EXPECT_EQ(Lines(client, "<band dataset=\"uTraces\"><text>[uTraces.\"Trace\"]</text>"
                            "<band dataset=\"uMarkers\"><text>[uMarkers.\"MarkNo\"]=[VALUE]</text>"
                            "</band></band><text>after [VALUE]</text>"),
              (std::vector<std::string>{"S11", "1=t0m0", "2=t0m1", "3=t0m2", "S21", "1=t1m0",
                                        "2=t1m1", "3=t1m2", "after t0m0"}));
}

TEST(ReportEngine, BandEndsAtTheFirstEmptyPlaceholder)
{
    FakeClient client = TracesAndMarkers();
    // The second marker has no value: the band ends there, though the third has one.
    client.variables["value"] = [](const ReportRecords& r) {
        // The second marker yields two blanks and not an empty string, so this also checks that a
        // value of blanks alone counts as empty.
        return r.of("uMarkers") == 1 ? std::string("  ") : "v" + std::to_string(r.of("uMarkers"));
    };
    // Row 0 gives "v0" and prints. Row 1 is blank and ends the band before its items print, so
    // "v2" of row 2 does not appear.
    EXPECT_EQ(Lines(client, "<band dataset=\"uMarkers\" until-empty=\"VALUE\">"
                            "<text>[VALUE]</text></band>"),
              (std::vector<std::string>{"v0"}));
    // A field as the placeholder, and a placeholder the client does not know (no row runs).
    client.datasets["umarkers"][2]["markno"] = "";
    // The third marker's number was just emptied, so rows 0 and 1 print and the band stops at row
    // 2. Single quotes enclose the attribute because the placeholder itself contains double
    // quotes.
    EXPECT_EQ(Lines(client, "<band dataset=\"uMarkers\" until-empty='uMarkers.\"MarkNo\"'>"
                            "<text>[uMarkers.\"MarkNo\"]</text></band>"
                            "<band dataset=\"uMarkers\" until-empty=\"NOSUCH\"><text>x</text>"
                            "</band>"),
              (std::vector<std::string>{"1", "2"}));
}

// The fake client counts 0 rows for the empty dataset and -1 for the unknown one. Both must leave
// no trace, and the text after them must still print.
TEST(ReportEngine, BandOfAnUnknownOrEmptyDatasetPrintsNothing)
{
    FakeClient client = TracesAndMarkers();
    client.datasets["ukpapow"] = {};
    EXPECT_EQ(Lines(client, "<band dataset=\"uKPAPow\"><text>x</text></band>"
                            "<band dataset=\"nosuch\"><text>y</text></band><text>z</text>"),
              (std::vector<std::string>{"z"}));
}

// A table runs through its dataset as a band does, with the row current while the cells of that
// row are filled.
TEST(ReportEngine, TableHasHeadersOneRowPerDatasetRowAndSwatches)
{
    QtTestApp();
    FakeClient client = TracesAndMarkers();
    client.datasets["utraces"][0]["color"] = "255";      // red (0x00BBGGRR)
    // 16711680 is 0xFF0000. With blue in the high byte that is pure blue, so reading the bytes in
    // RGB order would turn it red and fail the check below.
    client.datasets["utraces"][1]["color"] = "16711680"; // blue
    const auto document = RenderReport(
        Parsed("<table dataset=\"uTraces\"><column header=\"Трасса\">[uTraces.\"Trace\"]</column>"
               "<column header=\"Цвет\" swatch=\"true\">[uTraces.\"Color\"]</column>"
               "<column header=\"V\">[VALUE]</column></table>"),
        client);
    QTextTable* table = FirstTable(*document);
    ASSERT_NE(table, nullptr);
    // One header row and two traces make three rows.
    ASSERT_EQ(table->rows(), 3);
    ASSERT_EQ(table->columns(), 3);
    // Reads only the first paragraph of a cell, which is enough for the one-line cells of this
    // table.
    auto text = [&](int row, int column) {
        return table->cellAt(row, column).firstCursorPosition().block().text().toStdString();
    };
    EXPECT_EQ(text(0, 0), "Трасса");
    EXPECT_EQ(text(0, 1), "Цвет");
    EXPECT_EQ(text(1, 0), "S11");
    EXPECT_EQ(text(2, 0), "S21");
    // The second trace is current in table row 2, while no band runs over the markers, so their
    // row stays 0.
    EXPECT_EQ(text(2, 2), "t1m0");
    EXPECT_EQ(text(1, 1), "") << "a swatch shows no text";
    EXPECT_EQ(table->cellAt(1, 1).format().background().color(), QColor(255, 0, 0));
    EXPECT_EQ(table->cellAt(2, 1).format().background().color(), QColor(0, 0, 255));
}

// The second column asks for 4 percent but its header is one long word, so it must grow at the
// cost of the other columns that have a width.
TEST(ReportEngine, NarrowColumnWidenedToItsHeaderWordsFromTheOthersRoom)
{
    QtTestApp();
    FakeClient client = TracesAndMarkers();
    const auto document =
        RenderReport(Parsed("<table dataset=\"uTraces\">"
                            "<column header=\"Опорный уровень\" width=\"30\">a</column>"
                            "<column header=\"Позиционирование\" width=\"4\">b</column>"
                            "<column header=\"Трасса\" width=\"66\">c</column>"
                            "<column header=\"Авто\">d</column></table>"),
                     client);
    QTextTable* table = FirstTable(*document);
    ASSERT_NE(table, nullptr);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 4);
    // The header words are measured in the document's default font made bold, since regular
    // letters would come out narrower and weaken the check.
    QFont bold = document->document().defaultFont();
    bold.setBold(true);
    const QFontMetricsF metrics(bold);
    const QTextFrameFormat root = document->document().rootFrame()->frameFormat();
    // Percentages refer to the page width less the root frame's margins, so the same width is
    // needed to turn them back into lengths.
    const double content =
        document->document().pageSize().width() - root.leftMargin() - root.rightMargin();
    // Turns a column's percentage into document units: a column of 30 percent in a content width
    // of 500 has room for 150.
    auto room = [&](int column) { return widths[column].rawValue() * content / 100; };
    EXPECT_GT(room(1), metrics.horizontalAdvance("Позиционирование") + 8);
    // This header has two words and may wrap between them, so a single word has to fit and not the
    // whole header.
    EXPECT_GT(room(0), metrics.horizontalAdvance("уровень") + 8);
    EXPECT_LT(room(0), 30 * content / 100) << "the room comes also from the first column";
    EXPECT_LT(room(2), 66 * content / 100);
    // The asked widths 30, 4 and 66 add up to 100, and so must the adjusted ones: what the second
    // column gains, the others lose. The tolerance only covers rounding of doubles.
    EXPECT_NEAR(widths[0].rawValue() + widths[1].rawValue() + widths[2].rawValue(), 100, 1e-9);
    EXPECT_EQ(widths[3].type(), QTextLength::VariableLength) << "a column without a width";
}

// The same body is rendered three times and only the client's answer changes between the runs.
TEST(ReportEngine, CrossTabShownWithItsTitleOrHiddenWithIt)
{
    FakeClient client = TracesAndMarkers();
    const std::string body = "<text>a</text><crosstab name=\"RelMarkerCross\" title=\"Отношения\" "
                             "corner=\"Маркеры\"/><text>b</text>";
    client.crossTabs["RelMarkerCross"] =
        Platform::ReportCrossTab{"Значение", {{"1-2", "3.5 dB"}, {"2-3", "-1 dB"}}};
    // The title comes first, then the header row of corner and value heading, then one row per
    // pair.
    EXPECT_EQ(Lines(client, body),
              (std::vector<std::string>{"a", "Отношения", "Маркеры", "Значение", "1-2", "3.5 dB",
                                        "2-3", "-1 dB", "b"}));
    // A cross-tab without rows hides its title and headings too, just as the missing cross-tab
    // below does, so no heading is left without a table.
    client.crossTabs["RelMarkerCross"] = Platform::ReportCrossTab{"Значение", {}};
    EXPECT_EQ(Lines(client, body), (std::vector<std::string>{"a", "b"}));
    client.crossTabs["RelMarkerCross"] = std::nullopt;
    EXPECT_EQ(Lines(client, body), (std::vector<std::string>{"a", "b"}));
}

// The client is asked once per band row and once for the picture outside the band, which makes
// three calls. The missing picture comes back null and gets no resource, so only two names are
// listed.
TEST(ReportEngine, PicturesAskTheClientAtTheirSizeAndBecomeResources)
{
    QtTestApp();
    FakeClient client = TracesAndMarkers();
    client.pictures["PicSeries"] = QColor(0, 128, 0);
    const auto document = RenderReport(
        Parsed("<band dataset=\"uTraces\"><picture name=\"PicSeries\" width=\"300\" "
               "height=\"200\" page-width=\"90\" page-height=\"60\"/></band>"
               "<picture name=\"Missing\" width=\"10\" height=\"10\"/>"),
        client);
    EXPECT_EQ(client.pictureCalls,
              (std::vector<std::string>{"PicSeries 300x200", "PicSeries 300x200",
                                        "Missing 10x10"}));
    ASSERT_EQ(document->pictureNames(),
              (std::vector<std::string>{"report-picture-1.png", "report-picture-2.png"}));
    // Fetched by the name from the list, as the document itself finds an image by its URL. The
    // second resource belongs to the second trace's row.
    const QImage image = document->document()
                             .resource(QTextDocument::ImageResource,
                                       QUrl(QStringLiteral("report-picture-2.png")))
                             .value<QImage>();
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(QColor(image.pixel(150, 100)), QColor(0, 128, 0));
}

// The break makes no paragraph of its own: block 1, counted from zero, is already the second text
// and carries the break in its format. The first block must stay without one.
TEST(ReportEngine, PageBreakStartsTheNextParagraphOnANewPage)
{
    QtTestApp();
    FakeClient client = TracesAndMarkers();
    const auto document =
        RenderReport(Parsed("<text>one</text><page-break/><text>two</text>"), client);
    const QTextBlock second = document->document().findBlockByNumber(1);
    EXPECT_EQ(second.text(), "two");
    EXPECT_TRUE(second.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_FALSE(document->document().firstBlock().blockFormat().pageBreakPolicy() &
                 QTextFormat::PageBreak_AlwaysBefore);
}

TEST(ReportEngine, PlaceholdersAndIniKeys)
{
    TempFolder dir;
    const std::string utf8 = dir.path() + "/utf8.ini";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. An earlier section has the same key with another value, so a lookup that ignored
    // sections would return the wrong text.
    std::ofstream(utf8) << "; comment\n[Другой]\nheader=нет\n[Отчет]\n Header = Заголовок \n"
                           "place=Цех 5\n";
    // Written in binary mode so that the bytes and the CR LF line ends reach the file unchanged.
    // The reader must cope with both this encoding and UTF-8.
    const std::string cp1251 = dir.path() + "/cp1251.ini";
    // "[Отчет]\nplace=Цех" in windows-1251.
    std::ofstream(cp1251, std::ios::binary)
        << "[\xCE\xF2\xF7\xE5\xF2]\r\nplace=\xD6\xE5\xF5\r\n";
    FakeClient client = TracesAndMarkers();
    std::string file = utf8;
    // Captures the file name by reference, so the later assignment to it switches the INI
    // placeholders to the other file without a new client.
    client.variables["inifile"] = [&](const ReportRecords&) { return file; };
    // Lower case on purpose: the files write the section with a capital Cyrillic letter, so
    // matching must ignore case beyond Latin letters.
    client.variables["section"] = [](const ReportRecords&) { return std::string("отчет"); };
    const ReportRecords records;
    // An INI key that is not found expands to nothing, so "[INI: place ]/[ini:nosuch]/" gives "Цех
    // 5//". Other unknown placeholders stay as written, brackets included, so plain text such as
    // "[dB]" survives. With doubled brackets only the inner pair is replaced.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[INI:header]", "Заголовок"},
        {"[INI: place ]/[ini:nosuch]/", "Цех 5//"},
        {"[value] [Value]", "t0m0 t0m0"},
        {"[uTraces.\"trace\"] [UTRACES.\"Trace\"]", "S11 S11"},
        {"[NOSUCH] [uTraces.\"NoField\"] [a b] [dB]", "[NOSUCH] [uTraces.\"NoField\"] [a b] [dB]"},
        {"[[VALUE]]", "[t0m0]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::ExpandPlaceholders(c.text, client, records), c.expected) << c.text;
    file = cp1251;
    EXPECT_EQ(Platform::ExpandPlaceholders("[INI:place]", client, records), "Цех");
    EXPECT_EQ(Platform::ReadIniValue(cp1251, "ОТЧЕТ", "PLACE"), "Цех");
    // A missing section gives no value, not an empty string, so a direct caller can tell it from a
    // key that is set to nothing. The placeholder makes empty text of a missing key.
    EXPECT_EQ(Platform::ReadIniValue(utf8, "Нет", "header"), std::nullopt);
    EXPECT_EQ(Platform::ReadIniValue(dir.path() + "/none.ini", "Отчет", "header"), std::nullopt);
    EXPECT_EQ(Platform::ReadIniValue("", "Отчет", "header"), std::nullopt);
}
