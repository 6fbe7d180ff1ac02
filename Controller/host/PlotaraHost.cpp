// plotara-host: a headless test tool that runs one scheme without the main window.
//
// It opens a scheme with the plug-in folder's node libraries, starts it (with the scheme's
// default profile unless told otherwise), lets it run, stops it (which saves the default
// profile) and prints what each node saved as its state.
//
//   plotara-host [--seconds S] [--until-ready] [--no-profile] [--plugins DIR] [SCHEME]
//
// SCHEME is a scheme file or a name in the schemes folder; "demo" when none is given.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Controller/ModulesFactoryDLL.h"
#include "Controller/Processor.h"
#include "Controller/RootSchemeManager.h"
#include "FlowCore/CommonLib.h"
#include "FlowCore/Environment.h"
#include "FlowCore/PacketTypes.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "Platform/Interpreter.h"
#include "Platform/UiDispatcher.h"

namespace {

struct Options {
    std::string scheme = "demo";
    double seconds = 1.0;
    bool untilReady = false;
    bool useProfile = true;
    std::string plugins;
};

void Usage(std::FILE* out)
{
    std::fputs("usage: plotara-host [--seconds S] [--until-ready] [--no-profile] [--plugins DIR] "
               "[SCHEME]\n"
               "  Test tool: runs SCHEME (default \"demo\") headless for S seconds (default 1),\n"
               "  or until every node is ready to finish with --until-ready, stops it and\n"
               "  prints the state each node saved.\n",
               out);
}

// 0 parsed, 1 help shown, 2 error.
int Parse(int argc, char** argv, Options& o)
{
    bool haveScheme = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 1;
        } else if (a == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            o.seconds = std::strtod(argv[++i], &end);
            if (!end || *end || !(o.seconds >= 0) || o.seconds > 86400) {
                std::fprintf(stderr, "plotara-host: bad --seconds value\n");
                return 2;
            }
        } else if (a == "--until-ready") {
            o.untilReady = true;
        } else if (a == "--no-profile") {
            o.useProfile = false;
        } else if (a == "--plugins" && i + 1 < argc) {
            o.plugins = argv[++i];
        } else if (!a.empty() && a[0] != '-' && !haveScheme) {
            o.scheme = a;
            haveScheme = true;
        } else {
            std::fprintf(stderr, "plotara-host: unexpected argument \"%s\"\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    return 0;
}

int PrintEvent(const char* text, void*, std::int16_t)
{
    std::fprintf(stderr, "event: %s\n", text ? text : "");
    return 0;
}

// What each node saved at stop, read back from the default profile.
void PrintNodeStates(const std::string& profileFile)
{
    PLCore::CXMLDocument profile(false);
    if (Controller::OpenProfileDocument(profile, profileFile.c_str()) != 0) {
        std::printf("no default profile could be read from %s\n", profileFile.c_str());
        return;
    }
    profile.SetShowMessages(false);
    PLCore::CXmlNode root = profile.Doc()->DocumentElement();
    for (const PLCore::CXmlNode& node : root.ChildElements("node")) {
        std::string line = PLCore::GetNodeStringValue(node, "@name") + ":";
        for (const PLCore::CXmlNode& attribute :
             node.FirstChildElement("parameters").Attributes())
            line += " " + attribute.Name() + "=" + attribute.Value().value_or("");
        std::printf("%s\n", line.c_str());
    }
}

// The window that hosts the nodes' windows; there is none here.
struct HeadlessWindow {
    char unused = 0;
} g_window;

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int parsed = Parse(argc, argv, options); parsed != 0)
        return parsed == 1 ? 0 : 2;
    if (options.plugins.empty())
        options.plugins = FlowCore::GetPLDir(FlowCore::dirPlugins);   // "[plugins]"

    PLCore::LogEventSubscribe(PrintEvent, nullptr);
    // Without the installation's configuration the per-user tree stays incomplete; the default
    // profiles need only their folder.
    if (FlowCore::AllocateUserProfiles() != 0) {
        std::error_code ec;
        std::filesystem::create_directories(FlowCore::GetPLDir(FlowCore::dirDefProfiles), ec);
    }
    FlowCore::IEnvironmentInterface* environment =
        FlowCore::CreateEnvironment(reinterpret_cast<FlowCore::TWinControl*>(&g_window));
    // Nodes make packets by class name (the constant node from its parameters).
    FlowCore::RegisterPacketTypes();
    // Nodes create the expression interpreter by its class id.
    Platform::RegisterInterpreterClass(Platform::ClassRegistry::instance());

    int exitCode = 0;
    {
        Controller::CProcessor processor;
        Controller::CModulesFactory factory(options.plugins, environment, &processor);
        auto scheme =
            std::make_unique<Controller::CRootSchemeManager>(&factory, environment, &processor);
        if (scheme->Open(options.scheme.c_str()) != 0) {
            std::fprintf(stderr, "plotara-host: cannot open scheme \"%s\"\n",
                         options.scheme.c_str());
            exitCode = 1;
        } else {
            std::printf("scheme \"%s\" version %d (%s), %u nodes\n",
                        scheme->GetDescription().c_str(), scheme->GetVersion(),
                        Controller::FormatSchemeFileName(options.scheme).c_str(),
                        scheme->GetPluginCount());
            scheme->Start(options.useProfile);
            const auto started = std::chrono::steady_clock::now();
            const auto runTime = std::chrono::milliseconds(
                static_cast<long long>(options.seconds * 1000.0));
            Platform::PumpUntil(
                [&] { return options.untilReady && scheme->GetModulesReadyFinalize(); }, runTime);
            const std::string profileFile = scheme->DefaultProfileFileName();
            scheme->Stop();
            const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                             started)
                                   .count();
            if (scheme->LastProfileSaveResult() != 0) {
                // The file still holds an older state: showing it would pass it off as saved.
                std::printf("stopped after %.2f s; the node states could not be saved\n", ran);
                std::fprintf(stderr, "plotara-host: cannot save the default profile %s\n",
                             profileFile.c_str());
                exitCode = 3;
            } else {
                std::printf("stopped after %.2f s; node states (default profile %s):\n", ran,
                            profileFile.c_str());
                PrintNodeStates(profileFile);
            }
        }
        scheme->Close();
        scheme.reset();
    }
    PLCore::LogEventUnsubscribe(PrintEvent, nullptr);
    return exitCode;
}
