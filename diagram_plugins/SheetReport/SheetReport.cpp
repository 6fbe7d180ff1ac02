/*
 * Puts a report command on the diagram's toolbar and menu and runs the dialog behind it. Both
 * entries end in Report_Click, which makes the builder, the template list and the form once
 * through PrepareQueryForm and then shows the form modally. The combo box and m_templates share
 * one index, so a selection leads straight to a template's file, name and description. OK copies
 * the choices into m_params, closes the form and hands them to the builder; the form is kept for
 * the next use. The report folder travels with the page's XML element and falls back to the user
 * folder.
 */
#include "SheetReport.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "DiagramKit/PluginExport.h"
#include "DiagramKit/Seams.h"
#include "FlowCore/CommonLib.h"
#include "FlowCoreGui/Docking.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "PlatformReport/ReportTemplate.h"
#include "ReportForms.h"

namespace SheetReport {

CSheetReport::CSheetReport()
    : m_dataModule(std::make_unique<TReportDataModule>()),
      m_reportPath(FlowCore::GetPLDir(FlowCore::dirUser))
{
}

CSheetReport::~CSheetReport()
{
    // The builder may hold the preview's document; it goes before the form and the pictures.
    m_reportManager.reset();
    // The QPointer reads null once the chart's window has deleted its child form, and deleting
    // null does nothing, so the form is not destroyed twice.
    delete m_queryForm.data();
}

std::string CSheetReport::GetHint()
{
    return Tr("Настройка и создание отчета по текущей диаграмме");
}

std::string CSheetReport::GetName()
{
    return "Report manager";
}

std::string CSheetReport::GetType()
{
    return Tr("Диаграмма");
}

QAction* CSheetReport::NewReportAction(QObject* owner)
{
    auto* action = new QAction(m_dataModule->ImageList[0],
                               QString::fromStdString(GetTitle(false)), owner);
    action->setObjectName(QStringLiteral("ReportAction"));
    action->setToolTip(QString::fromStdString(GetHint()));
    action->setCheckable(false);
    QObject::connect(action, &QAction::triggered, [this] { Report_Click(); });
    return action;
}

void CSheetReport::PrepareMenu(DiagramKit::IMenuBuilder* menu)
{
    if (!menu)
        return;
    DiagramKit::IMenuBuilder::SMenuItem item;
    item.caption = Tr("&Отчет");
    // The item gets the address of the picture, so the list in m_dataModule must stay in place
    // while the menu reads through it.
    item.picture = &m_dataModule->ImageList[0];
    item.handler = [this](int) { Report_Click(); };
    menu->AddItemEx(item);
}

void* CSheetReport::ToolBar(void* owner, void* parent)
{
    // CreateToolbar has to fill m_ToolBar, which is dereferenced right after it. Later calls keep
    // the first toolbar and ignore `owner` and `parent`.
    if (!m_ToolBar) {
        CreateToolbar(static_cast<QWidget*>(owner), static_cast<QWidget*>(parent),
                      GetTitle(false));
        m_ToolBar->setProperty("tag", 1);
    }
    // Each call adds one button that does not latch.
    CreateTBXBitBtn("", NewReportAction(m_ToolBar.data()));
    return m_ToolBar.data();
}

int CSheetReport::Serialize(PLCore::CXmlNode element, const char*)
{
    if (element)
        PLCore::AddAttribute(element, "path", m_reportPath.c_str());
    return 0;
}

int CSheetReport::Deserialize(PLCore::CXmlNode element, const char*)
{
    m_reportPath = element ? PLCore::GetNodeStringValue(element, "@path", "") : std::string();
    // With an error code is_directory answers false instead of throwing, so a saved folder that
    // has since been deleted falls back to the user folder, as do a null element and a missing
    // attribute.
    std::error_code ec;
    if (m_reportPath.empty() || !std::filesystem::is_directory(m_reportPath, ec))
        m_reportPath = FlowCore::GetPLDir(FlowCore::dirUser);
    return 0;
}

std::string CSheetReport::GetIniPath()
{
    const std::string folder = FlowCore::GetPLDir(FlowCore::dirMaker);
    if (folder.empty())
        return {};
    std::error_code ec;
    // A failure to make the folder is ignored, so the returned path is no promise that the folder
    // or the file exists.
    std::filesystem::create_directories(folder, ec);
    return folder + "/report.ini";
}

void CSheetReport::FillTemlateList(const std::string& folder)
{
    m_templates.clear();
    std::vector<std::string> files;
    std::error_code ec;
    // A folder that cannot be opened sets `ec` in the constructor, so the loop body does not run
    // and the template list stays empty.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() == ".xml" && it->is_regular_file(ec))
            files.push_back(path.string());
    }
    // The directory iterator gives no fixed order; sorting keeps the list, and the template
    // preselected from its front, the same on each run.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const Platform::ReportLoadResult result = Platform::LoadReportTemplate(file);
        for (const std::string& warning : result.warnings)
            PLCore::LogEvent(("Report template " + warning).c_str());
        if (!result.report) {
            PLCore::LogEvent(("Report template left out: " + result.error).c_str());
            continue;
        }
        if (result.report->name.empty())
            continue;
        m_templates.push_back({result.report->name, file, result.report->description});
    }
}

void CSheetReport::PrepareQueryForm()
{
    // The builder doubles as the mark that the set-up has run. A form deleted with the chart's
    // window is therefore not made again, and a template folder set after the first use has no
    // effect.
    if (m_reportManager)
        return;
    m_reportManager = std::make_unique<CReportManager>(this);
    std::string folder = m_templateFolder;
    if (folder.empty())
        folder = FlowCore::GetPLDir(FlowCore::dirApplication) + "/ReportTemplates";
    FillTemlateList(folder);
    QWidget* owner = ChartWindow();
    m_queryForm = new TQueryForm(owner ? owner->window() : nullptr);
    TQueryForm& form = *m_queryForm;
    const bool any = !m_templates.empty();
    if (any) {
        for (const TemplateProp& item : m_templates)
            form.CBTemplate->addItem(QString::fromStdString(item.name));
    } else {
        form.CBTemplate->addItem(QTr("Файл не найден"));
        form.CBTemplate->setEnabled(false);
    }
    // Connected only after the items are in. The first item added to an empty combo box becomes
    // current by itself, so setCurrentIndex(0) changes nothing and raises no signal; the first
    // description is therefore set by hand below.
    QObject::connect(form.CBTemplate, &QComboBox::currentIndexChanged,
                     [this](int) { CBTemplateSelectItem(); });
    form.CBTemplate->setCurrentIndex(0);
    if (any)
        form.HintLabel->setText(QString::fromStdString(m_templates.front().description));
    form.BWCheckBox->setEnabled(any);
    form.DrawMarkersCheckBox->setEnabled(any);
    // Nothing to build without a template.
    form.ShowReportButton->setEnabled(any);
    QObject::connect(form.ShowReportButton, &QPushButton::clicked,
                     [this] { ShowReportButton_Click(); });
    QObject::connect(form.Cancel_Button, &QPushButton::clicked, [this] { CancelButton_Click(); });
}

void CSheetReport::Report_Click()
{
    PrepareQueryForm();
    if (m_queryForm) // gone only with the chart's window
        m_queryForm->exec();
}

void CSheetReport::CBTemplateSelectItem()
{
    if (!m_queryForm)
        return;
    const int index = m_queryForm->CBTemplate->currentIndex();
    // With no templates the combo box still holds its placeholder at index 0 while m_templates is
    // empty, so the upper bound is what prevents a read past the end.
    if (index >= 0 && index < static_cast<int>(m_templates.size()))
        m_queryForm->HintLabel->setText(
            QString::fromStdString(m_templates[static_cast<std::size_t>(index)].description));
}

void CSheetReport::ShowReportButton_Click()
{
    if (!m_queryForm)
        return;
    const int index = m_queryForm->CBTemplate->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_templates.size()))
        return;
    const TemplateProp& chosen = m_templates[static_cast<std::size_t>(index)];
    m_params.templateFile = chosen.file;
    m_params.templateName = chosen.name;
    m_params.blackAndWhite = m_queryForm->BWCheckBox->isChecked();
    m_params.drawMarkers = m_queryForm->DrawMarkersCheckBox->isChecked();
    m_params.sortMarkers = m_queryForm->SortMarkersCheckBox->isChecked();
    // The form must be closed before FillReport opens the preview, or it would stay up as a modal
    // window. exec() in Report_Click returns only after this handler, and so FillReport, has
    // finished.
    m_queryForm->accept();
    m_queryForm->hide();
    m_reportManager->FillReport(m_params);
}

void CSheetReport::CancelButton_Click()
{
    if (m_queryForm)
        m_queryForm->reject();
}

} // namespace SheetReport

DIAGRAMKIT_EXPORT_PLUGIN(DiagramKit::CPropPageBase, SheetReport::CSheetReport, "REPORT",
                         "PROPPAGE")
