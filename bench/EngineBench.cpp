// Deliveries per second of the scheme engine (packet queues and the processor thread), for a
// chain of nodes and for a fan-out of 4, with 1-value and 1601-point vector packets; beside
// them two limits: the same chain done in one thread without locks (every node of a scheme runs
// on the one processor thread, so this is the fair limit), and handing items from one thread to
// another: a producer thread streaming items through a mutex-guarded queue with one
// condition-variable notify per item to a consumer that drains in batches.
//
// On a shared machine the engine's worker thread is moved between busy CPUs and its figures
// swing; run the program pinned to one CPU with the benchmarks interleaved
// (`taskset -c 3 engine_bench --benchmark_enable_random_interleaving=true ...`, docs/engine.md).

#include <benchmark/benchmark.h>

#include "TestSupport/FakeEnvironment.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Controller/PacketQueue.h"
#include "Controller/Processor.h"
#include "FlowCore/ErrorCodes.h"
#include "FlowCore/PacketTypes.h"
#include "FlowCore/Plugin.h"

namespace {

using FlowCore::CBasePacket;

constexpr int kPacketsPerRun = 20000;
constexpr std::uint32_t kVectorPoints = 1601;

// ---------------------------------------------------------------- the limit

void BM_MutexCvHandOff(benchmark::State& state)
{
    const int items = kPacketsPerRun * 4;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<int> queue;
        bool finished = false;
        std::thread producer([&] {
            for (int i = 0; i < items; ++i) {
                {
                    std::lock_guard lock(mutex);
                    queue.push_back(i);
                }
                cv.notify_one();
            }
            {
                std::lock_guard lock(mutex);
                finished = true;
            }
            cv.notify_one();
        });
        std::deque<int> batch;
        long long sum = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return !queue.empty() || finished; });
                if (queue.empty() && finished)
                    break;
                batch.swap(queue);
            }
            for (int v : batch)
                sum += v;
            batch.clear();
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_MutexCvHandOff)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- one thread, the same work

// The chain of BM_EngineChain done in one thread without locks: each hop is a bounded packet
// queue, every packet sent queues a delivery to the receiver and a step of the sender in one
// notification list, and a loop takes the notifications in order and calls the nodes' steps
// through virtual calls. This is the fair limit for the engine, whose nodes all run on one
// processor thread too.
class CLocalNode;

struct SLocalItem {
    CLocalNode* node;
};

class CLocalQueue {
public:
    static constexpr std::size_t kCapacity = 10;
    std::deque<CBasePacket*> packets;
    CLocalNode* producer = nullptr;
    CLocalNode* receiver = nullptr;
};

class CLocalNode {
public:
    virtual ~CLocalNode() = default;
    virtual void Process() = 0;

    std::deque<SLocalItem>* items = nullptr;
    CLocalQueue* in = nullptr;
    CLocalQueue* out = nullptr;

protected:
    // false when the queue is full (the caller keeps the packet).
    bool Send(CBasePacket* packet)
    {
        if (out->packets.size() >= CLocalQueue::kCapacity)
            return false;
        out->packets.push_back(packet);
        items->push_back({out->receiver});
        items->push_back({this});
        return true;
    }
    CBasePacket* Take()
    {
        if (in->packets.empty())
            return nullptr;
        const bool wasFull = in->packets.size() == CLocalQueue::kCapacity;
        CBasePacket* packet = in->packets.front();
        in->packets.pop_front();
        if (wasFull)
            items->push_back({in->producer});
        return packet;
    }
};

class CLocalGenerator final : public CLocalNode {
public:
    explicit CLocalGenerator(bool vectors) : m_vectors(vectors) {}
    void Process() override
    {
        if (m_quota == 0)
            return;
        CBasePacket* packet = m_kept ? m_kept : NewPacket();
        if (!Send(packet)) {
            m_kept = packet;
            return;
        }
        m_kept = nullptr;
        --m_quota;
    }
    int m_quota = 0;

private:
    CBasePacket* NewPacket()
    {
        if (!m_vectors)
            return new FlowCore::CDoublePacket(1.0);
        auto* vector = new FlowCore::CDoubleVector(kVectorPoints);
        vector->SetValue(0, 1.0);
        return vector;
    }
    bool m_vectors;
    CBasePacket* m_kept = nullptr;
};

class CLocalForwarder final : public CLocalNode {
public:
    void Process() override
    {
        if (!m_kept)
            m_kept = Take();
        if (m_kept && Send(m_kept))
            m_kept = nullptr;
    }

private:
    CBasePacket* m_kept = nullptr;
};

class CLocalSink final : public CLocalNode {
public:
    void Process() override
    {
        if (CBasePacket* packet = Take()) {
            benchmark::DoNotOptimize(packet);
            delete packet;
            ++received;
        }
    }
    int received = 0;
};

// generator -> forwarder -> forwarder -> forwarder -> sink in one thread: 4 deliveries per
// packet.
void BM_SingleThreadChain(benchmark::State& state)
{
    const bool vectors = state.range(0) != 0;
    constexpr int kHops = 4;
    std::deque<SLocalItem> items;
    std::vector<std::unique_ptr<CLocalNode>> nodes;
    auto* generator = new CLocalGenerator(vectors);
    nodes.emplace_back(generator);
    for (int i = 0; i + 1 < kHops; ++i)
        nodes.emplace_back(new CLocalForwarder);
    auto* sink = new CLocalSink;
    nodes.emplace_back(sink);
    std::vector<std::unique_ptr<CLocalQueue>> queues;
    for (int i = 0; i < kHops; ++i) {
        queues.push_back(std::make_unique<CLocalQueue>());
        queues.back()->producer = nodes[i].get();
        queues.back()->receiver = nodes[i + 1].get();
        nodes[i]->out = queues.back().get();
        nodes[i + 1]->in = queues.back().get();
    }
    for (auto& node : nodes)
        node->items = &items;

    for (auto _ : state) {
        sink->received = 0;
        generator->m_quota = kPacketsPerRun;
        items.push_back({generator});
        while (!items.empty()) {
            const SLocalItem item = items.front();
            items.pop_front();
            item.node->Process();
        }
        if (sink->received != kPacketsPerRun)
            state.SkipWithError("packets lost");
    }
    state.SetItemsProcessed(state.iterations() * kPacketsPerRun * kHops);
    state.SetLabel(vectors ? "1601-point vectors" : "1 value");
}
BENCHMARK(BM_SingleThreadChain)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the engine


// Signals the benchmark thread when the sinks have received every packet of a run. The count
// is the processor thread's; Reset happens before the run is handed to that thread.
class CRunDone {
public:
    void Reset(int expected)
    {
        m_left = expected;
        std::lock_guard lock(m_mutex);
        m_finished = false;
    }
    void One()
    {
        if (--m_left != 0)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_cv.notify_one();
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_finished; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_finished = false;
    int m_left = 0;
};

// A node with an input and an output that runs one of the roles below.
class CBenchNode : public FlowCore::CBasePlugin {
public:
    enum ERole { Generator, Forwarder, Sink };

    CBenchNode(ERole role, bool vectors, CRunDone* done)
        : m_role(role), m_vectors(vectors), m_done(done)
    {
        DoRegister({});
        m_in = dynamic_cast<FlowCore::CInLinkPoint*>(GetInLinkPoint("in"));
        m_out = GetOutLinkPoint("out");
    }
    ~CBenchNode() override { delete m_kept; }

    void Start()
    {
        CFakeEnvironment environment;
        DoInitialize(&environment, {});
    }
    // Generator: the number of packets of the next run.
    void SetQuota(int packets) { m_quota = packets; }

    FlowCore::CInLinkPoint* In() { return m_in; }
    FlowCore::COutLinkPoint* Out() { return dynamic_cast<FlowCore::COutLinkPoint*>(m_out); }

    void Process() override
    {
        switch (m_role) {
        case Generator:
            // One packet per processing step (each send gives the node its next step); a
            // refused packet is sent again on the next step.
            if (m_quota > 0) {
                CBasePacket* packet = m_kept ? m_kept : NewPacket();
                if (TrySend(packet, m_out) == FlowCore::PLT_ERROR_QUEUE_FULL) {
                    m_kept = packet;
                    return;
                }
                m_kept = nullptr;
                --m_quota;
            }
            break;
        case Forwarder:
            if (!m_kept)
                m_kept = m_in->GetPacketCopyAndRelease();
            if (m_kept && TrySend(m_kept, m_out) != FlowCore::PLT_ERROR_QUEUE_FULL)
                m_kept = nullptr;
            break;
        case Sink:
            if (CBasePacket* packet = m_in->GetPacketCopyAndRelease()) {
                benchmark::DoNotOptimize(packet);
                delete packet;
                m_done->One();
            }
            break;
        }
    }

protected:
    int Register(PLCore::CXmlNode) override
    {
        FlowCore::CMetaClassSet classes{FlowCore::MetaClassOf<FlowCore::CDoublePacket>(),
                                        FlowCore::MetaClassOf<FlowCore::CDoubleVector>()};
        RegisterInLinkPoint("in", classes);
        RegisterOutLinkPoint("out", classes);
        return 0;
    }
    int Initialize(PLCore::CXmlNode) override { return 0; }
    int Finalize() override { return 0; }

private:
    CBasePacket* NewPacket()
    {
        if (!m_vectors)
            return new FlowCore::CDoublePacket(1.0);
        auto* vector = new FlowCore::CDoubleVector(kVectorPoints);
        vector->SetValue(0, 1.0);
        return vector;
    }

    ERole m_role;
    bool m_vectors;
    CRunDone* m_done;
    FlowCore::CInLinkPoint* m_in = nullptr;
    FlowCore::IOutLinkPoint* m_out = nullptr;
    CBasePacket* m_kept = nullptr;
    int m_quota = 0;
};

// A scheme on a running processor: nodes, one queue per wired output.
class CBenchScheme {
public:
    ~CBenchScheme()
    {
        processor.ThreadStop(5000);
        queues.clear();
    }
    CBenchNode* Add(CBenchNode::ERole role, bool vectors)
    {
        nodes.push_back(std::make_unique<CBenchNode>(role, vectors, &done));
        return nodes.back().get();
    }
    void Wire(CBenchNode* from, const std::vector<CBenchNode*>& to)
    {
        auto queue = std::make_unique<Controller::CPacketQueue>(10, &processor, from->Out());
        from->Out()->SetDispatcher(queue.get());
        for (CBenchNode* node : to)
            node->In()->AddSubscription(queue.get());
        queues.push_back(std::move(queue));
    }
    void Start()
    {
        for (auto& node : nodes)
            node->Start();
        processor.ThreadStart();
    }
    // One run: `packets` packets from the generator, `deliveries` packets arriving at sinks.
    void Run(CBenchNode* generator, int packets, int sinkPackets)
    {
        done.Reset(sinkPackets);
        generator->SetQuota(packets);
        processor.AddNotification(generator);
        done.Wait();
    }

    CRunDone done;
    std::vector<std::unique_ptr<CBenchNode>> nodes;
    std::vector<std::unique_ptr<Controller::CPacketQueue>> queues;
    Controller::CProcessor processor;
};

// generator -> forwarder -> forwarder -> forwarder -> sink: 4 deliveries per packet.
void BM_EngineChain(benchmark::State& state)
{
    const bool vectors = state.range(0) != 0;
    CBenchScheme scheme;
    CBenchNode* generator = scheme.Add(CBenchNode::Generator, vectors);
    CBenchNode* previous = generator;
    constexpr int kHops = 4;
    for (int i = 0; i < kHops; ++i) {
        CBenchNode* next =
            scheme.Add(i + 1 == kHops ? CBenchNode::Sink : CBenchNode::Forwarder, vectors);
        scheme.Wire(previous, {next});
        previous = next;
    }
    scheme.Start();
    for (auto _ : state)
        scheme.Run(generator, kPacketsPerRun, kPacketsPerRun);
    state.SetItemsProcessed(state.iterations() * kPacketsPerRun * kHops);
    state.SetLabel(vectors ? "1601-point vectors" : "1 value");
}
BENCHMARK(BM_EngineChain)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// generator -> one queue -> 4 sinks: 4 deliveries per packet, 3 of them copies.
void BM_EngineFanOut4(benchmark::State& state)
{
    const bool vectors = state.range(0) != 0;
    CBenchScheme scheme;
    CBenchNode* generator = scheme.Add(CBenchNode::Generator, vectors);
    std::vector<CBenchNode*> sinks;
    for (int i = 0; i < 4; ++i)
        sinks.push_back(scheme.Add(CBenchNode::Sink, vectors));
    scheme.Wire(generator, sinks);
    scheme.Start();
    for (auto _ : state)
        scheme.Run(generator, kPacketsPerRun, kPacketsPerRun * 4);
    state.SetItemsProcessed(state.iterations() * kPacketsPerRun * 4);
    state.SetLabel(vectors ? "1601-point vectors" : "1 value");
}
BENCHMARK(BM_EngineFanOut4)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
