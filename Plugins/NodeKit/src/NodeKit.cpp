#include "NodeKit/NodeKit.h"

#include <chrono>
#include <thread>

#include "FlowCore/Translate.h"

#include "FlowCore/ErrorCodes.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Translate.h"

namespace NodeKit {

namespace {

std::string AttributePath(std::string_view name)
{
    std::string path = "@";
    path += name;
    return path;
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
    std::vector<FlowCore::IInLinkPoint*> points;
    for (int i = 0; i < count; ++i)
        points.push_back(node.GetInLinkPoint(NumberedPortName(word, i + 1).c_str()));
    return points;
}

std::vector<FlowCore::IOutLinkPoint*> FindNumberedOutputs(FlowCore::CExBasePlugin& node,
                                                          std::string_view word, int count)
{
    std::vector<FlowCore::IOutLinkPoint*> points;
    for (int i = 0; i < count; ++i)
        points.push_back(node.GetOutLinkPoint(NumberedPortName(word, i + 1).c_str()));
    return points;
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
    if (!packet || m_packet)
        return false;
    m_packet = packet.release();
    return true;
}

void CPendingSlot::Clear()
{
    delete m_packet;
    m_packet = nullptr;
}

int CPendingSlot::Offer(FlowCore::CExBasePlugin& node, FlowCore::IOutLinkPoint* output)
{
    if (!m_packet)
        return FlowCore::PLT_OK;
    const int result = node.TrySend(m_packet, output);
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
        FlowCore::CBasePacket* handed = packet;
        const int result = output->AddPacket(handed);
        if (result != FlowCore::PLT_ERROR_QUEUE_FULL || stop())
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ReportFailure(const SCheckSite& site, std::string_view condition)
{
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

std::string Tr(const char* text)
{
    return FlowCore::Tr(text);
}

} // namespace NodeKit
