// A server program for the VISA node's automation suite: runs a scheme with one VISA node and
// serves the scheme's automation object on the socket named by its first argument. When the
// file <socket>.stop appears it stops the scheme and writes <socket>.stopped; it ends once its
// client has come and gone (0), or when none came within a minute (9); 1 when it could not
// start.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Controller/RootSchemeManager.h"
#include "Controller/SchemeAutomation.h"
#include "Platform/Automation.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/NodeScheme.h"

int main(int argc, char** argv)
{
    using namespace std::chrono;
    using namespace Platform;
    if (argc < 2)
        return 1;
    const std::string socket = argv[1];
    int status = 0;
    {
        nodetest::NodeScheme scheme({"NodeVISA"});
        scheme.Node("visa", "TNodeVISA").Node("replies", "TTestSink").Wire("visa.command", "replies.in");
        if (scheme.Open() != 0)
            return 1;
        scheme.Start();

        AutomationServer::Options options;
        options.socketPath = socket;
        AutomationServer server(options);
        Controller::CRootSchemeManager* served = &scheme.Scheme();
        if (Failed(server.registerClass(Controller::CLSID_SchemeManager,
                                        [served](Ptr<IUnknown>& out) {
                                            Ptr<IDispatch> object =
                                                Ptr<IDispatch>::adopt(served->GetAutomationInterface());
                                            return Query(object, out);
                                        })) ||
            Failed(server.start()))
            return 1;

        bool connected = false;
        const auto started = steady_clock::now();
        for (;;) {
            UiDispatcher::current().pumpFor(milliseconds(10));
            if (scheme.Running() && std::filesystem::exists(socket + ".stop")) {
                scheme.Stop();
                std::ofstream(socket + ".stopped") << "stopped";
            }
            if (server.connectionCount() > 0)
                connected = true;
            else if (connected)
                break;
            else if (steady_clock::now() - started > seconds(60)) {
                status = 9;
                break;
            }
        }
        server.stop();
        if (scheme.Running())
            scheme.Stop();
    }
    return status;
}
