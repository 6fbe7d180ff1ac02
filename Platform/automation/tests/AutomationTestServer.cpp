// A server program for the out-of-process suites: serves the test root class until a client
// calls Quit, or until nobody was connected for --idle-exit-ms (so a failed suite leaves
// nothing running). Exits 0 when every object was released.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/UiDispatcher.h"
#include "TestObjects.h"

int main(int argc, char** argv)
{
    using namespace std::chrono;
    milliseconds idle(30000);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--idle-exit-ms") == 0)
            idle = milliseconds(std::atoi(argv[i + 1]));

    Platform::AutomationServer server;
    if (Platform::Failed(server.registerClass(AutomationTest::kRootClsid, AutomationTest::RootFactory())) ||
        Platform::Failed(server.start())) {
        Platform::ErrorInfo error;
        if (Platform::GetErrorInfo(error))
            std::fprintf(stderr, "%s\n", error.description.c_str());
        return 1;
    }
    Platform::UiDispatcher& ui = Platform::UiDispatcher::current();
    auto busy = steady_clock::now();
    while (!AutomationTest::QuitRequested()) {
        ui.pumpFor(milliseconds(20));
        if (server.connectionCount() > 0)
            busy = steady_clock::now();
        else if (steady_clock::now() - busy > idle)
            break;
    }
    server.stop();
    return AutomationTest::LiveObjects() == 0 ? 0 : 3;
}
