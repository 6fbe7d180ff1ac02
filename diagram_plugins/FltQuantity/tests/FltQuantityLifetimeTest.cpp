// The library's last filter goes while a client still holds the filter's automation object (and
// the class registry the library's factory): the library stays in the process, the object
// answers E_POINTER. This suite does not link the library: only the display's factory loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "DiagramKit/DiagramAutomation.h"
#include "FilterFixture.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;
using namespace Platform;

const char* const kLibrary = DIAGRAM_PLUGINS_DIR "/FltQuantity.so";

bool Loaded()
{
    void* handle = ::dlopen(kLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

HRESULT CallSetMode(IDispatch* object)
{
    std::vector<Variant> args{Variant(std::string("Cmplx")), Variant(std::string("Re"))};
    Variant result;
    ErrorInfo error;
    Guid iid;
    // The interface's id is the library's; by DISPID through the default interface.
    return object->Invoke(1, iid, InvokeKind::Method, args, &result, &error);
}

// Without an automation object the library leaves with its last filter, and its class with it.
TEST(QuantityLifetimeTest, WithoutObjectsTheLibraryIsUnloaded)
{
    if (Loaded())
        GTEST_SKIP() << "made resident by an earlier test of this process";
    {
        FilterFixture f("QUANTITY");
        f.SetResponse("Cmplx", 3);
        CTraceData& trace = f.AddDataTrace();
        EXPECT_TRUE(Loaded());
        Guid clsid;
        EXPECT_EQ(ClassRegistry::instance().clsidFromProgId("FltQuantity.FltQuantity_COM", clsid),
                  S_OK);
        f.RemoveTrace(&trace);
    }
    EXPECT_FALSE(Loaded());
    Guid clsid;
    EXPECT_EQ(ClassRegistry::instance().clsidFromProgId("FltQuantity.FltQuantity_COM", clsid),
              CO_E_CLASSSTRING);
}


TEST(QuantityLifetimeTest, AnObjectHeldAfterTheLastFilterKeepsTheLibrary)
{
    Ptr<IDispatch> object;
    {
        FilterFixture f("QUANTITY", DIAGRAM_PLUGINS_DIR, "/FltQuantity.so");
        f.SetResponse("Cmplx", 3);
        CTraceData& trace = f.AddDataTrace();
        ASSERT_EQ(trace.GetFilterCount(), 1u);
        EXPECT_TRUE(Loaded());
        Ptr<IDispatch> traceObject = Ptr<IDispatch>::adopt(trace.GetAutomationInterface());
        Ptr<ITrace_COM> typed;
        ASSERT_EQ(Query(traceObject, typed), S_OK);
        ASSERT_EQ(typed->get_Filter("QUANTITY", &object), S_OK);
        ASSERT_TRUE(object);
        EXPECT_EQ(CallSetMode(object.get()), S_OK);
        // The library's last filter goes with the trace.
        f.RemoveTrace(&trace);
        // The factory still lists the library (beside the folder's other filter libraries).
        bool listed = false;
        for (int i = 0; i < f.factory.Count(); ++i)
            listed |= f.factory.GetName(i) == "QUANTITY";
        EXPECT_TRUE(listed);
    }
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(CallSetMode(object.get()), E_POINTER);
    object.reset();
    // Its class stays registered while the library is in the process; its objects are bound to
    // no filter.
    Ptr<IDispatch> made;
    ASSERT_EQ(ClassRegistry::instance().createInstance("FltQuantity.FltQuantity_COM", made), S_OK);
    EXPECT_EQ(CallSetMode(made.get()), E_POINTER);
}

} // namespace
