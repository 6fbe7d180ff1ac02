// The messenger node: every string that arrives on its input "string" becomes a command of the
// host, delivered under the message type `type` to the subscribers of the environment's command
// messenger (the main program's status bar among them).
//
// Threads: Register, Initialize and Finalize run on the user-interface thread, Process on the
// processor thread. The messenger runs its subscribers on the user-interface thread and Process
// waits until all of them have run; a packet is forwarded per processing step.
#include <cstring>
#include <string>

#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"

namespace {

constexpr const char* kUnit = "NodeMessenger";

class TNodeMessenger : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeMessenger)
public:
    void Process() override;

protected:
    int Register(PLCore::CXmlNode) override
    {
        RegisterInLinkPoint("string", NodeKit::ClassesOf<FlowCore::CStringPacket>(),
                            FlowCore::lptData);
        return 0;
    }
    int Initialize(PLCore::CXmlNode parameters) override;
    int Finalize() override { return 0; }

private:
    FlowCore::IInLinkPoint* inString = nullptr;
    // Written by Initialize only.
    std::string m_sMessageType;
};

int TNodeMessenger::Initialize(PLCore::CXmlNode parameters)
{
    inString = GetInLinkPoint("string");
    if (!inString || !inString->IsLinked())
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeMessenger::Initialize"),
                               "(inString = GetInLinkPoint(\"string\"))!=NULL && "
                               "inString->IsLinked()",
                               Name());
    const NodeKit::CSettings settings(parameters);
    const std::string type = settings.Text("type", "");
    m_sMessageType = type.empty() ? std::string() : NodeKit::Tr(type.c_str());
    if (m_sMessageType.empty())
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeMessenger::Initialize"),
                               NodeKit::WithMessage("m_sMessageType != \"\"",
                                                    NodeKit::Tr("Не указан тип сообщения")),
                               Name());
    return 0;
}

void TNodeMessenger::Process()
{
    if (!inString || !inString->GetPacketReady())
        return;
    FlowCore::CBasePacket* packet = inString->GetPacketRef();
    auto* pStrPkt = dynamic_cast<FlowCore::CStringPacket*>(packet);
    if (!pStrPkt) {
        NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeMessenger::Process"), "pStrPkt != NULL",
                               Name());
        if (packet)
            inString->ReleasePacket();
        return;
    }
    // The text up to the first zero byte of the block (the block may hold more than one).
    const auto* bytes = reinterpret_cast<const char*>(pStrPkt->Block());
    const std::string text = bytes ? std::string(bytes, strnlen(bytes, pStrPkt->Size())) : "";
    inString->ReleasePacket();
    if (FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment())
        environment->GetMessenger()->ProcessMessage(m_sMessageType.c_str(), text.c_str());
}

} // namespace

PL_EXPORT_NODE(TNodeMessenger)
