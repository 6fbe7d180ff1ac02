/*
 * Supplies the report page's translated texts, draws its icon in code and builds the dialog with
 * the report options. Tr looks a text up in the platform's catalogue and QTr converts the result
 * for Qt, so the dialog's captions are fixed at the moment it is constructed. The constructor lays
 * out the controls and sets their first state, but connects no signals and adds no templates to
 * the list.
 */
#include "ReportForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/Translate.h"

namespace SheetReport {

std::string Tr(const char* text)
{
    return Platform::Translate("OrbDiagram", text);
}

QString QTr(const char* text)
{
    return QString::fromStdString(Tr(text));
}

TReportDataModule::TReportDataModule()
{
    QPixmap page(16, 16);
    page.fill(Qt::transparent);
    QPainter painter(&page);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(Qt::white);
    painter.drawRect(2, 0, 11, 15);
    painter.setPen(QColor(0, 0, 160));
    // Text lines at y = 3, 6, 9 and 12; the last one stops at x = 8 instead of 11, like the short
    // end of a paragraph.
    for (int y = 3; y <= 12; y += 3)
        painter.drawLine(4, y, y == 12 ? 8 : 11, y);
    // Painting ends before the icon takes its copy, so no painter is still active on the shared
    // pixmap data.
    painter.end();
    ImageList[0] = QIcon(page);
}

TQueryForm::TQueryForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQueryForm"));
    setWindowTitle(QTr("Параметры отчета"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    LTemplate = new QLabel(QTr("Шаблон:"), this);
    LTemplate->setObjectName(QStringLiteral("LTemplate"));
    layout->addWidget(LTemplate);
    CBTemplate = new QComboBox(this);
    CBTemplate->setObjectName(QStringLiteral("CBTemplate"));
    CBTemplate->setMinimumWidth(300);
    LTemplate->setBuddy(CBTemplate);
    layout->addWidget(CBTemplate);

    GBHint = new QGroupBox(QTr("Описание шаблона"), this);
    GBHint->setObjectName(QStringLiteral("GBHint"));
    auto* hintLayout = new QVBoxLayout(GBHint);
    // The starting text suits an empty template list; it stays until the dialog's user replaces it
    // with a description.
    HintLabel = new QLabel(QTr("Шаблоны не найдены!"), GBHint);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    HintLabel->setWordWrap(true);
    HintLabel->setMinimumHeight(48);
    HintLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hintLayout->addWidget(HintLabel);
    layout->addWidget(GBHint);

    GroupBox1 = new QGroupBox(QTr("Дополнительные параметры"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* options = new QVBoxLayout(GroupBox1);
    BWCheckBox = new QCheckBox(QTr("Черно-белая печать"), GroupBox1);
    BWCheckBox->setObjectName(QStringLiteral("BWCheckBox"));
    DrawMarkersCheckBox = new QCheckBox(QTr("Отображать маркеры"), GroupBox1);
    DrawMarkersCheckBox->setObjectName(QStringLiteral("DrawMarkersCheckBox"));
    // Markers are drawn unless the user unticks this; the other two options start off.
    DrawMarkersCheckBox->setChecked(true);
    SortMarkersCheckBox = new QCheckBox(QTr("Сортировать маркеры по частоте"), GroupBox1);
    SortMarkersCheckBox->setObjectName(QStringLiteral("SortMarkersCheckBox"));
    options->addWidget(BWCheckBox);
    options->addWidget(DrawMarkersCheckBox);
    options->addWidget(SortMarkersCheckBox);
    layout->addWidget(GroupBox1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ShowReportButton = new QPushButton(QTr("OK"), this);
    ShowReportButton->setObjectName(QStringLiteral("ShowReportButton"));
    // The default button, so Enter in the dialog presses it.
    ShowReportButton->setDefault(true);
    Cancel_Button = new QPushButton(QTr("Отмена"), this);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    buttons->addWidget(ShowReportButton);
    buttons->addWidget(Cancel_Button);
    layout->addLayout(buttons);
}

} // namespace SheetReport
