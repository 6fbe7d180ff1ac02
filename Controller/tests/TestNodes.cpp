/*
 * Implements a numbered source and a summing sink whose results show whether packets were lost,
 * repeated or left behind. The source numbers packets by how many it has sent and keeps a refused
 * one for the next attempt, so the sequence has no gaps. The sink feeds its totals from either its
 * processing step or a packet handler, never both, and can be told to fail while saving or
 * restoring.
 */
#include "TestNodes.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "FlowCore/ErrorCodes.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace schemetest {

using FlowCore::CBasePacket;
using FlowCore::CDoublePacket;
using FlowCore::CStringPacket;
using FlowCore::MetaClassOf;

// ---------------------------------------------------------------- generator

int TTestGenerator::Register(PLCore::CXmlNode parameters)
{
    RegisterOutLinkPoint("out", {MetaClassOf<CDoublePacket>()});
    RegisterInLinkPoint("text", {MetaClassOf<CStringPacket>()});
    m_out = GetOutLinkPoint("out");
    m_count = std::max(0, PLCore::GetNodeIntValue(parameters, "@count", 1000));
    // With count 10 and initial 50 this gives 10; with count 5000 and initial 3000 it gives 1000.
    // The lower bound of 0 on m_count keeps the clamp's limits in order.
    m_initial = std::clamp(PLCore::GetNodeIntValue(parameters, "@initial", 0), 0,
                           std::min(m_count, 1000));
    m_neverReady = !PLCore::GetNodeBoolValue(parameters, "@ready", true);
    return 0;
}

int TTestGenerator::Initialize(PLCore::CXmlNode)
{
    Note("init");
    // Stops early when the queue refuses a packet; Process sends the rest.
    while (m_sent.load() < m_initial && SendNext()) {
    }
    return 0;
}

int TTestGenerator::Finalize()
{
    Note("final");
    // A packet the queue refused still belongs to the node, so it is freed here; after a
    // successful send the pointer is already null.
    delete m_pending;
    m_pending = nullptr;
    return 0;
}

bool TTestGenerator::SendNext()
{
    // A new packet is made only when none is waiting, so a refused number is retried unchanged.
    if (!m_pending)
        m_pending = new CDoublePacket(m_sent.load());
    if (TrySend(m_pending, m_out) != 0)
        return false;
    // The packet now belongs to the receiving side, so the pointer is cleared without a delete.
    m_pending = nullptr;
    ++m_sent;
    return true;
}

void TTestGenerator::Process()
{
    if (m_sent.load() < m_count)
        SendNext();
}

bool TTestGenerator::GetReadyFinalize()
{
    return !m_neverReady && m_sent.load() >= m_count;
}

// ---------------------------------------------------------------- counter

int TTestCounter::Register(PLCore::CXmlNode parameters)
{
    RegisterInLinkPoint("in", {MetaClassOf<CDoublePacket>()});
    RegisterOutLinkPoint("out", {MetaClassOf<CDoublePacket>()});
    m_in = GetInLinkPoint("in");
    m_gui = PLCore::GetNodeBoolValue(parameters, "@gui", false);
    m_save = PLCore::GetNodeStringValue(parameters, "@save", "ok");
    return 0;
}

int TTestCounter::Initialize(PLCore::CXmlNode)
{
    Note("init");
    if (m_gui)
        m_in->SetEvent(FlowCore::BindInPacketEvent(this, &TTestCounter::OnPacket), true);
    return 0;
}

int TTestCounter::Finalize()
{
    Note("final");
    return 0;
}

void TTestCounter::Take(const CBasePacket* packet)
{
    // Packets of other types change neither total. Fractions are cut off: 2.9 adds 2.
    if (const auto* number = dynamic_cast<const CDoublePacket*>(packet)) {
        ++m_count;
        m_sum += static_cast<long long>(number->GetValue());
    }
}

void TTestCounter::OnPacket(FlowCore::ISubscriber*, CBasePacket* packet, bool&)
{
    Take(packet);
}

void TTestCounter::Process()
{
    // The handler does the counting in this mode; reading here as well would take packets away
    // from it.
    if (m_gui)
        return;
    // Runs until the input is empty. Each copy belongs to this node and must be deleted.
    while (CBasePacket* packet = m_in->GetPacketCopyAndRelease()) {
        Take(packet);
        delete packet;
    }
}

int TTestCounter::Serialize(PLCore::CXmlNode element, const char*)
{
    if (m_save == "throw")
        throw std::runtime_error("counter cannot save");
    if (m_save == "fail")
        return -1;
    PLCore::AddAttribute(element, "count", m_count.load());
    PLCore::AddAttribute(element, "sum", std::to_string(m_sum.load()));
    return 0;
}

int TTestCounter::Deserialize(PLCore::CXmlNode element, const char*)
{
    // Thrown before any total is changed, so a failed restore keeps the old values.
    if (PLCore::GetNodeStringValue(element, "@restore") == "throw")
        throw std::runtime_error("counter cannot restore");
    m_count = PLCore::GetNodeIntValue(element, "@count", 0);
    const std::string sum = PLCore::GetNodeStringValue(element, "@sum", "0");
    long long value = 0;
    // Text without a leading number, or out of range, leaves 0; "12x" gives 12.
    std::from_chars(sum.data(), sum.data() + sum.size(), value);
    m_sum = value;
    return 0;
}

} // namespace schemetest
