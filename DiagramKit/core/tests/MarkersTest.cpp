// The markers stand-in: made by the injected factory, 30 empty places, every call recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Markers.h"
#include "TestSupport/AssertCapture.h"

namespace {

using DiagramKit::CRecordingMarkersManager;
using Call = CRecordingMarkersManager::SCall;

// No object stands behind this address. The tests only hand it on and compare it, so code reached
// with it must not dereference it.
DiagramKit::DiagramInterface* const kDiagram =
    reinterpret_cast<DiagramKit::DiagramInterface*>(std::uintptr_t{0x1000});

TEST(MarkersStandInTest, RecordingFactoryMakesTheRecordingManager)
{
    auto manager = DiagramKit::RecordingMarkersFactory()(kDiagram);
    // The factory returns the interface type, so the cast is what proves which class was made. The
    // ASSERT ends the test before a null result is used.
    auto* recording = dynamic_cast<CRecordingMarkersManager*>(manager.get());
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->Diagram(), kDiagram);
    EXPECT_EQ(manager->GetMarkerCount(), 30);
    EXPECT_EQ(manager->GetRelationCount(), 10);
    // A null from a place within the count means an empty place, not a bad index.
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_EQ(manager->GetMarker(i), nullptr);
}

TEST(MarkersStandInTest, EveryCallIsRecorded)
{
    CRecordingMarkersManager manager(kDiagram);
    // Calls made through the interface and calls made on the object itself must land in the same
    // record.
    DiagramKit::IMarkersManager& markers = manager;
    markers.Reset();
    markers.Update(nullptr);
    markers.UpdateStat(nullptr, true);
    manager.BlockUpdate(true);
    EXPECT_TRUE(manager.IsUpdateBlocked());
    manager.UpdateSeries(3, nullptr);
    manager.SwapTraces(1, 2);
    // The key is kept in a variable so that the last check can show KeyDown left it at 40.
    int key = 40;
    manager.KeyDown(key, 0);
    manager.CallbackChanged(nullptr, DiagramKit::mpNewSweep);
    manager.WriteMarksToXMLNode(PLCore::CXmlNode(), "markerPreset");
    markers.GetMarker(4);
    // The whole list is compared, so order counts and an extra entry fails. IsUpdateBlocked was
    // called too but is absent: the query is not recorded. mpNewSweep is recorded as its number,
    // 9.
    EXPECT_EQ(manager.Calls(), (std::vector<Call>{{"Reset", ""},
                                                  {"Update", "null"},
                                                  {"UpdateStat", "null, true"},
                                                  {"BlockUpdate", "true"},
                                                  {"UpdateSeries", "3, null"},
                                                  {"SwapTraces", "1, 2"},
                                                  {"KeyDown", "40, 0"},
                                                  {"CallbackChanged", "null, 9"},
                                                  {"WriteMarksToXMLNode", "markerPreset"},
                                                  {"GetMarker", "4"}}));
    EXPECT_EQ(key, 40);
}

TEST(MarkersStandInTest, TheRecordKeepsTheNewestCallsAndStaysBounded)
{
    // A diagram of a running program gets an update per block and sweep, for hours.
    CRecordingMarkersManager manager(kDiagram);
    const std::size_t kept = CRecordingMarkersManager::kKeptCalls;
    // Ten times the limit forces old calls out. The index goes in as the first argument and so
    // numbers each call.
    for (unsigned i = 0; i < 10 * kept; ++i)
        manager.SwapTraces(static_cast<int>(i), 0);
    const auto& calls = manager.Calls();
    // The size may lie anywhere from kept to twice kept, which leaves room for dropping old calls
    // in batches instead of one per call.
    EXPECT_GE(calls.size(), kept);
    EXPECT_LE(calls.size(), 2 * kept);
    ASSERT_FALSE(calls.empty());
    // The last index is 10 * kept - 1. The loop below can compare whole argument texts because
    // std::stoul stops at the comma.
    EXPECT_EQ(calls.back(), (Call{"SwapTraces", std::to_string(10 * kept - 1) + ", 0"}));
    // In order: each kept call follows the one before it.
    for (std::size_t i = 1; i < calls.size(); ++i)
        EXPECT_EQ(std::stoul(calls[i].arguments), std::stoul(calls[i - 1].arguments) + 1) << i;
}

TEST(MarkersStandInTest, PlaceBeyondTheCountIsReported)
{
    AssertCapture asserts;
    CRecordingMarkersManager manager(kDiagram);
    // With 30 and 10 places, 30 and 10 are the first indexes past the end. Each gives null and one
    // reported assert.
    EXPECT_EQ(manager.GetMarker(30), nullptr);
    EXPECT_EQ(manager.GetRelation(10), nullptr);
    EXPECT_EQ(asserts.Expressions(), (std::vector<std::string>{"uIndex < GetMarkerCount()",
                                                               "uIndex < GetRelationCount()"}));
}

TEST(MarkersStandInTest, InjectedFactoryIsUsedUntilReset)
{
    DiagramKit::DiagramInterface* seen = nullptr;
    // The lambda refers to the local variable seen, so the empty factory set at the end must
    // replace it before the test returns.
    DiagramKit::SetMarkersManagerFactory([&seen](DiagramKit::DiagramInterface* diagram) {
        seen = diagram;
        // Made with null on purpose of the check: kDiagram can reach seen only as the factory's
        // argument.
        auto manager = std::make_unique<CRecordingMarkersManager>(nullptr);
        manager->Repaint(); // marks the object as this factory's
        return manager;
    });
    auto made = DiagramKit::CreateMarkersManager(kDiagram);
    EXPECT_EQ(seen, kDiagram);
    auto* recording = dynamic_cast<CRecordingMarkersManager*>(made.get());
    ASSERT_NE(recording, nullptr);
    // Repaint is the single recorded call, so creating the manager adds none of its own.
    EXPECT_EQ(recording->Calls().size(), 1u);

    // the reset back to the real manager: MarkerModelTest.DefaultFactoryMakesTheMarkersManager
    DiagramKit::SetMarkersManagerFactory({});
}

} // namespace
