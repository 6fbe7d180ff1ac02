// The four exports of one laid-out report read back: PDF through pdftotext, HTML with its
// pictures beside it, the ODT package's parts, RTF through unrtf; and files that cannot be
// written.

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "PlatformReport/ReportEngine.h"
#include "PlatformReport/ReportExport.h"
#include "ReportFakes.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempFolder.h"

namespace {

// Runs the command through the shell and returns its standard output. The exit status is not
// looked at, and a pipe that cannot be opened gives an empty string, so a tool that fails shows up
// as text not found in the checks.
std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // A read may return less than a full buffer, so the loop goes on until nothing comes.
        // Appending by count keeps zero bytes in the output.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// The value of a "Name:   value" line of pdfinfo.
std::string InfoField(const std::string& info, const std::string& name)
{
    // The added line feed lets the first line match like the others, and the search then finds a
    // name only at the start of a line.
    const std::string lines = "\n" + info;
    const auto at = lines.find("\n" + name + ":");
    if (at == std::string::npos)
        return {};
    // The 2 skips the line feed before the name and the colon after it, then the padding blanks
    // are passed over: "Pages:    2" gives "2".
    const auto start = lines.find_first_not_of(' ', at + name.size() + 2);
    return lines.substr(start, lines.find('\n', start) - start);
}

// unrtf's HTML with its numeric character references made characters again.
std::string UnrtfText(const std::string& file)
{
    const QString html =
        QString::fromStdString(Shell("unrtf --nopict --html '" + file + "' 2>/dev/null"));
    QString text;
    for (qsizetype i = 0; i < html.size(); ++i) {
        // Only numeric references are decoded, so "&#1047;" becomes "З", while named ones such as
        // "&amp;" are copied as they are.
        if (html[i] == '&' && i + 2 < html.size() && html[i + 1] == '#') {
            const qsizetype end = html.indexOf(';', i);
            bool ok = false;
            // Reads decimal digits only. For anything else ok stays false and the text is copied
            // character by character.
            const uint code = html.mid(i + 2, end - i - 2).toUInt(&ok);
            if (end > 0 && ok) {
                // Converts from a full code point, so one above 0xFFFF becomes the surrogate pair
                // that QString needs.
                text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                // Moves to the semicolon, and the loop's own step then passes it.
                i = end;
                continue;
            }
        }
        text += html[i];
    }
    return text.toStdString();
}

// The common report of these tests: a picture on the first page, a page break, then a table with a
// swatch column. It fills the caller's client before rendering, so each test passes a fresh one.
std::unique_ptr<Platform::ReportDocument> Sample(ReportTest::FakeClient& client)
{
    QtTestApp();
    // The braces and the backslash are control characters in RTF and must reach each format as
    // plain text. 65280 is 0x00FF00, pure green.
    client.datasets["utraces"] = {{{"trace", "Трасса{1}"}, {"color", "255"}},
                                  {{"trace", "S21\\b"}, {"color", "65280"}}};
    client.pictures["PicChart"] = QColor(10, 20, 200);
    const auto parsed = Platform::ParseReportTemplate(
        "<report name=\"Пример\"><text bold=\"true\" align=\"center\">Заголовок отчета</text>"
        "<picture name=\"PicChart\" width=\"320\" height=\"200\" page-width=\"80\" "
        "page-height=\"50\"/><page-break/><table dataset=\"uTraces\">"
        "<column header=\"Имя\">[uTraces.\"Trace\"]</column>"
        "<column header=\"Цвет\" swatch=\"true\">[uTraces.\"Color\"]</column></table>"
        "<text italic=\"true\">Конец</text></report>",
        "sample.xml");
    EXPECT_TRUE(parsed.report) << parsed.error;
    return Platform::RenderReport(*parsed.report, client);
}

} // namespace

TEST(ReportExport, PdfHoldsTheTextsOnTwoPages)
{
    TempFolder dir;
    ReportTest::FakeClient client;
    const auto report = Sample(client);
    const std::string file = dir.path() + "/r.pdf";
    std::string error;
    ASSERT_TRUE(Platform::WriteReportPdf(*report, file, &error)) << error;
    // Error output is merged in, so a failed check prints the tool's own message along with the
    // text.
    const std::string text = Shell("pdftotext -layout '" + file + "' - 2>&1");
    for (const char* expected : {"Заголовок отчета", "Трасса{1}", "S21\\b", "Имя", "Конец"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
    const std::string info = Shell("pdfinfo '" + file + "' 2>&1");
    EXPECT_EQ(InfoField(info, "Pages"), "2") << info;
    EXPECT_EQ(InfoField(info, "Title"), "Пример") << info;
    // The sample names no page size, so this also checks the A4 default: 210 x 297 mm are about
    // 595 x 842 points.
    EXPECT_EQ(InfoField(info, "Page size"), "595 x 842 pts (A4)") << info;
}

// The picture folder takes the file's name without its extension plus "_files", and the link to it
// is relative, so the page and its folder can be moved together.
TEST(ReportExport, HtmlNamesItsPicturesInTheFolderBesideIt)
{
    TempFolder dir;
    ReportTest::FakeClient client;
    const auto report = Sample(client);
    const std::string file = dir.path() + "/A_B.html";
    std::string error;
    ASSERT_TRUE(Platform::WriteReportHtml(*report, file, &error)) << error;
    const std::string html = ReadFile(file);
    EXPECT_NE(html.find("src=\"A_B_files/report-picture-1.png\""), std::string::npos) << html;
    EXPECT_NE(html.find("Трасса{1}"), std::string::npos);
    EXPECT_NE(html.find("<title>Пример</title>"), std::string::npos);
    const QImage picture(QString::fromStdString(dir.path() + "/A_B_files/report-picture-1.png"));
    // The file keeps the 320x200 pixels the client drew, not a copy scaled to the 80x50 mm on the
    // page. PNG is lossless, so the colour must match exactly.
    ASSERT_EQ(picture.size(), QSize(320, 200));
    EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor(10, 20, 200));
}

TEST(ReportExport, OdtPackageHoldsContentAndPicture)
{
    TempFolder dir;
    ReportTest::FakeClient client;
    const auto report = Sample(client);
    const std::string file = dir.path() + "/r.odt";
    std::string error;
    ASSERT_TRUE(Platform::WriteReportOdt(*report, file, &error)) << error;
    // Python's zipfile opens the package independently of the writer, so a damaged archive gives
    // an error and no list of names.
    const std::string list = Shell("python3 -c \"import zipfile,sys; "
                                 "print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
                                 file + "'");
    EXPECT_NE(list.find("content.xml"), std::string::npos) << list;
    EXPECT_NE(list.find("Pictures/"), std::string::npos) << list;
    const std::string content = Shell("python3 -c \"import zipfile,sys; sys.stdout.write("
                                    "zipfile.ZipFile(sys.argv[1]).read('content.xml')"
                                    ".decode())\" '" + file + "'");
    EXPECT_NE(content.find("Трасса{1}"), std::string::npos);
    EXPECT_NE(content.find("Заголовок отчета"), std::string::npos);
}

TEST(ReportExport, RtfReadByUnrtf)
{
    TempFolder dir;
    ReportTest::FakeClient client;
    const auto report = Sample(client);
    const std::string rtf = Platform::ReportToRtf(*report);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\\pngblip"), std::string::npos);
    EXPECT_NE(rtf.find("\\clcbpat"), std::string::npos) << "the swatch cells are coloured";
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
    EXPECT_NE(rtf.find("\\page"), std::string::npos);
    EXPECT_NE(rtf.find("\\{1\\}"), std::string::npos) << "braces escaped";
    EXPECT_NE(rtf.find("S21\\\\b"), std::string::npos) << "backslash escaped";
    // The groups balance: unescaped braces open and close in pairs.
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        // A backslash and the character after it are skipped together, so escaped braces are not
        // counted. In a control word this passes over just its first letter.
        if (rtf[i] == '\\') {
            ++i;
            continue;
        }
        depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
        // Checked at each step, because "}{" would also end at zero although it closes a group
        // that was not opened.
        ASSERT_GE(depth, 0) << "at " << i;
    }
    EXPECT_EQ(depth, 0);
    const std::string file = dir.path() + "/r.rtf";
    ASSERT_TRUE(Platform::WriteReportRtf(*report, file));
    const std::string text = UnrtfText(file);
    for (const char* expected : {"Заголовок отчета", "Трасса{1}", "S21\\b", "Конец"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
}

// The reason must name the file that could not be written, for each of the four formats. The
// report is laid out once and shared, since only the writing is to fail.
TEST(ReportExport, UnwritableFileGivesFalseAndTheReason)
{
    ReportTest::FakeClient client;
    const auto report = Sample(client);
    for (auto kind : {Platform::ReportExportKind::Pdf, Platform::ReportExportKind::Html,
                      Platform::ReportExportKind::Rtf, Platform::ReportExportKind::Odt}) {
        // Under a plain file no folder can be made, not even by root.
        TempFolder dir;
        WriteFile(dir.path() + "/plain", "x");
        const std::string file = dir.path() + "/plain/r." + Platform::ReportExtension(kind);
        std::string error;
        EXPECT_FALSE(Platform::WriteReport(kind, *report, file, &error)) << file;
        EXPECT_NE(error.find("/plain/r"), std::string::npos) << error;
    }
}
