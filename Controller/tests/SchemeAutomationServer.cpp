// A server program for the out-of-process suite: serves the automation object of a test scheme
// on the socket named by its first argument. Once its client has connected and gone it checks
// that every object it handed out was released and exits: 0 when so, 3 when the server still
// holds objects, 4 when the scheme object has other references, 5 when node objects live on after
// the scheme went away, 9 when no client came or left within the idle time.

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Controller/SchemeAutomation.h"
#include "Platform/UiDispatcher.h"
#include "SchemeAutomationFakes.h"
#include "TestObjects.h"

int main(int argc, char** argv)
{
    using namespace std::chrono;
    using namespace Platform;
    if (argc < 2)
        return 2;
    milliseconds idle(30000);
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--idle-exit-ms") == 0)
            idle = milliseconds(std::atoi(argv[i + 1]));

    int status = 0;
    {
        SchemeAutomationTest::FakeScheme scheme;
        scheme.description = "Схема измерения";
        scheme.version = 12;
        scheme.nodes["Node A"] = Ptr<IDispatch>(MakeObject<AutomationTest::TestRoot>()->dispatch());
        scheme.nodes["Plain"] = nullptr;
        scheme.throwingNode = "Broken";
        Ptr<Controller::TSchemeManagerImpl> object = MakeObject<Controller::TSchemeManagerImpl>();
        object->Bind(&scheme);

        AutomationServer::Options options;
        options.socketPath = argv[1];
        AutomationServer server(options);
        if (Failed(server.registerClass(Controller::CLSID_SchemeManager,
                                        [&](Ptr<IUnknown>& out) {
                                            out = Ptr<IUnknown>(object->unknown());
                                            return S_OK;
                                        })) ||
            Failed(server.start()))
            return 1;

        UiDispatcher& ui = UiDispatcher::current();
        bool connected = false;
        auto since = steady_clock::now();
        for (;;) {
            ui.pumpFor(milliseconds(10));
            if (server.connectionCount() > 0) {
                connected = true;
                since = steady_clock::now();
            } else if (connected) {
                // The client went away: what it held is released as its connection closes.
                if (server.exportedObjectCount() == 0)
                    break;
                if (steady_clock::now() - since > seconds(5)) {
                    status = 3;
                    break;
                }
            } else if (steady_clock::now() - since > idle) {
                status = 9;
                break;
            }
        }
        if (status == 0) {
            // Only this program's own reference is left on the scheme object.
            object->AddRef();
            if (object->Release() != 1)
                status = 4;
        }
        server.stop();
        object->Unbind();
        object.reset();
        scheme.nodes.clear();
    }
    if (status == 0 && AutomationTest::LiveObjects() != 0)
        status = 5;
    return status;
}
