/*
 * Checks how errors and short notices reach the user: the error box, the assertion report with its
 * log entry and question, the hex dump added to an expression, and the timed notification. Message
 * boxes go to a scripted UI that gives queued answers and keeps what was shown, so no test waits
 * for a person. The notifier gets a clock moved by hand and a view that records its panels. Its
 * tests show a text, advance the clock and call OnTimer, which compares the time and removes the
 * panel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowCore/CoreDebug.h"
#include "OrbelanCommon/Diagnostics.h"
#include "TestSupport/ScriptedUi.h"

using namespace FlowCore;
using namespace std::chrono_literals;
using Platform::MsgButtons;
using Platform::MsgIcon;
using Platform::MsgResult;

namespace {

// Gathers the logged events for as long as it lives. The subscription holds the object's address
// as its context, and Record casts it back, so the object must stay in place. The destructor gives
// the same function and address to end the subscription before the vectors are gone.
struct EventRecorder {
    std::vector<std::string> texts;
    std::vector<int> types;
    EventRecorder() { PLCore::LogEventSubscribe(&Record, this); }
    ~EventRecorder() { PLCore::LogEventUnsubscribe(&Record, this); }
    static int Record(const char* text, void* context, std::int16_t type)
    {
        auto* self = static_cast<EventRecorder*>(context);
        self->texts.emplace_back(text);
        self->types.push_back(type);
        return 0;
    }
};

} // namespace

TEST(ShowErrorMessage, FillsTheFormatAndShowsAnErrorBox)
{
    struct Case { const char* format; const char* exception; const char* a1; const char* a2;
                  const char* expected; };
    // The placeholders are filled one after another, each over the result of the step before:
    // "[%0]:%1" becomes "[a%1]:%1" and then "[ab]:b". In the last row "%1" brings in a second
    // "%2", and both are then filled with "y". A null exception text is replaced by a fixed
    // phrase.
    const Case cases[] = {
        {"[%0]:%1", "a%1", "b", nullptr, "[ab]:b"},   // "%1" brought in by %0 is filled too
        {"Исключение в обработчике входа \"%2\" модуля \"%1\":\r\n%0", "boom", "Node", "In",
         "Исключение в обработчике входа \"In\" модуля \"Node\":\r\nboom"},
        {"%0", nullptr, nullptr, nullptr, "Неизвестное исключение"},
        {"%1 %2", "x", "%2", "y", "y y"},
    };
    for (const Case& c : cases) {
        // A new UI for each case keeps the count of shown boxes at one.
        ScriptedUi ui;
        ShowErrorMessage(c.format, c.exception, c.a1, c.a2);
        const auto shown = ui.dialogs.shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.expected) << c.format;
        EXPECT_EQ(shown[0].caption, "Ошибка");
        EXPECT_EQ(shown[0].icon, MsgIcon::Error);
        EXPECT_EQ(shown[0].buttons, MsgButtons::Ok);
    }
}

namespace {

// The log receives exactly this text, while the box shows it with kQuestion added.
const std::string kAssertMessage =
    "При обработке команды \"SetFreq\" возникла неизвестная ошибка.\r\n\r\n"
    "Информация об ошибке:\r\n"
    "Файл Example.src (Jan  1 2024), функция Run строка 42\nframe != NULL\n";
const std::string kQuestion =
    "\nТекст ошибки можно скопировать в буфер обмена с помощью клавиш Ctrl-C\n\n"
    "Прервать выполнение программы?";

// Passes the values that kAssertMessage spells out. The folder part ".\sub\" is given here but
// missing there, since the report keeps the bare file name.
void ReportBrokenCommand()
{
    PluginAssertFunction("Jan  1 2024", ".\\sub\\Example.src", "Run", 42, "frame != NULL",
                         "SetFreq");
}

} // namespace

TEST(PluginAssertFunction, LogsAndAsksAndGoesOnWhenAnsweredNo)
{
    ScriptedUi ui;
    EventRecorder events;
    // The answer has to be queued first, because the question is asked inside the call. With No
    // the call returns and the checks below can run.
    ui.dialogs.pushAnswer(MsgResult::No);
    ReportBrokenCommand();
    EXPECT_EQ(events.texts, std::vector<std::string>{kAssertMessage});
    // Type 0 is one of the types the status notifier passes over, so an assertion is logged
    // without a notification as well.
    EXPECT_EQ(events.types, std::vector<int>{0});
    const auto shown = ui.dialogs.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kAssertMessage + kQuestion);
    EXPECT_EQ(shown[0].caption, "Ошибка");
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(shown[0].icon, MsgIcon::Error);
    EXPECT_TRUE(shown[0].systemModal);
}

TEST(PluginAssertFunctionDeathTest, YesEndsTheProcessWithCode3)
{
    // In this style the child starts the test program anew instead of going on from a fork, which
    // matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so the exit with code 3 does not end the test run.
    // The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            ScriptedUi ui;
            ui.dialogs.pushAnswer(MsgResult::Yes);
            ReportBrokenCommand();
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(AssertFunctionData, AppendsAHexDumpToTheExpression)
{
    // The values wrap at 256: A0, B1, C2, D3, E4, F5, 06 and so on. This brings in both upper-case
    // letters and a leading zero.
    std::vector<unsigned char> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 0x11 + 0xA0);
    // Builds one row of the dump: a line break, then bytes parted by single blanks with none in
    // front. Four characters are enough for a blank, two digits and the terminating zero.
    auto line = [&](std::size_t from, std::size_t to) {
        std::string s = "\r\n";
        char hex[4];
        for (std::size_t i = from; i < to; ++i) {
            std::snprintf(hex, sizeof hex, i == from ? "%02X" : " %02X", bytes[i]);
            s += hex;
        }
        return s;
    };
    const std::string heading = "size > 0\r\n\r\nДополнительные данные:";
    struct Case { unsigned count; const unsigned char* data; std::string expression; };
    // The dump stops after 74 bytes, which is four rows of 16 and one of 10. With 100 bytes the
    // rest is replaced by the total, and with exactly 74 no such note appears. Null data gives the
    // bare heading even with a count of 5, just as a count of 0 does.
    const Case cases[] = {
        {0, bytes.data(), heading},
        {16, bytes.data(), heading + line(0, 16)},
        {17, bytes.data(), heading + line(0, 16) + line(16, 17)},
        {100, bytes.data(),
         heading + line(0, 16) + line(16, 32) + line(32, 48) + line(48, 64) + line(64, 74) +
             "... (всего 100 байт)"},
        {74, bytes.data(),
         heading + line(0, 16) + line(16, 32) + line(32, 48) + line(48, 64) + line(64, 74)},
        {5, nullptr, heading},
    };
    for (const Case& c : cases) {
        ScriptedUi ui;
        AssertFunctionData("date", "frame.cpp", "Check", 7, "size > 0", c.data, c.count);
        const auto shown = ui.dialogs.shown();
        ASSERT_EQ(shown.size(), 1u);
        // The common report puts the expression between the location line and the question.
        const std::string expected = "строка 7\r\n" + c.expression + "\r\n\r\nТекст ошибки";
        EXPECT_NE(shown[0].text.find(expected), std::string::npos)
            << c.count << "\n" << shown[0].text;
    }
}

// ---------------------------------------------------------------- status notifier

namespace {

struct FakeClock : INotifierClock {
    std::chrono::steady_clock::time_point now{};
    std::chrono::steady_clock::time_point Now() const override { return now; }
    void advance(std::chrono::milliseconds d) { now += d; }
};

// Answers with hasPlace, so a test can play a view that has no room. A refused panel is not
// recorded.
struct FakeView : INotifierView {
    bool hasPlace = true;
    std::vector<std::pair<std::string, long long>> shown;
    int destroyed = 0;
    bool ShowPanel(const std::string& text, std::chrono::milliseconds interval) override
    {
        if (hasPlace)
            shown.emplace_back(text, interval.count());
        return hasPlace;
    }
    void DestroyPanel() override { ++destroyed; }
};

struct NotifierTest : ::testing::Test {
    FakeClock clock;
    FakeView view;
    // Declared after the clock and the view, whose addresses it is given, so it is destroyed
    // before them.
    CStatusNotifier notifier{&clock};
    void SetUp() override { notifier.SetView(&view); }
};

} // namespace

TEST(StatusNotifierTime, GrowsWithTheNumberOfCharacters)
{
    struct Case { const char* text; long long ms; };
    // The time is 1000 ms and 50 ms for each character, but at least 1500 ms: 10 characters just
    // reach the minimum, 11 give 1550. Characters are counted, not bytes, or the Cyrillic text
    // would stay longer.
    const Case cases[] = {
        {"", 1500},
        {"abcde", 1500},
        {"abcdefghij", 1500},
        {"abcdefghijk", 1550},
        {"Связь с прибором есть", 2050},   // 21 characters, 39 bytes
        {"01234567890123456789", 2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CStatusNotifier::DisplayTime(c.text).count(), c.ms) << c.text;
}

TEST_F(NotifierTest, ATextIsShownForItsTimeThenRemoved)
{
    const std::string text = "Прибор подключён к порту";   // 24 characters: 2200 ms
    notifier.ShowText(text);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0], std::make_pair(text, 2200LL));
    EXPECT_TRUE(notifier.IsShowing());
    EXPECT_EQ(notifier.Text(), text);

    // One millisecond before the end the text stays, and at exactly 2200 ms it goes.
    clock.advance(2199ms);
    notifier.OnTimer();
    EXPECT_TRUE(notifier.IsShowing());
    EXPECT_EQ(view.destroyed, 0);
    clock.advance(1ms);
    notifier.OnTimer();
    EXPECT_FALSE(notifier.IsShowing());
    EXPECT_EQ(view.destroyed, 1);
    // A further tick after the removal must not destroy the panel a second time.
    notifier.OnTimer();
    EXPECT_EQ(view.destroyed, 1);
}

TEST_F(NotifierTest, ANewTextReplacesTheShownOneAndRestartsItsTime)
{
    notifier.ShowText("short");                                   // 1500 ms
    clock.advance(1000ms);
    notifier.ShowText("a somewhat longer notification");         // 30 characters: 2500 ms
    EXPECT_EQ(notifier.Interval(), 2500ms);
    EXPECT_EQ(notifier.Text(), "a somewhat longer notification");
    // The second text came at 1000 ms and runs until 3500. Without a restart it would already be
    // gone at this point, 3499 ms.
    clock.advance(2499ms);
    notifier.OnTimer();
    EXPECT_TRUE(notifier.IsShowing());
    clock.advance(1ms);
    notifier.OnTimer();
    EXPECT_FALSE(notifier.IsShowing());
    EXPECT_EQ(view.shown.size(), 2u);
}

TEST_F(NotifierTest, AnEmptyTextRemovesTheNotificationOrShowsAnEmptyPanel)
{
    notifier.ShowText("");                 // nothing on screen: an empty panel for 1500 ms
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0], std::make_pair(std::string(), 1500LL));
    EXPECT_TRUE(notifier.IsShowing());

    notifier.ShowText("");                 // on screen: removed at once
    EXPECT_FALSE(notifier.IsShowing());
    EXPECT_EQ(view.destroyed, 1);
    EXPECT_EQ(view.shown.size(), 1u);
}

TEST_F(NotifierTest, NothingIsShownWithoutAPlaceForIt)
{
    view.hasPlace = false;
    notifier.ShowText("text");
    EXPECT_FALSE(notifier.IsShowing());

    // No view at all has to act like a view that refuses the panel: nothing counts as showing.
    notifier.SetView(nullptr);
    notifier.ShowText("text");
    EXPECT_FALSE(notifier.IsShowing());
    EXPECT_TRUE(view.shown.empty());
}

TEST(StatusNotifierEventTypes, OnlyTypes1AndMinus1AreShown)
{
    ScriptedUi ui;
    FakeView view;
    GetStatusNotifier().SetView(&view);
    for (int type : {0, 1, 2, -1, 3, -2})
        PLCore::LogEvent(("type " + std::to_string(type)).c_str(), static_cast<std::int16_t>(type));
    // This notifier is shared and outlives the test, so the local view has to be detached. It
    // happens before the first ASSERT, which would leave the function early on failure.
    GetStatusNotifier().SetView(nullptr);
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[0].first, "type 1");
    EXPECT_EQ(view.shown[1].first, "type -1");
}
