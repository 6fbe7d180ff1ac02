// Libraries that misbehave while they are probed, chosen by FAULT when built:
//   1 crashes in its static constructor (an illegal instruction), 2 aborts there, 3 ends the
//   process there with status 0, 4 throws from GetPluginName, 5 never returns from it,
//   0 behaves, and notes each load in the file named by PLOTARA_TEST_PROBE_LOG (when set).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "FlowCore/Plugin.h"

namespace {

struct SOnLoad {
    SOnLoad()
    {
#if FAULT == 0
        if (const char* log = std::getenv("PLOTARA_TEST_PROBE_LOG"))
            if (std::FILE* file = std::fopen(log, "a")) {
                std::fputs("loaded\n", file);
                std::fclose(file);
            }
#elif FAULT == 1
        __builtin_trap();
#elif FAULT == 2
        std::abort();
#elif FAULT == 3
        std::exit(0);
#elif FAULT == 5
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
    }
} g_onLoad;

} // namespace

PL_NODE_EXPORT const char* GetPluginName()
{
#if FAULT == 4
    throw std::runtime_error("no name today");
#endif
    return "TWitness";
}

PL_NODE_EXPORT FlowCore::IBasePluginInterface* CreateInstance()
{
    return nullptr;
}

PL_NODE_EXPORT int DestroyInstance(FlowCore::IBasePluginInterface* instance)
{
    delete instance;
    return 0;
}
