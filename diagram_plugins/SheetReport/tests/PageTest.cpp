// The report page on a real area: its name, menu item and toolbar, the template list, the
// dialog with and without templates, the options kept, report.ini's place, the report folder
// in the diagram's XML and after an export.

#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "FlowCore/CommonLib.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "ReportFixture.h"
#include "TestSupport/XmlLint.h"

using namespace SheetReportTest;

namespace {

// Collects the event log while it lives.
struct LogLines {
    std::vector<std::string> lines;
    // Passes this object as the context that Add casts back. The destructor unsubscribes with the
    // same function and context, so no later event reaches a LogLines that has gone out of scope.
    LogLines() { PLCore::LogEventSubscribe(&Add, this); }
    ~LogLines() { PLCore::LogEventUnsubscribe(&Add, this); }
    static int Add(const char* text, void* context, std::int16_t)
    {
        static_cast<LogLines*>(context)->lines.push_back(text);
        return 0;
    }
};

// Complete template with a name, a description and a text. Its name matters outside the file too:
// the export test writes a report.ini section called Первый to go with it.
const char* const kNamed = "<report name=\"Первый\" description=\"Описание первого\">"
                           "<text>Отчет [SECTION]</text></report>";

// The page's element as the diagram control writes it.
std::string Saved(SheetReport::CSheetReport& page)
{
    PLCore::CXmlDom document;
    PLCore::CXmlNode root = document.DocumentNode().AppendElement("proppage");
    EXPECT_EQ(page.Serialize(root, nullptr), 0);
    const XmlLintResult lint = XmlLint(document.Xml());
    EXPECT_EQ(lint.status, 0) << lint.output;
    return PLCore::GetNodeStringValue(root, "@path", "<none>");
}

} // namespace

TEST(ReportPage, NameMenuAndToolbar)
{
    ReportArea a(1);
    SheetReport::CSheetReport& page = *a.page;
    EXPECT_EQ(page.GetName(), "Report manager");
    EXPECT_EQ(page.GetHint(), "Настройка и создание отчета по текущей диаграмме");
    EXPECT_EQ(page.GetType(), "Диаграмма");
    EXPECT_EQ(DiagramPluginsTest::MenuLines(page), (std::vector<std::string>{"&Отчет 0 pic"}));
    QWidget host;
    auto* bar = static_cast<QWidget*>(page.ToolBar(&host, &host));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(page.ToolBar(&host, &host), bar) << "made once";
    EXPECT_EQ(bar->property("tag").toInt(), 1);
    const QList<QAction*> actions = bar->findChildren<QAction*>(QStringLiteral("ReportAction"));
    // The second ToolBar call returned the same bar yet added another action to it, hence two
    // actions on one widget.
    ASSERT_EQ(actions.size(), 2) << "one button per call";
    for (QAction* action : actions) {
        EXPECT_FALSE(action->isCheckable());
        EXPECT_EQ(action->toolTip().toStdString(), page.GetHint());
        EXPECT_FALSE(action->icon().isNull());
    }
}

TEST(ReportPage, TemplateListLeavesOutNamelessAndBrokenFiles)
{
    ReportArea a(1);
    const std::string folder = a.home.path() + "/list";
    WriteFile(folder + "/a.xml", kNamed);
    WriteFile(folder + "/b.xml", "<report description=\"без имени\"/>");
    WriteFile(folder + "/c.xml", "<report name=\"Сломан\">\n<text>a</report>");
    WriteFile(folder + "/d.txt", "<report name=\"Не шаблон\"/>");
    // The unknown chart element only earns a log line. The template stays in the list, unlike
    // b.xml without a name, c.xml that does not parse and d.txt with another extension.
    WriteFile(folder + "/e.xml", "<report name=\"Второй\"><chart/></report>");
    // Must subscribe before FillTemlateList, since the messages about broken templates are logged
    // while the folder is being read.
    LogLines log;
    a.page->FillTemlateList(folder);
    const auto& list = a.page->Templates();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Первый");
    EXPECT_EQ(list[0].file, folder + "/a.xml");
    EXPECT_EQ(list[0].description, "Описание первого");
    EXPECT_EQ(list[1].name, "Второй");
    // Searches for a part of a line, so whatever the log puts before or after the message does not
    // matter.
    auto logged = [&](const std::string& part) {
        return std::any_of(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    EXPECT_TRUE(logged(folder + "/c.xml:2:")) << "file and line of the broken template";
    EXPECT_TRUE(logged(folder + "/e.xml:1: unknown element <chart> skipped"));
    // The list still holds two templates here, so the empty result shows that a folder that does
    // not exist clears the earlier entries instead of keeping them.
    a.page->FillTemlateList(a.home.path() + "/nosuch");
    EXPECT_TRUE(a.page->Templates().empty());
}

TEST(ReportPage, NoTemplateGivesADisabledListAndNoOk)
{
    ReportArea a(1);
    std::filesystem::create_directories(a.home.path() + "/empty");
    a.page->SetTemplateFolder(a.home.path() + "/empty");
    a.page->PrepareQueryForm();
    SheetReport::TQueryForm* form = a.page->GetParentWin();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle().toStdString(), "Параметры отчета");
    // The single item is a placeholder text, so a count of 1 does not mean that a template was
    // found; the disabled state of the list tells the two apart.
    ASSERT_EQ(form->CBTemplate->count(), 1);
    EXPECT_EQ(form->CBTemplate->itemText(0).toStdString(), "Файл не найден");
    EXPECT_FALSE(form->CBTemplate->isEnabled());
    EXPECT_EQ(form->HintLabel->text().toStdString(), "Шаблоны не найдены!");
    EXPECT_FALSE(form->BWCheckBox->isEnabled());
    EXPECT_FALSE(form->DrawMarkersCheckBox->isEnabled());
    EXPECT_TRUE(form->SortMarkersCheckBox->isEnabled());
    EXPECT_FALSE(form->ShowReportButton->isEnabled());
    // Clicking it anyway builds nothing.
    form->ShowReportButton->click();
    // QPushButton::click does nothing on a disabled button, so the parameters keep their initial
    // empty template file.
    EXPECT_EQ(a.page->LastParams().templateFile, "");
}

TEST(ReportPage, DialogListsTemplatesAndKeepsTheOptions)
{
    ReportArea a(1);
    const std::string folder = a.home.path() + "/tpl";
    WriteFile(folder + "/a.xml", kNamed);
    WriteFile(folder + "/b.xml", "<report name=\"Второй\" description=\"Описание второго\"/>");
    a.page->SetTemplateFolder(folder);
    a.page->PrepareQueryForm();
    SheetReport::TQueryForm* form = a.page->GetParentWin();
    ASSERT_EQ(form->CBTemplate->count(), 2);
    EXPECT_TRUE(form->CBTemplate->isEnabled());
    EXPECT_EQ(form->HintLabel->text().toStdString(), "Описание первого");
    EXPECT_TRUE(form->BWCheckBox->isEnabled());
    EXPECT_FALSE(form->BWCheckBox->isChecked());
    EXPECT_TRUE(form->DrawMarkersCheckBox->isChecked());
    EXPECT_FALSE(form->SortMarkersCheckBox->isChecked());
    // Changing the index in code is enough to refresh the hint; no user action on the list is
    // needed.
    form->CBTemplate->setCurrentIndex(1);
    EXPECT_EQ(form->HintLabel->text().toStdString(), "Описание второго");
    form->BWCheckBox->setChecked(true);
    form->DrawMarkersCheckBox->setChecked(false);
    form->SortMarkersCheckBox->setChecked(true);
    int previews = 0;
    // Counts each preview and queues its closing for the next event loop turn. With the preview as
    // the timer's context, the call is dropped if the dialog is destroyed first.
    a.page->ReportManager()->OnPreviewShow = [&](Platform::ReportPreview& preview) {
        ++previews;
        QTimer::singleShot(0, &preview, &QDialog::reject);
    };
    // The command shows the form; OK takes the options and shows the preview.
    QTimer::singleShot(0, form->ShowReportButton, &QPushButton::click);
    // The click has to be queued before this call, because Report_Click returns only after the
    // form is closed: the checks right below already find the preview counted and the form hidden.
    a.page->Report_Click();
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(form->isVisible());
    const SheetReport::ReportParams& params = a.page->LastParams();
    EXPECT_EQ(params.templateName, "Второй");
    EXPECT_EQ(params.templateFile, folder + "/b.xml");
    EXPECT_TRUE(params.blackAndWhite);
    EXPECT_FALSE(params.drawMarkers);
    EXPECT_TRUE(params.sortMarkers);
    // Templates added later appear only in a new page; the options stay as they were.
    WriteFile(folder + "/c.xml", "<report name=\"Третий\"/>");
    QTimer::singleShot(0, form->Cancel_Button, &QPushButton::click);
    a.page->Report_Click();
    EXPECT_EQ(previews, 1) << "Cancel builds nothing";
    // Three template files are in the folder by now, but the second Report_Click reuses the filled
    // form, so the count stays 2 and the selected index still points to b.xml.
    EXPECT_EQ(form->CBTemplate->count(), 2);
    EXPECT_EQ(form->CBTemplate->currentIndex(), 1);
    EXPECT_TRUE(form->BWCheckBox->isChecked());
    EXPECT_FALSE(form->DrawMarkersCheckBox->isChecked());
    EXPECT_TRUE(form->SortMarkersCheckBox->isChecked());
}

TEST(ReportPage, SettingsFileInTheMakersConfigurationFolder)
{
    ReportArea a(1);
    const std::string folder = a.home.path() + "/config/Orbelan";
    // Has to come before GetIniPath, because that call creates the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(SheetReport::CSheetReport::GetIniPath(), folder + "/report.ini");
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "made when missing";
}

TEST(ReportPage, ReportFolderFromTheDiagramsXml)
{
    ReportArea a(1);
    const std::string documents = a.home.path() + "/docs/orbelan plotara";
    EXPECT_EQ(FlowCore::GetPLDir(FlowCore::dirUser), documents);
    const std::string existing = a.home.path() + "/reports";
    std::filesystem::create_directories(existing);
    // The optional path separates an absent attribute (nullopt) from one that is present but
    // empty. Both fall back to the documents folder, as does a path to a folder that does not
    // exist.
    const struct {
        const char* name;
        std::optional<std::string> path; // none: no attribute
        std::string expected;
    } cases[] = {
        {"missing", std::nullopt, documents},
        {"empty", std::string(), documents},
        {"stale", a.home.path() + "/gone", documents},
        {"existing", existing, existing},
    };
    // One page goes through all the cases, so each Deserialize must replace what the previous one
    // left. The existing folder comes last, leaving a path other than the default for the check
    // after the loop.
    for (const auto& c : cases) {
        PLCore::CXmlDom document;
        PLCore::CXmlNode element = document.DocumentNode().AppendElement("proppage");
        if (c.path)
            PLCore::AddAttribute(element, "path", c.path->c_str());
        EXPECT_EQ(a.page->Deserialize(element, nullptr), 0);
        EXPECT_EQ(a.page->ReportPath(), c.expected) << c.name;
        // The resolved folder is saved, not the text that was read: the stale case loads home/gone
        // and writes back the documents folder.
        EXPECT_EQ(Saved(*a.page), c.expected) << c.name << ": saved always";
    }
    // A null node, coming after the case that set the reports folder, must bring the path back to
    // the default instead of leaving it alone.
    a.page->Deserialize(PLCore::CXmlNode(), nullptr);
    EXPECT_EQ(a.page->ReportPath(), documents);
    EXPECT_FALSE(std::filesystem::exists(documents)) << "the default folder is not made";
}

TEST(ReportPage, ExportToAnotherFolderBecomesTheReportFolder)
{
    ReportArea a(1);
    const std::string folder = a.home.path() + "/tpl";
    WriteFile(folder + "/a.xml", kNamed);
    // The section is named after the template, and its header supplies the suggested file name.
    // The slash cannot stay in a file name, so "Итог/1" is expected as "Итог_1" in both dialogs.
    WriteFile(SheetReport::CSheetReport::GetIniPath(), "[Первый]\nheader=Итог/1\n");
    a.page->SetTemplateFolder(folder);
    a.page->PrepareQueryForm();
    // Taken before the report runs, because the export changes ReportPath and the dialogs are
    // compared with the old folder.
    const std::string before = a.page->ReportPath();
    const std::string other = a.home.path() + "/other";
    std::filesystem::create_directories(other);
    // The answers are used up in the order they are pushed, so they must follow the order of the
    // triggers below: the PDF first, then the HTML.
    a.f.Ui.dialogs.pushFileAnswer(other + "/report.pdf");
    a.f.Ui.dialogs.pushFileAnswer(std::nullopt); // the HTML export cancelled
    a.page->ReportManager()->OnPreviewShow = [&](Platform::ReportPreview& preview) {
        // Runs both exports and the closing in one queued call, so that the preview is still open
        // while its actions are triggered.
        QTimer::singleShot(0, &preview, [&preview] {
            preview.exportAction(Platform::ReportExportKind::Pdf)->trigger();
            preview.exportAction(Platform::ReportExportKind::Html)->trigger();
            preview.reject();
        });
    };
    QTimer::singleShot(0, a.page->GetParentWin()->ShowReportButton, &QPushButton::click);
    a.page->Report_Click();
    const auto dialogs = a.f.Ui.dialogs.fileDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].initialDir, before + "/Итог_1.pdf");
    // The HTML dialog opens after the PDF went to the other folder, yet it still starts in the old
    // one: an open preview keeps its initial folder.
    EXPECT_EQ(dialogs[1].initialDir, before + "/Итог_1.html");
    EXPECT_TRUE(std::filesystem::exists(other + "/report.pdf"));
    // The cancelled HTML export that followed does not undo the folder taken from the PDF.
    EXPECT_EQ(a.page->ReportPath(), other);
    EXPECT_EQ(Saved(*a.page), other);
}
