// Saving traces as Touchstone files through the page: the save command, the trace choice in
// its dialog, the checks, the file written and read back by the project's reader.
#include <cmath>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

#include "OrbelanCommon/Matrix.h"
#include "OrbelanCommon/Touchstone.h"
#include "SParamsAutomation.h"
#include "SParamsFixture.h"

namespace {

using namespace SParamsTest;

// Stimulus in Hz shared by the traces of these tests. The value vectors passed with it hold three
// entries, one for each point, and a full file read back has three rows.
const std::vector<double> kX{1e6, 2e6, 3e6};

// What the trace dialog showed, and the answer given to it.
struct SChoice {
    int reflection = -1; // the item chosen: -1 "(Нет)"
    int transmission = -1;
    std::string comment;
    bool cancel = false;
    // Seen:
    QStringList reflections, transmissions;
    QString reflectionTitle, transmissionTitle;
    // -1 already stands for the "(Нет)" item, so the start value is -2: a test expecting -1 passes
    // only when the dialog was really read.
    int preselectedReflection = -2, preselectedTransmission = -2;
    bool shown = false;
    // True when the dialog was still visible after OK, which is how the page shows that it refused
    // the choice.
    bool stayedOpen = false;
};

// Arms the answer and returns at once; the dialog itself opens later, inside SaveButtonClick. Call
// it before the command and keep `choice` alive until then, since it is held by reference and its
// "Seen" fields are filled from the callback.
void Answer(SChoice& choice)
{
    WhenModal([&choice](QDialog* d) {
        auto* r = d->findChild<QComboBox*>("ReflectionCombo");
        auto* t = d->findChild<QComboBox*>("TransmissionCombo");
        // A failed ASSERT leaves only this callback, not the test. `shown` is set after it, so it
        // stays false when the combos are not found.
        ASSERT_TRUE(r && t);
        choice.shown = true;
        for (int i = 0; i < r->count(); ++i)
            choice.reflections << r->itemText(i);
        for (int i = 0; i < t->count(); ++i)
            choice.transmissions << t->itemText(i);
        choice.reflectionTitle = d->findChild<QGroupBox*>("ReflectionBox")->title();
        choice.transmissionTitle = d->findChild<QGroupBox*>("TransmissionBox")->title();
        // Item 0 of each list is "(Нет)", so item 0 becomes -1 and item 1 becomes trace 0. Read
        // before the answer changes the selection.
        choice.preselectedReflection = r->currentIndex() - 1;
        choice.preselectedTransmission = t->currentIndex() - 1;
        // Cancelling comes after the reading, so a cancelled dialog still tells its lists, titles
        // and preselection.
        if (choice.cancel) {
            d->findChild<QPushButton*>("Cancel")->click();
            return;
        }
        r->setCurrentIndex(choice.reflection + 1);
        t->setCurrentIndex(choice.transmission + 1);
        d->findChild<QTextEdit*>("CommentMemo")->setPlainText(QString::fromStdString(choice.comment));
        d->findChild<QPushButton*>("OK")->click();
        // click() runs the page's checks before it returns, so visibility now tells acceptance
        // from refusal. A refused dialog is then cancelled, as its modal loop would otherwise keep
        // SaveButtonClick from returning.
        choice.stayedOpen = d->isVisible();
        if (choice.stayedOpen)
            d->findChild<QPushButton*>("Cancel")->click();
    });
}

// Adds to the page fixture a maker of complex traces with predictable values and a reader of the
// written file, so a test can compute what each column must hold.
class SParamsSave : public PageFixture {
protected:
    // A complex trace of `s` ("S11" ...): re = i + j/10 + f, im = -(i + j)/10 at f = 1, 2, 3.
    DiagramKit::CTrace* Complex(unsigned channel, const char* s)
    {
        std::vector<double> re, im;
        for (int f = 1; f <= 3; ++f) {
            // The two digits of the name are the indices i and j. For "S21" at f = 1 this gives re
            // = 2 + 0.1 + 1 = 3.1 and im = -0.3. S21 and S12 share their imaginary part, so a swap
            // of the two shows only in the real one (3.1 against 2.2).
            re.push_back((s[1] - '0') + (s[2] - '0') / 10.0 + f);
            im.push_back(-((s[1] - '0') + (s[2] - '0')) / 10.0);
        }
        return Measuring(0, channel, kX, re, im);
    }
    struct SFile {
        // The tests take 0 as a successful read, so the start value is another number and cannot
        // pass for one.
        int code = 1;
        PLCore::CSimpleMatrix data, noise;
        std::string comment;
    };
    // Takes the full path with the extension. A failed read is not reported here: the caller
    // checks `code` before it looks at the matrices.
    std::unique_ptr<SFile> Read(const std::string& name)
    {
        auto file = std::make_unique<SFile>();
        file->code = PLCore::LoadTouchstone(name.c_str(), &file->data, &file->comment, nullptr,
                                            &file->noise);
        return file;
    }
};

TEST_F(SParamsSave, FourComplexTracesAreSavedWithoutTheDialog)
{
    Channels({{"S11", "Cmplx"}, {"S21", "Cmplx"}, {"S12", "Cmplx"}, {"S22", "Cmplx"}});
    for (unsigned c = 0; c < 4; ++c)
        ASSERT_TRUE(Complex(c, channels[c]->GetName().c_str()));
    SChoice choice;
    // No trace dialog is expected, yet an answer is armed: should one open, it is answered and
    // sets `shown`, and the test fails on that check.
    Answer(choice);
    // The scripted name has no extension; the page has to add ".s2p", as the read below expects.
    area.Ui.dialogs.pushFileAnswer(Path("four"));
    page->SaveButtonClick();
    EXPECT_FALSE(choice.shown);
    ASSERT_EQ(area.Ui.dialogs.fileDialogs().size(), 1u);
    EXPECT_TRUE(area.Ui.dialogs.fileDialogs()[0].save);
    // Filter entries count from 1. With S1P listed before S2P, 2 is the S2P entry.
    EXPECT_EQ(area.Ui.dialogs.fileDialogs()[0].filterIndex, 2);
    const auto file = Read(Path("four.s2p"));
    ASSERT_EQ(file->code, 0);
    // The frequency, then a real and an imaginary column for each of four parameters: 1 + 4 * 2 =
    // 9.
    ASSERT_EQ(file->data.Cols(), 9u);
    ASSERT_EQ(file->data.Rows(), 3u);
    // A two-port file puts S21 before S12. Parameter p takes columns 2p + 1 and 2p + 2, so S21 (p
    // = 1) is in columns 3 and 4, with 3.1 and -0.3 in row 0.
    const char* order[] = {"S11", "S21", "S12", "S22"};
    for (int p = 0; p < 4; ++p)
        for (unsigned f = 0; f < 3; ++f) {
            const int i = order[p][1] - '0', j = order[p][2] - '0';
            // The row f counts from 0 while the values were made with f from 1, hence the + 1.
            EXPECT_NEAR(file->data.GetValue(2 * p + 1, f), i + j / 10.0 + f + 1, 1e-9) << order[p];
            EXPECT_NEAR(file->data.GetValue(2 * p + 2, f), -(i + j) / 10.0, 1e-9) << order[p];
        }
    EXPECT_NE(file->comment.find("Frequency\tS11\tS21\tS12\tS22"), std::string::npos);
    // The folder of the saved file is kept in the diagram's settings, with a trailing slash.
    EXPECT_EQ(area.Control().GetDiagramString("WorkingDir"), dir.path() + "/");
    EXPECT_TRUE(BoxTexts().empty());
}

// One port with complex S11 and S22: the query decides; closed without a choice it is S22.
TEST_F(SParamsSave, OnePortWithS11AndS22AsksWhichToWrite)
{
    Channels({{"S11", "Cmplx"}, {"S22", "Cmplx"}});
    ASSERT_TRUE(Complex(0, "S11"));
    ASSERT_TRUE(Complex(1, "S22"));
    struct Case {
        int row; // -1: closed without a choice
        const char* header;
        double firstRe;
    };
    // The expected value tells which trace was written: S11 starts at 1 + 0.1 + 1 = 2.1, S22 at 2
    // + 0.2 + 1 = 3.2.
    for (const Case& c : {Case{0, "Frequency\tS11", 2.1}, Case{1, "Frequency\tS22", 3.2},
                          Case{-1, "Frequency\tS22", 3.2}}) {
        bool asked = false;
        WhenModal([&](QDialog* d) {
            asked = d->objectName() == "FormSQuery";
            if (c.row >= 0)
                d->findChild<QListWidget*>("ListBoxS")->setCurrentRow(c.row);
            // The query is closed by reject() in all three cases, so the selected row alone
            // carries the choice.
            d->reject();
        });
        // Each case writes under its own name, so a file left by an earlier case cannot satisfy a
        // later one.
        const std::string name = Path("one" + std::to_string(c.row));
        area.Ui.dialogs.pushFileAnswer(name, 1); // the S1P entry picked
        page->SaveButtonClick();
        EXPECT_TRUE(asked) << c.row;
        const auto file = Read(name + ".s1p");
        ASSERT_EQ(file->code, 0) << c.row;
        ASSERT_EQ(file->data.Cols(), 3u);
        EXPECT_NEAR(file->data.GetValue(1, 0), c.firstRe, 1e-9) << c.row;
        EXPECT_NE(file->comment.find(c.header), std::string::npos) << c.row << file->comment;
    }
}

// A scalar reflection trace chosen, transmission left out: S1P offered first, the dB value made
// a linear magnitude with no imaginary part.
TEST_F(SParamsSave, ScalarReflectionIsSavedAsOnePortMagnitude)
{
    Channels({{"R", "R(dB)"}});
    // As magnitudes, 10^(dB/20): -6.0206 gives 0.5, 0 gives 1 and -20 gives 0.1, the three values
    // checked below.
    ASSERT_TRUE(Measuring(0, 0, kX, {-6.0206, 0, -20}));
    SChoice choice;
    choice.reflection = 0;
    choice.comment = "kommentar";
    Answer(choice);
    area.Ui.dialogs.pushFileAnswer(Path("r"));
    page->SaveButtonClick();
    ASSERT_TRUE(choice.shown);
    EXPECT_EQ(choice.reflectionTitle, "Трасса S11");
    EXPECT_EQ(choice.transmissionTitle, "Трасса S21");
    EXPECT_EQ(choice.reflections.size(), 2);
    // Nothing was chosen before in this test, and the first trace is preselected rather than
    // "(Нет)".
    EXPECT_EQ(choice.preselectedReflection, 0);
    ASSERT_EQ(area.Ui.dialogs.fileDialogs().size(), 1u);
    EXPECT_EQ(area.Ui.dialogs.fileDialogs()[0].filterIndex, 1);
    EXPECT_EQ(area.Ui.dialogs.fileDialogs()[0].filter,
              "Файлы Touchstone S1P (*.s1p)|*.s1p|Файлы Touchstone S2P (*.s2p)|*.s2p");
    const auto file = Read(Path("r.s1p"));
    ASSERT_EQ(file->code, 0);
    EXPECT_NEAR(file->data.GetValue(1, 0), 0.5, 1e-5);
    EXPECT_NEAR(file->data.GetValue(2, 0), 0.0, 1e-12);
    EXPECT_NEAR(file->data.GetValue(1, 1), 1.0, 1e-9);
    EXPECT_NEAR(file->data.GetValue(1, 2), 0.1, 1e-9);
    EXPECT_NE(file->comment.find("kommentar"), std::string::npos);
    // The page keeps the choice by trace name, and a list left empty as the text "(Нет)"; the next
    // dialog preselects from these.
    EXPECT_EQ(page->ReflectionTrace(), area.Diagram(0).GetTrace(0)->GetName());
    EXPECT_EQ(page->TransmissionTrace(), "(Нет)");
}

// With a noise figure trace: the captions change, only S2P is offered, the noise column holds
// the trace's ratio (written as dB, read back as the ratio).
TEST_F(SParamsSave, NoiseFigureTraceGoesIntoTheNoiseBlock)
{
    Channels({{"N", "tms(P)"}, {"P", "dB(P)"}});
    // The tms(P) trace is listed on the reflection side and the dB(P) one on the transmission
    // side, so item 0 of each list below means a different channel.
    ASSERT_TRUE(Measuring(0, 0, kX, {2, 2, 4}));
    ASSERT_TRUE(Measuring(0, 1, kX, {-6.0206, -6.0206, 0}));
    SChoice choice;
    choice.reflection = 0;
    choice.transmission = 0;
    Answer(choice);
    area.Ui.dialogs.pushFileAnswer(Path("amp"));
    page->SaveButtonClick();
    ASSERT_TRUE(choice.shown);
    EXPECT_EQ(choice.reflectionTitle, "Трасса КШ");
    EXPECT_EQ(choice.transmissionTitle, "Трасса КП");
    ASSERT_EQ(area.Ui.dialogs.fileDialogs().size(), 1u);
    EXPECT_EQ(area.Ui.dialogs.fileDialogs()[0].filter, "Файлы Touchstone S2P (*.s2p)|*.s2p");
    const auto file = Read(Path("amp.s2p"));
    ASSERT_EQ(file->code, 0);
    EXPECT_NEAR(file->data.GetValue(3, 0), 0.5, 1e-5); // S21
    EXPECT_NEAR(file->data.GetValue(1, 0), 0.0, 1e-9); // S11 not written
    // Noise data comes back in a matrix of its own, with the ratio in column 1. The ratio 2 is in
    // the file as 3.0103 dB and must return as 2.
    ASSERT_EQ(file->noise.Rows(), 3u);
    EXPECT_NEAR(file->noise.GetValue(1, 0), 2.0, 1e-4);
    EXPECT_NEAR(file->noise.GetValue(1, 2), 4.0, 1e-4);
    // Written in dB: 10 log10 2.
    EXPECT_NE(ReadFile(Path("amp.s2p")).find(" 3.0102999566"), std::string::npos);

    // Without a transmission trace the noise save is refused.
    area.Ui.dialogs.clear();
    SChoice none;
    none.reflection = 0;
    Answer(none);
    page->SaveButtonClick();
    // The refusal comes before a file name is asked for.
    EXPECT_TRUE(area.Ui.dialogs.fileDialogs().empty());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Не выбрана или отсутствует трасса "
                                                    "коэффициента передачи, сохранение "
                                                    "невозможно!"}));
}

TEST_F(SParamsSave, TracesOfDifferentRangesAreRefusedAndTheDialogStaysOpen)
{
    Channels({{"R", "R(dB)"}, {"T", "T(dB)"}});
    ASSERT_TRUE(Measuring(0, 0, kX, {1, 2, 3}));
    ASSERT_TRUE(Measuring(0, 1, kX, {1, 2, 3}));
    // Both traces were fed the same points; only the end of the channel's range differs, by 0.001
    // Hz in 3 MHz, and that is enough for a refusal.
    channels[1]->SetStimulusRange(1e6, 3e6 + 1e-3, true);
    SChoice choice;
    choice.reflection = 0;
    choice.transmission = 0;
    Answer(choice);
    page->SaveButtonClick();
    EXPECT_TRUE(choice.stayedOpen);
    EXPECT_TRUE(area.Ui.dialogs.fileDialogs().empty());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Частотные диапазоны трасс отличаются, сохранение невозможно!"}));

    // Both left at "(Нет)": the choice is asked for again.
    area.Ui.dialogs.clear();
    // The defaults choose "(Нет)" in both lists.
    SChoice nothing;
    Answer(nothing);
    page->SaveButtonClick();
    EXPECT_TRUE(nothing.stayedOpen);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"Необходимо выбрать трассы для сохранения."}));
}

TEST_F(SParamsSave, ARememberedTraceThatVanishedPreselectsTheFirst)
{
    Channels({{"R", "R(dB)"}, {"T", "T(dB)"}});
    DiagramKit::CTrace* a = Measuring(0, 0, kX, {1, 2, 3});
    // A second trace on the same channel gives the reflection list two entries, so a remembered
    // choice can be told from the default first one.
    ASSERT_TRUE(Measuring(0, 0, kX, {1, 2, 3}));
    ASSERT_TRUE(Measuring(0, 1, kX, {1, 2, 3}));
    a->SetName("first");
    area.Diagram(0).GetTrace(1)->SetName("second");
    SChoice choice;
    choice.reflection = 1; // "second"
    choice.transmission = -1;
    Answer(choice);
    area.Ui.dialogs.pushFileAnswer(Path("s"));
    page->SaveButtonClick();
    ASSERT_TRUE(choice.shown);
    EXPECT_EQ(page->ReflectionTrace(), "second");
    EXPECT_EQ(page->TransmissionTrace(), "(Нет)");

    // "second" remembered: preselected; "(Нет)" for transmission stays.
    SChoice again;
    // Cancelled, since only the preselection matters here; the remembered names must still serve
    // the next dialog.
    again.cancel = true;
    Answer(again);
    page->SaveButtonClick();
    EXPECT_EQ(again.preselectedReflection, 1);
    EXPECT_EQ(again.preselectedTransmission, -1);

    // The trace itself stays in the diagram. Only its name changes, which is enough to lose it, as
    // the remembered choice is looked up by name.
    area.Diagram(0).GetTrace(1)->SetName("renamed");
    SChoice gone;
    gone.cancel = true;
    Answer(gone);
    page->SaveButtonClick();
    EXPECT_EQ(gone.preselectedReflection, 0);
}

// Complex and scalar traces together: only the scalar ones are listed, and once the choice is
// confirmed only the chosen trace is written.
TEST_F(SParamsSave, ComplexAndScalarTogetherWriteTheChosenTraceOnly)
{
    Channels({{"S11", "Cmplx"}, {"T", "T(dB)"}});
    ASSERT_TRUE(Complex(0, "S11"));
    // 0 dB is the magnitude 1, so the written S21 cannot be mistaken for the zeros of a parameter
    // left out.
    ASSERT_TRUE(Measuring(0, 1, kX, {0, 0, 0}));
    SChoice choice;
    choice.transmission = 0;
    Answer(choice);
    area.Ui.dialogs.pushFileAnswer(Path("mixed"));
    page->SaveButtonClick();
    EXPECT_EQ(choice.reflections, (QStringList{"(Нет)"}));
    EXPECT_EQ(choice.transmissions.size(), 2);
    const auto file = Read(Path("mixed.s2p"));
    ASSERT_EQ(file->code, 0);
    EXPECT_NEAR(file->data.GetValue(1, 0), 0.0, 1e-9); // complex S11 not written
    EXPECT_NEAR(file->data.GetValue(3, 0), 1.0, 1e-9);
}

TEST_F(SParamsSave, AFolderThatCannotBeWrittenGivesABoxNamingTheFile)
{
    // A complex trace alone is saved without the trace dialog, so no answer is armed here.
    Channels({{"S21", "Cmplx"}});
    ASSERT_TRUE(Complex(0, "S21"));
    const std::string name = Path("no/such/folder/x");
    area.Ui.dialogs.pushFileAnswer(name);
    page->SaveButtonClick();
    ASSERT_EQ(BoxTexts().size(), 1u);
    // The box names the file with the added extension, not the name as it was typed.
    EXPECT_NE(BoxTexts()[0].find(name + ".s2p"), std::string::npos) << BoxTexts()[0];
    EXPECT_EQ(area.Ui.dialogs.shown()[0].icon, Platform::MsgIcon::Error);

    // Through automation: a failing result with the error information.
    const Platform::Ptr<SheetSParams::ISParams_COM> object = Object();
    ASSERT_TRUE(object);
    // The automation caller gets the failure as a result code, where the command shows a box.
    EXPECT_EQ(object->SaveS2P(name, ""), Platform::DISP_E_EXCEPTION);
}

TEST_F(SParamsSave, AutomationWritesComplexTracesAndAddsTheExtensionBehindADottedFolder)
{
    Channels({{"S11", "Cmplx"}, {"S21", "Cmplx"}, {"T", "T(dB)"}});
    ASSERT_TRUE(Complex(0, "S11"));
    ASSERT_TRUE(Complex(1, "S21"));
    // A scalar trace beside the complex ones does not stop the automation save, which asks nothing
    // and writes the complex ones.
    ASSERT_TRUE(Measuring(0, 2, kX, {0, 0, 0}));
    const Platform::Ptr<SheetSParams::ISParams_COM> object = Object();
    ASSERT_TRUE(object);
    // The dot in "run.2" belongs to the folder. An extension searched for in the whole path would
    // be found there, and ".s2p" would not be added to "a".
    std::filesystem::create_directories(Path("run.2"));
    ASSERT_EQ(object->SaveS2P(Path("run.2/a"), "note"), Platform::S_OK);
    const auto file = Read(Path("run.2/a.s2p"));
    ASSERT_EQ(file->code, 0);
    EXPECT_NEAR(file->data.GetValue(1, 0), 2.1, 1e-9);
    EXPECT_NEAR(file->data.GetValue(3, 0), 3.1, 1e-9);
    // Columns 5 and 7 are the real parts of S12 and S22, which have no trace and are filled with
    // zeros.
    EXPECT_NEAR(file->data.GetValue(5, 0), 0.0, 1e-9);
    EXPECT_NEAR(file->data.GetValue(7, 0), 0.0, 1e-9);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SParamsSave, AutomationWithNothingComplexWritesNothing)
{
    const Platform::Ptr<SheetSParams::ISParams_COM> object = Object();
    ASSERT_TRUE(object);
    Channels({{"T", "T(dB)"}, {"N", "tms(P)"}});
    ASSERT_TRUE(Measuring(0, 0, kX, {0, 0, 0}));
    EXPECT_EQ(object->SaveS2P(Path("scalar"), ""), Platform::S_FALSE);
    // A noise trace beside the transmission trace changes nothing: neither is complex, so the
    // result is S_FALSE again, not an error.
    ASSERT_TRUE(Measuring(0, 1, kX, {2, 2, 2}));
    EXPECT_EQ(object->SaveS2P(Path("scalar"), ""), Platform::S_FALSE);
    // The folder must hold nothing at all, not even an empty file from a save that was given up.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(BoxTexts().empty());
}

} // namespace
