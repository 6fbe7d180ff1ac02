// The scheme manager's automation object: one object per scheme, node objects by name through
// the scheme's own node names, and what a client still holding it gets once the scheme is gone.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Controller/Processor.h"
#include "Controller/SchemeAutomation.h"
#include "Controller/SchemeManager.h"
#include "FlowCore/Environment.h"
#include "Platform/Text.h"
#include "SchemeAutomationNodes.h"
#include "SchemeTestSupport.h"

using namespace Platform;
using namespace Controller;
using namespace SchemeAutomationTest;

namespace {

// Node names inside carry a prefix, as those of a nested scheme do.
class CPrefixedScheme : public CSchemeManager {
public:
    using CSchemeManager::CSchemeManager;
    // A name given by a client passes through here before the lookup, so "Node A" is searched as
    // "outer.Node A".
    std::string MangleName(const std::string& name) override { return "outer." + name; }
};

class CBrokenVersionScheme : public CSchemeManager {
public:
    using CSchemeManager::CSchemeManager;
    // Open still has to succeed with this override; the exception should come up when a client
    // asks for the version.
    int GetVersion() override { throw std::runtime_error("version unreadable"); }
};

class SchemeManagerObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearErrorInfo();
        m_path = m_folder.path() + "/objects.qms";
        // The XML header declares windows-1251, so the UTF-8 text is converted before it is
        // written.
        schemetest::WriteBytes(m_path, Utf8ToCp1251(ObjectsSchemeXml("Схема с объектами", 4)));
    }
    // S lets a test open a derived scheme. The check inside is an EXPECT because ASSERT needs a
    // function returning void, so a scheme that failed to open is still returned.
    template <class S = CSchemeManager>
    std::unique_ptr<S> Open()
    {
        auto scheme = std::make_unique<S>(&m_factory, &m_env, &m_processor);
        EXPECT_EQ(scheme->Open(m_path.c_str()), 0) << ::testing::PrintToString(m_ui.Texts());
        return scheme;
    }
    static Ptr<ISchemeManager> ObjectOf(CSchemeManager& scheme)
    {
        // GetAutomationInterface hands over a reference, so adopt takes it without adding another.
        // Query then takes one for object, and once dispatch goes out of scope the returned Ptr
        // holds the one reference this call leaves behind.
        Ptr<IDispatch> dispatch = Ptr<IDispatch>::adopt(scheme.GetAutomationInterface());
        Ptr<ISchemeManager> object;
        EXPECT_EQ(Query(dispatch, object), S_OK);
        return object;
    }

    schemetest::ScriptedUi m_ui;
    schemetest::TempFolder m_folder;
    std::string m_path;
    FlowCore::CEnvironment m_env;
    CProcessor m_processor;
    // Declared last, so it is destroyed before the other members. The schemes are locals of the
    // tests and are gone by then, so the factory's destructor does not delete nodes under an open
    // scheme.
    CNodeFactory m_factory;
};

} // namespace

TEST_F(SchemeManagerObject, OneObjectPerSchemeAnsweringForIt)
{
    auto scheme = Open();
    IDispatch* first = scheme->GetAutomationInterface();
    IDispatch* second = scheme->GetAutomationInterface();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Two calls on top of the manager's own reference make a count of 3; this release brings it to
    // 2 and the next to 1.
    second->Release();
    EXPECT_EQ(first->Release(), 1u);  // the scheme manager's own reference remains

    Ptr<ISchemeManager> object = ObjectOf(*scheme);
    std::string description;
    ASSERT_EQ(object->get_Description(&description), S_OK);
    EXPECT_EQ(description, "Схема с объектами");
    std::int32_t version = 0;
    ASSERT_EQ(object->get_Version(&version), S_OK);
    EXPECT_EQ(version, 4);

    // Another scheme has an object of its own.
    auto other = Open();
    Ptr<ISchemeManager> otherObject = ObjectOf(*other);
    EXPECT_NE(otherObject.get(), object.get());
}

TEST_F(SchemeManagerObject, PluginFindsNodeObjectsByTheSchemesNames)
{
    auto scheme = Open();
    Ptr<ISchemeManager> object = ObjectOf(*scheme);
    FlowCore::IBasePluginInterface* node = nullptr;
    ASSERT_EQ(scheme->GetPlugin(node, "Node A"), 0);
    auto* withObject = dynamic_cast<TObjectNode*>(node);
    ASSERT_NE(withObject, nullptr);

    Ptr<IDispatch> found;
    ASSERT_EQ(object->get_Plugin("Node A", &found), S_OK);
    EXPECT_EQ(found.get(), withObject->Object()->dispatch());
    EXPECT_EQ(object->get_Plugin("Plain", &found), E_NOTIMPL);
    EXPECT_EQ(object->get_Plugin("Nobody", &found), E_INVALIDARG);
    EXPECT_EQ(object->get_Plugin("node a", &found), E_INVALIDARG);
    // found held Node A's object after the successful call, so a null here shows that the failures
    // cleared it.
    EXPECT_FALSE(found);

    // A node that throws while asked for its object.
    EXPECT_EQ(object->get_Plugin("Broken", &found), DISP_E_EXCEPTION);
    ErrorInfo error;
    ASSERT_TRUE(GetErrorInfo(error));
    EXPECT_EQ(error, (ErrorInfo{ISchemeManager::iid, kSchemeManagerProgId, "no access to node Broken"}));

    // The object's references stay balanced: asking often leaves only the node's own.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(object->get_Plugin("Node A", &found), S_OK);
    found.reset();
    // AddRef and Release together read the count: 2, then 1. Were one reference lost at each of
    // the four successful get_Plugin calls, the result would be 5.
    withObject->Object()->AddRef();
    EXPECT_EQ(withObject->Object()->Release(), 1u);
}

TEST_F(SchemeManagerObject, PluginNamesAreMangledAsTheSchemeDoes)
{
    auto scheme = Open<CPrefixedScheme>();
    FlowCore::IBasePluginInterface* node = nullptr;
    // GetPlugin on the scheme itself takes the name with its prefix, unlike get_Plugin on the
    // automation object.
    ASSERT_EQ(scheme->GetPlugin(node, "outer.Node A"), 0);
    Ptr<ISchemeManager> object = ObjectOf(*scheme);
    Ptr<IDispatch> found;
    EXPECT_EQ(object->get_Plugin("Node A", &found), S_OK);
    // Prefixed once more, this becomes "outer.outer.Node A", which no node has.
    EXPECT_EQ(object->get_Plugin("outer.Node A", &found), E_INVALIDARG);
}

TEST_F(SchemeManagerObject, ObjectOutlivesItsSchemeManager)
{
    auto scheme = Open();
    Ptr<ISchemeManager> object = ObjectOf(*scheme);
    Ptr<IDispatch> node;
    ASSERT_EQ(object->get_Plugin("Node A", &node), S_OK);
    // Released before the scheme, as a held reference would keep the node's object alive and
    // LiveObjects() above 0.
    node.reset();
    scheme.reset();
    // Closing the scheme destroys its nodes through the factory, and the nodes drop their objects,
    // so both counts reach 0 while the client still holds the scheme's object.
    EXPECT_EQ(m_factory.Live(), 0u);
    EXPECT_EQ(AutomationTest::LiveObjects(), 0);

    std::string description = "stale";
    ASSERT_EQ(object->get_Description(&description), S_OK);
    EXPECT_EQ(description, "");
    // 4 is the version in the scheme file, so the 0 below shows that the object does not answer
    // with a value from the closed scheme.
    std::int32_t version = 4;
    ASSERT_EQ(object->get_Version(&version), S_OK);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(object->get_Plugin("Node A", &node), E_POINTER);
    Variant result;
    EXPECT_EQ(InvokeByName(object.get(), "Plugin", InvokeKind::Get, {Variant("Node A")}, &result), E_POINTER);
    // Only this test's reference is left.
    object->AddRef();
    EXPECT_EQ(object->Release(), 1u);
}

TEST_F(SchemeManagerObject, ExceptionInTheSchemeBecomesDispException)
{
    auto scheme = Open<CBrokenVersionScheme>();
    Ptr<ISchemeManager> object = ObjectOf(*scheme);
    std::vector<Variant> none;
    Variant result;
    ErrorInfo error;
    // DISPID 3 is Version, so the call reaches the throwing override.
    EXPECT_EQ(object->Invoke(3, Guid(), InvokeKind::Get, none, &result, &error), DISP_E_EXCEPTION);
    EXPECT_EQ(error, (ErrorInfo{ISchemeManager::iid, kSchemeManagerProgId, "version unreadable"}));
    std::string description;
    // The failure belongs to that one call: the object stays bound and still answers other
    // members.
    EXPECT_EQ(object->get_Description(&description), S_OK);
}
