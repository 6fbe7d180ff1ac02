/*
 * Builds the method tables of the three test interfaces and implements the root object, its
 * children and an event sink. Objects of these three kinds share one process-wide counter, raised
 * in each constructor and lowered in each destructor. An event starts in Fire or FireAndWait and
 * ends in RecordingSink::Notify, which stores the index, wakes waiters and may create a file;
 * FireAndWait polls for such a file. Quit only sets a flag that QuitRequested() hands out.
 */
#include "TestObjects.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace AutomationTest {

namespace {
std::atomic<int> g_live{0};
std::atomic<int> g_childQueries{0};
std::atomic<bool> g_quit{false};
} // namespace

int LiveObjects()
{
    return g_live.load();
}

int ChildQueries()
{
    return g_childQueries.load();
}

bool QuitRequested()
{
    return g_quit.load();
}

const InterfaceInfo& ITestChild::info()
{
    // The table is built on the first call, once even when threads race for it; later calls return
    // the same one.
    static const InterfaceInfo& i = InterfaceBuilder<ITestChild>("ITestChild")
                                        .get(1, "Name", &ITestChild::get_Name)
                                        .method(2, "Ping", &ITestChild::Ping)
                                        .proxy<TestChildProxy>()
                                        .build();
    return i;
}

const InterfaceInfo& ITestEvents::info()
{
    static const InterfaceInfo& i =
        InterfaceBuilder<ITestEvents>("ITestEvents").method(1, "Notify", &ITestEvents::Notify).build();
    return i;
}

const InterfaceInfo& ITestRoot::info()
{
    // Name and Flag use one id for both getter and setter. Swap is marked ResultParam::None
    // because its last pointer is an operand that it reads and writes, not a result like the sum
    // of Add.
    static const InterfaceInfo& i = InterfaceBuilder<ITestRoot>("ITestRoot")
                                        .get(1, "Name", &ITestRoot::get_Name)
                                        .put(1, "Name", &ITestRoot::put_Name)
                                        .get(2, "Count", &ITestRoot::get_Count)
                                        .method(3, "Add", &ITestRoot::Add)
                                        .method(4, "Swap", &ITestRoot::Swap, ResultParam::None)
                                        .get(5, "Child", &ITestRoot::get_Child)
                                        .method(6, "Scale", &ITestRoot::Scale)
                                        .method(7, "Echo", &ITestRoot::Echo)
                                        .get(8, "Flag", &ITestRoot::get_Flag)
                                        .put(8, "Flag", &ITestRoot::put_Flag)
                                        .method(9, "Fail", &ITestRoot::Fail)
                                        .method(10, "Fire", &ITestRoot::Fire)
                                        .method(11, "FireAndWait", &ITestRoot::FireAndWait)
                                        .get(12, "LiveObjects", &ITestRoot::get_LiveObjects)
                                        .method(13, "Quit", &ITestRoot::Quit)
                                        .proxy<TestRootProxy>()
                                        .build();
    return i;
}

TestChild::TestChild(std::string name) : m_name(std::move(name))
{
    ++g_live;
}

TestChild::~TestChild()
{
    --g_live;
}

HRESULT TestChild::QueryInterface(const Guid& interfaceId, void** object)
{
    // Counted before the base class looks at the id, so requests it refuses count as well.
    ++g_childQueries;
    return DispatchObject::QueryInterface(interfaceId, object);
}

HRESULT TestChild::get_Name(std::string* value)
{
    *value = m_name;
    return S_OK;
}

HRESULT TestChild::Ping(std::int32_t value, std::int32_t* reply)
{
    *reply = value + 1;
    return S_OK;
}

TestRoot::TestRoot()
{
    ++g_live;
    setErrorSource(kRootProgId);
    // Fire and FireAndWait raise their events on this connection point.
    addConnectionPoint(ITestEvents::iid, kMaxSinks);
}

TestRoot::~TestRoot()
{
    --g_live;
}

HRESULT TestRoot::get_Name(std::string* value)
{
    std::lock_guard lock(m_mutex);
    *value = m_name;
    return S_OK;
}

HRESULT TestRoot::put_Name(const std::string& value)
{
    std::lock_guard lock(m_mutex);
    m_name = value;
    // Counts calls, not changes: putting "root" twice on a new object takes the count from 0 to 2.
    ++m_count;
    return S_OK;
}

HRESULT TestRoot::get_Count(std::int32_t* value)
{
    std::lock_guard lock(m_mutex);
    *value = m_count;
    return S_OK;
}

HRESULT TestRoot::Add(double a, double b, double* sum)
{
    *sum = a + b;
    return S_OK;
}

HRESULT TestRoot::Swap(std::int32_t* a, std::int32_t* b)
{
    std::swap(*a, *b);
    return S_OK;
}

HRESULT TestRoot::get_Child(const std::string& name, Ptr<IDispatch>* child)
{
    // Must come before the next test, which would turn the empty name into E_INVALIDARG. Both
    // failures leave *child untouched.
    if (name.empty())
        return E_NOTIMPL;
    if (name != "a" && name != "b")
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    // The first request for a name inserts a null entry, which is filled below. Lookup and
    // creation share one lock, so two simultaneous first requests for "a" get the same child.
    Ptr<TestChild>& c = m_children[name];
    if (!c)
        c = MakeObject<TestChild>(name);
    *child = Ptr<IDispatch>(c->dispatch());
    return S_OK;
}

HRESULT TestRoot::Scale(const std::vector<double>& values, double factor, std::vector<double>* scaled)
{
    // push_back appends, so earlier results must go first. `scaled` must not be the input vector,
    // which would be emptied here. {1, 2.5} with factor 2 gives {2, 5}.
    scaled->clear();
    for (double v : values)
        scaled->push_back(v * factor);
    return S_OK;
}

HRESULT TestRoot::Echo(const Variant& value, Variant* same)
{
    *same = value;
    return S_OK;
}

HRESULT TestRoot::get_Flag(VARIANT_BOOL* value)
{
    std::lock_guard lock(m_mutex);
    *value = m_flag;
    return S_OK;
}

HRESULT TestRoot::put_Flag(VARIANT_BOOL value)
{
    std::lock_guard lock(m_mutex);
    m_flag = value;
    return S_OK;
}

HRESULT TestRoot::Fail(const std::string& message)
{
    // The exception is thrown inside guard(), and what guard() returns becomes the result of the
    // call.
    return guard(ITestRoot::iid, [&]() -> HRESULT { throw std::runtime_error(message); });
}

HRESULT TestRoot::Fire(std::int32_t index)
{
    // The 1 is the id of Notify in the ITestEvents table. S_OK does not tell whether a sink
    // received the event.
    fireEvent(ITestEvents::iid, 1, {Variant(index)});
    return S_OK;
}

HRESULT TestRoot::FireAndWait(std::int32_t index, const std::string& ackPath, std::int32_t timeoutMs,
                              VARIANT_BOOL* acknowledged)
{
    fireEvent(ITestEvents::iid, 1, {Variant(index)});
    // The clock starts after fireEvent returns, so time spent there is not counted. With 10 ms
    // there are at most five looks, 2 ms or more apart; with 0 or less there is none, and the
    // answer is VARIANT_FALSE. A timeout is still S_OK.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    *acknowledged = VARIANT_FALSE;
    while (std::chrono::steady_clock::now() < deadline) {
        // Only existence counts, so a file left from an earlier event acknowledges at once; use a
        // fresh path for each call.
        if (::access(ackPath.c_str(), F_OK) == 0) {
            *acknowledged = VARIANT_TRUE;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return S_OK;
}

HRESULT TestRoot::get_LiveObjects(std::int32_t* count)
{
    *count = g_live.load();
    return S_OK;
}

HRESULT TestRoot::Quit()
{
    g_quit = true;
    return S_OK;
}

ClassFactory RootFactory()
{
    // Each run makes a new TestRoot with its own name, count and children.
    return [](Ptr<IUnknown>& object) {
        object = Ptr<IUnknown>(MakeObject<TestRoot>()->unknown());
        return S_OK;
    };
}

RecordingSink::RecordingSink(std::string ackPath) : m_ackPath(std::move(ackPath))
{
    ++g_live;
}

RecordingSink::~RecordingSink()
{
    --g_live;
}

HRESULT RecordingSink::Notify(std::int32_t index)
{
    {
        // The index is stored before the file appears, so whoever sees the file also finds the
        // index in received(). The lock ends before the file is created, so readers do not wait
        // for the disk.
        std::lock_guard lock(m_mutex);
        m_indexes.push_back(index);
    }
    m_cv.notify_all();
    if (!m_ackPath.empty()) {
        // An existing file is simply opened again. A failed open is not reported; a FireAndWait on
        // that path then runs to its timeout.
        const int fd = ::open(m_ackPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    return S_OK;
}

bool RecordingSink::waitFor(std::size_t count, std::vector<std::int32_t>& indexes)
{
    std::unique_lock lock(m_mutex);
    // The test is on the total stored, so earlier events count: with three stored, waitFor(2)
    // returns at once with all three. After 20 seconds the result is false, and `indexes` still
    // gets what arrived.
    const bool ok = m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_indexes.size() >= count; });
    indexes = m_indexes;
    return ok;
}

std::vector<std::int32_t> RecordingSink::received()
{
    std::lock_guard lock(m_mutex);
    return m_indexes;
}

} // namespace AutomationTest
