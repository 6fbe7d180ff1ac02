/*
 * Forwards packets from a receiving link point to a sending one, as the border between a scheme
 * and a node nested with it. One class serves both directions: m_bOutput decides which of the two
 * points the port creates and owns in DoRegister, and the other is lent to it through SetInput or
 * SetOutput. Registration has to come first, because it resets both pointers. DoProcess then moves
 * the packets, holding at most one refused packet in m_pending, which m_pendingLock guards, until
 * a later step or DoFinalize disposes of it.
 */
#include "Controller/PluginSchemePort.h"

#include "FlowCore/DevCommand.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Diagnostics.h"

namespace Controller {

namespace {
constexpr const char* kSourceFile = "ModuleSchemePort";
} // namespace

FlowCore::CMetaClassSet SchemePortClasses()
{
    using namespace FlowCore;
    return CMetaClassSet{MetaClassOf<CDevCommand>(),       MetaClassOf<CDoubleVector>(),
                         MetaClassOf<CDoubleVectorPart>(), MetaClassOf<CDoubleMatrix>(),
                         MetaClassOf<CDoublePacket>(),     MetaClassOf<CStringPacket>(),
                         MetaClassOf<CStructure>()};
}

TPluginSchemePort::TPluginSchemePort(bool output) : m_bOutput(output) {}

TPluginSchemePort::~TPluginSchemePort()
{
    // Only the own link point: the other one belongs to the nested node.
    if (m_bOutput)
        delete m_receiving.load();
    else
        delete m_sending.load();
}

FlowCore::IInLinkPoint* TPluginSchemePort::GetInLinkPoint(unsigned index)
{
    if (index != 0)
        PLCore::PAssertFunction(__DATE__, kSourceFile, "TPluginSchemePort::GetInLinkPoint",
                                __LINE__, "index==0", m_name.c_str());
    return m_receiving.load();
}

FlowCore::IOutLinkPoint* TPluginSchemePort::GetOutLinkPoint(unsigned index)
{
    if (index != 0)
        PLCore::PAssertFunction(__DATE__, kSourceFile, "TPluginSchemePort::GetOutLinkPoint",
                                __LINE__, "index==0", m_name.c_str());
    return m_sending.load();
}

// Only the port's own link point is counted: an output port reports 1 in and 0 out, an input port
// 0 in and 1 out. The borrowed point is still returned by its getter at index 0.
unsigned TPluginSchemePort::GetInLinkPointsCount() { return m_bOutput ? 1 : 0; }
unsigned TPluginSchemePort::GetOutLinkPointsCount() { return m_bOutput ? 0 : 1; }

void TPluginSchemePort::SetName(const char* name) { m_name = name ? name : ""; }
std::string TPluginSchemePort::Name() { return m_name; }
bool TPluginSchemePort::Initialized() { return m_initialized.load(); }

int TPluginSchemePort::DoInitialize(FlowCore::IEnvironmentInterface*, PLCore::CXmlNode)
{
    {
        std::lock_guard lock(m_pendingLock);
        delete m_pending;
        m_pending = nullptr;
    }
    // Set last, since the processor runs DoProcess only on a node that reports itself initialized.
    m_initialized.store(true);
    return 0;
}

int TPluginSchemePort::DoFinalize()
{
    m_initialized.store(false);
    FlowCore::CBasePacket* dropped = nullptr;
    {
        // Waits for a DoProcess in progress, which holds this lock for its whole step. The packet
        // is deleted and logged after the lock is released.
        std::lock_guard lock(m_pendingLock);
        dropped = m_pending;
        m_pending = nullptr;
    }
    if (dropped) {
        delete dropped;
        const std::string text = "Неотправленный пакет в модуле порта \"" + m_name + "\"";
        PLCore::LogEvent(text.c_str(), 0);
    }
    return 0;
}

int TPluginSchemePort::DoDeserialize(PLCore::CXmlNode, const char*) { return -1; }
int TPluginSchemePort::DoSerialize(PLCore::CXmlNode, const char*) { return -1; }

// Returns 0 when the caller has to forget the packet: the output took it, or there was no link and
// it was deleted here. With any other result the caller still owns the packet and may retry.
int TPluginSchemePort::TrySend(FlowCore::CBasePacket*& packet, FlowCore::IOutLinkPoint* output)
{
    const int result = output ? output->AddPacket(packet) : FlowCore::PLT_ERROR_NO_LINK;
    if (result == 0)
        return 0;
    if (result == FlowCore::PLT_ERROR_NO_LINK) {
        delete packet;
        packet = nullptr;
        return 0;
    }
    // An unexpected error is reported but then handled like a full queue, so the packet is kept.
    if (result != FlowCore::PLT_ERROR_QUEUE_FULL)
        PLCore::PAssertFunction(__DATE__, kSourceFile, "TPluginSchemePort::TrySend", __LINE__,
                                "result == PLT_ERROR_QUEUE_FULL", m_name.c_str());
    return result;
}

void TPluginSchemePort::DoProcess()
{
    std::lock_guard lock(m_pendingLock);
    FlowCore::IOutLinkPoint* sending = m_sending.load();
    // The held packet goes first to keep the order. If A, B and C wait and the output refuses B, B
    // stays in m_pending and C in the input; the next step sends B before it reads C.
    if (m_pending) {
        if (TrySend(m_pending, sending) != 0)
            return;
        m_pending = nullptr;
    }
    FlowCore::IInLinkPoint* receiving = m_receiving.load();
    while (!m_pending && receiving && receiving->GetPacketReady()) {
        if (sending && sending->IsLinked()) {
            m_pending = receiving->GetPacketCopyAndRelease();
            if (m_pending && TrySend(m_pending, sending) != 0)
                return;
            // Ownership has ended by now, so a pointer left here would be sent again or deleted
            // twice.
            m_pending = nullptr;
        } else {
            // With nothing linked behind the port, the packet is taken and released without a
            // copy, so the input does not fill up.
            receiving->GetPacketRef();
            receiving->ReleasePacket();
        }
    }
}

int TPluginSchemePort::DoRegister(PLCore::CXmlNode)
{
    // A repeated call keeps the existing link points, including one already set by SetInput or
    // SetOutput.
    if (m_registered)
        return 0;
    m_sending.store(nullptr);
    m_receiving.store(nullptr);
    if (m_bOutput)
        m_receiving.store(new FlowCore::CInLinkPoint("link", SchemePortClasses(), this,
                                                     FlowCore::lptData));
    else
        m_sending.store(new FlowCore::COutLinkPoint("link", SchemePortClasses(), this,
                                                    FlowCore::lptData));
    m_registered = true;
    return 0;
}

bool TPluginSchemePort::GetReadyFinalize() { return true; }

std::string TPluginSchemePort::GetClassNameA()
{
    return m_bOutput ? "TPluginSchemeOutput" : "TPluginSchemeInput";
}

Platform::IDispatch* TPluginSchemePort::GetAutomationInterface() { return nullptr; }

void TPluginSchemePort::SetInput(FlowCore::IInLinkPoint* input)
{
    if (m_bOutput)
        PLCore::PAssertFunction(__DATE__, kSourceFile, "TPluginSchemePort::SetInput", __LINE__,
                                "bOutput==false", m_name.c_str());
    if (m_bOutput)
        return;   // its receiving side is its own input
    m_receiving.store(input);
    // The processor finds the node to run through the input's GetPlugin, so a lent input has to
    // name this port. A null input fails the cast and is skipped; DoProcess then reads nothing.
    if (auto* in = dynamic_cast<FlowCore::CInLinkPoint*>(input))
        in->SetPlugin(this);
}

void TPluginSchemePort::SetOutput(FlowCore::IOutLinkPoint* output)
{
    if (!m_bOutput)
        PLCore::PAssertFunction(__DATE__, kSourceFile, "TPluginSchemePort::SetOutput", __LINE__,
                                "bOutput==true", m_name.c_str());
    if (!m_bOutput)
        return;   // its sending side is its own output
    // Borrowed, not owned: the destructor of an output port deletes only the receiving point.
    // After a null output, DoProcess discards what arrives.
    m_sending.store(output);
    if (auto* out = dynamic_cast<FlowCore::COutLinkPoint*>(output))
        out->SetPlugin(this);
}

bool TPluginSchemePort::HasPendingPacket() const
{
    // DoProcess holds the lock throughout, so a packet merely passing through is not seen here,
    // only one that was refused.
    std::lock_guard lock(m_pendingLock);
    return m_pending != nullptr;
}

} // namespace Controller
