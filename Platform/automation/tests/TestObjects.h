/*
 * Declares three dispatch interfaces, the objects that implement them, and typed proxies for two
 * of them. Proxies hold no state of their own: each method passes its interface method pointer and
 * arguments to forward(). Events run from TestRoot through ITestEvents to RecordingSink, which
 * keeps them for waitFor() and received(). The number beside an interface method is its id in the
 * info() table, so the two must change together.
 */
#pragma once
// Interfaces and objects the automation suites and the test server share.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Automation.h"

namespace AutomationTest {

using namespace Platform;

inline constexpr Guid kRootClsid = Guid::fromLiteral("{D6A4F5E7-3E81-4D9A-8FB4-5C6A7B8D9EAF}");
// TestRoot sets this as its error source when it is constructed.
inline constexpr const char* kRootProgId = "PlotaraTest.Root";
// TestRoot passes this along when it adds its ITestEvents connection point.
inline constexpr std::size_t kMaxSinks = 2;

// A new pure method here also needs an entry in info() and an override in both TestChild and
// TestChildProxy, or those classes can no longer be instantiated.
class ITestChild : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{B4E2D3C5-1C6F-4B78-8D92-3A4E5F6B7C8D}");
    static const InterfaceInfo& info();
    virtual HRESULT get_Name(std::string* value) = 0;            // 1
    virtual HRESULT Ping(std::int32_t value, std::int32_t* reply) = 0;  // 2: value + 1
};

// Raised by TestRoot and implemented by RecordingSink. Its info() table names no proxy class,
// unlike those of the other two interfaces.
class ITestEvents : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{C5F3E4D6-2D70-4C89-9EA3-4B5F6A7C8D9E}");
    static const InterfaceInfo& info();
    virtual HRESULT Notify(std::int32_t index) = 0;  // 1
};

// Results come back through the trailing pointers, while the HRESULT tells success or failure. A
// getter and setter of one property share an id.
class ITestRoot : public IDispatch {
public:
    static constexpr Guid iid = Guid::fromLiteral("{A3F1C2D4-0B5E-4A67-9C81-2F3D4E5A6B7C}");
    static const InterfaceInfo& info();
    virtual HRESULT get_Name(std::string* value) = 0;                                   // 1
    virtual HRESULT put_Name(const std::string& value) = 0;                             // 1
    // The number of put_Name calls so far; put_Flag does not add to it.
    virtual HRESULT get_Count(std::int32_t* value) = 0;                                 // 2
    virtual HRESULT Add(double a, double b, double* sum) = 0;                           // 3
    virtual HRESULT Swap(std::int32_t* a, std::int32_t* b) = 0;                         // 4
    // "a" and "b" exist (the same object on each request); "" has no object.
    virtual HRESULT get_Child(const std::string& name, Ptr<IDispatch>* child) = 0;     // 5
    // One product for each value, in the same order; an empty input gives an empty result.
    virtual HRESULT Scale(const std::vector<double>& values, double factor,
                          std::vector<double>* scaled) = 0;                             // 6
    virtual HRESULT Echo(const Variant& value, Variant* same) = 0;                      // 7
    virtual HRESULT get_Flag(VARIANT_BOOL* value) = 0;                                  // 8
    virtual HRESULT put_Flag(VARIANT_BOOL value) = 0;                                   // 8
    virtual HRESULT Fail(const std::string& message) = 0;                               // 9: throws
    // Does not wait for any acknowledgement, unlike FireAndWait.
    virtual HRESULT Fire(std::int32_t index) = 0;                                       // 10
    // Fires Notify(index), then waits up to `timeoutMs` for the file `ackPath`.
    virtual HRESULT FireAndWait(std::int32_t index, const std::string& ackPath,
                                std::int32_t timeoutMs, VARIANT_BOOL* acknowledged) = 0;  // 11
    // Counts the whole process, including the root that is asked: one root with child "a" and one
    // sink gives 3 when nothing else is alive.
    virtual HRESULT get_LiveObjects(std::int32_t* count) = 0;                           // 12
    // Stops nothing by itself: the process has to look at QuitRequested(), and the flag is not
    // reset afterwards.
    virtual HRESULT Quit() = 0;                                                         // 13
};

// Test objects alive in this process.
int LiveObjects();
// Interface requests TestChild objects of this process answered.
int ChildQueries();
// Set by ITestRoot::Quit.
bool QuitRequested();

class TestChild final : public DispatchObject<ITestChild> {
public:
    explicit TestChild(std::string name);
    ~TestChild() override;
    // Adds one to ChildQueries() and leaves the answer to DispatchObject.
    HRESULT QueryInterface(const Guid& interfaceId, void** object) override;
    HRESULT get_Name(std::string* value) override;
    HRESULT Ping(std::int32_t value, std::int32_t* reply) override;

private:
    // Set in the constructor and not changed later, so get_Name reads it without a lock.
    std::string m_name;
};

class TestRoot final : public DispatchObject<ITestRoot> {
public:
    TestRoot();
    ~TestRoot() override;
    HRESULT get_Name(std::string* value) override;
    HRESULT put_Name(const std::string& value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT Add(double a, double b, double* sum) override;
    HRESULT Swap(std::int32_t* a, std::int32_t* b) override;
    HRESULT get_Child(const std::string& name, Ptr<IDispatch>* child) override;
    HRESULT Scale(const std::vector<double>& values, double factor, std::vector<double>* scaled) override;
    HRESULT Echo(const Variant& value, Variant* same) override;
    HRESULT get_Flag(VARIANT_BOOL* value) override;
    HRESULT put_Flag(VARIANT_BOOL value) override;
    HRESULT Fail(const std::string& message) override;
    HRESULT Fire(std::int32_t index) override;
    HRESULT FireAndWait(std::int32_t index, const std::string& ackPath, std::int32_t timeoutMs,
                        VARIANT_BOOL* acknowledged) override;
    HRESULT get_LiveObjects(std::int32_t* count) override;
    HRESULT Quit() override;

private:
    // Guards the four fields below. It is not held while events are fired, so a sink may call back
    // into the root from Notify without blocking on it.
    std::mutex m_mutex;
    std::string m_name = "root";
    std::int32_t m_count = 0;
    VARIANT_BOOL m_flag = VARIANT_FALSE;
    // Holds only "a" and "b", since get_Child refuses other names before it touches the map.
    // Entries are not removed, so a child, once made, lives at least as long as its root.
    std::map<std::string, Ptr<TestChild>> m_children;
};

ClassFactory RootFactory();

// An event sink that records what it is told; it may create a file on each event.
class RecordingSink final : public DispatchObject<ITestEvents> {
public:
    // With an empty path the sink only records; otherwise Notify creates that file.
    explicit RecordingSink(std::string ackPath = {});
    ~RecordingSink() override;
    HRESULT Notify(std::int32_t index) override;
    // Waits until `count` events arrived; their indexes.
    bool waitFor(std::size_t count, std::vector<std::int32_t>& indexes);
    // Returns a copy taken under the lock, which later events do not change.
    std::vector<std::int32_t> received();

private:
    // Not changed after construction, so Notify reads it outside the lock.
    std::string m_ackPath;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // In the order stored and never cleared, so the count given to waitFor() runs from the sink's
    // construction: after waiting for 2, the next event is number 3.
    std::vector<std::int32_t> m_indexes;
};

// Typed proxies, for clients.
class TestRootProxy final : public TypedProxy<ITestRoot> {
public:
    using TypedProxy::TypedProxy;
    // The method pointer also tells getter from setter, which the shared id 1 alone does not.
    HRESULT get_Name(std::string* v) override { return forward(&ITestRoot::get_Name, v); }
    HRESULT put_Name(const std::string& v) override { return forward(&ITestRoot::put_Name, v); }
    HRESULT get_Count(std::int32_t* v) override { return forward(&ITestRoot::get_Count, v); }
    HRESULT Add(double a, double b, double* s) override { return forward(&ITestRoot::Add, a, b, s); }
    // Both pointers are passed on, since the implementation reads and writes both values.
    HRESULT Swap(std::int32_t* a, std::int32_t* b) override { return forward(&ITestRoot::Swap, a, b); }
    HRESULT get_Child(const std::string& n, Ptr<IDispatch>* c) override { return forward(&ITestRoot::get_Child, n, c); }
    HRESULT Scale(const std::vector<double>& v, double f, std::vector<double>* s) override
    {
        return forward(&ITestRoot::Scale, v, f, s);
    }
    HRESULT Echo(const Variant& v, Variant* s) override { return forward(&ITestRoot::Echo, v, s); }
    HRESULT get_Flag(VARIANT_BOOL* v) override { return forward(&ITestRoot::get_Flag, v); }
    HRESULT put_Flag(VARIANT_BOOL v) override { return forward(&ITestRoot::put_Flag, v); }
    HRESULT Fail(const std::string& m) override { return forward(&ITestRoot::Fail, m); }
    HRESULT Fire(std::int32_t i) override { return forward(&ITestRoot::Fire, i); }
    HRESULT FireAndWait(std::int32_t i, const std::string& p, std::int32_t t, VARIANT_BOOL* a) override
    {
        // The polling happens in the implementation, so the path must name the same file for the
        // process that runs it as for the sink that creates it.
        return forward(&ITestRoot::FireAndWait, i, p, t, a);
    }
    HRESULT get_LiveObjects(std::int32_t* c) override { return forward(&ITestRoot::get_LiveObjects, c); }
    HRESULT Quit() override { return forward(&ITestRoot::Quit); }
};

// ITestChild::info() registers this class as the interface's proxy. It keeps no copy of the name,
// so each get_Name is forwarded anew.
class TestChildProxy final : public TypedProxy<ITestChild> {
public:
    using TypedProxy::TypedProxy;
    HRESULT get_Name(std::string* v) override { return forward(&ITestChild::get_Name, v); }
    HRESULT Ping(std::int32_t v, std::int32_t* r) override { return forward(&ITestChild::Ping, v, r); }
};

} // namespace AutomationTest
