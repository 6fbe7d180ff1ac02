// Reads each input as a profile's XML (the bytes of a file) and restores a diagram control from
// its document element, as the diagram node does at the start of a scheme: the layout, the
// diagrams, their traces (memory traces with their points), markers and pages. Whatever was
// restored must be saved, restored into a new control and saved again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "DiagramKit/DiagramControl.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "TestSupport/FuzzSupport.h"

using namespace DiagramKit;

namespace {

// No plug-in is loaded: the folder is not there.
const char* const kNoPlugins = "/nonexistent/plotara-fuzz-plugins";

std::unique_ptr<CDiagramControl> MakeControl()
{
    return std::make_unique<CDiagramControl>(800, 600, "", "", "", "", kNoPlugins);
}

std::string Saved(CDiagramControl& control)
{
    PLCore::CXmlDom doc("windows-1251");
    PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "profile");
    control.Serialize(root, nullptr);
    return doc.Xml();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::SilenceBoxes();
    const auto doc = PLCore::CXmlDom::ParseBytes(
        std::string_view(reinterpret_cast<const char*>(data), size), "windows-1251");
    if (!doc)
        return 0;
    auto first = MakeControl();
    first->Deserialize(doc->DocumentElement(), nullptr);
    const std::string once = Saved(*first);
    first.reset();

    const auto again = PLCore::CXmlDom::Parse(once);
    if (!again) {
        std::fprintf(stderr, "broken: the saved profile does not parse:\n%s\n", once.c_str());
        std::abort();
    }
    auto second = MakeControl();
    second->Deserialize(again->DocumentElement(), nullptr);
    const std::string twice = Saved(*second);
    if (twice != once) {
        std::fprintf(stderr, "broken: restored and saved again differs:\n%s\n---\n%s\n",
                     once.c_str(), twice.c_str());
        std::abort();
    }
    return 0;
}
