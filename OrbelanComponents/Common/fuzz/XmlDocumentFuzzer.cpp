// Opens arbitrary bytes as an XML document, plain and with compression on, checks that
// whatever opens can be saved and opened again unchanged, then edits it through handles.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OrbelanCommon/XMLDocument.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"

using namespace PLCore;

namespace {

// Answers every box at once, without logging (the assertion box with No).
class SilentBackend : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest& request) override
    {
        return Platform::UnattendedAnswer(request.buttons);
    }
};

// One in-memory file serves all inputs; g_inputPath names its descriptor under /proc/self/fd, so
// documents open it by path like an ordinary file.
int g_input = -1;
std::string g_inputPath;
std::string g_saveDir;

// Prints the text concerned and aborts: the SIGABRT makes libFuzzer report the input as a crash,
// whereas a plain return would pass as success.
void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

void Exercise(CXMLDocument& doc)
{
    CXmlDom& dom = *doc.Doc();
    CXmlNode root = dom.DocumentElement();
    if (!root)
        Fail("opened without document element", dom.Xml());
    GetNodeStringValue(root, "@name", "x");
    GetNodeIntValue(root, "*/@id", 0);
    GetNodeDoubleValue(root, "*[1]", 0);
    GetNodeBoolValue(root, "//@*", false);
    for (const CXmlNode& n : root.SelectNodes("//node()|//@*")) {
        n.Name();
        n.Value();
        n.Text();
    }

    // A plain save must open again and save the same bytes.
    FormatNode(root, "", "\t");
    // Taken after FormatNode; each reparsed tree gets the same call before it is compared with
    // this text, so both sides carry the same indentation.
    const std::string plain = dom.EncodedXml();
    std::string error;
    auto again = CXmlDom::ParseBytes(plain, nullptr, &error);
    if (!again)
        Fail(("saved text does not parse: " + error).c_str(), plain);
    FormatNode(again->DocumentElement(), "", "\t");
    if (again->EncodedXml() != plain)
        Fail("second save differs", plain + "\n----\n" + again->EncodedXml());

    // So must a compressed one.
    doc.SetCompression(true);
    if (doc.Save(g_saveDir + "/doc.qmz") != 0)
        Fail("compressed save failed", plain);
    CXMLDocument packed(true);
    packed.SetCompression(true);
    if (packed.Open(g_saveDir + "/doc.qmz") != 0)
        Fail("compressed document does not open", dom.Xml());
    FormatNode(packed.Doc()->DocumentElement(), "", "\t");   // formatting is not kept
    if (packed.Doc()->EncodedXml() != plain)
        Fail("compressed document does not open as saved",
             plain + "\n----\n" + packed.Doc()->EncodedXml());
}

// Edits through handles, in an order the input decides; every handle must stay usable.
void Edit(CXmlDom& dom, const std::uint8_t* data, std::size_t size)
{
    CXmlNode root = dom.DocumentElement();
    const std::vector<CXmlNode> nodes = root.SelectNodes("//node()|//@*");
    // The handles were collected before the first edit, so later steps also meet nodes already
    // removed or renamed. Input bytes repeat when there are fewer of them than nodes, which needs
    // size above 0: with 3 bytes, node 4 uses data[1], and a value of 9 there picks case 2. The
    // limit of 64 bounds the work per input.
    for (std::size_t i = 0; i < nodes.size() && i < 64; ++i) {
        CXmlNode n = nodes[i];
        switch (data[i % size] % 7) {
        case 0: n.Parent().RemoveChild(n); break;
        case 1: n.OwnerElement().RemoveAttribute(n.Name()); break;
        case 2: renameElementToName(n, "renamed"); root.AppendChild(n); break;
        case 3: n.SetText("text\r\n"); break;
        case 4: root.InsertBefore(n.Clone(), root.FirstChild()); break;
        // The target can be the node itself or one below it: i = 0 always picks itself, while with
        // 10 nodes i = 3 gives 21 % 10, node 1.
        case 5: nodes[(i * 7) % nodes.size()].AppendChild(n); break;
        case 6: AddAttribute(n, "added", 1.5); AddElement(n, "added", "x"); break;
        }
    }
    for (const CXmlNode& n : nodes) {
        n.Name();
        n.Value();
        n.Parent();
    }
    FormatNode(root, "", "\t");
    // An edit can take the root out of the document, and then there is nothing that has to parse.
    if (dom.DocumentElement() && !CXmlDom::ParseBytes(dom.EncodedXml()))
        Fail("edited document does not parse", dom.Xml());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentBackend backend;
    // Static because only its address is handed over, and it has to outlive every input.
    Platform::Dialogs::setBackend(&backend);
    g_input = ::memfd_create("xml_document_fuzzer", 0);
    if (g_input < 0)
        std::abort();
    g_inputPath = "/proc/self/fd/" + std::to_string(g_input);
    char dirTemplate[] = "/tmp/xml_document_fuzzer.XXXXXX";
    if (!::mkdtemp(dirTemplate))
        std::abort();
    g_saveDir = dirTemplate;
    std::atexit([] {
        // The file goes first: remove() deletes a directory only when it is empty.
        std::remove((g_saveDir + "/doc.qmz").c_str());
        std::remove(g_saveDir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Truncating first drops the tail of a longer previous input: 10 bytes written over 100 would
    // otherwise leave 90 old ones behind.
    if (::ftruncate(g_input, 0) != 0 ||
        ::pwrite(g_input, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    for (bool compression : {false, true}) {
        CXMLDocument doc(true);
        doc.SetCompression(compression);
        if (doc.Open(g_inputPath) == 0) {
            Exercise(doc);
            // Runs last because it changes the tree that Exercise compares with its saved copies.
            Edit(*doc.Doc(), data, size);
        }
    }
    return 0;
}
