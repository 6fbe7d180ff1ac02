/*
 * Checks the diagnostics functions: error reports in dialogs, the LogEvent subscriber list,
 * placeholder and function name formatting, and the CLogFile log. ScriptedUi stands in for the
 * user: answers are queued before a report and the shown dialogs are read afterwards. Subscribers
 * get a context pointer to a local object of the test, so they must be unsubscribed before it goes
 * out of scope. Log contents are read after the CLogFile scope has ended, because its end writes
 * the closing banner.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "OrbelanCommon/Diagnostics.h"
#include "TestSupport/ScriptedUi.h"

namespace fs = std::filesystem;
using namespace PLCore;

namespace {

struct Recorder {
    std::vector<std::string> calls;
};

int Record(const char* text, void* ctx, std::int16_t type)
{
    auto* r = static_cast<Recorder*>(ctx);
    r->calls.push_back(std::string(text) + "/" + std::to_string(type));
    return 0;
}

// Writes into the same Recorder as Record, with a prefix, so the list shows the order of the two
// callbacks.
int RecordB(const char* text, void* ctx, std::int16_t type)
{
    static_cast<Recorder*>(ctx)->calls.push_back(std::string("B:") + text);
    return 0;
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Placeholders are handled from %0 upwards, each over the text the one before it left. The search
// goes on behind an inserted text, so a text naming its own placeholder cannot loop.
TEST(FillPlaceholders, ReplacesInOrderOverTheGrowingText)
{
    struct Case { const char* format; const char* t0; const char* t1; const char* expected; };
    const Case cases[] = {
        {"%0 и %1", "a", "b", "a и b"},
        {"%0%0", "x", nullptr, "xx"},
        {"%0", "%1", "B", "B"},            // a "%1" filled in for %0 is replaced next
        {"%1", "A", "%0", "%0"},           // a "%0" inside the text for %1 stays
        {"%1 %0", nullptr, "b", "b %0"},   // absent text leaves its placeholder
        {"100%", "x", nullptr, "100%"},
        {"%0", "%0", nullptr, "%0"},       // resumes behind the inserted text
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillPlaceholders(c.format, c.t0, c.t1), c.expected) << c.format;
    // The texts for %0 and %1 have no placeholder here and drop out.
    EXPECT_EQ(FillPlaceholders("%4%3%2", "0", "1", "2", "3", "4"), "432");
}

TEST(AssertFunction, ShowsTheReportAndReturnsOnNo)
{
    ScriptedUi ui;
    // No makes the function return; Yes would end the process.
    ui.dialogs.pushAnswer(Platform::MsgResult::No);
    AssertFunction("May 21 2021", "Thread", "CThreadObject::ThreadStart", 96, "m_hThread==NULL");
    const auto shown = ui.dialogs.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Ошибка");
    EXPECT_EQ(shown[0].buttons, Platform::MsgButtons::YesNo);
    EXPECT_TRUE(shown[0].systemModal);
    EXPECT_EQ(shown[0].text,
              "Во время выполнения программы возникла неизвестная ошибка.\r\n\r\n"
              "Информация об ошибке:\r\n"
              "Файл Thread (May 21 2021), функция CThreadObject::ThreadStart строка 96\r\n"
              "m_hThread==NULL\r\n"
              "\r\nТекст ошибки можно скопировать в буфер обмена с помощью клавиш Ctrl-C\r\n\r\n"
              "Прервать выполнение программы?");
}

TEST(ShortFunctionName, KeepsTheQualifiedNameOnly)
{
    // Return type, parameters and a trailing const go. The third case has spaces and commas within
    // template brackets, the fourth has no return type and the last no parameter list.
    const std::pair<const char*, const char*> cases[] = {
        {"void PLCore::CLogFile::Open(const string&)", "PLCore::CLogFile::Open"},
        {"int main(int, char**)", "main"},
        {"std::vector<std::pair<int, int> > N::C::Rows() const", "N::C::Rows"},
        {"N::C::C(int)", "N::C::C"},
        {"CThreadObject::ThreadStart", "CThreadObject::ThreadStart"},
    };
    for (const auto& [signature, expected] : cases)
        EXPECT_EQ(ShortFunctionName(signature), expected) << signature;
}

namespace {
void ReportFromHere()
{
    PL_ASSERT(1 + 1 == 3);
}
} // namespace

TEST(Assert, NamesTheCallersFileFunctionAndLineUnlessTheUnitIsFixed)
{
    ScriptedUi ui;
    ui.dialogs.pushAnswer(Platform::MsgResult::No);
    ui.dialogs.pushAnswer(Platform::MsgResult::No);
    ReportFromHere();
    // Assert has to stay on the line right after this one, since the report must carry the
    // caller's line number; a line put between them fails the test.
    const int line = __LINE__ + 1;
    Assert("nIndex==0", "ModulesFactoryDLL", "CModulesFactoryDLL::GetClass");
    const auto shown = ui.dialogs.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].text.find("Файл DiagnosticsTest.cpp ("), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("функция {anonymous}::ReportFromHere строка"), std::string::npos)
        << shown[0].text;
    EXPECT_NE(shown[0].text.find("\r\n1 + 1 == 3\r\n"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[1].text.find("Файл ModulesFactoryDLL ("), std::string::npos) << shown[1].text;
    // Unit and function are the names passed in, while the line is still that of the call.
    EXPECT_NE(shown[1].text.find("), функция CModulesFactoryDLL::GetClass строка " +
                                 std::to_string(line) + "\r\nnIndex==0\r\n"),
              std::string::npos)
        << shown[1].text;
}

TEST(AssertFunctionDeathTest, YesEndsTheProgram)
{
    // The threadsafe style runs the test binary anew for the child instead of only forking, which
    // matters when threads exist. ScriptedUi is built inside the statement so that the child has
    // its own answer queued.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ScriptedUi ui;
            ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
            AssertFunction("d", "f", "fn", 1, "x");
        },
        "");
}

TEST(PAssertFunction, PublishesThenShows)
{
    ScriptedUi ui;
    Recorder r;
    LogEventSubscribe(Record, &r);
    PAssertFunction("May 21 2021", "Node", "TNode::Process", 7, "bad", "Генератор");
    LogEventUnsubscribe(Record, &r);
    ASSERT_EQ(r.calls.size(), 1u);
    const std::string expectedBody =
        "При обработке команды \"Генератор\" возникла неизвестная ошибка.\r\n\r\n"
        "Информация об ошибке:\r\nФайл Node (May 21 2021), функция TNode::Process строка 7\r\nbad\r\n";
    EXPECT_EQ(r.calls[0], expectedBody + "/0");
    ASSERT_EQ(ui.dialogs.shown().size(), 1u);
    // rfind with position 0 is a prefix test: the dialog opens with the published text and may go
    // on after it.
    EXPECT_EQ(ui.dialogs.shown()[0].text.rfind(expectedBody, 0), 0u);
}

TEST(LogEvent, LastSubscriberFirstDuplicatesAndSingleUnsubscribe)
{
    Recorder r;
    LogEvent("nobody", 0);   // no subscribers: nothing happens
    LogEventSubscribe(Record, &r);
    LogEventSubscribe(RecordB, &r);
    LogEvent("e", 1);
    // Delivery runs from the latest subscription to the earliest.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"B:e", "e/1"}));

    r.calls.clear();
    LogEventSubscribe(Record, &r);   // the same pair twice
    LogEvent("d", -1);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"d/-1", "B:d", "d/-1"}));

    r.calls.clear();
    EXPECT_EQ(LogEventUnsubscribe(Record, &r), 0);   // removes only the later copy
    LogEvent("u", 0);
    // The copy of Record that is left is older than RecordB, so B comes first; with the later copy
    // left the order would be reversed.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"B:u", "u/0"}));

    EXPECT_EQ(LogEventUnsubscribe(Record, &r), 0);
    EXPECT_EQ(LogEventUnsubscribe(RecordB, &r), 0);
    EXPECT_EQ(LogEventUnsubscribe(Record, &r), -1);
    r.calls.clear();
    LogEvent("gone", 0);
    EXPECT_TRUE(r.calls.empty());
}

namespace {
int UnsubscribeSelf(const char*, void* ctx, std::int16_t)
{
    auto* count = static_cast<std::atomic<int>*>(ctx);
    ++*count;
    // Changes the subscriber list while LogEvent is delivering, so a plain lock held over the
    // callback or a broken loop over the list would show here.
    LogEventUnsubscribe(UnsubscribeSelf, ctx);
    return 0;
}
int Count(const char*, void* ctx, std::int16_t)
{
    ++*static_cast<std::atomic<int>*>(ctx);
    return 0;
}
} // namespace

TEST(LogEvent, CallbackMayUnsubscribeItself)
{
    std::atomic<int> n{0};
    LogEventSubscribe(UnsubscribeSelf, &n);
    LogEvent("once", 0);
    LogEvent("twice", 0);
    EXPECT_EQ(n.load(), 1);
}

TEST(LogEvent, ConcurrentPublishingAndSubscribing)
{
    std::atomic<int> delivered{0};
    std::atomic<int> stable{0};
    // Subscribed during the whole run, so it must see 4 × 2000 = 8000 events; how many reach
    // delivered depends on timing and is not checked.
    LogEventSubscribe(Count, &stable);
    std::atomic<bool> go{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                LogEvent("x", 0);
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            while (go) {
                // Each turn undoes its own subscription, so the list ends as it began even when go
                // turns false in mid-loop.
                LogEventSubscribe(Count, &delivered);
                LogEventUnsubscribe(Count, &delivered);
            }
        });
    // The publishers are joined before go is cleared, so that the list keeps changing as long as
    // events are being sent.
    for (int t = 0; t < 4; ++t)
        threads[t].join();
    go = false;
    for (std::size_t t = 4; t < threads.size(); ++t)
        threads[t].join();
    LogEventUnsubscribe(Count, &stable);
    EXPECT_EQ(stable.load(), 8000);
    EXPECT_EQ(LogEventUnsubscribe(Count, &delivered), -1) << "every subscription was undone";
}

TEST(GetErrorMessage, SystemTextOrUnknown)
{
    EXPECT_EQ(GetErrorMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(GetErrorMessage(0xFFFFFFF0u), "Неизвестная ошибка");
    errno = EACCES;
    EXPECT_EQ(GetLastErrorMessage(), GetErrorMessage(EACCES));
}

class LogFileTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // Process id and test name keep parallel runs apart; removing the folder first clears what
        // a killed run with the same name left.
        dir = fs::temp_directory_path() /
              ("plotara_log_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(LogFileTest, LongLogKeepsExactlyItsLastBytesBeforeTheStartBanner)
{
    const fs::path p = dir / "app.log";
    std::string old;
    // A running alphabet makes a cut at a wrong position show, which equal letters would not.
    for (int i = 0; i < 1500; ++i)
        old += static_cast<char>('a' + i % 26);
    std::ofstream(p, std::ios::binary) << old;
    {
        CLogFile log(p.string(), 1000);
        log.AddString("строка");
    }
    const std::string text = ReadFile(p);
    // 1500 bytes with a limit of 1000 lose the first 500; the banner comes on top of the limit.
    EXPECT_EQ(text.substr(0, 1000), old.substr(500));
    const std::string banner = "\r\n\r\n------------------- Старт";
    EXPECT_EQ(text.substr(1000, banner.size()), banner);
    EXPECT_NE(text.find("] строка"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\r\n---------------------------- Стоп ----------------------------"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST_F(LogFileTest, CuttingLeavesFilesOfOtherNamesAlone)
{
    // Names a cut might pick beside the log, one of them a link to another file.
    const fs::path p = dir / "app.log";
    std::ofstream(p, std::ios::binary) << std::string(1500, 'o') << std::string(100, 'n');
    std::ofstream(dir / "app.log.cut", std::ios::binary) << "mine";
    std::ofstream(dir / "victim.txt", std::ios::binary) << "precious";
    // Writing through this link would overwrite victim.txt, and replacing it would leave a plain
    // file; both are checked below.
    fs::create_symlink(dir / "victim.txt", dir / "app.log.tmp");
    { CLogFile log(p.string(), 100); }
    EXPECT_EQ(ReadFile(dir / "app.log.cut"), "mine");
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "app.log.tmp"));
    EXPECT_EQ(ReadFile(p).substr(0, 100), std::string(100, 'n'));
    // The log, app.log.cut, victim.txt and the link make 4 entries, so nothing was added.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

TEST_F(LogFileTest, ZeroOrNegativeMaximumNeverCuts)
{
    const std::string old(1500, 'z');
    for (long long max : {0LL, -5LL}) {
        const fs::path p = dir / ("m" + std::to_string(max) + ".log");
        std::ofstream(p, std::ios::binary) << old;
        { CLogFile log(p.string(), max); }
        EXPECT_EQ(ReadFile(p).substr(0, 1500), old);
    }
}

TEST_F(LogFileTest, LinesAndStamps)
{
    const fs::path p = dir / "s.log";
    {
        CLogFile log(p.string(), 0);
        log.AddString(nullptr);
        log.AddDateTimeString("dt");
    }
    const std::string text = ReadFile(p);
    // "\r\nDD:MM:YYYY [HH:MM:SS(hh)] dt"
    const auto pos = text.find(" dt");
    ASSERT_NE(pos, std::string::npos);
    // The stamp lies between the last line break before " dt" and that position; adding 2 skips
    // the \r\n.
    const std::string line = text.substr(text.rfind("\r\n", pos) + 2, pos - text.rfind("\r\n", pos) - 2);
    // 25 characters: 10 for the date, a blank and 14 for the bracketed time, whose inner 12 are
    // the length checked for GetTimeStamp.
    EXPECT_EQ(line.size(), std::string("16:12:2026 [21:05:00(12)]").size()) << line;
    EXPECT_EQ(line[2], ':');
    EXPECT_EQ(line[5], ':');
    EXPECT_EQ(CLogFile::GetTimeStamp().size(), 12u);
}

TEST_F(LogFileTest, UncreatableLogIsReportedOnceAndWritesNothing)
{
    ScriptedUi ui;
    // ui is declared first so that it outlives log. The parent folder is absent and must not be
    // created for the log's sake.
    CLogFile log((dir / "missing" / "x.log").string(), 10);
    log.AddString("lost");
    // The single dialog belongs to the failed opening; AddString on that log adds no second one.
    ASSERT_EQ(ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(ui.dialogs.shown()[0].text, "!!! Error creating logfile !!!");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(LogMessage, HasNoEffect)
{
    Recorder r;
    LogEventSubscribe(Record, &r);
    // Record is subscribed at this point, so a published event would be seen.
    LogMessage("a", "b", true);
    LogEventUnsubscribe(Record, &r);
    EXPECT_TRUE(r.calls.empty());
}
