// The quantity filter's automation object, reached as a client does: ITrace_COM.Filter
// ("QUANTITY") of a real trace whose filter came from bin/diagram_plugins; members typed and by
// DISPID, the detached object, the class made by ProgID.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "DiagramKit/DiagramAutomation.h"
#include "FilterFixture.h"
#include "FltQuantity.h"
#include "FltQuantityAutomation.h"
#include "OrbelanCommon/Units.h"

namespace {

using namespace DiagramKit;
using namespace DiagramPluginsTest;
using namespace Platform;

// A failed query is recorded as a test failure but does not end the test, so the tests assert the
// pointer from QuantityObject before using it.
template <class I>
Ptr<I> As(const Ptr<IDispatch>& object)
{
    Ptr<I> typed;
    EXPECT_EQ(Query(object, typed), S_OK);
    return typed;
}

// The filter's object as the trace's automation object hands it out.
Ptr<IFltQuantity_COM> QuantityObject(TraceInterface& trace)
{
    // The interface call hands over a reference of its own, which adopt takes without adding
    // another; wrapping it any other way would leave the count one too high.
    Ptr<ITrace_COM> traceObject = As<ITrace_COM>(Ptr<IDispatch>::adopt(trace.GetAutomationInterface()));
    Ptr<IDispatch> filter;
    EXPECT_EQ(traceObject->get_Filter("QUANTITY", &filter), S_OK);
    return filter ? As<IFltQuantity_COM>(filter) : Ptr<IFltQuantity_COM>();
}

// Calls a member as a late-bound client would. A test that does not care about the result or the
// error details passes nothing, and local objects receive them instead.
HRESULT Invoke(IDispatch* object, DISPID id, InvokeKind kind, std::vector<Variant> args,
               Variant* result = nullptr, ErrorInfo* error = nullptr)
{
    Variant ignored;
    ErrorInfo noted;
    return object->Invoke(id, IFltQuantity_COM::iid, kind, args, result ? result : &ignored,
                          error ? error : &noted);
}

// GoogleTest builds a new fixture object for each test, so no trace or mode carries over from one
// test to the next.
class QuantityAutomationTest : public ::testing::Test {
protected:
    CFltQuantity* Filter(TraceInterface& trace)
    {
        return FilterFixture::FilterOf<CFltQuantity>(trace, "QUANTITY");
    }
    FilterFixture f{"QUANTITY"};
};

TEST_F(QuantityAutomationTest, SetModeTypedAndByDispid)
{
    f.SetResponse("Cmplx", 3);
    CTraceData& trace = f.AddDataTrace();
    Ptr<IFltQuantity_COM> object = QuantityObject(trace);
    ASSERT_TRUE(object);
    CFltQuantity* filter = Filter(trace);
    // A new trace with source units Cmplx gets its mode automatically: row 32, whose destination
    // is CMag(dB).
    ASSERT_EQ(filter->GetMode(), 32);

    EXPECT_EQ(object->SetMode("Cmplx", "Re"), S_OK);
    EXPECT_EQ(filter->GetMode(), 36);
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "Re");
    // Equal units give mode 0, and SetMode enables the filter only for a nonzero mode, so it is
    // now disabled.
    EXPECT_EQ(object->SetMode("Cmplx", "Cmplx"), S_OK);
    EXPECT_EQ(filter->GetMode(), 0);
    EXPECT_FALSE(filter->GetEnabled());
    // Smith selects row 38 first, so the mode kept after the refused dBm differs from both 0 and
    // the earlier 36.
    EXPECT_EQ(object->SetMode("Cmplx", "Smith"), S_OK);
    EXPECT_EQ(object->SetMode("Cmplx", "dBm"), E_INVALIDARG);
    EXPECT_EQ(filter->GetMode(), 38);

    // The same through Invoke, and the names in any letter case.
    EXPECT_EQ(Invoke(object.get(), 1, InvokeKind::Method,
                     {Variant(std::string("Cmplx")), Variant(std::string("Re"))}),
              S_OK);
    EXPECT_EQ(filter->GetMode(), 36);
    // A refused conversion comes back through Invoke as the member's own E_INVALIDARG, not as an
    // exception code, and row 36 stays selected.
    EXPECT_EQ(Invoke(object.get(), 1, InvokeKind::Method,
                     {Variant(std::string("mW")), Variant(std::string("Re"))}),
              E_INVALIDARG);
    EXPECT_EQ(filter->GetMode(), 36);
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IFltQuantity_COM::iid, "responsequantity", &id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(object->GetIDsOfNames(IFltQuantity_COM::iid, "SETMODE", &id), S_OK);
    EXPECT_EQ(id, 1);
}

TEST_F(QuantityAutomationTest, ResponseQuantityGetAndPut)
{
    f.SetResponse("Cmplx", 3);
    CTraceData& trace = f.AddDataTrace();
    Ptr<IFltQuantity_COM> object = QuantityObject(trace);
    ASSERT_TRUE(object);
    std::string units;
    EXPECT_EQ(object->get_ResponseQuantity(&units), S_OK);
    EXPECT_EQ(units, "CMag(dB)");
    // The trace shows CMag(dB) at this point, yet the put finds row 37 because it searches from
    // the source units Cmplx.
    EXPECT_EQ(object->put_ResponseQuantity("exPhase"), S_OK);
    EXPECT_EQ(Filter(trace)->GetMode(), 37);
    Variant result;
    EXPECT_EQ(Invoke(object.get(), 2, InvokeKind::Get, {}, &result), S_OK);
    EXPECT_EQ(result.stringValue(), "exPhase");
    // Cmplx equals the source units, so this put ends in mode 0 and the trace shows its source
    // units again.
    EXPECT_EQ(Invoke(object.get(), 2, InvokeKind::Put, {Variant(std::string("Cmplx"))}), S_OK);
    EXPECT_EQ(Filter(trace)->GetMode(), 0);
    EXPECT_EQ(trace.GetQuantity(dvtResponse), "Cmplx");
    EXPECT_EQ(object->put_ResponseQuantity("VSWR"), S_OK);
    EXPECT_EQ(Filter(trace)->GetMode(), 33);
    // No row leads from Cmplx to dBuV, so the VSWR mode 33 chosen just before must survive.
    EXPECT_EQ(object->put_ResponseQuantity("dBuV"), E_INVALIDARG);
    EXPECT_EQ(Filter(trace)->GetMode(), 33);
}

TEST_F(QuantityAutomationTest, OneObjectPerFilterEachCallANewReference)
{
    f.SetResponse("Cmplx", 3);
    CTraceData& trace = f.AddDataTrace();
    CFltQuantity* filter = Filter(trace);
    IDispatch* first = filter->GetAutomationInterface();
    IDispatch* second = filter->GetAutomationInterface();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The filter's reference and the two callers'.
    EXPECT_EQ(first->AddRef(), 4u);
    // The count of 4 is the filter's reference, one for each of the two calls and the AddRef
    // above. Two releases leave 2, and the last one returns 1, the filter's own.
    first->Release();
    first->Release();
    EXPECT_EQ(second->Release(), 1u);
}

TEST_F(QuantityAutomationTest, TheObjectAnswersEPointerOnceTheTraceIsGone)
{
    f.SetResponse("Cmplx", 3);
    // A second trace with its own filter shows that detaching one object leaves the other filter
    // alone; its mode is still 32 at the end.
    CTraceData& keep = f.AddDataTrace();
    CTraceData& trace = f.AddDataTrace();
    Ptr<IFltQuantity_COM> object = QuantityObject(trace);
    ASSERT_TRUE(object);
    // The test's reference keeps the automation object alive after its filter is destroyed, so its
    // members can still be called and must report the lost target.
    f.RemoveTrace(&trace);
    // The preset text would reveal a getter that writes its output although it fails.
    std::string units = "unchanged";
    EXPECT_EQ(object->SetMode("Cmplx", "Re"), E_POINTER);
    EXPECT_EQ(object->get_ResponseQuantity(&units), E_POINTER);
    EXPECT_EQ(units, "unchanged");
    EXPECT_EQ(object->put_ResponseQuantity("Re"), E_POINTER);
    EXPECT_EQ(Invoke(object.get(), 2, InvokeKind::Get, {}), E_POINTER);
    EXPECT_EQ(Filter(keep)->GetMode(), 32);
}

TEST_F(QuantityAutomationTest, AnObjectMadeByProgIdIsBoundToNoFilter)
{
    Ptr<IFltQuantity_COM> object;
    ASSERT_EQ(ClassRegistry::instance().createInstance(kFltQuantityProgId, object), S_OK);
    ASSERT_TRUE(object);
    Guid clsid;
    // The ProgID is written in lower case here, so the lookup has to ignore letter case.
    EXPECT_EQ(ClassRegistry::instance().clsidFromProgId("fltquantity.fltquantity_com", clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_FltQuantity_COM);
    std::string units;
    EXPECT_EQ(object->SetMode("Cmplx", "Re"), E_POINTER);
    EXPECT_EQ(object->get_ResponseQuantity(&units), E_POINTER);
    EXPECT_EQ(object->put_ResponseQuantity("Re"), E_POINTER);
}

// A trace whose coordinate system cannot be set: the member's exception reaches the client as
// error information.
class RefusingTrace : public DiagramKitTest::TestTrace {
public:
    using TestTrace::TestTrace;
    // The filter's SetMode sets the coordinate system, so this throw passes through the automation
    // member while it is running.
    bool SetCoorSystemType(ECoorSystemType) override
    {
        throw std::runtime_error("Система координат недоступна");
    }
};

TEST_F(QuantityAutomationTest, AnExceptionBecomesDispException)
{
    f.SetResponse("Cmplx", 3);
    RefusingTrace trace(&f.diagram);
    CFltQuantity* filter = Filter(trace);
    ASSERT_NE(filter, nullptr);
    Ptr<IDispatch> raw = Ptr<IDispatch>::adopt(filter->GetAutomationInterface());
    ErrorInfo error;
    // Cmplx to Re is a valid conversion, so the call gets past the table search and fails only
    // when the trace throws.
    EXPECT_EQ(Invoke(raw.get(), 1, InvokeKind::Method,
                     {Variant(std::string("Cmplx")), Variant(std::string("Re"))}, nullptr, &error),
              DISP_E_EXCEPTION);
    // The source is the ProgID that the object's constructor registered, and the description must
    // carry the exception's text unchanged, Cyrillic letters included.
    EXPECT_EQ(error.source, kFltQuantityProgId);
    EXPECT_EQ(error.iid, IFltQuantity_COM::iid);
    EXPECT_EQ(error.description, "Система координат недоступна");
    // The trace is a local object that the fixture does not own, so it leaves the diagram while
    // both still exist.
    trace.SetDiagram(nullptr);
}

} // namespace
