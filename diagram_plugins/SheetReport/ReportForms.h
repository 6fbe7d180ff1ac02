#pragma once
// The report page's dialog "Параметры отчета" and its picture. Controls carry the names the
// page's handlers know as objectName; every text passes through the "OrbDiagram" catalogue when
// the form is made. UI thread only.

#include <string>

#include <QDialog>
#include <QIcon>

#include "ReportManager.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace SheetReport {

// The page's texts, translated in the "OrbDiagram" domain.
SHEETREPORT_API std::string Tr(const char* text);
SHEETREPORT_API QString QTr(const char* text);

// The page's pictures: image 0 is the report icon (drawn here: a page with lines of text).
class SHEETREPORT_API TReportDataModule {
public:
    TReportDataModule();
    QIcon ImageList[1];
};

// The dialog: the template list with its description, three options, OK and Cancel. OK and
// Cancel only report through their handlers (set by the page), which close the form.
class SHEETREPORT_API TQueryForm : public QDialog {
public:
    explicit TQueryForm(QWidget* parent = nullptr);

    QLabel* LTemplate;
    QComboBox* CBTemplate;
    QGroupBox* GBHint;
    QLabel* HintLabel;
    QGroupBox* GroupBox1;
    QCheckBox* BWCheckBox;
    QCheckBox* DrawMarkersCheckBox;
    QCheckBox* SortMarkersCheckBox;
    QPushButton* ShowReportButton;
    QPushButton* Cancel_Button;
};

} // namespace SheetReport
