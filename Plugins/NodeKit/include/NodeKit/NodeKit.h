#pragma once
// The kit every node library builds on, beside FlowCore's CBasePlugin and PL_EXPORT_NODE:
// numbered ports, typed settings with defaults, taking input packets, the pending slot through
// which a node sends, and the node's reports of broken assumptions.
//
// The kit is a static library linked into each node library; its names stay inside that
// library (hidden visibility). See docs/writing-a-node.md.
//
// How to add a node library:
//   1. Make the folder Plugins/NodeX/ with NodeX.cpp, tests/NodeXTest.cpp and a CMakeLists.txt:
//        plotara_node_plugin(NAME NodeX SOURCES NodeX.cpp LIBS NodeKit DESCRIPTION "...")
//        if(PLOTARA_TESTS)
//          plotara_node_test(NAME node_x_tests SOURCES tests/NodeXTest.cpp PLUGINS NodeX)
//        endif()
//      and list it in Plugins/CMakeLists.txt (add_subdirectory(NodeX)).
//   2. In NodeX.cpp derive TNodeX from FlowCore::CBasePlugin, name it with PL_NODE_CLASS(TNodeX),
//      register its ports in Register (in the documented order), read its settings with
//      CSettings in Initialize, send through a CPendingSlot in Process, and end the file with
//      PL_EXPORT_NODE(TNodeX).
//   3. Test it as a scheme with TestSupport/NodeScheme.h: sources in, recorded packets out.
//   The library lands in bin/Plugins/libNodeX.so, where every program finds it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FlowCore/LinkPoints.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "FlowCore/Translate.h"
#include "OrbelanCommon/XmlDom.h"

namespace NodeKit {

// ---------------------------------------------------------------- numbered ports

// The most numbered ports of one word a node registers: names have no length limit, but no
// scheme needs more, and a count of millions would only exhaust the memory.
inline constexpr int kMaxNumberedPorts = 65535;

// `word` followed by `number` in decimal ("vector1", "thread12", "subst1000"); any number of
// digits.
std::string NumberedPortName(std::string_view word, int number);

// Registers the inputs (outputs) word1 .. wordN in that order, each accepting `classes`;
// nothing for a count of 0 or less. Callers read N with NumberedPortCount.
void RegisterNumberedInputs(FlowCore::CExBasePlugin& node, std::string_view word, int count,
                            const FlowCore::CMetaClassSet& classes);
void RegisterNumberedOutputs(FlowCore::CExBasePlugin& node, std::string_view word, int count,
                             const FlowCore::CMetaClassSet& classes);

// The link points word1 .. wordN looked up again, entry i being the port numbered i + 1 (the
// first link point of that name). A port that is missing is an entry null. Each of the node's
// link points is looked at once, so the time grows with their number, not with its square.
std::vector<FlowCore::IInLinkPoint*> FindNumberedInputs(FlowCore::CExBasePlugin& node,
                                                        std::string_view word, int count);
std::vector<FlowCore::IOutLinkPoint*> FindNumberedOutputs(FlowCore::CExBasePlugin& node,
                                                          std::string_view word, int count);

// ---------------------------------------------------------------- settings

// A node's settings: the attributes of its `parameters` element in the scheme. Without the
// element (null) every setting takes its default.
class CSettings {
public:
    explicit CSettings(PLCore::CXmlNode parameters) : m_parameters(parameters) {}

    bool Given() const { return static_cast<bool>(m_parameters); }
    PLCore::CXmlNode Element() const { return m_parameters; }

    // Decimal integer read the C library's way (text without leading digits gives 0); a
    // missing or empty attribute gives the default.
    int Int(std::string_view name, int defaultValue) const;
    // An XML number; missing or no number: the default.
    double Double(std::string_view name, double defaultValue) const;
    // "true" / "false" in any case; any other text or none: the default.
    bool Bool(std::string_view name, bool defaultValue) const;
    // The text, "\n" pairs turned into line breaks; missing: the default.
    std::string Text(std::string_view name, const char* defaultValue = "") const;

private:
    PLCore::CXmlNode m_parameters;
};

// ---------------------------------------------------------------- taking packets

// A packet the node owns.
using PacketPtr = std::unique_ptr<FlowCore::CBasePacket>;

// Takes the next packet waiting at `input` (GetPacketCopyAndRelease): the node owns it. Null
// when none waits.
inline PacketPtr TakePacket(FlowCore::IInLinkPoint* input)
{
    return PacketPtr(input ? input->GetPacketCopyAndRelease() : nullptr);
}

// The packet as a `T`, or null.
template <typename T>
T* PacketAs(FlowCore::CBasePacket* packet)
{
    return dynamic_cast<T*>(packet);
}

// The packet classes a link point accepts, from a list of packet types:
// ClassesOf<FlowCore::CDoublePacket, FlowCore::CStringPacket>().
template <typename... T>
FlowCore::CMetaClassSet ClassesOf()
{
    return FlowCore::CMetaClassSet{FlowCore::MetaClassOf<T>()...};
}

// ---------------------------------------------------------------- sending

// The one packet a node holds for one output until the output's queue takes it.
//
// A node puts a packet into an empty slot only, and takes no input that would fill a slot that
// is still occupied, so a blocked output keeps input queued and the blocking travels back to
// the producers. At the end of each processing step the node offers every occupied slot.
class CPendingSlot {
public:
    CPendingSlot() = default;
    ~CPendingSlot() { Clear(); }
    CPendingSlot(const CPendingSlot&) = delete;
    CPendingSlot& operator=(const CPendingSlot&) = delete;

    bool Empty() const { return !m_packet; }
    FlowCore::CBasePacket* Get() const { return m_packet; }
    // Takes `packet` into an empty slot; false (the packet stays the caller's) when the slot is
    // occupied or the packet null.
    bool Put(FlowCore::CBasePacket* packet);
    bool Put(PacketPtr&& packet);
    // Deletes a held packet.
    void Clear();
    // Offers the held packet to `output` through `node`'s TrySend: 0 when the queue took it or
    // the output has no wire (then it is deleted), the slot being emptied; PLT_ERROR_QUEUE_FULL
    // or another failure (reported by TrySend) keeps it for the next step. 0 for an empty slot.
    int Offer(FlowCore::CExBasePlugin& node, FlowCore::IOutLinkPoint* output);

private:
    FlowCore::CBasePacket* m_packet = nullptr;
};

// For a node's own worker thread: offers `packet` to `output` until the queue takes it (0) or
// answers anything but PLT_ERROR_QUEUE_FULL, waiting 1 ms between offers while `stop` answers
// false (then PLT_ERROR_QUEUE_FULL). Without an output: PLT_ERROR_NO_LINK. The packet stays the
// caller's unless it was taken.
int OfferUntilTaken(FlowCore::IOutLinkPoint* output, FlowCore::CBasePacket* packet,
                    const std::function<bool()>& stop);

// ---------------------------------------------------------------- reports

// Where a check sits: build date, the node's unit ("NodeConst"), its operation as class and
// operation ("TNodeConst::Initialize") and the line. Made with NODEKIT_SITE.
struct SCheckSite {
    const char* date;
    const char* unit;
    const char* function;
    int line;
};
#define NODEKIT_SITE(unit, function) (::NodeKit::SCheckSite{__DATE__, (unit), (function), __LINE__})

// Reports the failed check `condition` through the assertion dialog; with the node's name
// (PAssertFunction, which also logs it) or without.
void ReportFailure(const SCheckSite& site, std::string_view condition);
void ReportFailure(const SCheckSite& site, std::string_view condition,
                   const std::string& nodeName);

// The condition text of a check that carries a message for the user: the condition, CR LF,
// and the message in parentheses.
std::string WithMessage(std::string_view condition, std::string_view message);

// A text in the nodes' text domain ("Plotara").
using FlowCore::Tr;

// ---------------------------------------------------------------- numbered port counts

// The count of a node's numbered ports, read from the setting `name` with its default. A count
// above kMaxNumberedPorts is reported at `site` for the node `nodeName` (the condition
// "count <= 65535") and held at that bound; a count below 0 gives 0.
int NumberedPortCount(const CSettings& settings, std::string_view name, int defaultValue,
                      const SCheckSite& site, const std::string& nodeName);

} // namespace NodeKit
