// Save after each sweep through the page on a real area: the command with its dialogs answered,
// sweeps fed through the channels, the series of files read back by the project's reader.
#include <cmath>
#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "DiagramKit/FilterBase.h"
#include "OrbelanCommon/Matrix.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"
#include "OrbelanCommon/Touchstone.h"
#include "FltSParams.h"
#include "SParamsFixture.h"
#include "SParamsForms.h"
#include "SaveAfterSweepDialogs.h"
#include "OrbelanComponents/OrbSpinEdit.h"

namespace {

using namespace SParamsTest;
namespace fs = std::filesystem;

constexpr int kPoints = 5;

struct SSettings {
    int mode = 1;
    int count = 3;
    std::string prefix = "Data";
    int reflection = 0; // the item chosen in the trace dialog, -1 "(Нет)"
    int transmission = 0;
};

class SaveAfterSweep : public PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        area.Control().SetDiagramString("IncludedFilters", "SMOOTHING|SPARAMS");
        Channels({{"S11", "R(dB)"}, {"S21", "T(dB)"}});
    }
    // Measuring traces of S11 and S21 with a first sweep.
    void TwoTraces()
    {
        s11 = Measuring(0, 0, X(), Y(0.0));
        s21 = Measuring(0, 1, X(), Y(0.5));
        ASSERT_TRUE(s11 && s21);
    }
    static std::vector<double> X()
    {
        std::vector<double> x;
        for (int i = 0; i < kPoints; ++i)
            x.push_back(1e6 + 5e5 * i);
        return x;
    }
    static std::vector<double> Y(double v)
    {
        std::vector<double> y;
        for (int i = 0; i < kPoints; ++i)
            y.push_back(-v - 0.1 * i);
        return y;
    }
    // One sweep of value v on the channel in pieces.
    void Sweep(unsigned channel, double v, int piece = 2)
    {
        std::vector<double> x = X(), y = Y(v);
        for (int offset = 0; offset < kPoints; offset += piece) {
            const int count = std::min(piece, kPoints - offset);
            channels[channel]->AddData(offset, count, x.data() + offset, y.data() + offset,
                                       nullptr, offset == 0);
        }
    }
    void SweepBoth(double v)
    {
        Sweep(0, v);
        Sweep(1, v + 0.5);
    }
    // The command with the trace dialog and the settings answered.
    void Start(const SSettings& s, const std::string& folder = {})
    {
        AnswerSaveAfterSweep({.reflectionItem = s.reflection + 1,
                              .transmissionItem = s.transmission + 1,
                              .folder = folder.empty() ? dir.path() : folder,
                              .prefix = s.prefix,
                              .mode = s.mode,
                              .count = s.count});
        page->SaveAfterSweepButtonClick();
        StopWatchers();
    }
    std::string File(int n) const { return Path(SeriesName(n)); }
    static std::string SeriesName(int n)
    {
        return fs::path(SheetSParams::SeriesFileName("", "Data", n)).filename().string() + ".s2p";
    }
    // The magnitude of S11 and S21 (linear) at point 0 of the file; NaN when unreadable.
    std::pair<double, double> FirstRow(const std::string& name)
    {
        PLCore::CSimpleMatrix data;
        std::string comment;
        if (PLCore::LoadTouchstone(name.c_str(), &data, &comment, nullptr, nullptr) != 0 ||
            data.Rows() != static_cast<unsigned>(kPoints))
            return {std::nan(""), std::nan("")};
        auto mag = [&](unsigned col) {
            return std::hypot(data.GetValue(col, 0), data.GetValue(col + 1, 0));
        };
        return {mag(1), mag(3)};
    }
    static double Lin(double dB) { return std::pow(10.0, dB / 20.0); }
    int FileCount() const
    {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            n += e.path().extension() == ".s2p";
        return n;
    }

    // Serves the UI loop until `count` boxes were shown (they are queued there), at most 10 s,
    // and a moment more for a box too many; their texts.
    std::vector<std::string> ShownBoxes(std::size_t count)
    {
        Platform::PumpUntil([&] { return BoxTexts().size() >= count; }, std::chrono::seconds(10));
        Platform::PumpUntil([] { return false; }, std::chrono::milliseconds(30));
        return BoxTexts();
    }

    DiagramKit::CTrace* s11 = nullptr;
    DiagramKit::CTrace* s21 = nullptr;
};

TEST(SeriesFileName, PaddedToFiveDigitsWiderUnpadded)
{
    struct Case {
        int n;
        const char* name;
    };
    for (const Case& c : {Case{1, "D/Data00001"}, Case{42, "D/Data00042"},
                          Case{99999, "D/Data99999"}, Case{10000, "D/Data10000"},
                          Case{100000, "D/Data100000"}})
        EXPECT_EQ(SheetSParams::SeriesFileName("D", "Data", c.n), c.name);
}

TEST_F(SaveAfterSweep, ModeOneWritesTheSeriesThenEnds)
{
    TwoTraces();
    Start({});
    ASSERT_EQ(page->HookCount(), 2);
    ASSERT_NE(page->ProgressForm(), nullptr);
    EXPECT_TRUE(page->ProgressForm()->isVisible());
    for (int sweep = 1; sweep <= 3; ++sweep) {
        // Half the pair: no file yet.
        Sweep(0, sweep);
        EXPECT_FALSE(fs::exists(File(sweep))) << sweep;
        Sweep(1, sweep + 0.5);
        ASSERT_TRUE(fs::exists(File(sweep))) << sweep;
        const auto [m11, m21] = FirstRow(File(sweep));
        EXPECT_NEAR(m11, Lin(-sweep), 1e-9);
        EXPECT_NEAR(m21, Lin(-sweep - 0.5), 1e-9);
    }
    EXPECT_EQ(page->ProgressForm(), nullptr);
    EXPECT_EQ(page->HookCount(), 0);
    SweepBoth(4);
    EXPECT_EQ(FileCount(), 3);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SaveAfterSweep, ModeZeroRewritesTheFirstFile)
{
    TwoTraces();
    Start({.mode = 0});
    EXPECT_EQ(page->ProgressForm(), nullptr);
    for (int sweep = 1; sweep <= 4; ++sweep) {
        SweepBoth(sweep);
        EXPECT_NEAR(FirstRow(File(1)).first, Lin(-sweep), 1e-9) << sweep;
    }
    EXPECT_EQ(FileCount(), 1);
    EXPECT_EQ(page->HookCount(), 2);
}

TEST_F(SaveAfterSweep, ClosedProgressWindowEndsTheRunWithoutAFile)
{
    TwoTraces();
    Start({.count = 5});
    SweepBoth(1);
    ASSERT_NE(page->ProgressForm(), nullptr);
    page->ProgressForm()->close();
    SweepBoth(2);
    SweepBoth(3);
    EXPECT_EQ(FileCount(), 1);
    EXPECT_EQ(page->ProgressForm(), nullptr);
    EXPECT_EQ(page->HookCount(), 0);
}

TEST_F(SaveAfterSweep, ReplayWritesNoFile)
{
    TwoTraces();
    Start({.mode = 0});
    SweepBoth(1);
    fs::remove(File(1));
    // Smoothing switched on mid-run replays the stored points of both traces.
    for (DiagramKit::CTrace* t : {s11, s21}) {
        DiagramKit::CFilter* smoothing = t->GetFilter("SMOOTHING");
        ASSERT_NE(smoothing, nullptr);
        smoothing->SetEnabled(true, false);
        smoothing->UpdateFilter();
    }
    EXPECT_FALSE(fs::exists(File(1)));
    SweepBoth(2);
    EXPECT_TRUE(fs::exists(File(1)));
}

// A deleted chosen trace: one box at the next sweep end, no more files; also when a new trace
// is made at once (it may take the deleted one's address).
class SaveAfterSweepDeleted : public SaveAfterSweep, public ::testing::WithParamInterface<bool> {};

TEST_P(SaveAfterSweepDeleted, EndsTheRunWithOneBox)
{
    TwoTraces();
    Start({.count = 10});
    SweepBoth(1);
    ASSERT_EQ(FileCount(), 1);
    s21->DeleteWhenIdle();
    if (GetParam())
        ASSERT_NE(area.Control().GetDiagram(0)->RememberTrace(s11, ""), nullptr);
    for (double v : {2.0, 3.0})
        SweepBoth(v);
    QTest::qWait(20);
    EXPECT_EQ(FileCount(), 1);
    const auto texts = ShownBoxes(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("была удалена"), std::string::npos);
    EXPECT_EQ(page->HookCount(), 0);
    EXPECT_EQ(page->ProgressForm(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Remembered, SaveAfterSweepDeleted, ::testing::Bool());

// The only hooked trace deleted: no sweep end can come any more, so the run ends at once with
// the box, without waiting for one.
TEST_F(SaveAfterSweep, LastHookedTraceDeletedEndsTheRunAtOnce)
{
    TwoTraces();
    Start({.count = 5, .reflection = -1});
    ASSERT_EQ(page->HookCount(), 1);
    Sweep(1, 1.5);
    ASSERT_EQ(FileCount(), 1);
    s21->DeleteWhenIdle();
    QTest::qWait(20);
    const auto texts = ShownBoxes(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("была удалена"), std::string::npos);
    EXPECT_EQ(page->HookCount(), 0);
    EXPECT_EQ(page->ProgressForm(), nullptr);
}

TEST_F(SaveAfterSweep, NoHookWarnsAndStartsNothing)
{
    area.Control().SetDiagramString("IncludedFilters", "SMOOTHING");
    TwoTraces();
    Start({});
    EXPECT_EQ(page->HookCount(), 0);
    EXPECT_EQ(page->ProgressForm(), nullptr);
    const auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("SPARAMS"), std::string::npos);
    SweepBoth(1);
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(SaveAfterSweep, MemoryTraceIsWrittenAsItStands)
{
    s21 = Measuring(0, 1, X(), Y(0.5));
    auto* memory = Memory(0, 0, X(), Y(7.0));
    ASSERT_TRUE(s21 && memory);
    Start({.count = 2});
    EXPECT_EQ(page->HookCount(), 1);
    for (int sweep = 1; sweep <= 2; ++sweep) {
        Sweep(1, sweep + 0.5);
        const auto [m11, m21] = FirstRow(File(sweep));
        EXPECT_NEAR(m11, Lin(-7.0), 1e-9) << sweep;
        EXPECT_NEAR(m21, Lin(-sweep - 0.5), 1e-9) << sweep;
    }
    EXPECT_EQ(page->ProgressForm(), nullptr);
}

TEST_F(SaveAfterSweep, FailedWriteShowsOneBoxAndEndsTheRun)
{
    TwoTraces();
    const std::string folder = Path("gone");
    fs::create_directory(folder);
    Start({.count = 5}, folder);
    ASSERT_EQ(page->HookCount(), 2);
    SweepBoth(1);
    ASSERT_TRUE(fs::exists(folder + "/Data00001.s2p"));
    fs::remove_all(folder);
    SweepBoth(2);
    SweepBoth(3);
    const auto texts = ShownBoxes(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Data00002.s2p"), std::string::npos);
    EXPECT_EQ(page->HookCount(), 0);
    EXPECT_EQ(page->ProgressForm(), nullptr);
}

// Levels far beyond the range of a linear magnitude (a device's raw codes declared as dB) are
// written as they stand, not as "inf" or as the placeholder of a zero magnitude.
TEST_F(SaveAfterSweep, LevelsBeyondALinearMagnitudeAreWrittenAsTheyStand)
{
    struct Case {
        double s11, s21;
    };
    for (const Case c : {Case{39079.95414920151, 3447.317285463214}, Case{-7000.25, 3100.5}}) {
        SCOPED_TRACE(c.s11);
        fs::remove_all(Path("levels"));
        fs::create_directory(Path("levels"));
        s11 = Measuring(0, 0, X(), std::vector<double>(kPoints, c.s11));
        s21 = Measuring(0, 1, X(), std::vector<double>(kPoints, c.s21));
        ASSERT_TRUE(s11 && s21);
        Start({.count = 1}, Path("levels"));
        ASSERT_EQ(page->HookCount(), 2);
        std::vector<double> x = X(), y11(kPoints, c.s11), y21(kPoints, c.s21);
        channels[0]->AddData(0, kPoints, x.data(), y11.data(), nullptr, true);
        channels[1]->AddData(0, kPoints, x.data(), y21.data(), nullptr, true);
        const std::string text = ReadFile(Path("levels") + "/Data00001.s2p");
        const std::size_t option = text.find("# Hz S dB R 50\r\n");
        ASSERT_NE(option, std::string::npos) << text;
        std::istringstream row(text.substr(option + 16));
        double f = 0, s11db = 0, s11deg = 1, s21db = 0, s21deg = 1, s12db = 0, s12deg = 1;
        ASSERT_TRUE(row >> f >> s11db >> s11deg >> s21db >> s21deg >> s12db >> s12deg) << text;
        EXPECT_NEAR(s11db, c.s11, 1e-12 * std::fabs(c.s11));
        EXPECT_NEAR(s21db, c.s21, 1e-12 * std::fabs(c.s21));
        EXPECT_EQ(s11deg, 0.0);
        EXPECT_EQ(s12db, -200.0); // no trace of S12: a zero magnitude
        s11->DeleteWhenIdle();
        s21->DeleteWhenIdle();
        QTest::qWait(20);
    }
}

// The page going while its run goes on (the scheme stopped): no filter calls into it later.
TEST_F(SaveAfterSweep, PageDestroyedMidRunIsNotCalledLater)
{
    TwoTraces();
    auto own = std::make_unique<SheetSParams::CPropPageSParameters>();
    SheetSParams::CPropPageSParameters* areaPage = page;
    page = own.get();
    page->SetDiagram(area.Control().GetDiagram(0));
    Start({.count = 5});
    ASSERT_EQ(page->HookCount(), 2);
    SweepBoth(1);
    ASSERT_EQ(FileCount(), 1);
    own.reset();
    page = areaPage;
    for (DiagramKit::CTrace* t : {s11, s21})
        EXPECT_FALSE(SheetSParams::CPropPageSParameters::FindSParamsFilter(t)->IsHooked());
    SweepBoth(2);
    EXPECT_EQ(FileCount(), 1);
}

// Boxes answered OK after an action of their own, as a user or the scheme may act while a
// box's loop runs; installed for its scope in place of the fixture's scripted boxes.
class ActingBoxes : public Platform::IDialogBackend {
public:
    explicit ActingBoxes(std::function<void()> act) : m_act(std::move(act))
    {
        Platform::Dialogs::setBackend(this);
    }
    ~ActingBoxes() override { Platform::Dialogs::setBackend(m_restore); }
    Platform::MsgResult show(const Platform::MessageRequest& request) override
    {
        texts.push_back(request.text);
        if (auto act = std::exchange(m_act, nullptr))
            act();
        return Platform::MsgResult::Ok;
    }
    std::vector<std::string> texts;

private:
    std::function<void()> m_act;
    Platform::IDialogBackend* m_restore = &Platform::Dialogs::backend();
};

enum class EBoxCause { DeletedTrace, LastHookedTraceDeleted, FailedWrite };

std::string BoxCauseName(EBoxCause cause)
{
    switch (cause) {
    case EBoxCause::DeletedTrace:
        return "DeletedTrace";
    case EBoxCause::LastHookedTraceDeleted:
        return "LastHookedTraceDeleted";
    case EBoxCause::FailedWrite:
        break;
    }
    return "FailedWrite";
}

class SaveAfterSweepBox : public SaveAfterSweep, public ::testing::WithParamInterface<EBoxCause> {
protected:
    // Serves the UI loop (the queued boxes, Qt's queued calls) until `boxes` shows one.
    static bool WaitForBox(const ActingBoxes& boxes)
    {
        return Platform::PumpUntil(
            [&] {
                QCoreApplication::processEvents();
                return !boxes.texts.empty();
            },
            std::chrono::seconds(10));
    }
};

// The page destroyed (the scheme stopped) while the run's box is open: nothing of the page is
// touched after the box (AddressSanitizer), and later sweeps call nothing.
TEST_P(SaveAfterSweepBox, PageDestroyedWhileTheBoxIsOpen)
{
    TwoTraces();
    auto own = std::make_unique<SheetSParams::CPropPageSParameters>();
    SheetSParams::CPropPageSParameters* areaPage = page;
    page = own.get();
    page->SetDiagram(area.Control().GetDiagram(0));
    const std::string folder = Path("run");
    fs::create_directory(folder);
    const bool lastHooked = GetParam() == EBoxCause::LastHookedTraceDeleted;
    Start({.count = 5, .reflection = lastHooked ? -1 : 0}, folder);
    ASSERT_EQ(page->HookCount(), lastHooked ? 1 : 2);
    SweepBoth(1);
    ASSERT_TRUE(fs::exists(folder + "/Data00001.s2p"));
    ActingBoxes boxes([&] { own.reset(); });
    if (GetParam() == EBoxCause::FailedWrite) {
        fs::remove_all(folder);
        SweepBoth(2);
    } else {
        s21->DeleteWhenIdle();
        QTest::qWait(20);
        Sweep(0, 2);
    }
    ASSERT_TRUE(WaitForBox(boxes));
    page = areaPage;
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(boxes.texts.size(), 1u);
    SweepBoth(3);
    QTest::qWait(20);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cause, SaveAfterSweepBox,
                         ::testing::Values(EBoxCause::DeletedTrace,
                                           EBoxCause::LastHookedTraceDeleted,
                                           EBoxCause::FailedWrite),
                         [](const auto& info) { return BoxCauseName(info.param); });

// A new run started while the box of the ended one is open goes on after the box: the ended
// run's state is settled before its box shows, and sweep ends reach the new run.
TEST_F(SaveAfterSweep, NewRunStartedWhileTheBoxIsOpenGoesOn)
{
    TwoTraces();
    DiagramKit::CTrace* other = Measuring(0, 1, X(), Y(0.5));
    ASSERT_NE(other, nullptr);
    Start({.count = 5});
    SweepBoth(1);
    ASSERT_EQ(FileCount(), 1);
    const std::string second = Path("second");
    fs::create_directory(second);
    ActingBoxes boxes([&] { Start({.count = 2}, second); });
    s21->DeleteWhenIdle();
    QTest::qWait(20);
    Sweep(0, 2);
    ASSERT_TRUE(Platform::PumpUntil(
        [&] {
            QCoreApplication::processEvents();
            return !boxes.texts.empty();
        },
        std::chrono::seconds(10)));
    EXPECT_NE(boxes.texts[0].find("была удалена"), std::string::npos);
    EXPECT_EQ(page->HookCount(), 2);
    SweepBoth(3);
    SweepBoth(4);
    EXPECT_TRUE(fs::exists(second + "/Data00001.s2p"));
    EXPECT_TRUE(fs::exists(second + "/Data00002.s2p"));
    EXPECT_EQ(page->HookCount(), 0);
}

} // namespace
