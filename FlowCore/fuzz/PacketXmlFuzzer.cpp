// Reads arbitrary XML as packets through the class factory, as constants and structures of a
// scheme file are read. Every element of the document is tried; whatever comes out must copy,
// print, and come back from its own XML form (with its class) to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "FlowCore/Object.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"

using namespace FlowCore;

namespace {

// Answers every box at once, without logging (the assertion box with No).
class SilentBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest& request) override
    {
        return Platform::UnattendedAnswer(request.buttons);
    }
};

void Check(bool condition, const char* what, const std::string& detail)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
        std::abort();
    }
}

void Exercise(PLCore::CXmlNode element)
{
    std::unique_ptr<CSerializableObject> object(CClassFactory::Create(element));
    auto* packet = dynamic_cast<CBasePacket*>(object.get());
    if (!packet)
        return;
    Check(packet->Allocated(), "packet not alive", element.Xml());
    const std::string text = GetPacketText(packet);
    std::unique_ptr<CBasePacket> copy(packet->CopyPacket());
    Check(copy && GetPacketText(copy.get()) == text, "copy differs", text);

    PLCore::CXmlDom scratch;
    PLCore::CXmlNode written = PLCore::AddElement(scratch.DocumentNode(), "packet");
    PLCore::AddAttribute(written, "class", packet->ClassName());
    packet->SerializeData(written);
    std::unique_ptr<CSerializableObject> again(CClassFactory::Create(written));
    auto* back = dynamic_cast<CBasePacket*>(again.get());
    Check(back && typeid(*back) == typeid(*packet), "class lost", written.Xml());
    Check(GetPacketText(back) == text, "XML form not stable", text + "\n" + GetPacketText(back));
}

void Walk(PLCore::CXmlNode node, int depth)
{
    if (depth > 64)
        return;
    for (PLCore::CXmlNode child : node.ChildElements()) {
        Exercise(child);
        Walk(child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentBackend silent;
    Platform::Dialogs::setBackend(&silent);
    RegisterPacketTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto dom = PLCore::CXmlDom::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!dom)
        return 0;
    Walk(dom->DocumentNode(), 0);
    return 0;
}
