// The page's forms driven through their controls (offscreen).
#include <filesystem>
#include <string>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "OrbelanComponents/OrbSpinEdit.h"
#include "SParamsFixture.h"
#include "SParamsForms.h"

namespace {

using namespace SParamsTest;
using SheetSParams::TSelectForm;

class SParamsForms : public PageFixture {};

// The expected positions are worked out from the button's real width, not from kButtonWidth, which
// is only a lower limit here.
TEST_F(SParamsForms, TraceChoiceLayoutAndButtons)
{
    TSelectForm form;
    QWidget* window = form.GetHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Сохранение данных");
    EXPECT_EQ(window->width(), 255);
    auto* ok = window->findChild<QPushButton*>("OK");
    auto* cancel = window->findChild<QPushButton*>("Cancel");
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(cancel->text(), "Отмена");
    const int width = ok->width();
    EXPECT_GE(width, TSelectForm::kButtonWidth);
    EXPECT_EQ(cancel->width(), width);
    // Three equal gaps: left of OK, between the buttons and right of Cancel. With buttons 75 wide
    // it is (255 - 150) / 3 = 35, so OK stands at 35 and Cancel at 2 * 35 + 75 = 145. The division
    // drops any remainder, which ends up in the right gap.
    const int gap = (255 - 2 * width) / 3;
    EXPECT_EQ(ok->x(), gap);
    EXPECT_EQ(cancel->x(), 2 * gap + width);
    EXPECT_EQ(ok->y(), window->height() - ok->height() - 5);
    auto* r = window->findChild<QComboBox*>("ReflectionCombo");
    auto* t = window->findChild<QComboBox*>("TransmissionCombo");
    ASSERT_TRUE(r && t);
    EXPECT_EQ(r->itemText(0), "(Нет)");
    EXPECT_EQ(r->toolTip(), "Выбор трассы ");
    // The transmission box is flush with the right edge less 5.
    EXPECT_EQ(t->parentWidget()->geometry().right() + 1, 255 - 5);
}

// First use: the first trace of each list; a remembered "(Нет)" stays; OK decides through the
// handler, the dialog staying open until it sets the result.
TEST_F(SParamsForms, TraceChoicePreselectionAndOk)
{
    TSelectForm form;
    form.AddTrace(0, "r1");
    form.AddTrace(0, "r2");
    form.AddTrace(1, "t1");
    int okClicks = 0;
    // Only the second click sets a result, so the first one shows that OK by itself does not close
    // the dialog.
    form.OnOkClick = [&] {
        if (++okClicks == 2)
            form.SetModalResult(QDialog::Accepted);
    };
    // -1 already means "(Нет)", so -2 marks a value that GetSelection has not written yet.
    int seenR = -2, seenT = -2;
    bool openAfterFirst = false;
    // The action has to be registered before Execute, which returns only once the dialog has
    // closed.
    WhenModal([&](QDialog* d) {
        d->findChild<QComboBox*>("ReflectionCombo");
        form.GetSelection(seenR, seenT);
        d->findChild<QPushButton*>("OK")->click();
        openAfterFirst = d->isVisible();
        d->findChild<QPushButton*>("OK")->click();
    });
    // Both indexes at -1 with both names "(Нет)" are the first use, for which index 0 is expected
    // in each list.
    int r = -1, t = -1;
    std::string comment = "c";
    ASSERT_TRUE(form.Execute(r, t, comment, "(Нет)", "(Нет)"));
    EXPECT_EQ(seenR, 0);
    EXPECT_EQ(seenT, 0);
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(okClicks, 2);
    EXPECT_EQ(comment, "c");

    // Reflection remembered as "r2", transmission as "(Нет)".
    WhenModal([&](QDialog* d) {
        form.GetSelection(seenR, seenT);
        d->findChild<QPushButton*>("Cancel")->click();
    });
    r = 1;
    // The transmission arguments equal those of the first run, yet -1 is now expected instead of
    // 0: the user's "(Нет)" is kept.
    t = -1;
    // Counting on from 5, the handler can't reach its test for 2, so only Cancel can end this run.
    okClicks = 5;
    EXPECT_FALSE(form.Execute(r, t, comment, "r2", "(Нет)"));
    EXPECT_EQ(seenR, 1);
    EXPECT_EQ(seenT, -1);
}

TEST_F(SParamsForms, SaveAfterSweepModeAndCount)
{
    SheetSParams::TSaveAfterSweepForm* form = page->SaveAfterSweepForm();
    ASSERT_NE(form, nullptr);
    std::string path = dir.path(), prefix = "Data";
    int mode = 1, count = 7;
    WhenModal([](QDialog* d) {
        auto* edit = d->findChild<OrbComp::TOrbSpinEdit*>("SweepCountEdit");
        EXPECT_TRUE(edit->isEnabled());
        d->findChild<QRadioButton*>("RGData0")->click();
        EXPECT_FALSE(edit->isEnabled());
        // The disabled box still takes a value from code. The 33 must not come out of Execute: in
        // mode 0 the count is 1.
        edit->SetValue(33);
        d->findChild<QPushButton*>("OkButton")->click();
    });
    ASSERT_TRUE(form->Execute(path, prefix, mode, count));
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(count, 1);

    // mode and count enter as 0 and 1 from the run before, so the 1 and 12 checked below can only
    // come from this dialog.
    WhenModal([](QDialog* d) {
        d->findChild<QRadioButton*>("RGData1")->click();
        d->findChild<OrbComp::TOrbSpinEdit*>("SweepCountEdit")->SetValue(12);
        d->findChild<QPushButton*>("OkButton")->click();
    });
    ASSERT_TRUE(form->Execute(path, prefix, mode, count));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(count, 12);

    // Cancel changes nothing.
    WhenModal([](QDialog* d) {
        // Gives Cancel a change to discard; without it the checks below would hold even if Execute
        // wrote its results back.
        d->findChild<QRadioButton*>("RGData0")->click();
        d->findChild<QPushButton*>("CancelButton")->click();
    });
    EXPECT_FALSE(form->Execute(path, prefix, mode, count));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(count, 12);
}

// OK with a missing folder: No keeps the dialog open and the folder missing; Yes creates it
// and closes; a folder that cannot be made keeps the dialog open after the box.
TEST_F(SParamsForms, SaveAfterSweepOkOnlyIntoAFolderThatExists)
{
    SheetSParams::TSaveAfterSweepForm* form = page->SaveAfterSweepForm();
    // Two levels deep, so a Yes has to create the parent folder too.
    const std::string missing = Path("new/folder");
    std::string path = missing, prefix = "Data";
    int mode = 0, count = 1;
    bool openAfterNo = false;
    // The answer is queued before the dialog runs, because the question comes up inside the OK
    // click and takes it from there.
    area.Ui.dialogs.pushAnswer(Platform::MsgResult::No);
    WhenModal([&](QDialog* d) {
        d->findChild<QPushButton*>("OkButton")->click();
        openAfterNo = d->isVisible();
        // With the dialog still open after No, Execute would not return without this click.
        d->findChild<QPushButton*>("CancelButton")->click();
    });
    EXPECT_FALSE(form->Execute(path, prefix, mode, count));
    EXPECT_TRUE(openAfterNo);
    EXPECT_FALSE(std::filesystem::exists(missing));

    area.Ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
    // No Cancel here: the OK click itself has to end Execute, after the folder has been made.
    WhenModal([](QDialog* d) { d->findChild<QPushButton*>("OkButton")->click(); });
    EXPECT_TRUE(form->Execute(path, prefix, mode, count));
    EXPECT_TRUE(std::filesystem::is_directory(missing));

    // A regular file in the place of the parent folder makes creating "file/sub" fail whatever
    // rights the test runs with.
    WriteFile(Path("file"), "x");
    path = Path("file/sub");
    // Drops the boxes recorded in the two runs above, so that BoxTexts below holds just this run's
    // question and failure message.
    area.Ui.dialogs.clear();
    area.Ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
    bool openAfterFailure = false;
    WhenModal([&](QDialog* d) {
        d->findChild<QPushButton*>("OkButton")->click();
        openAfterFailure = d->isVisible();
        d->findChild<QPushButton*>("CancelButton")->click();
    });
    EXPECT_FALSE(form->Execute(path, prefix, mode, count));
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Выбранная папка для сохранения файлов не существует. \nХотите "
                              "ли вы создать её?",
                              "Не удалось создать папку."}));
}

TEST_F(SParamsForms, FolderButtonTakesTheChosenFolder)
{
    SheetSParams::TSaveAfterSweepForm* form = page->SaveAfterSweepForm();
    form->PathEdit->setText("/start");
    // One answer for two clicks: the second click finds none left, which counts as a cancelled
    // folder dialog.
    area.Ui.dialogs.pushFolderAnswer(std::string("/chosen"));
    form->OpenDirButton->click();
    EXPECT_EQ(form->PathEdit->text(), "/chosen");
    form->OpenDirButton->click(); // cancelled: kept
    EXPECT_EQ(form->PathEdit->text(), "/chosen");
    ASSERT_EQ(area.Ui.dialogs.folderDialogs().size(), 2u);
    EXPECT_EQ(area.Ui.dialogs.folderDialogs()[0].initialDir, "/start");
    EXPECT_EQ(area.Ui.dialogs.folderDialogs()[0].caption, "Выбор пути для сохранения");
}

TEST_F(SParamsForms, ChannelQueryOnlyWithTwoChannels)
{
    struct Case {
        std::vector<SChannel> channels;
        bool shown;
        std::string result;
    };
    // What counts is the number of different channel values, not of measurements: "1", "1", "2"
    // offers two rows, while "1", "1" or two empty values bring no query and an empty result.
    const Case cases[] = {
        {{{"a", "dB", "1"}, {"b", "dB", "1"}, {"c", "dB", "2"}}, true, "2"},
        {{{"a", "dB", "1"}, {"b", "dB", "1"}}, false, ""},
        {{{"a", "dB", ""}, {"b", "dB", ""}}, false, ""},
    };
    for (const Case& c : cases) {
        // After this the pointers in area.Channel and channels are stale. Both must be set anew
        // before Channels(), which reuses area.Channel for its first entry and appends the others.
        area.Area->DestroyMeasurements();
        area.Channel = area.Area->CreateMeasurement();
        channels = {area.Channel};
        Channels(c.channels);
        SheetSParams::TFormChQuery query;
        bool shown = false;
        QStringList items;
        if (c.shown)
            WhenModal([&](QDialog* d) {
                shown = true;
                auto* list = d->findChild<QListWidget*>("ListBoxCh");
                for (int i = 0; i < list->count(); ++i)
                    items << list->item(i)->text();
                EXPECT_EQ(list->currentRow(), 0);
                // Row 0 is preselected, so choosing row 1 shows that the result "2" comes from the
                // selection and not from the default.
                list->setCurrentRow(1);
                d->findChild<QPushButton*>("ButtonOk")->click();
            });
        EXPECT_EQ(SheetSParams::QueryChannel(&query, area.Control().GetDiagram(0)), c.result);
        EXPECT_EQ(shown, c.shown);
        if (c.shown)
            EXPECT_EQ(items, (QStringList{"1", "2"}));
    }
}

TEST_F(SParamsForms, ProgressWindowCountsFiles)
{
    SheetSParams::TProgressMessageForm form;
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    // The tolerance leaves room for an opacity kept in steps of 1/255, about 0.004.
    EXPECT_NEAR(form.windowOpacity(), 200.0 / 255.0, 0.01);
    form.Start(3);
    form.Step(1);
    // Step takes the number of files written so far, not an increment: after Step(1) and Step(2)
    // the bar stands at 2, not 3.
    form.Step(2);
    EXPECT_EQ(form.ProgressBar->maximum(), 3);
    EXPECT_EQ(form.ProgressBar->value(), 2);
    EXPECT_EQ(form.LabelHint->text(), "Записано файлов S-параметров: 2");
}

} // namespace
