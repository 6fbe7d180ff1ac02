// The three shipped templates of bin/ReportTemplates listed by the page and built over a real
// diagram with two traces, two markers, relation rows and a power table.

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include "FlowCore/CommonLib.h"
#include "ReportFixture.h"

using namespace SheetReportTest;

namespace {

// Compares whole lines, not parts of them: "1.23" is not found in a line reading "1.234", which
// the power table check relies on.
bool Holds(const std::vector<std::string>& lines, const std::string& text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The header cells of the document's tables whose laid-out text breaks inside a word, as
// "header: text of the broken line".
std::vector<std::string> HeadersBrokenInWords(QTextDocument& document)
{
    // Without a finished layout the blocks could report no lines, and the loops below would find
    // no broken header at all.
    document.documentLayout()->documentSize(); // lays the document out
    std::vector<std::string> broken;
    // Looks at the tables placed directly in the root frame; a table nested in a cell is not
    // visited.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        for (int c = 0; c < table->columns(); ++c) {
            // Takes row 0 as the header and reads just the first paragraph of each cell.
            const QTextBlock block = table->cellAt(0, c).firstCursorPosition().block();
            const QString text = block.text();
            const QTextLayout* layout = block.layout();
            // Starts at the second line, since the first one begins with the text itself and
            // cannot be a break. A block without a layout is skipped.
            for (int i = 1; layout && i < layout->lineCount(); ++i) {
                const int start = layout->lineAt(i).textStart();
                // Looks at the character before the line's start. "Мощность, дБм" broken at 10 has
                // a space at 9 and passes; broken at 4 it has a letter at 3 and is reported as
                // "Мощность, дБм: ость, дБм". A break after a hyphen counts as inside a word too.
                if (start > 0 && !text.at(start - 1).isSpace())
                    broken.push_back(text.toStdString() + ": " + text.mid(start).toStdString());
            }
        }
    }
    return broken;
}

} // namespace

TEST(ReportShippedTemplates, TableHeadersBreakOnlyBetweenWords)
{
    ReportArea a;
    a.PlaceMarker(0, 0, 13e6);
    a.page->FillTemlateList(std::string(DIAGRAM_PLUGINS_DIR) + "/../ReportTemplates");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(a.page->Templates().empty());
    for (const auto& item : a.page->Templates()) {
        auto document = a.BuildListed(item);
        ASSERT_NE(document, nullptr);
        // Comparing with an empty vector instead of calling empty() makes a failure print the
        // broken headers.
        EXPECT_EQ(HeadersBrokenInWords(document->document()), std::vector<std::string>{})
            << item.name;
    }
}

TEST(ReportShippedTemplates, ListedAndBuilt)
{
    ReportArea a;
    CMarker* m1 = a.PlaceMarker(0, 0, 13e6);
    a.PlaceMarker(1, 1, 5e6);
    a.f.Control().SetDiagramString("DEVICEINFO", "Анализатор N1");
    a.f.Control().SetDiagramString("DETINFO", "Детектор D1");
    a.f.Control().SetDiagramString("REPORTTABLE", "1.234;;5");
    // The section name equals the name of the third template, whose branch below expects the title
    // and place values as lines of their own.
    WriteFile(SheetReport::CSheetReport::GetIniPath(),
              "[Трассы по отдельности]\ntitle=Протокол испытаний\nplace=Цех 5\n");
    a.page->FillTemlateList(std::string(DIAGRAM_PLUGINS_DIR) + "/../ReportTemplates");
    std::vector<std::string> names;
    for (const auto& item : a.page->Templates()) {
        names.push_back(item.name);
        EXPECT_FALSE(item.description.empty()) << item.name;
    }
    // Fixes the names and their order. The final else below takes any other name for the third
    // template, so a newly shipped template needs its own branch as well as an entry here.
    EXPECT_EQ(names, (std::vector<std::string>{"Диаграмма", "Трассы и маркеры",
                                               "Трассы по отдельности"}));
    // Set once before the loop: Builder() creates its manager on first use and returns the same
    // one afterwards, so each BuildListed call sees these rows.
    a.Builder().SetRelationRows(std::make_unique<FakeRelations>(
        std::vector<SheetReport::RelMark>{{"1-2", "7.5 дБ"}}));
    const std::string trace0 = a.Diagram().GetTrace(0)->GetName();
    for (const auto& item : a.page->Templates()) {
        auto document = a.BuildListed(item);
        ASSERT_NE(document, nullptr);
        // Checked right after each build, because the one builder is shared by all the templates.
        EXPECT_TRUE(a.Builder().TemplateWarnings().empty()) << item.name;
        const std::vector<std::string> lines = Paragraphs(*document);
        if (item.name == "Диаграмма") {
            EXPECT_EQ(document->pictureNames().size(), 1u);
            EXPECT_TRUE(Holds(lines, "Анализатор N1"));
            EXPECT_TRUE(Holds(lines, "Детектор D1"));
        } else if (item.name == "Трассы и маркеры") {
            EXPECT_EQ(document->pictureNames().size(), 1u);
            EXPECT_TRUE(Holds(lines, trace0));
            EXPECT_TRUE(Holds(lines, m1->GetTraceValueString(0)));
            EXPECT_TRUE(Holds(lines, "Значение"));
            EXPECT_TRUE(Holds(lines, "1-2"));
            EXPECT_TRUE(Holds(lines, "7.5 дБ"));
        } else {
            EXPECT_EQ(document->pictureNames().size(), 2u) << "one picture per trace";
            EXPECT_TRUE(Holds(lines, "Протокол испытаний"));
            EXPECT_TRUE(Holds(lines, "Цех 5"));
            EXPECT_TRUE(Holds(lines, "Маркер 1: " + m1->GetFreqString() + " — " +
                                         m1->GetTraceValueString(0)))
                << "marker 1 on the first trace";
            // Marker 1 is linked to the first trace but is listed under the second as well, with
            // its value there, because PlaceMarker turns on the lines of all traces.
            EXPECT_TRUE(Holds(lines, "Маркер 1: " + m1->GetFreqString() + " — " +
                                         m1->GetTraceValueString(1)));
            EXPECT_FALSE(Holds(lines, "Маркер : —")) << "the band ends after the markers";
            // The table string "1.234;;5" has three fields, the middle one empty. The value is
            // expected cut to two decimals, and a "---" line must be present.
            EXPECT_TRUE(Holds(lines, "1.23"));
            EXPECT_TRUE(Holds(lines, "---"));
            EXPECT_TRUE(Holds(lines, "Мощность, дБм"));
        }
    }
}
