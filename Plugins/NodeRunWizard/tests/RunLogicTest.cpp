// The run wizard node's rules as tables: run words, frames, echoes and the progress of a part.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FlowCore/DeviceNames.h"
#include "RunLogic.h"
#include "TestSupport/DeviceFrames.h"

namespace runwizardtest {
namespace {

using namespace RunWizard;

// Bits 0x86 of the mode are cleared before the mask is applied, so -1 with mask 0 gives 0xFF79,
// and 0x1487 gives 0x1401 with its upper byte kept. Mask 1 then adds 0x02 and mask 2 adds 0x04;
// mask 7 gives 0x0F, bit 0 included, which turns 0x30 into 0x3F. Mask 4 alone adds nothing, and 8
// adds 0x80 on its own but not as part of 15.
TEST(RunWizardLogic, RunWordFromModeAndMask)
{
    struct SCase {
        int mode;
        int mask;
        int word;
    } cases[] = {
        {1, 7, 0xF},         {1, 15, 0xF},    {1, 8, 0x81},        {1, 1, 0x3},
        {1, 3, 0x7},         {1, 2, 0x5},     {1, 4, 0x1},         {0x87, 0, 0x1},
        {0x1487, 0, 0x1401}, {-1, 0, 0xFF79}, {0x1401, 3, 0x1407}, {0x30, 7, 0x3F},
    };
    // The cast to 16 unsigned bits keeps a word with its top bit set, such as 0xFF79, from being
    // compared as a negative number with the positive int in the table.
    for (const SCase& c : cases)
        EXPECT_EQ(static_cast<std::uint16_t>(RunWord(static_cast<ERunMode>(c.mode), c.mask)),
                  c.word)
            << "mode 0x" << std::hex << c.mode << " mask " << c.mask;
}

// The count is shifted left by 10 and joined to the flags: 5 becomes 0x1400, which with the word 1
// gives 0x1401. Counts of 0 and -1 both leave the word as it was.
TEST(RunWizardLogic, StartWordPutsTheSweepCountAboveTheFlags)
{
    EXPECT_EQ(StartWord(1, -1), 1);
    EXPECT_EQ(StartWord(1, 0), 1);
    EXPECT_EQ(StartWord(1, 5), 0x1401);
    // 63 is the largest count that fits the six bits above the flags: 63 << 10 is 0xFC00.
    EXPECT_EQ(static_cast<std::uint16_t>(StartWord(2, 63)), 0xFC02);
    EXPECT_EQ(static_cast<std::uint16_t>(StartWord(2, 64)), 0x0002); // shifted out of 16 bits
}

TEST(RunWizardLogic, Frames)
{
    // The frame makers return a raw pointer that the caller owns, hence the unique_ptr around each
    // one.
    std::unique_ptr<FlowCore::CDevCommand> run(MakeRunFrame(static_cast<ERunMode>(0x8001)));
    EXPECT_EQ(run->Command(), FlowCore::OB_RUN);
    EXPECT_EQ(run->BodyLength(), 0);
    EXPECT_EQ(run->Head()[8], 2);    // flag A
    EXPECT_EQ(run->Head()[9], 0x80); // flag B
    // The word widened with its sign.
    EXPECT_EQ(run->Head()[12], 0x01);
    // The id lies low byte first, so 0x8001 widened to 0xFFFF8001 reads 01 80 FF FF from byte 12
    // on.
    EXPECT_EQ(run->Head()[13], 0x80);
    EXPECT_EQ(run->Head()[14], 0xFF);
    EXPECT_EQ(run->Head()[15], 0xFF);
    std::unique_ptr<FlowCore::CDevCommand> reset(MakeResetFrame());
    EXPECT_EQ(devicetest::Summary(*reset), "OB_RESET");
    EXPECT_EQ(reset->Head()[8] | reset->Head()[9], 0);
    std::unique_ptr<FlowCore::CDevCommand> on(MakeRFOutFrame(true));
    EXPECT_EQ(devicetest::Summary(*on), "OB_SET P_RF_OUT 1");
    EXPECT_EQ(on->Head()[9], 0x42);
    std::unique_ptr<FlowCore::CDevCommand> off(MakeRFOutFrame(false));
    EXPECT_EQ(devicetest::Summary(*off), "OB_SET P_RF_OUT 0");
}

// The power flag selects which frames count. Without it a run frame means Stopped for id 0 and
// Running for id 3, and a reset has its own answer. With it only an OB_SET of P_RF_OUT with a
// single value counts, and run and reset frames fall to Other.
TEST(RunWizardLogic, EchoRules)
{
    struct SCase {
        const char* name;
        FlowCore::CDevCommand* frame;
        bool power;
        EEcho echo;
    } cases[] = {
        {"run id 0", MakeRunFrame(0), false, EEcho::Stopped},
        {"run id 3", MakeRunFrame(3), false, EEcho::Running},
        {"reset", MakeResetFrame(), false, EEcho::Reset},
        {"rf on", MakeRFOutFrame(true), false, EEcho::Other},
        {"init", new FlowCore::CDevCommand(FlowCore::OB_INIT), false, EEcho::Other},
        {"power rf on", MakeRFOutFrame(true), true, EEcho::Running},
        {"power rf off", MakeRFOutFrame(false), true, EEcho::Stopped},
        {"power run", MakeRunFrame(3), true, EEcho::Other},
        {"power reset", MakeResetFrame(), true, EEcho::Other},
        {"power two values",
         new FlowCore::CDevParameter(FlowCore::P_RF_OUT, 2, 4, 2, FlowCore::OB_SET), true,
         EEcho::Other},
        {"power other parameter",
         new FlowCore::CDevParameter(FlowCore::P_MODE, 1, 4, 0, FlowCore::OB_SET), true,
         EEcho::Other},
    };
    for (const SCase& c : cases) {
        // The table holds raw frames, so each row's frame is taken over here and freed at the end
        // of its pass.
        std::unique_ptr<FlowCore::CDevCommand> frame(c.frame);
        EXPECT_EQ(ClassifyEcho(*frame, c.power), c.echo) << c.name;
    }
}

// Normally the percentage is (start + size) / full size, and a part finishes the sweep only when
// that sum equals the full size: 90 + 10 of 100 does, 95 + 10 does not, though its percentage is
// capped at 100. The ignoring flag holds back the finish but not the percentage. In the rows
// without a reset the counted points replace the sum: 50 of 200 is 25.
TEST(RunWizardLogic, ProgressOfAPart)
{
    struct SCase {
        const char* name;
        // The first three numbers are the part's start, its size and the full size; the trailing
        // values that a row leaves out are zero or false.
        SPartProgress part;
        bool post;
        bool finished;
        int percent;
    } cases[] = {
        {"first part", {0, 10, 100}, true, false, 10},
        {"last part", {90, 10, 100}, true, true, 100},
        {"whole sweep", {0, 201, 201}, true, true, 100},
        {"last part while ignoring",
         {90, 10, 100, false, false, 0, 0, 0, 0, true},
         true,
         false,
         100},
        {"full size 0", {0, 10, 0}, false, false, 0},
        {"past the end", {95, 10, 100}, true, false, 100},
        {"no reset, counted", {0, 10, 200, true, true, 0, 0, 50, 0, false}, true, false, 25},
        {"no reset, all counted", {0, 10, 200, true, true, 0, 0, 200, 0, false}, true, true, 100},
        // elapsed / (full size * elapsed / points + heating): 100 / (100 * 100 / 50 + 300),
        // 400 / (100 * 400 / 50 + 300)
        {"warming up", {0, 10, 100, false, false, 1, 100, 50, 300, false}, true, false, 20},
        {"warm-up over", {90, 10, 100, false, false, 2, 400, 50, 300, true}, true, false, 36},
        {"warm-up without points", {0, 0, 100, false, false, 1, 0, 0, 300, false}, true, false, 0},
    };
    for (const SCase& c : cases) {
        const SProgressNotice n = ComputeProgress(c.part);
        // A full size of 0 posts nothing, which avoids a division by zero; the other fields are
        // then not checked.
        EXPECT_EQ(n.post, c.post) << c.name;
        if (!n.post)
            continue;
        EXPECT_EQ(n.finished, c.finished) << c.name;
        EXPECT_EQ(n.percent, c.percent) << c.name;
        EXPECT_TRUE(n.fraction >= 0 && n.fraction <= 1) << c.name;
    }
}

TEST(RunWizardLogic, TextRules)
{
    // Only the two-character sequences for n and r are replaced; an unknown one and a lone
    // backslash at the end stay as they are.
    EXPECT_EQ(UnescapeLineBreaks("a\\nb\\rc\\x\\"), "a\nb\rc\\x\\");
    EXPECT_EQ(GroupFromName("scheme.run.node", false), "scheme.run.node");
    EXPECT_EQ(GroupFromName("scheme.run.node", true), "run.node");
    EXPECT_EQ(GroupFromName("node", true), "node");
    EXPECT_EQ(DefaultMenuPath(false), "&Управление\\");
    EXPECT_EQ(DefaultMenuPath(true), "&Калибровка\\");
    // The text after the last backslash is replaced; without a backslash there is no menu path to
    // keep and the result is empty.
    EXPECT_EQ(CorrectionCaptionFor("a\\b\\c"), "a\\b\\&Коррекция");
    EXPECT_EQ(CorrectionCaptionFor("abc"), "");
    // Starts as false so that the check after the matching message proves the call has set it.
    bool off = false;
    EXPECT_FALSE(RFButtonMessage(nullptr, "x", off));
    EXPECT_TRUE(RFButtonMessage("status_bar", "Кнопка СВЧ ВЫКЛ", off));
    EXPECT_TRUE(off);
}

} // namespace
} // namespace runwizardtest
