#pragma once
// The S-parameter page found among a control's pages, and the dialogs of its save after each
// sweep answered as a user does: the trace choice (items of the two lists, 0 "(Нет)"), then the
// settings (folder, prefix, mode and in mode 1 the count). Call before the command; the answers
// wait for the dialogs on the UI loop.
// For the page's suites, its oracle, the live suite and the display benchmark.

#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "DiagramKit/Interfaces.h"
#include "OrbelanComponents/OrbSpinEdit.h"
#include "SheetSParams.h"
#include "TestSupport/WhenModal.h"

namespace SParamsTest {

struct SSaveAnswers {
    int reflectionItem = 1;
    int transmissionItem = 1;
    std::string folder;
    std::string prefix = "Data";
    int mode = 1;
    int count = 3;
};

inline void AnswerSaveAfterSweep(const SSaveAnswers& a)
{
    qtsupport::WhenModal([a](QDialog* d) {
        d->findChild<QComboBox*>("ReflectionCombo")->setCurrentIndex(a.reflectionItem);
        d->findChild<QComboBox*>("TransmissionCombo")->setCurrentIndex(a.transmissionItem);
        qtsupport::WhenModal([a](QDialog* f) {
            f->findChild<QLineEdit*>("PathEdit")->setText(QString::fromStdString(a.folder));
            f->findChild<QLineEdit*>("BaseNameEdit")->setText(QString::fromStdString(a.prefix));
            f->findChild<QRadioButton*>(a.mode == 1 ? "RGData1" : "RGData0")->click();
            if (a.mode == 1)
                f->findChild<OrbComp::TOrbSpinEdit*>("SweepCountEdit")->SetValue(a.count);
            f->findChild<QPushButton*>("OkButton")->click();
        });
        d->findChild<QPushButton*>("OK")->click();
    });
}

// The S-parameter page among the control's pages; null without one.
inline SheetSParams::CPropPageSParameters* FindSParamsPage(DiagramKit::DiagramControlInterface* control)
{
    for (int n = 0; control && n < control->GetPropPageCount(); ++n)
        if (auto* page = dynamic_cast<SheetSParams::CPropPageSParameters*>(
                control->GetPropPage(static_cast<unsigned>(n))))
            return page;
    return nullptr;
}

} // namespace SParamsTest
