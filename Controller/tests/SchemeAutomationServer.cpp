// A server program for the out-of-process suite: opens a scheme of the test nodes and serves its
// automation object on the socket named by its first argument (the scheme file is written
// beside it). Once its client has connected and gone it checks that every object it handed out
// was released and exits: 0 when so, 1 when it could not start, 3 when the server still holds
// objects, 4 when the scheme object has other references, 5 when node objects live on after
// the scheme went away, 9 when no client came or left within the idle time.

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Controller/Processor.h"
#include "Controller/SchemeAutomation.h"
#include "Controller/SchemeManager.h"
#include "FlowCore/Environment.h"
#include "Platform/Text.h"
#include "Platform/UiDispatcher.h"
#include "SchemeAutomationNodes.h"

int main(int argc, char** argv)
{
    using namespace std::chrono;
    using namespace Platform;
    if (argc < 2)
        return 1;
    milliseconds idle(30000);
    for (int i = 2; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--idle-exit-ms") == 0)
            idle = milliseconds(std::atoi(argv[i + 1]));

    const std::string schemePath =
        (std::filesystem::path(argv[1]).parent_path() / "served.qms").string();
    std::ofstream(schemePath, std::ios::binary | std::ios::trunc)
        << Utf8ToCp1251(SchemeAutomationTest::ObjectsSchemeXml("Схема измерения", 12));

    int status = 0;
    {
        UiDispatcher& ui = UiDispatcher::current();
        FlowCore::CEnvironment env;
        Controller::CProcessor processor;
        SchemeAutomationTest::CNodeFactory factory;
        auto scheme = std::make_unique<Controller::CSchemeManager>(&factory, &env, &processor);
        if (scheme->Open(schemePath.c_str()) != 0)
            return 1;

        AutomationServer::Options options;
        options.socketPath = argv[1];
        AutomationServer server(options);
        Controller::CSchemeManager* served = scheme.get();
        if (Failed(server.registerClass(Controller::CLSID_SchemeManager,
                                        [served](Ptr<IUnknown>& out) {
                                            Ptr<IDispatch> object =
                                                Ptr<IDispatch>::adopt(served->GetAutomationInterface());
                                            return Query(object, out);
                                        })) ||
            Failed(server.start()))
            return 1;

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
            // Only the scheme manager's own reference is left on the scheme object.
            IDispatch* object = scheme->GetAutomationInterface();
            if (object->Release() != 1)
                status = 4;
        }
        server.stop();
        scheme.reset();
        if (status == 0 && (factory.Live() != 0 || AutomationTest::LiveObjects() != 0))
            status = 5;
    }
    return status;
}
