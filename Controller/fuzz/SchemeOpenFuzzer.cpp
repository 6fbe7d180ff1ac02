// Opens arbitrary bytes as a scheme file with the test node classes, and runs what opened
// through initialising, saving, restoring, finalising and closing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Controller/Processor.h"
#include "Controller/SchemeManager.h"
#include "FlowCore/Environment.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Dialogs.h"
#include "Platform/UiDispatcher.h"
#include "TestFactory.h"

namespace {

// Answers every box at once and keeps nothing.
class CQuietDialogs : public Platform::IDialogBackend {
public:
    Platform::MsgResult show(const Platform::MessageRequest& request) override
    {
        return Platform::UnattendedAnswer(request.buttons);
    }
};

// The fuzz target calls InitializeNodes itself instead of starting the scheme, so it needs a way
// to set the inherited m_bInitialized flag.
class CFuzzScheme : public Controller::CSchemeManager {
public:
    using CSchemeManager::CSchemeManager;
    void SetInitialized(bool initialized) { m_bInitialized = initialized; }
};

struct SSetup {
    Platform::HeadlessDispatcher ui;
    CQuietDialogs dialogs;
    FlowCore::CEnvironment environment;
    Controller::CProcessor processor;   // never started: notifications only pile up
    int window = 0;
    std::string path;

    SSetup()
    {
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        // The address of an int serves merely as a non-null parent window handle.
        environment.SetParent(reinterpret_cast<FlowCore::TWinControl*>(&window));
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        // The process id keeps fuzzers running in parallel from overwriting each other's input
        // file.
        path = std::string(folder) + "/plotara_fuzz_" + std::to_string(::getpid()) + ".qms";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and deliberately kept for the whole process, so the installed
    // dispatcher and dialog backend stay valid between inputs.
    static SSetup* setup = new SSetup();
    // "wb" truncates the file, so a short input keeps no tail of a longer one before it.
    if (FILE* f = std::fopen(setup->path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    schemetest::CTestFactory factory;
    {
        CFuzzScheme scheme(&factory, &setup->environment, &setup->processor);
        if (scheme.Open(setup->path.c_str()) == 0) {
            scheme.InitializeNodes(&setup->environment, true);
            scheme.SetInitialized(true);
            PLCore::CXmlDom doc;
            PLCore::CXmlNode container = PLCore::AddElement(doc.DocumentNode(), "nodes");
            // Saves into a fresh document and restores from the same element, so the nodes read
            // back exactly what they wrote.
            scheme.SerializeNodes(container, nullptr);
            scheme.DeserializeNodes(container, nullptr);
            scheme.GetModulesReadyFinalize();
            scheme.FinalizeNodes();
        }
        // Runs after a failed Open too, so partly loaded schemes are also closed.
        scheme.Close();
    }
    // Checked once the inner scope has destroyed the scheme: a node still alive or a notification
    // still queued traps, which the fuzzer records as a crash for this input.
    if (factory.Live() != 0 || setup->processor.PendingNotifications() != 0)
        __builtin_trap();
    setup->ui.pump();
    return 0;
}
