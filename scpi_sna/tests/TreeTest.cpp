// The command tree, the error table, MapResult and the status byte, and CDevice's message
// processing over the product tree (without a device thread).

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ScpiCore/GenericDevice.h"
#include "ScpiSna/Device.h"
#include "ScpiSna/Errors.h"
#include "ScpiSna/Handlers.h"
#include "ScpiSna/Tree.h"

using namespace ScpiSna;
using ScpiCore::SScpiLevel;
using ScpiCore::SScpiNode;

namespace {

// The caller must pass a level and an index that exist. The tests keep to positions within the
// counts pinned below, such as level 0, index 11 for *IDN.
const SScpiNode& Node(int level, int index)
{
    return SnaTree().Levels()[std::size_t(level)].nodes[index];
}

// The path of the node that `text` names, by walking the levels ("SENSe<n>:FREQuency:[CW]").
std::vector<std::string> PathsWhere(bool (*pick)(const SScpiNode&))
{
    // Results come out by level and then by index, so a deep node follows the shallow ones
    // whatever its place in the outline. Since `pick` is a plain function pointer, the lambdas
    // handed in must capture nothing.
    std::vector<std::string> out;
    const auto& levels = SnaTree().Levels();
    for (int l = 0; l < int(levels.size()); ++l)
        for (int i = 0; i < levels[std::size_t(l)].count; ++i)
            if (pick(levels[std::size_t(l)].nodes[i]))
                out.push_back(SnaTree().Path(l, i));
    return out;
}

TEST(Tree, LevelsHoldTheirNodesInOutlineOrder)
{
    const auto& levels = SnaTree().Levels();
    // An assertion rather than an expectation, because the loop indexes six levels and would run
    // past a shorter table.
    ASSERT_EQ(levels.size(), 6u);
    // The counts add up to the 190 checked at the end: 16 + 37 + 84 + 34 + 10 + 9. A node added to
    // the tree must change both its level's count and the total.
    const int counts[6] = {16, 37, 84, 34, 10, 9};
    int total = 0;
    for (int l = 0; l < 6; ++l) {
        EXPECT_EQ(levels[std::size_t(l)].count, counts[l]) << l;
        total += levels[std::size_t(l)].count;
        for (int i = 0; i < levels[std::size_t(l)].count; ++i) {
            const SScpiNode& n = levels[std::size_t(l)].nodes[i];
            // The five common commands, root indexes 11 to 15, carry -1 instead of their own
            // position; the other nodes store their index within the level.
            if (l == 0 && i >= 11) {
                EXPECT_EQ(n.ownIndex, -1) << n.keyword;
            } else {
                EXPECT_EQ(n.ownIndex, i) << n.keyword;
            }
            if (l > 0) {
                // These two bounds must hold before `parent` is used as an index into the level
                // above, so they end the test on failure.
                ASSERT_GE(n.parent, 0);
                ASSERT_LT(n.parent, levels[std::size_t(l - 1)].count);
                // Comparing the parent's own index with its position also rules out a common
                // command as a parent, since its -1 can't equal an index of 0 or more.
                EXPECT_EQ(levels[std::size_t(l - 1)].nodes[n.parent].ownIndex, n.parent);
            }
        }
    }
    EXPECT_EQ(total, 190);
    const char* roots[16] = {"system", "trigger", "source", "initiate", "abort", "output",
                             "sense", "calculate", "display", "format", "mmemory",
                             "idn", "stb", "rst", "cls", "opc"};
    for (int i = 0; i < 16; ++i)
        EXPECT_STREQ(Node(0, i).keyword, roots[i]);
}

TEST(Tree, NodesCarryKeywordsFlagsAccessAndDescriptors)
{
    // One expected row. `path` is the notation that Path() builds, with capitals, brackets and
    // <n>, while `keyword` is the stored lower-case word. In these rows `shortLength` counts the
    // leading capitals, so SYSTem gives 4, and it is -1 where the whole word is in capitals, as in
    // [NEXT] and *IDN.
    struct SCase {
        int level, index;
        const char* path;
        const char* keyword;
        int shortLength, optional, suffix, access, params;
    };
    const SCase cases[] = {
        {0, 0, "SYSTem", "system", 4, 0, 1, 0, 0},
        {2, 0, "SYSTem:ERRor:[NEXT]", "next", -1, 1, 1, 1, 0},
        {0, 2, "SOURce<n>", "source", 4, 0, 2, 0, 0},
        {0, 11, "*IDN", "idn", -1, 0, 1, 1, 0},
        {0, 9, "FORMat", "format", 4, 0, 1, 3, 2},
    };
    for (const SCase& c : cases) {
        const SScpiNode& n = Node(c.level, c.index);
        EXPECT_EQ(SnaTree().Path(c.level, c.index), c.path);
        EXPECT_STREQ(n.keyword, c.keyword) << c.path;
        EXPECT_EQ(n.shortLength, c.shortLength) << c.path;
        EXPECT_EQ(n.optional, c.optional) << c.path;
        EXPECT_EQ(n.suffix, c.suffix) << c.path;
        EXPECT_EQ(n.access, c.access) << c.path;
        EXPECT_EQ(n.paramCount, c.params) << c.path;
    }
    // FORMat: {ASCii|REAL}, [number|MINimum|MAXimum|DEFault].
    const SScpiNode& format = Node(0, 9);
    EXPECT_EQ(format.params[0].kind, ScpiCore::kParamKeyword);
    EXPECT_STREQ(format.params[0].keywords[0].text, "ascii");
    EXPECT_EQ(format.params[0].keywords[0].shortLength, 3);
    EXPECT_EQ(format.params[1].kind, ScpiCore::kParamNumberOrKeyword);
    // Compared for equality, so a further flag bit set on the descriptor fails the test as well.
    EXPECT_EQ(format.params[1].flags, 1u | ScpiCore::kFlagKeywordForNumber | ScpiCore::kFlagOptional);
    // Path nodes have no handler; the common commands have no children.
    EXPECT_EQ(Node(0, 0).handler, nullptr);
}

TEST(Tree, NoNodeIsLeftOnThePlaceholder)
{
    // Comparing with an empty list, rather than testing a count, makes a failure print the paths
    // of the nodes concerned.
    const std::vector<std::string> pending =
        PathsWhere([](const SScpiNode& n) { return n.handler == &ScpiPending; });
    EXPECT_EQ(pending, std::vector<std::string>{});
}

TEST(Tree, NodesThatAnswerUndefinedByDesign)
{
    const std::vector<std::string> undefined = PathsWhere([](const SScpiNode& n) {
        return n.handler == &HandleUndefinedSwitch || n.handler == &HandleUndefinedValue;
    });
    const std::vector<std::string> expected = {
        "TRIGger:[SEQuence]:SLOPe", "OUTPut<n>", "SOURce<n>:POWer<n>:MODE",
        "SENSe<n>:SWEep:TRIGger:POINt", "SENSe<n>:CORRection:DATA", "SENSe<n>:OFFSet:CW",
        "SENSe<n>:PULSe<n>", "SENSe<n>:IF:GATE", "CALCulate<n>:DATA:SNP:SAVE",
        "OUTPut<n>:[STATe]", "SENSe<n>:OFFSet:CW:[STATe]", "SENSe<n>:PULSe<n>:DELay",
        "SENSe<n>:PULSe<n>:[STATe]", "SENSe<n>:IF:GATE:[STATe]", "SENSe<n>:IF:GATE:DELay",
        "SENSe<n>:IF:GATE:WIDTh", "SENSe<n>:IF:GATE:POINts", "SENSe<n>:IF:GATE:DINCrement",
    };
    // Multisets ignore order but still count duplicates. Order has to be ignored: PathsWhere finds
    // OUTPut<n> on level 0 before TRIGger:[SEQuence]:SLOPe on level 2, while the list has them the
    // other way round.
    EXPECT_EQ(std::multiset<std::string>(undefined.begin(), undefined.end()),
              std::multiset<std::string>(expected.begin(), expected.end()));
}

TEST(Errors, TableRowsAndSlipsAsTheInstrumentHasThem)
{
    EXPECT_EQ(kErrorTable[0].code, 0);
    EXPECT_EQ(kErrorTable[kErrorRows - 1].code, 593);
    std::set<int> codes;
    for (const SScpiError& row : kErrorTable)
        codes.insert(row.code);
    // A set drops duplicates, so equal sizes prove that no code occurs in two rows.
    EXPECT_EQ(codes.size(), std::size_t(kErrorRows));
    // The misspelled texts are the expected ones. Correcting the spelling in the table breaks this
    // test.
    EXPECT_STREQ(ErrorText(118), "Data flow is logicaly broken");
    EXPECT_STREQ(ErrorText(332), "External reference oscillator no PLL during measument");
    EXPECT_STREQ(ErrorText(333), "External reference oscillator no powerL");
    EXPECT_STREQ(ErrorText(334), "External reference oscillator no power during measumentL");
    // An empty string is required here, not a null pointer, which EXPECT_STREQ would tell apart
    // from "".
    EXPECT_STREQ(ErrorText(317), "");
    EXPECT_STREQ(ErrorText(569), "Unknown error 2");
    EXPECT_STREQ(ErrorText(584), "Unknown error 2");
    EXPECT_STREQ(ErrorText(12345), "");
}

TEST(Errors, MapResultTable)
{
    struct SCase {
        std::int32_t in;
        bool mapped;
        std::int32_t out;
        const char* text;
    };
    // The first row is the one case reported as not mapped: 0 keeps its code but still gets a
    // text. The last shows that a mapped code may pass through unchanged with an empty text, so
    // callers can't take an empty text as a sign of success.
    const SCase cases[] = {
        {0, false, 0, "No error"},
        {std::int32_t(0x80070057u), true, -224, "Illegal parameter value"},
        {-222, true, -222, "Data out of range"},
        {559, true, 559, "File name not found"},
        {1, true, -310, "System error"},
        {std::int32_t(0x80004003u), true, -310, "System error"},
        {std::int32_t(0x80004001u), true, -310, "System error"},
        {std::int32_t(0x80004005u), true, -109, "Missing parameter"},
        {1460, true, 1460, ""},
    };
    for (const SCase& c : cases) {
        // MapResult rewrites its first argument in place, so each row works on a copy and keeps
        // `in` for the failure message.
        std::int32_t code = c.in;
        ScpiCore::SScpiResult result;
        EXPECT_EQ(MapResult(code, &result), c.mapped) << c.in;
        EXPECT_EQ(code, c.out) << c.in;
        EXPECT_EQ(result.code, c.mapped ? c.out : 0) << c.in;
        EXPECT_EQ(result.text, c.text) << c.in;
    }
}

TEST(Errors, StatusByteSummary)
{
    SStatus status;
    // A fresh status must sum up to 0, which makes the bits seen further down the effect of the
    // fields set there.
    UpdateStatusByte(status);
    EXPECT_EQ(status.m_bStb, 0);
    status.m_wOperation = 0x8000; // bit 15 does not count
    UpdateStatusByte(status);
    EXPECT_EQ(status.m_bStb, 0);
    status.m_wOperation = 0x0001;
    status.m_wQuestionable = 0x4000;
    status.m_bEsr = 0x01;
    // The flag is inverted: 0 raises bit 0x04, while the default value left that bit clear above.
    status.m_bQueueFlag = 0;
    UpdateStatusByte(status);
    // In order, the bits come from the operation register, the questionable register, the event
    // status register and the queue flag, together 0xAC.
    EXPECT_EQ(status.m_bStb, 0x80 | 0x08 | 0x20 | 0x04);
    status = SStatus();
    // Bit 0x40 is not one of the summaries worked out here, so the update must leave it as it was.
    status.m_bStb = 0x40;
    UpdateStatusByte(status);
    EXPECT_EQ(status.m_bStb, 0x40);
}

// A device over the product tree, messages run on the test's thread.
class DeviceMessages : public ::testing::Test {
protected:
    // Declared before the device, because members are initialised in declaration order and the
    // device's constructor receives this buffer's address.
    ScpiCore::CIOBuffer m_buffer;
    CDevice* m_pDevice = new CDevice(&m_buffer);
    // Buffer and device point at each other; this back link can be set only once the device
    // exists. Each test gets a fresh fixture, and so a new pair.
    void SetUp() override { m_buffer.m_pDevice = m_pDevice; }
    std::string Run(const std::string& message)
    {
        m_pDevice->ProcessMessage(message.data(), message.size());
        // Sized from the waiting output, so one Take fetches the whole reply and the next Run sees
        // only its own. A message without a reply gives an empty string.
        std::string out(m_buffer.m_output.Count(), '\0');
        m_buffer.m_output.Take(out.data(), out.size());
        return out;
    }
    // Copies the codes, oldest first, and leaves the queue as it is.
    std::vector<int> Errors()
    {
        std::vector<int> codes;
        for (const SErrorEntry& e : m_pDevice->m_errors)
            codes.push_back(e.code);
        return codes;
    }
};

// In "#19abc" one length digit announces 9 bytes, but only "abc" and the newline follow. In
// "#9abc" nine length digits are announced and letters come instead. Both must give a single -161
// and no reply.
TEST_F(DeviceMessages, ABlockRunningPastItsCommandIsInvalid)
{
    // Handed over whole (the rings never do this), the parser still keeps inside the text.
    EXPECT_EQ(Run("SOUR:POW:CORR:DATA #19abc\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-161});
    // Errors() removes nothing, so without this the second check would also see the first -161.
    m_pDevice->m_errors.clear();
    EXPECT_EQ(Run("SOUR:POW:CORR:DATA #9abc\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-161});
}

TEST_F(DeviceMessages, ErrorQueueAndItsCommands)
{
    EXPECT_EQ(Run("SYST:ERR?\n"), "+0,\"No error\"\n");
    Run("FREQU\n");
    Run("SENS:FREQ:STAR 1 GIG\n");
    // Asking for the count leaves both entries in place for the queries that follow.
    EXPECT_EQ(Run("SYST:ERR:COUN?\n"), "2\n");
    // Each query takes the oldest entry, so the third finds the queue empty. The colon after each
    // semicolon restarts the path at the root, and the replies are joined by semicolons in one
    // line.
    EXPECT_EQ(Run("SYST:ERR?;:SYST:ERR?;:SYST:ERR?\n"),
              "-113,\"Undefined header\";-131,\"Invalid suffix\";+0,\"No error\"\n");
    Run("FREQU\n");
    Run("*CLS\n");
    EXPECT_EQ(Run("SYST:ERR:COUN?\n"), "0\n");
    for (int i = 0; i < 1003; ++i)
        m_pDevice->PushError(-113, "");
    // The pushes must outnumber the limit. Once the queue is full, its last entry becomes -350 and
    // the entries before it stay, so the size stops at the limit.
    EXPECT_EQ(m_pDevice->m_errors.size(), kErrorQueueLimit);
    EXPECT_EQ(m_pDevice->m_errors.back().code, -350);
    EXPECT_EQ(m_pDevice->m_errors[kErrorQueueLimit - 2].code, -113);
}

TEST_F(DeviceMessages, ProfileStoreWithoutTheLauncherObjects)
{
    // The sweeps cannot be stopped without the channels' nodes: the missing object's -310.
    EXPECT_EQ(Run("MMEM:STOR 'a.plp'\n"), "");
    EXPECT_EQ(Errors(), std::vector<int>{-310});
}

TEST_F(DeviceMessages, IdentificationWithoutAnApplicationObject)
{
    // Fields without a value stay empty but keep their commas, so the reply still has four fields.
    EXPECT_EQ(Run("*IDN?\n"), "Orbelan,,,0.0.1\n");
    EXPECT_TRUE(Errors().empty());
}

} // namespace
