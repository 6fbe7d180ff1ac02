// Round trips over the automation socket: a client reads a property of an object served by a
// server whose UI thread is another thread of this process.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "Platform/Automation.h"
#include "Platform/UiDispatcher.h"

using namespace Platform;

namespace {

constexpr Guid kClsid = Guid::fromLiteral("{2B0C5E71-94D3-4A8F-B6E2-7C1D0F3A9E54}");

class IBench : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{3C1D6F82-A5E4-4B90-87F3-8D2E1A4B0F65}");
    static const InterfaceInfo& info();
    virtual HRESULT get_Value(std::int32_t* value) = 0;
};

class BenchProxy final : public TypedProxy<IBench> {
public:
    using TypedProxy::TypedProxy;
    HRESULT get_Value(std::int32_t* v) override { return forward(&IBench::get_Value, v); }
};

const InterfaceInfo& IBench::info()
{
    static const InterfaceInfo& i =
        InterfaceBuilder<IBench>("IBench").get(1, "Value", &IBench::get_Value).proxy<BenchProxy>().build();
    return i;
}

class BenchObject final : public DispatchObject<IBench> {
public:
    HRESULT get_Value(std::int32_t* value) override
    {
        *value = 42;
        return S_OK;
    }
};

void PropertyGetOverSocket(benchmark::State& state)
{
    char dir[] = "/tmp/plotara-automation-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::atomic<bool> stop{false};
    std::promise<HeadlessDispatcher*> ready;
    std::thread ui([&] {
        HeadlessDispatcher d;
        UiDispatcher::install(&d);
        ready.set_value(&d);
        while (!stop.load())
            d.pumpFor(std::chrono::milliseconds(5));
        UiDispatcher::install(nullptr);
    });
    ready.get_future().wait();
    {
        AutomationServer::Options options;
        options.socketPath = std::string(dir) + "/bench.sock";
        AutomationServer server(options);
        server.registerClass(kClsid, [](Ptr<IUnknown>& object) {
            object = Ptr<IUnknown>(MakeObject<BenchObject>()->unknown());
            return S_OK;
        });
        AutomationClient client;
        Ptr<IBench> object;
        if (Failed(server.start()) || Failed(client.connect(server.socketPath())) ||
            Failed(client.createInstance(kClsid, object))) {
            state.SkipWithError("no server");
        } else {
            for (auto _ : state) {
                std::int32_t value = 0;
                object->get_Value(&value);
                benchmark::DoNotOptimize(value);
            }
            state.SetItemsProcessed(state.iterations());
        }
        object.reset();
        client.disconnect();
    }
    stop = true;
    ui.join();
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(PropertyGetOverSocket)->UseRealTime();

BENCHMARK_MAIN();
