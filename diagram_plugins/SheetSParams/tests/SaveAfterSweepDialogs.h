#pragma once
// The dialogs of the S-parameter page's save after each sweep answered as a user does: the
// trace choice (items of the two lists, 0 "(Нет)"), then the settings (folder, prefix, mode and
// in mode 1 the count). Call before the command; the answers wait for the dialogs on the UI loop.
// For the page's suites, its oracle, the live suite and the display benchmark.

#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "OrbelanComponents/OrbSpinEdit.h"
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

} // namespace SParamsTest
