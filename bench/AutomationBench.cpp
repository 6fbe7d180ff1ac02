// Round trips over the automation socket: a client reads a property of an object served by a
// server whose UI thread is another thread of this process, beside a plain echo over a Unix
// socket of the same message sizes (the limit the automation round trip is measured against).

#include <benchmark/benchmark.h>

#include "SocketEcho.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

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

// Frame sizes of a property get without arguments (Platform/AutomationWire.h): CALL is length,
// type, call, object, iid, dispid, kind and the argument count; REPLY is length, type, call,
// hresult, an Int value, the out-argument count and the error flag.
constexpr std::size_t kCallFrame = 4 + 1 + 4 + 8 + 16 + 4 + 1 + 4;
constexpr std::size_t kReplyFrame = 4 + 1 + 4 + 4 + 1 + 4 + 4 + 1;

// The same exchange with nothing but a thread that answers each request on a Unix socket.
void PlainSocketEcho(benchmark::State& state)
{
    bench::PlainSocketEcho(state, kCallFrame, kReplyFrame);
}

} // namespace

BENCHMARK(PlainSocketEcho)->UseRealTime();
BENCHMARK(PropertyGetOverSocket)->UseRealTime();

BENCHMARK_MAIN();
