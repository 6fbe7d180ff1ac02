#include "Controller/Processor.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <vector>

#include "Controller/PacketQueue.h"
#include "ProcessorWorker.h"
#include "OrbelanCommon/Diagnostics.h"
#include "Platform/UiDispatcher.h"

namespace Controller {

using FlowCore::IBasePluginInterface;
using FlowCore::ISubscriber;

namespace {
const char* const kSourceFile = "Processor";
constexpr auto kIdleWait = std::chrono::milliseconds(1000);
} // namespace

IProcessor::~IProcessor() = default;

// A delivery handed to the user-interface thread. While it waits or runs it is on the waiting
// list; a cancelled one is never acted on.
struct CProcessor::HandOff {
    ISubscriber* subscription;
    IBasePluginInterface* node;
    bool cancelled = false;
    bool running = false;
};

// The waiting list. Hand-offs still queued on the user-interface thread keep it alive, so that
// they can see that they were cancelled after the processor is gone.
struct CProcessor::HandOffState {
    std::mutex mutex;                 // the waiting-list lock
    std::condition_variable done;     // a running hand-off finished
    std::vector<std::shared_ptr<HandOff>> waiting;
    CProcessor* processor = nullptr;  // null once the processor is destroyed

    void Remove(const std::shared_ptr<HandOff>& handOff)
    {
        auto it = std::find(waiting.begin(), waiting.end(), handOff);
        if (it != waiting.end())
            waiting.erase(it);
    }

    static void Run(const std::shared_ptr<HandOffState>& state,
                    const std::shared_ptr<HandOff>& handOff);
};

void CProcessor::HandOffState::Run(const std::shared_ptr<HandOffState>& state,
                                   const std::shared_ptr<HandOff>& handOff)
{
    CProcessor* processor;
    {
        std::lock_guard lock(state->mutex);
        if (handOff->cancelled)
            return;
        handOff->running = true;
        processor = state->processor;
    }
    struct Finish {
        HandOffState& state;
        const std::shared_ptr<HandOff>& handOff;
        ~Finish()
        {
            {
                std::lock_guard lock(state.mutex);
                handOff->running = false;
                state.Remove(handOff);
            }
            state.done.notify_all();
        }
    } finish{*state, handOff};

    IBasePluginInterface* node = handOff->node;
    try {
        if (node->Initialized())
            handOff->subscription->NotifySubscriber();
        // The node's processing step follows in the worker; a node finalised meanwhile gets none.
        if (processor && node->Initialized())
            processor->AddNotification(node);
    } catch (const std::exception& e) {
        PLCore::AssertFunction(__DATE__, kSourceFile, "CProcessor::HandOff", __LINE__, e.what());
    }
}

CProcessor::CProcessor() : m_handOffs(std::make_shared<HandOffState>())
{
    m_handOffs->processor = this;
}

CProcessor::~CProcessor()
{
    // The queues may be gone already: the flags of what is left are not touched.
    ClearQueue(false);
    CThreadObject::ThreadStopAsync();
    WakeWorker();
    CThreadObject::ThreadStop(1000);
    ThreadJoinAbandoned();
    {
        std::unique_lock lock(m_handOffs->mutex);
        m_handOffs->processor = nullptr;
        auto& waiting = m_handOffs->waiting;
        for (auto& h : waiting)
            if (!h->running)
                h->cancelled = true;
        std::erase_if(waiting, [](const std::shared_ptr<HandOff>& h) { return h->cancelled; });
        m_handOffs->done.wait(lock, [&] { return waiting.empty(); });
    }
    ClearQueue(false);
}

namespace detail {
thread_local constinit CProcessor* t_worker = nullptr;
} // namespace detail

using detail::t_worker;

void CProcessor::Release(const Item& item)
{
    // Only the worker (or a clear) clears it, and only while the item exists; only the queue
    // sets it, and only while no item exists. A queue that still sees it set leaves its step to
    // this item, which then takes the queue's lock in the step after it was cleared.
    if (item.producerQueued)
        item.producerQueued->store(false, std::memory_order_release);
}

namespace {
// Takes the parts of `item` that belong to a node for which `cleared` is true out of it, and
// releases the flag of a step it drops; true when nothing is left of the item.
template <typename Cleared>
bool DropCleared(SQueueNotice& item, Cleared cleared)
{
    if (item.then && cleared(item.then)) {
        if (item.producerQueued)
            item.producerQueued->store(false, std::memory_order_release);
        item.then = nullptr;
        item.producerQueued = nullptr;
    }
    if (!cleared(item.node))
        return false;
    if (!item.then) {
        if (item.producerQueued)
            item.producerQueued->store(false, std::memory_order_release);
        return true;
    }
    // The delivery goes; the step that followed it stays, as an item of its own.
    item = {nullptr, item.then, nullptr, item.producerQueued};
    return false;
}
} // namespace

void CProcessor::Push(const Item* items, std::size_t count)
{
    if (BatchIsOpen()) {
        // These carry no `then`: one notification each.
        m_batch.append(items, count);
        m_batchCount += count;
        BatchAdded();
        return;
    }
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        m_queue.append(items, count);
        m_foreign.store(true, std::memory_order_relaxed);
        wake = m_sleeping;
        m_sleeping = false;
    }
    if (wake)
        m_wake.notify_one();
}

void CProcessor::AddNotifications(const SQueueNotice* items, std::size_t count)
{
    if (count > 0)
        Push(items, count);
}

void CProcessor::AddNotification(ISubscriber* subscription)
{
    if (!subscription)
        return;
    FlowCore::CInLinkPoint* input = subscription->GetInLinkPoint();
    const Item item{subscription, input ? input->GetPlugin() : nullptr, nullptr, nullptr};
    Push(&item, 1);
}

void CProcessor::AddNotification(IBasePluginInterface* node)
{
    if (!node)
        return;
    const Item item{nullptr, node, nullptr, nullptr};
    Push(&item, 1);
}

void CProcessor::AddTimedNotification(IBasePluginInterface* node,
                                      std::chrono::steady_clock::time_point due)
{
    if (!node)
        return;
    bool wake;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_timed.begin(), m_timed.end(),
                               [node](const STimed& t) { return t.node == node; });
        if (it == m_timed.end())
            m_timed.push_back({node, due});
        else if (due < it->due)
            it->due = due;
        PublishNextDue();
        // A sleeping worker looks again at the time it sleeps until.
        wake = m_sleeping;
    }
    if (wake)
        m_wake.notify_one();
}

void CProcessor::PublishNextDue()
{
    std::int64_t next = kNoTimer;
    for (const STimed& t : m_timed)
        next = std::min<std::int64_t>(next, t.due.time_since_epoch().count());
    m_nextDue.store(next, std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point
CProcessor::WakeTime(std::chrono::steady_clock::time_point now) const
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point idle = now + kIdleWait;
    const std::int64_t next = m_nextDue.load(std::memory_order_relaxed);
    if (next == kNoTimer || next >= idle.time_since_epoch().count())
        return idle;
    return Clock::time_point(Clock::duration(next));
}

void CProcessor::QueueDueSteps()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (now.time_since_epoch().count() < m_nextDue.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(m_mutex);
    bool queued = false;
    std::erase_if(m_timed, [&](const STimed& t) {
        if (t.due > now)
            return false;
        const Item item{nullptr, t.node, nullptr, nullptr};
        m_queue.append(&item, 1);
        queued = true;
        return true;
    });
    PublishNextDue();
    if (queued)
        m_foreign.store(true, std::memory_order_relaxed);
}

void CProcessor::ClearModuleNotifications(IBasePluginInterface* node)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_timed, [node](const STimed& t) { return t.node == node; });
        PublishNextDue();
        m_queue.erase_if([node](Item& item) {
            return DropCleared(item, [node](IBasePluginInterface* n) { return n == node; });
        });
        if (m_queue.empty())
            m_foreign.store(false, std::memory_order_relaxed);
        m_cleared.push_back(node);
        // The worker looks at the count right before every call into a node, so that nothing
        // it took before this call reaches the node afterwards.
        m_clears.fetch_add(1, std::memory_order_seq_cst);
    }
    std::lock_guard lock(m_handOffs->mutex);
    auto& waiting = m_handOffs->waiting;
    for (auto& h : waiting)
        if (h->node == node && !h->running)
            h->cancelled = true;
    std::erase_if(waiting, [](const std::shared_ptr<HandOff>& h) { return h->cancelled; });
}

bool CProcessor::ModuleWaitsPostMessage(IBasePluginInterface* node)
{
    std::lock_guard lock(m_handOffs->mutex);
    const auto& waiting = m_handOffs->waiting;
    return std::any_of(waiting.begin(), waiting.end(),
                       [node](const std::shared_ptr<HandOff>& h) { return h->node == node; });
}

std::size_t CProcessor::PendingNotifications() const
{
    std::lock_guard lock(m_mutex);
    // The worker drops its batch once a stop is requested.
    const std::size_t batch = ThreadShouldStop() ? 0 : m_batchSize.load(std::memory_order_relaxed);
    return m_queue.size() + batch;
}

bool CProcessor::ClearedSince(IBasePluginInterface* node)
{
    std::lock_guard lock(m_mutex);
    const bool hit = std::find(m_cleared.begin(), m_cleared.end(), node) != m_cleared.end();
    const auto cleared = [this](IBasePluginInterface* n) {
        return std::find(m_cleared.begin(), m_cleared.end(), n) != m_cleared.end();
    };
    if (m_stepInHand && cleared(m_stepInHand)) {
        if (m_stepInHandFlag)
            m_stepInHandFlag->store(false, std::memory_order_release);
        m_stepInHand = nullptr;
        m_stepInHandFlag = nullptr;
    }
    std::size_t thens = 0;
    m_batch.erase_if([&](Item& item) {
        if (DropCleared(item, cleared))
            return true;
        if (item.then)
            ++thens;
        return false;
    });
    m_batchCount = m_batch.size() + thens + (m_stepInHand ? 1 : 0);
    m_cleared.clear();
    m_seenClears = m_clears.load(std::memory_order_relaxed);
    CountBatch();
    return hit;
}

void CProcessor::ClearQueue(bool release)
{
    std::lock_guard lock(m_mutex);
    if (release)
        m_queue.for_each(Release);
    m_queue.clear();
    m_foreign.store(false, std::memory_order_relaxed);
    m_timed.clear();
    PublishNextDue();
}

void CProcessor::WakeWorker()
{
    {
        // Orders the stop request before the worker's next look at its wake-up condition.
        std::lock_guard lock(m_mutex);
    }
    m_wake.notify_all();
}

int CProcessor::ThreadStart()
{
    return CThreadObject::ThreadStart();
}

int CProcessor::ThreadStopAsync()
{
    ClearQueue(true);
    CThreadObject::ThreadStopAsync();
    WakeWorker();
    return 0;
}

unsigned long CProcessor::ThreadStop(unsigned long timeoutMs)
{
    ClearQueue(true);
    CThreadObject::ThreadStopAsync();
    WakeWorker();
    return CThreadObject::ThreadStop(timeoutMs);
}

bool CProcessor::PostHandOff(ISubscriber* subscription, IBasePluginInterface* node)
{
    auto handOff = std::make_shared<HandOff>();
    handOff->subscription = subscription;
    handOff->node = node;
    {
        std::lock_guard lock(m_handOffs->mutex);
        m_handOffs->waiting.push_back(handOff);
    }
    std::shared_ptr<HandOffState> state = m_handOffs;
    const bool posted = Platform::UiDispatcher::current().post(
        [state, handOff] { HandOffState::Run(state, handOff); });
    if (posted)
        return true;
    // Nobody will run it on the user-interface thread: deliver here instead, unless the node's
    // notifications were cleared meanwhile.
    std::lock_guard lock(m_handOffs->mutex);
    if (handOff->cancelled)
        return true;
    m_handOffs->Remove(handOff);
    return false;
}

inline void CProcessor::Handle(const Item& item)
{
    IBasePluginInterface* node = item.node;
    if (!node || !node->Initialized() || Cleared(node))
        return;
    m_running = node;
    Run(item);
    m_running = nullptr;
}

inline void CProcessor::Run(const Item& item)
{
    IBasePluginInterface* node = item.node;
    if (ISubscriber* subscription = item.subscription) {
        // A delivery made by a packet queue names its subscription's class, and its input's
        // handler, if it has none, is not called: then no code of the node runs.
        CQueueSubscriber* delivery = item.delivery;
        FlowCore::CInLinkPoint* input =
            delivery ? delivery->GetInLinkPoint() : subscription->GetInLinkPoint();
        if (input && input->EventUseGuiThread() && PostHandOff(subscription, node))
            return;   // the user-interface thread queues the node's processing step
        bool handlerRan = true;
        if (delivery)
            handlerRan = delivery->Deliver();
        else
            subscription->NotifySubscriber();
        if (handlerRan && !node->Initialized())
            return;
    }
    if (!Cleared(node))
        node->DoProcess();
}

void CProcessor::ThreadCycle()
{
    t_worker = this;
    FlowCore::SetThreadStepTimer(this);
    const std::atomic<bool>& stop = ThreadStopFlag();
    // What is left of the batch when the worker ends is dropped, as the queue is on a stop, and
    // so are the timed notifications that its last steps asked for.
    struct DropBatch {
        CProcessor& self;
        ~DropBatch()
        {
            {
                std::lock_guard lock(self.m_mutex);
                self.m_timed.clear();
                self.PublishNextDue();
            }
            FlowCore::SetThreadStepTimer(nullptr);
            self.m_batch.for_each(Release);
            self.m_batch.clear();
            self.m_batchCount = 0;
            if (self.m_stepInHandFlag)
                self.m_stepInHandFlag->store(false, std::memory_order_release);
            self.m_stepInHand = nullptr;
            self.m_stepInHandFlag = nullptr;
            self.m_batchSize.store(0, std::memory_order_relaxed);
            self.m_running = nullptr;
            t_worker = nullptr;
        }
    } dropBatch{*this};

    for (;;) {
        // Looked at between notifications too, so that nodes that keep producing cannot hold
        // the worker.
        if (stop.load(std::memory_order_acquire))
            return;
        // Only while a timed notification waits does the worker read the clock here.
        if (m_nextDue.load(std::memory_order_relaxed) != kNoTimer)
            QueueDueSteps();
        if (m_batch.empty()) {
            std::unique_lock lock(m_mutex);
            if (m_queue.empty()) {
                const auto until = WakeTime(std::chrono::steady_clock::now());
                const std::int64_t untilTicks = until.time_since_epoch().count();
                m_sleeping = true;
                m_wake.wait_until(lock, until, [&] {
                    return !m_queue.empty() || ThreadShouldStop() ||
                           m_nextDue.load(std::memory_order_relaxed) < untilTicks;
                });
                m_sleeping = false;
                continue;
            }
            // The queue holds no item of a node cleared so far.
            m_batch.swap(m_queue);
            m_foreign.store(false, std::memory_order_relaxed);
            m_cleared.clear();
            m_seenClears = m_clears.load(std::memory_order_relaxed);
            m_batchCount = m_batch.size();   // items from other threads carry no `then`
            CountBatch();
            continue;
        }
        const Item item = LoadNotice(m_batch.front());
        m_batch.pop_front();
        --m_batchCount;
        if (!item.then) {
            CountBatch();
            Release(item);
            // A delivery whose packet the node passed in an earlier step could only cause an
            // empty step. (A packet that arrives now has an item of its own.)
            if (item.delivery && item.delivery->GetPacketCount() == 0)
                continue;
            Handle(item);
            continue;
        }
        // A delivery and the step of its producer: two notifications in a row. The step stays
        // counted (and its flag set) until the worker comes to it.
        m_stepInHand = item.then;
        m_stepInHandFlag = item.producerQueued;
        CountBatch();
        if (!item.delivery || item.delivery->GetPacketCount() != 0)
            Handle(item);
        IBasePluginInterface* const step = m_stepInHand;   // null when cleared meanwhile
        std::atomic<bool>* const flag = m_stepInHandFlag;
        m_stepInHand = nullptr;
        m_stepInHandFlag = nullptr;
        if (!step)
            continue;   // a clear took it, and its count
        --m_batchCount;
        CountBatch();
        if (flag)
            flag->store(false, std::memory_order_release);
        if (stop.load(std::memory_order_acquire))
            return;
        Handle({nullptr, step, nullptr, nullptr});
    }
}

} // namespace Controller
