// The scheme automation object in this process: members by type, DISPID and name, the failure
// answers, the object without a scheme, exceptions and the class registration.

#include <gtest/gtest.h>

#include "Controller/SchemeAutomation.h"
#include "SchemeAutomationFakes.h"
#include "TestObjects.h"

using namespace Platform;
using namespace Controller;
using SchemeAutomationTest::FakeScheme;

namespace {

// Binds one automation object to a fake scheme that holds a node with an object and a node without
// one.
class SchemeObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Error information outlives the call that set it, so anything left by an earlier test
        // would upset the checks that expect none.
        ClearErrorInfo();
        m_node = MakeObject<AutomationTest::TestRoot>();
        m_scheme.nodes["Node A"] = Ptr<IDispatch>(m_node->dispatch());
        m_scheme.nodes["Plain"] = nullptr;
        m_object = MakeObject<TSchemeManagerImpl>();
        m_object->Bind(&m_scheme);
    }
    void TearDown() override
    {
        // Bind received the address of m_scheme, so the object is cut loose before the fixture
        // destroys the scheme. A test may have called Unbind already, so a second call has to be
        // harmless.
        if (m_object)
            m_object->Unbind();
    }

    FakeScheme m_scheme;
    Ptr<AutomationTest::TestRoot> m_node;
    Ptr<TSchemeManagerImpl> m_object;
};

} // namespace

TEST_F(SchemeObject, TypedMembersAnswerForTheBoundScheme)
{
    std::string description;
    ASSERT_EQ(m_object->get_Description(&description), S_OK);
    EXPECT_EQ(description, "Test scheme");
    std::int32_t version = 0;
    ASSERT_EQ(m_object->get_Version(&version), S_OK);
    EXPECT_EQ(version, 7);

    Ptr<IDispatch> node;
    ASSERT_EQ(m_object->get_Plugin("Node A", &node), S_OK);
    EXPECT_EQ(node.get(), m_node->dispatch());

    // The scheme's answers are read at each call, not kept.
    m_scheme.description = "Другая схема";
    m_scheme.version = -3;
    ASSERT_EQ(m_object->get_Description(&description), S_OK);
    EXPECT_EQ(description, "Другая схема");
    ASSERT_EQ(m_object->get_Version(&version), S_OK);
    EXPECT_EQ(version, -3);
}

TEST_F(SchemeObject, PluginFailures)
{
    struct Case {
        const char* name;
        HRESULT expected;
    };
    // The table separates two failures: a name without a node gives E_INVALIDARG, while a node
    // that exists with a null object gives E_NOTIMPL.
    const Case cases[] = {
        {"Unknown", E_INVALIDARG},
        {"node a", E_INVALIDARG},  // names are compared exactly
        {"", E_INVALIDARG},
        {"Plain", E_NOTIMPL},      // a node without an automation object
    };
    for (const Case& c : cases) {
        Ptr<IDispatch> node(m_node->dispatch());  // a stale value is cleared on failure
        EXPECT_EQ(m_object->get_Plugin(c.name, &node), c.expected) << c.name;
        EXPECT_FALSE(node) << c.name;
        ErrorInfo error;
        EXPECT_FALSE(GetErrorInfo(error)) << c.name;  // plain failures carry no error information
    }
    // A missing out pointer is refused even for a name that would be found.
    EXPECT_EQ(m_object->get_Plugin("Node A", nullptr), E_POINTER);
}

TEST_F(SchemeObject, MembersByDispidAndByName)
{
    std::vector<Variant> none;
    Variant result;
    // The DISPIDs are 1 for Description, 2 for Plugin and 3 for Version. The interface argument
    // may be a default Guid or, as in the next call, the interface's own iid.
    ASSERT_EQ(m_object->Invoke(1, Guid(), InvokeKind::Get, none, &result, nullptr), S_OK);
    EXPECT_EQ(result, Variant("Test scheme"));
    ASSERT_EQ(m_object->Invoke(3, ISchemeManager::iid, InvokeKind::Get, none, &result, nullptr), S_OK);
    EXPECT_EQ(result, Variant(std::int32_t(7)));
    std::vector<Variant> name{Variant("Node A")};
    // Automation clients may join Get and Method when a member takes arguments, as their syntax
    // does not tell the two apart; the combined flags must still reach the property.
    ASSERT_EQ(m_object->Invoke(2, Guid(), InvokeKind::Get | InvokeKind::Method, name, &result, nullptr), S_OK);
    EXPECT_EQ(result.objectValue().get(), m_node->dispatch());

    const struct {
        const char* member;
        DISPID id;
    } names[] = {{"Description", 1}, {"plugin", 2}, {"VERSION", 3}};
    // Member names are matched without regard to case, unlike node names: "plugin" finds 2 and
    // "VERSION" finds 3.
    for (const auto& n : names) {
        DISPID id = 0;
        ASSERT_EQ(m_object->GetIDsOfNames(Guid(), n.member, &id), S_OK) << n.member;
        EXPECT_EQ(id, n.id) << n.member;
    }
    DISPID id = 0;
    EXPECT_EQ(m_object->GetIDsOfNames(Guid(), "Scheme", &id), DISP_E_UNKNOWNNAME);

    ASSERT_EQ(InvokeByName(m_object->dispatch(), "Version", InvokeKind::Get, {}, &result), S_OK);
    EXPECT_EQ(result, Variant(std::int32_t(7)));
    // The member's own failure code comes back through Invoke as it is, not turned into
    // DISP_E_EXCEPTION.
    EXPECT_EQ(InvokeByName(m_object->dispatch(), "Plugin", InvokeKind::Get, {Variant("Missing")}, &result),
              E_INVALIDARG);
    EXPECT_EQ(InvokeByName(m_object->dispatch(), "Plugin", InvokeKind::Get, {Variant("Plain")}, &result),
              E_NOTIMPL);
    // Read-only: no puts, and Plugin needs its name.
    EXPECT_EQ(InvokeByName(m_object->dispatch(), "Version", InvokeKind::Put, {Variant(std::int32_t(1))}),
              DISP_E_MEMBERNOTFOUND);
    // Plugin can be read, so the missing argument is reported as a wrong count and not as an
    // unknown member.
    EXPECT_EQ(InvokeByName(m_object->dispatch(), "Plugin", InvokeKind::Get, {}, &result), DISP_E_BADPARAMCOUNT);

    // The node's object found by name answers its own members.
    ASSERT_EQ(InvokeByName(m_object->dispatch(), "Plugin", InvokeKind::Get, {Variant("Node A")}, &result), S_OK);
    Variant sum;
    // The Variant holds the node's object, which takes the call directly: 1.5 + 2.0 gives 3.5.
    ASSERT_EQ(InvokeByName(result.objectValue().get(), "Add", InvokeKind::Method, {Variant(1.5), Variant(2.0)}, &sum),
              S_OK);
    EXPECT_EQ(sum, Variant(3.5));
}

// Unbound, Description and Version succeed with empty values, while Plugin fails with E_POINTER.
// The outputs start with stale values, so the checks prove that the calls overwrite them.
TEST_F(SchemeObject, WithoutSchemeAnswersEmpty)
{
    m_object->Unbind();
    EXPECT_FALSE(m_object->IsBound());
    std::string description = "stale";
    ASSERT_EQ(m_object->get_Description(&description), S_OK);
    EXPECT_EQ(description, "");
    std::int32_t version = 5;
    ASSERT_EQ(m_object->get_Version(&version), S_OK);
    EXPECT_EQ(version, 0);
    Ptr<IDispatch> node(m_node->dispatch());
    EXPECT_EQ(m_object->get_Plugin("Node A", &node), E_POINTER);
    EXPECT_FALSE(node);

    // The same through Invoke: the empty text is a string, not an empty Variant.
    std::vector<Variant> none;
    Variant result;
    ASSERT_EQ(m_object->Invoke(1, Guid(), InvokeKind::Get, none, &result, nullptr), S_OK);
    EXPECT_EQ(result, Variant(""));
}

// An exception thrown by the scheme must not leave the automation call. It becomes
// DISP_E_EXCEPTION, with the interface id, the ProgID as source and the what() text as
// description.
TEST_F(SchemeObject, ExceptionBecomesDispExceptionWithErrorInfo)
{
    const ErrorInfo expected{ISchemeManager::iid, "Controller.SchemeManager", "no access to node Node A"};
    m_scheme.throwingNode = "Node A";
    Ptr<IDispatch> node;
    EXPECT_EQ(m_object->get_Plugin("Node A", &node), DISP_E_EXCEPTION);
    EXPECT_FALSE(node);
    ErrorInfo error;
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error, expected);

    // Through Invoke the caller receives the same error information.
    std::vector<Variant> name{Variant("Node A")};
    Variant result;
    ErrorInfo invoked;
    // Here the information arrives in the last argument, whereas the typed call leaves it for
    // GetErrorInfo.
    EXPECT_EQ(m_object->Invoke(2, Guid(), InvokeKind::Get, name, &result, &invoked), DISP_E_EXCEPTION);
    EXPECT_EQ(invoked, expected);

    // From here the getters of the fake throw in check(), and the text after the colon tells which
    // one was asked.
    m_scheme.failing = true;
    std::string description;
    EXPECT_EQ(m_object->get_Description(&description), DISP_E_EXCEPTION);
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error, (ErrorInfo{ISchemeManager::iid, "Controller.SchemeManager", "scheme broken: description"}));
    std::int32_t version = 0;
    EXPECT_EQ(m_object->get_Version(&version), DISP_E_EXCEPTION);
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error.description, "scheme broken: version");
}

TEST_F(SchemeObject, EventsConnectionPointFiresNothing)
{
    Ptr<IConnectionPointContainer> points;
    ASSERT_EQ(Query(m_object, points), S_OK);
    Ptr<AutomationTest::RecordingSink> sink = MakeObject<AutomationTest::RecordingSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(points->Advise(ISchemeManagerEvents::iid, sink->dispatch(), &cookie), S_OK);
    // An events interface that the object does not offer is refused. This call gets the same
    // cookie variable, and the Unadvise below counts on the first cookie still being there.
    EXPECT_EQ(points->Advise(AutomationTest::ITestEvents::iid, sink->dispatch(), &cookie), CONNECT_E_NOCONNECTION);
    std::string description;
    ASSERT_EQ(m_object->get_Description(&description), S_OK);
    EXPECT_TRUE(sink->received().empty());
    EXPECT_EQ(points->Unadvise(ISchemeManagerEvents::iid, cookie), S_OK);
    // A cookie is spent after one Unadvise, so repeating it reports no connection.
    EXPECT_EQ(points->Unadvise(ISchemeManagerEvents::iid, cookie), CONNECT_E_NOCONNECTION);

    Ptr<ISchemeManager> typed;
    EXPECT_EQ(Query(m_object, typed), S_OK);
    // The events interface is meant for sinks and is not implemented by the object itself, so
    // asking the object for it fails.
    Ptr<ISchemeManagerEvents> events;
    EXPECT_EQ(Query(m_object, events), E_NOINTERFACE);
}

// The registered class makes a new object for each of the two requests, by ProgID and by class id.
// Neither has a scheme bound, so the version is 0 and Plugin gives E_POINTER.
TEST(SchemeManagerClass, RegisteredUnderProgIdAndClassIdWithoutScheme)
{
    ClassRegistry registry;
    RegisterSchemeManagerClass(registry);
    Guid clsid;
    // The lower-case ProgID shows that the lookup ignores case.
    ASSERT_EQ(registry.clsidFromProgId("controller.schememanager", clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_SchemeManager);

    Ptr<ISchemeManager> a;
    Ptr<ISchemeManager> b;
    ASSERT_EQ(registry.createInstance(kSchemeManagerProgId, a), S_OK);
    ASSERT_EQ(registry.createInstance(CLSID_SchemeManager, b), S_OK);
    EXPECT_NE(a.get(), b.get());
    std::int32_t version = 1;
    ASSERT_EQ(a->get_Version(&version), S_OK);
    EXPECT_EQ(version, 0);
    Ptr<IDispatch> node;
    EXPECT_EQ(b->get_Plugin("x", &node), E_POINTER);
}
