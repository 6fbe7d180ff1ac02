/*
 * Builds property-page plug-ins inside the test program, so a control can create, drive and
 * destroy pages without loading a library. A macro describes a library by its name, its plug-in
 * type, a creator and a destroyer, and pages pass between these as void pointers. The pages share
 * two process-wide statics, a journal of calls and a count of living pages, from which a test can
 * read the order of calls across pages and whether pages were left over. Nothing here resets
 * either of them, so entries from an earlier test remain until a test clears them.
 */
#pragma once
// Property pages for the control suites: in-process page libraries (served by
// FakePluginLoader) whose pages write every call the control makes into one journal.

#include <string>
#include <vector>

#include "DiagramKit/Interfaces.h"
#include "DiagramKit/PropPageBase.h"
#include "DiagramKit/Seams.h"
#include "DiagramKitTestSupport/FakePlugins.h"
#include "OrbelanCommon/XMLLibrary.h"

namespace DiagramKitTest {

// The name, type and filter getters, PrepareMenu and Serialize leave no trace in the journal; the
// update, selection and Deserialize calls do.
class TestPage : public DiagramKit::CPropPageBase {
public:
    TestPage(const char* name, const char* filter, const char* type)
        : m_name(name), m_filter(filter), m_type(type)
    {
        ++Live();
    }
    ~TestPage() override { --Live(); }

    std::string GetName() override { return m_name; }
    std::string GetType() override { return m_type; }
    std::string FilterAttached() override { return m_filter; }
    // Logged as "SetDiagram", so a test has to look for that word and not for the method's name.
    void DiagramUpdate() override { Log("SetDiagram"); }
    void SetSelection() override { Log("SetSelection"); }
    void Update() override { Log("Update"); }
    void PrepareMenu(DiagramKit::IMenuBuilder* menu) override
    {
        // The page name in the text shows which page added the item; its handler does nothing.
        menu->AddItem(m_name + " item", 7, false, -1, [](int) {});
    }
    // Keeps the "value" attribute; a null element resets it.
    int Serialize(PLCore::CXmlNode element, const char*) override
    {
        PLCore::AddAttribute(element, "value", value);
        return 0;
    }
    // Has three outcomes: a null element restores "default", the text "throw" raises an exception,
    // and other text is stored and logged. The exception comes before the assignment, so the page
    // keeps its old value and logs nothing.
    int Deserialize(PLCore::CXmlNode element, const char*) override
    {
        if (element.IsNull()) {
            Log("Reset");
            value = "default";
            return 0;
        }
        if (PLCore::GetNodeStringValue(element, "@value") == "throw")
            throw std::runtime_error("bad value");
        value = PLCore::GetNodeStringValue(element, "@value");
        Log("Read " + value);
        return 0;
    }

    // "<name> <call>" for every call, all pages in one journal.
    static std::vector<std::string>& Journal()
    {
        static std::vector<std::string> journal;
        return journal;
    }
    // Returned by reference so that the constructor and destructor can change it.
    static int& Live()
    {
        static int live = 0;
        return live;
    }

    std::string value = "default";

private:
    void Log(const std::string& call) { Journal().push_back(m_name + " " + call); }

    std::string m_name;
    std::string m_filter;
    std::string m_type;
};

inline int DestroyPage(void* instance)
{
    // The creator casts to CPropPageBase* before the pointer becomes void*, so the cast back has
    // to name that same type. The virtual destructor then runs ~TestPage, which lowers the live
    // count.
    delete static_cast<DiagramKit::CPropPageBase*>(instance);
    return 0;
}

// A page library: its plug-in name, the filter its page edits ("" none) and the page's group.
#define DIAGRAMKIT_FAKE_PAGE_TYPED(NAME, FILTER, TYPE)                                             \
    DiagramKitTest::FakeLibrary                                                                    \
    {                                                                                              \
        [] { return NAME; }, [] { return "PROPPAGE"; },                                            \
            []() -> void* {                                                                        \
                return static_cast<DiagramKit::CPropPageBase*>(                                    \
                    new DiagramKitTest::TestPage(NAME, FILTER, TYPE));                             \
            },                                                                                     \
            &DiagramKitTest::DestroyPage                                                           \
    }
// The creator is a lambda without captures, so NAME and FILTER have to be literals or other
// constants, not local variables.
#define DIAGRAMKIT_FAKE_PAGE(NAME, FILTER) DIAGRAMKIT_FAKE_PAGE_TYPED(NAME, FILTER, "Трасса")

} // namespace DiagramKitTest
