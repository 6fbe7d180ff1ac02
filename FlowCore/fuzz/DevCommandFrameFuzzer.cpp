// Arbitrary bytes taken as a device frame, as they arrive from an instrument or a file: every
// reader and the XML form run over them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "FlowCore/DevCommand.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Dialogs.h"

namespace {

// Answers every report No, silently.
class QuietBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest&) override
    {
        return Platform::MsgResult::No;
    }
};

std::uint32_t Take32(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4 && at + k < size; ++k)
        value |= static_cast<std::uint32_t>(data[at + k]) << (8 * k);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QuietBackend quiet;
    Platform::Dialogs::setBackend(&quiet);

    FlowCore::CDataBlock block(static_cast<std::uint32_t>(size));
    if (size)
        std::memcpy(block.Block(), data, size);
    FlowCore::CDevParameter frame(&block);

    volatile double sink = 0;
    sink = sink + frame.Command() + frame.Status() + frame.BodyLength() + frame.ElementSize() +
           frame.ElementFractSize() + frame.CheckStructure() + frame.ParameterID();
    static_cast<const FlowCore::CDevCommand&>(frame).CheckStructure();

    const unsigned count = frame.ValuesCount();
    for (unsigned i = 0; i < count && i < 8; ++i)
        sink = sink + frame.Value(i);
    sink = sink + frame.Value(count);

    // Reader arguments taken from the frame's own id and reserved bytes.
    const std::uint32_t offset = Take32(data, size, 12) & 0xFFFF;
    const std::uint32_t index = Take32(data, size, 10) & 0xFFF;
    const unsigned elementSize = (Take32(data, size, 8) & 0x0F);
    const unsigned fract = (Take32(data, size, 9) & 0x03);
    sink = sink + frame.ReadComplexValue(offset, index, index & 1, elementSize, fract);
    sink = sink + frame.ReadComplexValue1(offset, index, index & 2, elementSize, fract);
    if (frame.Body() && frame.BodyBytes() >= 4)
        sink = sink + FlowCore::CDevCommand::ReadOrbFloatValue(frame.Body(), 0, 0, 1, 3);

    frame.SetValue(0, sink);
    frame.SetValue(count, 1.0);
    frame.SetStatus(FlowCore::OB_NO_ERROR);

    // The XML form, written and read back.
    PLCore::CXmlDom dom;
    PLCore::CXmlNode element = dom.DocumentNode().AppendElement("packet");
    frame.SerializeData(element);
    FlowCore::CDevCommand back;
    back.DeserializeData(element);

    // The same bytes as the text of the attributes a scheme file could carry.
    PLCore::CXmlNode hostile = dom.DocumentNode().FirstChildElement().AppendElement("packet");
    const std::size_t split = size < 12 ? size : 12;
    hostile.SetAttribute("bodylen", std::string_view(reinterpret_cast<const char*>(data), split));
    hostile.SetAttribute("command", std::string_view(reinterpret_cast<const char*>(data), split / 2));
    hostile.SetAttribute("body", std::string_view(reinterpret_cast<const char*>(data) + split,
                                                  size - split));
    back.DeserializeData(hostile);

    std::unique_ptr<FlowCore::CDevParameter> copy(frame.Copy());
    Platform::Dialogs::setBackend(nullptr);
    return 0;
}
