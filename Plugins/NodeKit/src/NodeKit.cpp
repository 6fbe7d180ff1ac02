/*
 * Turns a port word and a count into link points and back, reads typed settings, and moves held
 * packets out of a node. Registration and lookup share one naming rule: NumberedPortName builds
 * the names and PortNumber parses them back, so the two must change together. The settings readers
 * all go through AttributePath to PLCore, and NumberedPortCount adds the clamp that keeps a count
 * usable for registration. On the sending side a packet leaves its holder only on a success
 * answer; after a refusal the slot or the caller still has it and can offer it again.
 */
#include "NodeKit/NodeKit.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "FlowCore/Translate.h"

#include "FlowCore/ErrorCodes.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Translate.h"

namespace NodeKit {

namespace {

// The setting "count" becomes "@count", the XPath form for an attribute, as opposed to a child
// element of that name.
std::string AttributePath(std::string_view name)
{
    std::string path = "@";
    path += name;
    return path;
}

// The number N when `name` is exactly NumberedPortName(word, N) for an N from 1 to `count`,
// else 0.
int PortNumber(std::string_view name, std::string_view word, int count)
{
    // A name no longer than the word stops here, so `digits` below has at least one character and
    // front() is valid.
    if (name.size() <= word.size() || name.substr(0, word.size()) != word)
        return 0;
    const std::string_view digits = name.substr(word.size());
    // from_chars itself would accept a leading zero or a minus sign, so the first character is
    // checked before parsing.
    if (digits.front() < '1' || digits.front() > '9')
        return 0;   // "vector01", "vector-1" and "vector+1" are no port names
    int number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A number too large for int sets `ec`, trailing text as in "vector12b" leaves `end` short of
    // the last character, and "vector4" with a count of 3 is out of range.
    if (ec != std::errc() || end != digits.data() + digits.size() || number > count)
        return 0;
    return number;
}

// The numbered link points among a node's `total` link points, found by index with `at`: each
// name is read once.
template <typename Point, typename At>
std::vector<Point*> FindNumbered(unsigned total, At at, std::string_view word, int count)
{
    // The full size is set up front, so entry number - 1 exists for any number PortNumber can
    // return.
    std::vector<Point*> points(static_cast<std::size_t>(std::max(count, 0)), nullptr);
    for (unsigned k = 0; k < total && !points.empty(); ++k) {
        Point* point = at(k);
        const int number = point ? PortNumber(point->GetName(), word, count) : 0;
        // The test for 0 must come first, since index number - 1 would otherwise lie before the
        // start.
        if (number > 0 && !points[number - 1])
            points[number - 1] = point;
    }
    return points;
}

} // namespace

std::string NumberedPortName(std::string_view word, int number)
{
    std::string name(word);
    name += std::to_string(number);
    return name;
}

void RegisterNumberedInputs(FlowCore::CExBasePlugin& node, std::string_view word, int count,
                            const FlowCore::CMetaClassSet& classes)
{
    for (int i = 0; i < count; ++i)
        node.RegisterInLinkPoint(NumberedPortName(word, i + 1).c_str(), classes, FlowCore::lptData);
}

void RegisterNumberedOutputs(FlowCore::CExBasePlugin& node, std::string_view word, int count,
                             const FlowCore::CMetaClassSet& classes)
{
    for (int i = 0; i < count; ++i)
        node.RegisterOutLinkPoint(NumberedPortName(word, i + 1).c_str(), classes,
                                  FlowCore::lptData);
}

std::vector<FlowCore::IInLinkPoint*> FindNumberedInputs(FlowCore::CExBasePlugin& node,
                                                        std::string_view word, int count)
{
    return FindNumbered<FlowCore::IInLinkPoint>(
        node.GetInLinkPointsCount(), [&](unsigned k) { return node.GetInLinkPoint(k); }, word,
        count);
}

std::vector<FlowCore::IOutLinkPoint*> FindNumberedOutputs(FlowCore::CExBasePlugin& node,
                                                          std::string_view word, int count)
{
    return FindNumbered<FlowCore::IOutLinkPoint>(
        node.GetOutLinkPointsCount(), [&](unsigned k) { return node.GetOutLinkPoint(k); }, word,
        count);
}

int NumberedPortCount(const CSettings& settings, std::string_view name, int defaultValue,
                      const SCheckSite& site, const std::string& nodeName)
{
    const int count = settings.Int(name, defaultValue);
    // A negative count such as -7 becomes 0 without a report; only the upper bound is reported.
    if (count <= kMaxNumberedPorts)
        return std::max(count, 0);
    ReportFailure(site, std::string(name) + " <= " + std::to_string(kMaxNumberedPorts), nodeName);
    return kMaxNumberedPorts;
}

int CSettings::Int(std::string_view name, int defaultValue) const
{
    return PLCore::GetNodeIntValue(m_parameters, AttributePath(name), defaultValue);
}

double CSettings::Double(std::string_view name, double defaultValue) const
{
    return PLCore::GetNodeDoubleValue(m_parameters, AttributePath(name), defaultValue);
}

bool CSettings::Bool(std::string_view name, bool defaultValue) const
{
    return PLCore::GetNodeBoolValue(m_parameters, AttributePath(name), defaultValue);
}

std::string CSettings::Text(std::string_view name, const char* defaultValue) const
{
    return PLCore::GetNodeStringValue(m_parameters, AttributePath(name), defaultValue);
}

bool CPendingSlot::Put(FlowCore::CBasePacket* packet)
{
    if (!packet || m_packet)
        return false;
    m_packet = packet;
    return true;
}

bool CPendingSlot::Put(PacketPtr&& packet)
{
    // The check comes before release(), so a refused packet is still owned by the caller's
    // pointer.
    if (!packet || m_packet)
        return false;
    m_packet = packet.release();
    return true;
}

void CPendingSlot::Clear()
{
    // Deleting null does nothing, and resetting the pointer keeps the destructor from deleting the
    // same packet again.
    delete m_packet;
    m_packet = nullptr;
}

int CPendingSlot::Offer(FlowCore::CExBasePlugin& node, FlowCore::IOutLinkPoint* output)
{
    if (!m_packet)
        return FlowCore::PLT_OK;
    const int result = node.TrySend(m_packet, output);
    // After any other answer the packet stays, and Put refuses a newer one, so packets leave in
    // the order they came.
    if (result == FlowCore::PLT_OK)
        m_packet = nullptr;   // the queue owns it, or it was deleted for want of a wire
    return result;
}

int OfferUntilTaken(FlowCore::IOutLinkPoint* output, FlowCore::CBasePacket* packet,
                    const std::function<bool()>& stop)
{
    if (!output)
        return FlowCore::PLT_ERROR_NO_LINK;
    for (;;) {
        // AddPacket takes the pointer by reference, so it gets a copy; `packet` stays intact for
        // the next round.
        FlowCore::CBasePacket* handed = packet;
        const int result = output->AddPacket(handed);
        // `stop` is asked only after a full queue, so even a stop that is already set allows one
        // offer.
        if (result != FlowCore::PLT_ERROR_QUEUE_FULL || stop())
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ReportFailure(const SCheckSite& site, std::string_view condition)
{
    // A string_view need not end in a null character, hence the copy before c_str().
    const std::string text(condition);
    PLCore::AssertFunction(site.date, site.unit, site.function, site.line, text.c_str());
}

void ReportFailure(const SCheckSite& site, std::string_view condition,
                   const std::string& nodeName)
{
    const std::string text(condition);
    PLCore::PAssertFunction(site.date, site.unit, site.function, site.line, text.c_str(),
                            nodeName.c_str());
}

std::string WithMessage(std::string_view condition, std::string_view message)
{
    std::string text(condition);
    text += "\r\n(";
    text += message;
    text += ")";
    return text;
}

} // namespace NodeKit
