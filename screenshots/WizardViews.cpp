// Views of the calibration wizard form and its step tree.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

#include "OrbelanComponents/CustomWizard.h"
#include "Views.h"

using OrbComp::TCustomWizard;
using OrbComp::TStepView;

namespace {

QPixmap Grab(QWidget& w)
{
    w.show();
    QApplication::processEvents();
    return w.grab();
}

// The steps of a two-port calibration: groups per port, the steps before `current` done.
void FillSteps(TStepView* tree, int current)
{
    tree->AddItem("Подготовка");
    tree->AddItem("Порт 1");
    tree->AddSubItem(1, "Короткое замыкание");
    tree->AddSubItem(1, "Холостой ход");
    tree->AddSubItem(1, "Нагрузка");
    tree->AddItem("Порт 2");
    tree->AddSubItem(2, "Короткое замыкание");
    tree->AddSubItem(2, "Холостой ход");
    tree->AddSubItem(2, "Нагрузка");
    tree->AddItem("Перемычка");
    tree->AddItem("Итог");
    for (int step = 0; tree->GetStepNodeByIndex(step); ++step)
        tree->SetStepMarked(step, step < current);
    tree->SelectStep(current);
}

std::unique_ptr<TCustomWizard> MakeWizard()
{
    auto wizard = std::make_unique<TCustomWizard>();
    wizard->SetFormCaption("Калибровка анализатора цепей");
    wizard->VisibleProgress(false);
    return wizard;
}

// An information step with the step tree and the skip check box.
QPixmap WizardSteps()
{
    auto wizard = MakeWizard();
    wizard->SetTreeVisible(true);
    FillSteps(wizard->StepTree(), 3);
    wizard->SetTreeWidth(wizard->StepTree()->CalculateWidth());
    wizard->SetCaption("Порт 1: нагрузка");
    wizard->SetText("Подключите к порту 1 согласованную нагрузку из калибровочного набора и "
                    "нажмите «Далее». Кабель не должен перемещаться до конца калибровки.");
    wizard->VisibleCheckBox(true, "", "");
    wizard->SetCheckBox(false);
    wizard->AllowBack(true);
    wizard->AllowForward(true);
    return Grab(*wizard);
}

// A measuring step: the progress bar with the time left and the abort button.
QPixmap WizardProgress()
{
    auto wizard = MakeWizard();
    std::uint32_t now = 0;
    wizard->SetClock([&now] { return now; });
    wizard->SetTreeVisible(true);
    FillSteps(wizard->StepTree(), 5);
    wizard->SetTreeWidth(wizard->StepTree()->CalculateWidth());
    wizard->SetCaption("Порт 2: холостой ход");
    wizard->SetText("Идёт измерение. Не отключайте меру холостого хода от порта 2.");
    wizard->VisibleProgress(true);
    wizard->VisibleProgressAbort(true);
    wizard->SetProgress(0);
    now = 50000;
    wizard->SetProgress(0.4);   // 75 s left
    wizard->AllowBack(false);
    wizard->AllowForward(false);
    return Grab(*wizard);
}

// The error look: red caption panel, white centred title.
QPixmap WizardError()
{
    auto wizard = MakeWizard();
    wizard->SetCaption("Ошибка измерения");
    wizard->SetErrorState(true);
    wizard->SetText("Прибор не ответил на команду запуска развёртки. Проверьте соединение с "
                    "прибором и повторите шаг кнопкой «Назад» или прервите калибровку.");
    wizard->AllowBack(true);
    wizard->AllowForward(false);
    return Grab(*wizard);
}

// A drawing of the connection to be made, as a node ships it beside its steps.
QString ConnectionPicture(const QString& folder)
{
    QImage image(170, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(60, 70, 85), 1.5));
    g.setBrush(QColor(215, 220, 228));
    g.drawRoundedRect(QRectF(10, 10, 150, 70), 6, 6);
    g.setBrush(QColor(30, 50, 70));
    g.drawRect(QRectF(20, 20, 80, 45));
    g.setBrush(QColor(190, 160, 60));
    g.drawEllipse(QRectF(115, 45, 14, 14));
    g.drawEllipse(QRectF(137, 45, 14, 14));
    g.setPen(QPen(QColor(40, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
    g.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(122, 59);
    cable.cubicTo(122, 120, 60, 110, 60, 160);
    g.drawPath(cable);
    g.setPen(QPen(QColor(60, 70, 85), 1.5));
    g.setBrush(QColor(190, 160, 60));
    g.drawRect(QRectF(50, 160, 20, 26));
    g.setPen(QColor(60, 70, 85));
    g.drawText(QRectF(75, 160, 90, 26), Qt::AlignVCenter, QStringLiteral("КЗ"));
    g.end();
    const QString file = folder + QStringLiteral("/connection.png");
    image.save(file);
    return file;
}

// A picture beside the text, two choices, the last step.
QPixmap WizardPicture()
{
    QTemporaryDir folder;
    auto wizard = MakeWizard();
    wizard->SetCaption("Выбор меры");
    wizard->SetText("Подключите меру короткого замыкания к порту 1, как показано на рисунке, "
                    "и выберите вид калибровки.");
    wizard->SetPictureFile(ConnectionPicture(folder.path()).toUtf8().constData());
    wizard->VisibleCheckBox(true, "Калибровка по отражению и передаче",
                            "Калибровка только по отражению");
    wizard->SetCheckBox(false);
    wizard->LastStep(true);
    return Grab(*wizard);
}

// The step tree alone: groups, steps done and to do, the current step.
QPixmap StepTree()
{
    TStepView tree;
    tree.SetImageList(TCustomWizard().TreeImageList);
    FillSteps(&tree, 4);
    tree.AllowStepSelect(true);
    tree.resize(tree.CalculateWidth(), 230);
    return Grab(tree);
}

} // namespace

void AddWizardViews(std::vector<View>& views)
{
    views.push_back({"wizard_steps", WizardSteps});
    views.push_back({"wizard_progress", WizardProgress});
    views.push_back({"wizard_error", WizardError});
    views.push_back({"wizard_picture", WizardPicture});
    views.push_back({"step_tree", StepTree});
}
