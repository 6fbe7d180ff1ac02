/*
 * Checks how a numeric type value in the Windows style becomes a message box, and how the pressed
 * button comes back as a numeric answer. Two tests show a real Qt box and press a button by its
 * caption from a timer. The last one puts a scripted backend in its place and inspects the request
 * itself. The backend is a shared setting, so it is installed before each call and cleared after
 * it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

#include "OrbelanComponents/OrbMessageBox.h"
#include "Platform/Dialogs.h"
#include "PlatformQt/QtDialogBackend.h"
#include "TestSupport/QtTestApp.h"

using Platform::MsgButtons;
using Platform::MsgIcon;
using Platform::MsgResult;

namespace {

// The box as the Qt backend shows it: its icon, the captions of its buttons (in their order
// on the screen) and the answer of the button with the caption `press`.
struct SShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    std::vector<std::string> buttons;
    bool onTop = false;
    int answer = -1;
};

// Shows the box, records what it looks like and presses one button. The call to OrbMessageBox
// blocks until the box closes, so the work is queued beforehand and runs inside the box's own
// event loop.
SShownBox ShowAndPress(unsigned type, const char* press)
{
    QtTestApp();
    Platform::QtDialogBackend backend;
    // The backend is a local object and must be unregistered before this function returns, or a
    // dangling pointer would remain.
    Platform::Dialogs::setBackend(&backend);
    SShownBox shown;
    QTimer::singleShot(0, [&shown, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown.icon = box->icon();
        shown.caption = box->windowTitle();
        shown.text = box->text();
        shown.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            shown.buttons.push_back(b->text().toStdString());
            if (b->text() == QString::fromUtf8(press))
                target = b;
        }
        // The box has to be closed in either case, otherwise the modal loop would not end. An
        // unmatched caption therefore rejects it.
        if (target)
            target->click();
        else
            box->reject();
    });
    shown.answer = OrbComp::OrbMessageBox(nullptr, "Удалить?", "Вопрос", type);
    Platform::Dialogs::setBackend(nullptr);
    // The order of buttons on the screen depends on the platform style, so the captions are sorted
    // before they are compared.
    std::sort(shown.buttons.begin(), shown.buttons.end());
    return shown;
}

TEST(OrbMessageBox, AQuestionWithYesAndNoInRussian)
{
    // 0x24 is 0x20 for the question icon plus 4 for Yes and No; the answers are 6 for Yes and 7
    // for No.
    const SShownBox yes = ShowAndPress(0x24, "Да");
    EXPECT_EQ(yes.icon, QMessageBox::Question);
    EXPECT_EQ(yes.caption.toStdString(), "Вопрос");
    EXPECT_EQ(yes.text.toStdString(), "Удалить?");
    EXPECT_EQ(yes.buttons, (std::vector<std::string>{"Да", "Нет"}));
    EXPECT_TRUE(yes.onTop);
    EXPECT_EQ(yes.answer, 6);

    const SShownBox no = ShowAndPress(0x24, "Нет");
    EXPECT_EQ(no.answer, 7);
}

TEST(OrbMessageBox, EveryButtonSetAndIcon)
{
    // The low hex digit chooses the buttons and the next one the icon: 0x32 is set 2 (abort,
    // retry, ignore) with the warning icon. 0x09 names no button set and falls back to a single
    // OK.
    const struct {
        unsigned type;
        QMessageBox::Icon icon;
        std::vector<std::string> buttons;   // sorted
        const char* press;
        int answer;
    } cases[] = {
        {0x00, QMessageBox::NoIcon, {"OK"}, "OK", 1},
        {0x11, QMessageBox::Critical, {"OK", "Отмена"}, "Отмена", 2},
        {0x32, QMessageBox::Warning, {"Повторить", "Прервать", "Пропустить"}, "Прервать", 3},
        {0x42, QMessageBox::Information, {"Повторить", "Прервать", "Пропустить"}, "Повторить", 4},
        {0x02, QMessageBox::NoIcon, {"Повторить", "Прервать", "Пропустить"}, "Пропустить", 5},
        {0x23, QMessageBox::Question, {"Да", "Нет", "Отмена"}, "Отмена", 2},
        {0x05, QMessageBox::NoIcon, {"Отмена", "Повторить"}, "Повторить", 4},
        {0x09, QMessageBox::NoIcon, {"OK"}, "OK", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const SShownBox shown = ShowAndPress(c.type, c.press);
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_EQ(shown.buttons, c.buttons);
        EXPECT_EQ(shown.answer, c.answer);
    }
}

// Through any backend: the request carries the captions, and the answer comes back as its code.
TEST(OrbMessageBox, TheRequestCarriesTheCaptions)
{
    Platform::ScriptedBackend scripted;
    Platform::Dialogs::setBackend(&scripted);
    // The answer must be queued before the call, which takes it instead of waiting for a user.
    scripted.pushAnswer(MsgResult::Yes);
    EXPECT_EQ(OrbComp::OrbMessageBox(nullptr, "t", "c", 0x24), 6);
    Platform::Dialogs::setBackend(nullptr);
    // Stops the test here if no request was recorded, since the next line reads the first one.
    ASSERT_EQ(scripted.shown().size(), 1u);
    const Platform::MessageRequest request = scripted.shown()[0];
    EXPECT_EQ(request.buttons, MsgButtons::YesNo);
    EXPECT_EQ(request.icon, MsgIcon::Question);
    EXPECT_EQ(request.owner, nullptr);
    EXPECT_TRUE(request.stayOnTop);
    // All six captions travel with the request although YesNo uses just two. The vectors are
    // compared in order, so the sequence counts as well.
    std::vector<std::pair<MsgResult, std::string>> expected = {
        {MsgResult::Cancel, "Отмена"}, {MsgResult::Retry, "Повторить"},
        {MsgResult::Abort, "Прервать"}, {MsgResult::Ignore, "Пропустить"},
        {MsgResult::Yes, "Да"},        {MsgResult::No, "Нет"},
    };
    EXPECT_EQ(request.buttonTexts, expected);
}

} // namespace
