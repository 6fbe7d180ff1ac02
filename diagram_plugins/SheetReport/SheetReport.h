#pragma once
// The page "Report manager": no frame; a toolbar button and the diagram menu's item "&Отчет"
// open the dialog "Параметры отчета" (TQueryForm), in which the user picks a template of the
// folder ReportTemplates beside the program and three options; OK builds the report of the
// diagram (CReportManager) and shows its preview. The page keeps the report folder (the
// attribute `path` of its element) and names the settings file report.ini.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "DiagramKit/PropPageView.h"
#include "ReportForms.h"
#include "ReportManager.h"

class QAction;

namespace SheetReport {


class SHEETREPORT_API CSheetReport : public DiagramKit::CPropPageView {
public:
    // A usable template: the name it is listed under, its file and its description.
    struct TemplateProp {
        std::string name;
        std::string file;
        std::string description;
    };

    CSheetReport();
    ~CSheetReport() override;

    std::string GetHint() override;
    std::string GetName() override;
    std::string GetType() override;
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override;
    void* ToolBar(void* owner, void* parent) override;
    int Serialize(PLCore::CXmlNode element, const char* unused) override;
    int Deserialize(PLCore::CXmlNode element, const char* unused) override;

    // The query form; null before the first use of the command.
    TQueryForm* GetParentWin() const { return m_queryForm.data(); }
    // The settings file: the maker's configuration folder (made when missing) + "/report.ini";
    // empty when that folder is unknown.
    static std::string GetIniPath();
    void SetReportPath(const std::string& path) { m_reportPath = path; }
    const std::string& ReportPath() const { return m_reportPath; }

    // The report command: on its first use the builder, the template list and the form are
    // made (PrepareQueryForm); then the form is shown modally.
    void Report_Click();
    // The first use's steps without showing the form; nothing on later calls.
    void PrepareQueryForm();
    // The usable templates of a folder's "*.xml" files, in file-name order; a file without a
    // name is left out, one that cannot be read is left out and logged (file, line, reason).
    void FillTemlateList(const std::string& folder);
    void CBTemplateSelectItem();
    void ShowReportButton_Click();
    void CancelButton_Click();

    // The folder the first use lists: "ReportTemplates" beside the program unless set.
    void SetTemplateFolder(const std::string& folder) { m_templateFolder = folder; }
    const std::vector<TemplateProp>& Templates() const { return m_templates; }
    CReportManager* ReportManager() const { return m_reportManager.get(); }
    TReportDataModule& DataModule() const { return *m_dataModule; }
    // The options of the last OK.
    const ReportParams& LastParams() const { return m_params; }

private:
    QAction* NewReportAction(QObject* owner);

    std::unique_ptr<CReportManager> m_reportManager;
    std::unique_ptr<TReportDataModule> m_dataModule;
    std::string m_reportPath;
    // A child of the chart's window, which may delete it first.
    QPointer<TQueryForm> m_queryForm;
    ReportParams m_params;
    std::vector<TemplateProp> m_templates;
    std::string m_templateFolder;
};

} // namespace SheetReport
