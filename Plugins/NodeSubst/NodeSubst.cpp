// The string substitution node: builds a text from a template. The template arrives on the
// input "string"; each complete set of values on the inputs "subst1" .. "substN" (one packet on
// every wired one) replaces the placeholders "%1" .. "%N" (and "%z1" .. "%zN", numbers filled
// with zeros to three characters), then "%DATE" and "%TIME", and the text leaves on the output
// "string".
//
// Setting: `count` (default 3), the number of substitution inputs.
#include <ctime>

#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"
#include "NodeKit/NodeKit.h"
#include "Platform/Numbers.h"

namespace {

constexpr const char* kUnit = "NodeSubst";
constexpr const char* kWrongClass = "pDbl!=NULL || pStr!=NULL";

// Replaces every occurrence of `from` (exact comparison) by `to`; the search goes on behind the
// inserted text.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string ZeroFilled(std::string text)
{
    if (text.size() < 3)
        text.insert(0, 3 - text.size(), '0');
    return text;
}

// The local date (short form) or time (long form) of the user's locale.
std::string Now(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

class TNodeSubst : public FlowCore::CBasePlugin {
    PL_NODE_CLASS(TNodeSubst)
public:
    void Process() override
    {
        TakeTemplate();
        if (m_pending.Empty() && m_haveTemplate)
            Build();
        m_pending.Offer(*this, out);
    }

protected:
    int Register(PLCore::CXmlNode parameters) override
    {
        count = NodeKit::NumberedPortCount(NodeKit::CSettings(parameters), "count", 3,
                                           NODEKIT_SITE(kUnit, "TNodeSubst::Register"), Name());
        using FlowCore::CDoublePacket;
        using FlowCore::CStringPacket;
        RegisterInLinkPoint("string", NodeKit::ClassesOf<CStringPacket>(), FlowCore::lptData);
        RegisterOutLinkPoint("string", NodeKit::ClassesOf<CStringPacket>(), FlowCore::lptData);
        NodeKit::RegisterNumberedInputs(*this, "subst", count,
                                        NodeKit::ClassesOf<CDoublePacket, CStringPacket>());
        return 0;
    }

    int Initialize(PLCore::CXmlNode) override
    {
        in.clear();
        for (FlowCore::IInLinkPoint* point : NodeKit::FindNumberedInputs(*this, "subst", count)) {
            in.push_back(point);
            if (!in.back())
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeSubst::Initialize"),
                                       "in.back()!=NULL");
        }
        if (!(src = GetInLinkPoint("string")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeSubst::Initialize"),
                                   "(src = GetInLinkPoint(\"string\"))!=NULL");
        if (!(out = GetOutLinkPoint("string")))
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeSubst::Initialize"),
                                   "(out = GetOutLinkPoint(\"string\"))!=NULL");
        m_haveTemplate = false;
        m_pending.Clear();
        return 0;
    }

    int Finalize() override
    {
        m_pending.Clear();
        return 0;
    }

private:
    // A template waiting on "string" replaces the current one.
    void TakeTemplate()
    {
        if (!src || !src->GetPacketReady())
            return;
        FlowCore::CBasePacket* packet = src->GetPacketRef();
        if (auto* text = NodeKit::PacketAs<FlowCore::CStringPacket>(packet)) {
            m_template = text->GetString();
            m_haveTemplate = true;
        } else if (auto* number = NodeKit::PacketAs<FlowCore::CDoublePacket>(packet)) {
            m_template = Platform::FloatToStr(number->GetValue());
            m_haveTemplate = true;
        } else {
            NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeSubst::Process"), kWrongClass, Name());
        }
        src->ReleasePacket();
    }

    // One text from one complete set of substitution packets; nothing while a wired input
    // still lacks its packet.
    void Build()
    {
        bool anyWired = false;
        for (auto it = in.rbegin(); it != in.rend(); ++it) {
            FlowCore::IInLinkPoint* point = *it;
            if (!point || !point->IsLinked())
                continue;
            anyWired = true;
            if (!point->GetPacketReady())
                return;
        }
        if (!anyWired)
            return;

        std::string text = m_template;
        for (std::size_t i = 0; i < in.size(); ++i) {
            FlowCore::IInLinkPoint* point = in[i];
            if (!point || !point->GetPacketReady())
                continue;
            const std::string number = std::to_string(i + 1);
            FlowCore::CBasePacket* packet = point->GetPacketRef();
            if (auto* value = NodeKit::PacketAs<FlowCore::CStringPacket>(packet)) {
                ReplaceAll(text, "%" + number, value->GetString());
            } else if (auto* value = NodeKit::PacketAs<FlowCore::CDoublePacket>(packet)) {
                const std::string t = Platform::FloatToStr(value->GetValue());
                ReplaceAll(text, "%" + number, t);
                ReplaceAll(text, "%z" + number, ZeroFilled(t));
            } else {
                NodeKit::ReportFailure(NODEKIT_SITE(kUnit, "TNodeSubst::Process"), kWrongClass,
                                       Name());
            }
            point->ReleasePacket();
        }
        ReplaceAll(text, "%DATE", Now("%x"));
        ReplaceAll(text, "%TIME", Now("%X"));
        if (out && out->IsLinked())
            m_pending.Put(new FlowCore::CStringPacket(text.c_str()));
    }

    std::string m_template;
    bool m_haveTemplate = false;
    FlowCore::IInLinkPoint* src = nullptr;
    std::vector<FlowCore::IInLinkPoint*> in;
    int count = 3;
    FlowCore::IOutLinkPoint* out = nullptr;
    NodeKit::CPendingSlot m_pending;
};

} // namespace

PL_EXPORT_NODE(TNodeSubst)
