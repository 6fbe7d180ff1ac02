/*
 * Works the wizard form through its real widgets, with clicks, keys, closes and property reads,
 * and checks its texts, layout, timing, results and events. The fixture builds a new form per
 * test, gives it a clock that stands still until the test moves `now`, and lets the back, next and
 * cancel callbacks append to `events`, which a test compares after acting. Modal() covers use
 * inside ShowModal's own event loop; Show() covers ordinary showing, where keys, mouse and
 * laid-out geometry need a window on screen. Tests that need neither read the unshown form
 * directly. The frame tests settle ownership: a frame stays with its caller.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrbelanComponents/CustomWizard.h"
#include "Platform/Help.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempFolder.h"

using namespace OrbComp;

namespace {

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, because Qt cannot build a widget before the application object exists.
        QtTestApp();
        wizard = std::make_unique<TCustomWizard>();
        // The form reads the time through this callback, so a test sets the elapsed time exactly,
        // with no sleeping.
        wizard->SetClock([this] { return now; });
        wizard->SetEvents([this](QObject*) { events.push_back("back"); },
                          [this](QObject*) { events.push_back("next"); },
                          [this](QObject* sender) {
                              events.push_back("cancel");
                              // Cancel names the form itself as its sender; abort, in
                              // ButtonsRunTheEvents, names ActionAbort instead.
                              EXPECT_EQ(sender, wizard.get());
                          },
                          nullptr, nullptr);
    }
    // The form goes while `now` and `events`, which its callbacks use, still exist. Left to the
    // fixture's destructor it would outlive `events`, since members are destroyed in reverse order
    // of declaration. After a test that has already reset the form this does nothing.
    void TearDown() override { wizard.reset(); }

    std::string Progress() const { return wizard->LabelProgress->text().toStdString(); }
    // Runs `act` once the modal loop runs and returns the modal result.
    int Modal(const std::function<void()>& act)
    {
        // Queued before the loop starts and run by it, since ShowModal() does not return until the
        // form closes. `act` must therefore end by closing the form, or the test hangs.
        QTimer::singleShot(0, wizard.get(), act);
        return wizard->ShowModal();
    }
    void Show()
    {
        wizard->SetVisible(true);
        // Qt runs shortcuts only in the active window, and a test run may have no window manager
        // to activate it.
        QApplication::setActiveWindow(wizard.get());
        // Lets the pending show and layout events run, so geometry read afterwards is real.
        QApplication::processEvents();
    }

    std::unique_ptr<TCustomWizard> wizard;
    // Milliseconds, 32 bits wide and unsigned, so adding to it wraps to zero as a tick count does.
    std::uint32_t now = 1000;
    // Callback names in the order they ran; a test clears it between steps where it wants a fresh
    // count.
    std::vector<std::string> events;
};

// Ends in a space. A text with seconds only adds another before the number, so two show; one with
// minutes does not, but has two spaces before its seconds.
const std::string kLeft = "До завершения осталось ";

} // namespace

TEST_F(WizardTest, DesignedForm)
{
    EXPECT_EQ(wizard->windowTitle().toStdString(), "Мастер калибровки");
    EXPECT_EQ(wizard->size(), QSize(606, 425));
    EXPECT_EQ(wizard->ButtonForward->text().toStdString(), "&Далее >>");
    EXPECT_EQ(wizard->ButtonBack->text().toStdString(), "<< &Назад");
    EXPECT_EQ(wizard->ButtonCancel->text().toStdString(), "&Отмена");
    EXPECT_EQ(wizard->ButtonAbort->text().toStdString(), "Прервать");
    EXPECT_TRUE(wizard->ButtonForward->isDefault());
    EXPECT_FALSE(wizard->ActionStart->isEnabled());
    // isHidden() tells the panel's own state. isVisible() would be false for any child here, as
    // the form has not been shown.
    EXPECT_TRUE(wizard->PanelLeft->isHidden());
    EXPECT_TRUE(wizard->PanelCheckBox->isHidden());
    // The picture panel is closed by width, not by hiding; SetPictureFile() opens it to the
    // picture's width.
    EXPECT_EQ(wizard->PanelPicture->width(), 0);
    EXPECT_EQ(wizard->StepTree()->parentWidget(), wizard->PanelLeft);
    // Text of the untouched form. The first SetProgress(0) empties it, as TimeLeftTexts expects.
    EXPECT_EQ(Progress(), "До завершения осталось 0 сек.");
    // findChild() goes by object name, so these names must be set on the widgets; being members of
    // the form is not enough.
    for (const char* name :
         {"PanelCaption", "LabelCaption", "ImageHeader", "PanelMain", "LabelText", "PanelDock",
          "PanelProgress", "ProgressBar", "ButtonAbort", "PanelControl", "ButtonBack",
          "ButtonForward", "ButtonCancel", "CheckBox1", "RadioButton1", "RadioButton2", "StepTree"})
        EXPECT_NE(wizard->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;

    // Only the caption changes, and it must change back, since a user can return from the last
    // step.
    wizard->LastStep(true);
    EXPECT_EQ(wizard->ButtonForward->text().toStdString(), "&Готово");
    wizard->LastStep(false);
    EXPECT_EQ(wizard->ButtonForward->text().toStdString(), "&Далее >>");
    wizard->SetCaption("Калибровка порта 1");
    wizard->SetText("Подключите нагрузку <b>50 Ом</b>");
    EXPECT_EQ(wizard->LabelCaption->text().toStdString(), "Калибровка порта 1");
    EXPECT_EQ(wizard->GetText(), "Подключите нагрузку <b>50 Ом</b>");
    EXPECT_EQ(wizard->LabelText->textFormat(), Qt::PlainText);   // shown as written
    wizard->SetFormCaption("Калибровка");
    EXPECT_EQ(wizard->windowTitle().toStdString(), "Калибровка");
    wizard->SetSize(700, 500);
    EXPECT_EQ(wizard->size(), QSize(700, 500));
}

// Time left is elapsed / fraction - elapsed. For 10000 ms at 0.1 the whole run is 100 s, 90 s
// remain, and the text says 1 min 30 s. Seconds are cut, not rounded (59.5 gives 59), and minutes
// are not turned into hours: 3600 s at 0.25 leaves 10800 s, shown as 180 min.
TEST_F(WizardTest, TimeLeftTexts)
{
    struct Case {
        std::uint32_t elapsedMs;
        double fraction;
        std::string text;
    };
    const Case cases[] = {
        {4000, 0.5, kLeft + " 4 сек."},          {130000, 0.5, kLeft + "2 мин.  10 сек."},
        {120000, 0.5, kLeft + "2 мин.  1 сек."},   // whole minutes show one second
        {60000, 0.5, kLeft + "1 мин.  1 сек."},  {59500, 0.5, kLeft + " 59 сек."},
        {10000, 0.1, kLeft + "1 мин.  30 сек."}, {3600000, 0.25, kLeft + "180 мин.  1 сек."},
    };
    for (const Case& c : cases) {
        // Only 4096 ms below the wrap, so the cases longer than that pass zero and the elapsed
        // time must be taken as an unsigned 32-bit difference.
        now = 0xFFFFF000u;   // the tick count wraps within the run
        // Restarts the timing at the present tick and empties the text, so no case sees the one
        // before.
        wizard->SetProgress(0);
        EXPECT_EQ(Progress(), "");
        now += c.elapsedMs;
        wizard->SetProgress(c.fraction);
        EXPECT_EQ(Progress(), c.text) << c.elapsedMs << " " << c.fraction;
        EXPECT_EQ(wizard->ProgressBar->value(), static_cast<int>(c.fraction * 100));
    }
}

// Walks one run across each limit. A text needs more than 3 s elapsed, a whole run over 5 s, at
// least 1 s left and more than 1000 ms since the last text; otherwise the old text stays. The bar
// follows every call regardless.
TEST_F(WizardTest, TimeLeftIsShownFromThreeSecondsOnAtMostOncePerSecond)
{
    wizard->SetProgress(0);
    now += 1000;
    wizard->SetProgress(0.2);   // 4 s left, but too early
    now += 2000;
    wizard->SetProgress(0.5);   // exactly 3 s: still too early
    EXPECT_EQ(Progress(), "");
    now += 1;
    wizard->SetProgress(0.5);
    EXPECT_EQ(Progress(), kLeft + " 3 сек.");
    now += 999;
    // 4000 ms elapsed at 0.62 makes a run of about 6452 ms, so 2452 ms remain; the text would say
    // 2 if it were due.
    wizard->SetProgress(0.62);   // 2.45 s left, 999 ms after the last text
    EXPECT_EQ(Progress(), kLeft + " 3 сек.");
    now += 1;
    wizard->SetProgress(0.62);   // 1000 ms after it is not more than a second
    EXPECT_EQ(Progress(), kLeft + " 3 сек.");
    now += 1;
    wizard->SetProgress(0.62);
    EXPECT_EQ(Progress(), kLeft + " 2 сек.");
    now += 1000;
    wizard->SetProgress(0.5);   // 5 s left, but only a second after the last text
    EXPECT_EQ(Progress(), kLeft + " 2 сек.");
    now += 1;
    wizard->SetProgress(0.5);
    EXPECT_EQ(Progress(), kLeft + " 5 сек.");
    now += 1500;
    // 6503 ms elapsed at 0.9 makes about 7226 ms in all, leaving 723 ms. The text keeps its last
    // value instead of being emptied.
    wizard->SetProgress(0.9);
    EXPECT_EQ(Progress(), kLeft + " 5 сек.");   // under 1 s left: not shown
    EXPECT_EQ(wizard->ProgressBar->value(), 90);
    // Values outside 0 to 1 are clamped for the bar: 1.5 gives 100, and -1 below gives 0.
    wizard->SetProgress(1.5);
    EXPECT_EQ(wizard->ProgressBar->value(), 100);

    // Less than 1 s left, or the whole run no longer than 5 s: nothing.
    wizard->SetProgress(-1);
    EXPECT_EQ(Progress(), "");
    EXPECT_EQ(wizard->ProgressBar->value(), 0);
    now += 3500;
    wizard->SetProgress(3.5 / 4.9);   // 1.4 s left of 4.9 s
    EXPECT_EQ(Progress(), "");
    // A value that is no number restarts the timing like 0.
    wizard->SetProgress(std::nan(""));
    EXPECT_EQ(wizard->ProgressBar->value(), 0);
    now += 2000;
    // Shows that the timing did restart: 2 s elapsed is too early for a text. Counted from the
    // SetProgress(-1) above it would be 5.5 s, with 16.5 s left, and a text would appear.
    wizard->SetProgress(0.25);
    EXPECT_EQ(Progress(), "");
}

// A text for b switches from the check box to two radio buttons, with b on the first and a on the
// second. SetCheckBox() sets all three buttons whichever are visible, so the answer survives a
// change between the two looks.
TEST_F(WizardTest, ChoiceVisibility)
{
    struct Case {
        const char* a;
        const char* b;
        bool radios;
        const char* check;  // the check box's caption
        const char* first;  // RadioButton1's caption
        const char* second;   // RadioButton2's caption
    };
    // The rows share one form and run in order. Without a text a radio button keeps its earlier
    // caption, while the check box returns to its default: in the last row RadioButton2 still has
    // the caption of the row before, but CheckBox1 does not.
    const Case cases[] = {
        {"", "", false, "Пропустить шаг", "Калибровка КП", "Калибровка КО"},
        {nullptr, nullptr, false, "Пропустить шаг", "Калибровка КП", "Калибровка КО"},
        {"Повторить шаг", "", false, "Повторить шаг", "Калибровка КП", "Повторить шаг"},
        {"Нагрузка", "Короткое замыкание", true, "Нагрузка", "Короткое замыкание", "Нагрузка"},
        {"", "Только первый", true, "Пропустить шаг", "Только первый", "Нагрузка"},
    };
    for (const Case& c : cases) {
        // Names the row in failure messages; a std::string must not be built from a null pointer.
        const std::string at = std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)");
        wizard->VisibleCheckBox(true, c.a, c.b);
        EXPECT_FALSE(wizard->PanelCheckBox->isHidden()) << at;
        EXPECT_EQ(!wizard->RadioButton1->isHidden(), c.radios) << at;
        EXPECT_EQ(!wizard->RadioButton2->isHidden(), c.radios) << at;
        EXPECT_EQ(!wizard->CheckBox1->isHidden(), !c.radios) << at;
        EXPECT_EQ(wizard->CheckBox1->text().toStdString(), c.check) << at;
        EXPECT_EQ(wizard->RadioButton1->text().toStdString(), c.first) << at;
        EXPECT_EQ(wizard->RadioButton2->text().toStdString(), c.second) << at;
        // Goes both ways, so that neither value passes merely because it was there already.
        for (bool v : {true, false, true}) {
            wizard->SetCheckBox(v);
            EXPECT_EQ(wizard->GetCheckBox(), v) << at;
            EXPECT_EQ(wizard->CheckBox1->isChecked(), v);
            EXPECT_EQ(wizard->RadioButton2->isChecked(), v);
            EXPECT_EQ(wizard->RadioButton1->isChecked(), !v);
        }
    }
    // Two choices: a second (true), b first (false), also as the user picks them.
    wizard->VisibleCheckBox(true, "Нагрузка", "Короткое замыкание");
    wizard->SetCheckBox(false);
    Show();
    // A radio button takes clicks only on its indicator and caption, so the click lands near the
    // left edge; the middle of a wide button could miss both.
    QTest::mouseClick(wizard->RadioButton2, Qt::LeftButton, {},
                      QPoint(6, wizard->RadioButton2->height() / 2));
    EXPECT_TRUE(wizard->GetCheckBox());
    EXPECT_FALSE(wizard->RadioButton1->isChecked());
    // The panel must be tall enough to hold the second button whole.
    EXPECT_GT(wizard->PanelCheckBox->height(), wizard->RadioButton2->geometry().bottom());
    wizard->VisibleCheckBox(false, "x", "y");
    EXPECT_TRUE(wizard->PanelCheckBox->isHidden());
    EXPECT_EQ(wizard->RadioButton1->text().toStdString(), "Короткое замыкание");   // untouched
}

// One form is run modally again and again, so each ShowModal() must start without the result of
// the last. Comparing the whole list also proves that a cancel is reported once, not once for the
// click and again for the closing.
TEST_F(WizardTest, CloseReportsNoCancelButCancelAndTheCloseBoxDo)
{
    EXPECT_EQ(Modal([this] { wizard->Close(); }), TCustomWizard::mrOk);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(wizard->isVisible());

    EXPECT_EQ(Modal([this] { wizard->ButtonCancel->click(); }), TCustomWizard::mrCancel);
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});

    events.clear();
    // Closes the native window, as the close box does. The window handle exists only once the form
    // has been shown, so this belongs inside the loop.
    EXPECT_EQ(Modal([this] { wizard->windowHandle()->close(); }), TCustomWizard::mrCancel);
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});

    events.clear();
    EXPECT_EQ(Modal([this] { QTest::keyClick(wizard.get(), Qt::Key_Escape); }),
              TCustomWizard::mrCancel);
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});

    // Cancel not allowed: Escape does nothing; the program still closes the form.
    events.clear();
    wizard->AllowCancel(false);
    EXPECT_EQ(Modal([this] {
                  QTest::keyClick(wizard.get(), Qt::Key_Escape);
                  wizard->ButtonCancel->click();
                  EXPECT_TRUE(wizard->isVisible());
                  // With cancelling forbidden this is what ends the loop, and it gives mrOk like
                  // any other Close().
                  wizard->Close();
              }),
              TCustomWizard::mrOk);
    EXPECT_TRUE(events.empty());
}

// Without a modal loop the outcome is read from ModalResult(), and showing the form again sets it
// back to mrNone.
TEST_F(WizardTest, NonModalUseReportsTheSameWay)
{
    Show();
    EXPECT_TRUE(wizard->isVisible());
    wizard->Close();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->ModalResult(), TCustomWizard::mrOk);
    EXPECT_TRUE(events.empty());

    Show();   // shown again: a later close box is a cancel again
    EXPECT_EQ(wizard->ModalResult(), TCustomWizard::mrNone);
    wizard->windowHandle()->close();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});

    Show();
    wizard->ButtonCancel->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(wizard->ModalResult(), TCustomWizard::mrCancel);
    // The list is not cleared in this test, so the close box and the button have added one entry
    // each.
    EXPECT_EQ(events, (std::vector<std::string>{"cancel", "cancel"}));

    Show();
    wizard->SetVisible(false);   // hiding is no closing
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(WizardTest, ButtonsRunTheEvents)
{
    Show();
    wizard->ButtonForward->click();
    wizard->ButtonBack->click();
    QTest::keyClick(wizard.get(), Qt::Key_Return);   // Next is the default button
    EXPECT_EQ(events, (std::vector<std::string>{"next", "back", "next"}));
    wizard->AllowBack(false);
    wizard->AllowForward(false);
    EXPECT_FALSE(wizard->ButtonBack->isEnabled());
    EXPECT_FALSE(wizard->ButtonForward->isEnabled());
    // click() on a disabled button does nothing, so the count stays at three.
    wizard->ButtonBack->click();
    wizard->ButtonForward->click();
    EXPECT_EQ(events.size(), 3u);
    wizard->AllowForward(true);
    EXPECT_TRUE(wizard->ButtonForward->isEnabled());

    // Abort and tweak are replaced only when given.
    events.clear();
    // The null back, next and cancel callbacks do replace the old ones, unlike abort and tweak.
    wizard->SetEvents(
        nullptr, nullptr, nullptr,
        [this](QObject* s) {
            events.push_back("abort");
            EXPECT_EQ(s, wizard->ActionAbort);
        },
        [this](QObject*) { events.push_back("tweak"); });
    wizard->SetEvents(nullptr, nullptr, nullptr, nullptr, nullptr);
    wizard->ButtonForward->click();   // no event any more
    wizard->ButtonAbort->click();
    // The key code is in the low byte and the modifiers are in the high bits; ShortCuts goes
    // through the combinations.
    wizard->SetTweak(0x4000 | 'T');   // Ctrl+T
    EXPECT_EQ(wizard->ActionTweak->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    QTest::keyClick(wizard.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(events, (std::vector<std::string>{"abort", "tweak"}));
    // Without a cancel event Cancel just closes.
    wizard->ButtonCancel->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(events.size(), 2u);
}

// Splits a 16-bit shortcut into a key and flags: 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt. So 0x4000
// | 0x7B, or 0x407B, becomes Ctrl+F12. Zero and codes without a key give an empty sequence.
TEST_F(WizardTest, ShortCuts)
{
    struct Case {
        std::uint16_t shortCut;
        const char* keys;
    };
    const Case cases[] = {
        {0, ""},
        {'A', "A"},
        {0x2000 | '5', "Shift+5"},
        {0x4000 | 0x8000 | 'K', "Ctrl+Alt+K"},
        {0x70, "F1"},
        {0x4000 | 0x7B, "Ctrl+F12"},
        {0x0D, "Return"},
        {0x2E, "Del"},
        {0x0A, ""},   // no key of this code
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortCutToKeySequence(c.shortCut), QKeySequence(QString::fromLatin1(c.keys)))
            << c.shortCut;
}

// In a panel 600 wide the abort button would span 523 to 598 and the bar end 5 before it, at 518;
// without the button the bar would end at 595.
TEST_F(WizardTest, ProgressBarEndsBeforeTheAbortButton)
{
    Show();
    wizard->VisibleProgress(true);
    wizard->VisibleProgressAbort(true);
    QApplication::processEvents();
    const QRect bar = wizard->ProgressBar->geometry();
    const QRect abort = wizard->ButtonAbort->geometry();
    // QRect::right() is the last pixel inside, so + 1 gives the edge itself.
    EXPECT_EQ(bar.right() + 1, abort.left() - 5);
    EXPECT_EQ(abort.right() + 1 + 2, wizard->PanelProgress->width());
    EXPECT_EQ(abort.size(), QSize(75, 22));
    wizard->VisibleProgressAbort(false);
    // Read with no event processing in between: the call itself must move the bar.
    EXPECT_EQ(wizard->ProgressBar->geometry().right() + 1, wizard->PanelProgress->width() - 5);
    // Wider form: the bar follows the right edge.
    wizard->SetSize(800, 425);
    QApplication::processEvents();
    EXPECT_EQ(wizard->ProgressBar->geometry().right() + 1, wizard->PanelProgress->width() - 5);
    wizard->VisibleProgress(false);
    EXPECT_TRUE(wizard->PanelProgress->isHidden());
}

TEST_F(WizardTest, ErrorLook)
{
    // The system colours are read instead of written down, so the test holds under any theme.
    const QPalette base = QApplication::palette(wizard.get());
    wizard->SetErrorState(true);
    EXPECT_TRUE(wizard->ImageHeader->isHidden());
    EXPECT_EQ(wizard->PanelCaption->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(wizard->LabelCaption->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_TRUE(wizard->LabelCaption->alignment() & Qt::AlignHCenter);
    wizard->SetErrorState(false);
    EXPECT_FALSE(wizard->ImageHeader->isHidden());
    // The caption panel normally has the Base colour, that of text fields, not the palette's
    // Window colour.
    EXPECT_EQ(wizard->PanelCaption->palette().color(QPalette::Window), base.color(QPalette::Base));
    EXPECT_EQ(wizard->LabelCaption->palette().color(QPalette::WindowText),
              base.color(QPalette::Text));
    EXPECT_TRUE(wizard->LabelCaption->alignment() & Qt::AlignLeft);
}

// The panel takes the picture's width and falls back to 0 when nothing can be loaded.
TEST_F(WizardTest, PictureBesideTheText)
{
    TempFolder tmp;
    const std::string png = tmp.path() + "/load.png";
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    WriteFile(tmp.path() + "/broken.png", "not a picture");

    Show();
    wizard->SetPictureFile(png.c_str());
    QApplication::processEvents();
    EXPECT_EQ(wizard->PanelPicture->width(), 120);
    ASSERT_FALSE(wizard->Picture->pixmap().isNull());
    EXPECT_EQ(wizard->Picture->pixmap().size(), QSize(120, 90));
    // A missing file, a file that is no image, a folder and no name must all end alike.
    for (const std::string name :
         {tmp.path() + "/missing.png", tmp.path() + "/broken.png", tmp.path(), std::string()}) {
        // Loads a good picture first, so that the failed load has something to remove.
        wizard->SetPictureFile(png.c_str());
        wizard->SetPictureFile(name.c_str());
        EXPECT_EQ(wizard->PanelPicture->width(), 0) << name;
        EXPECT_TRUE(wizard->Picture->pixmap().isNull()) << name;
    }
    wizard->SetPictureFile(png.c_str());
    wizard->SetPictureFile(nullptr);
    EXPECT_EQ(wizard->PanelPicture->width(), 0);
}

// Showing a frame makes it a child of PanelMain. Qt parents delete their children, so a frame
// taken off must lose its parent and go back to its owner's care.
TEST_F(WizardTest, FramesReplaceEachOther)
{
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    wizard->SetFrame(first.get());
    EXPECT_EQ(first->parentWidget(), wizard->PanelMain);
    wizard->SetFrame(first.get());   // already shown: nothing happens
    EXPECT_EQ(first->parentWidget(), wizard->PanelMain);
    wizard->SetFrame(second.get());
    EXPECT_EQ(first->parentWidget(), nullptr);   // taken off, not destroyed
    EXPECT_EQ(second->parentWidget(), wizard->PanelMain);
    // Destroyed while shown. The form must not keep its address, as the next SetFrame() has to
    // deal with the previous frame.
    second.reset();   // its owner destroys it
    wizard->SetFrame(first.get());
    EXPECT_EQ(first->parentWidget(), wizard->PanelMain);
    wizard->SetFrame(nullptr);
    EXPECT_EQ(first->parentWidget(), nullptr);
}

TEST_F(WizardTest, TheShownFrameOutlivesTheWizard)
{
    // The frame belongs to whoever made it: closing the wizard with a frame shown must not
    // destroy it under its owner.
    auto frame = std::make_unique<QWidget>();
    // Turns null when the widget is destroyed, which the unique_ptr cannot notice.
    const QPointer<QWidget> watch(frame.get());
    wizard->SetFrame(frame.get());
    wizard.reset();
    EXPECT_FALSE(watch.isNull());
    if (watch.isNull())
        (void)frame.release();   // already gone: do not destroy it twice
    else
        EXPECT_EQ(frame->parentWidget(), nullptr);
}

// The form stays unshown, so the panel's width must come from the calls themselves and not from a
// layout pass.
TEST_F(WizardTest, StepTreePanel)
{
    EXPECT_TRUE(wizard->PanelLeft->isHidden());
    wizard->SetTreeVisible(true);
    EXPECT_FALSE(wizard->PanelLeft->isHidden());
    EXPECT_EQ(wizard->PanelLeft->width(), 129);
    TStepView* tree = wizard->StepTree();
    tree->AddItem("Порт 1");
    tree->AddSubItem(0, "Короткое замыкание");
    wizard->SetTreeWidth(tree->CalculateWidth());
    EXPECT_EQ(wizard->PanelLeft->width(), tree->CalculateWidth());
    EXPECT_FALSE(tree->GetStepNodeByIndex(0)->icon(0).isNull());   // the form's state images
    wizard->SetTreeVisible(false);
    EXPECT_TRUE(wizard->PanelLeft->isHidden());
}

TEST_F(WizardTest, F1AsksForTheHelpContext)
{
    std::vector<int> asked;
    // The handler refers to the local `asked`, so it must be removed before this test returns.
    const int handler = Platform::InstallHelpHandler([&](std::uint16_t command, int data, bool&) {
        EXPECT_EQ(command, Platform::HelpContext);
        asked.push_back(data);
        return true;
    });
    Show();
    QTest::keyClick(wizard.get(), Qt::Key_F1);   // no help context: nothing asked
    wizard->SetHelpID(2104);
    QTest::keyClick(wizard.get(), Qt::Key_F1);
    Platform::RemoveHelpHandler(handler);
    // Exactly one entry: the first F1, pressed before SetHelpID(), must not reach the handler.
    EXPECT_EQ(asked, std::vector<int>{2104});
}
