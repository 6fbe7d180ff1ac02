/*
 * Runs node plugins in a scheme inside a test program, with no display and no real user folders.
 * Nodes and wires are collected as text, Open writes them to a scheme file for the scheme manager,
 * and Start and Stop drive the run. Packets enter through TTestSource and are collected by
 * TTestSink, which returns them as comparable texts or as copies. The shared Impl holds the
 * temporary home, UI dispatcher, scripted dialogs, processor and node catalogue, and these must
 * outlive the scheme manager that was given pointers to them. Nodes and wires have to be added
 * before Open, and a wire's source node before the wire.
 */
#include "TestSupport/NodeScheme.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Controller/IModulesFactory.h"
#include "Controller/ModulesFactoryDLL.h"
#include "Controller/Processor.h"
#include "Controller/RootSchemeManager.h"
#include "FlowCore/DevCommand.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/Object.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Interpreter.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/FakeEnvironment.h"
#include "TestSupport/TempFolder.h"

namespace nodetest {

namespace {

std::string NumberText(double value)
{
    // Fifteen significant digits hide the rounding of the last bits: 0.1 + 0.2 reads "0.3", so
    // expected texts can be written by hand.
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// The classes registered once per test program, before any scheme runs: the packet classes and,
// as a program does at start-up, the expression interpreter's automation class.
void RegisterPacketClassesOnce()
{
    // A function-local static is initialised once, even with several threads, so later schemes in
    // the same program skip the registration.
    static const bool registered = [] {
        FlowCore::RegisterPacketTypes();
        Platform::RegisterInterpreterClass(Platform::ClassRegistry::instance());
        return true;
    }();
    (void)registered;
}

// The library folder of the build tree.
std::string LibraryFile(const std::string& folder, const std::string& name)
{
    return folder + "/lib" + name + ".so";
}

// Node libraries by name, then the two test nodes.
class CNodeCatalogue : public Controller::IModulesFactory {
public:
    // Indexes run over the libraries first, then TTestSource, TTestSink and the added classes.
    // With two libraries, 2 is the source, 3 the sink and 4 the first added class.
    CNodeCatalogue(const std::vector<std::string>& libraries, std::vector<SNodeClass> classes,
                   const std::string& folder)
    {
        m_classes.push_back({TTestSource::StaticClassName(), [] { return new TTestSource(); }});
        m_classes.push_back({TTestSink::StaticClassName(), [] { return new TTestSink(); }});
        for (SNodeClass& added : classes)
            m_classes.push_back(std::move(added));
        for (const std::string& name : libraries) {
            const std::string file = LibraryFile(folder, name);
            // Checked before loading so that a misspelt or unbuilt library stops the test with its
            // path in the message.
            if (!std::filesystem::exists(file))
                throw std::runtime_error("no node library " + file);
            m_libraries.push_back(std::make_unique<Controller::CModulesFactoryDLL>(file.c_str()));
        }
    }
    ~CNodeCatalogue() override
    {
        // Deletes the nodes nobody handed back, newest first. This runs before the members are
        // destroyed, so the libraries are still held at this point.
        while (!m_own.empty()) {
            delete m_own.back();
            m_own.pop_back();
        }
    }
    std::string GetInfoString() override { return "node tests"; }
    int Count() override { return static_cast<int>(m_libraries.size() + m_classes.size()); }
    std::string GetClass(int index) override
    {
        // A library counts as one class, its own index 0. Past the libraries the index is shifted:
        // with two of them, 3 becomes 1, the sink. An index out of range gives an empty name.
        if (index >= 0 && index < static_cast<int>(m_libraries.size()))
            return m_libraries[index]->GetClass(0);
        index -= static_cast<int>(m_libraries.size());
        return index >= 0 && index < static_cast<int>(m_classes.size()) ? m_classes[index].name
                                                                          : std::string();
    }
    std::string GetFileName(int) override { return {}; }
    std::string GetVersion(int) override { return {}; }
    std::string GetDescription(int) override { return {}; }
    int CreateInstance(FlowCore::IBasePluginInterface*& node, int index, const char* name) override
    {
        // Cleared first, so the error returns for an unknown index leave the caller with null and
        // not an old pointer.
        node = nullptr;
        if (index >= 0 && index < static_cast<int>(m_libraries.size()))
            return m_libraries[index]->CreateInstance(node, 0, name);
        index -= static_cast<int>(m_libraries.size());
        if (index < 0 || index >= static_cast<int>(m_classes.size()))
            return FlowCore::PLT_ERROR_NO_CLASS;
        node = m_classes[index].make();
        if (!node)
            return FlowCore::PLT_ERROR_NO_CLASS;
        node->SetName(name);
        // Remembered so that DestroyInstance can tell nodes made here from those made by a
        // library.
        m_own.push_back(node);
        return 0;
    }
    int DestroyInstance(FlowCore::IBasePluginInterface* node) override
    {
        for (auto it = m_own.begin(); it != m_own.end(); ++it)
            if (*it == node) {
                // Taken off the list before the delete; an entry left behind would be deleted
                // again by the destructor.
                m_own.erase(it);
                delete node;
                return 0;
            }
        // Not one of ours, so the libraries are asked in turn until one answers 0. If none does,
        // the result is PLT_ERROR_NO_MODULE.
        for (auto& library : m_libraries)
            if (library->DestroyInstance(node) == 0)
                return 0;
        return FlowCore::PLT_ERROR_NO_MODULE;
    }

private:
    std::vector<std::unique_ptr<Controller::CModulesFactoryDLL>> m_libraries;
    std::vector<SNodeClass> m_classes;
    // Nodes made from m_classes and not yet destroyed; the catalogue owns them. Nodes from
    // libraries are not listed.
    std::vector<FlowCore::IBasePluginInterface*> m_own;
};

// The text between "строка N\r\n" and the blank line that ends the report's details.
std::string ReportedCondition(const std::string& text)
{
    // For "строка 12\r\nx > 0\r\n\r\n..." the result is "x > 0". Without a line number the result
    // is empty; without a closing blank line it is the rest of the text.
    const std::size_t line = text.find("строка ");
    if (line == std::string::npos)
        return {};
    const std::size_t start = text.find("\r\n", line);
    if (start == std::string::npos)
        return {};
    const std::size_t end = text.find("\r\n\r\n", start + 2);
    return text.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

} // namespace

// ---------------------------------------------------------------- packets

std::string Describe(const FlowCore::CBasePacket* packet)
{
    // Common packets get a short form, such as "CDoubleVector 1 2.5" for a vector of 1 and 2.5;
    // the others are written as XML.
    if (!packet)
        return "null";
    if (auto* text = dynamic_cast<const FlowCore::CStringPacket*>(packet))
        return std::string("CStringPacket ") + text->GetString();
    if (auto* number = dynamic_cast<const FlowCore::CDoublePacket*>(packet))
        return "CDoublePacket " + NumberText(number->GetValue());
    // A vector part is kept out of the short form and falls through to the XML, which carries its
    // class name and what it serialises.
    if (auto* vector = dynamic_cast<const FlowCore::CDoubleVector*>(packet);
        vector && !dynamic_cast<const FlowCore::CDoubleVectorPart*>(packet)) {
        std::string out = "CDoubleVector";
        for (std::uint32_t i = 0; i < vector->Size(); ++i)
            out += " " + NumberText(vector->GetValue(i));
        return out;
    }
    // A scratch document supplies the element to serialise into. Its tag is the same for all
    // classes, hence the class name in front.
    auto dom = PLCore::CXmlDom::Parse("<packet/>");
    PLCore::CXmlNode element = dom->DocumentElement();
    packet->SerializeData(element);
    return std::string(packet->ClassName()) + " " + element.Xml();
}

// Both test nodes register their link points with this set. A packet class a suite wants to pass
// through them has to be listed here.
FlowCore::CMetaClassSet AllPacketClasses()
{
    using namespace FlowCore;
    return CMetaClassSet{MetaClassOf<CStringPacket>(),     MetaClassOf<CDataBlock>(),
                         MetaClassOf<CDevCommand>(),       MetaClassOf<CDoubleVector>(),
                         MetaClassOf<CDoubleVectorPart>(), MetaClassOf<CDoubleMatrix>(),
                         MetaClassOf<CDoublePacket>(),     MetaClassOf<CStructure>()};
}

// ---------------------------------------------------------------- TTestSource

TTestSource::~TTestSource()
{
    // Packets never sent are still owned by the outbox. Running after an earlier Finalize does no
    // harm, as the outbox is then empty.
    Finalize();
}

// Takes ownership of the packet. It joins the end of the outbox before the attempt to send, so it
// cannot overtake packets still waiting; what is refused now is tried again by Process.
void TTestSource::Send(FlowCore::CBasePacket* packet)
{
    std::lock_guard lock(m_mutex);
    m_outbox.push_back(packet);
    Flush();
}

int TTestSource::Waiting() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_outbox.size());
}

void TTestSource::Process()
{
    std::lock_guard lock(m_mutex);
    Flush();
}

// The caller holds m_mutex. A packet leaves the outbox after a successful TrySend and is not
// deleted here, since it then belongs to the receiving side. A refused packet stays in front,
// which keeps the order.
void TTestSource::Flush()
{
    FlowCore::IOutLinkPoint* out = GetOutLinkPoint("out");
    while (!m_outbox.empty()) {
        if (TrySend(m_outbox.front(), out) != FlowCore::PLT_OK)
            return;
        m_outbox.pop_front();
        m_sent.fetch_add(1);
    }
}

int TTestSource::Register(PLCore::CXmlNode)
{
    RegisterOutLinkPoint("out", AllPacketClasses());
    return 0;
}

// Turns each child element of the parameters into a packet and queues it without sending; the next
// Process or Send does that. The sent count starts again from zero.
int TTestSource::Initialize(PLCore::CXmlNode parameters)
{
    std::lock_guard lock(m_mutex);
    m_sent.store(0);
    if (parameters)
        for (const PLCore::CXmlNode& element : parameters.ChildElements()) {
            // An object that is not a packet is deleted at once. A null result ends in the same
            // branch, where delete does nothing.
            FlowCore::CSerializableObject* object = FlowCore::CClassFactory::Create(element);
            if (auto* packet = dynamic_cast<FlowCore::CBasePacket*>(object))
                m_outbox.push_back(packet);
            else
                delete object;
        }
    return 0;
}

int TTestSource::Finalize()
{
    std::lock_guard lock(m_mutex);
    for (FlowCore::CBasePacket* packet : m_outbox)
        delete packet;
    m_outbox.clear();
    return 0;
}

// ---------------------------------------------------------------- TTestSink

Texts TTestSink::Packets() const
{
    std::lock_guard lock(m_mutex);
    Texts texts;
    for (const auto& packet : m_packets)
        texts.push_back(Describe(packet.get()));
    return texts;
}

int TTestSink::Count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_packets.size());
}

// The caller owns the copies, so they stay valid after Clear or after the scheme is gone.
std::vector<std::unique_ptr<FlowCore::CBasePacket>> TTestSink::Copies() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::unique_ptr<FlowCore::CBasePacket>> copies;
    for (const auto& packet : m_packets)
        copies.emplace_back(packet->CopyPacket());
    return copies;
}

void TTestSink::Clear()
{
    std::lock_guard lock(m_mutex);
    m_packets.clear();
}

void TTestSink::Hold()
{
    m_held.store(true);
}

// The flag has to drop first, or the loop in TakeWaiting would end at once. The backlog is taken
// in the calling thread, without waiting for the next Process.
void TTestSink::Resume()
{
    m_held.store(false);
    TakeWaiting();
}

void TTestSink::Process()
{
    TakeWaiting();
}

// A held sink answers ready even with packets waiting: it takes none until Resume, so the answer
// would otherwise stay false for as long as it is held.
bool TTestSink::GetReadyFinalize()
{
    return m_held.load() || !GetInLinkPoint("in")->GetPacketReady();
}

int TTestSink::Register(PLCore::CXmlNode)
{
    RegisterInLinkPoint("in", AllPacketClasses());
    return 0;
}

// m_takeMutex keeps Process and Resume from taking at the same time, so packets are stored in the
// order they were taken. m_mutex is locked inside it and just for the append, which leaves readers
// free while the link point is called. Keep this lock order.
void TTestSink::TakeWaiting()
{
    std::lock_guard take(m_takeMutex);
    FlowCore::IInLinkPoint* in = GetInLinkPoint("in");
    // The hold flag is read before each packet, so Hold called during the loop lets the current
    // packet finish and leaves the rest in the queue.
    while (!m_held.load() && in->GetPacketReady()) {
        std::unique_ptr<FlowCore::CBasePacket> packet(in->GetPacketCopyAndRelease());
        if (!packet)
            break;
        std::lock_guard lock(m_mutex);
        m_packets.push_back(std::move(packet));
    }
}

// ---------------------------------------------------------------- NodeScheme

std::string PluginFolder()
{
    return std::string(PLOTARA_BINARY_DIR) + "/bin/Plugins";
}

// Everything a scheme needs around it. Environment variables belong to the whole process, so
// schemes that overlap must end in reverse order of creation for the old values to return.
struct NodeScheme::Impl {
    struct Saved {
        std::string name;
        std::string value;
        // Tells a variable that was unset from one set to an empty text; both have an empty value
        // here.
        bool had;
    };

    Impl(const std::vector<std::string>& libraries, std::vector<SNodeClass> classes,
         const std::string& folder)
    {
        // Set before the processor and the node libraries exist, so code they run finds the
        // temporary folders and not the user's.
        SetEnv("HOME", home.path());
        SetEnv("XDG_CONFIG_HOME", home.path() + "/config");
        SetEnv("XDG_DOCUMENTS_DIR", home.path() + "/docs");
        std::filesystem::create_directories(home.path() + "/config/Orbelan/Plotara/defprofiles");
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        // Subscribed before the libraries are loaded, so messages logged while loading are
        // recorded too.
        PLCore::LogEventSubscribe(&RecordEvent, this);
        RegisterPacketClassesOnce();
        processor = std::make_unique<Controller::CProcessor>();
        catalogue = std::make_unique<CNodeCatalogue>(libraries, std::move(classes), folder);
    }
    ~Impl()
    {
        // The scheme manager is already gone here, as NodeScheme's destructor resets it first.
        catalogue.reset();
        if (processor->Active())
            processor->ThreadStop(5000);
        processor.reset();
        // The subscription carries this object's address, so it must end before the members go.
        // Until here, messages from the processor's shutdown are still recorded.
        PLCore::LogEventUnsubscribe(&RecordEvent, this);
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
        // Backwards, so that a variable set twice ends with the value it had before the first
        // change.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->had)
                ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                ::unsetenv(it->name.c_str());
        }
    }
    void SetEnv(const char* name, const std::string& value)
    {
        // The old value is copied into the list before setenv, which may invalidate the pointer
        // getenv returned.
        const char* old = std::getenv(name);
        saved.push_back({name, old ? old : "", old != nullptr});
        ::setenv(name, value.c_str(), 1);
    }

    // Declared first and so destroyed last: the folder outlasts the members that may use files in
    // it.
    TempFolder home;
    std::vector<Saved> saved;
    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    CFakeEnvironment environment;
    std::unique_ptr<Controller::CProcessor> processor;
    std::unique_ptr<CNodeCatalogue> catalogue;
    std::unique_ptr<Controller::CRootSchemeManager> scheme;

    struct NodeText {
        std::string name, className, parameters;
        std::vector<std::string> outputs;   // "<output ...>...</output>" per wire
    };
    std::vector<NodeText> nodes;

    // The context is the Impl given at subscription. The lock allows logging from one thread while
    // Events copies the list in another; a null text is kept as an empty entry.
    static int RecordEvent(const char* text, void* context, std::int16_t)
    {
        auto* impl = static_cast<Impl*>(context);
        std::lock_guard lock(impl->eventsMutex);
        impl->events.emplace_back(text ? text : "");
        return 0;
    }

    mutable std::mutex eventsMutex;
    Texts events;
};

NodeScheme::NodeScheme(std::vector<std::string> libraries, std::vector<SNodeClass> classes,
                       std::string pluginFolder)
    : m_impl(std::make_unique<Impl>(libraries, std::move(classes),
                                    pluginFolder.empty() ? PluginFolder() : pluginFolder))
{
    m_impl->scheme = std::make_unique<Controller::CRootSchemeManager>(
        m_impl->catalogue.get(), &m_impl->environment, m_impl->processor.get());
    m_impl->scheme->SetReadyFinalizeTimeout(5000);
    m_scheme = m_impl->scheme.get();
}

NodeScheme::~NodeScheme()
{
    // Stop, close and reset happen while the processor and catalogue still exist, because the
    // manager works with plain pointers to both.
    if (m_running)
        Stop();
    m_impl->scheme->Close();
    m_impl->scheme.reset();
}

// The parameters are XML placed inside the node element as they are. Name and class go into
// attributes without escaping, so special characters must come already escaped.
NodeScheme& NodeScheme::Node(const std::string& name, const std::string& className,
                             const std::string& parameters)
{
    m_impl->nodes.push_back({name, className, parameters, {}});
    return *this;
}

NodeScheme& NodeScheme::Wire(const std::string& from, const std::string& to, int queue)
{
    // The last dot separates the link point, so a node name may contain dots: "a.b.out" is link
    // point "out" of node "a.b".
    const std::size_t fromDot = from.rfind('.');
    const std::size_t toDot = to.rfind('.');
    if (fromDot == std::string::npos || toDot == std::string::npos)
        throw std::invalid_argument("a wire end is written node.linkpoint");
    const std::string fromNode = from.substr(0, fromDot);
    // The source must already be added, as its entry stores the wire. The target is not looked up
    // and may be added later. Each wire gets an output element of its own, also when two leave the
    // same link point.
    for (auto& node : m_impl->nodes)
        if (node.name == fromNode) {
            node.outputs.push_back("<output name=\"" + from.substr(fromDot + 1) +
                                   "\"><link node=\"" + to.substr(0, toDot) +
                                   "\" linkpoint=\"" + to.substr(toDot + 1) + "\" queue=\"" +
                                   std::to_string(queue) + "\"/></output>");
            return *this;
        }
    throw std::invalid_argument("wire from an unknown node " + fromNode);
}

std::string NodeScheme::Xml() const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<scheme name=\"Node test\" version=\"1\">\n";
    for (const auto& node : m_impl->nodes) {
        xml += "<node name=\"" + node.name + "\" class=\"" + node.className + "\">" +
               node.parameters;
        for (const auto& output : node.outputs)
            xml += output;
        xml += "</node>\n";
    }
    return xml + "</scheme>\n";
}

// Writes the nodes and wires collected so far; those added afterwards are not in the opened
// scheme. The result is the scheme manager's own code.
int NodeScheme::Open()
{
    const std::string file = m_impl->home.path() + "/nodetest.qms";
    WriteFile(file, Xml());
    return m_impl->scheme->Open(file.c_str());
}

void NodeScheme::Start()
{
    m_impl->scheme->Start(false);
    m_running = true;
}

void NodeScheme::Stop()
{
    m_impl->scheme->Stop();
    m_running = false;
}

FlowCore::IBasePluginInterface* NodeScheme::Find(const std::string& name)
{
    FlowCore::IBasePluginInterface* node = nullptr;
    m_impl->scheme->GetPlugin(node, name.c_str());
    return node;
}

TTestSource& NodeScheme::Source(const std::string& name)
{
    // The cast gives null both for an unknown name and for a node of another class, so either one
    // throws.
    auto* source = dynamic_cast<TTestSource*>(Find(name));
    if (!source)
        throw std::invalid_argument("no test source " + name);
    return *source;
}

TTestSink& NodeScheme::Sink(const std::string& name)
{
    auto* sink = dynamic_cast<TTestSink*>(Find(name));
    if (!sink)
        throw std::invalid_argument("no test sink " + name);
    return *sink;
}

bool NodeScheme::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    return Platform::PumpUntil(done, bound);
}

bool NodeScheme::WaitForPackets(const std::string& sinkName, int count)
{
    // Looked up before the wait, so a wrong name throws at once and does not run into the time
    // limit. More packets than asked for also count as success.
    TTestSink& sink = Sink(sinkName);
    return PumpUntil([&] { return sink.Count() >= count; });
}

bool NodeScheme::Settle()
{
    // Idle three times in a row, with the UI loop served in between, for hand-offs.
    int idle = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (idle < 3) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // The condition is never true, so each round serves the UI loop for its full 2 ms. Pending
        // counts of 0, 0, 1, 0, 0, 0 give idle 1, 2, 0, 1, 2, 3: one busy round starts the count
        // again.
        Platform::PumpUntil([] { return false; }, std::chrono::milliseconds(2));
        idle = m_impl->processor->PendingNotifications() == 0 ? idle + 1 : 0;
    }
    return true;
}

Texts NodeScheme::Packets(const std::string& sinkName)
{
    return Sink(sinkName).Packets();
}

Texts NodeScheme::Reports() const
{
    // Yes/No boxes are taken as the error reports and other boxes are skipped. A report without a
    // line number still adds an empty text, so the size matches the number of such boxes.
    Texts conditions;
    for (const auto& box : m_impl->dialogs.shown())
        if (box.buttons == Platform::MsgButtons::YesNo)
            conditions.push_back(ReportedCondition(box.text));
    return conditions;
}

std::vector<Platform::MessageRequest> NodeScheme::Boxes() const
{
    return m_impl->dialogs.shown();
}

Texts NodeScheme::Events() const
{
    std::lock_guard lock(m_impl->eventsMutex);
    return m_impl->events;
}

void NodeScheme::ClearReports()
{
    // Boxes reads the same record and is emptied too; the logged events stay.
    m_impl->dialogs.clear();
}

const std::string& NodeScheme::Home() const
{
    return m_impl->home.path();
}

// ---------------------------------------------------------------- NodeLibrary

NodeLibrary::NodeLibrary(const std::string& name)
{
    // RTLD_NOW makes a library with unresolved functions fail here and not at a later call.
    // RTLD_LOCAL keeps the equally named exports of several libraries apart. A failure leaves the
    // handle null.
    m_handle = ::dlopen(LibraryFile(PluginFolder(), name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Unloading can remove the code of the node classes, so instances must be destroyed before this
// object.
NodeLibrary::~NodeLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

void* NodeLibrary::Symbol(const char* name) const
{
    // The null check matters: on Linux dlsym takes a null handle as a search of the whole program
    // and could find another library's export.
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

const char* NodeLibrary::GetPluginName() const
{
    auto* function = reinterpret_cast<const char* (*)()>(Symbol("GetPluginName"));
    return function ? function() : nullptr;
}

// Null when the library is not loaded or lacks the export. The caller hands the node back through
// DestroyInstance.
FlowCore::IBasePluginInterface* NodeLibrary::CreateInstance() const
{
    auto* function =
        reinterpret_cast<FlowCore::IBasePluginInterface* (*)()>(Symbol("CreateInstance"));
    return function ? function() : nullptr;
}

int NodeLibrary::DestroyInstance(FlowCore::IBasePluginInterface* node) const
{
    auto* function =
        reinterpret_cast<int (*)(FlowCore::IBasePluginInterface*)>(Symbol("DestroyInstance"));
    // -1 stands for a missing library or export; otherwise the library's own result is passed on.
    return function ? function(node) : -1;
}

FlowCore::CBasePacket* Number(double value)
{
    // A plain pointer, ready for TTestSource::Send, which takes it over; a caller that does not
    // send it must delete it.
    return new FlowCore::CDoublePacket(value);
}

FlowCore::CDoubleVector* Vector(std::initializer_list<double> values)
{
    auto* vector = new FlowCore::CDoubleVector(static_cast<std::uint32_t>(values.size()));
    std::uint32_t i = 0;
    for (double v : values)
        vector->SetValue(i++, v);
    return vector;
}

} // namespace nodetest
