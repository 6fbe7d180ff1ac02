// The slot order of the interfaces: a plug-in compiled against the declarations calls an
// operation through its place in the table, so a declaration moved in the header would send
// such calls to another operation.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "DiagramKit/Measurement.h"
#include "DiagramKitTestSupport/TraceStub.h"

namespace DiagramKitTest {
namespace {

// Calls slot `slot` of the object's table the way compiled code does.
template <typename Result, typename Object, typename... Args>
Result CallSlot(Object* object, std::size_t slot, Args... args)
{
    using Fn = Result (*)(Object*, Args...);
    Fn* table = *reinterpret_cast<Fn**>(object);
    return table[slot](object, args...);
}

TEST(InterfaceSlotTest, TraceInterfaceSlots)
{
    TraceStub trace("T", nullptr);
    TraceInterface* t = &trace;
    struct Case {
        std::size_t slot;
        const char* operation;
    };
    // TraceInterface has no destructor slot: slot n is entry n.
    const Case cases[] = {
        {5, "SetAutoScale"}, {24, "Activate"}, {25, "Deactivate"}, {61, "Repaint"}, {63, "Update"},
    };
    for (const Case& c : cases) {
        trace.slotCalls.clear();
        CallSlot<void>(t, c.slot);
        EXPECT_EQ(trace.slotCalls, (std::vector<std::string>{c.operation})) << "slot " << c.slot;
    }
    trace.slotCalls.clear();
    CallSlot<void, TraceInterface, bool>(t, 60, true);
    EXPECT_EQ(trace.slotCalls, (std::vector<std::string>{"FilterParametersUpdated"}));
    trace.slotCalls.clear();
    EXPECT_EQ((CallSlot<Platform::IDispatch*>(t, 64)), nullptr);
    EXPECT_EQ(trace.slotCalls, (std::vector<std::string>{"GetAutomationInterface"}));
}

TEST(InterfaceSlotTest, MeasurementInterfaceSlots)
{
    CMeasurement channel;
    channel.SetPointsCount(17);
    channel.SetStimulusQuantity("GHz");
    channel.SetStimulusRange(5, 1, true);
    MeasurementInterface* m = &channel;
    // The destructor of slot 0 takes two entries (complete and deleting): slot n is entry n + 1.
    EXPECT_EQ((CallSlot<int>(m, 14 + 1)), 17);                 // GetPointsCount
    EXPECT_EQ((CallSlot<std::int64_t>(m, 6 + 1)), 1000000000); // GetStimulusMultiplier
    EXPECT_EQ((CallSlot<double>(m, 7 + 1)), 1e9);              // GetStimulusStart
    EXPECT_EQ((CallSlot<double>(m, 8 + 1)), 5e9);              // GetStimulusStop
    EXPECT_TRUE((CallSlot<bool>(m, 17 + 1)));                  // HasReversedSweep
    EXPECT_FALSE((CallSlot<bool>(m, 18 + 1)));                 // StimulusHidden
    EXPECT_FALSE((CallSlot<bool>(m, 21 + 1)));                 // GetVisible
}

} // namespace
} // namespace DiagramKitTest
