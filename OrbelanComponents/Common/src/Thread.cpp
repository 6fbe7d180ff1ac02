/*
 * Runs an object's ThreadCycle on a thread of its own and lets other threads ask it to stop; an
 * event and a lockable base class complete the set. Stopping is cooperative: flags and events are
 * set, and ThreadCycle has to notice them. That stop state exists twice, in the object and in each
 * Worker. Code on the worker thread is led to the Worker's copy through t_worker, other callers to
 * the object's. A worker that misses its time-out moves to m_abandoned and is joined later.
 */
#include "OrbelanCommon/Thread.h"

#include <cxxabi.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "OrbelanCommon/Diagnostics.h"
#include "Platform/Dialogs.h"
#include "Platform/ThreadContext.h"
#include "Platform/Translate.h"

namespace PLCore {

// ---------------------------------------------------------------- CEvent

void CEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    // The event stays set until Reset, so every waiter passes, not just one.
    m_cv.notify_all();
}

void CEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CEvent::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool CEvent::Wait(long timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // A negative time-out waits without limit, and zero merely tests the state. The predicate
    // covers spurious wake-ups and a Set that came before the wait.
    if (timeoutMs < 0) {
        m_cv.wait(lock, [&] { return m_set; });
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_set; });
}

// ---------------------------------------------------------------- CThreadObject

struct CThreadObject::Worker {
    const CThreadObject* owner = nullptr;
    std::string className;           // taken on the starting thread
    std::thread thread;
    std::atomic<bool> stop{false};   // this worker's own stop request; survives abandonment
    CEvent stopEvent;                // this worker's own stop event; survives abandonment
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by mutex and set as the thread's last change to this block.
    bool finished = false;

    bool WaitFinished(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return finished; });
    }
    bool IsFinished()
    {
        std::lock_guard lock(mutex);
        return finished;
    }
};

namespace {

// The CThreadObject::Worker of the calling thread. The initial-exec model keeps the look-up a
// plain load: the library is linked, never loaded later.
thread_local const void* t_worker __attribute__((tls_model("initial-exec"))) = nullptr;

const char* const kSourceFile = "Thread";

} // namespace

CThreadObject::CThreadObject() = default;

CThreadObject::~CThreadObject()
{
    ThreadStop(1000);
    // A worker given up after a time-out may still run on this object; its storage must not
    // go away under it.
    ThreadJoinAbandoned();
}

void CThreadObject::ThreadJoinAbandoned()
{
    // Waits without a time limit, so a worker that ignores its stop request holds up the
    // destructor.
    for (auto& w : m_abandoned) {
        if (!w->IsFinished())
            LogEvent(FillPlaceholders(TrOrb("Ожидание завершения потока \"%0\""),
                                      ThreadClassName().c_str())
                         .c_str(),
                     0);
        if (w->thread.joinable())
            w->thread.join();
    }
    m_abandoned.clear();
}

std::string CThreadObject::ThreadClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Falls back to the raw type name when demangling fails. The demangled buffer comes from
    // malloc, hence the free below.
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    // Drop namespaces, keeping template arguments intact.
    std::size_t depth = 0, cut = 0;
    // Only a "::" outside angle brackets moves the cut: "PLCore::CTask<std::vector<int>>" becomes
    // "CTask<std::vector<int>>".
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') ++depth;
        else if (name[i] == '>') --depth;
        else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':')
            cut = i + 2;
    }
    return name.substr(cut);
}

void CThreadObject::ThreadCycle() {}

void CThreadObject::ThreadBounceProc(CThreadObject* self, Worker* worker)
{
    t_worker = worker;
    const std::string& className = worker->className;
    // Linux allows 15 characters plus the terminator and rejects longer names, hence the cut.
    pthread_setname_np(pthread_self(), className.substr(0, 15).c_str());
    {
        Platform::ScopedStopFlag stopFlag(&worker->stop);
        std::string report;
        try {
            // Called once; any loop belongs inside ThreadCycle, and the thread ends when it
            // returns. An exception leaving the thread function would terminate the process, so
            // both handlers turn it into a report.
            self->ThreadCycle();
        } catch (const std::exception& e) {
            report = FillPlaceholders(TrOrb("Исключение в потоке модуля \"%0\":\r\n%1"),
                                      className.c_str(), e.what());
        } catch (...) {
            report = FillPlaceholders(TrOrb("Неизвестное исключение потоке модуля \"%0\""),
                                      className.c_str());
        }
        // The worker counts as unfinished until showMessage returns, so ThreadStop may time out
        // meanwhile.
        if (!report.empty()) {
            Platform::MessageRequest box;
            box.caption = TrOrb("Ошибка");
            box.text = report;
            box.buttons = Platform::MsgButtons::Ok;
            box.icon = Platform::MsgIcon::Error;
            Platform::Dialogs::showMessage(box);
        }
    }
    t_worker = nullptr;
    {
        std::lock_guard lock(worker->mutex);
        worker->finished = true;
    }
    // The block is still used after finished is set, so it may be freed only after the join.
    worker->cv.notify_all();
}

int CThreadObject::ThreadStart()
{
    // Active also collects a worker that has ended, so a restart needs no ThreadStop first.
    // Returns -1 while the old one runs.
    if (Active())
        return -1;
    // Workers given up earlier that have ended since are joined now, so that their threads do
    // not pile up until the object goes away.
    std::erase_if(m_abandoned, [](const std::shared_ptr<Worker>& w) {
        if (!w->IsFinished())
            return false;
        if (w->thread.joinable())
            w->thread.join();   // finished: returns at once
        return true;
    });
    m_bStopRequest = false;
    if (m_worker)
        AssertFunction(__DATE__, kSourceFile, "CThreadObject::ThreadStart", __LINE__,
                       "m_hThread==NULL");
    auto worker = std::make_shared<Worker>();
    worker->owner = this;
    worker->className = ThreadClassName();
    try {
        // The thread gets a plain pointer; the shared pointer in m_worker or m_abandoned keeps the
        // block alive until the join.
        worker->thread = std::thread(&CThreadObject::ThreadBounceProc, this, worker.get());
    } catch (const std::system_error& e) {
        AssertFunction(__DATE__, kSourceFile, "CThreadObject::ThreadStart", __LINE__, e.what());
        return 0;
    }
    m_worker = std::move(worker);
    return 0;
}

void CThreadObject::Collect()
{
    if (m_worker && m_worker->thread.joinable())
        m_worker->thread.join();   // finished: returns at once
    m_worker.reset();
    // Clears only the object's copy, ready for the next start; an abandoned worker still sees its
    // own request.
    m_bStopRequest = false;
    m_stopEvent.Reset();
}

unsigned long CThreadObject::ThreadStop(unsigned long timeoutMs)
{
    if (!m_worker)
        return 0;
    // Both copies are set, so the request reaches code on the worker thread and code that asks
    // from elsewhere.
    m_bStopRequest = true;
    m_worker->stop = true;
    m_worker->stopEvent.Set();
    m_stopEvent.Set();
    if (!m_worker->WaitFinished(std::chrono::milliseconds(timeoutMs))) {
        AssertFunction(__DATE__, kSourceFile, "CThreadObject::ThreadStop", __LINE__,
                       FillPlaceholders(TrOrb("Вышло время ожидания завершения потока \"%0\""),
                                        ThreadClassName().c_str())
                           .c_str());
        // Abandon the worker: it keeps its own stop request and stop event and is joined by the
        // destructor.
        m_abandoned.push_back(std::move(m_worker));
        // m_worker is empty after the move, so this only resets the object's flag and event.
        Collect();
        return 0;
    }
    Collect();
    return 0;
}

// Requests the stop without waiting; the ended worker is collected by a later Active, ThreadStart
// or ThreadStop.
int CThreadObject::ThreadStopAsync()
{
    m_bStopRequest = true;
    if (m_worker) {
        m_worker->stop = true;
        m_worker->stopEvent.Set();
    }
    m_stopEvent.Set();
    return 0;
}

bool CThreadObject::Active()
{
    if (!m_worker)
        return false;
    // Not a pure query: a finished worker is joined and the stop state cleared here.
    if (m_worker->IsFinished()) {
        Collect();
        return false;
    }
    return true;
}

CEvent& CThreadObject::GetStopEvent()
{
    auto* w = static_cast<Worker*>(const_cast<void*>(t_worker));
    // The owner test matters when one object's worker calls another object: it then gets that
    // object's event, not its own.
    if (w && w->owner == this)
        return w->stopEvent;
    return m_stopEvent;
}

const std::atomic<bool>& CThreadObject::ThreadStopFlag() const
{
    const auto* w = static_cast<const Worker*>(t_worker);
    // The reference points into the Worker, so it must not be kept beyond the thread's run.
    if (w && w->owner == this)
        return w->stop;
    return m_bStopRequest;
}

bool CThreadObject::ThreadShouldStop() const
{
    const auto* w = static_cast<const Worker*>(t_worker);
    if (w && w->owner == this)
        return w->stop.load();
    return m_bStopRequest.load();
}

// ---------------------------------------------------------------- CSafeObject

CSafeObject::CSafeObject() = default;
CSafeObject::~CSafeObject() = default;
// Callable on const objects, so readers can lock too; each Lock needs an Unlock on the same
// thread.
void CSafeObject::Lock() const { m_section.lock(); }
bool CSafeObject::TryLock() const { return m_section.try_lock(); }
void CSafeObject::Unlock() const { m_section.unlock(); }

} // namespace PLCore
