// The channel context store without threads: what it learns, the replace groups, and what
// counts as identical.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceContext.h"
#include "FlowCore/DeviceNames.h"

namespace {

using FlowCore::CDevCommand;
using FlowCore::CDevParameter;
using NodeVirtualDevice::TDeviceContext;

// A parameter command with its status and element size (the node scheme's Prm has neither).
std::unique_ptr<CDevParameter> Par(std::uint16_t command, std::uint16_t id,
                                   std::vector<double> values, std::int16_t status = 0,
                                   std::uint8_t size = 4)
{
    // The value count is the size of `values`, so an empty list gives a frame that names a
    // parameter but carries no values, as the P_MODE read in the last test does.
    auto p = std::make_unique<CDevParameter>(id, static_cast<std::uint32_t>(values.size()), size,
                                             0, command);
    for (unsigned i = 0; i < values.size(); ++i)
        p->SetValue(i, values[i]);
    // The default status 0 lets a set pass as a confirmed reply. A frame that should look
    // unanswered has to be given kNewStatus explicitly, because Push refuses that status.
    p->SetStatus(status);
    return p;
}

// "id:v1,v2 ..." for each stored command, oldest first.
std::string Contents(const TDeviceContext& context)
{
    std::string text;
    for (const auto& c : context.Commands()) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(c->ParameterID()) + ':';
        // The cast drops the fraction, so 5.0 prints as "5". Passing the double itself to
        // std::to_string would give "5.000000" and match none of the expected texts.
        for (unsigned i = 0; i < c->ValuesCount(); ++i)
            text += (i ? "," : "") + std::to_string(static_cast<long>(c->Value(i)));
    }
    return text;
}

// A corrected reply counts as confirmed too. The context keeps its own copy with the status put
// back to kNewStatus, so reply and stored frame must end up with different statuses.
TEST(DeviceContext, StoresConfirmedSetsAsUnsentSetFrames)
{
    TDeviceContext context;
    auto reply = Par(FlowCore::OB_SET, FlowCore::P_AVERAGING, {10}, FlowCore::OB_PARAMETER_CORRECTED);
    NodeVirtualDevice::SetHeaderId(*reply, 3);
    ASSERT_EQ(context.Push(*reply), 0);
    // This has to be fatal: with an empty store the index on the next line would read past the
    // end.
    ASSERT_EQ(context.Commands().size(), 1u);
    const CDevParameter& stored = *context.Commands()[0];
    EXPECT_EQ(stored.Command(), FlowCore::OB_SET);
    EXPECT_EQ(stored.Status(), CDevCommand::kNewStatus);
    EXPECT_EQ(stored.Value(0), 10);
    // The reply itself is left as it was.
    EXPECT_EQ(reply->Status(), FlowCore::OB_PARAMETER_CORRECTED);
}

// Push accepts a frame when its signature is intact, it is an OB_SET and its status shows a
// confirmed answer. The cases break these conditions, and each gets a fresh context, so a frame
// stored by mistake is reported for its own case.
TEST(DeviceContext, LearnsNothingFromOtherFrames)
{
    struct Case {
        const char* what;
        std::unique_ptr<CDevCommand> frame;
    };
    std::vector<Case> cases;
    cases.push_back({"negative status", Par(FlowCore::OB_SET, FlowCore::P_AVERAGING, {1},
                                            FlowCore::OB_PARAMETER_INCORRECT)});
    cases.push_back({"new frame status", Par(FlowCore::OB_SET, FlowCore::P_AVERAGING, {1},
                                             CDevCommand::kNewStatus)});
    // The status is 0 here, so it is the command that must make Push refuse the frame.
    cases.push_back({"OB_GET", Par(FlowCore::OB_GET, FlowCore::P_AVERAGING, {1})});
    cases.push_back({"OB_RUN", std::make_unique<CDevCommand>(FlowCore::OB_RUN)});
    auto broken = Par(FlowCore::OB_SET, FlowCore::P_AVERAGING, {1, 2});
    broken->Head()[0] = 0;   // no signature
    cases.push_back({"bad signature", std::move(broken)});
    for (Case& c : cases) {
        TDeviceContext context;
        EXPECT_EQ(context.Push(*c.frame), -1) << c.what;
        EXPECT_TRUE(context.Commands().empty()) << c.what;
    }
}

// Ids of one replace group compete for a single entry, while any other id competes with itself. In
// the first case 79 removes the earlier list entry and is appended behind 4, which gives "4:5
// 79:2".
TEST(DeviceContext, ReplaceGroupsShareOnePlace)
{
    struct Case {
        std::vector<std::pair<std::uint16_t, double>> pushes;
        std::string expected;
    };
    using namespace FlowCore;
    const std::vector<Case> cases = {
        // The newer member of a group replaces the older and moves to the end.
        {{{P_RF_OUT_LIST2, 1}, {P_AVERAGING, 5}, {P_RF_OUT2, 2}}, "4:5 79:2"},
        {{{P_RF_OUT, 1}, {P_RF_OUT_LIST, 2}, {P_RF_OUT_LIST2, 3}, {P_RF_OUT2, 4}}, "79:4"},
        {{{P_FREQUENCY, 1}, {P_AVERAGING, 5}, {P_FREQUENCY, 2}}, "4:5 0:2"},
        {{{P_FREQUENCY_LIST2, 1}, {P_FREQUENCY, 2}}, "0:2"},
        // Different groups and plain ids keep their own places; P_MODE is stored like any id.
        {{{P_FREQUENCY, 1}, {P_RF_OUT, 2}, {P_MODE, 18}, {P_AVERAGING, 3}}, "0:1 12:2 3:18 4:3"},
        {{{P_AVERAGING, 1}, {P_INTERVAL, 2}, {P_AVERAGING, 3}}, "5:2 4:3"},
    };
    for (const Case& c : cases) {
        TDeviceContext context;
        // The frame is a temporary that dies with this statement, so what Contents reads
        // afterwards has to be the context's own copy.
        for (const auto& [id, value] : c.pushes)
            ASSERT_EQ(context.Push(*Par(OB_SET, id, {value})), 0);
        EXPECT_EQ(Contents(context), c.expected);
    }
}

// Contains compares frames byte by byte, leaving out the status and the header id. Those two
// change between sending and answering, so comparing them would make equal settings look
// different.
TEST(DeviceContext, IdenticalMeansTheSameBytesApartFromStatusAndHeaderId)
{
    using namespace FlowCore;
    TDeviceContext context;
    ASSERT_EQ(context.Push(*Par(OB_SET, P_FREQUENCY, {1000, 2000}, OB_PARAMETER_CORRECTED)), 0);

    // Status 0 against the stored frame's kNewStatus, and header id 7: the two ignored fields are
    // set apart on purpose while the rest stays equal.
    auto same = Par(OB_SET, P_FREQUENCY, {1000, 2000}, 0);
    NodeVirtualDevice::SetHeaderId(*same, 7);
    EXPECT_TRUE(context.Contains(*same));
    // The same bytes read as a plain command frame.
    EXPECT_TRUE(context.Contains(CDevCommand(same.get())));

    EXPECT_FALSE(context.Contains(*Par(OB_SET, P_FREQUENCY, {1000, 2001})));     // a value
    EXPECT_FALSE(context.Contains(*Par(OB_SET, P_FREQUENCY, {1000})));           // the count
    EXPECT_FALSE(context.Contains(*Par(OB_GET, P_FREQUENCY, {1000, 2000})));     // the command
    // The values are equal as numbers, but two-byte elements give other bytes than the four-byte
    // ones stored.
    EXPECT_FALSE(context.Contains(*Par(OB_SET, P_FREQUENCY, {1000, 2000}, 0, 2))); // element size
    EXPECT_FALSE(context.Contains(*Par(OB_SET, P_FREQUENCY_LIST2, {1000, 2000}))); // the id
    // Apart from the signature this frame equals the stored one, so a match here would mean that
    // the signature was not looked at.
    auto broken = Par(OB_SET, P_FREQUENCY, {1000, 2000});
    broken->Head()[0] = 0;
    EXPECT_FALSE(context.Contains(*broken));
}

// The header id takes bytes 12 to 15 with the lowest byte first: 0x01020304 puts 0x04 into byte 12
// and 0x01 into byte 15. Reading it back must give the same number.
TEST(DeviceContext, HeaderFieldHelpersWriteLittleEndian)
{
    CDevCommand cmd(FlowCore::OB_RUN);
    NodeVirtualDevice::SetHeaderId(cmd, 0x01020304u);
    EXPECT_EQ(cmd.Head()[12], 0x04);
    EXPECT_EQ(cmd.Head()[15], 0x01);
    EXPECT_EQ(NodeVirtualDevice::HeaderId(cmd), 0x01020304u);
    NodeVirtualDevice::SetCommandField(cmd, FlowCore::OB_SET);
    EXPECT_EQ(cmd.Command(), FlowCore::OB_SET);
    // A frame without a parameter yields -1, which cannot be mistaken for an id, since 0 is a real
    // one (P_FREQUENCY). A read without values still has its id.
    EXPECT_EQ(NodeVirtualDevice::ParameterIdOf(CDevCommand(FlowCore::OB_RUN)), -1);
    EXPECT_EQ(NodeVirtualDevice::ParameterIdOf(*Par(FlowCore::OB_GET, FlowCore::P_MODE, {})),
              FlowCore::P_MODE);
}

} // namespace
