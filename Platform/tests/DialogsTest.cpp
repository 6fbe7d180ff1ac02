/*
 * Exercises the static Dialogs calls along two paths: with a dispatcher and backend installed,
 * where requests reach the UI thread and are answered from a script, and with neither, where a
 * fixed answer is returned and logged. In the fixture tests the test thread plays the UI thread,
 * so a worker's box is shown only when that thread pumps. Backend, dispatcher and log sink are
 * process-wide, so what a test installs has to be removed before it ends. Style flags and file
 * filters are decoded by plain functions that need none of this.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dialogs.h"
#include "Platform/ThreadContext.h"
#include "Platform/UiDispatcher.h"

using namespace std::chrono_literals;
using namespace Platform;

namespace {

struct DialogsFixture : ::testing::Test {
    HeadlessDispatcher ui;
    ScriptedBackend script;
    void SetUp() override
    {
        UiDispatcher::install(&ui);
        Dialogs::setBackend(&script);
    }
    // Both pointers refer to members of the fixture, so they are cleared before those members are
    // destroyed. The plain TEST cases also rely on this: they expect to run with nothing
    // installed.
    void TearDown() override
    {
        Dialogs::setBackend(nullptr);
        UiDispatcher::install(nullptr);
    }
};

// The default buttons are Yes and No, whose unattended answer is No, so a Yes seen by a test can
// only have come from the script.
MessageRequest Box(const char* text, MsgButtons b = MsgButtons::YesNo)
{
    MessageRequest r;
    r.caption = "Ошибка";
    r.text = text;
    r.buttons = b;
    return r;
}

} // namespace

TEST_F(DialogsFixture, WorkerBoxIsShownOnUiThreadWithScriptedAnswer)
{
    script.pushAnswer(MsgResult::Yes);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = static_cast<int>(Dialogs::showMessage(Box("q"))); });
    // The worker stays blocked until its box is answered, so this thread must pump before it
    // joins; joining first would hang. The condition treats -1 as "no answer yet" and relies on
    // MsgResult values not being negative.
    ASSERT_TRUE(PumpUntil([&] { return answer >= 0; }, 5s));
    worker.join();
    EXPECT_EQ(answer.load(), static_cast<int>(MsgResult::Yes));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "q");
}

TEST_F(DialogsFixture, BlockingBoxGivesUpWhenItsThreadIsAskedToStop)
{
    std::atomic<bool> stop{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        // Ties the flag to the worker's thread while the call blocks. Raising it ends the wait
        // with None, not with the unattended No, so a stopped caller can be told from a declined
        // box.
        ScopedStopFlag flag(&stop);
        answer = static_cast<int>(Dialogs::showMessage(Box("never answered")));
    });
    std::this_thread::sleep_for(50ms);   // the UI thread does not pump: nobody answers
    EXPECT_EQ(answer.load(), -1);
    stop = true;
    // Joins without pumping, which shows that the stop flag alone released the worker.
    worker.join();
    EXPECT_EQ(answer.load(), static_cast<int>(MsgResult::None));
    // The abandoned box is not shown afterwards.
    ui.pump();
    EXPECT_TRUE(script.shown().empty());
}

TEST_F(DialogsFixture, AWorkersBoxDroppedByTheClosingUiThreadIsAnsweredUnattended)
{
    std::vector<std::string> lines;
    std::mutex linesMutex;
    Dialogs::setLogSink([&](const std::string& l) {
        // The sink can be called on a thread other than the test's, so additions to the list are
        // serialised.
        std::lock_guard lock(linesMutex);
        lines.push_back(l);
    });
    std::atomic<bool> stop{false};
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        ScopedStopFlag flag(&stop);   // only so that the test can end a worker left waiting
        answer = static_cast<int>(Dialogs::showMessage(Box("dropped", MsgButtons::OkCancel)));
    });
    // The UI thread does not pump: it closes while the box waits in its queue.
    for (int i = 0; i < 5000 && ui.pending() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    // The loop above allows about 5 seconds for the box to reach the queue. Shutting down before
    // that would test the refusal of a new request instead of the dropping of a queued one.
    ASSERT_EQ(ui.pending(), 1u);
    ui.shutdown();   // the queued box is dropped without being shown
    // The outcome is stored and checked only later, so that a worker still waiting can first be
    // freed by the stop flag and joined.
    const bool returned = PumpUntil([&] { return answer >= 0; }, 5s);
    stop = true;
    worker.join();
    // The sink captures locals by reference and must go before they do. From here the lines are
    // read without the lock, as the worker has ended.
    Dialogs::setLogSink(nullptr);
    EXPECT_TRUE(returned) << "the worker still waited for a box nobody will show";
    // Shutdown gives the answer of an unattended box, here Cancel for OK/Cancel, and one log line;
    // a stop request would have given None.
    EXPECT_EQ(answer.load(), static_cast<int>(MsgResult::Cancel));
    EXPECT_TRUE(script.shown().empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[Ошибка] dropped -> Cancel");
}

TEST_F(DialogsFixture, AsyncBoxesAreShownInCallOrder)
{
    std::thread worker([&] {
        for (const char* t : {"1", "2", "3"})
            Dialogs::showMessageAsync(Box(t, MsgButtons::Ok));
    });
    worker.join();
    // All three calls have returned although nothing was pumped: an async box is only queued, and
    // its caller does not wait for it.
    EXPECT_TRUE(script.shown().empty());
    ui.pump();
    const auto shown = script.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "1");
    EXPECT_EQ(shown[1].text, "2");
    EXPECT_EQ(shown[2].text, "3");
}

TEST(Dialogs, UnattendedAnswersAndLogsEveryBox)
{
    std::vector<std::string> lines;
    Dialogs::setLogSink([&](const std::string& l) { lines.push_back(l); });
    struct Case { MsgButtons b; MsgResult r; };
    // With nobody to ask, the declining button is chosen: No for Yes/No, Cancel where there is
    // one, and Ok only where it is the sole button.
    for (const Case c : {Case{MsgButtons::Ok, MsgResult::Ok}, Case{MsgButtons::YesNo, MsgResult::No},
                         Case{MsgButtons::RetryCancel, MsgResult::Cancel},
                         Case{MsgButtons::OkCancel, MsgResult::Cancel}}) {
        EXPECT_EQ(Dialogs::showMessage(Box("x", c.b)), c.r);
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "[Ошибка] x -> No");
    Dialogs::setLogSink(nullptr);
}

TEST_F(DialogsFixture, AsyncBoxTellsWhetherItWasQueued)
{
    std::vector<std::string> lines;
    Dialogs::setLogSink([&](const std::string& l) { lines.push_back(l); });
    EXPECT_TRUE(Dialogs::showMessageAsync(Box("queued", MsgButtons::Ok)));
    ui.shutdown();
    EXPECT_FALSE(Dialogs::showMessageAsync(Box("refused", MsgButtons::Ok)));
    Dialogs::setLogSink(nullptr);
    // Only the refused box leaves a line. The queued one had already returned true and is not
    // logged when shutdown drops it, while the refused one falls back to the unattended answer.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[Ошибка] refused -> OK");
}

TEST(Dialogs, RequestFromWindowsStyleFlags)
{
    struct Case { unsigned style; MsgButtons buttons; MsgIcon icon; bool systemModal; };
    // The low hex digit selects the buttons, the next one the icon, and 0x1000 sets systemModal.
    // For example 0x04 | 0x10 | 0x1000 is 0x1014: 4 gives YesNo, 0x10 gives Error, and the high
    // bit gives true. The last row has a button value outside 0 to 5 and falls back to Ok.
    const Case cases[] = {
        {0x00, MsgButtons::Ok, MsgIcon::None, false},
        {0x01 | 0x30, MsgButtons::OkCancel, MsgIcon::Warning, false},
        {0x02 | 0x10, MsgButtons::AbortRetryIgnore, MsgIcon::Error, false},
        {0x03 | 0x20, MsgButtons::YesNoCancel, MsgIcon::Question, false},
        {0x04 | 0x10 | 0x1000, MsgButtons::YesNo, MsgIcon::Error, true},
        {0x05 | 0x40, MsgButtons::RetryCancel, MsgIcon::Information, false},
        {0x06, MsgButtons::Ok, MsgIcon::None, false},
    };
    for (const Case& c : cases) {
        const MessageRequest r = MessageRequestFromStyle("Заголовок", "Текст", c.style);
        EXPECT_EQ(r.caption, "Заголовок");
        EXPECT_EQ(r.text, "Текст");
        // On failure the style is printed in decimal, so 0x1014 appears as 4116.
        EXPECT_EQ(r.buttons, c.buttons) << c.style;
        EXPECT_EQ(r.icon, c.icon) << c.style;
        EXPECT_EQ(r.systemModal, c.systemModal) << c.style;
    }
}

TEST_F(DialogsFixture, FileDialogFromWorkerIsAnsweredFromTheScript)
{
    script.pushFileAnswer(std::string("/tmp/a.s2p"));
    // An empty answer scripts a cancelled dialog. Answers are used up in the order they were
    // pushed.
    script.pushFileAnswer(std::nullopt);
    FileDialogRequest request;
    request.save = true;
    request.caption = "Сохранить";
    request.filter = "Touchstone|*.s2p";
    request.defaultExt = "s2p";
    // Plain variables are enough here: the worker writes them before it sets the atomic done, and
    // they are read after the join.
    std::optional<std::string> first, second;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        first = Dialogs::chooseFile(request);
        second = Dialogs::chooseFile(request);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 5s));
    worker.join();
    EXPECT_EQ(first, std::optional<std::string>("/tmp/a.s2p"));
    EXPECT_EQ(second, std::nullopt);
    // The cancelled dialog is recorded too, hence two requests.
    ASSERT_EQ(script.fileDialogs().size(), 2u);
    EXPECT_TRUE(script.fileDialogs()[0].save);
    EXPECT_EQ(script.fileDialogs()[0].defaultExt, "s2p");
    EXPECT_EQ(script.fileDialogs()[0].filter, "Touchstone|*.s2p");
}

TEST(DialogsUnattended, FileDialogIsCancelledAndLogged)
{
    std::vector<std::string> lines;
    Dialogs::setLogSink([&](const std::string& line) { lines.push_back(line); });
    FileDialogRequest request;
    request.caption = "Открыть";
    EXPECT_EQ(Dialogs::chooseFile(request), std::nullopt);
    request.save = true;
    EXPECT_EQ(Dialogs::chooseFile(request), std::nullopt);
    Dialogs::setLogSink(nullptr);
    // The words "open" and "save" follow request.save, which is false unless set.
    EXPECT_EQ(lines, (std::vector<std::string>{"[Открыть] open file dialog -> cancelled",
                                               "[Открыть] save file dialog -> cancelled"}));
}

TEST_F(DialogsFixture, FileDialogReportsTheFilterEntryChosen)
{
    FileDialogRequest request;
    request.save = true;
    request.filter = "S1P|*.s1p|S2P|*.s2p";
    // Filter entries count from 1, so 2 preselects S2P and an answer of 1 means S1P.
    request.filterIndex = 2;
    int chosen = -1;
    request.chosenFilterIndex = &chosen;
    script.pushFileAnswer(std::string("/tmp/a"));    // keeps the preselected entry
    script.pushFileAnswer(std::string("/tmp/b"), 1); // the user picked the first
    script.pushFileAnswer(std::nullopt, 1);          // cancelled: nothing reported
    EXPECT_EQ(Dialogs::chooseFile(request), std::optional<std::string>("/tmp/a"));
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(Dialogs::chooseFile(request), std::optional<std::string>("/tmp/b"));
    EXPECT_EQ(chosen, 1);
    // Reset to a value that is no entry number: if it is still -1 afterwards, cancelling wrote
    // nothing, even though the script supplied 1.
    chosen = -1;
    EXPECT_EQ(Dialogs::chooseFile(request), std::nullopt);
    EXPECT_EQ(chosen, -1);
}

TEST_F(DialogsFixture, FolderDialogIsAnsweredFromTheScript)
{
    script.pushFolderAnswer(std::string("/tmp/out"));
    FolderDialogRequest request;
    request.caption = "Папка";
    request.initialDir = "/tmp";
    // Called on the UI thread itself, so the answer comes without pumping.
    EXPECT_EQ(Dialogs::chooseFolder(request), std::optional<std::string>("/tmp/out"));
    // The single scripted answer is used up by now; an empty script counts as a cancelled dialog,
    // and the request is still recorded.
    EXPECT_EQ(Dialogs::chooseFolder(request), std::nullopt);
    ASSERT_EQ(script.folderDialogs().size(), 2u);
    EXPECT_EQ(script.folderDialogs()[0].caption, "Папка");
    EXPECT_EQ(script.folderDialogs()[0].initialDir, "/tmp");
}

TEST(DialogsUnattended, FolderDialogIsCancelledAndLogged)
{
    std::vector<std::string> lines;
    Dialogs::setLogSink([&](const std::string& line) { lines.push_back(line); });
    FolderDialogRequest request;
    request.caption = "Папка";
    EXPECT_EQ(Dialogs::chooseFolder(request), std::nullopt);
    Dialogs::setLogSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"[Папка] folder dialog -> cancelled"}));
}

TEST(FileFilter, DescriptionsAndMasks)
{
    struct Case {
        const char* filter;
        std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    };
    // "*.*" becomes "*", since taken literally it would miss names without a dot. Blanks around a
    // mask are dropped, as in "*.txt; *.csv". A description with an empty mask, or with no mask
    // part at all, yields no entry.
    const Case cases[] = {
        {"", {}},
        {"Все файлы|*.*", {{"Все файлы", {"*"}}}},
        {"Touchstone|*.s1p;*.s2p|Таблицы|*.txt; *.csv",
         {{"Touchstone", {"*.s1p", "*.s2p"}}, {"Таблицы", {"*.txt", "*.csv"}}}},
        {"Без маски|", {}},
        {"Одна часть", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::vector<std::string>>> got;
        for (const FileFilterEntry& e : ParseFileFilter(c.filter))
            got.emplace_back(e.description, e.masks);
        EXPECT_EQ(got, c.entries) << c.filter;
    }
    // Each letter turns into a bracket pair, lower case first, whatever its case in the input;
    // digits, dots and "*" stay as they are.
    EXPECT_EQ(CaseFreeMask("*.s2p"), "*.[sS]2[pP]");
    EXPECT_EQ(CaseFreeMask("*.CSV"), "*.[cC][sS][vV]");
    EXPECT_EQ(CaseFreeMask("*"), "*");
}
